// Problems past the standard table limits.  Without --large each limit
// ends the run with its own message, then a line naming the limit, the
// value found, the file and the option, and a non-zero status; with
// --large the same input runs.  Survey-size problems run with --large and
// give the half-space's responses; their peak memory stays near the
// estimate that the memory check uses; a problem beyond the machine is
// refused before its tables exist; and a problem inside the limits gives
// the same bytes with and without the option.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "kf2d/numerics/memory_estimate.h"
#include "tests/kf2d/layered_1d.h"
#include "problem_files.h"
#include "vqn2di/numerics/direct_solver.h"
#include "vqn2di/numerics/memory_estimate.h"
#include "vqn2di/numerics/model.h"

namespace {

namespace fs = std::filesystem;
using namespace mt2d::e2e;
using mt2d::testing::split_lines;
using mt2d::testing::write_file;

const std::string kLarge = "--large";
const std::string kRunWith = "; run with --large to size the tables from the input";

std::vector<std::string> last_lines(const std::vector<std::string>& lines, std::size_t n) {
  if (lines.size() < n) return lines;
  return {lines.end() - std::ptrdiff_t(n), lines.end()};
}

struct LimitCase {
  const char* name;
  VqnProblem problem;
  std::string message;  // the limit's own message (its start)
  std::string limit;    // the new line, after " *** limit: at most "
};

std::vector<LimitCase> limit_cases() {
  std::vector<LimitCase> cases;
  auto add = [&](const char* name, VqnProblem p, std::string message, std::string limit) {
    cases.push_back({name, p, std::move(message), std::move(limit)});
  };
  VqnProblem p;
  p.ny = 20;
  p.nz = 8;
  p.mode = 'm';
  p.tm_sites = columns(17);
  add("sites", p, " *** Error: Number of sites exceeds dimensions",
      "16 sites per data file; found 17 in tm data file \"tm.dat\"");
  p.mode = 'e';
  p.te_sites = columns(17);
  add("te_sites", p, " *** Error: Number of sites exceeds dimensions",
      "16 sites per data file; found 17 in te data file \"te.dat\"");
  p.mode = 'm';
  p.tm_sites = columns(2, 5);
  p.periods = 35;
  add("periods_per_site", p, " *** Error: Number of freqs exceeds dimensions",
      "34 periods per site; found 35 at site 1 in tm data file \"tm.dat\"");
  p.mode = 'b';
  p.periods = 30;
  p.te_sites = columns(2, 5);
  p.te_first_period = 5;
  add("distinct_periods", p, " Error: increase nfm",
      "34 distinct periods over both data files; found 35 in tm data file \"tm.dat\" and te "
      "data file \"te.dat\"");
  p.periods = 3;
  p.te_first_period = -1;
  p.tm_sites = columns(16);
  p.te_sites = {17};
  add("stations", p, " *** Error: Number of distinct station columns 17 exceeds dimensions 16",
      "16 distinct station columns over both data files; found 17 in tm data file \"tm.dat\" "
      "and te data file \"te.dat\"");
  p = VqnProblem();
  p.ny = 161;
  p.nz = 4;
  p.mode = 'm';
  p.tm_sites = columns(3, 70, 10);
  add("columns_tm", p, " *** Error: Horizontal model size exceeds dimensions 161 160",
      "160 grid columns; found 161 in modelfile \"big.mod\"");
  p.mode = 'e';
  p.te_sites = p.tm_sites;
  add("columns_te", p, " *** Error: Horizontal model size exceeds dimensions",
      "160 grid columns; found 161 in modelfile \"big.mod\"");
  p.ny = 12;
  p.nz = 141;
  p.mode = 'm';
  p.tm_sites = columns(2, 5);
  add("rows_tm", p, " *** Error: Vertical model size exceeds dimensions",
      "140 grid rows; found 141 in modelfile \"big.mod\"");
  p.nz = 133;
  p.mode = 'e';
  p.te_sites = p.tm_sites;
  add("rows_te", p, " *** Error: Vertical model size exceeds dimensions (need  8  for air)",
      "132 earth rows when TE is solved (140 rows with the 8 air rows); found 133 in modelfile "
      "\"big.mod\"");
  return cases;
}

TEST(LargeProblems, EachVqn2diLimitIsNamedAndLiftedByTheOption) {
  for (const LimitCase& c : limit_cases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.problem.write(dir.path());
    const Outcome refused = run_child(dir.path(), VQN2DI_EXE);
    EXPECT_EQ(refused.status, 1);
    const std::vector<std::string> end = last_lines(split_lines(refused.console), 2);
    ASSERT_EQ(end.size(), 2u) << refused.console;
    EXPECT_EQ(end[0].rfind(c.message, 0), 0u) << end[0];
    EXPECT_EQ(end[1], " *** limit: at most " + c.limit + kRunWith);
    // The same two records end the run log.
    EXPECT_EQ(last_lines(read_lines(dir.path() / "vqn2di.log"), 2), end);
    EXPECT_EQ(read_text(dir.path() / "zhb_ITER_rms.log"), "");

    const Outcome large = run_child(dir.path(), VQN2DI_EXE, {kLarge});
    EXPECT_EQ(large.status, 0) << large.console;
    EXPECT_EQ(read_text(dir.path() / "zhb_ITER_rms.log").rfind(" ITER =  0, RMSERR =", 0), 0u);
  }
}

// The responses of an iteration file: per station, per period, the TM and
// TE apparent resistivities and phases.
struct RitResponses {
  int nsta = 0;
  int nper = 0;
  std::vector<std::vector<float>> records;  // period, rho TM, phase TM, rho TE, phase TE
};

RitResponses read_rit(const fs::path& file) {
  RitResponses r;
  const std::vector<std::string> lines = read_lines(file);
  std::size_t k = 0;
  while (k < lines.size() && lines[k].rfind("site ", 0) != 0) ++k;
  if (k < 2) return r;
  r.nper = std::stoi(lines[k - 1]);
  for (; k < lines.size() && lines[k].rfind("site ", 0) == 0; k += std::size_t(r.nper) + 1) {
    ++r.nsta;
    for (int q = 1; q <= r.nper && k + std::size_t(q) < lines.size(); ++q) {
      std::istringstream in(lines[k + std::size_t(q)]);
      std::vector<float> v(5);
      for (float& x : v) in >> x;
      r.records.push_back(v);
    }
  }
  return r;
}

// Both modes at `sites` stations every 5 columns from column 40, on an
// ny x nz grid, with `periods` periods each.
VqnProblem survey(int ny, int nz, int sites, int periods) {
  VqnProblem p;
  p.ny = ny;
  p.nz = nz;
  p.mode = 'b';
  p.tm_sites = columns(sites, 40, 5);
  p.te_sites = p.tm_sites;
  p.periods = periods;
  return p;
}

// The sizes the memory check of such a survey works from.
vqn2di::ProblemSize survey_size(const VqnProblem& p, int workers) {
  vqn2di::ProblemSize size;
  size.ny = p.ny;
  size.nz = p.nz;
  size.tm = size.te = true;
  size.nparam = p.ny * p.nz;
  size.tm_periods = size.te_periods = size.nper = p.periods;
  size.nsta = int(p.tm_sites.size());
  size.workers = workers;
  return size;
}

TEST(LargeProblems, Vqn2diRunsASurveyOf29SitesAnd40PeriodsOnA220By90Grid) {
  ScratchDir dir;
  const VqnProblem p = survey(220, 90, 29, 40);
  p.write(dir.path());

  const Outcome refused = run_child(dir.path(), VQN2DI_EXE);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.console.find("at most 160 grid columns; found 220"), std::string::npos);

