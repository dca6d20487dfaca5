#include "kf2d/driver/inversion/inversion.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/formats/new_deck.h"
#include "kf2d/driver/non_finite.h"
#include "kf2d/driver/formats/response_tables.h"
#include "kf2d/driver/formats/snapshot.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "kf2d/numerics/layered.h"
#include "textio/layout.h"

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
  return TableView{ctx.model, ctx.control, ctx.observed, ctx.responses, ctx.iteration.evaluated};
}

float conductivity(float P) { return std::pow(10.0f, -P); }

}  // namespace

void prepare_iteration(RunContext& ctx) {
  IterationState& it = ctx.iteration;
  size_misfit(it.misfit, ctx.observed.NSD);
  size_responses(it.saved, ctx.model.NFREQ, ctx.model.NRC);
  size_normal_equations(ctx.normal, ctx.media.NMED);
  it.evaluated = false;
  if (ctx.run.MAXIT >= 1 &&
      usable_data_count(ctx.control, ctx.observed, ctx.model.NFREQ, ctx.run.IDX0) == 0)
    throw InputError(NO_USABLE_DATA);
}

void begin_iteration(RunContext& ctx) {
  if (ctx.model.NEXEC == 2 && ctx.run.ITER == 1) ctx.units.write_free(kUnitStart, {"START"});
  ctx.run.NEDWN = 1;
}

bool after_pass(RunContext& ctx, const PassIndex& pi, const PassResult& r) {
  IterationState& it = ctx.iteration;
  it.evaluated = true;
  const MisfitInputs in{ctx.control, ctx.observed, ctx.responses, ctx.media, ctx.normal};
  const std::span<const double> resid(r.RESID.data(), static_cast<size_t>(r.NR));
  misfit(ctx.units, pi, ctx.run.ITER, ctx.run.NEDWN, in, resid, it.misfit);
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
  if (first.IF == 1 && first.IPASS == 1) ne.GNM.fill(0.0);
  pool.run(ne.NMED, [&](int index, int) {
    for (const PassIndex& pi : counted) add_column_products(rows_of(pi), index + 1, ne);
  });
  if (last.IF == last.NFREQ && last.IPASS == last.NPASS) take_gnorm(ne);
  for (const PassIndex& pi : counted) add_right_hand_side(rows_of(pi), ne);
}

void save_normal_equations(textio::Units& units, const NormalEquations& ne) {
  const size_t n = static_cast<size_t>(ne.NMED);
  for (int c = 1; c <= ne.NMED; ++c)
    units.write_scratch(kUnitNormal, std::span<const double>(ne.GNM.ptr(1, c), n));
  units.write_scratch(kUnitNormal, std::span<const double>(ne.GNM.ptr(1, 0), n));
  units.rewind(kUnitNormal);
}

void restore_normal_equations(textio::Units& units, NormalEquations& ne) {
  const size_t n = static_cast<size_t>(ne.NMED);
  for (int c = 1; c <= ne.NMED; ++c)
    units.read_scratch(kUnitNormal, std::span<double>(ne.GNM.ptr(1, c), n));
  units.read_scratch(kUnitNormal, std::span<double>(ne.GNM.ptr(1, 0), n));
}

bool conclude_model(RunContext& ctx) {
  RunSettings& r = ctx.run;
  Media& md = ctx.media;
  InversionControl& ctl = ctx.control;
  MisfitState& ms = ctx.iteration.misfit;
  if (r.NEDWN == 0) {
    for (int n = 1; n <= md.NMED; ++n) md.P(n) = md.P0(n);
    ms.RMSERR = ms.PRVRMS;
    ms.OBJFUN = ms.PRVOBJ;
    copy_accepted_responses(ctx.iteration.saved, ctx.responses);
    restore_normal_equations(ctx.units, ctx.normal);
    if (ctl.FMRQ > FMRQ_LIMIT) return true;
    ctl.FMRQ = ctl.FMRQ + ctl.FMRQ;
    ctx.units.rewind(kUnitNormal);
  } else {
    write_snapshot(ctx.units, r.ITER, ctx.rows, md, table_view(ctx));
    for (int n = 1; n <= md.NMED; ++n) md.P0(n) = md.P(n);
    ms.PRVRMS = ms.RMSERR;
    ms.PRVOBJ = ms.OBJFUN;
    copy_accepted_responses(ctx.responses, ctx.iteration.saved);
    if (r.ITER < r.MAXIT) save_normal_equations(ctx.units, ctx.normal);
  }
  return ms.RMSERR <= ctl.DESRMS || r.ITER == r.MAXIT;
}

