#include "kf2d/driver/inversion/inversion_setup.h"

#include <cmath>

#include "kf2d/driver/formats/control.h"
#include "kf2d/driver/formats/data_file.h"

namespace kf2d {

ControlStep prepare_inversion(RunContext& ctx) {
  const ControlOutcome out = read_control(ctx.units, ctx.model, ctx.control, ctx.rows, ctx.media);
  ctx.run.MAXIT = ctx.control.MAXIT;
  ctx.run.IFAIL = out.IFAIL;
  if (out.IGEN == 2) return ControlStep::RowsWritten;
  if (ctx.run.MAXIT > 1 && check_subsets(ctx.units, ctx.model.IDX, ctx.control) == 1) ctx.run.IFAIL = 1;
  if (ctx.run.IFAIL == 1) return ControlStep::Failed;
  write_inversion_settings(ctx.units, ctx.control, ctx.media.NMED);
  return ControlStep::Ready;
}

void prepare_data(RunContext& ctx) {
  Media& md = ctx.media;
  for (int n = 1; n <= md.NMED; ++n) {
    md.P(n) = -std::log10(md.SIGM(n));
    md.P0(n) = md.P(n);
  }
  read_data(ctx.units, ctx.control, ctx.model, ctx.observed);
}

}  // namespace kf2d
