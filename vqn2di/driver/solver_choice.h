#pragma once
// --solver auto: the fastest linear solver whose memory fits.  Keeping every
// period's factorisation (direct-kept) is the fastest and takes the most
// memory, one factorisation per worker (direct) next, the conjugate
// gradients (pcg) the least.  The estimates are those the memory check of
// --large makes.

#include <iosfwd>
#include <optional>
#include <string>

#include "vqn2di/driver/context.h"

namespace vqn2di {

// Peak memory of the run with each solver, in bytes.
struct SolverEstimates {
  double kept = 0.0;    // direct-kept
  double direct = 0.0;  // direct
  double pcg = 0.0;     // pcg
};

// The memory the choice may plan for.
struct MemoryBudget {
  std::optional<double> bytes;  // empty when it cannot be told
  std::string source;           // where it comes from, for the summary
};

struct SolverChoice {
  std::string solver;  // pcg, direct or direct-kept
  std::string why;     // one sentence for the summary
};

// The first of direct-kept, direct and pcg whose estimate fits the budget;
// direct when the budget cannot be told (its memory is close to pcg's) and
// pcg when neither fits or the build has no direct solver.
SolverChoice choose_solver(const SolverEstimates& e, const MemoryBudget& budget, bool direct_available);

// --memory-limit when given, else half of the memory the process may take
// at the start (as the memory check of --large reads it).
MemoryBudget memory_budget(double limit_option);

// Replaces --solver auto in c.options by the solver chosen for the problem
// set up so far, and says which and why on `err`.
void choose_solver_by_memory(RunContext& c, std::ostream& err);

}  // namespace vqn2di
