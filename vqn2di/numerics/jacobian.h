#pragma once
// Products with the Jacobian J of the data (the pairs of res, in their
// order) with respect to the natural logarithm of each parameter's
// resistivity, at the last evaluated model, from the fields that evaluation
// recorded: J v by one perturbation solve per period and mode, J^T u by the
// adjoint solves of the gradient pass with u in place of the weighted
// residuals.  With every period's factorisation kept (Problem::keep_factors)
// neither factors anything again; and the normal-equation product of the
// Gauss-Newton step built from the two.

#include <vector>

#include "parallel/pool.h"
#include "vqn2di/numerics/evaluation.h"

namespace vqn2di {

// J v into w.jp (ev.nres values, unweighted); false when the records of the
// last evaluation are missing.
bool jacobian_product(const Problem& pb, const RVector& v, const Evaluation& ev, Workspace& w,
                      Notices& notes, parallel::Pool& pool);

// J^T u into jtu (nparam values), u holding ev.nres values in the order of
// res; the periods' terms added period after period in the order of the
// evaluation, in double precision, so the result does not depend on the
// number of workers.  False when the records are missing.
bool jacobian_transpose_product(const Problem& pb, const RVector& u, const Evaluation& ev,
                                Workspace& w, Notices& notes, parallel::Pool& pool,
                                std::vector<double>& jtu);

// out = (J^T W J + tau R + tauc F) v at the last evaluated model: half the
// Gauss-Newton Hessian of S (W = diag(wgt); R the roughness operator of the
// norm, as the objective applies it; F the clamped parameters when
// clamping).  False when the records are missing.
bool normal_product(const Problem& pb, const std::vector<double>& v, const Evaluation& ev,
                    Workspace& w, Notices& notes, parallel::Pool& pool, std::vector<double>& out);

}  // namespace vqn2di
