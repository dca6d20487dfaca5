// The model file: values and block forms, the TE air rows, the parameter
// count, the fixed-parameter file and the checks with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "driver_fixture.h"
#include "vqn2di/driver/model_file.h"

namespace vqn2di {
namespace {

using testing::DriverUnits;
using testing::ScratchDir;

// Builds one free-format record: n copies of value, each followed by a blank, then the newline.
// With n = 0 it gives an empty record.
std::string repeat(int n, const std::string& value) {
  std::string s;
  for (int k = 0; k < n; ++k) s += value + " ";
  return s + "\n";
}

// A model file: `rows` holds the body records between iflag and the three
// ignored records.
std::string model_text(int ny, int nz, int iflag, const std::string& rows,
                       const std::string& itop) {
  // Record order: the sizes ny and nz, ny column widths of 1000, nz row thicknesses of 50, iflag,
  // the body rows, the three ignored records (the second one empty), and the itop record.
  std::ostringstream m;
  m << ny << " " << nz << "\n" << repeat(ny, "1000.") << repeat(nz, "50.") << iflag << "\n"
    << rows << "ignored record one\n\nthree\n" << itop << "\n";
  return m.str();
}

// The value of earth row j, column i in the 20-column test model.
double log_value(int j, int i) { return (j * 100 + i) / 100.0; }

TEST(DriverModel, ValuesComeInGroupsOfFifteenColumns) {
  ScratchDir dir;
  std::ostringstream rows;
  // The first group holds columns 1..15 and the second holds columns 16..20. Each group has one
  // record per row j, so the reader has to fill row 1 and row 2 of the group before it moves on to
  // the next columns.
  for (int first : {1, 16}) {
    const int last = first == 1 ? 15 : 20;
    for (int j = 1; j <= 2; ++j) {
      for (int i = first; i <= last; ++i) rows << log_value(j, i) << " ";
      rows << "\n";
    }
  }
  Settings s;
  s.mode = 'm';
  s.modfil = dir.write("m20.mod", model_text(20, 2, 1, rows.str(), repeat(20, "1")));
  DriverUnits u(dir);
  Grid grid;
  Model model;
  read_tm_model(u.io(), s, grid, model);
  ASSERT_EQ(grid.ny, 20);
  ASSERT_EQ(grid.nz, 2);
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 2; ++j) {
      // iflag 1 makes the values base-10 logarithms. For example, row 2 column 16 holds 2.16,
      // which becomes 10^2.16, about 144.5 ohm-m. The tolerance is relative because rho is single
      // precision.
      const double expected = std::pow(10.0, log_value(j, i));
      EXPECT_NEAR(model.rho(j, i), expected, expected * 1e-6) << j << "," << i;
      // The prior starts as an exact copy of the model that was read.
      EXPECT_EQ(model.prior(j, i), model.rho(j, i));
    }
  EXPECT_EQ(grid.dy(20), 1000.0f);
  EXPECT_EQ(grid.dz(2), 50.0f);
  // The reader's message goes both to the console and to the run log.
  EXPECT_EQ(u.screen().back(), u.log().back());
  testing::expect_echo(u.screen().back(), "Reading in TM model ...", "");
}

// Four rows of three block numbers, then the table of 18 values that block numbers 0..17 select.
// Block b gives 10 * (b + 1); for example, block 5 gives 60 and block 17 gives 180.
const std::string kBlocks =
    "0 1 2\n3 4 5\n6 7 8\n17 16 0\n"
    "10 20 30 40 50 60 70 80 90 100 110 120 130 140 150 160 170 180\n";

TEST(DriverModel, BlockNumbersSelectTheTableAndTeAddsAirRows) {
  ScratchDir dir;
  Settings s;
  s.mode = 'e';
  // iflag 0 selects the block form.
  s.modfil = dir.write("blk.mod", model_text(3, 4, 0, kBlocks, "1 2 1"));
  DriverUnits u(dir);
  Grid grid;
  Model model;
  read_te_model(u.io(), s, grid, model);
  EXPECT_EQ(model.rho(1, 1), 10.0f);  // block 0: first table value
  EXPECT_EQ(model.rho(2, 3), 60.0f);
  EXPECT_EQ(model.rho(4, 1), 180.0f);
  EXPECT_EQ(model.rho(4, 3), 10.0f);
  // The TE grid puts 8 air rows on top of the 4 earth rows: 4 + 8 = 12.
  ASSERT_EQ(grid.nzt, 12);
  const float air[8] = {100000, 30000, 10000, 3000, 1000, 300, 100, 30};
  for (int r = 1; r <= 8; ++r) {
    EXPECT_EQ(grid.dzt(r), air[r - 1]);
    // Every air cell has 1.0e6 ohm-m. TeResistivity is built fresh for each check, so it shows the
    // grid and rho as they stand.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(TeResistivity(grid, model.rho)(r, i), 1.0e6f);
  }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) {
      // Earth row j sits at TE row 8 + j.
      EXPECT_EQ(TeResistivity(grid, model.rho)(8 + j, i), model.rho(j, i));
      EXPECT_EQ(model.prior(j, i), model.rho(j, i));
    }
  // dz keeps the earth thicknesses, so the first earth row is dz(1) and also dzt(9).
  EXPECT_EQ(grid.dz(1), 50.0f);
  EXPECT_EQ(grid.dzt(9), 50.0f);
  testing::expect_echo(u.screen().back(), "Reading in TE model ...", "");
}

