// End-to-end inversions through the real executable.  The data are the
// responses of a known model (a 10 ohm-m block, 2 km wide and 0.75 to 4.5 km
// deep, in 100 ohm-m), computed in process by a forward solution on the same
// mesh, with errors of 0.02 in log10 of the apparent resistivities, 1 degree
// in the phases and 0.02 in the tipper.  The inversion starts from the
// uniform 100 ohm-m model with seven media, one of them exactly the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kf2d/numerics/forward.h"
#include "model_builder.h"
#include "run_support.h"

namespace kf2d::testing {
namespace {

namespace fs = std::filesystem;

test::TestDeck block_mesh(bool with_block) {
  test::TestDeck d;
  d.idx = 1;
  d.dy_km = {8, 4, 2, 1, 1, 1, 1, 1, 1, 2, 4, 8};
  d.dz_km = {0.25f, 0.5f, 0.75f, 1, 2, 4, 8, 16};
  d.res = {100.0f, 10.0f};
  // Frequencies are in Hz, highest first, so frequency 1 is 8 Hz and frequency 3 is 0.125 Hz, as
  // later listing checks expect.
  d.freq = {8.0f, 1.0f, 0.125f};  // periods 0.125, 1 and 8 s
  d.irc = {4, 6, 7, 8, 10};
  d.nref = 7;
  d.code = [with_block](double yc, double zc, int) {
    // Element centres are in metres. Columns 6 and 7 span 16 to 18 km (8+4+2+1+1 = 16), and rows 3
    // to 5 span 0.75 to 4.5 km (0.25+0.5 = 0.75, then +0.75+1+2 = 4.5). So exactly those six
    // elements test true.
    const bool block = yc > 16000.0 && yc < 18000.0 && zc > 750.0 && zc < 4500.0;
    // Code '2' picks the second entry of res, 10 ohm-m. Everything else, and the whole mesh when
    // with_block is false, gets '1', 100 ohm-m.
    return with_block && block ? '2' : '1';
  };
  return d;
}

// Nine significant digits are enough to print any float so that reading it back gives the same
// value. The deck and data therefore carry the forward results without rounding.
std::string number(float v) {
  std::ostringstream s;
  s << std::setprecision(9) << v;
  return s.str();
}

template <class T>
std::string line_of(const std::vector<T>& values) {
  std::string s;
  for (const T& v : values) s += (s.empty() ? "" : " ") + number(static_cast<float>(v));
  return s + "\n";
}

// Node counts are element counts plus one: 13 columns and 9 rows for this mesh. The code map
// follows the receiver line.
std::string deck_text(const test::TestDeck& d, int nexec) {
  const MeshModel m = test::build_model(d);
  std::ostringstream t;
  t << "BLOCK IN A HALF-SPACE\n"
    << d.idx << " " << d.dy_km.size() + 1 << " " << d.dz_km.size() + 1 << " " << d.res.size() << " "
    << d.freq.size() << " " << nexec << "\n"
    << line_of(d.res) << line_of(d.freq) << line_of(d.dy_km) << line_of(d.dz_km) << d.irc.size();
  for (int c : d.irc) t << " " << c;
  t << " " << d.nref << "\n";
  // Only earth rows from NSURF down are written, four lines per element row (one per triangle),
  // each with one code character per element column.
  for (int k = m.NSURF; k <= m.NODEZ - 1; ++k)
    for (int tri = 1; tri <= 4; ++tri) {
      for (int j = 1; j <= m.NODEY - 1; ++j) t << m.CODE(k, tri, j);
      t << "\n";
    }
  return t.str();
}

// The data file: one block per receiver of the deck, the responses of the
// known model at every frequency.
std::string data_text(bool noisy = false) {
  // The data always come from the model with the block, while run_inversion writes the deck
  // without it. The inversion must therefore move from uniform 100 ohm-m towards the block.
  const test::TestDeck d = block_mesh(true);
  const MeshModel m = test::build_model(d);
  const EdgeLayerings edges = test::build_edges(m);
  ForwardWork work;
  Responses r;
  forward_model(m, edges, work, r);
  std::ostringstream t;
  // Five records per frequency: apparent resistivities xy and yx, phases xy and yx, and tipper
  // real and imaginary parts with their errors. That is six values, so 5 receivers times 3
  // frequencies gives the 90 data points checked later.
  t << m.NRC << "\n";
  for (int ir = 1; ir <= m.NRC; ++ir) {
    t << "SITE" << ir << "\n" << ir << "\n" << m.NFREQ << "\n";
    for (int f = 1; f <= m.NFREQ; ++f) {
      // Noise of about one error, alternating in sign from datum to datum.
      const float e = noisy ? ((ir + f) % 2 == 0 ? 1.0f : -1.0f) : 0.0f;
      // A factor of 1.05 shifts log10 of the resistivity by about 0.021, roughly one 0.02 error. A
      // phase shift of 1 degree matches its 1.0 error. The tipper is never perturbed.
      t << "0 0 " << number(r.RXY(f, ir) * (1.0f + 0.05f * e)) << " 0.02 "
        << number(1.0f / m.FREQ(f)) << "\n"
        << number(r.RYX(f, ir) * (1.0f - 0.05f * e)) << " 0.02 0 0\n"
        << "0 0 " << number(r.PXY(f, ir) + e) << " 1.0\n"
        << number(r.PYX(f, ir) - 180.0f - e) << " 1.0 0 0\n"
        << "0 0 0 " << number(r.KZY(f, ir).real()) << " " << number(r.KZY(f, ir).imag())
        << " 0.02\n";
    }
  }
  return t.str();
}

// Three parameter rows: earth rows 1-2 and 3-5 split at the block's
// columns 6-7, and one medium under them.
std::string control_text(int maxit, const std::string& desrms, const std::string& errmax) {
  return std::to_string(maxit) + " 3 0 0\n" + desrms +
         " 0.0 1.0 3\n1 1 1 1 1 1\n" + errmax +
         "\n1 3 1.0 10000 1.0\n5 1 2 3 4 5\n1 1.0\n"
         "1 3\n1 6 8 12\n1 1 1\n3 3\n1 6 8 12\n1 1 1\n6 1\n1 12\n1\n8\n";
}

// This error threshold string keeps data in use; the all-zero variant in the last test leaves
// nothing to invert.
const std::string kThresholds = "1 10 1 10 1 1";

// One run's scratch directory together with the exit status, console text, listing (ot2dmt) and
// iteration log lines read back after the run.
struct Inversion {
  ScratchDir dir;
  RunResult result;
  std::vector<std::string> listing;
  std::vector<std::string> log;
  fs::path path(const std::string& name) const { return dir.path() / name; }
};

// The three input files must exist before the executable starts. The listing and log are read only
// after it returns.
void run_inversion(Inversion& inv, int maxit, const std::string& desrms = "0.05",
                   const std::string& errmax = kThresholds, bool noisy = false) {
  write_file(inv.path("in2dmt"), deck_text(block_mesh(false), 2));
  write_file(inv.path("i2mtpr"), control_text(maxit, desrms, errmax));
  write_file(inv.path("datinmt"), data_text(noisy));
  inv.result = run_kf2d(inv.dir.path());
  inv.listing = read_lines(inv.path("ot2dmt"));
  inv.log = read_lines(inv.path("zhb_ITER_rms.log"));
}

struct LogLine {
  int iter, file_id, nedwn;
  double rmserr, fmrq;
};

std::vector<LogLine> parse_log(const std::vector<std::string>& lines) {
  // Matches one log line per evaluated model. The capture groups are, in order: iteration, FileID,
  // RMSERR, FMRQ and a single-digit NEDWN; OBJFUN is matched but discarded.
  static const std::regex re(
      R"( ITER =\s*(\d+) \(FileID=\s*(\d+)\) , RMSERR =\s*(\S+), OBJFUN =\s*\S+, FMRQ =\s*(\S+), NEDWN =\s*(\d))");
  std::vector<LogLine> out;
  for (const std::string& l : lines) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, re)) << l;
    // A line that fails to match is already reported by the expectation above. Skipping it keeps
    // the remaining lines parsed instead of reading empty groups.
    if (m.empty()) continue;
    // Groups 1, 2 and 5 fill the integer fields and groups 3 and 4 the doubles, following the
    // field order of LogLine rather than the group order.
    out.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[5]), std::stod(m[3]),
                   std::stod(m[4])});
  }
  return out;
}

