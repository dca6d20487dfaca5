// vqn2di's model file, read by the TM reader and by the TE reader (the
// eight air rows added, and the fine air of the tipper), each followed by
// the parameter count.
#include <cstddef>
#include <cstdint>

#include "fuzz/support.h"
#include "fuzz/vqn2di_support.h"
#include "vqn2di/driver/model_file.h"

namespace {

void read_as(void (*reader)(vqn2di::RunIo&, const vqn2di::Settings&, vqn2di::Grid&, vqn2di::Model&),
             char mode) {
  fuzz::Vqn2diRun run;
  vqn2di::Settings settings;
  settings.mode = mode;
  settings.modfil = "start.mod";
  vqn2di::Grid grid;
  vqn2di::Model model;
  fuzz::refusal_is_an_end<vqn2di::RunFailed>([&] {
    reader(run.io, settings, grid, model);
    vqn2di::set_up_parameters(run.io, settings, grid, model);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_input("start.mod", data, size);
  read_as(vqn2di::read_tm_model, 'm');
  read_as([](vqn2di::RunIo& io, const vqn2di::Settings& s, vqn2di::Grid& g, vqn2di::Model& m) {
    vqn2di::read_te_model(io, s, g, m);
  }, 'e');
  read_as([](vqn2di::RunIo& io, const vqn2di::Settings& s, vqn2di::Grid& g, vqn2di::Model& m) {
    vqn2di::read_te_model(io, s, g, m, vqn2di::AirRows::fine);
  }, 'e');
  return 0;
}
