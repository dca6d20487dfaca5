#pragma once
// Forward solutions of one period: coefficients, assembly, right-hand side,
// starting guess, incomplete factorisation and the iterative solve.

#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/operators.h"
#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

// Right-hand side (destroyed by the solver) and work vectors of csolve.
struct SolverWork {
  CVector rhs, r, z, q;
  void size(int n) {
    if (rhs.size() < n) {
      rhs.assign(n);
      r.assign(n);
      z.assign(n);
      q.assign(n);
    }
  }
};

inline constexpr float kSolverTol = 1.0e-6f;

// H at the TM node rows for the earth model rho at frequency factor omu.
// Leaves the coefficients and the factorised matrix of the period in c, a.
SolveResult tm_forward(const Grid& grid, const Array2<float>& rho, float omu, Coefs& c,
                       SystemMatrix& a, CVector& h, SolverWork& w, Notices& notes);

// E at the TE rows for the TE model rhote.
SolveResult te_forward(const Grid& grid, const Array2<float>& rhote, float omu, Coefs& c,
                       SystemMatrix& a, CVector& e, SolverWork& w, Notices& notes);

// Solves the factorised system of the period again for the right-hand side
// in w.rhs (destroyed), from the starting guess in x.
SolveResult resolve(int n, const SystemMatrix& a, CVector& x, SolverWork& w, Notices& notes);

// As resolve, except that an all-zero right-hand side gives x = 0 at once
// (the exact solution, which the relative-step test of the iteration could
// only approach).
SolveResult resolve_or_zero(int n, const SystemMatrix& a, CVector& x, SolverWork& w,
                            Notices& notes);

}  // namespace vqn2di
