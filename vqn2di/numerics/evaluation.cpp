#include "vqn2di/numerics/evaluation.h"

#include <algorithm>
#include <cmath>

#include "vqn2di/numerics/passes.h"

namespace vqn2di {

cdouble ratio_or_zero(cdouble num, cdouble den) {
  return den == cdouble(0.0) ? cdouble(0.0) : num / den;
}

void solve_perturbation(const Grid& g, int rows, int n, const PeriodTask& t) {
  PeriodWork& w = t.w;
  if (w.dfld.size() < n) w.dfld.assign(n);
  zero_fill(n, w.dfld);
  setsurf(g, rows, w.dfld, 1.0e-10f);
  if (!(t.out.factored && w.solver.solver().holds_factor())) factor(n, w.sys, w.solver, t.out.notes);
  tally(t.out, resolve_or_zero(n, w.sys, w.dfld, w.solver, t.out.notes));
}

namespace {

// Data of the mode at period q.
int count_present(const DataTables& d, const ModeTable& t, int q) {
  int n = 0;
  for (int p = 1; p <= d.nsta; ++p) n += t.present(q, p) == 1 ? 1 : 0;
  return n;
}

// Data of the mode at every period.
int count_present(const DataTables& d, const ModeTable& t) {
  int n = 0;
  for_each_table_datum(d, t, [&](int, int) { ++n; });
  return n;
}

// The parameter numbering, the arrays of the whole pass and a worker's
// arrays for every worker.
void size_workspace(const Problem& pb, int workers, Workspace& w) {
  const Grid& g = pb.grid;
  w.params.build(g);
  const int n = pb.model.nparam;
  if (w.rp.size() != n) {
    w.rp.assign(n);
    w.rwork.assign(n);
  }
  if (static_cast<int>(w.workers.size()) != workers) w.workers.resize(static_cast<size_t>(workers));
  for (PeriodWork& pw : w.workers) pw.solver.choose(pb.solver);
}

// Tipper data at period q, and at every period.
int count_tipper(const DataTables& d, int q) {
  int n = 0;
  for (int p = 1; p <= d.nsta; ++p) n += d.tip.present(q, p) == 1 ? 1 : 0;
  return n;
}
int count_tipper(const DataTables& d) {
  int n = 0;
  for_each_tipper_datum(d, [&](int, int) { ++n; });
  return n;
}

// The record of every period the evaluation solves, in the order their
// contributions are combined (TM periods ascending, then TE), each with the
// position of its first datum pair in res, wgt and jp.  A TE period holds
// its TE data, then its tipper data, and is solved when it has either.
void list_periods(const Problem& pb, Workspace& w) {
  const DataTables& d = pb.data;
  const Settings& s = pb.settings;
  size_t count = 0;
  int first = 1;
  for (const bool tm : {true, false}) {
    if (!(tm ? tm_selected(s.mode) : te_selected(s.mode))) continue;
    const ModeTable& t = tm ? d.tm : d.te;
    for (int q = 1; q <= d.nper; ++q) {
      const bool tipper = !tm && d.tipper && d.tip.used(q) == 1;
      if (t.used(q) != 1 && !tipper) continue;
      if (w.periods.size() <= count) w.periods.emplace_back();
      PeriodRecord& r = w.periods[count++];
      r.tm = tm;
      r.q = q;
      r.first = first;
      first += 2 * (count_present(d, t, q) + (tipper ? count_tipper(d, q) : 0));
    }
  }
  w.periods.resize(count);
  // Factorisations kept from another problem's periods are not these.
  if (!pb.keep_factors)
    for (PeriodRecord& r : w.periods) r.own.reset();
}

// The perturbation solve of the period just evaluated along p, with the
// factorisation its worker's solver holds, into jp.
void ahead_period(const Problem& pb, const PeriodTask& t, const RVector& p, RVector& jp) {
  PeriodRecord& r = t.out;
  r.factored = true;
  r.found = jp_pass(pb, p, t, jp);
  r.factored = false;
}

// Whether the last evaluation solved the perturbation systems along p.
bool solved_ahead(const Workspace& w, const RVector& p) {
  return w.ahead_done && w.ahead.size() == p.size() &&
         std::equal(&p(1), &p(1) + p.size(), &w.ahead(1));
}

// Adds a period's gradient terms to gdat: for each parameter the terms
// before its main term, the main term, the terms after it.
void add_terms(const GradientTerms& t, RVector& gdat) {
  auto add = [&](int kp, double term) { gdat(kp) = float(double(gdat(kp)) + term); };
  for (const GradientTerm& b : t.before) add(b.kp, b.term);
  for (size_t k = 0; k < t.main.size(); ++k) add(int(k) + 1, t.main[k]);
  for (const GradientTerm& a : t.after) add(a.kp, a.term);
}

// Adds a period's counts and warnings to those of the whole pass.
void count_period(const PeriodRecord& r, Workspace& w, Notices& notes) {
  w.solves += r.solves;
  w.updates += r.updates;
  notes.insert(notes.end(), r.notes.begin(), r.notes.end());
}

// Residuals and weights of one mode from the computed pairs, from index n on.
void mode_residuals(const DataTables& d, const ModeTable& t,
                    const Array2<std::complex<float>>& calct, Evaluation& ev, int& n) {
  for_each_table_datum(d, t, [&](int q, int p) {
    const DatumResidual r = datum_residual(t, q, p, calct(q, p));
    for (int c = 0; c < 2; ++c) {
      ev.res(n + c) = r.res[c];
      ev.wgt(n + c) = r.wgt[c];
    }
    n += 2;
  });
}

// Residuals and weights of the TE data, period after period, each period's
// tipper data after its TE data (the order of the TE periods' Jp), from
// index n on.
void te_residuals(const DataTables& d, Evaluation& ev, int& n) {
  auto put = [&](const DatumResidual& r) {
    for (int c = 0; c < 2; ++c) {
      ev.res(n + c) = r.res[c];
      ev.wgt(n + c) = r.wgt[c];
    }
    n += 2;
  };
  for (int q = 1; q <= d.nper; ++q) {
    for (int p = 1; p <= d.nsta; ++p)
      if (d.te.present(q, p) == 1) put(datum_residual(d.te, q, p, ev.tecalct(q, p)));
    if (!d.tipper) continue;
    for (int p = 1; p <= d.nsta; ++p)
      if (d.tip.present(q, p) == 1) put(tipper_residual(d.tip, q, p, ev.tipcalc(q, p)));
  }
}

// The squared log resistivity that scales lambda0, with its fallbacks.
float lambda0_scale(const Grid& g, const ParameterMap& params, const Model& m, bool& fallback) {
  fallback = false;
  if (g.ny >= 1 && g.itop(1) <= g.nz) {
    const float l = std::log(m.prior(g.itop(1), 1));
    if (l * l > 0.0f) return l * l;
  }
  fallback = true;
  double sum = 0.0;
  int count = 0;
  params.cells([&](int, int j, int i) {
    const double l = std::log(double(m.prior(j, i)));
    sum += l * l;
    ++count;
  });
  const float mean = count > 0 ? float(sum / count) : 0.0f;
  return mean > 0.0f ? mean : 1.0f;
}

void set_lambda0(const Problem& pb, const ParameterMap& params, Evaluation& ev) {
  float wsum = 0.0f;
  for (int n = 1; n <= ev.nres; n += 2) wsum += ev.wgt(n);
  const float l2 = lambda0_scale(pb.grid, params, pb.model, ev.lambda0_fallback);
  float den = 0.0f;
  for (int k = 1; k <= pb.model.nparam; ++k) den += l2;
  ev.lambda0 = den > 0.0f ? wsum / den : wsum;
  if (!(ev.lambda0 > 0.0f) || !std::isfinite(ev.lambda0)) {
    // No data (or non-finite weights): keep M positive definite.
    ev.lambda0 = 1.0f;
    ev.lambda0_fallback = true;
  }
}

}  // namespace

void evaluate(const Problem& pb, int iter, int nls, Workspace& w, Evaluation& ev,
              Notices& notes, parallel::Pool& pool) {
  const Grid& g = pb.grid;
  const DataTables& d = pb.data;
  const Settings& s = pb.settings;
  const int nparam = pb.model.nparam;
  const bool tm = tm_selected(s.mode);
  const bool te = te_selected(s.mode);

  size_workspace(pb, pool.size(), w);
  list_periods(pb, w);
  w.complete = false;
  w.solves = 0;
  w.updates = 0;
  ev.gdat.assign(nparam, 0.0f);
  ev.tmcalc.assign(d.nper, d.nsta);
  ev.tmcalct.assign(d.nper, d.nsta);
  ev.tecalc.assign(d.nper, d.nsta);
  ev.tecalct.assign(d.nper, d.nsta);
  if (d.tipper) ev.tipcalc.assign(d.nper, d.nsta);
  const bool tip = te && d.tipper;
  ev.nres = 2 * ((tm ? count_present(d, d.tm) : 0) + (te ? count_present(d, d.te) : 0) +
                 (tip ? count_tipper(d) : 0));
  const bool ahead = pb.solver == SolverKind::Direct && w.ahead.size() == nparam;
  w.ahead_done = false;
  if (ahead) w.jp.assign(ev.nres, 0.0f);

  pool.run(
      static_cast<int>(w.periods.size()),
      [&](int index, int worker) {
        PeriodRecord& r = w.periods[static_cast<size_t>(index)];
        PeriodWork& pw = w.workers[static_cast<size_t>(worker)];
        pw.size_columns(g.ny);
        start_period(r);
        r.store.fields.start_writing();
        r.store.sites.start_writing();
        r.terms.main.assign(static_cast<size_t>(nparam), 0.0);
        r.terms.before.clear();
        r.terms.after.clear();
        const PeriodTask t{w.params, pw, r};
        const PeriodSolver solver(pb, pw, r);
        period_pass(pb, t, r.tm ? PassResults{ev.tmcalc, ev.tmcalct}
                                : PassResults{ev.tecalc, ev.tecalct, &ev.tipcalc});
        if (ahead) ahead_period(pb, t, w.ahead, w.jp);
      },
      [&](int index) {
        const PeriodRecord& r = w.periods[static_cast<size_t>(index)];
        add_terms(r.terms, ev.gdat);
        count_period(r, w, notes);
      });
  w.complete = true;
  w.ahead_done = ahead;

  ev.res.assign(ev.nres, 0.0f);
  ev.wgt.assign(ev.nres, 0.0f);
  int n = 1;
  if (tm) mode_residuals(d, d.tm, ev.tmcalct, ev, n);
  if (te) te_residuals(d, ev, n);

  ev.dm.assign(nparam, 0.0f);
  w.params.log_ratio(pb.model.prior, pb.model.rho, ev.dm);

  ev.S1 = 0.0f;
  for (int k = 1; k <= ev.nres; ++k) ev.S1 += ev.res(k) * ev.res(k) * ev.wgt(k);

  const RegularisationValue r =
      pb.regularisation().value_and_gradient(ev.dm, ev.gdat, ev.rdm, ev.g, w.rwork, notes);
  ev.S2 = r.S2;
  ev.s3 = r.s3;
  ev.S = (ev.S2 + ev.S1) + ev.s3;

  if (iter == 0 && nls == 0) set_lambda0(pb, w.params, ev);
}

void evaluate(const Problem& pb, int iter, int nls, Workspace& work, Evaluation& ev,
              Notices& notes) {
  parallel::Pool alone;
  evaluate(pb, iter, nls, work, ev, notes, alone);
}

SlopeCurvature slope_curvature(const Problem& pb, const RVector& p, const Evaluation& ev,
                               Workspace& w, Notices& notes, parallel::Pool& pool) {
  const int nparam = pb.model.nparam;
  SlopeCurvature out;
  out.slope = rdot(nparam, p, ev.g);
  if (!w.complete) return out;
  size_workspace(pb, pool.size(), w);
  bool found = true;
  if (solved_ahead(w, p)) {
    // jp holds J p already (it is weighted below: once only).
    w.ahead_done = false;
    w.solves = 0;
    w.updates = 0;
    for (const PeriodRecord& r : w.periods) {
      if (!found) break;
      found = r.found;
    }
  } else {
    found = jp_all_periods(pb, p, ev, w, notes, pool);
  }
  if (!found) return out;
  for (int k = 1; k <= ev.nres; ++k) w.jp(k) = w.jp(k) * std::sqrt(ev.wgt(k));
  const float c1 = rdot(ev.nres, w.jp, w.jp);
  out.curvature = pb.regularisation().curvature(p, c1, w.rp, w.rwork, notes);
  out.data_part = c1;
  out.ok = true;
  return out;
}

SlopeCurvature slope_curvature(const Problem& pb, const RVector& p, const Evaluation& ev,
                               Workspace& work, Notices& notes) {
  parallel::Pool alone;
  return slope_curvature(pb, p, ev, work, notes, alone);
}

}  // namespace vqn2di
