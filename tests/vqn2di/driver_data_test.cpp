// The data files: floors, factor, transformed pair; station mapping; union
// station and period lists; the tables and the data count; the checks.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <sstream>

#include "driver_fixture.h"
#include "vqn2di/driver/data_files.h"
#include "vqn2di/driver/station_tables.h"

namespace vqn2di {
namespace {

using testing::DriverUnits;
using testing::ScratchDir;

// Builds a float from its exact bit pattern, so the checks below can demand the same last bit as
// the reference values.
float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// A data file of sites, each given as its factor and its period records.
struct Site {
  // Written after the record count on each site's header line.
  float sfac;
  std::vector<std::string> records;
};

// Gives the layout read_data_file expects: the site count, then for each site a line "records
// sfac" and its records; one site of factor 1 with one record r gives "1\n1 1\nr\n".
std::string data_text(const std::vector<Site>& sites) {
  std::ostringstream d;
  d << sites.size() << "\n";
  for (const Site& s : sites) {
    d << s.records.size() << " " << s.sfac << "\n";
    for (const std::string& r : s.records) d << r << "\n";
  }
  return d.str();
}

// One period record with a plain datum.
std::string rec(const std::string& period) { return period + " (100.,45.) 0.1 0.1"; }

TEST(DriverData, FloorsFactorAndTransformedPair) {
  ScratchDir dir;
  DriverUnits u(dir);
  const std::string name =
      dir.write("tm.dat", data_text({{1.0f, {"100 (50.,45.) 0.01 0.001", "10 (100.,-30.) 0.2 0.3"}},
                                     {2.0f, {"100 (100.,45.) 0.01 0.001"}}}));
  ModeFile file;
  // The floor passed is 5 x 0.01, the 5 % that the comment below refers to.
  read_data_file(u.io(), kTM, name, 5.0f * 0.01f, file);
  ASSERT_EQ(file.nsite, 2);
  const SiteData& s1 = file.sites(1);
  ASSERT_EQ(s1.nfreq, 2);
  EXPECT_EQ(s1.period(1), 100.0f);
  // e1 0.01 raised to the 5 % floor, e2 0.001 raised to half of it and
  // doubled; gfortran gives Z'3B23D709' (2.499999711E-03) for both.
  EXPECT_EQ(s1.vrho(1), from_bits(0x3B23D709u));
  EXPECT_EQ(s1.vphi(1), from_bits(0x3B23D709u));
  EXPECT_NEAR(s1.vrho(1), 0.0025f, 1e-9f);
  // (45 + 45 + 90) x 0.017453225 = 3.1415806 in single precision (Z'40490FA8').
  EXPECT_EQ(s1.trans(1).imag(), from_bits(0x40490FA8u));
  EXPECT_EQ(s1.trans(1).imag(), 3.1415806f);
  EXPECT_EQ(s1.raw(1), std::complex<float>(50.0f, 45.0f));
  EXPECT_EQ(s1.trans(1).real(), 50.0f);
  // Errors above the floors stay: 0.2^2 and (2 x 0.3)^2.
  EXPECT_EQ(s1.vrho(2), 0.2f * 0.2f);
  EXPECT_EQ(s1.vphi(2), 0.6f * 0.6f);
  EXPECT_EQ(s1.trans(2).imag(), 30.0f * 0.017453225f);
  // sfac = 2 doubles the apparent resistivity of both pairs.
  EXPECT_EQ(file.sites(2).raw(1).real(), 200.0f);
  EXPECT_EQ(file.sites(2).trans(1).real(), 200.0f);
  EXPECT_EQ(file.sites(2).sfac, 2.0f);
}

// Reads TM and TE files with mapping records and builds the tables.
struct TwoFiles {
  // dir is declared before u because u is built on it with the mapping text, and members construct
  // in declaration order.
  ScratchDir dir;
  DriverUnits u;
  Settings s;
  DataTables data;

