#include "vqn2di/numerics/jacobian.h"

#include "vqn2di/numerics/passes.h"

namespace vqn2di {

bool jacobian_product(const Problem& pb, const RVector& v, const Evaluation& ev, Workspace& w,
                      Notices& notes, parallel::Pool& pool) {
  if (!w.complete) return false;
  return jp_all_periods(pb, v, ev, w, notes, pool);
}

bool jacobian_transpose_product(const Problem& pb, const RVector& u, const Evaluation& ev,
                                Workspace& w, Notices& notes, parallel::Pool& pool,
                                std::vector<double>& jtu) {
  const int nparam = pb.model.nparam;
  jtu.assign(static_cast<size_t>(nparam), 0.0);
  if (!w.complete || u.size() < ev.nres) return false;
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
        r.found = jtu_pass(pb, u, t);
        r.factored = false;
      },
      [&](int index) {
        const PeriodRecord& r = w.periods[static_cast<size_t>(index)];
        if (!found) return;
        w.solves += r.solves;
        w.updates += r.updates;
        notes.insert(notes.end(), r.notes.begin(), r.notes.end());
        found = r.found;
        if (!found) return;
        for (const GradientTerm& b : r.terms.before) jtu[static_cast<size_t>(b.kp - 1)] += b.term;
        for (size_t k = 0; k < r.terms.main.size(); ++k) jtu[k] += r.terms.main[k];
        for (const GradientTerm& a : r.terms.after) jtu[static_cast<size_t>(a.kp - 1)] += a.term;
      });
  return found;
}

bool normal_product(const Problem& pb, const std::vector<double>& v, const Evaluation& ev,
                    Workspace& w, Notices& notes, parallel::Pool& pool, std::vector<double>& out) {
  const Settings& s = pb.settings;
  const int nparam = pb.model.nparam;
  RVector vf(nparam);
  for (int k = 1; k <= nparam; ++k) vf(k) = float(v[static_cast<size_t>(k - 1)]);
  if (!jacobian_product(pb, vf, ev, w, notes, pool)) return false;
  RVector u(ev.nres);
  for (int k = 1; k <= ev.nres; ++k) u(k) = w.jp(k) * ev.wgt(k);
  if (!jacobian_transpose_product(pb, u, ev, w, notes, pool, out)) return false;
  apply_roughness(s.norm, pb.rough, nparam, vf, w.rp, w.rwork, notes);
  const bool clamp = clamping(s.ifix);
  for (int k = 1; k <= nparam; ++k) {
    double term = double(s.tau) * double(w.rp(k));
    if (clamp) term += double(s.tauc) * double(pb.model.fixmask(k)) * v[static_cast<size_t>(k - 1)];
    out[static_cast<size_t>(k - 1)] += term;
  }
  return true;
}

}  // namespace vqn2di