std::vector<double> numbers(const std::string& line) {
  std::istringstream s(line);
  std::vector<double> v;
  // Stops at the first token that is not a number, so a trailing label is ignored. Fortran
  // E-format values such as 0.1000E+03 read as 100.
  for (double x; s >> x;) v.push_back(x);
  return v;
}

std::string snapshot_name(int file_id) {
  std::ostringstream s;
  // Zero-padded to three digits: file_id 7 gives KFITER007.RIT.
  s << "KFITER" << std::setw(3) << std::setfill('0') << file_id << ".RIT";
  return s.str();
}

// The resistivities of the final report, in list order.
std::vector<double> final_resistivities(const std::vector<std::string>& listing) {
  const auto it = std::find(listing.begin(), listing.end(), "FINAL RESISTIVITIES OF ALL MEDIA, EXCEPT AIR");
  EXPECT_NE(it, listing.end());
  std::vector<double> rho;
  if (it == listing.end()) return rho;
  // Per row: the row line, then the resistivities; three rows here.
  for (int row = 0; row < 3; ++row) {
    // The first value line sits five lines below the heading, and each later row is two lines
    // further on.
    const auto values = numbers(*(it + 5 + 2 * row));
    for (double v : values) rho.push_back(v);
  }
  return rho;
}

class BlockInversion : public ::testing::Test {
 protected:
  // The tests of this suite only read the results of this one 12-iteration run with target RMS
  // 0.05, so the executable runs once for all of them.
  static void SetUpTestSuite() {
    inv = new Inversion;
    run_inversion(*inv, 12, "0.05");
  }
  static void TearDownTestSuite() { delete inv; }
  static Inversion* inv;
};
Inversion* BlockInversion::inv = nullptr;

