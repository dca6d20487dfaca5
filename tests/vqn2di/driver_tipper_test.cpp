// The tipper data file of --tipper: its sites and periods moved to the
// tables of the TE and TM data, the missing mark, the data count, the
// iteration-file records, and the checks with their messages.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "tests/vqn2di/test_models.h"
#include "vqn2di/driver/data_files.h"
#include "vqn2di/driver/outputs.h"
#include "vqn2di/driver/station_tables.h"
#include "vqn2di/driver/tipper_file.h"

namespace vqn2di {
namespace {

using testing::DriverUnits;
using testing::ScratchDir;

// A TE data file with one site per column of `columns` at periods 1, 10
// and 100 s, its mapping records, and the tables built in mode `mode` (the
// TM file, in mode b, the same).  Then the tipper file `tipper` is read.
struct TipperRun {
  // Owns the scratch files the run writes; declared first so it exists before u, which is built
  // from it.
  ScratchDir dir;
  DriverUnits u;
  Settings s;
  Grid grid;
  DataTables data;

  // An empty itop gives nine columns whose top is row 1.
  TipperRun(const std::string& tipper, char mode = 'e', std::vector<int> itop = {})
      : u(dir, mapping() + (mode == 'b' ? mapping() : "")) {
    s.mode = mode;
    const std::string site = "3 1.0\n1 (100.,-45.) 0.05 0.025\n10 (100.,-45.) 0.05 0.025\n"
                             "100 (100.,-45.) 0.05 0.025\n";
    // Both files have three sites, each with the periods 1, 10 and 100 s; only the selected ones
    // are read.
    s.tmfil = dir.write("tm.dat", "3\n" + site + site + site);
    s.tefil = dir.write("te.dat", "3\n" + site + site + site);
    if (itop.empty()) itop.assign(9, 1);
    // Nine 500 m columns over six 100 m rows.
    grid = testing::make_grid(std::vector<float>(9, 500.0f), std::vector<float>(6, 100.0f), itop);
    // Data are read, then mapped to columns, then tabled, all before the tipper file, whose sites
    // and periods are checked against these tables; count_data comes last so the tipper data enter
    // ndata.
    if (tm_selected(mode)) read_data_file(u.io(), kTM, s.tmfil, 0.0f, data.tmfile);
    if (te_selected(mode)) read_data_file(u.io(), kTE, s.tefil, 0.0f, data.tefile);
    if (tm_selected(mode)) map_stations(u.io(), kTM, grid.ny, data.tmfile);
    if (te_selected(mode)) map_stations(u.io(), kTE, grid.ny, data.tefile);
    build_tables(u.io(), s, data);
    read_tipper_file(u.io(), s, dir.write("tip.dat", tipper), grid, data);
    count_data(u.io(), s, data);
  }
  static std::string mapping() { return "3\n5\n7\n"; }
};

// Column 5 appears as two sites, and its 1 s record carries the -999.9 imaginary part that marks
// it missing.
TEST(DriverTipper, DataMoveToTheirPeriodAndStation) {
  TipperRun r("3\n"
              "5 3\n10 (0.12,-0.03) 0.02 0.03\n1 (0.0,-999.9) 0.02 0.02\n100 (-0.05,0.08) 0.04 0.05\n"
              "7 1\n1 (0.3,0.4) 0.1 0.1\n"
              "5 1\n100 (0.5,0.6) 0.2 0.2\n");
  const DataTables& d = r.data;
  ASSERT_TRUE(d.tipper);
  ASSERT_EQ(d.tipfile.nsite, 3);
  EXPECT_EQ(d.tipfile.sites(1).column, 5);
  // The second record of the first site is held as the missing mark, not as its value.
  EXPECT_EQ(d.tipfile.sites(1).value(2), kMissingTipper);
  // Stations 3, 5, 7 (p = 1, 2, 3), periods 1, 10, 100 (q = 1, 2, 3).
  EXPECT_EQ(d.tip.present.vec(), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 0, 0}));
  // Each of the three periods holds a present datum: 1 s at station 3, 10 s and 100 s at station
  // 2.
  EXPECT_EQ(d.tip.used.vec(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(d.tip.obs(2, 2), std::complex<float>(0.12f, -0.03f));
  EXPECT_EQ(d.tip.err_re(2, 2), 0.02f);
  EXPECT_EQ(d.tip.err_im(2, 2), 0.03f);
  EXPECT_EQ(d.tip.obs(1, 3), std::complex<float>(0.3f, 0.4f));
  // The later site's datum at column 5 and 100 s replaces the earlier one.
  EXPECT_EQ(d.tip.obs(3, 2), std::complex<float>(0.5f, 0.6f));
  EXPECT_EQ(d.tip.err_re(3, 2), 0.2f);
  // TE: 9 data, tipper: 3 (the missing one left out), two each.
  EXPECT_EQ(d.ndata, 24);
  EXPECT_EQ(d.chi2des, 24.0f);
}

TEST(DriverTipper, IterationRecordsCarryTheTipperOnlyWithTheOption) {
  // One site at column 5 with a 10 s datum and a missing 1 s datum; 100 s has no record.
  TipperRun r("1\n5 2\n10 (0.12,-0.03) 0.02 0.03\n1 (0.0,-999.9) 0.02 0.02\n");
  Model model;
  model.rho.assign(r.grid.nz, r.grid.ny, 100.0f);
  r.s.modfil = "run.mod";
  Evaluation ev;
  ev.tecalc.assign(r.data.nper, r.data.nsta, {98.0f, -44.0f});
  ev.tipcalc.assign(r.data.nper, r.data.nsta, {0.125f, -0.25f});
  AcceptedIteration it;
  const std::string name = r.dir.file("run.mod");
  r.s.modfil = name;
  ASSERT_EQ(write_iteration_file(r.u.io(), r.s, r.grid, model, r.data, ev, it), 0);
  // Closing the units before reading back makes sure the written records are complete.
  r.u.units().close_all();
  const auto lines = testing::read_lines(r.dir.file("run_000.rit"));
  // Station 2 (column 5): its tipper at 10 s, none at 1 and 100 s.
  std::vector<std::string> records;
  // Takes the three records after the header of station 2, one per period in the order 1, 10, 100
  // s.
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k] == "site  2")
      records.assign(lines.begin() + std::ptrdiff_t(k) + 1, lines.begin() + std::ptrdiff_t(k) + 4);
  ASSERT_EQ(records.size(), 3u);
  // With the option each record gains two values: at 1 s, where the datum is missing, the pair 0
  // and -999.9; at 10 s, the computed tipper 0.125, -0.25.
  EXPECT_EQ(records[0],
            " 0.1000E+01 0.0000E+00 -.9999E+03 0.9800E+02 -.4400E+02 0.0000E+00 -.9999E+03");
  EXPECT_EQ(records[1],
            " 0.1000E+02 0.0000E+00 -.9999E+03 0.9800E+02 -.4400E+02 0.1250E+00 -.2500E+00");

