// vqn2di's data files: the input read as a TM file without noise floor and
// as a TE file with a floor of 5 percent, each site in the model column of
// its number, then the station and period tables and the data count.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/support.h"
#include "fuzz/vqn2di_support.h"
#include "vqn2di/driver/data_files.h"
#include "vqn2di/driver/station_tables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_input("sites.dat", data, size);
  fuzz::Vqn2diRun run;
  vqn2di::Settings settings;
  settings.mode = 'b';
  settings.tmfil = settings.tefil = "sites.dat";
  vqn2di::DataTables tables;
  fuzz::refusal_is_an_end<vqn2di::RunFailed>([&] {
    vqn2di::read_data_file(run.io, vqn2di::kTM, settings.tmfil, 0.0f, tables.tmfile);
    vqn2di::read_data_file(run.io, vqn2di::kTE, settings.tefil, 0.05f, tables.tefile);
    // As many model columns as sites: the mapping is the identity and no
    // mapping record is read.
    const int ny = std::max(tables.tmfile.nsite, 1);
    vqn2di::map_stations(run.io, vqn2di::kTM, ny, tables.tmfile);
    vqn2di::map_stations(run.io, vqn2di::kTE, ny, tables.tefile);
    vqn2di::build_tables(run.io, settings, tables);
    vqn2di::count_data(run.io, settings, tables);
  });
  return 0;
}