  // Two workers, whatever the machine: each has the work of a period.
  const Outcome large = run_child(dir.path(), VQN2DI_EXE, {kLarge, "--threads", "2"});
  ASSERT_EQ(large.status, 0) << large.console;
  const std::string rms = read_text(dir.path() / "zhb_ITER_rms.log");
  // chi2des: two data per period, site and mode.
  EXPECT_NE(rms.find("(   0.4640E+04 )"), std::string::npos) << rms;
  const RitResponses rit = read_rit(dir.path() / "big_000.rit");
  EXPECT_EQ(rit.nsta, 29);
  EXPECT_EQ(rit.nper, 40);
  ASSERT_EQ(rit.records.size(), 29u * 40u);
  // The stations lie over the 100 ohm-m half-space, far from the block at
  // the deepest periods' skin depths only: every response is a positive
  // apparent resistivity of the order of the half-space's.
  for (const std::vector<float>& v : rit.records)
    for (int m : {1, 3}) {
      EXPECT_GT(v[std::size_t(m)], 5.0f);
      EXPECT_LT(v[std::size_t(m)], 2000.0f);
    }

  // The memory check's estimate against the measured peak.
  const double estimate = vqn2di::estimate_bytes(survey_size(p, 2));
  if (kPeakMeasuresTheTables) {
    EXPECT_GT(large.peak_bytes, 0.67 * estimate) << estimate;
    EXPECT_LT(large.peak_bytes, 1.5 * estimate) << estimate;
  }
}

