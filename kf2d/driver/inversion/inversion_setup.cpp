/*
 * Builds the starting state of an inversion in three steps called in run order. control_and_media
 * reads the control file and, unless it only generated rows, runs the media_build functions in a
 * fixed order over the shared Media. prepare_inversion turns that outcome into a ControlStep and
 * records MAXIT and IFAIL in the run settings. prepare_data then turns the free media's
 * conductivities into starting parameters before the observed data are read.
 */
#include "kf2d/driver/inversion/inversion_setup.h"

#include <cmath>

#include "kf2d/driver/formats/data_file.h"
#include "kf2d/driver/inversion/media_build.h"

namespace kf2d {

ControlOutcome control_and_media(textio::Units& units, MeshModel& m, InversionControl& c,
                                 ParameterRows& rows, Media& md) {
  ControlOutcome out = read_control(units, m, c, rows, md);
  if (out.IGEN == 2) return out;
  const int labels = assign_labels(m, rows, md);
  // A label count that differs from NMEDT writes both numbers to the console, and the build still
  // goes on.
  if (labels != md.NMEDT) units.write_free(textio::kConsole, {labels, md.NMEDT});
  const MediumScan scan = scan_media(m, md);
  // Runs after scan_media, so the starting values it reads take the place of the deck's
  // conductivities before select_free_media copies RHOM into SIGM.
  if (c.ISTRT != 0) out.IFAIL = read_starting_values(units, m, rows, md);
  fix_media_without_ground(scan, md);
  release_air_and_sea(m, md);
  select_free_media(scan, c, md);
  apply_media(m, md);
  close_control(units);
  return out;
}

ControlStep prepare_inversion(RunContext& ctx) {
  const ControlOutcome out =
      control_and_media(ctx.units, ctx.model, ctx.control, ctx.rows, ctx.media);
  ctx.run.MAXIT = ctx.control.MAXIT;
  ctx.run.IFAIL = out.IFAIL;
  if (out.IGEN == 2) return ControlStep::RowsWritten;
  // The subset check runs only when more than one iteration is asked for. Its failure and a failed
  // starting value both end the run below.
  if (ctx.run.MAXIT > 1 && check_subsets(ctx.units, ctx.model.IDX, ctx.control) == 1) ctx.run.IFAIL = 1;
  if (ctx.run.IFAIL == 1) return ControlStep::Failed;
  write_inversion_settings(ctx.units, ctx.control, ctx.media.NMED);
  return ControlStep::Ready;
}

void prepare_data(RunContext& ctx) {
  Media& md = ctx.media;
  for (int n = 1; n <= md.NMED; ++n) {
    // The parameter is minus log10 of the conductivity; for example, SIGM 0.01 gives P = 2. P0
    // keeps the starting parameters.
    md.P(n) = -std::log10(md.SIGM(n));
    md.P0(n) = md.P(n);
  }
  read_data(ctx.units, ctx.control, ctx.model, ctx.observed);
}

}  // namespace kf2d
