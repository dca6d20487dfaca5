/*
 * Picks the linear solver for --solver auto by comparing per-solver peak memory estimates with a
 * budget. choose_solver_by_memory estimates pcg from the bare problem size, then adds the direct
 * factors for direct and marks them kept for direct-kept. It asks memory_budget for the bytes and
 * writes choose_solver's pick into c.options.solver.
 */
#include "vqn2di/driver/solver_choice.h"

#include <ostream>

#include "cmdline/memory.h"
#include "vqn2di/driver/limits.h"
#include "vqn2di/numerics/linear_solver.h"
#include "vqn2di/numerics/memory_estimate.h"

namespace vqn2di {

namespace {

// The share of the available memory a run plans for by default: the rest
// stays for the system and for other programs started later.
constexpr double kDefaultShare = 0.5;

std::string about(double bytes) { return "about " + cmdline::memory_text(bytes); }

}  // namespace

SolverChoice choose_solver(const SolverEstimates& e, const MemoryBudget& budget, bool direct_available) {
  // Without a direct solver the estimates and the budget are not read.
  if (!direct_available)
    return {"pcg", "this build has no sparse direct solver (MUMPS)"};
  if (!budget.bytes)
    return {"direct", "the memory available cannot be told; direct needs " + about(e.direct) +
                          ", every period's factorisation kept would need " + about(e.kept)};
  const std::string limit = cmdline::memory_text(*budget.bytes) + " (" + budget.source + ")";
  // Checked in order of speed: with a budget of 8 GB, kept 10 GB and direct 6 GB, the choice is
  // direct.
  if (e.kept <= *budget.bytes)
    return {"direct-kept", "every period's factorisation kept needs " + about(e.kept) + ", within " + limit};
  if (e.direct <= *budget.bytes)
    return {"direct", "every period's factorisation kept would need " + about(e.kept) + ", more than " +
                          limit + "; direct needs " + about(e.direct)};
  return {"pcg", "the direct solver would need " + about(e.direct) + ", more than " + limit +
                     "; pcg needs " + about(e.pcg)};
}

MemoryBudget memory_budget(double limit_option) {
  // A zero or negative option means no limit was given.
  if (limit_option > 0.0) return {limit_option, "--memory-limit"};
  const auto room = cmdline::available_memory();
  if (!room) return {std::nullopt, ""};
  // With 16 GB available the budget is 8 GB.
  return {kDefaultShare * double(*room), "half the " + cmdline::memory_text(double(*room)) + " available"};
}

void choose_solver_by_memory(RunContext& c, std::ostream& err) {
  ProblemSize size = problem_size(c.settings, c.grid, c.model, c.data, c.pool.size());
  SolverEstimates e;
  e.pcg = estimate_bytes(size);
  const bool available = direct_solver_available();
  // The pcg estimate must come first, since add_direct_factors changes `size`.
  if (available) {
    add_direct_factors(c.grid, c.model, false, size);
    e.direct = estimate_bytes(size);
    // The kept estimate reuses the size with direct factors, only marking them kept.
    size.factors_kept = true;
    e.kept = estimate_bytes(size);
  }
  const SolverChoice choice = choose_solver(e, memory_budget(c.options.memory_limit), available);
  c.options.solver = choice.solver;
  err << "vqn2di: --solver auto: " << choice.solver << ": " << choice.why << "\n";
}

}  // namespace vqn2di
