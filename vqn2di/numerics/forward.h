#pragma once
// Forward solutions of one period: coefficients, assembly, right-hand side,
// starting guess, incomplete factorisation and the iterative solve.

#include "vqn2di/numerics/linear_solver.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/operators.h"
#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

// H at the TM node rows for the earth model rho at frequency factor omu.
// Leaves the coefficients and the factorised matrix of the period in c, a,
// the factor in w's solver.
SolveResult tm_forward(const Grid& grid, const Array2<float>& rho, float omu, Coefs& c,
                       SystemMatrix& a, CVector& h, SolverWork& w, Notices& notes);

// E at the TE rows for the TE model rhote.
SolveResult te_forward(const Grid& grid, const TeResistivity& rhote, float omu, Coefs& c,
                       SystemMatrix& a, CVector& e, SolverWork& w, Notices& notes);

// Factors the assembled system of the period with w's solver.
void factor(int n, SystemMatrix& a, SolverWork& w, Notices& notes);

// Solves the factorised system of the period again for the right-hand side
// in w.rhs (destroyed), from the starting guess in x.
SolveResult resolve(int n, const SystemMatrix& a, CVector& x, SolverWork& w, Notices& notes);

// As resolve, except that an all-zero right-hand side gives x = 0 at once
// (the exact solution, which the relative-step test of the iteration could
// only approach).
SolveResult resolve_or_zero(int n, const SystemMatrix& a, CVector& x, SolverWork& w,
                            Notices& notes);

}  // namespace vqn2di