TEST_F(BlockInversion, EndsNormallyAfterTheStartRecord) {
  EXPECT_EQ(inv->result.status, 0) << inv->result.console;
  EXPECT_EQ(read_lines(inv->path("fort.2")), std::vector<std::string>{" START"});
  EXPECT_NE(inv->result.console.find(" COMPUTED RMSERR FOR INITIAL GUESS IS"), std::string::npos);
}

TEST_F(BlockInversion, RmsFallsAndSnapshotsFollowTheAcceptedModels) {
  const auto lines = parse_log(inv->log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].iter, 1);
  EXPECT_EQ(lines[0].file_id, 0);
  EXPECT_EQ(lines[0].nedwn, 1);
  double last_accepted = lines[0].rmserr;
  for (size_t i = 0; i < lines.size(); ++i) {
    const LogLine& l = lines[i];
    EXPECT_EQ(l.iter, static_cast<int>(i) + 1);
    EXPECT_EQ(l.file_id, l.iter - 1);
    // A snapshot file exists exactly for the accepted models (NEDWN = 1), never for rejected ones.
    EXPECT_EQ(fs::exists(inv->path(snapshot_name(l.file_id))), l.nedwn == 1) << l.iter;
    if (i > 0 && l.nedwn == 1) {
      EXPECT_LT(l.rmserr, last_accepted) << l.iter;
      last_accepted = l.rmserr;
    }
    // A rejected step doubles the Marquardt factor for the next try; an accepted one leaves it
    // unchanged.
    if (i > 0 && lines[i - 1].nedwn == 0) {
      EXPECT_DOUBLE_EQ(l.fmrq, 2 * lines[i - 1].fmrq);
    }
    if (i > 0 && lines[i - 1].nedwn == 1) {
      EXPECT_DOUBLE_EQ(l.fmrq, lines[i - 1].fmrq);
    }
  }
  EXPECT_LT(last_accepted, 0.2 * lines[0].rmserr);
  // Iteration lines in the listing and on the console for every model after
  // the first.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::ostringstream start;
    // Iteration 3, for example, must appear as " ITER =  3, RMSERR =" with a width-3 field.
    start << " ITER =" << std::setw(3) << lines[i].iter << ", RMSERR =";
    EXPECT_NE(inv->result.console.find(start.str()), std::string::npos) << start.str();
  }
}

TEST_F(BlockInversion, KnownModelIsRecoveredAndTheDesiredRmsEndsTheRun) {
  const auto lines = parse_log(inv->log);
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(lines.back().rmserr, 0.05);
  // The last model meets the target and the one before does not. Together with fewer than 12
  // lines, this shows the run ended on the desired RMS rather than on the iteration limit.
  EXPECT_GT(lines[lines.size() - 2].rmserr, 0.05);
  EXPECT_LT(lines.size(), 12u);
  const auto rho = final_resistivities(inv->listing);
  ASSERT_EQ(rho.size(), 7u);
  for (size_t i = 0; i < rho.size(); ++i)
    EXPECT_NEAR(std::log10(rho[i]), i == 4 ? 1.0 : 2.0, 0.01) << i;  // the block: medium 5
}

// The last accepted model: the newest snapshot.
std::vector<std::string> last_snapshot(const Inversion& inv) {
  int last = -1;
  for (const LogLine& l : parse_log(inv.log))
    if (l.nedwn == 1) last = l.file_id;
  return read_lines(inv.path(snapshot_name(last)));
}