TEST(DriverModel, BothModesGiveTheSameEarthModel) {
  ScratchDir dir;
  Settings s;
  s.mode = 'b';
  s.modfil = dir.write("blk.mod", model_text(3, 4, 0, kBlocks, "1 2 1"));
  DriverUnits u(dir);
  Grid grid;
  Model model;
  read_tm_model(u.io(), s, grid, model);
  // The copies are taken before the TE read, so the comparison checks what read_te_model leaves in
  // the same grid and model.
  const Grid tm_grid = grid;
  const Model tm_model = model;
  read_te_model(u.io(), s, grid, model);
  EXPECT_EQ(model.rho.vec(), tm_model.rho.vec());
  EXPECT_EQ(model.prior.vec(), tm_model.prior.vec());
  EXPECT_EQ(grid.dz.vec(), tm_grid.dz.vec());
  EXPECT_EQ(grid.itop.vec(), tm_grid.itop.vec());
}

// One case: the itop record, the clamping letter, the fixed-parameter file text, and the expected
// parameter count and clamped parameter index.
struct ParamCase {
  std::string itop;
  char ifix;
  std::string fix;  // fixed-parameter file ("" for an empty file)
  int nparam;
  int fixed;        // the clamped parameter, 0 for none
};

TEST(DriverModel, ParameterCountAndFixedParameterRecords) {
  const ParamCase cases[] = {
      // ny = 3, nz = 4, itop = (1, 2, 1): 4 + 3 + 4 = 11 parameters; row 3 of
      // column 2 is the second parameter of that column: 4 + 2 = 6.
      {"1 2 1", 'y', "3 2\n", 11, 6},
      {"1 2 1", 'n', "3 2\n", 11, 0},  // no clamping: the file is not read
      {"1 2 5", 'Y', "", 7, 0},         // itop = nz + 1 gives no parameters
  };
  for (const ParamCase& c : cases) {
    ScratchDir dir;
    Settings s;
    s.mode = 'm';
    s.ifix = c.ifix;
    s.modfil = dir.write("blk.mod", model_text(3, 4, 0, kBlocks, c.itop));
    s.fixfil = dir.write("fix.dat", c.fix);
    DriverUnits u(dir);
    Grid grid;
    Model model;
    read_tm_model(u.io(), s, grid, model);
    set_up_parameters(u.io(), s, grid, model);
    EXPECT_EQ(model.nparam, c.nparam) << c.itop;
    // fixmask has one entry per parameter: 1 where that parameter is clamped, 0 otherwise. In the
    // 'Y' case an empty fix file clamps nothing and raises no error.
    ASSERT_EQ(model.fixmask.size(), c.nparam);
    for (int k = 1; k <= c.nparam; ++k)
      EXPECT_EQ(model.fixmask(k), k == c.fixed ? 1.0f : 0.0f) << c.itop << " k=" << k;
  }
}

// A one-column model with nz rows, every cell 10^2 ohm-m.
std::string tall_model(int nz) {
  // Every value is 2, which is 10^2 ohm-m under iflag 1.
  std::string rows;
  for (int j = 0; j < nz; ++j) rows += "2\n";
  return model_text(1, nz, 1, rows, "1");
}

