/*
 * Solves A x = b by preconditioned conjugate gradients, with A and the preconditioner given only
 * as callbacks. It starts from x = 0 and stops on the relative residual, on the iteration budget,
 * on non-positive curvature or on a failed product.
 */
#include "vqn2di/numerics/normal_cg.h"

#include <algorithm>
#include <cmath>

namespace vqn2di {

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
  return s;
}

}  // namespace

NormalCgResult normal_cg(const NormalProduct& product, const NormalPreconditioner& precondition,
                         const std::vector<double>& b, std::vector<double>& x, int max_iterations,
                         double rtol) {
  const size_t n = b.size();
  NormalCgResult out;
  x.assign(n, 0.0);
  const double bnorm = std::sqrt(dot(b, b));
  // A zero right-hand side returns x = 0 with ok true. A NaN or infinite norm returns ok false
  // with no iteration.
  if (!(bnorm > 0.0) || !std::isfinite(bnorm)) {
    out.ok = bnorm == 0.0;
    return out;
  }
  std::vector<double> r = b, z(n), d(n), ad(n);
  precondition(r, z);
  d = z;
  double rz = dot(r, z);
  out.residual = 1.0;
  while (out.iterations < max_iterations && out.residual > rtol) {
    if (!product(d, ad)) {
      out.ok = false;
      return out;
    }
    ++out.iterations;
    const double dad = dot(d, ad);
    if (!std::isfinite(dad) || !std::isfinite(rz)) {
      out.ok = false;
      return out;
    }
    // Breaking here keeps x from the previous step, and residual keeps its last computed value.
    if (!(dad > 0.0) || !(rz > 0.0)) break;
    const double alpha = rz / dad;
    for (size_t k = 0; k < n; ++k) {
      x[k] += alpha * d[k];
      r[k] -= alpha * ad[k];
    }
    out.residual = std::sqrt(dot(r, r)) / bnorm;
    if (out.residual <= rtol) break;
    precondition(r, z);
    // Polak-Ribiere: z.(r - rold) / (rold.zold), r - rold = -alpha ad.
    const double rz_new = dot(r, z);
    // beta needs the old rz, so rz is replaced only afterwards. Clamping beta at zero restarts the
    // search along the preconditioned residual.
    const double beta = std::max(0.0, -alpha * dot(z, ad) / rz);
    rz = rz_new;
    for (size_t k = 0; k < n; ++k) d[k] = z[k] + beta * d[k];
  }
  return out;
}

}  // namespace vqn2di
