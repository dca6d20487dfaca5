// vqn2di's fixed-parameter file over a model of 3 columns and 4 rows whose
// surface rows are 1, 2 and 1 (11 parameters).
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "fuzz/support.h"
#include "fuzz/vqn2di_support.h"
#include "vqn2di/driver/model_file.h"

namespace {

// The grid and model are read once from small.mod, and each input starts from a copy of the model,
// so set_up_parameters always begins from the same state.
struct Prototype {
  vqn2di::Grid grid;
  vqn2di::Model model;
};

const Prototype& prototype() {
  static const Prototype p = [] {
    // small.mod stays in the working directory after initialization; each run's settings still
    // name it as modfil.
    fuzz::write_text("small.mod", "3 4\n100 100 100\n10 10 10 10\n1\n2 2 2\n2 2 2\n2 2 2\n2 2 2\n"
                                  "x\nx\nx\n1 2 1\n");
    fuzz::Vqn2diRun run;
    vqn2di::Settings settings;
    settings.mode = 'm';
    settings.modfil = "small.mod";
    Prototype q;
    vqn2di::read_tm_model(run.io, settings, q.grid, q.model);
    return q;
  }();
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  prototype();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_input("fixed.par", data, size);
  fuzz::Vqn2diRun run;
  vqn2di::Settings settings;
  settings.mode = 'm';
  settings.modfil = "small.mod";
  settings.ifix = 'y';
  settings.fixfil = "fixed.par";
  // Copied so that whatever set_up_parameters writes into the model does not carry over into the
  // next input.
  vqn2di::Model model = prototype().model;
  fuzz::refusal_is_an_end<vqn2di::RunFailed>([&] {
    vqn2di::set_up_parameters(run.io, settings, prototype().grid, model);
  });
  return 0;
}
