#pragma once
// The linear-solver seam of the forward, adjoint and perturbation solves:
// a period's complex symmetric system is factored once after it is
// assembled and then solved for every right-hand side of the pass.
//
//   pcg     incomplete Cholesky factor and preconditioned conjugate
//           gradients from the starting guess (the default);
//   direct  a sparse LDL^T factorisation (sequential MUMPS, double
//           precision), the ordering of a sparsity pattern computed once and
//           reused for every period of the same mode.
//
// A solver object belongs to one worker and keeps what it needs between
// its factor and its solves.

#include <memory>

#include "vqn2di/numerics/notices.h"
#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

enum class SolverKind { Pcg, Direct };

struct SolverWork;

class LinearSolver {
 public:
  virtual ~LinearSolver() = default;
  virtual SolverKind kind() const = 0;
  // Factors the assembled system a of n unknowns (a.afac holds a copy of
  // a.aval on entry).
  virtual void factor(int n, SystemMatrix& a, Notices& notes) = 0;
  // Solves the factored system for the right-hand side in w.rhs (destroyed)
  // into x, which holds the starting guess of an iterative method.
  virtual SolveResult solve(int n, const SystemMatrix& a, CVector& x, SolverWork& w,
                            Notices& notes) = 0;
  // Whether the last factorisation is held by the solver itself and so
  // survives a new assembly of the same matrix (the incomplete factor lives
  // in a.afac, which the assembly overwrites).
  virtual bool holds_factor() const { return false; }
};

// The solver of the kind; the default when the build lacks the kind.
std::unique_ptr<LinearSolver> make_linear_solver(SolverKind kind);

// Right-hand side (destroyed by the solve), work vectors and solver of a
// worker's solves.
struct SolverWork {
  CVector rhs, r, z, q;
  std::unique_ptr<LinearSolver> method;  // pcg until choose() sets another
  void size(int n) {
    if (rhs.size() < n) {
      rhs.assign(n);
      r.assign(n);
      z.assign(n);
      q.assign(n);
    }
  }
  // Makes the solver of the kind unless it is the one held.
  void choose(SolverKind kind) {
    if (!method || method->kind() != kind) method = make_linear_solver(kind);
  }
  LinearSolver& solver() {
    if (!method) choose(SolverKind::Pcg);
    return *method;
  }
};

// Whether this build has the direct solver.
bool direct_solver_available();

}  // namespace vqn2di
