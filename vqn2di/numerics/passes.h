#pragma once
// The per-period passes of the evaluation and of the slope-and-curvature
// computation, for each mode.

#include "vqn2di/numerics/data_functional.h"
#include "vqn2di/numerics/evaluation.h"

namespace vqn2di {

// One period's pass as a worker does it: the worker's arrays, the period's
// record, and the parameter numbering shared by every pass.
struct PeriodTask {
  const ParameterMap& params;  // the free cells and their numbering
  PeriodWork& w;
  PeriodRecord& out;
};

// Forward solve, site responses, computed pairs (into calc, calct at row q),
// adjoint solves and the gradient terms of TM period q; records the fields.
void tm_period(const Problem& pb, int q, const PeriodTask& t, Array2<std::complex<float>>& calc,
               Array2<std::complex<float>>& calct);
// TE also computes the tipper of the period's tipper data into tipcalc(q,p)
// when the data tables hold a tipper and tipcalc is given, and inverts it
// with the TE data (its sources join those of the first adjoint).
void te_period(const Problem& pb, int q, const PeriodTask& t, Array2<std::complex<float>>& calc,
               Array2<std::complex<float>>& calct,
               Array2<std::complex<float>>* tipcalc = nullptr);

// Jp of the data of period q, from the period's recorded fields, into
// jp(t.out.first ...); false when a record is missing.
bool tm_jp_period(const Problem& pb, int q, const RVector& p, const PeriodTask& t, RVector& jp);
bool te_jp_period(const Problem& pb, int q, const RVector& p, const PeriodTask& t, RVector& jp);

// Tipper data of TE period q: Tzy of every datum from the forward field
// t.w.fld into tipcalc(q,p), in kf2d's sign, and the adjoint sources of the
// data into t.w.tsrc: half the weighted residual times the derivative of
// Tzy with respect to the field, since they join the sources of the first
// TE adjoint, whose gradient terms count twice.
void tipper_period(const Problem& pb, int q, const PeriodTask& t,
                   Array2<std::complex<float>>& tipcalc);
// Jp of the tipper data of TE period q from the restored forward field w.fld
// and the perturbation w.dfld (= -dE), into jp(t.out.tip_first ...).
void tipper_jp_period(const Problem& pb, int q, const PeriodTask& t, RVector& jp);

// num / den, or 0 when den is 0: a response with a zero field has no finite
// derivative (its residual is infinite and so is S).
cdouble ratio_or_zero(cdouble num, cdouble den);

// Sources of the first TE adjoint at rows k and k+1 of a site: asrc times
// the weights of the surface interpolation, asrc dzt(k+1) / (dzt(k) + dzt(k+1))
// and asrc dzt(k) / (dzt(k) + dzt(k+1)).  Only the thickness sum is formed in
// single precision; the products and quotients are double.
void te_interpolation_sources(cdouble asrc, float dztk, float dztk1, cdouble& at_k,
                              cdouble& at_k1);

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
template <class Fn>
void for_each_datum(const Problem& pb, const ModeTable& t, int q, Fn fn) {
  for (int p = 1; p <= pb.data.nsta; ++p) {
    if (t.present(q, p) == 1) fn(p, pb.data.stalst(p));
  }
}

// Solves A x = the adjoint sources of the data of the mode at period q:
// place(i) sets the sources of the site in column i into w.solver.rhs and
// returns the site's field point, where x starts from 1; the sources
// `extra` are added after them.
template <class Place>
void solve_adjoint(const Problem& pb, const ModeTable& mt, int q, int n, const PeriodTask& t,
                   CVector& x, Place place, const std::vector<FieldSource>& extra = {}) {
  PeriodWork& w = t.w;
  zero_fill(n, w.solver.rhs);
  if (x.size() < n) x.assign(n);
  zero_fill(n, x);
  for_each_datum(pb, mt, q, [&](int, int i) { x(place(i)) = 1.0; });
  for (const FieldSource& s : extra) w.solver.rhs(s.u) += s.value;
  tally(t.out, resolve_or_zero(n, w.sys, x, w.solver, t.out.notes));
}

// Reads the nrec site records of every datum of the mode at period q, in
// station order, and stores the change of the datum's ln(cres), dl(i, rec)
// with i the station's column, as the pairs jp(n), jp(n+1) from the
// period's first datum on; false when a record is missing.
template <int nrec, class Change>
bool store_jp(const Problem& pb, const ModeTable& mt, int q, const PeriodTask& t, RVector& jp,
              Change dl) {
  int n = t.out.first;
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
