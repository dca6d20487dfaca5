// vqn2di's parameter file vqn2di_params: records 1 to 14 with their echo
// and checks, then the station-mapping records that follow them (three TM
// sites on a model of five columns).
#include <cstddef>
#include <cstdint>

#include "fuzz/support.h"
#include "fuzz/vqn2di_support.h"
#include "vqn2di/driver/data_files.h"
#include "vqn2di/driver/settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_input("vqn2di_params", data, size);
  fuzz::Vqn2diRun run;
  fuzz::refusal_is_an_end<vqn2di::RunFailed>([&] {
    run.units.open(run.io.inp, "vqn2di_params", textio::Role::MustExist);
    vqn2di::Settings settings;
    vqn2di::read_settings(run.io, settings);
    vqn2di::ModeFile sites;
    sites.nsite = 3;
    vqn2di::map_stations(run.io, vqn2di::kTM, 5, sites);
  });
  return 0;
}
