// vqn2di --solver direct: the inversions of the examples reach an rms
// within 0.5 % of the default's at every iteration, and the direct
// solver's files do not depend on the number of threads either, nor on
// whether the factorisations are kept (direct-kept); the lazy line search
// leaves every file of a run as the full one does; --solver auto takes
// direct-kept when its memory fits and says so.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using mt2d::e2e::read_lines;
using mt2d::e2e::read_text;
using mt2d::e2e::run_with;
using mt2d::e2e::ScratchDir;

const fs::path kSource(MT2D_SOURCE_DIR);

// RMSERR of every line of zhb_ITER_rms.log, in iteration order.
std::vector<double> rms_by_iteration(const fs::path& dir) {
  static const std::regex line(R"(ITER =\s*(\d+), RMSERR =\s*(\S+),)");
  std::vector<double> rms;
  for (const std::string& l : read_lines(dir / "zhb_ITER_rms.log")) {
    std::smatch m;
    if (std::regex_search(l, m, line)) rms.push_back(std::stod(m[2].str()));
  }
  return rms;
}

// Runs the example `name` in scratch/tag with `args`; its rms per iteration.
std::vector<double> run_example(const fs::path& scratch, const std::string& name,
                                const std::string& tag, const std::string& args) {
  const fs::path dir = scratch / tag;
  fs::copy(kSource / "examples" / name, dir, fs::copy_options::recursive);
  EXPECT_EQ(run_with(dir, VQN2DI_EXE, args), 0)
      << name << " " << args << ":\n" << read_text(dir / "console") << read_text(dir / "errors");
  return rms_by_iteration(dir);
}

TEST(SolverOptions, InversionRmsWithinHalfAPercentOfTheDefaultAtEveryIteration) {
  for (const std::string name : {"vqn2di_inversion", "synthetic/vqn2di_true"}) {
    ScratchDir scratch;
    const std::vector<double> pcg = run_example(scratch.path(), name, "pcg", "--threads 1");
    ASSERT_FALSE(pcg.empty()) << name;
    for (const std::string options : {"--solver direct"}) {
      const std::vector<double> other =
          run_example(scratch.path(), name, options.substr(2, 4), "--threads 1 " + options);
      ASSERT_EQ(other.size(), pcg.size()) << name << " " << options;
      for (std::size_t k = 0; k < pcg.size(); ++k)
        EXPECT_NEAR(other[k], pcg[k], 0.005 * pcg[k]) << name << " " << options << ", iteration " << k;
    }
  }
}

// Files of the runs in scratch/tag and scratch/other that differ (the
// console and error captures aside).
std::vector<std::string> differing_files(const fs::path& scratch, const std::string& tag,
                                         const std::string& other) {
  std::vector<std::string> differ;
  for (const auto& e : fs::directory_iterator(scratch / tag)) {
    const std::string file = e.path().filename().string();
    if (file == "console" || file == "errors") continue;
    if (read_text(e.path()) != read_text(scratch / other / file)) differ.push_back(file);
  }
  return differ;
}

TEST(SolverOptions, LazyLineSearchLeavesTheFilesOfTheFullOne) {
  for (const std::string name : {"vqn2di_inversion", "synthetic/vqn2di_true"}) {
    ScratchDir scratch;
    run_example(scratch.path(), name, "full", "--threads 2");
    run_example(scratch.path(), name, "lazy", "--threads 2 --line-search lazy");
    EXPECT_EQ(differing_files(scratch.path(), "full", "lazy"), std::vector<std::string>{}) << name;
  }
}

TEST(DirectSolver, FilesDoNotDependOnTheNumberOfThreadsNorOnKeptFactorisations) {
  ScratchDir scratch;
  const std::string name = "vqn2di_inversion";
  run_example(scratch.path(), name, "one", "--threads 1 --solver direct");
  for (const auto& [tag, args] :
       {std::pair<std::string, std::string>{"two", "--threads 2 --solver=direct"},
        {"kept", "--threads 2 --solver direct-kept"},
        {"auto", "--threads 2 --solver auto --memory-limit 4G"}}) {
    run_example(scratch.path(), name, tag, args);
    EXPECT_EQ(differing_files(scratch.path(), "one", tag), std::vector<std::string>{}) << tag;
  }
  // --solver auto says which solver it took and why.
  EXPECT_NE(read_text(scratch.path() / "auto" / "errors").find("--solver auto: direct-kept: "),
            std::string::npos);
  run_example(scratch.path(), name, "small", "--threads 1 --solver auto --memory-limit 1k");
  EXPECT_NE(read_text(scratch.path() / "small" / "errors").find("--solver auto: pcg: the direct solver would need"),
            std::string::npos)
      << read_text(scratch.path() / "small" / "errors");
}

}  // namespace