TEST_F(BlockInversion, FinalReportAndResponsesDescribeTheLastAcceptedModel) {
  const auto snap = last_snapshot(*inv);
  ASSERT_GT(snap.size(), 10u);
  // Snapshot rows: the media resistivities are the third record of each row.
  std::vector<double> snap_rho;
  for (int row = 0; row < 3; ++row)
    for (double v : numbers(snap[3 + 3 * row])) snap_rho.push_back(v);
  const auto rho = final_resistivities(inv->listing);
  ASSERT_EQ(rho.size(), snap_rho.size());
  for (size_t i = 0; i < rho.size(); ++i) EXPECT_NEAR(rho[i], snap_rho[i], 0.0015) << i;

  // pt2dmt against the TE apparent resistivity table of the snapshot.
  const auto pt = read_lines(inv->path("pt2dmt"));
  // One header line with 5 receivers and 3 frequencies, then per receiver two lines plus one per
  // frequency: 1 + 5 * 5 = 26 lines.
  ASSERT_EQ(pt.size(), 1u + 5 * (2 + 3));
  EXPECT_EQ(pt[0], "   5   3");
  const auto table = std::find(snap.begin(), snap.end(), "          TE MODE APPARENT RESISTIVITY");
  ASSERT_NE(table, snap.end());
  for (int ir = 1; ir <= 5; ++ir)
    for (int f = 1; f <= 3; ++f) {
      // Receiver 2 at frequency 3 reads pt[1 + 5 + 2 + 2] = pt[10].
      const auto rec = numbers(pt[1 + (ir - 1) * 5 + 2 + (f - 1)]);
      // Four records per station in the table. Receiver 1 at frequency 1 lands on table + 4.
      const auto tab = numbers(*(table + 3 + (ir - 1) * 4 + f));  // empty record per station
      ASSERT_EQ(tab.size(), 9u);
      EXPECT_NEAR(rec[0] / tab[7], 1.0, 1e-3) << ir << " " << f;
      EXPECT_NEAR(rec[6] / tab[4], 1.0, 1e-4) << ir << " " << f;  // frequency
    }
}

TEST_F(BlockInversion, NewDeckRunsAsAForwardCalculation) {
  ScratchDir again;
  // The new deck written by the inversion (in2dbn) becomes the model deck of a fresh run. The
  // listing must show a forward calculation with the same frequencies and receivers.
  fs::copy_file(inv->path("in2dbn"), again.path() / "in2dmt");
  const RunResult r = run_kf2d(again.path());
  EXPECT_EQ(r.status, 0) << r.console;
  const auto listing = read_lines(again.path() / "ot2dmt");
  EXPECT_NE(std::find(listing.begin(), listing.end(), "FORWARD PROBLEM CALCULATION: NEXEC =  1"),
            listing.end());
  EXPECT_NE(std::find(listing.begin(), listing.end(), "        FREQUENCY  3 OF  3 IS : 0.1250E+00"),
            listing.end());
  // The receivers of the data.
  EXPECT_NE(std::find(listing.begin(), listing.end(), "   4   6   7   8  10"), listing.end());
}

TEST(InversionRuns, NoisyDataEndWithRejectionsUntilTheMarquardtFactorIsTooLarge) {
  Inversion inv;
  // A target RMS of 0.0 cannot be reached with noisy data, so only the Marquardt factor limit can
  // end the run.
  run_inversion(inv, 40, "0.0", kThresholds, true);
  EXPECT_EQ(inv.result.status, 0);
  const auto lines = parse_log(inv.log);
  ASSERT_GE(lines.size(), 3u);
  // The fit stalls at the noise: the rejections that follow double FMRQ from
  // 1 up to 64, the first value above 40, where the run ends.
  size_t accepted = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].nedwn == 1) accepted = i;
  // After the last acceptance the factor runs 1, 2, 4, 8, 16, 32, 64, which is seven rejected
  // lines.
  ASSERT_EQ(lines.size() - accepted - 1, 7u);
  double fmrq = 1.0;
  for (size_t i = accepted + 1; i < lines.size(); ++i, fmrq *= 2) {
    EXPECT_EQ(lines[i].nedwn, 0) << i;
    // Exact comparison works because every expected factor is a power of two.
    EXPECT_EQ(lines[i].fmrq, fmrq) << i;
    EXPECT_FALSE(fs::exists(inv.path(snapshot_name(lines[i].file_id))));
  }
  // The outputs describe the last accepted model.
  const auto rho = final_resistivities(inv.listing);
  const auto snap = read_lines(inv.path(snapshot_name(lines[accepted].file_id)));
  ASSERT_GT(snap.size(), 9u);
  std::vector<double> snap_rho;
  for (int row = 0; row < 3; ++row)
    for (double v : numbers(snap[3 + 3 * row])) snap_rho.push_back(v);
  ASSERT_EQ(rho.size(), snap_rho.size());
  for (size_t i = 0; i < rho.size(); ++i) EXPECT_NEAR(rho[i], snap_rho[i], 0.0015) << i;
}