// The memory check counts the direct solver's factorisations: with every
// period keeping its own (--solver direct-kept) a run holds many times what
// the conjugate gradients need, and the estimate follows the measured peak.
TEST(LargeProblems, Vqn2diMemoryEstimateCountsTheKeptFactorisations) {
  if (!vqn2di::direct_solver_available()) GTEST_SKIP() << "built without MUMPS";
  ScratchDir dir;
  const VqnProblem p = survey(120, 50, 12, 20);
  p.write(dir.path());
  const Outcome kept =
      run_child(dir.path(), VQN2DI_EXE, {kLarge, "--solver", "direct-kept", "--threads", "1"});
  ASSERT_EQ(kept.status, 0) << kept.console;

  // The sparsity pattern is what the analysis sizes: the grid's shape with
  // the surface on top of every column.
  vqn2di::Grid g;
  g.ny = p.ny;
  g.nz = p.nz;
  g.dy.assign(g.ny, 500.0f);
  g.dz.assign(g.nz, 50.0f);
  g.itop.assign(g.ny, 1);
  vqn2di::set_te_rows(g);
  vqn2di::Model m;
  m.rho.assign(g.nz, g.ny, 100.0f);
  vqn2di::ProblemSize size = survey_size(p, 1);
  const double without = vqn2di::estimate_bytes(size);
  vqn2di::add_direct_factors(g, m, true, size);
  const double estimate = vqn2di::estimate_bytes(size);
  EXPECT_GT(estimate, 4.0 * without);
  if (kPeakMeasuresTheTables) {
    EXPECT_GT(kept.peak_bytes, 0.67 * estimate) << estimate;
    EXPECT_LT(kept.peak_bytes, 1.5 * estimate) << estimate;
  }
}

// The apparent resistivity and phase of every receiver record of the
// listing's field tables, as (rho, phase) pairs.
std::vector<std::pair<double, double>> listed_responses(const fs::path& listing) {
  std::vector<std::pair<double, double>> out;
  bool table = false;
  for (const std::string& line : read_lines(listing)) {
    if (line.rfind("NRC NRN", 0) == 0)
      table = true;
    else if (table && line.size() >= 119 && std::isdigit(static_cast<unsigned char>(line[2])))
      out.emplace_back(std::stod(line.substr(101, 11)), std::stod(line.substr(112, 7)));
    else if (!line.empty())
      table = false;
  }
  return out;
}

// The deck's layered earth: both modes give the analytic response of the
// two layers (the TM phase listed in its own quadrant) at every receiver.
void expect_layered_responses(const fs::path& listing, const Kf2dDeck& deck) {
  const auto responses = listed_responses(listing);
  ASSERT_EQ(responses.size(), std::size_t(2 * deck.nfreq * deck.nrc));
  double depth = 0.0;
  const std::vector<float> dz = deck.heights();
  for (int k = 0; k < deck.deep_row - 1; ++k) depth += double(dz[std::size_t(k)] * 1000.0f);
  for (int f = 0; f < deck.nfreq; ++f) {
    const double omega = 2.0 * M_PI * Kf2dDeck::frequency(f);
    const kf2d::test::Layered1D earth({depth}, {100.0, 10.0}, omega * 4.0e-7 * M_PI,
                                      omega * 8.854e-12);
    for (int r = 0; r < 2 * deck.nrc; ++r) {
      const auto& [rho, phase] = responses[std::size_t(f * 2 * deck.nrc + r)];
      EXPECT_NEAR(rho, earth.rhoa(), 0.005 * earth.rhoa()) << "frequency " << f;
      EXPECT_NEAR(std::fmod(phase + 360.0, 180.0), std::fmod(earth.phase() + 360.0, 180.0), 0.1)
          << "frequency " << f;
    }
  }
}