void update_parameters(const InversionControl& ctl, const NormalEquations& ne, Media& md) {
  for (int n = 1; n <= md.NMED; ++n) {
    float d = static_cast<float>(ne.GNM(n, 0));
    d = std::min(d, STEPLIM);
    d = std::max(d, -STEPLIM);
    float q = md.P(n) + d;
    if (q < ctl.PMIN) q = ctl.PMIN;
    md.P(n) = q;
    if (md.P(n) > ctl.PMAX) md.P(n) = ctl.PMAX;
    // The decade floor below the reference wins over PMAX.
    if (md.PREF(n) - md.P(n) > DECADES_BELOW_PREF) md.P(n) = md.PREF(n) - DECADES_BELOW_PREF;
    md.SIGM(n) = conductivity(md.P(n));
  }
}

void refresh_model(const Media& md, MeshModel& m, EdgeLayerings& edges) {
  const std::vector<int> free_of = free_media_by_label(md);
  const int top = static_cast<int>(free_of.size()) - 1;
  for (int j = m.SIGE.lo(2); j <= m.SIGE.hi(2); ++j)
    for (int t = 1; t <= 4; ++t)
      for (int k = m.SIGE.lo(0); k <= m.SIGE.hi(0); ++k) {
        const int label = md.MEDL(k, t, j);
        if (label < 1 || label > top) continue;
        const int n = free_of[static_cast<size_t>(label)];
        if (n > 0) m.SIGE(k, t, j) = md.SIGM(n);
      }
  refresh_edge_resistivities(m, edges);
}

bool end_iteration(RunContext& ctx) {
  if (conclude_model(ctx)) return true;
  damped_step(ctx.control.FMRQ, ctx.control.DAMP, ctx.media.WF, ctx.normal);
  check_step(ctx.run.ITER, ctx.media, ctx.normal);
  update_parameters(ctx.control, ctx.normal, ctx.media);
  refresh_model(ctx.media, ctx.model, ctx.edges);
  ++ctx.run.ITER;
  return false;
}

void final_outputs(RunContext& ctx) {
  Media& md = ctx.media;
  for (int n = 1; n <= md.NMED; ++n) {
    md.SIGM(n) = conductivity(md.P0(n));
    md.RHOM(md.IDXM(n)) = md.SIGM(n);
  }
  // After a final rejection SIGE still holds the rejected trial model; the
  // new deck describes the accepted model like the report and pt2dmt.
  refresh_model(md, ctx.model, ctx.edges);
  write_final_report(ctx.units, ctx.model, ctx.rows, md);
  const int IOUT = ctx.control.IOUT;
  if (IOUT == 2 || IOUT == 3) write_new_deck(ctx.units, ctx.model, ctx.run.IDX0);
  if (IOUT == 1 || IOUT == 3) write_tables(ctx.units, kUnitListing, table_view(ctx));
  write_response_file(ctx.units, ctx.model, ctx.responses);
}

void write_final_report(textio::Units& units, const MeshModel& m, const ParameterRows& rows,
                        const Media& md) {
  static const textio::Layout heading("(/,'FINAL RESISTIVITIES OF ALL MEDIA, EXCEPT AIR',/,/)");
  static const textio::Layout row_line("(4I10,3F10.3)");
  static const textio::Layout values("(8F10.3)");
  units.write(kUnitListing, heading);
  units.write(kUnitListing, row_line, {rows.NPROW, md.NMEDT});
  int last = 0;  // list number of the last medium of the rows so far
  for (int ib = 1; ib <= rows.NPROW; ++ib) {
    const int first = last + 1;
    last += rows.NPPR(ib);
    units.write(kUnitListing, row_line,
                {ib, rows.NERP(ib), rows.NPPR(ib), last, m.Z(rows.NERP(ib) + m.NAIR) * 0.001f});
    textio::Values rho;
    for (int mm = first; mm <= last; ++mm) rho.add(1.0f / md.RHOM(mm));
    units.write(kUnitListing, values, rho);
  }
  units.write(kUnitListing, values, {m.Z(rows.NERPEND + m.NAIR + 1) * 0.001f});
}

void write_response_file(textio::Units& units, const MeshModel& m, const Responses& resp) {
  static const textio::Layout integers("(20I4)");
  static const textio::Layout station("(I4,F10.3)");
  static const textio::Layout record("(2(E12.4,F8.3),1X,2F8.4,E12.4)");
  units.write(kUnitResponses, integers, {m.NRC, m.NFREQ});
  for (int ir = 1; ir <= m.NRC; ++ir) {
    units.write(kUnitResponses, integers, {ir});
    units.write(kUnitResponses, station, {m.NFREQ, m.Y(m.IRC(ir)) * 0.001f});
    for (int IF = 1; IF <= m.NFREQ; ++IF)
      units.write(kUnitResponses, record,
                  {resp.RXY(IF, ir), resp.PXY(IF, ir), resp.RYX(IF, ir), resp.PYX(IF, ir),
                   resp.KZY(IF, ir).real(), resp.KZY(IF, ir).imag(), m.FREQ(IF)});
  }
}

}  // namespace kf2d
