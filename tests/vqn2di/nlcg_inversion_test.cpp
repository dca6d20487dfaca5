// The whole program through its inversion loop.  Mainly: inverting
// synthetic data of a 10 ohm-m block in a 300 ohm-m half-space, both modes,
// noise-free responses from a run of the true model with maxit = 0 (its
// iteration file), 5 % floors, from a half-space start.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "vqn2di/numerics/linear_solver.h"

namespace vqn2di {
namespace {

using testing::read_lines;
using testing::ScratchDir;

constexpr int kNy = 12;
constexpr int kNz = 10;
const float kDy[kNy] = {8000, 4000, 2000, 1000, 1000, 1000, 1000, 1000, 1000, 2000, 4000, 8000};
const float kPeriods[] = {0.003f, 0.01f, 0.03f, 0.1f};

bool in_block(int j, int i) { return i >= 5 && i <= 8 && j >= 3 && j <= 5; }

// Model file with log10 resistivities given directly, a flat surface.
std::string model_file(bool block) {
  std::ostringstream m;
  m << kNy << " " << kNz << "\n";
  for (float w : kDy) m << w << " ";
  m << "\n";
  double h = 100.0;
  for (int j = 1; j <= kNz; ++j, h *= 1.5) m << std::lround(h) << " ";
  m << "\n1\n";
  for (int j = 1; j <= kNz; ++j) {
    for (int i = 1; i <= kNy; ++i) m << (block && in_block(j, i) ? 1.0 : std::log10(300.0)) << " ";
    m << "\n";
  }
  m << "ignored\nignored\nignored\n";
  for (int i = 1; i <= kNy; ++i) m << "1 ";
  m << "\n";
  return m.str();
}

std::string params(const std::string& model, int maxit, const std::string& tm,
                   const std::string& te) {
  std::ostringstream p;
  p << "b\n" << model << "\n" << maxit << "\n" << tm << "\n" << te << "\n"
    << "0.1\n1.0\n0\n5\n5\nn\nl\n";
  return p.str();
}

// The console goes to console.txt, the error stream to errors.txt.
int run_vqn2di(const ScratchDir& dir, const std::string& options = "") {
  const std::string command = "cd '" + dir.path().string() + "' && '" VQN2DI_EXE "' " + options +
                              " > console.txt 2> errors.txt < /dev/null";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A data file for one mode from the responses of an iteration file: every
// station is a site (its column), every period a record with 5 % and
// 0.025 rad errors.
std::string data_from_iteration_file(const std::vector<std::string>& rit, int mode) {
  std::ostringstream out;
  int sites = 0;
  std::ostringstream body;
  for (std::size_t n = 0; n < rit.size(); ++n) {
    if (rit[n].rfind("site ", 0) != 0) continue;
    ++sites;
    std::ostringstream records;
    int count = 0;
    for (std::size_t r = n + 1; r < rit.size() && rit[r].rfind("site ", 0) != 0; ++r) {
      std::istringstream in(rit[r]);
      double v[5];
      if (!(in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4])) break;
      char line[160];
      std::snprintf(line, sizeof line, "%.9g (%.9g,%.9g) 0.05 0.025\n", v[0], v[1 + 2 * mode],
                    v[2 + 2 * mode]);
      records << line;
      ++count;
    }
    body << count << " 1.0\n" << records.str();
  }
  out << sites << "\n" << body.str();
  return out.str();
}

struct RmsLine {
  int iter;
  double rms;
};

std::vector<RmsLine> rms_lines(const std::string& path) {
  std::vector<RmsLine> lines;
  for (const std::string& line : read_lines(path)) {
    RmsLine l{};
    if (std::sscanf(line.c_str(), " ITER =%d, RMSERR =%lf", &l.iter, &l.rms) == 2)
      lines.push_back(l);
  }
  return lines;
}

// log10 resistivities (row j, column i) of an iteration file's model.
std::vector<std::vector<double>> model_of(const std::vector<std::string>& rit) {
  // Name, sizes, stations (one record), widths (two), thicknesses (one).
  const std::size_t first = 1 + 1 + 1 + 2 + 1;
  std::vector<std::vector<double>> m;
  for (int j = 0; j < kNz; ++j) {
    std::istringstream in(rit.at(first + std::size_t(j)));
    std::vector<double> row(kNy);
    for (double& v : row) in >> v;
    m.push_back(row);
  }
  return m;
}

// Placeholder observations at every station and period, for runs whose
// observed values do not matter.
std::string placeholder_data() {
  std::ostringstream dummy;
  dummy << kNy << "\n";
  for (int i = 0; i < kNy; ++i) {
    dummy << std::size(kPeriods) << " 1.0\n";
    for (float t : kPeriods) dummy << t << " (100.,45.) 0.05 0.025\n";
  }
  return dummy.str();
}

TEST(NlcgInversion, ModelNameWithoutModEndsAfterIterationZero) {
  ScratchDir dir;
  dir.write("model", model_file(false));
  dir.write("dummy.dat", placeholder_data());
  dir.write("vqn2di_params", params("model", 5, "dummy.dat", "dummy.dat"));
  EXPECT_NE(run_vqn2di(dir), 0);
  const auto console = read_lines(dir.file("console.txt"));
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console.back(), " Error generating iteration file name");
  EXPECT_EQ(read_lines(dir.file("vqn2di.log")).back(), console.back());
  const auto rms = rms_lines(dir.file("zhb_ITER_rms.log"));
  ASSERT_EQ(rms.size(), 1u);
  EXPECT_EQ(rms[0].iter, 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".rit") << entry.path();
}

// The start half-space and the data of both modes of the block model
// (true_000.rit, from a run with maxit = 0) in tm.dat and te.dat.
void write_block_data(const ScratchDir& dir) {
  dir.write("true.mod", model_file(true));
  dir.write("start.mod", model_file(false));
  dir.write("dummy.dat", placeholder_data());
  dir.write("vqn2di_params", params("true.mod", 0, "dummy.dat", "dummy.dat"));
  ASSERT_EQ(run_vqn2di(dir), 0);
  const auto truth = read_lines(dir.file("true_000.rit"));
  ASSERT_FALSE(truth.empty());
  dir.write("tm.dat", data_from_iteration_file(truth, 0));
  dir.write("te.dat", data_from_iteration_file(truth, 1));
}

TEST(NlcgInversion, ConductiveBlockIsRecoveredFromAHalfSpaceStart) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(write_block_data(dir));
  constexpr int kMaxit = 4;
  dir.write("vqn2di_params", params("start.mod", kMaxit, "tm.dat", "te.dat"));
  std::filesystem::remove(dir.file("vqn2di.log"));
  ASSERT_EQ(run_vqn2di(dir), 0);

