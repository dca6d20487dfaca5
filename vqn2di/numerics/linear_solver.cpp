/*
 * Holds the default conjugate-gradient solver and the factory that picks a solver kind, falling
 * back to it when no direct solver is made.
 */
#include "vqn2di/numerics/linear_solver.h"

#include "vqn2di/numerics/direct_solver.h"

namespace vqn2di {

namespace {

// Stopping tolerance handed to csolve on every solve.
inline constexpr float kPcgTol = 1.0e-6f;

class PcgSolver final : public LinearSolver {
 public:
  SolverKind kind() const override { return SolverKind::Pcg; }
  // Incomplete factor written into a.afac, so a new assembly discards it.
  void factor(int n, SystemMatrix& a, Notices&) override { icfac(n, a.aind, a.afac); }
  SolveResult solve(int n, const SystemMatrix& a, CVector& x, SolverWork& w,
                    Notices& notes) override {
    return csolve(n, a.aval, a.afac, a.aind, x, w.r, w.rhs, w.z, w.q, kPcgTol, notes);
  }
};

}  // namespace

std::unique_ptr<LinearSolver> make_linear_solver(SolverKind kind) {
  if (kind == SolverKind::Direct) {
    // A null result means the direct solver could not be made here, and the PCG solver is used
    // instead.
    if (std::unique_ptr<LinearSolver> direct = make_direct_solver()) return direct;
  }
  return std::make_unique<PcgSolver>();
}

}  // namespace vqn2di