  // Without the option the same records have five values.
  r.data.tipper = false;
  ASSERT_EQ(write_iteration_file(r.u.io(), r.s, r.grid, model, r.data, ev, it), 0);
  r.u.units().close_all();
  for (const std::string& line : testing::read_lines(r.dir.file("run_000.rit"))) {
    // A prefix test: only the 10 s record is checked.
    if (line.rfind(" 0.1000E+02", 0) == 0) {
      EXPECT_EQ(line, " 0.1000E+02 0.0000E+00 -.9999E+03 0.9800E+02 -.4400E+02");
    }
  }
}

// One malformed tipper file, the words its last message must contain, and the mode and surface it
// runs with.
struct BadTipper {
  const char* name;
  std::string tipper;
  std::string phrase;  // in the last message
  char mode = 'e';
  std::vector<int> itop = {};
};

class DriverTipperErrors : public ::testing::TestWithParam<BadTipper> {};

// Repeats TipperRun's steps for one data file only (TE when the mode selects it, TM otherwise),
// then reads the bad tipper file.
TEST_P(DriverTipperErrors, EndTheRunWithAMessageNamingTheFile) {
  const BadTipper& c = GetParam();
  ScratchDir dir;
  DriverUnits u(dir, TipperRun::mapping() + (c.mode == 'b' ? TipperRun::mapping() : ""));
  Settings s;
  s.mode = c.mode;
  const std::string site = "3 1.0\n1 (100.,-45.) 0.05 0.025\n10 (100.,-45.) 0.05 0.025\n"
                           "100 (100.,-45.) 0.05 0.025\n";
  DataTables data;
  const Grid grid = testing::make_grid(std::vector<float>(9, 500.0f),
                                       std::vector<float>(6, 100.0f),
                                       c.itop.empty() ? std::vector<int>(9, 1) : c.itop);
  const std::string tip = dir.write("tip.dat", c.tipper);
  // A RunFailed from the data file steps would also pass here; the checks on the last message's
  // text are what tie the failure to the tipper file.
  EXPECT_THROW(
      {
        if (te_selected(c.mode)) {
          s.tefil = dir.write("te.dat", "3\n" + site + site + site);
          read_data_file(u.io(), kTE, s.tefil, 0.0f, data.tefile);
          map_stations(u.io(), kTE, grid.ny, data.tefile);
        } else {
          s.tmfil = dir.write("tm.dat", "3\n" + site + site + site);
          read_data_file(u.io(), kTM, s.tmfil, 0.0f, data.tmfile);
          map_stations(u.io(), kTM, grid.ny, data.tmfile);
        }
        build_tables(u.io(), s, data);
        read_tipper_file(u.io(), s, tip, grid, data);
      },
      RunFailed);
  const auto lines = u.screen();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(c.phrase), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("tipper data file"), std::string::npos) << lines.back();
  // The same message is also the log's last line.
  EXPECT_EQ(u.log().back(), lines.back());
}

