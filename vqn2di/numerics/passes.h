#pragma once
// The per-period passes of the evaluation and of the slope-and-curvature
// computation (one pass over a mode policy, period_pass.cpp), and what the
// mode policies (te_policy.h, tm_policy.h) share.

#include "vqn2di/numerics/data_functional.h"
#include <utility>

#include "vqn2di/numerics/evaluation.h"

namespace vqn2di {

// One period's pass as a worker does it: the worker's arrays, the period's
// record, and the parameter numbering shared by every pass.
struct PeriodTask {
  const ParameterMap& params;  // the free cells and their numbering
  PeriodWork& w;
  PeriodRecord& out;
};

// Where the pass of a period puts the computed values of its data, indexed
// (q,p) like the data tables.
struct PassResults {
  Array2<std::complex<float>>& calc;   // (rho_a, phase in degrees)
  Array2<std::complex<float>>& calct;  // (rho_a, transformed phase psi)
  Array2<std::complex<float>>* tipcalc = nullptr;  // TE with a tipper: Tzy, kf2d's sign
};

// The pass of period t.out.q of mode t.out.tm: forward solve, site
// responses, computed values (into res), adjoint solves and the gradient
// terms; records the fields for jp_pass.
void period_pass(const Problem& pb, const PeriodTask& t, const PassResults& res);

// J^T u of period t.out.q of mode t.out.tm at the model of its recorded
// fields, u holding a pair per datum at the positions of the period's Jp
// (from u(t.out.first)): the gradient terms into t.out.terms, formed as the
// gradient pass forms them, with the adjoint sources of u in place of the
// weighted residuals; false when a record is missing.
bool jtu_pass(const Problem& pb, const RVector& u, const PeriodTask& t);

// jp_pass along v (into jp), then the terms of J^T W jp as jtu_pass forms
// them (W = diag(wgt), in the order of res), the period restored once: the
// period's part of J^T W J v.
bool normal_data_pass(const Problem& pb, const RVector& v, const RVector& wgt, const PeriodTask& t,
                      RVector& jp);

// Jp of the data of period t.out.q of mode t.out.tm along p, from the
// period's recorded fields, into jp(t.out.first ...); false when a record is
// missing.
bool jp_pass(const Problem& pb, const RVector& p, const PeriodTask& t, RVector& jp);

// Empties a period's record for a new pass over it.
inline void start_period(PeriodRecord& r) {
  r.notes.clear();
  r.solves = 0;
  r.updates = 0;
  r.found = true;
}

// While it lives, the worker solves with the period's own solver when the
// factorisations are kept, and with its own otherwise.
class PeriodSolver {
 public:
  PeriodSolver(const Problem& pb, PeriodWork& w, PeriodRecord& r)
      : w_(w), r_(r), own_(pb.keep_factors) {
    if (!own_) return;
    if (!r.own) r.own = make_linear_solver(pb.solver);
    std::swap(w.solver.method, r.own);
  }
  ~PeriodSolver() {
    if (own_) std::swap(w_.solver.method, r_.own);
  }
  PeriodSolver(const PeriodSolver&) = delete;
  PeriodSolver& operator=(const PeriodSolver&) = delete;

 private:
  PeriodWork& w_;
  PeriodRecord& r_;
  bool own_;
};

// J p of every period into w.jp from the fields of the last evaluation, the
// periods on the workers of `pool`; false when a period's records are
// missing.  The periods up to the first whose records are missing count, as
// when the periods are taken one after the other.
bool jp_all_periods(const Problem& pb, const RVector& p, const Evaluation& ev, Workspace& w,
                    Notices& notes, parallel::Pool& pool);

// What the passes of a mode share: the problem, the period's task and its
// frequency factor.
struct ModePass {
  const Problem& pb;
  const Grid& g;
  const PeriodTask& t;
  PeriodWork& w;
  PeriodRecord& out;
  float omu;
  ModePass(const Problem& problem, const PeriodTask& task)
      : pb(problem), g(problem.grid), t(task), w(task.w), out(task.out),
        omu(omega_mu(problem.data.perlst(task.out.q))) {}
};

// What a mode's passes do with its operator: rho the model as the mode sees
// it, Forward the forward solve, Coef and Asm the coefficients and the
// assembly of the system alone.
template <class Rho, auto Forward, auto Coef, auto Asm>
class ModeOperator {
 public:
  ModeOperator(const Problem& pb, const PeriodTask& t, const Rho& rho) : m_(pb, t), rho_(rho) {}

  SolveResult forward() {
    PeriodWork& w = m_.w;
    return Forward(m_.g, rho_, m_.omu, w.coef, w.sys, w.fld, w.solver, m_.out.notes);
  }
  void assemble() {
    Coef(m_.g, rho_, m_.omu, m_.w.coef);
    Asm(m_.g, m_.w.coef, m_.w.sys);
  }
  // Empties the adjoint sources the sites leave in the column arrays.
  void clear_sources() {
    m_.w.asrc.fill(0.0);
    m_.w.asrch.fill(0.0);
    m_.w.rr.fill(0.0);
  }

