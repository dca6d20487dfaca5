// A run killed (SIGKILL) after a few iterations keeps in its logs exactly
// the records of what it did before: each log is a prefix, ending with a
// whole record, of the log of the same run left to finish; the iteration
// log holds the iterations counted, and the run log and the listing hold
// the lines of every iteration the iteration log holds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "problem_files.h"

namespace {

namespace fs = std::filesystem;
using namespace mt2d::e2e;
using mt2d::testing::split_lines;

constexpr std::size_t kRecordsBeforeKill = 3;

std::size_t line_count(const fs::path& file) { return read_lines(file).size(); }

// Starts `exe` in `dir`, waits until `log` holds `records` lines and kills
// the process at once.  False when the run ended by itself first.
bool kill_after(const fs::path& dir, const std::string& exe,
                const std::vector<std::string>& args, const fs::path& log, std::size_t records) {
  Child child(dir, exe, args);
  while (child.running() && line_count(log) < records)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  child.kill_now();
  return child.wait() == 128 + SIGKILL;
}

// `part` is `whole` up to and including one of its line ends.
void expect_whole_record_prefix(const std::string& part, const std::string& whole,
                                const std::string& name) {
  ASSERT_FALSE(part.empty()) << name;
  EXPECT_EQ(part.back(), '\n') << name << " ends inside a record";
  EXPECT_EQ(whole.compare(0, part.size(), part), 0) << name << " is not the finished run's start";
  EXPECT_LT(part.size(), whole.size()) << name;
}

TEST(KilledRun, Vqn2diLogsHoldTheIterationsItFinished) {
  VqnProblem p;
  p.ny = 60;
  p.nz = 30;
  p.mode = 'b';
  p.tm_sites = p.te_sites = columns(12, 14, 3);
  p.periods = 12;
  p.maxit = 12;
  p.tau = 0.1f;
  ScratchDir finished, killed;
  p.write(finished.path());
  p.write(killed.path());
  ASSERT_EQ(run_child(finished.path(), VQN2DI_EXE).status, 0);
  const std::vector<std::string> all = read_lines(finished.path() / "zhb_ITER_rms.log");
  ASSERT_GE(all.size(), kRecordsBeforeKill + 3) << "the run is too short to be killed in time";

  ASSERT_TRUE(kill_after(killed.path(), VQN2DI_EXE, {}, killed.path() / "zhb_ITER_rms.log",
                         kRecordsBeforeKill));
  const std::string rms = read_text(killed.path() / "zhb_ITER_rms.log");
  expect_whole_record_prefix(rms, read_text(finished.path() / "zhb_ITER_rms.log"),
                             "zhb_ITER_rms.log");
  const std::string log = read_text(killed.path() / "vqn2di.log");
  expect_whole_record_prefix(log, read_text(finished.path() / "vqn2di.log"), "vqn2di.log");
  // The run log reports every iteration of the iteration log.
  const std::size_t iterations = split_lines(rms).size();
  EXPECT_GE(iterations, kRecordsBeforeKill);
  int reported = 0;
  for (const std::string& line : split_lines(log))
    if (line.find("rms error for current iteration=") != std::string::npos) ++reported;
  EXPECT_GE(reported, int(iterations));
  EXPECT_LE(reported, int(iterations) + 1);
}

TEST(KilledRun, Kf2dLogsHoldTheIterationsItFinished) {
  const fs::path example = fs::path(MT2D_SOURCE_DIR) / "examples" / "kf2d_inversion";
  ScratchDir finished, killed;
  fs::copy(example, finished.path());
  fs::copy(example, killed.path());
  const std::vector<std::string> words{".", "runs.log"};
  ASSERT_EQ(run_child(finished.path(), KF2D_EXE, words).status, 0);
  const std::vector<std::string> all = read_lines(finished.path() / "zhb_ITER_rms.log");
  ASSERT_GE(all.size(), kRecordsBeforeKill + 3) << "the run is too short to be killed in time";

  ASSERT_TRUE(kill_after(killed.path(), KF2D_EXE, words, killed.path() / "zhb_ITER_rms.log",
                         kRecordsBeforeKill));
  const std::string rms = read_text(killed.path() / "zhb_ITER_rms.log");
  expect_whole_record_prefix(rms, read_text(finished.path() / "zhb_ITER_rms.log"),
                             "zhb_ITER_rms.log");
  // The listing may hold more than the last flush (its buffer fills up),
  // but never less than the lines of every evaluation the log holds.
  const std::string listing = read_text(killed.path() / "ot2dmt");
  const std::string whole = read_text(finished.path() / "ot2dmt");
  EXPECT_EQ(whole.compare(0, listing.size(), listing), 0);
  const std::vector<std::string> records = split_lines(rms);
  for (std::size_t k = 1; k < records.size(); ++k) {
    // " ITER =  n (FileID=...)": the listing's line of the same evaluation.
    const std::string iter = records[k].substr(0, records[k].find(" (FileID"));
    EXPECT_NE(listing.find(iter + ", RMSERR ="), std::string::npos) << iter;
  }
  EXPECT_NE(listing.find(" COMPUTED RMSERR FOR INITIAL GUESS IS"), std::string::npos);
  // The start-stop log has its start records, and no end.
  const std::vector<std::string> stop_log = read_lines(killed.path() / "runs.log");
  ASSERT_EQ(stop_log.size(), 6u);
  EXPECT_NE(stop_log[0].find(" START ----------"), std::string::npos);
  EXPECT_EQ(stop_log[4], "    z nodes =  149");
}

}  // namespace
