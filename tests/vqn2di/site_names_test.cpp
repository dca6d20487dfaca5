// The site names file of vqn2di (site_names.txt) and the line that says
// which stop test ended a run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/files.h"
#include "vqn2di/driver/nlcg_report.h"
#include "vqn2di/driver/site_names.h"

namespace {

using mt2d::testing::ScratchDir;

// Check both what the reader keeps and what it rejects, with one warning per rejected line.
TEST(SiteNames, ReadsColumnAndNameAndLeavesOutBadLinesWithAWarning) {
  ScratchDir dir;
  const std::string path = (dir.path() / "site_names.txt").string();
  // The eight lines are a valid entry, a blank line, a name with a doubled inner space and
  // trailing spaces, column 0, a column that is not a number, a column with no name, and column 5
  // given twice.
  mt2d::testing::write_file(path, "3 ET088\n\n12   Mount  Isa  \n0 zero\nx name\n7\n5 ET090\n5 ET091\n");
  std::ostringstream err;
  const auto names = vqn2di::read_site_names(path, err);
  // The later entry for column 5 replaces the earlier one, a name keeps its inner spaces but loses
  // its trailing ones, and the blank line adds nothing.
  EXPECT_EQ(names, (std::map<int, std::string>{{3, "ET088"}, {5, "ET091"}, {12, "Mount  Isa"}}));
  const std::string said = err.str();
  // Each rejected line is reported with the file's base name, its 1-based line number (the blank
  // line counts), and its text in quotes.
  for (const char* line : {"line 4 \"0 zero\"", "line 5 \"x name\"", "line 6 \"7\""})
    EXPECT_NE(said.find(std::string("site_names.txt ") + line + ": not \"column name\""), std::string::npos) << said;
  EXPECT_EQ(vqn2di::site_label(names, 12), "Mount  Isa (block 12)");
  EXPECT_EQ(vqn2di::site_label(names, 4), "block 4");
}

TEST(SiteNames, NoFileNoNamesNoWords) {
  std::ostringstream err;
  // A missing file is not an error: the map comes back empty and nothing is written to the stream.
  EXPECT_TRUE(vqn2di::read_site_names("/no/such/folder/site_names.txt", err).empty());
  EXPECT_EQ(err.str(), "");
}

TEST(StopReason, SaysWhichTestEndedTheRun) {
  const struct {
    bool at_maxit, at_target, diverged, converged;
    const char* says;
  } cases[] = {
      {true, false, false, false,
       "stopped at iteration 40 with rms 2.985: the limit of 40 iterations (maxit) was reached, the rms still "
       "above the target 1"},
      {false, true, false, false, "stopped at iteration 40 with rms 2.985: the rms reached the target 1 (errtrm)"},
      {true, true, false, false, "the rms reached the target 1 (errtrm); the limit of 40 iterations (maxit) was "
                                 "reached"},
      {false, false, true, false, "the objective grew by more than a tenth (diverged)"},
      {false, false, false, true, "less than 0.3 % over three iterations (converged)"},
  };
  for (const auto& c : cases) {
    vqn2di::StopFlags f;
    f.at_maxit = c.at_maxit;
    f.at_target = c.at_target;
    // limit is set whenever either the iteration limit or the target stopped the run, as these
    // cases expect.
    f.limit = c.at_maxit || c.at_target;
    f.diverged = c.diverged;
    f.converged = c.converged;
    const std::string line = vqn2di::stop_reason(f, 40, 2.98512f, 40, 1.0f);
    // rfind starting at position 0 returns 0 only for a prefix, so this checks the opening words;
    // the rms 2.98512 is printed as 2.985.
    EXPECT_EQ(line.rfind("vqn2di: stopped at iteration 40 with rms 2.985: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
  }
}

}  // namespace
