/*
 * Runs the steps of the inversion loop around the evaluation of each model. prepare_iteration
 * sizes the state once. begin_iteration starts each iteration with NEDWN = 1. During evaluation,
 * after_pass updates the misfit for every pass and decides which passes join the normal equations,
 * and add_counted_rows adds them. end_iteration judges the model, either keeping it or restoring
 * the saved one, and steps the parameters. final_outputs writes the files of the accepted model.
 * The responses, the misfit sums and the normal-equation scratch on unit 12 are shared between
 * these steps.
 */
#include "kf2d/driver/inversion/inversion.h"

#include <span>
#include <vector>

#include "kf2d/driver/formats/final_report.h"
#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/formats/new_deck.h"
#include "kf2d/driver/formats/normal_scratch.h"
#include "kf2d/driver/formats/response_tables.h"
#include "kf2d/driver/formats/snapshot.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "kf2d/driver/non_finite.h"
#include "kf2d/numerics/marquardt.h"

namespace kf2d {

namespace {

// The tables of the accepted model that a rejection restores (the TM ratio
// has no saved copy).
void copy_accepted_responses(const Responses& from, Responses& to) {
  to.RXY = from.RXY;
  to.PXY = from.PXY;
  to.RYX = from.RYX;
  to.PYX = from.PYX;
  to.KZY = from.KZY;
}

TableView table_view(const RunContext& ctx) {
  // evaluated stays false until the first pass of an evaluation, so the tables omit the computed
  // and misfit columns until a model has been evaluated.
  return TableView{ctx.model, ctx.control, ctx.observed, ctx.responses, ctx.iteration.evaluated};
}

}  // namespace

void prepare_iteration(RunContext& ctx) {
  IterationState& it = ctx.iteration;
  size_misfit(it.misfit, ctx.observed.NSD);
  // The saved copy is sized like the live responses, NFREQ by NRC, so the copies made on
  // acceptance and rejection match in shape.
  size_responses(it.saved, ctx.model.NFREQ, ctx.model.NRC);
  size_normal_equations(ctx.normal, ctx.media.NMED);
  it.evaluated = false;
  // An inversion with no usable datum stops here, before any iteration runs.
  if (ctx.run.MAXIT >= 1 &&
      usable_data_count(ctx.control, ctx.observed, ctx.model.NFREQ, ctx.run.IDX0) == 0)
    throw InputError(NO_USABLE_DATA);
}

void begin_iteration(RunContext& ctx) {
  // The START record is written only once per inversion, on the first iteration.
  if (ctx.model.NEXEC == 2 && ctx.run.ITER == 1) ctx.units.write_free(kUnitStart, {"START"});
  ctx.run.NEDWN = 1;
}

bool after_pass(RunContext& ctx, const PassIndex& pi, const PassResult& r) {
  IterationState& it = ctx.iteration;
  it.evaluated = true;
  const MisfitInputs in{ctx.control, ctx.observed, ctx.responses, ctx.media, ctx.normal};
  const std::span<const double> resid(r.RESID.data(), static_cast<size_t>(r.NR));
  misfit(ctx.units, pi, ctx.run.ITER, ctx.run.NEDWN, in, resid, it.misfit);
  // No step is solved on the last iteration, or when NEDWN is not 1, so those passes add only to
  // the misfit.
  if (ctx.run.NEDWN != 1 || ctx.run.ITER >= ctx.run.MAXIT) return false;
  if (!r.has_rows || !r.rows_match)
    throw InputError("the residuals of a pass do not match the rows of its sensitivities");
  return true;
}

void add_counted_rows(const std::vector<PassIndex>& counted, const FrequencyWork& fw,
                      parallel::Pool& pool, NormalEquations& ne) {
  if (counted.empty()) return;
  auto rows_of = [&](const PassIndex& pi) -> const PassRows& {
    return fw.frequencies[static_cast<size_t>(pi.IF - 1)].passes[static_cast<size_t>(pi.IPASS - 1)]
        .rows;
  };
  const PassIndex& first = counted.front();
  const PassIndex& last = counted.back();
  // counted is in frequency and pass order, so GNM is cleared only when the first counted pass is
  // the very first one.
  if (first.IF == 1 && first.IPASS == 1) ne.GNM.fill(0.0);
  // Each pool task receives one column number, index + 1, and adds that column's products for all
  // counted passes.
  pool.run(ne.NMED, [&](int index, int) {
    for (const PassIndex& pi : counted) add_column_products(rows_of(pi), index + 1, ne);
  });
  // take_gnorm runs only when the counted passes reach the last pass of the last frequency.
  if (last.IF == last.NFREQ && last.IPASS == last.NPASS) take_gnorm(ne);
  // The right-hand side is added on the calling thread in pass order, so the sums do not depend on
  // the number of workers.
  for (const PassIndex& pi : counted) add_right_hand_side(rows_of(pi), ne);
}

bool conclude_model(RunContext& ctx) {
  RunSettings& r = ctx.run;
  MisfitState& ms = ctx.iteration.misfit;
  // A snapshot is written before judge_model, so an accepted trial gets a file even if the verdict
  // is not Accepted.
  const bool accepted = r.NEDWN != 0;
  if (accepted) write_snapshot(ctx.units, r.ITER, ctx.rows, ctx.media, table_view(ctx));
  const Verdict verdict = judge_model(accepted, ctx.control, ctx.media);
  if (verdict == Verdict::Accepted) {
    ms.PRVRMS = ms.RMSERR;
    ms.PRVOBJ = ms.OBJFUN;
    copy_accepted_responses(ctx.responses, ctx.iteration.saved);
    // The normal equations are saved to scratch only when another iteration will follow.
    if (r.ITER < r.MAXIT) save_normal_equations(ctx.units, ctx.normal);
  } else {
    ms.RMSERR = ms.PRVRMS;
    ms.OBJFUN = ms.PRVOBJ;
    copy_accepted_responses(ctx.iteration.saved, ctx.responses);
    // The restored normal equations are those saved after the last accepted model.
    restore_normal_equations(ctx.units, ctx.normal);
    if (verdict == Verdict::GiveUp) return true;
    // Rewinding unit 12 lets the next rejection read the same saved equations again.
    ctx.units.rewind(kUnitNormal);
  }
  return loop_ends(ms.RMSERR, ctx.control, r.ITER, r.MAXIT);
}

bool end_iteration(RunContext& ctx) {
  if (conclude_model(ctx)) return true;
  // The step is solved from the normal equations as they stand after acceptance or restoration,
  // and is checked before any parameter changes.
  solve_step(ctx.control, ctx.media, ctx.normal);
  check_step(ctx.run.ITER, ctx.media, ctx.normal);
  update_parameters(ctx.control, ctx.normal, ctx.media);
  // The model is refreshed before ITER is increased, so the next evaluation uses the updated
  // parameters.
  refresh_model(ctx.media, ctx.model, ctx.edges);
  ++ctx.run.ITER;
  return false;
}

void final_outputs(RunContext& ctx) {
  Media& md = ctx.media;
  keep_accepted_model(md);
  // After a final rejection SIGE still holds the rejected trial model; the
  // new deck describes the accepted model like the report and pt2dmt.
  refresh_model(md, ctx.model, ctx.edges);
  write_final_report(ctx.units, ctx.model, ctx.rows, md);
  const int IOUT = ctx.control.IOUT;
  // IOUT 2 or 3 writes a new deck; IOUT 1 or 3 lists the tables; the response file is written for
  // any IOUT.
  if (IOUT == 2 || IOUT == 3) write_new_deck(ctx.units, ctx.model, ctx.run.IDX0);
  if (IOUT == 1 || IOUT == 3) write_tables(ctx.units, kUnitListing, table_view(ctx));
  write_response_file(ctx.units, ctx.model, ctx.responses);
}

}  // namespace kf2d
