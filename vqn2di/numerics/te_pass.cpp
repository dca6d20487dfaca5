// TE pass of one period: forward field E, site responses, the two adjoint
// fields and the gradient terms; and the perturbation solve behind Jp.
//
// A TE datum is l = ln(cres) = ln(i/omu) + 2 ln(esite) - 2 ln(Hs), esite the
// field interpolated to the surface between the centres of rows k and k+1,
// Hs proportional to E(k) - E(k+1).  Its adjoint sources are
// (r1 + i r2) / esite times the interpolation weights, and (r1 + i r2) / hdif
// at rows k and k+1 with opposite signs.  A site on the basement (k = nrt)
// sees the basement's own resistivity: l depends on no field, only on the
// basement parameter, with derivative 1.
//
// With --tipper, the tipper data of the period (tipper_pass.cpp) add their
// sources to the first adjoint and their Jp after the TE data's.
#include "vqn2di/numerics/passes.h"

namespace vqn2di {

namespace {

constexpr cdouble kOneMinusI(1.0, -1.0);

int cell(const Grid& g, int r, int i) { return (i - 1) * g.nrt() + r; }

// Derivative of the basement term cbe with respect to the basement parameter:
// -(1 - i) cbe^2 / (4 qb).
cdouble basement_derivative(const Coefs& c, int i) {
  const cdouble b(c.cbe(i));
  return -(kOneMinusI * b * b) / (4.0 * double(c.qb(i)));
}

// Visits the parameter cells of column i: fn(kp, r, is_basement) with kp the
// parameter number and r the TE row.
template <class Fn>
void column_cells(const Grid& g, const ParameterMap& params, int i, Fn fn) {
  params.column(i, [&](int kp, int j) { fn(kp, params.te_row(j), j == g.nz); });
}

// Solves A x = the sources that `place` sets at rows k and k+1 of every
// station with a datum at period q (none for a site on the basement), from a
// starting guess of 1 at row k, and the sources `extra`.
template <class Place>
void adjoint(const Problem& pb, int q, const PeriodTask& t, CVector& x, Place place,
             const std::vector<FieldSource>& extra = {}) {
  const Grid& g = pb.grid;
  CVector& rhs = t.w.solver.rhs;
  solve_adjoint(
      pb, pb.data.te, q, g.nte(), t, x,
      [&](int i) {
        const int k = te_site_row(g, i);
        const int u = cell(g, k, i);
        if (k < g.nrt()) place(i, k, rhs(u), rhs(u + 1));
        return u;
      },
      extra);
}

}  // namespace

void te_interpolation_sources(cdouble asrc, float dztk, float dztk1, cdouble& at_k,
                              cdouble& at_k1) {
  const float sum = dztk + dztk1;
  at_k = asrc * double(dztk1) / double(sum);
  at_k1 = asrc * double(dztk) / double(sum);
}

void te_period(const Problem& pb, int q, const PeriodTask& pt, Array2<std::complex<float>>& calc,
               Array2<std::complex<float>>& calct, Array2<std::complex<float>>* tipcalc) {
  const Grid& g = pb.grid;
  const Array2<float>& rhote = pb.model.rhote;
  const ModeTable& t = pb.data.te;
  PeriodWork& w = pt.w;
  PeriodRecord& out = pt.out;
  const int n = g.nte();
  const int nrt = g.nrt();
  const float omu = omega_mu(pb.data.perlst(q));
  tally(out, te_forward(g, rhote, omu, w.coef, w.sys, w.fld, w.solver, out.notes));
  out.store.fields.write(w.fld.data(), n);
  w.asrc.fill(0.0);
  w.asrch.fill(0.0);

  for_each_datum(pb, t, q, [&](int p, int i) {
    const int k = te_site_row(g, i);
    const SiteResponse s = teresp(g, i, k, w.fld, omu, w.coef);
    out.store.sites.write(s.esite);
    out.store.sites.write(s.hdif);
    const ApparentPair a = apparent(s.cres);
    calc(q, p) = {a.rhoa, a.phi};
    calct(q, p) = {a.rhoa, a.psi};
    const cdouble rr = weighted_residual(t, q, p, a);
    if (k < nrt) {
      w.asrc(i) = ratio_or_zero(rr, s.esite);
      w.asrch(i) = ratio_or_zero(rr, s.hdif);
    } else if (g.itop(i) <= g.nz) {
      term_before(out, pt.params.param(g.nz, i), rr.real());
    }
  });

  w.tsrc.clear();
  if (pb.data.tipper && tipcalc != nullptr) tipper_period(pb, q, pt, *tipcalc);

  // First adjoint: the interpolated surface field (and the tipper); second:
  // the surface magnetic field.
  adjoint(
      pb, q, pt, w.lam,
      [&](int i, int k, cdouble& at_k, cdouble& at_k1) {
        te_interpolation_sources(w.asrc(i), g.dzt(k), g.dzt(k + 1), at_k, at_k1);
      },
      w.tsrc);
  adjoint(pb, q, pt, w.lamh, [&](int i, int, cdouble& at_k, cdouble& at_k1) {
    at_k = w.asrch(i);
    at_k1 = -w.asrch(i);
  });

  // Gradient terms: -2 Re[(lam + lamh)^T (dA/dm) E].
  const CVector& e = w.fld;
  for (int i = 1; i <= g.ny; ++i) {
    column_cells(g, pt.params, i, [&](int kp, int r, bool basement) {
      const int u = cell(g, basement ? nrt : r, i);
      const double both = (e(u) * w.lamh(u)).real() + (e(u) * w.lam(u)).real();
      if (!basement) {
        main_term(out, kp, double(2.0f * g.dy(i) * g.dzt(r) / rhote(r, i)) * both);
      } else {
        const cdouble b(w.coef.cbe(i));
        const cdouble c = kOneMinusI * b * b;
        main_term(out, kp,
                  ((c * e(u) * w.lam(u)).real() + (c * e(u) * w.lamh(u)).real()) /
                      (2.0 * double(w.coef.qb(i))));
      }
    });
  }
}

bool te_jp_period(const Problem& pb, int q, const RVector& p, const PeriodTask& pt, RVector& jp) {
  const Grid& g = pb.grid;
  const Array2<float>& rhote = pb.model.rhote;
  const ModeTable& t = pb.data.te;
  PeriodWork& w = pt.w;
  const int nt = g.nte();
  const int nrt = g.nrt();
  const float omu = omega_mu(pb.data.perlst(q));
  const bool found = restore_period(pt, nt, [&] {
    tecoef(g, rhote, omu, w.coef);
    teasm(g, w.coef, w.sys);
  });
  if (!found) return false;
  const CVector& e = w.fld;

  // Pseudo-source (dA/dm . p) E.
  CVector& b = w.solver.rhs;
  for (int i = 1; i <= g.ny; ++i) {
    column_cells(g, pt.params, i, [&](int kp, int r, bool basement) {
      if (!basement) {
        const int u = cell(g, r, i);
        b(u) += e(u) * double(-p(kp) * g.dy(i) * g.dzt(r) / rhote(r, i));
      } else {
        const int u = cell(g, nrt, i);
        b(u) += e(u) * (double(p(kp)) * basement_derivative(w.coef, i));
      }
    });
  }
  solve_perturbation(g, nrt, nt, pt);  // dfld = -dE

  const bool stored = store_jp<2>(pb, t, q, pt, jp, [&](int i, const cdouble* rec) {
    const int k = te_site_row(g, i);
    if (k < nrt) {
      const int u = cell(g, k, i);
      const float tk = g.dzt(k);
      const float tk1 = g.dzt(k + 1);
      const cdouble de = (double(tk) * w.dfld(u + 1) + double(tk1) * w.dfld(u)) / double(tk + tk1);
      const cdouble d = w.dfld(u) - w.dfld(u + 1);
      return -2.0 * (ratio_or_zero(de, rec[0]) + ratio_or_zero(d, rec[1]));
    }
    if (g.itop(i) <= g.nz) return cdouble(p(pt.params.param(g.nz, i)));
    return cdouble(0.0);
  });
  if (stored && pb.data.tipper) tipper_jp_period(pb, q, pt, jp);
  return stored;
}

}  // namespace vqn2di
