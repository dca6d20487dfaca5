#pragma once
// The TE mode of the period passes: the field E at the centres of the TE
// rows (the air rows on top of the earth), its data and their adjoint
// sources, the gradient term and the pseudo-source of a parameter cell.
//
// Every datum type of the mode is a member visited by data(); each adjoint
// field with its sources is listed by adjoints().  A new TE datum type is
// one more member there (its value, residual, records, sources and
// linearised change), one more adjoint field when it needs its own, and its
// term in gradient_term; the pass itself (period_pass.cpp) stays as it is.

#include "vqn2di/numerics/passes.h"
#include "vqn2di/numerics/tipper_response.h"

namespace vqn2di {

// Sources of the first TE adjoint at rows k and k+1 of a site: asrc times
// the weights of the surface interpolation, asrc dzt(k+1) / (dzt(k) + dzt(k+1))
// and asrc dzt(k) / (dzt(k) + dzt(k+1)).  Only the thickness sum is formed in
// single precision; the products and quotients are double.
void te_interpolation_sources(cdouble asrc, float dztk, float dztk1, cdouble& at_k,
                              cdouble& at_k1);

// Apparent resistivity and phase of the TE field: two records a datum, the
// interpolated surface field esite and the surface magnetic field hdif.
struct TeApparent : ApparentDatum {
  static constexpr int kRecords = 2;
  const ModePass& m;
  TeApparent(const ModePass& pass) : ApparentDatum{pass.pb.data.te}, m(pass) {}
  Site response(int i) const;
  void record(Records& sites, const Site& s) const;
  void sources(int i, const Site& s, cdouble rr) const;
  cdouble linearised(int i, const cdouble* rec, const RVector& p) const;
};

// The tipper Tzy of the TE field (with --tipper; tipper_response.h),
// compared in kf2d's sign.  One record a datum, its computed Tzy; its Jp
// takes the derivative of Tzy from the restored forward field.  Its
// sources, half the weighted residual times the derivative of Tzy with
// respect to the field, join those of the first TE adjoint (whose gradient
// terms count twice): no solve of its own.
struct TipperAtSite {
  int k;             // the row above the surface of the site's column
  TipperResponse r;  // Tzy (exp(-iwt)) and its derivative
};

struct TeTipper {
  static constexpr int kRecords = 1;
  const ModePass& m;
  const TipperTable& table() const { return m.pb.data.tip; }
  TipperAtSite response(int i) const;
  void record(Records& sites, const TipperAtSite& s) const { sites.write(s.r.tzy); }
  std::complex<float> value(const TipperAtSite& s) const { return kf2d_tipper(s.r.tzy); }
  void keep(const PassResults& res, int q, int p, std::complex<float> v) const {
    if (res.tipcalc != nullptr) (*res.tipcalc)(q, p) = v;
  }
  cdouble residual(int q, int p, std::complex<float> v) const {
    return tipper_weighted_residual(table(), q, p, v);
  }
  void sources(int i, const TipperAtSite& s, cdouble rr) const;
  // The adjoint source that makes the gradient terms J^T u for the pair
  // u = (u[0], u[1]) of the datum's Jp.
  static cdouble transposed(const float* u) { return {double(u[0]), double(u[1])}; }
  // The change of conj(Tzy) along p (Re, Im into Jp).
  cdouble linearised(int i, const cdouble* rec, const RVector& p) const;
};

// The stations with sources in the first TE adjoint: those with a TE datum
// or a tipper datum.
struct TeFieldData {
  const ModeTable& te;
  const TipperTable& tip;
  int present(int q, int p) const { return te.present(q, p) == 1 || tip.present(q, p) == 1; }
};

class TePolicy : public ModeOperator<TeResistivity, te_forward, tecoef, teasm> {
 public:
  TePolicy(const Problem& pb, const PeriodTask& t)
      : ModeOperator(pb, t, TeResistivity(pb.grid, pb.model.rho)) {}

  int unknowns() const { return m_.g.nte(); }
  int field_rows() const { return m_.g.nrt(); }

  template <class Fn>
  void data(Fn fn) {
    fn(apparent_);
    if (!tipper()) return;
    for (TipperDerivative& d : m_.w.tsrc.vec()) d.count = 0;
    fn(tipper_);
  }
  // fn(table, x, place) for each adjoint field x, place(i) setting the
  // sources of the site in column i (none on the basement) and returning
  // its field point.  First the interpolated surface field (and the
  // tipper: its stations join the table, their sources are added), then
  // the surface magnetic field.
  template <class Fn>
  void adjoints(Fn fn) {
    PeriodWork& w = m_.w;
    const Grid& g = m_.g;
    if (!tipper()) {
      fn(apparent_.table(), w.lam, at_sites([&](int i, int k, cdouble& at_k, cdouble& at_k1) {
           te_interpolation_sources(w.asrc(i), g.dzt(k), g.dzt(k + 1), at_k, at_k1);
         }));
    } else {
      // Sources are added: a tipper datum has sources in the neighbouring
      // columns too.  A station without a TE datum has asrc 0.
      fn(TeFieldData{apparent_.table(), tipper_.table()}, w.lam,
         at_sites([&](int i, int k, cdouble& at_k, cdouble& at_k1) {
           cdouble a, a1;
           te_interpolation_sources(w.asrc(i), g.dzt(k), g.dzt(k + 1), a, a1);
           at_k += a;
           at_k1 += a1;
           const TipperDerivative& d = w.tsrc(i);
           for (int n = 0; n < d.count; ++n) w.solver.rhs(d.u[n]) += d.w[n];
         }));
    }
    fn(apparent_.table(), w.lamh, at_sites([&](int i, int, cdouble& at_k, cdouble& at_k1) {
         at_k = w.asrch(i);
         at_k1 = -w.asrch(i);
       }));
  }

  // -2 Re[(lam + lamh)^T (dA/dm) E] for the parameter kp of cell (j, i).
  void gradient_term(int kp, int j, int i);
  // Adds (dA/dm . p) E of the parameter kp of cell (j, i) to w.solver.rhs.
  void pseudo_source(int kp, int j, int i, const RVector& p);

 private:
  // place(i, k, rhs(u), rhs(u + 1)) at rows k, k+1 of the site's column
  // when the site is above the basement (k < nrt); u the site's field point.
  template <class Place>
  auto at_sites(Place place) {
    return [this, place](int i) {
      const Grid& g = m_.g;
      const int k = te_site_row(g, i);
      const int u = (i - 1) * g.nrt() + k;
      if (k < g.nrt()) place(i, k, m_.w.solver.rhs(u), m_.w.solver.rhs(u + 1));
      return u;
    };
  }

  // The tables hold a tipper (--tipper).
  bool tipper() const { return m_.pb.data.tipper; }

  TeApparent apparent_{m_};
  TeTipper tipper_{m_};
};

}  // namespace vqn2di
