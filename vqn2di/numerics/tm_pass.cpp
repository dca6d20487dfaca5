// TM pass of one period: forward field H, site responses, the adjoint field
// and the gradient terms; and the perturbation solve behind Jp.
//
// A TM datum is l = ln(cres) = ln(i/omu) + 2 ln(esite) - 2 ln(H(k)), with
// esite = wk H(k) + wk1 H(k+1) + (terms of the surface cell's own links).
// Its adjoint source is (r1 + i r2) (w / esite - e_k / H(k)); the H(k) term
// matters for sites whose surface lies below row 1, where H(k) is not held
// at 1.
#include "vqn2di/numerics/passes.h"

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

void tm_period(const Problem& pb, int q, const PeriodTask& pt, Array2<std::complex<float>>& calc,
               Array2<std::complex<float>>& calct) {
  const Grid& g = pb.grid;
  const Array2<float>& rho = pb.model.rho;
  const ModeTable& t = pb.data.tm;
  PeriodWork& w = pt.w;
  PeriodRecord& out = pt.out;
  const int n = g.ntm();
  const float omu = omega_mu(pb.data.perlst(q));
  tally(out, tm_forward(g, rho, omu, w.coef, w.sys, w.fld, w.solver, out.notes));
  out.store.fields.write(w.fld.data(), n);
  w.asrc.fill(0.0);
  w.rr.fill(0.0);

  for_each_datum(pb, t, q, [&](int p, int i) {
    const int k = tm_site_row(g, i);
    const SiteResponse s = tmresp(g, i, k, w.fld, omu, w.coef);
    out.store.sites.write(s.esite);
    const ApparentPair a = apparent(s.cres);
    calc(q, p) = {a.rhoa, a.phi};
    calct(q, p) = {a.rhoa, a.psi};
    w.rr(i) = weighted_residual(t, q, p, a);
    w.asrc(i) = ratio_or_zero(w.rr(i), s.esite);
  });

  // Adjoint field: A lam = sum over the sites of the source of each datum.
  solve_adjoint(pb, t, q, n, pt, w.lam, [&](int i) {
    const int k = tm_site_row(g, i);
    const TmFunctional f = tm_functional(g, w.coef, i, k);
    const int u = node(g, k, i);
    w.solver.rhs(u) = w.asrc(i) * f.wk - ratio_or_zero(w.rr(i), w.fld(u));
    if (k < g.nz) w.solver.rhs(u + 1) = w.asrc(i) * f.wk1;
    return u;
  });

  // Gradient terms: gdat += Re[(r1 + i r2) dl/dm] = -2 Re[lam^T (dA/dm) H]
  // + the surface cell's own term.
  const CVector& h = w.fld;
  const CVector& lam = w.lam;
  for (int i = 1; i <= g.ny; ++i) {
    const int ks = tm_site_row(g, i);
    pt.params.column(i, [&](int kp, int j) {
      if (j < g.nz) {
        double sum = 0.0;
        cell_links(g, rho, j, i, [&](int u, int v, float c) {
          sum += double(c) * ((h(u) - h(v)) * (lam(u) - lam(v))).real();
        });
        main_term(out, kp, -2.0 * double(rho(j, i)) * sum);
      } else {
        const int u = node(g, g.nz, i);
        main_term(out, kp, -(kOneMinusI * double(w.coef.cbm(i)) * h(u) * lam(u)).real());
      }
      if (j == ks && w.asrc(i) != cdouble(0.0)) {
        term_after(out, kp, 2.0 * (direct_term(g, rho, w.coef, h, i, ks) * w.asrc(i)).real());
      }
    });
  }
}

bool tm_jp_period(const Problem& pb, int q, const RVector& p, const PeriodTask& pt, RVector& jp) {
  const Grid& g = pb.grid;
  const Array2<float>& rho = pb.model.rho;
  const ModeTable& t = pb.data.tm;
  PeriodWork& w = pt.w;
  const int nt = g.ntm();
  const float omu = omega_mu(pb.data.perlst(q));
  const bool found = restore_period(pt, nt, [&] {
    tmcoef(g, rho, omu, w.coef);
    tmasm(g, w.coef, w.sys);
  });
  if (!found) return false;
  const CVector& h = w.fld;

  // Pseudo-source (dA/dm . p) H.
  CVector& b = w.solver.rhs;
  for (int i = 1; i <= g.ny; ++i) {
    pt.params.column(i, [&](int kp, int j) {
      const float s = rho(j, i) * p(kp);
      if (j < g.nz) {
        cell_links(g, rho, j, i, [&](int u, int v, float c) {
          const cdouble d = double(s * c) * (h(u) - h(v));
          b(u) += d;
          b(v) -= d;
        });
      } else {
        const int u = node(g, g.nz, i);
        b(u) += double(s) * double(0.5f * g.dy(i) * std::sqrt(0.5f * omu / rho(g.nz, i))) *
                kOneMinusI * h(u);
      }
    });
  }
  solve_perturbation(g, g.nz, nt, pt);  // dfld = -dH

  return store_jp<1>(pb, t, q, pt, jp, [&](int i, const cdouble* esite) {
    const int k = tm_site_row(g, i);
    const int u = node(g, k, i);
    const TmFunctional f = tm_functional(g, w.coef, i, k);
    cdouble change = -(f.wk * w.dfld(u));
    if (k < g.nz) change -= f.wk1 * w.dfld(u + 1);
    if (has_surface_parameter(g, i, k)) {
      const int kf = pt.params.param(k, i);
      change += direct_term(g, rho, w.coef, h, i, k) * double(p(kf));
    }
    return ratio_or_zero(2.0 * change, *esite) + ratio_or_zero(2.0 * w.dfld(u), h(u));
  });
}

}  // namespace vqn2di
