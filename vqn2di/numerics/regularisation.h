#pragma once
// The regularisation of the objective: the roughness term tau dm^T R dm (R
// or R R, after the norm) and the clamping term tauc sum fix dm^2, with
// their gradient, their curvature along a direction, their part of the
// Gauss-Newton normal product and the preconditioner built on them.  The
// weights tau and tauc enter vqn2di's numerics here only.

#include <vector>

#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/notices.h"
#include "vqn2di/numerics/roughness.h"
#include "vqn2di/numerics/settings.h"
#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

struct RegularisationValue {
  float S2 = 0.0f;  // tau dm^T R dm (R R for the Laplacian norm)
  float s3 = 0.0f;  // tauc sum fix dm^2; 0 without clamping
};

class Regularisation {
 public:
  // The weights, the norm (settings.norm) and whether clamping is on
  // (settings.ifix) from the settings; fix and rough are held by reference.
  Regularisation(const Settings& s, const RVector& fix, const Roughness& rough, int nparam);

  float tau() const { return tau_; }

  // S2 and s3 at dm, with rdm = R dm (or R R dm) and
  // g = -2 (tau rdm + gdat) - 2 tauc fix dm, gdat being the data part of the
  // gradient; work holds the intermediate product.
  RegularisationValue value_and_gradient(const RVector& dm, const RVector& gdat, RVector& rdm,
                                         RVector& g, RVector& work, Notices& notes) const;

  // The whole Gauss-Newton curvature along p from its data part c1:
  // 2 ((tau p^T R p + c1) + tauc sum fix p^2), summed in that order; rp and
  // work are work vectors.
  float curvature(const RVector& p, float c1, RVector& rp, RVector& work, Notices& notes) const;

  // out += tau R v + tauc fix v (the clamping term only with clamping on),
  // in double precision; vf is v in single precision, rp and work are work
  // vectors.
  void add_normal_term(const std::vector<double>& v, const RVector& vf, std::vector<double>& out,
                       RVector& rp, RVector& work, Notices& notes) const;

  // x solves (tau R R + diag(lambda0 + tauc fix)) x = b by pcsolve (b is
  // destroyed; r, w1, w2 are work vectors).
  PcsolveResult precondition(RVector& b, RVector& x, float lambda0, float tol, RVector& r,
                             RVector& w1, RVector& w2, Notices& notes) const;

 private:
  float tau_;
  float tauc_;
  char norm_;
  bool clamp_;
  const RVector& fix_;
  const Roughness& rough_;
  int nparam_;
};

}  // namespace vqn2di