  // One rms line and one iteration file per accepted iteration; the rms
  // falls at each of them.
  const auto rms = rms_lines(dir.file("zhb_ITER_rms.log"));
  ASSERT_EQ(rms.size(), std::size_t(kMaxit + 1));
  for (int k = 0; k <= kMaxit; ++k) {
    EXPECT_EQ(rms[std::size_t(k)].iter, k);
    char name[32];
    std::snprintf(name, sizeof name, "start_%03d.rit", k);
    EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    if (k > 0) {
      EXPECT_LT(rms[std::size_t(k)].rms, rms[std::size_t(k - 1)].rms) << k;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("start_005.rit")));
  EXPECT_GT(rms.front().rms, 5.0);
  EXPECT_LT(rms.back().rms, 0.5 * rms.front().rms);

  // Iteration 0 holds the responses of the starting half-space: 300 ohm-m
  // and -45 degrees (this system's sign of the phase) in both modes at
  // every station and period, to within the grid's discretisation error.
  int responses = 0;
  bool in_sites = false;
  for (const std::string& line : read_lines(dir.file("start_000.rit"))) {
    in_sites = in_sites || line.rfind("site ", 0) == 0;
    if (!in_sites) continue;
    std::istringstream in(line);
    double t, rtm, ptm, rte, pte;
    if (!(in >> t >> rtm >> ptm >> rte >> pte)) continue;
    ++responses;
    for (double r : {rtm, rte}) EXPECT_NEAR(r, 300.0, 15.0) << line;
    for (double p : {ptm, pte}) EXPECT_NEAR(p, -45.0, 1.5) << line;
  }
  EXPECT_EQ(responses, kNy * int(std::size(kPeriods)));

