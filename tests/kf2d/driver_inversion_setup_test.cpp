// End-to-end: the preparation of an inversion (NEXEC = 2) through the real
// executable, on the 100 ohm-m half-space deck (receivers at node columns
// 2, 4 and 6, 4 km left of, at and 4 km right of the reference column).
// The inversion settings, the stations and frequencies taken from the data,
// and the ways the preparation ends the run (IGEN = 2, a starting-value
// mismatch, subsets that do not fit the modes, input that cannot be used).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_support.h"

namespace kf2d::testing {
namespace {

namespace fs = std::filesystem;

std::string deck_text() {
  return with_control("halfspace_forward.in2dmt", "1 7 9 1 2 2");  // NEXEC = 2
}

// Two parameter rows over the 8 earth rows: columns 1-3 and 4-6 of rows
// 1-4, one medium of rows 5-8; stations 1 and 3, frequencies 2 to 3.
std::vector<std::string> control_lines(const std::string& first = "1 2 0 0",
                                       const std::string& subsets = "1 1 1 1 0 0") {
  return {first, "1.0 0.5 2.0 3", subsets, "0.5 10 0.5 10 0.1 0.1", "2 3 1.0 10000 1.0",
          "2 1 3", "1 1.0", "1 2", "1 4 6", "1 1", "5 1", "1 6", "1", "8"};
}

// nsd blocks of nfd frequencies with periods 0.1, 1, 10, 100 s; block
// `short_block` has only one frequency.
std::string data_text(int nsd, int short_block = 0) {
  const char* periods[] = {"0.1", "1", "10", "100"};
  std::ostringstream d;
  d << nsd << "\n";
  for (int s = 1; s <= nsd; ++s) {
    const int nfd = s == short_block ? 1 : 4;
    d << "SITE" << s << "\n" << s << "\n" << nfd << "\n";
    for (int f = 0; f < nfd; ++f)
      d << "0 0 100 0.05 " << periods[f] << "\n100 0.05 0 0\n0 0 45 2\n-135 2 0 0\n0 0 0 0 0 0.05\n";
  }
  return d.str();
}

struct Prepared {
  ScratchDir dir;
  RunResult result;
  std::vector<std::string> listing;
};

void run_inversion(Prepared& p, const std::vector<std::string>& control, const std::string& data) {
  write_file(p.dir.path() / "in2dmt", deck_text());
  write_file(p.dir.path() / "i2mtpr", joined(control));
  write_file(p.dir.path() / "datinmt", data);
  p.result = run_kf2d(p.dir.path());
  p.listing = read_lines(p.dir.path() / "ot2dmt");
}

int count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

const std::string kMediaLine = "NUMBER OF MEDIA FOR INVERSION =     3";

TEST(InversionSetup, OneEvaluationUsesTheStationsAndFrequenciesOfTheData) {
  Prepared p;
  run_inversion(p, control_lines(), data_text(3));
  EXPECT_EQ(p.result.status, 0) << p.result.console;
  ASSERT_EQ(count(p.listing, kMediaLine), 1);
  EXPECT_EQ(count(p.listing, "MAX. ITERATIONS =  1, DESIRED RMSERR =   1.0"), 0);
  // Frequencies 2 and 3 of the data (1 s and 10 s), not the deck's.
  EXPECT_EQ(count(p.listing, "        FREQUENCY  1 OF  2 IS : 0.1000E+01"), 1);
  EXPECT_EQ(count(p.listing, "        FREQUENCY  2 OF  2 IS : 0.1000E+00"), 1);
  // Receivers: stations 1 and 3, the deck's node columns 2 and 6; a
  // half-space model of media all at 100 ohm-m.
  const std::string tail = "   0.1000E+03  45.00";
  const std::string first = "  1   2     -4000.0" + repeat("   1.00000   0.00000", 2) +
                            repeat("   0.00000", 4) + tail + "     -4000.0";
  const std::string second = "  2   6      4000.0" + repeat("   1.00000   0.00000", 2) +
                             repeat("   0.00000", 4) + tail + "      4000.0";
  EXPECT_EQ(count(p.listing, first), 4);  // two frequencies, two modes
  EXPECT_EQ(count(p.listing, second), 4);
  EXPECT_FALSE(has_line_starting(p.listing, "  3 "));
}

TEST(InversionSetup, IteratingRunListsTheSettings) {
  Prepared p;
  std::vector<std::string> control = control_lines("3 2 0 0");
  control[6] = "1 1.0";
  run_inversion(p, control, data_text(3));
  const auto it = std::find(p.listing.begin(), p.listing.end(), kMediaLine);
  ASSERT_NE(it, p.listing.end());
  const std::vector<std::string> expected = {
      kMediaLine, "", "MAX. ITERATIONS =  3, DESIRED RMSERR =   1.0", "",
      "A PRIORI DAMPING =    0.5000, STEP LIMIT (LOG10) =    0.2000", "",
      "DATA SUBSETS INCLUDED (TE,TM,HZ): 1 1 1 1 0 0", "", "STATIONS INCLUDED IN INVERSION:", "",
      "   1   3"};
  ASSERT_GE(p.listing.end() - it, static_cast<long>(expected.size()));
  EXPECT_EQ(std::vector<std::string>(it, it + static_cast<long>(expected.size())), expected);
}

TEST(InversionSetup, IgenTwoWritesI2prtsAndEndsNormally) {
  Prepared p;
  // Generation: six one-column media in the first row, ICMIN 1, ICMAX 7.
  run_inversion(p, {"1 2 0 2", "1.0 0.5 2.0 3", "1 1 1 1 0 0", "0.5 10 0.5 10 0.1 0.1",
                    "2 3 1.0 10000 1.0", "2 1 3", "1 6 1 7", "1 2 3 4 5 6 6", "5", "8"},
                data_text(3));
  EXPECT_EQ(p.result.status, 0) << p.result.console;
  EXPECT_EQ(p.result.console, "");
  const std::vector<std::string> rows = read_lines(p.dir.path() / "i2prts");
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows[0], "   1   2   0   0");
  EXPECT_EQ(rows[7], "    1    6       0.0    1       6");
  EXPECT_EQ(count(p.listing, kMediaLine), 0);
  EXPECT_FALSE(has_line_starting(p.listing, "        FREQUENCY"));
  EXPECT_FALSE(has_line_starting(p.listing, "LEFT LAYERING"));
}

TEST(InversionSetup, StartingValueMismatchEndsTheRunWithFailure) {
  Prepared p;
  std::vector<std::string> control = control_lines("1 2 1 0");
  control.insert(control.end(), {"1", "1 2 2", "50 60"});
  run_inversion(p, control, data_text(3));
  EXPECT_NE(p.result.status, 0);
  EXPECT_EQ(p.result.console, " AT PARAMETER ROW  1 NERP MISMATCH:    2   1\n");
  EXPECT_EQ(count(p.listing, kMediaLine), 0);
  EXPECT_FALSE(has_line_starting(p.listing, "        FREQUENCY"));
}

TEST(InversionSetup, SubsetsThatDoNotFitTheModesEndTheRunWithFailure) {
  Prepared p;
  run_inversion(p, control_lines("5 2 0 0", "0 0 0 0 0 0"), data_text(3));
  EXPECT_NE(p.result.status, 0);
  EXPECT_EQ(p.result.console, "\n  ALL NIOP ARE ZERO: NO DATA BEING INVERTED!\n");
  ASSERT_GE(p.listing.size(), 2u);
  EXPECT_EQ(p.listing.back(), "  ALL NIOP ARE ZERO: NO DATA BEING INVERTED!");
  EXPECT_EQ(count(p.listing, kMediaLine), 0);
}

struct BadInput {
  std::vector<std::string> control;
  std::string data;
  std::string error;  // start of the error record
};

class UnusableInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(UnusableInput, EndsTheRunWithAMessageAndFailure) {
  Prepared p;
  run_inversion(p, GetParam().control, GetParam().data);
  EXPECT_NE(p.result.status, 0);
  EXPECT_TRUE(has_line_starting(p.listing, "  ERROR: " + GetParam().error)) << p.result.console;
  EXPECT_NE(p.result.console.find("  ERROR: " + GetParam().error), std::string::npos)
      << p.result.console;
  EXPECT_FALSE(has_line_starting(p.listing, "        FREQUENCY"));
}

std::vector<std::string> with_line(int i, const std::string& text) {
  std::vector<std::string> c = control_lines();
  c[static_cast<std::size_t>(i)] = text;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableInput,
    ::testing::Values(BadInput{with_line(8, "1 4 7"), data_text(3), "i2mtpr: parameter row 1: ICEND = 7"},
                      BadInput{with_line(5, "2 1 4"), data_text(3), "i2mtpr: station ISTI(2) = 4"},
                      BadInput{with_line(9, "1 2"), data_text(3), "i2mtpr: parameter row 1: medium 2 has class 2"},
                      BadInput{control_lines(), data_text(3, 3), "datinmt: station 3 has no frequency in IFMIN..IFMAX = 2..3"},
                      BadInput{control_lines(), data_text(2), "datinmt: station 3 is to be inverted"}));

TEST(InversionSetup, MissingControlFileEndsTheRunWithFailure) {
  ScratchDir dir;
  write_file(dir.path() / "in2dmt", deck_text());
  const RunResult r = run_kf2d(dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("i2mtpr"), std::string::npos) << r.console;
}

}  // namespace
}  // namespace kf2d::testing
