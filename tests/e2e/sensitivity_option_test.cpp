// --sensitivity of both executables: every other file of the run is the
// same as without the option, and sensitivity.txt and sensitivity_rss.txt
// have their headings, one line per parameter (finite, not negative, not all
// zero; the root-sum-square never above the absolute sum of the same
// parameter) and the same bytes for any number of threads.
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
const char* const kRssHeading =
    "# root-sum-square sensitivity: square root of the sum of (d datum / d log10 rho / error)^2 "
    "over all data, divided by cell area (m^2)";

// The values of a sensitivity file with `fields` integers before each value,
// after checking its heading; each finite and not negative.
std::vector<double> values_of(const fs::path& file, const char* heading, int fields) {
  const std::vector<std::string> lines = read_lines(file);
  std::vector<double> out;
  EXPECT_FALSE(lines.empty()) << file;
  if (lines.empty()) return out;
  EXPECT_EQ(lines[0], heading) << file;
  for (size_t k = 1; k < lines.size(); ++k) {
    std::istringstream in(lines[k]);
    int where = 0;
    for (int f = 0; f < fields; ++f) in >> where;
    double value = -1.0;
    in >> value;
    EXPECT_TRUE(in && std::isfinite(value) && value >= 0.0) << file << ": " << lines[k];
    out.push_back(value);
  }
  return out;
}

// Every file of `dir` but the sensitivity files, the clock times of logs blanked.
std::map<std::string, std::string> other_outputs(const fs::path& dir) {
  static const std::regex clock("TIME IS: .*");
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name == "sensitivity.txt" || name == "sensitivity_rss.txt") continue;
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
      EXPECT_EQ(fs::exists(dir / "sensitivity_rss.txt"), wanted) << c.name << " " << args;
      if (!wanted) {
        plain = files;
        continue;
      }
      for (const auto& [name, text] : plain)
        EXPECT_TRUE(files.count(name) && files.at(name) == text)
            << c.name << " " << args << ": " << name;
      EXPECT_EQ(files.size(), plain.size()) << c.name << " " << args;
      const std::string text = read_text(dir / "sensitivity.txt") + read_text(dir / "sensitivity_rss.txt");
      if (first.empty()) first = text;
      else EXPECT_TRUE(text == first) << c.name << ": threads change the sensitivity files";
      const std::vector<double> sum = values_of(dir / "sensitivity.txt", kHeading, c.fields);
      const std::vector<double> rss = values_of(dir / "sensitivity_rss.txt", kRssHeading, c.fields);
      EXPECT_EQ(static_cast<int>(sum.size()), c.parameters) << c.name;
      ASSERT_EQ(rss.size(), sum.size()) << c.name;
      double largest = 0.0;
      for (size_t k = 0; k < sum.size(); ++k) {
        EXPECT_LE(rss[k], sum[k] * (1 + 1e-5)) << c.name << ", parameter " << k + 1;
        largest = std::max(largest, rss[k]);
      }
      EXPECT_GT(largest, 0.0) << c.name;
    }
  }
}

}  // namespace
