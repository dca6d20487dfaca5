// kf2d's observed data file datinmt, read after a control file that
// inverts two stations (1 and 2 of the example deck's receivers) at the
// frequencies 1 to 3 of every block, every data subset used: the stations,
// frequencies, periods, values and errors with their checks, then the
// response tables of the data as read (no computed model).
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "fuzz/kf2d_support.h"
#include "fuzz/support.h"
#include "kf2d/driver/inversion/inversion_setup.h"
#include "kf2d/driver/formats/response_tables.h"
#include "kf2d/driver/formats/unit_numbers.h"

namespace {

// One parameter row over the whole earth of the example deck (33 node
// columns, 26 earth rows).
const char* const kControl =
    "3 1 0 0\n1.0 0.01 0.05 3\n1 1 1 1 1 1\n1.0 10. 1.0 10. 1.0 1.0\n1 3 1.0 10000. 1.0\n"
    "2 1 2\n1 1.0\n1 1\n1 32\n1\n26\n";

const kf2d::RunContext& prepared() {
  static const fuzz::Kf2dRun* const run = [] {
    fuzz::write_text("i2mtpr", kControl);
    auto* r = new fuzz::Kf2dRun(fuzz::example_model());
    if (kf2d::prepare_inversion(r->ctx) != kf2d::ControlStep::Ready)
      throw std::runtime_error("the control file of the datinmt target is refused");
    return r;
  }();
  return run->ctx;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  prepared();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_input("datinmt", data, size);
  const kf2d::RunContext& ready = prepared();
  fuzz::Kf2dRun run(ready.model);
  kf2d::RunContext& ctx = run.ctx;
  ctx.control = ready.control;
  ctx.rows = ready.rows;
  ctx.media = ready.media;
  fuzz::refusal_is_an_end<kf2d::InputError>([&] {
    kf2d::prepare_data(ctx);
    kf2d::size_responses(ctx.responses, ctx.model.NFREQ, ctx.model.NRC);
    const kf2d::TableView view{ctx.model, ctx.control, ctx.observed, ctx.responses, false};
    kf2d::write_tables(ctx.units, kf2d::kUnitListing, view);
  });
  return 0;
}
