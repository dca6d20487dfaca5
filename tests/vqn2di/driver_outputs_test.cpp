// Iteration file names, the iteration file records and the rms log line,
// from prepared arrays.  Expected records are derived by hand from the
// layouts; the numeric fields were checked with gfortran (same layouts and
// values), except where gfortran leaves out the blanks of an nX met after the
// last value ("(5X)" alone, and the 1X before an unused F or E descriptor):
// this system writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "driver_fixture.h"
#include "vqn2di/driver/iteration_name.h"
#include "vqn2di/driver/outputs.h"

namespace vqn2di {
namespace {

using testing::DriverUnits;
using testing::ScratchDir;

struct NameCase {
  std::string modfil;
  int iter;
  std::optional<std::string> name;
};

TEST(DriverOutputs, IterationFileNames) {
  const std::string base30(30, 'a');
  const NameCase cases[] = {
      {"m1.mod", 0, "m1_000.rit"},
      {"m1.mod", 7, "m1_007.rit"},
      {"m1.mod", 123, "m1_123.rit"},
      {"m1.mod.old", 12, "m1_012.rit"},  // the first ".mod" only
      {"dir/x.mod", 3, "dir/x_003.rit"},
      {"a.mod", 0, "a_000.rit"},
      {"model", 0, std::nullopt},        // no ".mod"
      {".mod", 0, std::nullopt},         // ".mod" at the start
      {"m1.mod", 1000, "m1_1000.rit"},   // past three digits: all digits kept
      {base30 + ".mod", 5, base30 + "_005.rit"},  // long names are not cut
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(iteration_file_name(c.modfil, c.iter), c.name) << c.modfil << " " << c.iter;
}

// A prepared accepted model: 20 columns, 2 rows, TM stations at columns 3
// and 7, periods 1 and 10.
struct Prepared {
  Settings s;
  Grid grid;
  Model model;
  DataTables data;
  Evaluation eval;
  AcceptedIteration it;

  explicit Prepared(const std::string& modfil) {
    s.mode = 'm';
    s.modfil = modfil;
    grid.ny = 20;
    grid.nz = 2;
    grid.dy.assign(20, 1000.0f);
    grid.dz.assign(2, 10.0f);
    grid.dz(2) = 20.0f;
    grid.itop.assign(20, 1);
    model.rho.assign(2, 20, 100.0f);
    model.rho(2, 16) = 3.0f;
    model.rho(1, 20) = 0.5f;
    data.nsta = 2;
    data.stalst.vec() = {3, 7};
    data.nper = 2;
    data.perlst.vec() = {1.0f, 10.0f};
    data.tm.resize(2, 2);
    data.te.resize(2, 2);
    data.tm.present(1, 1) = 1;  // station 1 (column 3) at period 1
    data.tm.present(2, 2) = 1;  // station 2 (column 7) at period 10
    data.tmfile.nsite = 2;
    data.tmfile.sites.assign(2);
    data.tmfile.map.vec() = {7, 3};  // site 1 is at column 7, site 2 at column 3
    data.tmfile.sites(1).sfac = 0.0f;  // a zero factor counts as 1
    data.tmfile.sites(1).nfreq = 1;
    data.tmfile.sites(1).period.vec() = {10.0f};
    data.tmfile.sites(2).sfac = 2.0f;
    data.tmfile.sites(2).nfreq = 1;
    data.tmfile.sites(2).period.vec() = {1.0f};
    data.chi2des = 40.0f;
    eval.tmcalc.assign(2, 2);
    eval.tmcalc(1, 1) = {200.0f, 45.0f};
    eval.tmcalc(2, 2) = {31.25f, 60.5f};
    it.iter = 0;
    it.rms = 1.5f;
    it.chi = 90.0f;
  }
};

TEST(DriverOutputs, IterationFileRecords) {
  ScratchDir dir;
  DriverUnits u(dir);
  Prepared m(dir.file("m1.mod.old"));
  ASSERT_EQ(write_iteration_file(u.io(), m.s, m.grid, m.model, m.data, m.eval, m.it), 0);
  const auto r = testing::read_lines(dir.file("m1_000.rit"));
  const std::string dy10 = [] {
    std::string s;
    for (int k = 0; k < 10; ++k) s += "    1000.0";
    return s;
  }();
  const std::string row100 = [](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += "  2.00";
    return s;
  }(15);
  std::vector<std::string> expected = {
      dir.file("m1.mod"),
      "",  // free format: checked below
      "    3    7",
      dy10,
      dy10,
      // A record with fewer values than its group ends with the 1X that
      // precedes the next, unused value descriptor: a trailing blank.
      "      10.0      20.0 ",
      row100,
      row100,
      "     ",
      "  2.00  2.00  2.00  2.00 -0.30 ",
      "  0.48  2.00  2.00  2.00  2.00 ",
      "     ",
      "m",
      "    2",
      "site  1",
      // TM: 200 over the factor 2 of site 2 (the site at column 3); no TE.
      " 0.1000E+01 0.1000E+03 0.4500E+02 0.0000E+00 -.9999E+03",
      " 0.1000E+02 0.0000E+00 -.9999E+03 0.0000E+00 -.9999E+03",
      "site  2",
      " 0.1000E+01 0.0000E+00 -.9999E+03 0.0000E+00 -.9999E+03",
      // Site 1 at column 7 has factor 0, taken as 1.
      " 0.1000E+02 0.3125E+02 0.6050E+02 0.0000E+00 -.9999E+03",
      "",  // free format: checked below
      " rms, chisq error for previous iteration:       0.00 0.0000E+00",
      "",
      " desired chi square for model: 0.4000E+02",
      " rms, chisq error for current iteration:       1.50 0.9000E+02",
  };
  ASSERT_EQ(r.size(), expected.size());
  for (std::size_t n = 0; n < r.size(); ++n) {
    if (n == 1 || n == 20) continue;
    EXPECT_EQ(r[n], expected[n]) << "record " << n + 1;
  }
  std::istringstream sizes(r[1]);
  int ny = 0, nz = 0, nsta = 0;
  sizes >> ny >> nz >> nsta;
  EXPECT_EQ(ny, 20);
  EXPECT_EQ(nz, 2);
  EXPECT_EQ(nsta, 2);
  testing::expect_echo(r[20], "iteration # =", "0");
  EXPECT_TRUE(u.screen().empty());
}

TEST(DriverOutputs, NoModInTheNameWritesTheMessageAndNoFile) {
  ScratchDir dir;
  DriverUnits u(dir);
  Prepared m(dir.file("model"));
  EXPECT_EQ(write_iteration_file(u.io(), m.s, m.grid, m.model, m.data, m.eval, m.it), -1);
  ASSERT_EQ(u.screen().size(), 1u);
  testing::expect_echo(u.screen()[0], "Error generating iteration file name", "");
  EXPECT_EQ(u.log(), u.screen());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator{}),
            1);  // only the run log
}

TEST(DriverOutputs, RmsLogLine) {
  ScratchDir dir;
  DriverUnits u(dir);
  u.units().open(kRmsLogUnit, dir.file("zhb_ITER_rms.log"), textio::Role::CreateOrReplace);
  AcceptedIteration it;
  it.iter = 0;
  it.rms = 1.5f;
  it.chi = 20.25f;
  write_rms_line(u.io(), it, 16.0f);
  it.iter = 7;
  it.rms = 0.98765f;
  it.chi = 1234.5678f;
  write_rms_line(u.io(), it, 40.0f);
  u.units().close(kRmsLogUnit);
  EXPECT_EQ(testing::read_lines(dir.file("zhb_ITER_rms.log")),
            (std::vector<std::string>{
                " ITER =  0, RMSERR =  0.1500E+01, Chi2 =  0.2025E+02 (   0.1600E+02 )",
                " ITER =  7, RMSERR =  0.9876E+00, Chi2 =  0.1235E+04 (   0.4000E+02 )"}));
}

}  // namespace
}  // namespace vqn2di