TEST(DriverModel, TeNeedsEightAirRowsWithinTheRowLimit) {
  ScratchDir dir;
  Settings s;
  s.modfil = dir.write("tall.mod", tall_model(133));
  {
    DriverUnits u(dir);
    Grid grid;
    Model model;
    s.mode = 'm';
    read_tm_model(u.io(), s, grid, model);
    EXPECT_EQ(grid.nz, 133);
    EXPECT_EQ(model.rho(133, 1), 100.0f);  // a value of 2 is 100 ohm-m
  }
  DriverUnits u(dir);
  Grid grid;
  Model model;
  s.mode = 'e';
  // 133 rows pass the TM reader. Adding 8 air rows gives 141, one more than the 140 rows named in
  // the "deep" case.
  EXPECT_THROW(read_te_model(u.io(), s, grid, model), RunFailed);
  const auto screen = u.screen();
  ASSERT_EQ(screen.size(), 2u);  // the message, then the line naming the limit
  EXPECT_NE(screen[0].find("*** Error: Vertical model size exceeds dimensions (need "),
            std::string::npos);
  // 6 is the length of "(need ", so need is the index of the count that follows it.
  const std::size_t need = screen[0].find("(need ") + 6;
  const std::size_t air = screen[0].find(" for air)");
  ASSERT_NE(air, std::string::npos);
  EXPECT_EQ(testing::trim(screen[0].substr(need, air - need)), "8");
  const auto log = u.log();  // after the TM reader's message of the first read
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), screen);
}

struct BadModel {
  const char* name;
  int ny, nz;
  std::string rows;
  std::string itop;
  char mode;
  std::string phrase;  // expected in the message
};

class DriverModelErrors : public ::testing::TestWithParam<BadModel> {};

TEST_P(DriverModelErrors, EndTheRunWithAMessageNamingTheProblem) {
  const BadModel& c = GetParam();
  ScratchDir dir;
  Settings s;
  s.mode = c.mode;
  s.modfil = dir.write("bad.mod", model_text(c.ny, c.nz, 0, c.rows, c.itop));
  DriverUnits u(dir);
  Grid grid;
  Model model;
  // Either reader or set_up_parameters may throw, so the message checked is whichever one ended
  // the run.
  EXPECT_THROW(
      {
        if (c.mode == 'e')
          read_te_model(u.io(), s, grid, model);
        else
          read_tm_model(u.io(), s, grid, model);
        set_up_parameters(u.io(), s, grid, model);
      },
      RunFailed);
  const auto screen = u.screen();
  ASSERT_FALSE(screen.empty());
  EXPECT_NE(screen.back().find(c.phrase), std::string::npos) << screen.back();
  // Each failing check puts the same last record on the console and in the log.
  EXPECT_EQ(u.log().back(), screen.back());
}

// 18 table values, one for each block number 0..17.
const std::string kTable = repeat(18, "10");

