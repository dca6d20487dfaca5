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
#include "vqn2di/numerics/te_policy.h"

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

}  // namespace

void te_interpolation_sources(cdouble asrc, float dztk, float dztk1, cdouble& at_k,
                              cdouble& at_k1) {
  const float sum = dztk + dztk1;
  at_k = asrc * double(dztk1) / double(sum);
  at_k1 = asrc * double(dztk) / double(sum);
}

Site TeApparent::response(int i) const {
  const int k = te_site_row(m.g, i);
  return {k, teresp(m.g, i, k, m.w.fld, m.omu, m.w.coef)};
}

void TeApparent::record(Records& sites, const Site& s) const {
  sites.write(s.r.esite);
  sites.write(s.r.hdif);
}

void TeApparent::sources(int i, const Site& s, cdouble rr) const {
  if (s.k < m.g.nrt()) {
    m.w.asrc(i) = ratio_or_zero(rr, s.r.esite);
    m.w.asrch(i) = ratio_or_zero(rr, s.r.hdif);
  } else if (m.g.itop(i) <= m.g.nz) {
    term_before(m.out, m.t.params.param(m.g.nz, i), rr.real());
  }
}

cdouble TeApparent::linearised(int i, const cdouble* rec, const RVector& p) const {
  const Grid& g = m.g;
  const CVector& dfld = m.w.dfld;
  const int k = te_site_row(g, i);
  if (k < g.nrt()) {
    const int u = cell(g, k, i);
    const float tk = g.dzt(k);
    const float tk1 = g.dzt(k + 1);
    const cdouble de = (double(tk) * dfld(u + 1) + double(tk1) * dfld(u)) / double(tk + tk1);
    const cdouble d = dfld(u) - dfld(u + 1);
    return -2.0 * (ratio_or_zero(de, rec[0]) + ratio_or_zero(d, rec[1]));
  }
  if (g.itop(i) <= g.nz) return cdouble(p(m.t.params.param(g.nz, i)));
  return cdouble(0.0);
}

TipperAtSite TeTipper::response(int i) const {
  const int k = te_site_row(m.g, i);
  // The tipper file's reader refuses a site on the basement (k = nrt).
  if (k >= m.g.nrt()) return {k, {}};
  return {k, tipper_response(m.g, i, k, m.w.fld)};
}

void TeTipper::sources(int i, const TipperAtSite& s, cdouble rr) const {
  TipperDerivative& d = m.w.tsrc(i);
  d = s.r.d;
  const cdouble half = 0.5 * rr;
  for (int n = 0; n < d.count; ++n) d.w[n] = half * d.w[n];
}

cdouble TeTipper::linearised(int i, const cdouble*, const RVector&) const {
  // dT = -sum w dfld, dfld being minus the change of the field.
  const TipperDerivative d = response(i).r.d;
  cdouble dt = 0.0;
  for (int n = 0; n < d.count; ++n) dt -= d.w[n] * m.w.dfld(d.u[n]);
  return std::conj(dt);
}

void TePolicy::gradient_term(int kp, int j, int i) {
  const Grid& g = m_.g;
  const PeriodWork& w = m_.w;
  const CVector& e = w.fld;
  const int r = m_.t.params.te_row(j);
  if (j != g.nz) {
    const int u = cell(g, r, i);
    const double both = (e(u) * w.lamh(u)).real() + (e(u) * w.lam(u)).real();
    main_term(m_.out, kp, double(2.0f * g.dy(i) * g.dzt(r) / rho_(r, i)) * both);
  } else {
    const int u = cell(g, g.nrt(), i);
    const cdouble b(w.coef.cbe(i));
    const cdouble c = kOneMinusI * b * b;
    main_term(m_.out, kp,
              ((c * e(u) * w.lam(u)).real() + (c * e(u) * w.lamh(u)).real()) /
                  (2.0 * double(w.coef.qb(i))));
  }
}

void TePolicy::pseudo_source(int kp, int j, int i, const RVector& p) {
  const Grid& g = m_.g;
  const CVector& e = m_.w.fld;
  CVector& b = m_.w.solver.rhs;
  if (j != g.nz) {
    const int r = m_.t.params.te_row(j);
    const int u = cell(g, r, i);
    b(u) += e(u) * double(-p(kp) * g.dy(i) * g.dzt(r) / rho_(r, i));
  } else {
    const int u = cell(g, g.nrt(), i);
    b(u) += e(u) * (double(p(kp)) * basement_derivative(m_.w.coef, i));
  }
}

}  // namespace vqn2di