// For example, one("1 (0.1,0.1) 0.02 0.02", 4) gives "1\n4 1\n1 (0.1,0.1) 0.02 0.02\n": one site,
// at that column, with one record.
std::string one(const std::string& record, int column = 5) {
  return "1\n" + std::to_string(column) + " 1\n" + record + "\n";
}

// n sites, all at column 5, with one 1 s record each; 17 is one more than the limit named in the
// message.
std::string many_sites(int n) {
  std::string t = std::to_string(n) + "\n";
  for (int k = 0; k < n; ++k) t += "5 1\n1 (0.1,0.1) 0.02 0.02\n";
  return t;
}

// These cases use the TipperRun layout. Column 4 lies between the stations 3, 5 and 7, and column
// 12 is past the nine columns. A top at row 6 of six rows puts column 5 on the basement. A 2 s
// period is none of 1, 10 and 100 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverTipperErrors,
    ::testing::Values(
        BadTipper{"mode_m", one("1 (0.1,0.1) 0.02 0.02"), "option --tipper", 'm'},
        BadTipper{"column_not_a_station", one("1 (0.1,0.1) 0.02 0.02", 4),
                  "Column 4 of tipper site 1 is not a station"},
        BadTipper{"column_outside", one("1 (0.1,0.1) 0.02 0.02", 12), "outside 1 .. 9"},
        BadTipper{"column_on_basement", one("1 (0.1,0.1) 0.02 0.02"), "on the basement", 'e',
                  {1, 1, 1, 1, 6, 1, 1, 1, 1}},
        BadTipper{"period_not_in_data", one("2 (0.1,0.1) 0.02 0.02"),
                  "of record 1 of tipper site 1 is not a period of the TE or TM data file"},
        BadTipper{"period_zero", one("0 (0.1,0.1) 0.02 0.02"), "of record 1 of tipper site 1 is outside 1e-6 .. 1e6 s"},
        BadTipper{"re_too_large", one("1 (12.5,0.1) 0.02 0.02"), "Re Tzy 12.5000000 of record 1 of tipper site 1 is outside -10 .. 10"},
        BadTipper{"im_nan", one("1 (0.1,nan) 0.02 0.02"), "Im Tzy NaN of record 1"},
        BadTipper{"zero_error", one("1 (0.1,0.1) 0 0.02"), "are not positive"},
        BadTipper{"missing_needs_errors", one("1 (0.0,-999.9) 0.02 -1"), "are not positive"},
        BadTipper{"no_parentheses", one("1 0.1 0.1 0.02 0.02"), "must read: period (re,im)"},
        BadTipper{"nsite_text", "x\n", " reading tipper data file: "},
        BadTipper{"site_eof", "2\n5 1\n1 (0.1,0.1) 0.02 0.02\n", " reading tipper data file: "},
        BadTipper{"sites17", many_sites(17), "at most 16 sites per data file; found 17"},
        BadTipper{"negative_periods", "1\n5 -1\n", "Number of periods -1 of tipper site 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vqn2di