 protected:
  ModePass m_;
  Rho rho_;
};

// The response of a site in column i: its field row k and the response.
struct Site {
  int k;
  SiteResponse r;
};

// The apparent resistivity and phase of a mode (its table): the datum's
// value from the site response, its computed pair and its weighted
// residual.  The mode adds the response, its records and its adjoint
// sources.
struct ApparentDatum {
  const ModeTable& data;
  const ModeTable& table() const { return data; }
  ApparentPair value(const Site& s) const { return apparent(s.r.cres); }
  void keep(const PassResults& res, int q, int p, const ApparentPair& a) const {
    res.calc(q, p) = {a.rhoa, a.phi};
    res.calct(q, p) = {a.rhoa, a.psi};
  }
  cdouble residual(int q, int p, const ApparentPair& a) const {
    return weighted_residual(data, q, p, a);
  }
  // The adjoint source, in place of the weighted residual, that makes the
  // gradient terms J^T u for the pair u = (u[0], u[1]) of the datum's Jp.
  static cdouble transposed(const float* u) { return {double(u[0]), -double(u[1])}; }
};

// num / den, or 0 when den is 0: a response with a zero field has no finite
// derivative (its residual is infinite and so is S).
cdouble ratio_or_zero(cdouble num, cdouble den);

// Counts a linear solve of the pass.
inline void tally(PeriodRecord& r, const SolveResult& s) {
  r.solves += 1;
  r.updates += s.updates;
}

// The gradient terms of parameter kp, added to the single-precision entry
// gdat(kp) when the periods are combined: its main term, and extra terms
// formed before or after it.
inline void main_term(PeriodRecord& r, int kp, double term) {
  r.terms.main[static_cast<size_t>(kp - 1)] = term;
}
inline void term_before(PeriodRecord& r, int kp, double term) {
  r.terms.before.push_back({kp, term});
}
inline void term_after(PeriodRecord& r, int kp, double term) { r.terms.after.push_back({kp, term}); }

// Calls fn(p, i) for every station p with a datum of the mode at period q,
// in ascending p, i being the station's column.
template <class Table, class Fn>
void for_each_datum(const Problem& pb, const Table& t, int q, Fn fn) {
  for (int p = 1; p <= pb.data.nsta; ++p) {
    if (t.present(q, p) == 1) fn(p, pb.data.stalst(p));
  }
}

// Solves A x = the adjoint sources of the data of the mode at period q:
// place(i) sets the sources of the site in column i into w.solver.rhs and
// returns the site's field point, where x starts from 1.
template <class Table, class Place>
void solve_adjoint(const Problem& pb, const Table& mt, int q, int n, const PeriodTask& t,
                   CVector& x, Place place) {
  PeriodWork& w = t.w;
  zero_fill(n, w.solver.rhs);
  if (x.size() < n) x.assign(n);
  zero_fill(n, x);
  for_each_datum(pb, mt, q, [&](int, int i) { x(place(i)) = 1.0; });
  tally(t.out, resolve_or_zero(n, w.sys, x, w.solver, t.out.notes));
}

// Reads the nrec site records of every datum of table mt at period q, in
// station order, and stores the change dl(i, rec) of the datum (i the
// station's column) as the pairs jp(n), jp(n+1), n advancing by 2 a datum;
// false when a record is missing.
template <int nrec, class Table, class Change>
bool store_jp(const Problem& pb, const Table& mt, int q, const PeriodTask& t, int& n,
              RVector& jp, Change dl) {
  for (int p = 1; p <= pb.data.nsta; ++p) {
    if (mt.present(q, p) != 1) continue;
    cdouble rec[nrec];
    if (!t.out.store.sites.read(rec, nrec)) return false;
    linearised(dl(pb.data.stalst(p), rec), jp(n), jp(n + 1));
    n += 2;
  }
  return true;
}

// Rebuilds the system of a period through `assemble`, reads the period's
// forward field back into w.fld and clears w.solver.rhs for the
// pseudo-source; false when the field record is missing.
template <class Assemble>
bool restore_period(const PeriodTask& t, int n, Assemble assemble) {
  PeriodWork& w = t.w;
  t.out.store.fields.rewind();
  t.out.store.sites.rewind();
  assemble();
  if (w.fld.size() < n) w.fld.assign(n);
  if (!t.out.store.fields.read(w.fld.data(), n)) return false;
  w.solver.size(n);
  zero_fill(n, w.solver.rhs);
  return true;
}

// Solves the perturbation system for w.dfld from the pseudo-source in
// w.solver.rhs, with the starting guess 1 at row itop(i) of every column of
// `rows` field rows.
void solve_perturbation(const Grid& g, int rows, int n, const PeriodTask& t);

}  // namespace vqn2di