// itopdeep uses itop 4 with nz = 2, which is past nz + 1 = 3. In noparams, itop 3 = nz + 1 in
// every column, which leaves zero parameters. The size cases pass empty body rows because the size
// check fails first. The lambda names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverModelErrors,
    ::testing::Values(
        BadModel{"block18", 3, 2, "0 1 2\n3 18 5\n" + kTable, "1 1 1", 'm',
                 "is outside 0..17 in modelfile: "},
        BadModel{"blockneg", 3, 2, "0 1 2\n3 -1 5\n" + kTable, "1 1 1", 'e',
                 "is outside 0..17 in modelfile: "},
        BadModel{"itop0", 3, 2, "0 1 2\n3 4 5\n" + kTable, "1 0 1", 'm', "itop"},
        BadModel{"itopdeep", 3, 2, "0 1 2\n3 4 5\n" + kTable, "1 4 1", 'm', "itop"},
        BadModel{"noparams", 3, 2, "0 1 2\n3 4 5\n" + kTable, "3 3 3", 'm',
                 "No inversion parameters"},
        BadModel{"wide", 161, 2, "", "", 'm', "at most 160 grid columns; found 161"},
        BadModel{"wide_te", 161, 2, "", "", 'e', "at most 160 grid columns; found 161"},
        BadModel{"deep", 3, 141, "", "", 'm', "at most 140 grid rows; found 141"},
        BadModel{"onerow", 3, 1, "", "", 'm', "impossible"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverModel, TmWidthMessageCarriesTheSizeAndTheLimit) {
  ScratchDir dir;
  Settings s;
  s.mode = 'm';
  // The file holds only the sizes record, so the width check has to fire before any column width
  // is read.
  s.modfil = dir.write("bad.mod", "161 2\n");
  DriverUnits u(dir);
  Grid grid;
  Model model;
  EXPECT_THROW(read_tm_model(u.io(), s, grid, model), RunFailed);
  const std::string message = u.screen().front();
  // After the word "dimensions", the message carries ny and then the limit as two integers.
  std::istringstream rest(message.substr(message.find("dimensions") + std::string("dimensions").size()));
  int ny = 0, limit = 0;
  rest >> ny >> limit;
  EXPECT_EQ(ny, 161);
  EXPECT_EQ(limit, 160);
}

TEST(DriverModel, MissingFilesGiveTheirStatusAndPaddedName) {
  ScratchDir dir;
  Settings s;
  s.mode = 'm';
  s.modfil = dir.file("none.mod");
  DriverUnits u(dir);
  Grid grid;
  Model model;
  EXPECT_THROW(read_tm_model(u.io(), s, grid, model), RunFailed);
  const std::string line = u.screen().back();
  // "*** Error " ios " opening modelfile: " and the 100-character name: the
  // status of a missing file is the system's ENOENT, 2.
  ASSERT_EQ(line.find("*** Error "), 1u);
  // 11 is that leading blank plus the 10 characters of "*** Error ", which leaves the status first
  // in the text.
  std::istringstream ios_text(line.substr(11));
  int ios = 0;
  ios_text >> ios;
  EXPECT_EQ(ios, 2);
  const std::string text = " opening modelfile: " + s.modfil;
  const std::size_t at = line.find(text);
  ASSERT_NE(at, std::string::npos);
  // 120 = the 20 characters of " opening modelfile: " plus the 100-character name field.
  EXPECT_EQ(line.size() - at, 120u);  // phrase and 100-character name

  // The same unit table is reused. A valid model is read first, so the failure comes only from the
  // missing fix file.
  s.ifix = 'y';
  s.fixfil = dir.file("nofix.dat");
  s.modfil = dir.write("blk.mod", model_text(3, 4, 0, kBlocks, "1 2 1"));
  read_tm_model(u.io(), s, grid, model);
  EXPECT_THROW(set_up_parameters(u.io(), s, grid, model), RunFailed);
  const std::string fix_line = u.screen().back();
  const std::size_t fix_at = fix_line.find(" opening fix file: " + s.fixfil);
  ASSERT_NE(fix_at, std::string::npos);
  // " opening fix file: " is 19 characters, plus the 100-character name field.
  EXPECT_EQ(fix_line.size() - fix_at, 119u);
}

TEST(DriverModel, FixedRecordNamingACellAboveTheSurfaceIsRejected) {
  ScratchDir dir;
  Settings s;
  s.mode = 'm';
  s.ifix = 'y';
  s.modfil = dir.write("blk.mod", model_text(3, 4, 0, kBlocks, "1 2 1"));
  // The first record, row 2 of column 1, is a parameter because that column's itop is 1. The
  // second record is rejected.
  s.fixfil = dir.write("fix.dat", "2 1\n1 2\n");  // row 1 of column 2 is above itop
  DriverUnits u(dir);
  Grid grid;
  Model model;
  read_tm_model(u.io(), s, grid, model);
  EXPECT_THROW(set_up_parameters(u.io(), s, grid, model), RunFailed);
  const std::string line = u.screen().back();
  EXPECT_NE(line.find("not an inversion parameter in fix file: " + s.fixfil), std::string::npos);
}

TEST(DriverModel, TeRecordOneUnreadableGivesItsStatus) {
  ScratchDir dir;
  Settings s;
  s.mode = 'e';
  s.modfil = dir.write("empty.mod", "");
  DriverUnits u(dir);
  Grid grid;
  Model model;
  EXPECT_THROW(read_te_model(u.io(), s, grid, model), RunFailed);
  const std::string line = u.screen().back();
  // Adding 10 skips "*** Error ", which leaves the status first in the text.
  std::istringstream ios_text(line.substr(line.find("*** Error ") + 10));
  int ios = 0;
  ios_text >> ios;
  EXPECT_EQ(ios, -1);  // end of file
  EXPECT_NE(line.find(" reading modelfile: " + s.modfil), std::string::npos);
}

}  // namespace
}  // namespace vqn2di