  TwoFiles(const std::vector<Site>& tm, const std::vector<Site>& te, const std::string& mapping,
           int ny, char mode = 'b')
      : u(dir, mapping) {
    s.mode = mode;
    s.tmfil = dir.write("tm.dat", data_text(tm));
    s.tefil = dir.write("te.dat", data_text(te));
    // Files are read, then mapped to station columns, before the tables and the count are built;
    // the zero floor keeps every given error as it stands.
    if (tm_selected(mode)) read_data_file(u.io(), kTM, s.tmfil, 0.0f, data.tmfile);
    if (te_selected(mode)) read_data_file(u.io(), kTE, s.tefil, 0.0f, data.tefile);
    if (tm_selected(mode)) map_stations(u.io(), kTM, ny, data.tmfile);
    if (te_selected(mode)) map_stations(u.io(), kTE, ny, data.tefile);
    build_tables(u.io(), s, data);
    count_data(u.io(), s, data);
  }
};

TEST(DriverData, UnionStationListAndTables) {
  TwoFiles f({{1, {rec("1")}}, {1, {rec("1"), rec("2")}}, {1, {rec("4")}}},
             {{1, {rec("2")}}, {1, {rec("1")}}, {1, {rec("8")}}}, "14\n5\n9\n20\n9\n14\n", 20);
  // Union of the columns of both files, sorted: TM maps its sites to 14, 5, 9 and TE to 20, 9, 14,
  // giving 5, 9, 14, 20, so column 14 is station 3.
  ASSERT_EQ(f.data.nsta, 4);
  EXPECT_EQ(f.data.stalst.vec(), (std::vector<int>{5, 9, 14, 20}));
  ASSERT_EQ(f.data.nper, 4);
  EXPECT_EQ(f.data.perlst.vec(), (std::vector<float>{1, 2, 4, 8}));
  // TM site 1 (column 14, station 3) at period 1; TM site 2 (column 5,
  // station 1) at periods 1 and 2; TE site 3 (column 14) at period 8.
  EXPECT_EQ(f.data.tm.present(1, 3), 1);
  EXPECT_EQ(f.data.tm.present(1, 1), 1);
  EXPECT_EQ(f.data.tm.present(2, 1), 1);
  EXPECT_EQ(f.data.tm.present(3, 2), 1);
  EXPECT_EQ(f.data.te.present(2, 4), 1);
  EXPECT_EQ(f.data.te.present(1, 2), 1);
  EXPECT_EQ(f.data.te.present(4, 3), 1);
  int tm_count = 0, te_count = 0;
  for (int v : f.data.tm.present.vec()) tm_count += v;
  for (int v : f.data.te.present.vec()) te_count += v;
  EXPECT_EQ(tm_count, 4);
  EXPECT_EQ(te_count, 3);
  // used marks the periods at which a mode has any datum: TM has periods 1, 2 and 4, TE has 1, 2
  // and 8.
  EXPECT_EQ(f.data.tm.used.vec(), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(f.data.te.used.vec(), (std::vector<int>{1, 1, 0, 1}));
  // Seven data, four TM and three TE, at two values each give 14; the desired chi-squared equals
  // that count.
  EXPECT_EQ(f.data.ndata, 14);
  EXPECT_EQ(f.data.chi2des, 14.0f);
  EXPECT_EQ(f.data.tm.raw(1, 3), std::complex<float>(100.0f, 45.0f));
  EXPECT_EQ(f.data.tm.vrho(1, 3), 0.1f * 0.1f);

  // Mapping echo: title, then the columns, TM then TE, on both outputs.
  const auto screen = f.u.screen();
  // Four lines: a title and a column line for each mode.
  ASSERT_EQ(screen.size(), 4u);
  testing::expect_echo(screen[0], "Block # corresponding to obs TM mode values:", "");
  std::istringstream cols(screen[1]);
  std::vector<int> tm_cols{std::istream_iterator<int>(cols), {}};
  EXPECT_EQ(tm_cols, (std::vector<int>{14, 5, 9}));
  testing::expect_echo(screen[2], "Block # corresponding to obs TE mode values:", "");
  EXPECT_EQ(f.u.log(), screen);
}

TEST(DriverData, PeriodsDifferingInTheirLastBitAreDistinct) {
  // 10.000001 rounds to the single-precision neighbour of 10 (Z'41200001').
  TwoFiles f({{1, {rec("10.0")}}}, {{1, {rec("10.000001"), rec("10.0")}}}, "", 1);
  ASSERT_EQ(f.data.nper, 2);
  EXPECT_EQ(f.data.perlst(1), 10.0f);
  EXPECT_EQ(f.data.perlst(2), from_bits(0x41200001u));
  EXPECT_EQ(f.data.nsta, 1);
  // One TM datum and two TE data, two values each, give 6.
  EXPECT_EQ(f.data.ndata, 6);
}

TEST(DriverData, OneSiteOnePeriodAndIdentityMapping) {
  // An empty mapping gives each site its own column, 1 to 3, and the echo prints those.
  TwoFiles f({{1, {rec("3")}}, {1, {rec("3")}}, {1, {rec("3")}}}, {}, "", 3, 'm');
  EXPECT_EQ(f.data.stalst.vec(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(f.data.perlst.vec(), (std::vector<float>{3}));
  std::istringstream cols(f.u.screen()[1]);
  std::vector<int> printed{std::istream_iterator<int>(cols), {}};
  EXPECT_EQ(printed, (std::vector<int>{1, 2, 3}));
}

TEST(DriverData, FirstSiteIsCopiedWithoutComparisonAndRepeatsKeepTheLastRecord) {
  TwoFiles f({{1, {"5 (10.,10.) 0.1 0.1", "5 (20.,20.) 0.1 0.1"}}}, {}, "", 1, 'm');
  ASSERT_EQ(f.data.nper, 2);  // both copies of period 5 are in the list
  EXPECT_EQ(f.data.tm.present(1, 1), 1);
  // Two period slots exist but only the first holds the datum, and it comes from the later record
  // (20, 20).
  EXPECT_EQ(f.data.tm.present(2, 1), 0);
  EXPECT_EQ(f.data.tm.raw(1, 1), std::complex<float>(20.0f, 20.0f));
  // The tables hold one datum: the count follows the tables.
  EXPECT_EQ(f.data.ndata, 2);
}

TEST(DriverData, ZeroApparentResistivityIsAMissingDatum) {
  // Period 2 of the only TM site has a zero apparent resistivity: the period
  // stays in the list but holds no datum, is not solved and is not counted.
  TwoFiles f({{1, {rec("1"), "2 (0.,45.) 0.1 0.1", rec("4")}}}, {}, "", 1, 'm');
  ASSERT_EQ(f.data.nper, 3);
  EXPECT_EQ(f.data.tm.present(1, 1), 1);
  EXPECT_EQ(f.data.tm.present(2, 1), 0);
  EXPECT_EQ(f.data.tm.present(3, 1), 1);
  EXPECT_EQ(f.data.tm.used.vec(), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(f.data.ndata, 4);
}

TEST(DriverData, SiteAtFindsTheSiteWhoseDatumIsHeld) {
  // Both sites map to column 7; period 1 is held by site 1 and period 2 by site 2, and no site
  // maps to column 8, giving 0.
  TwoFiles f({{2, {rec("1")}}, {3, {rec("2")}}}, {}, "7\n7\n", 9, 'm');
  EXPECT_EQ(site_at(f.data.tmfile, 7, 1.0f), 1);
  EXPECT_EQ(site_at(f.data.tmfile, 7, 2.0f), 2);
  EXPECT_EQ(site_at(f.data.tmfile, 8, 2.0f), 0);
}

struct BadData {
  // Used as the name of the test instance.
  const char* name;
  std::string tm;  // TM file text
  std::string te;  // TE file text ("" when TM only)
  std::string mapping;
  int ny;
  // Text that must appear in the last line shown on screen.
  std::string phrase;
};

class DriverDataErrors : public ::testing::TestWithParam<BadData> {};

TEST_P(DriverDataErrors, EndTheRunWithAMessage) {
  const BadData& c = GetParam();
  ScratchDir dir;
  DriverUnits u(dir, c.mapping);
  Settings s;
  // An empty TE text runs TM only; otherwise both modes are read.
  s.mode = c.te.empty() ? 'm' : 'b';
  s.tmfil = dir.write("tm.dat", c.tm);
  s.tefil = dir.write("te.dat", c.te);
  DataTables data;
  // The whole read sequence runs inside the check, so a stop at any of its steps counts.
  EXPECT_THROW(
      {
        read_data_file(u.io(), kTM, s.tmfil, 0.0f, data.tmfile);
        if (s.mode == 'b') read_data_file(u.io(), kTE, s.tefil, 0.0f, data.tefile);
        map_stations(u.io(), kTM, c.ny, data.tmfile);
        if (s.mode == 'b') map_stations(u.io(), kTE, c.ny, data.tefile);
        build_tables(u.io(), s, data);
        count_data(u.io(), s, data);
      },
      RunFailed);
  const auto screen = u.screen();
  ASSERT_FALSE(screen.empty());
  EXPECT_NE(screen.back().find(c.phrase), std::string::npos) << screen.back();
  // The message ending the run goes to the log as well as the screen.
  EXPECT_EQ(u.log().back(), screen.back());
}

std::vector<Site> sites(int n, int periods, int first_period = 1) {
  // Each site gets factor 1 and the periods first_period, first_period + 1, and so on.
  std::vector<Site> out(std::size_t(n), Site{1.0f, {}});
  for (Site& s : out)
    for (int k = 0; k < periods; ++k) s.records.push_back(rec(std::to_string(first_period + k)));
  return out;
}

std::string columns(int first, int n) {
  std::string m;
  // One station column per line, the mapping text format.
  for (int k = 0; k < n; ++k) m += std::to_string(first + k) + "\n";
  return m;
}

// nfm: periods 1 to 30 in TM and 31 to 35 in TE give 35 distinct periods; stations17: TM columns 1
// to 16 and TE column 17 give 17 distinct columns within ny 20; the column cases use ny 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverDataErrors,
    ::testing::Values(
        BadData{"sites17", data_text(sites(17, 1)), "", "", 17,
                "at most 16 sites per data file; found 17"},
        BadData{"sites40_identity", data_text(sites(40, 1)), "", "", 40,
                "at most 16 sites per data file; found 40"},
        BadData{"freqs35", data_text(sites(1, 35)), "", "", 1,
                "at most 34 periods per site; found 35 at site 1"},
        BadData{"nfm", data_text(sites(1, 30)), data_text(sites(1, 5, 31)), "", 1,
                "at most 34 distinct periods over both data files; found 35"},
        BadData{"no_parentheses", "1\n1 1.0\n100 50. 45. 0.01 0.001\n", "", "", 1,
                "in tm data file: "},
        BadData{"nsite_text", "x\n", "", "", 1, " reading tm data file: "},
        BadData{"site_counts_eof", "2\n1 1.0\n" + rec("1") + "\n", "", "", 2,
                " reading tm data file: "},
        BadData{"period_zero", data_text({{1, {rec("0")}}}), "", "", 1, "is not positive"},
        BadData{"negative_rho", data_text({{-1, {rec("1")}}}), "", "", 1, "is negative"},
        BadData{"zero_error", "1\n1 1.0\n1 (100.,45.) 0 0.1\n", "", "", 1,
                "are not positive"},
        BadData{"column0", data_text(sites(2, 1)), "", "0\n3\n", 5, "outside 1 .."},
        BadData{"column_beyond", data_text(sites(2, 1)), "", "1\n6\n", 5, "outside 1 .."},
        BadData{"stations17", data_text(sites(16, 1)), data_text(sites(1, 1)),
                columns(1, 16) + "17\n", 20,
                "at most 16 distinct station columns over both data files; found 17"},
        BadData{"no_data", "0\n", "", "", 1, "No data to invert"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverData, OpenFailureGivesStatusAndA123CharacterText) {
  ScratchDir dir;
  DriverUnits u(dir);
  ModeFile file;
  const std::string name = dir.file("none.dat");
  EXPECT_THROW(read_data_file(u.io(), kTE, name, 0.0f, file), RunFailed);
  const std::string line = u.screen().back();
  const std::size_t at = line.find(" opening te data file: " + name);
  ASSERT_NE(at, std::string::npos);
  // The part of the last screen line from the phrase to its end is 123 characters long.
  EXPECT_EQ(line.size() - at, 123u);
}

}  // namespace
}  // namespace vqn2di
