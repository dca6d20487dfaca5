/*
 * Runs one period's forward solves: tm_forward and te_forward give solve_new_system a lambda that
 * computes the coefficients, assembles the matrix and fills the right-hand side and starting
 * guess, and solve_new_system then factors and solves. factor and resolve pass straight to the
 * worker's solver, so a pass can solve the same factored system again for further right-hand
 * sides.
 */
#include "vqn2di/numerics/forward.h"

namespace vqn2di {

namespace {

// Sizes the vectors, lets `assemble` build the system and its right-hand
// side and starting guess, factorises and solves.
template <class Assemble>
SolveResult solve_new_system(int n, SystemMatrix& a, CVector& x, SolverWork& w,
                             Notices& notes, Assemble assemble) {
  // w.size only ever grows the work vectors, so a later, smaller system reuses them.
  w.size(n);
  if (x.size() < n) x.assign(n);
  assemble();
  // The factor must be made before resolve, which solves with it.
  factor(n, a, w, notes);
  return resolve(n, a, x, w, notes);
}

}  // namespace

void factor(int n, SystemMatrix& a, SolverWork& w, Notices& notes) {
  w.solver().factor(n, a, notes);
}

SolveResult resolve(int n, const SystemMatrix& a, CVector& x, SolverWork& w, Notices& notes) {
  return w.solver().solve(n, a, x, w, notes);
}

SolveResult resolve_or_zero(int n, const SystemMatrix& a, CVector& x, SolverWork& w,
                            Notices& notes) {
  // Any nonzero entry of the right-hand side, rows 1..n, sends the system to the iterative solve.
  for (int k = 1; k <= n; ++k) {
    if (w.rhs(k) != cdouble(0.0)) return resolve(n, a, x, w, notes);
  }
  zero_fill(n, x);
  // Reported as converged with no iteration.
  SolveResult exact;
  exact.converged = true;
  return exact;
}

SolveResult tm_forward(const Grid& grid, const Array2<float>& rho, float omu, Coefs& c,
                       SystemMatrix& a, CVector& h, SolverWork& w, Notices& notes) {
  return solve_new_system(grid.ntm(), a, h, w, notes, [&] {
    tmcoef(grid, rho, omu, c);
    tmasm(grid, c, a);
    tm_rhs(grid, c, w.rhs, h);
  });
}

SolveResult te_forward(const Grid& grid, const TeResistivity& rhote, float omu, Coefs& c,
                       SystemMatrix& a, CVector& e, SolverWork& w, Notices& notes) {
  return solve_new_system(grid.nte(), a, e, w, notes, [&] {
    tecoef(grid, rhote, omu, c);
    teasm(grid, c, a);
    te_rhs(grid, w.rhs, e);
  });
}

}  // namespace vqn2di
