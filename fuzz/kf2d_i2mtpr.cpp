// kf2d's inversion control file i2mtpr over the inversion example's deck:
// settings, listed or generated parameter rows (IGEN != 0 writes i2prts),
// explicit starting values, the media built over the mesh, the subset check
// and the settings echo, as the preparation of an inversion runs them.
#include <cstddef>
#include <cstdint>

#include "fuzz/kf2d_support.h"
#include "fuzz/support.h"
#include "kf2d/driver/inversion/inversion_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  fuzz::example_model();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_input("i2mtpr", data, size);
  fuzz::Kf2dRun run(fuzz::example_model());
  fuzz::refusal_is_an_end<kf2d::InputError>([&] {
    kf2d::prepare_inversion(run.ctx);
  });
  return 0;
}
