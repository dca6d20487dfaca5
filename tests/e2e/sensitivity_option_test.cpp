// --sensitivity of both executables: every other file of the run is the
// same as without the option, and sensitivity.txt has its heading, one line
// per parameter (finite, not negative, not all zero) and the same bytes for
// any number of threads.
#include <gtest/gtest.h>

#include <cmath>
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
const char* const kHeading =
    "# cumulative sensitivity: error-weighted sum of |d datum / d log10 rho| over all data, "
    "divided by cell area (m^2)";

// Every file of `dir` but sensitivity.txt, the clock times of logs blanked.
std::map<std::string, std::string> other_outputs(const fs::path& dir) {
  static const std::regex clock("TIME IS: .*");
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name == "sensitivity.txt") continue;
    files[name] = std::regex_replace(read_text(e.path()), clock, "TIME IS: (clock)");
  }
  return files;
}

struct Case {
  std::string name;
  std::string exe;
  fs::path source;
  std::function<void(const fs::path&)> edit;
  int fields;      // integers before the value on each line
  int parameters;  // lines after the heading: the free media, or every cell of the grid
  std::string extra = "";  // options of every run of the case
};

TEST(SensitivityOption, LeavesTheOtherFilesAloneAndDoesNotDependOnThreads) {
  const fs::path ex = kSource / "examples";
  const Case cases[] = {
      {"kf2d inversion", KF2D_EXE, ex / "kf2d_inversion",
       [](const fs::path& d) { replace_record(d / "i2mtpr", 1, "3 3 0 0"); }, 1, 15},
      {"vqn2di inversion", VQN2DI_EXE, ex / "vqn2di_inversion",
       [](const fs::path& d) { replace_record(d / "vqn2di_params", 3, "1"); }, 2, 32 * 28},
      {"vqn2di inversion with the tipper", VQN2DI_EXE, ex / "vqn2di_inversion",
       [](const fs::path& d) { replace_record(d / "vqn2di_params", 3, "1"); }, 2, 32 * 28,
       "--tipper tipper.dat "},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    std::map<std::string, std::string> plain;
    std::string first;
    int run = 0;
    for (const char* args :
         {"--threads 1", "--threads 1 --sensitivity", "--sensitivity --threads 2"}) {
      const fs::path dir = scratch.path() / std::to_string(++run);
      fs::copy(c.source, dir, fs::copy_options::recursive);
      c.edit(dir);
      ASSERT_EQ(run_with(dir, c.exe, c.extra + args), 0) << c.name << " " << args;
      const std::map<std::string, std::string> files = other_outputs(dir);
      const bool wanted = std::string(args).find("--sensitivity") != std::string::npos;
      EXPECT_EQ(fs::exists(dir / "sensitivity.txt"), wanted) << c.name << " " << args;
      if (!wanted) {
        plain = files;
        continue;
      }
      for (const auto& [name, text] : plain)
        EXPECT_TRUE(files.count(name) && files.at(name) == text)
            << c.name << " " << args << ": " << name;
      EXPECT_EQ(files.size(), plain.size()) << c.name << " " << args;
      const std::string text = read_text(dir / "sensitivity.txt");
      if (first.empty()) first = text;
      else EXPECT_TRUE(text == first) << c.name << ": threads change sensitivity.txt";
      const std::vector<std::string> lines = read_lines(dir / "sensitivity.txt");
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], kHeading);
      EXPECT_EQ(static_cast<int>(lines.size()) - 1, c.parameters) << c.name;
      double largest = 0.0;
      for (size_t k = 1; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int where = 0;
        for (int f = 0; f < c.fields; ++f) in >> where;
        double value = -1.0;
        in >> value;
        ASSERT_TRUE(in && std::isfinite(value) && value >= 0.0) << c.name << ": " << lines[k];
        largest = std::max(largest, value);
      }
      EXPECT_GT(largest, 0.0) << c.name;
    }
  }
}

}  // namespace