TEST(InversionRuns, StartBelowTheDesiredRmsTakesNoStep) {
  Inversion inv;
  // A target of 1000 is above the starting RMS, so only the initial model is evaluated. Its
  // snapshot 000 is written, and the report shows the unchanged 100 ohm-m media.
  run_inversion(inv, 5, "1000.0");
  EXPECT_EQ(inv.result.status, 0);
  const auto lines = parse_log(inv.log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(fs::exists(inv.path("KFITER000.RIT")));
  EXPECT_FALSE(fs::exists(inv.path("KFITER001.RIT")));
  const auto rho = final_resistivities(inv.listing);
  ASSERT_EQ(rho.size(), 7u);
  for (double r : rho) EXPECT_DOUBLE_EQ(r, 100.0);
  EXPECT_EQ(read_lines(inv.path("pt2dmt")).size(), 1u + 5 * 5);
}

TEST(InversionRuns, OneEvaluationWritesNoSnapshotReportOrResponses) {
  Inversion inv;
  run_inversion(inv, 1);
  EXPECT_EQ(inv.result.status, 0);
  EXPECT_EQ(parse_log(inv.log).size(), 1u);
  EXPECT_FALSE(fs::exists(inv.path("KFITER000.RIT")));
  EXPECT_EQ(fs::file_size(inv.path("pt2dmt")), 0u);
  EXPECT_EQ(std::count(inv.listing.begin(), inv.listing.end(), "FINAL RESISTIVITIES OF ALL MEDIA, EXCEPT AIR"), 0);
  // Even without iterations, the listing records the 8 Hz first frequency and all 90 loaded data
  // points.
  EXPECT_NE(std::find(inv.listing.begin(), inv.listing.end(), "        FREQUENCY  1 OF  3 IS : 0.8000E+01"),
            inv.listing.end());
  EXPECT_NE(std::find(inv.listing.begin(), inv.listing.end(), " NO. OF DATA POINTS LOADED =   90"),
            inv.listing.end());
}

TEST(InversionRuns, NoIterationsGiveTheStartingModelWithoutComputedResponses) {
  Inversion inv;
  run_inversion(inv, 0);
  EXPECT_EQ(inv.result.status, 0) << inv.result.console;
  EXPECT_TRUE(inv.log.empty());
  EXPECT_FALSE(fs::exists(inv.path("fort.2")));
  const auto rho = final_resistivities(inv.listing);
  for (double r : rho) EXPECT_DOUBLE_EQ(r, 100.0);
  const auto pt = read_lines(inv.path("pt2dmt"));
  ASSERT_EQ(pt.size(), 1u + 5 * 5);
  EXPECT_EQ(pt[3], "  0.0000E+00   0.000  0.0000E+00   0.000   0.0000  0.0000  0.8000E+01");
  // The tables end each record after the error column.
  const auto table = std::find(inv.listing.begin(), inv.listing.end(), "          TE MODE APPARENT RESISTIVITY");
  ASSERT_NE(table, inv.listing.end());
  EXPECT_EQ((table + 4)->size(), 1u + 2 + 4 + 9 + 4 + 3 * 11);
}

TEST(InversionRuns, DataWithoutAnyUsableDatumAreRefused) {
  Inversion inv;
  // With all-zero thresholds no datum is usable. The run stops with status 1 before writing a log
  // line, the start record or any responses.
  run_inversion(inv, 5, "0.05", "0 0 0 0 0 0");
  EXPECT_EQ(inv.result.status, 1);
  EXPECT_NE(inv.result.console.find("there is nothing to invert"), std::string::npos)
      << inv.result.console;
  EXPECT_TRUE(inv.log.empty());
  EXPECT_FALSE(fs::exists(inv.path("fort.2")));
  EXPECT_EQ(fs::file_size(inv.path("pt2dmt")), 0u);
}

}  // namespace
}  // namespace kf2d::testing
