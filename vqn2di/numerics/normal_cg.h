#pragma once
// Preconditioned conjugate gradients for a symmetric positive (semi)definite
// system A x = b whose product and preconditioner are given as functions:
// the inner solve of a Gauss-Newton step, A the normal-equation matrix of
// the data and the regularisation.  The preconditioner may itself be an
// inner iteration (not exactly a fixed matrix): the Polak-Ribiere form of
// beta keeps the iteration stable under it.  Double precision throughout.

#include <functional>
#include <vector>

namespace vqn2di {

// out = A v; false when the product cannot be formed.
using NormalProduct = std::function<bool(const std::vector<double>& v, std::vector<double>& out)>;
// z = M^-1 r.
using NormalPreconditioner = std::function<void(const std::vector<double>& r, std::vector<double>& z)>;

struct NormalCgResult {
  int iterations = 0;         // products with A made
  double residual = 0.0;      // |b - A x| / |b| at the end
  bool ok = true;             // false: a product failed or a value was not finite
};

// x from 0 until |b - A x| <= rtol |b| or max_iterations products; a
// direction of non-positive curvature ends the iteration with the iterate
// before it.
NormalCgResult normal_cg(const NormalProduct& product, const NormalPreconditioner& precondition,
                         const std::vector<double>& b, std::vector<double>& x, int max_iterations,
                         double rtol);

}  // namespace vqn2di
