#pragma once
// Roughness matrix R over the inversion parameters: the graph Laplacian of
// the parameter cells (R(k,k) = number of neighbours, R(k,l) = -1 for each
// neighbour: left, up, down, right), held in real general row-indexed
// storage; and the conjugate-gradient solve of the preconditioner system
// (c1 R R + diag(c2 + c3 fix)) x = b.

#include "vqn2di/numerics/arrays.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/notices.h"
#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

struct Roughness {
  Array1<float> rval;  // values: 1..nparam diagonal, then the off-diagonals
  Array1<int> rind;    // rind(1) = nparam + 2; row ranges, then column numbers
};

// Builds R for the parameters of the grid (column widths and row
// thicknesses do not enter).
void rbuild(const Grid& grid, int nparam, Roughness& r);

// y = R x for the gradient norm (norm g or G), y = R(R x) otherwise; `work`
// holds the intermediate product.
void apply_roughness(char norm, const Roughness& r, int nparam, const RVector& x,
                     RVector& y, RVector& work, Notices& notes);

struct PcsolveResult {
  int updates = 0;
  bool converged = false;
};

// Solves (c1 R(R .) + diag(c2 + c3 fix(k))) x = b by conjugate gradients from
// x = 0, in single precision with double-accumulated dot products.  b is
// destroyed (it serves as the search direction); r, w1, w2 are work vectors.
// At most 200 updates (then a NotConverged notice).  When the residual
// vanishes exactly, or a denominator is exactly zero, the current iterate is
// returned.
PcsolveResult pcsolve(int nparam, const Roughness& rough, RVector& x, RVector& r, RVector& b,
                      RVector& w1, RVector& w2, float tol, float c1, float c2,
                      const RVector& fix, float c3, Notices& notes);

}  // namespace vqn2di
