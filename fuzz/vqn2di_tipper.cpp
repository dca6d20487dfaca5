// vqn2di's tipper data file (--tipper): the input read as the tipper file of
// a run in mode b over a 6-column grid whose TM and TE data files (fixed
// here) have sites in columns 2, 3 and 5 at 1, 10 and 100 s; column 6's
// surface lies on the basement.  Then the data count.
#include <cstddef>
#include <cstdint>

#include "fuzz/support.h"
#include "fuzz/vqn2di_support.h"
#include "vqn2di/driver/data_files.h"
#include "vqn2di/driver/station_tables.h"
#include "vqn2di/driver/tipper_file.h"

namespace {

const char* const kSites =
    "3\n"
    "3 1.0\n1 (100.,-45.) 0.05 0.025\n10 (100.,-45.) 0.05 0.025\n100 (100.,-45.) 0.05 0.025\n"
    "2 1.0\n1 (100.,-45.) 0.05 0.025\n10 (100.,-45.) 0.05 0.025\n"
    "1 1.0\n100 (100.,-45.) 0.05 0.025\n";

vqn2di::Grid grid() {
  vqn2di::Grid g;
  g.ny = 6;
  g.nz = 4;
  g.dy.assign(g.ny, 500.0f);
  g.dz.assign(g.nz, 100.0f);
  g.itop.assign(g.ny, 1);
  g.itop(6) = g.nz;
  vqn2di::set_te_rows(g);
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  fuzz::write_text("sites.dat", kSites);
  // The sites' columns, for the TM and then the TE mapping.
  fuzz::write_text("vqn2di_params", "2\n3\n5\n2\n3\n5\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_input("tipper.dat", data, size);
  fuzz::Vqn2diRun run;
  run.units.open(run.io.inp, "vqn2di_params", textio::Role::MustExist);
  vqn2di::Settings settings;
  settings.mode = 'b';
  settings.tmfil = settings.tefil = "sites.dat";
  const vqn2di::Grid g = grid();
  vqn2di::DataTables tables;
  fuzz::refusal_is_an_end<vqn2di::RunFailed>([&] {
    vqn2di::read_data_file(run.io, vqn2di::kTM, settings.tmfil, 0.0f, tables.tmfile);
    vqn2di::read_data_file(run.io, vqn2di::kTE, settings.tefil, 0.0f, tables.tefile);
    vqn2di::map_stations(run.io, vqn2di::kTM, g.ny, tables.tmfile);
    vqn2di::map_stations(run.io, vqn2di::kTE, g.ny, tables.tefile);
    vqn2di::build_tables(run.io, settings, tables);
    vqn2di::read_tipper_file(run.io, settings, "tipper.dat", g, tables);
    vqn2di::count_data(run.io, settings, tables);
  });
  return 0;
}
