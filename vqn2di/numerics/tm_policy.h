#pragma once
// The TM mode of the period passes: the field H at the node rows of the
// earth, its data and their adjoint source, the gradient term and the
// pseudo-source of a parameter cell (the members period_pass.cpp asks of a
// mode; te_policy.h describes them).

#include "vqn2di/numerics/passes.h"

namespace vqn2di {

// Apparent resistivity and phase of the TM field: one record a datum, the
// surface electric field esite.
struct TmApparent : ApparentDatum {
  static constexpr int kRecords = 1;
  const ModePass& m;
  TmApparent(const ModePass& pass) : ApparentDatum{pass.pb.data.tm}, m(pass) {}
  Site response(int i) const;
  void record(Records& sites, const Site& s) const { sites.write(s.r.esite); }
  void sources(int i, const Site& s, cdouble rr) const;
  cdouble linearised(int i, const cdouble* rec, const RVector& p) const;
};

class TmPolicy : public ModeOperator<const Array2<float>&, tm_forward, tmcoef, tmasm> {
 public:
  TmPolicy(const Problem& pb, const PeriodTask& t) : ModeOperator(pb, t, pb.model.rho) {}

  int unknowns() const { return m_.g.ntm(); }
  int field_rows() const { return m_.g.nz; }

  template <class Fn>
  void data(Fn fn) {
    fn(apparent_);
  }
  // fn(table, x, place): the one adjoint field, A lam = sum over the sites
  // of the source of each datum.
  template <class Fn>
  void adjoints(Fn fn) {
    fn(apparent_.table(), m_.w.lam, [this](int i) { return place_source(i); });
  }

  // gdat += Re[(r1 + i r2) dl/dm] = -2 Re[lam^T (dA/dm) H] + the surface
  // cell's own term, for the parameter kp of cell (j, i).
  void gradient_term(int kp, int j, int i);
  // Adds (dA/dm . p) H of the parameter kp of cell (j, i) to w.solver.rhs.
  void pseudo_source(int kp, int j, int i, const RVector& p);

 private:
  int place_source(int i);

  TmApparent apparent_{m_};
};

}  // namespace vqn2di
