// --solver auto: the fastest solver whose memory estimate fits the budget.
#include "vqn2di/driver/solver_choice.h"

#include <gtest/gtest.h>

namespace vqn2di {
namespace {

TEST(SolverChoice, FastestThatFits) {
  // Memory estimates in bytes; the reasons in the cases tie 600 MB to direct-kept, 70 MB to direct
  // and 25 MB to pcg.
  const SolverEstimates e{600e6, 70e6, 25e6};
  const struct {
    MemoryBudget budget;
    bool direct;
    const char* solver;
    // Matched as a substring of choice.why, and printed when the chosen solver differs.
    const char* why;  // a part of the reason
  } cases[] = {
      {{1e9, "--memory-limit"}, true, "direct-kept", "needs about 600 MB, within 1.00 GB (--memory-limit)"},
      {{600e6, "--memory-limit"}, true, "direct-kept", "within 600 MB"},
      {{500e6, "--memory-limit"}, true, "direct", "would need about 600 MB, more than 500 MB"},
      {{50e6, "--memory-limit"}, true, "pcg", "would need about 70.0 MB, more than 50.0 MB"},
      {{10e6, "--memory-limit"}, true, "pcg", "pcg needs about 25.0 MB"},
      {{std::nullopt, ""}, true, "direct", "cannot be told"},
      {{1e12, "--memory-limit"}, false, "pcg", "no sparse direct solver"},
  };
  for (const auto& c : cases) {
    // A budget of exactly 600e6 still keeps direct-kept, so an estimate equal to the budget fits.
    // At 10 MB nothing fits and pcg is still chosen. With no known budget, direct is chosen.
    const SolverChoice choice = choose_solver(e, c.budget, c.direct);
    EXPECT_EQ(choice.solver, c.solver) << c.why;
    EXPECT_NE(choice.why.find(c.why), std::string::npos) << choice.why;
  }
}

TEST(SolverChoice, LimitGivenOrHalfOfWhatIsAvailable) {
  const MemoryBudget given = memory_budget(3e9);
  EXPECT_EQ(given.bytes.value_or(0.0), 3e9);
  EXPECT_EQ(given.source, "--memory-limit");
  const MemoryBudget share = memory_budget(0.0);
  if (share.bytes) {
    EXPECT_GT(*share.bytes, 0.0);
    EXPECT_NE(share.source.find("half the"), std::string::npos) << share.source;
  }
}

}  // namespace
}  // namespace vqn2di
