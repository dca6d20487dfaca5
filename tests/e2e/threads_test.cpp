// Both executables give the same files for any number of worker threads:
// every example, inversions included (one with rejected models), and runs
// with a single frequency (period) and with more threads than frequencies,
// run with --threads 1, 2, 3 and 16; every file of the working directory (listings, logs, snapshot
// and iteration files, console) is compared byte for byte, only the clock
// times of kf2d's start-stop log set aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using mt2d::e2e::read_lines;
using mt2d::e2e::read_text;
using mt2d::e2e::replace_record;
using mt2d::e2e::run_with;
using mt2d::e2e::ScratchDir;

const fs::path kSource(MT2D_SOURCE_DIR);

// 16 is more than the frequencies (periods times modes) of every case.
constexpr int kThreads[] = {1, 2, 3, 16};

// Every file under `dir` by its relative name, with the clock times of the
// start-stop log blanked.
std::map<std::string, std::string> outputs(const fs::path& dir) {
  static const std::regex clock("TIME IS: .*");
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    files[fs::relative(e.path(), dir).string()] =
        std::regex_replace(read_text(e.path()), clock, "TIME IS: (clock)");
  }
  return files;
}

// The first line where two texts differ, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool more_a = static_cast<bool>(std::getline(ia, la));
    const bool more_b = static_cast<bool>(std::getline(ib, lb));
    if (!more_a && !more_b) return "equal lines, different bytes";
    if (la != lb || more_a != more_b)
      return "line " + std::to_string(n) + ":\n  one thread: " + la + "\n  this run:   " + lb;
  }
}

// The data file `name` with only the k-th period (from 1) of every site.
void keep_one_period(const fs::path& file, int k) {
  const std::vector<std::string> lines = read_lines(file);
  std::string text = lines.at(0) + "\n";
  const int nsite = std::stoi(lines.at(0));
  size_t at = 1;
  for (int s = 0; s < nsite; ++s) {
    std::istringstream head(lines.at(at));
    int nper = 0;
    std::string rest;
    head >> nper;
    std::getline(head, rest);
    text += "1" + rest + "\n" + lines.at(at + static_cast<size_t>(k)) + "\n";
    at += 1 + static_cast<size_t>(nper);
  }
  for (; at < lines.size(); ++at) text += lines[at] + "\n";
  mt2d::testing::write_file(file, text);
}

struct Case {
  std::string name;
  std::string exe;
  fs::path source;                          // folder copied as the working directory
  std::string words;                        // ordinary command-line words
  std::function<void(const fs::path&)> edit;  // changes to the copy, may be empty
  int status = 0;
};

std::vector<Case> cases() {
  const fs::path ex = kSource / "examples";
  return {
      {"kf2d forward, both modes", KF2D_EXE, ex / "kf2d_forward", "", nullptr},
      {"kf2d inversion to its last rejection, with start-stop log", KF2D_EXE,
       ex / "kf2d_inversion", ". runs.log",
       [](const fs::path& d) {
         // No target rms and up to 40 models: the fit stalls, trial models
         // are rejected and retried until the Marquardt factor passes 40.
         replace_record(d / "i2mtpr", 1, "40 3 0 0");
         replace_record(d / "i2mtpr", 2, "0.0 0.01 0.05 3");
       }},
      {"kf2d inversion, generated rows", KF2D_EXE, ex / "kf2d_generated_rows", "", nullptr},
      {"kf2d inversion evaluated once (MAXIT = 1)", KF2D_EXE, ex / "kf2d_inversion", "",
       [](const fs::path& d) { replace_record(d / "i2mtpr", 1, "1 3 0 0"); }},
      {"kf2d inversion of a single frequency", KF2D_EXE, ex / "kf2d_inversion", "",
       [](const fs::path& d) { replace_record(d / "i2mtpr", 5, "3 3 1.0 10000. 1.0"); }},
      {"kf2d forward of a single frequency", KF2D_EXE, kSource / "tests/e2e/data/cross_coarse/kf2d",
       "",
       [](const fs::path& d) {
         const std::vector<std::string> deck = read_lines(d / "in2dmt");
         std::istringstream head(deck.at(1));
         int IDX, NODEY, NODEZ, NRES, NFREQ, NEXEC;
         head >> IDX >> NODEY >> NODEZ >> NRES >> NFREQ >> NEXEC;
         replace_record(d / "in2dmt", 2,
                        std::to_string(IDX) + " " + std::to_string(NODEY) + " " +
                            std::to_string(NODEZ) + " " + std::to_string(NRES) + " 1 1");
       }},
      {"vqn2di inversion, both modes", VQN2DI_EXE, ex / "vqn2di_inversion", "", nullptr},
      {"vqn2di inversion of a single period", VQN2DI_EXE, ex / "vqn2di_inversion", "",
       [](const fs::path& d) {
         keep_one_period(d / "tm.dat", 3);
         keep_one_period(d / "te.dat", 3);
       }},
      {"vqn2di evaluation of the true model", VQN2DI_EXE, ex / "synthetic/vqn2di_true", "",
       nullptr},
      {"vqn2di inversion with the tipper", VQN2DI_EXE, ex / "vqn2di_inversion",
       "--tipper tipper.dat", nullptr},
  };
}

TEST(Threads, EveryFileIsTheSameForAnyNumberOfThreads) {
  for (const Case& c : cases()) {
    ScratchDir scratch;
    std::map<std::string, std::string> one;
    for (const int threads : kThreads) {
      const fs::path dir = scratch.path() / ("threads" + std::to_string(threads));
      fs::copy(c.source, dir, fs::copy_options::recursive);
      if (c.edit) c.edit(dir);
      const std::string args = "--threads " + std::to_string(threads) + " " + c.words;
      ASSERT_EQ(run_with(dir, c.exe, args), c.status)
          << c.name << ", " << threads << " threads:\n" << read_text(dir / "console")
          << read_text(dir / "errors");
      const std::map<std::string, std::string> files = outputs(dir);
      if (threads == 1) {
        one = files;
        continue;
      }
      std::vector<std::string> names_one, names;
      for (const auto& [name, text] : one) names_one.push_back(name);
      for (const auto& [name, text] : files) names.push_back(name);
      ASSERT_EQ(names, names_one) << c.name << ", " << threads << " threads";
      for (const auto& [name, text] : files) {
        const std::string& expected = one.at(name);
        EXPECT_TRUE(text == expected) << c.name << ", " << threads << " threads, file " << name
                                      << " differs at " << first_difference(expected, text);
      }
    }
  }
}

}  // namespace
