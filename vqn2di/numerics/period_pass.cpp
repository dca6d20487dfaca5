// The passes of one period, written once over a mode policy (TePolicy,
// TmPolicy).  A mode supplies:
//   unknowns(), field_rows()   field points, and field rows of a column;
//   forward(), assemble()      the forward solve; the system alone;
//   clear_sources()            empties the adjoint sources of the sites;
//   data(fn)                   fn(f) for each datum type f of the mode;
//   adjoints(fn)               fn(table, x, place) for each adjoint field x;
//   gradient_term(kp, j, i)    the gradient terms of a parameter cell;
//   pseudo_source(kp, j, i, p) its part of (dA/dm . p) times the field.
// A datum type f supplies table() (with present(q, p)), response(i) (of
// any type s), record(sites, s), value(s), keep(res, q, p, v),
// residual(q, p, v), sources(i, s, rr), kRecords (site records a datum)
// linearised(i, rec, p) (its change along p, Re and Im into Jp) and
// transposed(u) (the adjoint source of the pair u of its Jp, for J^T u).
#include <type_traits>

#include "vqn2di/numerics/te_policy.h"
#include "vqn2di/numerics/tm_policy.h"

namespace vqn2di {

namespace {

// Forward solve -> responses and residuals of every datum -> adjoint solves
// -> gradient terms.
template <class Mode>
void gradient_pass(const Problem& pb, const PeriodTask& t, const PassResults& res) {
  Mode mode(pb, t);
  PeriodWork& w = t.w;
  PeriodRecord& out = t.out;
  const int q = out.q;
  const int n = mode.unknowns();
  if (!w.forward_kept) tally(out, mode.forward());
  out.store.fields.write(w.fld.data(), n);
  mode.clear_sources();
  mode.data([&](auto& f) {
    for_each_datum(pb, f.table(), q, [&](int p, int i) {
      const auto s = f.response(i);
      f.record(out.store.sites, s);
      const auto v = f.value(s);
      f.keep(res, q, p, v);
      f.sources(i, s, f.residual(q, p, v));
    });
  });
  mode.adjoints([&](const auto& table, CVector& x, auto place) {
    solve_adjoint(pb, table, q, n, t, x, place);
  });
  t.params.cells([&](int kp, int j, int i) { mode.gradient_term(kp, j, i); });
}

// Restore the period -> pseudo-source -> perturbation solve -> the
// linearised change of every datum.
template <class Mode>
bool perturbation_pass(const Problem& pb, const RVector& p, const PeriodTask& t, RVector& jp) {
  Mode mode(pb, t);
  const int n = mode.unknowns();
  if (!restore_period(t, n, [&] { mode.assemble(); })) return false;
  t.params.cells([&](int kp, int j, int i) { mode.pseudo_source(kp, j, i, p); });
  solve_perturbation(pb.grid, mode.field_rows(), n, t);  // dfld = -(change of the field)
  int at = t.out.first;
  bool found = true;
  mode.data([&](auto& f) {
    constexpr int records = std::decay_t<decltype(f)>::kRecords;
    found = found && store_jp<records>(pb, f.table(), t.out.q, t, at, jp,
                                       [&](int i, const cdouble* rec) {
                                         return f.linearised(i, rec, p);
                                       });
  });
  return found;
}

// [Restore the period ->] the adjoint sources of u (each pair times its
// weight when `wgt` is given) at every datum -> adjoint solves on the
// period's factorisation -> gradient terms (J^T u, or J^T W u).
template <class Mode>
bool transpose_pass(const Problem& pb, const RVector& u, const RVector* wgt, const PeriodTask& t,
                    bool restore) {
  Mode mode(pb, t);
  PeriodWork& w = t.w;
  PeriodRecord& out = t.out;
  const int q = out.q;
  const int n = mode.unknowns();
  if (restore && !restore_period(t, n, [&] { mode.assemble(); })) return false;
  if (!(out.factored && w.solver.solver().holds_factor())) factor(n, w.sys, w.solver, out.notes);
  out.terms.main.assign(static_cast<size_t>(t.params.count()), 0.0);
  out.terms.before.clear();
  out.terms.after.clear();
  mode.clear_sources();
  int at = out.first;
  mode.data([&](auto& f) {
    for_each_datum(pb, f.table(), q, [&](int, int i) {
      float pair[2] = {u(at), u(at + 1)};
      if (wgt != nullptr) {
        pair[0] *= (*wgt)(at);
        pair[1] *= (*wgt)(at + 1);
      }
      f.sources(i, f.response(i), f.transposed(pair));
      at += 2;
    });
  });
  mode.adjoints([&](const auto& table, CVector& x, auto place) {
    solve_adjoint(pb, table, q, n, t, x, place);
  });
  t.params.cells([&](int kp, int j, int i) { mode.gradient_term(kp, j, i); });
  return true;
}

// J v of the period into jp, then J^T W (J v) into its terms, restoring
// the period once.
template <class Mode>
bool normal_pass(const Problem& pb, const RVector& v, const RVector& wgt, const PeriodTask& t,
                 RVector& jp) {
  if (!perturbation_pass<Mode>(pb, v, t, jp)) return false;
  // The factorisation the perturbation solve used serves the adjoints.
  const bool factored = t.out.factored;
  t.out.factored = true;
  const bool found = transpose_pass<Mode>(pb, jp, &wgt, t, false);
  t.out.factored = factored;
  return found;
}

}  // namespace

bool jtu_pass(const Problem& pb, const RVector& u, const PeriodTask& t) {
  return t.out.tm ? transpose_pass<TmPolicy>(pb, u, nullptr, t, true)
                  : transpose_pass<TePolicy>(pb, u, nullptr, t, true);
}

bool normal_data_pass(const Problem& pb, const RVector& v, const RVector& wgt, const PeriodTask& t,
                      RVector& jp) {
  return t.out.tm ? normal_pass<TmPolicy>(pb, v, wgt, t, jp) : normal_pass<TePolicy>(pb, v, wgt, t, jp);
}

void period_pass(const Problem& pb, const PeriodTask& t, const PassResults& res) {
  if (t.out.tm) gradient_pass<TmPolicy>(pb, t, res);
  else gradient_pass<TePolicy>(pb, t, res);
}

bool jp_pass(const Problem& pb, const RVector& p, const PeriodTask& t, RVector& jp) {
  return t.out.tm ? perturbation_pass<TmPolicy>(pb, p, t, jp)
                  : perturbation_pass<TePolicy>(pb, p, t, jp);
}

}  // namespace vqn2di