  const auto console = read_lines(dir.file("console.txt"));
  const auto log = read_lines(dir.file("vqn2di.log"));
  int accepted = 0;
  for (const std::string& line : log) accepted += line.rfind(" iteration # ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(accepted, kMaxit + 1);
  EXPECT_EQ(console.back(), " to below specified level");
  EXPECT_EQ(log.back(), " to below specified level");
  // which of the two: the error stream says
  const auto errors = read_lines(dir.file("errors.txt"));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("the limit of " + std::to_string(kMaxit) + " iterations (maxit) was reached"),
            std::string::npos) << errors.back();

  // The block's cells are clearly more conductive than the cells beside it
  // at the same depths (log10 rho, true 1.0 against 2.48).
  const auto model = model_of(read_lines(dir.file("start_004.rit")));
  double under = 0.0, beside = 0.0;
  int nu = 0, nb = 0;
  for (int j = 3; j <= 5; ++j) {
    for (int i = 2; i <= 11; ++i) {
      const double v = model[std::size_t(j - 1)][std::size_t(i - 1)];
      if (in_block(j, i)) {
        under += v;
        ++nu;
      } else {
        beside += v;
        ++nb;
      }
    }
  }
  under /= nu;
  beside /= nb;
  EXPECT_LT(under, beside - 0.5) << "under " << under << " beside " << beside;
  EXPECT_LT(under, 2.0);
}

// Gauss-Newton steps on the same problem: the same files and reports, the
// rms falling at every accepted model and, in three accepted models, well
// below the rms NLCG reaches in four; the block found as NLCG finds it.
TEST(NlcgInversion, GaussNewtonStepsWriteTheSameFilesAndFitSooner) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(write_block_data(dir));
  dir.write("vqn2di_params", params("start.mod", 4, "tm.dat", "te.dat"));
  ASSERT_EQ(run_vqn2di(dir), 0);
  const auto nlcg = rms_lines(dir.file("zhb_ITER_rms.log"));
  ASSERT_EQ(nlcg.size(), 5u);
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("start_", 0) == 0) std::filesystem::remove(e.path());

  const std::string solver = direct_solver_available() ? "--solver direct-kept " : "";
  ASSERT_EQ(run_vqn2di(dir, solver + "--optimiser gauss-newton"), 0);
  const auto gn = rms_lines(dir.file("zhb_ITER_rms.log"));
  ASSERT_GE(gn.size(), 4u);
  EXPECT_EQ(gn.front().rms, nlcg.front().rms);  // the same start
  for (std::size_t k = 1; k < gn.size(); ++k) {
    EXPECT_EQ(gn[k].iter, int(k));
    EXPECT_LT(gn[k].rms, gn[k - 1].rms) << k;
    char name[32];
    std::snprintf(name, sizeof name, "start_%03d.rit", int(k));
    EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
  }
  EXPECT_LT(gn[3].rms, 0.8 * nlcg.back().rms);
  const auto errors = read_lines(dir.file("errors.txt"));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().rfind("vqn2di: stopped at iteration ", 0), 0u) << errors.back();
  char last[32];
  std::snprintf(last, sizeof last, "start_%03d.rit", gn.back().iter);
  const auto model = model_of(read_lines(dir.file(last)));
  double under = 0.0, beside = 0.0;
  for (int j = 3; j <= 5; ++j) {
    under += model[std::size_t(j - 1)][6];   // column 7, in the block
    beside += model[std::size_t(j - 1)][1];  // column 2, beside it
  }
  EXPECT_LT(under, beside - 1.0) << "under " << under / 3 << " beside " << beside / 3;
}

}  // namespace
}  // namespace vqn2di