TEST(LargeProblems, Kf2dRunsADeckOf180NodeRows) {
  ScratchDir dir;
  Kf2dDeck deck;
  deck.rows = 180;      // 190 node rows with the ten air rows
  deck.deep_row = 160;  // the 10 ohm-m basement begins at node row 170
  deck.nfreq = 4;
  write_file(dir.path() / "in2dmt", deck.text());

  const Outcome refused = run_child(dir.path(), KF2D_EXE);
  EXPECT_EQ(refused.status, 1);
  const std::vector<std::string> expected{
      "  ERROR: NODEZ = 190  EXCEEDS IPZ = 149",
      " *** limit: at most 149 node rows (air rows included); found 190 in model deck "
      "\"in2dmt\"" + kRunWith};
  EXPECT_EQ(last_lines(split_lines(refused.console), 2), expected);
  EXPECT_EQ(last_lines(read_lines(dir.path() / "ot2dmt"), 2), expected);

  // Two workers, whatever the machine: each has the tables of a pass.
  const Outcome large = run_child(dir.path(), KF2D_EXE, {kLarge, "--threads", "2"});
  ASSERT_EQ(large.status, 0) << large.console;
  expect_layered_responses(dir.path() / "ot2dmt", deck);

  kf2d::DeckSize size;
  size.NODEY = deck.nodey;
  size.NODEZ = deck.rows + 10;
  size.NAIR = 10;
  size.NFREQ = deck.nfreq;
  size.NRC = deck.nrc;
  size.workers = 2;
  const double estimate = kf2d::estimate_bytes(size);
  if (kPeakMeasuresTheTables) {
    EXPECT_GT(large.peak_bytes, 0.67 * estimate) << estimate;
    EXPECT_LT(large.peak_bytes, 1.5 * estimate) << estimate;
  }
}

// A code record holds 400 element columns; --large widens it to the mesh.
TEST(LargeProblems, Kf2dRunsAMeshOf501NodeColumns) {
  ScratchDir dir;
  Kf2dDeck deck;
  deck.nodey = 501;
  deck.rows = 60;
  deck.deep_row = 50;
  deck.nfreq = 2;
  write_file(dir.path() / "in2dmt", deck.text());

  const Outcome refused = run_child(dir.path(), KF2D_EXE);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.console.find("NODEY = 501 is outside 2..401"), std::string::npos)
      << refused.console;

  const Outcome large = run_child(dir.path(), KF2D_EXE, {kLarge});
  ASSERT_EQ(large.status, 0) << large.console;
  expect_layered_responses(dir.path() / "ot2dmt", deck);
}

TEST(LargeProblems, ProblemsBeyondTheMachineAreRefusedWithTheEstimate) {
  const std::regex refusal(
      "the problem needs about [0-9.]+ [kMGTPE]?B of memory, more than the [0-9.]+ [kMGTPE]?B "
      "this machine has available");
  {
    ScratchDir dir;
    VqnProblem p;
    p.tm_sites = p.te_sites = columns(3);
    p.write(dir.path());
    write_file(dir.path() / "big.mod", "2000000 1000000\n");
    const Outcome o = run_child(dir.path(), VQN2DI_EXE, {kLarge});
    EXPECT_EQ(o.status, 1);
    const std::string last = split_lines(o.console).back();
    EXPECT_EQ(last.rfind(" *** Error: the problem needs about ", 0), 0u) << o.console;
    EXPECT_TRUE(std::regex_search(last, refusal)) << last;
    EXPECT_EQ(read_lines(dir.path() / "vqn2di.log").back(), last);
    EXPECT_EQ(o.console.find("Reading in"), std::string::npos);
  }
  {
    ScratchDir dir;
    write_file(dir.path() / "in2dmt", "TOO BIG\n1 401 2000000 1 1 1\n100.\n1.\n");
    const Outcome o = run_child(dir.path(), KF2D_EXE, {kLarge});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(std::regex_search(o.console, refusal)) << o.console;
    EXPECT_TRUE(std::regex_search(read_text(dir.path() / "ot2dmt"), refusal));
  }
}

// Every file a run leaves in its directory, by name.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = read_text(e.path());
  return files;
}

TEST(LargeProblems, ExamplesGiveTheSameBytesWithAndWithoutTheOption) {
  const fs::path examples = fs::path(MT2D_SOURCE_DIR) / "examples";
  const struct {
    const char* folder;
    const char* exe;
  } runs[] = {{"kf2d_forward", KF2D_EXE},
              {"kf2d_inversion", KF2D_EXE},
              {"kf2d_generated_rows", KF2D_EXE},
              {"vqn2di_inversion", VQN2DI_EXE}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.folder);
    ScratchDir plain, large;
    fs::copy(examples / r.folder, plain.path(), fs::copy_options::recursive);
    fs::copy(examples / r.folder, large.path(), fs::copy_options::recursive);
    EXPECT_EQ(run_child(plain.path(), r.exe).status, 0);
    EXPECT_EQ(run_child(large.path(), r.exe, {kLarge}).status, 0);
    const auto a = files_of(plain.path()), b = files_of(large.path());
    EXPECT_GT(a.size(), 4u);
    EXPECT_EQ(a.size(), b.size());
    for (const auto& [name, text] : a) {
      ASSERT_TRUE(b.count(name)) << name;
      EXPECT_TRUE(text == b.at(name)) << name << " differs";
    }
  }
}

}  // namespace
