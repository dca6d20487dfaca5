// TM pass of one period: forward field H, site responses, the adjoint field
// and the gradient terms; and the perturbation solve behind Jp.
//
// A TM datum is l = ln(cres) = ln(i/omu) + 2 ln(esite) - 2 ln(H(k)), with
// esite = wk H(k) + wk1 H(k+1) + (terms of the surface cell's own links).
// Its adjoint source is (r1 + i r2) (w / esite - e_k / H(k)); the H(k) term
// matters for sites whose surface lies below row 1, where H(k) is not held
// at 1.
#include "vqn2di/numerics/tm_policy.h"

#include <cmath>

namespace vqn2di {

namespace {

constexpr cdouble kOneMinusI(1.0, -1.0);

int node(const Grid& g, int j, int i) { return (i - 1) * g.nz + j; }

// Visits the links of the TM operator that depend on the earth cell (j,i),
// j < nz: fn(u, v, c) for a link between field points u and v whose
// derivative with respect to ln rho(j,i) is rho(j,i) * c.
template <class Fn>
void cell_links(const Grid& g, const Array2<float>& rho, int j, int i, Fn fn) {
  fn(node(g, j, i), node(g, j + 1, i), g.dy(i) / g.dz(j));
  const float h = g.dz(j) / g.dy(i);
  for (int n = j; n <= j + 1; ++n) {
    const float a = tm_halflink(g, rho, n, i);
    for (int ii : {i - 1, i + 1}) {
      if (ii < 1 || ii > g.ny) continue;
      const float b = tm_halflink(g, rho, n, ii);
      const float f = b * b / ((a + b) * (a + b));
      fn(node(g, n, i), node(g, n, ii), h * f);
    }
  }
}

// Surface-cell term of esite: its derivative with respect to the parameter
// of the surface cell (k, i), times that parameter's change, over 1.
cdouble direct_term(const Grid& g, const Array2<float>& rho, const Coefs& c, const CVector& h,
                    int i, int k) {
  if (k < g.nz) {
    return double(rho(k, i) / g.dz(k)) * (h(node(g, k, i)) - h(node(g, k + 1, i)));
  }
  return kOneMinusI * (0.5 * double(c.cbm(i))) * h(node(g, k, i)) / double(g.dy(i));
}

bool has_surface_parameter(const Grid& g, int i, int k) { return g.itop(i) <= k; }

}  // namespace

Site TmApparent::response(int i) const {
  const int k = tm_site_row(m.g, i);
  return {k, tmresp(m.g, i, k, m.w.fld, m.omu, m.w.coef)};
}

void TmApparent::sources(int i, const Site& s, cdouble rr) const {
  m.w.rr(i) = rr;
  m.w.asrc(i) = ratio_or_zero(m.w.rr(i), s.r.esite);
}

cdouble TmApparent::linearised(int i, const cdouble* rec, const RVector& p) const {
  const Grid& g = m.g;
  const PeriodWork& w = m.w;
  const CVector& h = w.fld;
  const int k = tm_site_row(g, i);
  const int u = node(g, k, i);
  const TmFunctional f = tm_functional(g, w.coef, i, k);
  cdouble change = -(f.wk * w.dfld(u));
  if (k < g.nz) change -= f.wk1 * w.dfld(u + 1);
  if (has_surface_parameter(g, i, k)) {
    const int kf = m.t.params.param(k, i);
    change += direct_term(g, m.pb.model.rho, w.coef, h, i, k) * double(p(kf));
  }
  return ratio_or_zero(2.0 * change, *rec) + ratio_or_zero(2.0 * w.dfld(u), h(u));
}

int TmPolicy::place_source(int i) {
  const Grid& g = m_.g;
  PeriodWork& w = m_.w;
  const int k = tm_site_row(g, i);
  const TmFunctional f = tm_functional(g, w.coef, i, k);
  const int u = node(g, k, i);
  w.solver.rhs(u) = w.asrc(i) * f.wk - ratio_or_zero(w.rr(i), w.fld(u));
  if (k < g.nz) w.solver.rhs(u + 1) = w.asrc(i) * f.wk1;
  return u;
}

void TmPolicy::gradient_term(int kp, int j, int i) {
  const Grid& g = m_.g;
  const PeriodWork& w = m_.w;
  const CVector& h = w.fld;
  const CVector& lam = w.lam;
  if (j < g.nz) {
    double sum = 0.0;
    cell_links(g, rho_, j, i, [&](int u, int v, float c) {
      sum += double(c) * ((h(u) - h(v)) * (lam(u) - lam(v))).real();
    });
    main_term(m_.out, kp, -2.0 * double(rho_(j, i)) * sum);
  } else {
    const int u = node(g, g.nz, i);
    main_term(m_.out, kp, -(kOneMinusI * double(w.coef.cbm(i)) * h(u) * lam(u)).real());
  }
  const int ks = tm_site_row(g, i);
  if (j == ks && w.asrc(i) != cdouble(0.0)) {
    term_after(m_.out, kp, 2.0 * (direct_term(g, rho_, w.coef, h, i, ks) * w.asrc(i)).real());
  }
}

void TmPolicy::pseudo_source(int kp, int j, int i, const RVector& p) {
  const Grid& g = m_.g;
  const CVector& h = m_.w.fld;
  CVector& b = m_.w.solver.rhs;
  const float s = rho_(j, i) * p(kp);
  if (j < g.nz) {
    cell_links(g, rho_, j, i, [&](int u, int v, float c) {
      const cdouble d = double(s * c) * (h(u) - h(v));
      b(u) += d;
      b(v) -= d;
    });
  } else {
    const int u = node(g, g.nz, i);
    b(u) += double(s) * double(0.5f * g.dy(i) * std::sqrt(0.5f * m_.omu / rho_(g.nz, i))) *
            kOneMinusI * h(u);
  }
}

}  // namespace vqn2di
