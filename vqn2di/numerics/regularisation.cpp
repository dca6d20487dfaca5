/*
 * Implements the objective's regularisation on top of the roughness routines. Every method first
 * applies R (or R R, chosen by norm_) through apply_roughness. It then adds the clamping weights
 * fix_ scaled by tauc_, or, in precondition, hands both weights to pcsolve. fix_ and rough_ are
 * references, so the vectors passed to the constructor must outlive the object.
 */
#include "vqn2di/numerics/regularisation.h"

namespace vqn2di {

Regularisation::Regularisation(const Settings& s, const RVector& fix, const Roughness& rough,
                               int nparam)
    : tau_(s.tau),
      tauc_(s.tauc),
      norm_(s.norm),
      clamp_(clamping(s.ifix)),
      fix_(fix),
      rough_(rough),
      nparam_(nparam) {}

RegularisationValue Regularisation::value_and_gradient(const RVector& dm, const RVector& gdat,
                                                       RVector& rdm, RVector& g, RVector& work,
                                                       Notices& notes) const {
  const int n = nparam_;
  RegularisationValue v;
  // rdm is resized to n and zeroed before apply_roughness writes R dm into it.
  rdm.assign(n, 0.0f);
  apply_roughness(norm_, rough_, n, dm, rdm, work, notes);
  g.assign(n, 0.0f);
  for (int k = 1; k <= n; ++k) {
    // t = tau (R dm)_k serves both the gradient and S2, so S2 = tau dm^T R dm is summed in single
    // precision in parameter order.
    const float t = tau_ * rdm(k);
    g(k) = -2.0f * (t + gdat(k));
    v.S2 += dm(k) * t;
  }
  // The clamp term is added only with ifix y/Y; otherwise s3 stays 0 and g has no clamp part.
  if (clamp_) {
    for (int k = 1; k <= n; ++k) {
      const float c = tauc_ * fix_(k);
      g(k) -= 2.0f * (dm(k) * c);
      v.s3 += dm(k) * (dm(k) * c);
    }
  }
  return v;
}

float Regularisation::curvature(const RVector& p, float c1, RVector& rp, RVector& work,
                                Notices& notes) const {
  const int n = nparam_;
  apply_roughness(norm_, rough_, n, p, rp, work, notes);
  const float c2 = rdot(n, p, rp);
  float c3 = 0.0f;
  // c3 is summed whatever clamp_ says; it enters only scaled by tauc_.
  for (int k = 1; k <= n; ++k) c3 += p(k) * (p(k) * fix_(k));
  float t = c2 * tau_ + c1;
  t = c3 * tauc_ + t;
  // The doubling gives the factor 2. For example, c2 = 3, tau = 0.5, c1 = 1 and c3 = 0 give t =
  // 2.5 and a result of 5.
  return t + t;
}

void Regularisation::add_normal_term(const std::vector<double>& v, const RVector& vf,
                                     std::vector<double>& out, RVector& rp, RVector& work,
                                     Notices& notes) const {
  const int n = nparam_;
  apply_roughness(norm_, rough_, n, vf, rp, work, notes);
  for (int k = 1; k <= n; ++k) {
    double term = double(tau_) * double(rp(k));
    // v and out are zero-based while the RVectors are one-based, hence k - 1.
    if (clamp_) term += double(tauc_) * double(fix_(k)) * v[static_cast<size_t>(k - 1)];
    out[static_cast<size_t>(k - 1)] += term;
  }
}

PcsolveResult Regularisation::precondition(RVector& b, RVector& x, float lambda0, float tol,
                                           RVector& r, RVector& w1, RVector& w2,
                                           Notices& notes) const {
  // pcsolve always forms R R, whatever the norm: c1 = tau_, c2 = lambda0 and c3 = tauc_.
  return pcsolve(nparam_, rough_, x, r, b, w1, w2, tol, tau_, lambda0, fix_, tauc_, notes);
}

}  // namespace vqn2di
