#include "vqn2di/numerics/jacobian.h"

#include "vqn2di/numerics/passes.h"

namespace vqn2di {

namespace {

// Runs pass(task) for every period of the last evaluation on the workers
// of `pool`, each with its own solver when the factorisations are kept,
// then add(record) for each in period order; false when a period's records
// are missing.  The periods up to the first whose records are missing
// count, as when the periods are taken one after the other.
template <class Pass, class Add>
bool each_period(const Problem& pb, Workspace& w, Notices& notes, parallel::Pool& pool, Pass pass,
                 Add add) {
  w.solves = 0;
  w.updates = 0;
  bool found = true;
  pool.run(
      static_cast<int>(w.periods.size()),
      [&](int index, int worker) {
        PeriodRecord& r = w.periods[static_cast<size_t>(index)];
        PeriodWork& pw = w.workers[static_cast<size_t>(worker)];
        pw.size_columns(pb.grid.ny);
        start_period(r);
        const PeriodTask t{w.params, pw, r};
        const PeriodSolver solver(pb, pw, r);
        r.factored = pb.keep_factors;
        r.found = pass(t);
        r.factored = false;
      },
      [&](int index) {
        const PeriodRecord& r = w.periods[static_cast<size_t>(index)];
        if (!found) return;
        w.solves += r.solves;
        w.updates += r.updates;
        notes.insert(notes.end(), r.notes.begin(), r.notes.end());
        found = r.found;
        if (found) add(r);
      });
  return found;
}

// each_period with the periods' gradient terms added into jtu, in period
// order, in double precision.
template <class Pass>
bool gather_terms(const Problem& pb, Workspace& w, Notices& notes, parallel::Pool& pool,
                  std::vector<double>& jtu, Pass pass) {
  jtu.assign(static_cast<size_t>(pb.model.nparam), 0.0);
  return each_period(pb, w, notes, pool, pass, [&](const PeriodRecord& r) {
    for (const GradientTerm& b : r.terms.before) jtu[static_cast<size_t>(b.kp - 1)] += b.term;
    for (size_t k = 0; k < r.terms.main.size(); ++k) jtu[k] += r.terms.main[k];
    for (const GradientTerm& a : r.terms.after) jtu[static_cast<size_t>(a.kp - 1)] += a.term;
  });
}

}  // namespace

bool jp_all_periods(const Problem& pb, const RVector& p, const Evaluation& ev, Workspace& w,
                    Notices& notes, parallel::Pool& pool) {
  w.jp.assign(ev.nres, 0.0f);
  return each_period(pb, w, notes, pool, [&](const PeriodTask& t) { return jp_pass(pb, p, t, w.jp); },
                     [](const PeriodRecord&) {});
}

bool jacobian_product(const Problem& pb, const RVector& v, const Evaluation& ev, Workspace& w,
                      Notices& notes, parallel::Pool& pool) {
  if (!w.complete) return false;
  return jp_all_periods(pb, v, ev, w, notes, pool);
}

bool jacobian_transpose_product(const Problem& pb, const RVector& u, const Evaluation& ev,
                                Workspace& w, Notices& notes, parallel::Pool& pool,
                                std::vector<double>& jtu) {
  if (!w.complete || u.size() < ev.nres) {
    jtu.assign(static_cast<size_t>(pb.model.nparam), 0.0);
    return false;
  }
  return gather_terms(pb, w, notes, pool, jtu, [&](const PeriodTask& t) { return jtu_pass(pb, u, t); });
}

bool normal_product(const Problem& pb, const std::vector<double>& v, const Evaluation& ev,
                    Workspace& w, Notices& notes, parallel::Pool& pool, std::vector<double>& out) {
  const int nparam = pb.model.nparam;
  if (!w.complete) return false;
  RVector vf(nparam);
  for (int k = 1; k <= nparam; ++k) vf(k) = float(v[static_cast<size_t>(k - 1)]);
  w.jp.assign(ev.nres, 0.0f);
  // J^T W J v period by period: each period's J v, weighted, goes straight
  // into its adjoints.
  if (!gather_terms(pb, w, notes, pool, out, [&](const PeriodTask& t) {
        return normal_data_pass(pb, vf, ev.wgt, t, w.jp);
      }))
    return false;
  pb.regularisation().add_normal_term(v, vf, out, w.rp, w.rwork, notes);
  return true;
}

}  // namespace vqn2di
