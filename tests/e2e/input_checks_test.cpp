// Every kind of number the two programs read, one unusable value at a time,
// in a copy of an example: the run ends with exit status 1 and a message
// naming the file, the place and the value (kf2d: the listing's last record
// and the console; vqn2di: the console and the run log), and no result
// file holds a non-finite number.  Values a stored file holds in normal use
// (missing-data marks with large errors, unused block-table entries) are
// still accepted, and the two warnings of doubtful input are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace mt2d::e2e {
namespace {

// The example `example` of examples/ in a scratch directory, with field
// `field` (1-based, blank-separated) of line `line` of `file` replaced by
// `value`.
struct Edit {
  const char* file;
  int line;
  int field;
  std::string value;
};

void apply(const fs::path& dir, const Edit& e) {
  std::vector<std::string> lines = read_lines(dir / e.file);
  ASSERT_LE(e.line, static_cast<int>(lines.size())) << e.file;
  std::istringstream in(lines[static_cast<std::size_t>(e.line - 1)]);
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  ASSERT_LE(e.field, static_cast<int>(fields.size())) << e.file << " line " << e.line;
  fields[static_cast<std::size_t>(e.field - 1)] = e.value;
  std::string record;
  for (const std::string& f : fields) record += (record.empty() ? "" : " ") + f;
  lines[static_cast<std::size_t>(e.line - 1)] = record;
  mt2d::testing::write_file(dir / e.file, mt2d::testing::joined(lines));
}

void copy_example(const std::string& example, const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(fs::path(MT2D_SOURCE_DIR) / "examples" / example))
    fs::copy_file(entry.path(), dir / entry.path().filename());
}

// Numbers that are not finite, in the forms the programs write them.
bool has_non_finite(const std::string& text) {
  return text.find("NaN") != std::string::npos || text.find("Inf") != std::string::npos;
}

// The result files of a run: everything the programs write except their
// console (standard output and error), their run log and the error record
// ending the listing.
void expect_finite_results(const fs::path& dir, const std::vector<std::string>& inputs) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "console" || name == "errors" || name == "vqn2di.log" ||
        std::find(inputs.begin(), inputs.end(), name) != inputs.end())
      continue;
    std::vector<std::string> lines = read_lines(entry.path());
    if (name == "ot2dmt" && !lines.empty() && lines.back().rfind("  ERROR: ", 0) == 0) lines.pop_back();
    for (const std::string& line : lines) EXPECT_FALSE(has_non_finite(line)) << name << ": " << line;
  }
}

std::vector<std::string> example_files(const std::string& example) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(MT2D_SOURCE_DIR) / "examples" / example))
    names.push_back(entry.path().filename().string());
  return names;
}

struct Case {
  const char* name;
  const char* example;
  std::vector<Edit> edits;
  std::string message;  // part of the error message
  std::string args = "";  // options on the command line
};

std::string program_of(const std::string& example) {
  return example.rfind("kf2d", 0) == 0 ? KF2D_EXE : VQN2DI_EXE;
}

class RefusedValue : public ::testing::TestWithParam<Case> {};

TEST_P(RefusedValue, EndsTheRunWithAMessageAndStatusOne) {
  const Case& c = GetParam();
  ScratchDir dir;
  copy_example(c.example, dir.path());
  for (const Edit& e : c.edits) apply(dir.path(), e);
  EXPECT_EQ(run_with(dir.path(), program_of(c.example), c.args), 1);
  const std::vector<std::string> console = read_lines(dir.path() / "console");
  ASSERT_FALSE(console.empty());
  EXPECT_NE(console.back().find(c.message), std::string::npos) << console.back();
  if (program_of(c.example) == KF2D_EXE) {
    const std::vector<std::string> listing = read_lines(dir.path() / "ot2dmt");
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing.back(), console.back());
  } else {
    const std::vector<std::string> log = read_lines(dir.path() / "vqn2di.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), console.back());
  }
  expect_finite_results(dir.path(), example_files(c.example));
}

const char* const kInv = "kf2d_inversion";
const char* const kGen = "kf2d_generated_rows";
const char* const kVq = "vqn2di_inversion";

// kf2d flushes numbers below the smallest normal single-precision value to
// zero, also as it reads them: 1e-45 is held, and shown, as 0.
// in2dmt: line 3 resistivities, 4 frequencies, 5-6 widths, 7-8 heights (km).
// i2mtpr: line 2 DESRMS DAMP FMRQ IOUT, 4 ERRMAX, 5 IFMIN IFMAX PMIN PMAX
// WFAC, 7 NCLS WCLS.  datinmt: the first frequency of station 1 is lines
// 5 (RXY, its error, period), 6 (RYX, error), 7 (PXY, error), 8 (PYX as
// written, 180 degrees below the value the misfit takes; error), 9 (tipper,
// error).
INSTANTIATE_TEST_SUITE_P(
    Kf2d, RefusedValue,
    ::testing::Values(
        Case{"ResistivityZero", kInv, {{"in2dmt", 3, 1, "0"}}, "in2dmt: resistivity 1 is 0; it must lie in 1e-4 .. 1e8 ohm-m"},
        Case{"ResistivityNegative", kInv, {{"in2dmt", 3, 2, "-5"}}, "in2dmt: resistivity 2 is -5"},
        Case{"ResistivityHuge", kInv, {{"in2dmt", 3, 3, "1e38"}}, "in2dmt: resistivity 3 is 1e+38"},
        Case{"ResistivityDenormal", kInv, {{"in2dmt", 3, 1, "1e-45"}}, "in2dmt: resistivity 1 is 0"},
        Case{"ResistivityNaN", kInv, {{"in2dmt", 3, 2, "NaN"}}, "in2dmt: resistivity 2 is NaN"},
        Case{"ResistivityInfinite", kInv, {{"in2dmt", 3, 3, "Infinity"}}, "in2dmt: resistivity 3 is Infinity"},
        Case{"FrequencyHuge", kInv, {{"in2dmt", 4, 1, "1e20"}}, "in2dmt: frequency 1 is 1e+20; it must lie in 1e-6 .. 1e6 Hz"},
        Case{"FrequencyDenormal", kInv, {{"in2dmt", 4, 2, "1e-45"}}, "in2dmt: frequency 2 is 0"},
        Case{"FrequencyMinusInfinity", kInv, {{"in2dmt", 4, 3, "-inf"}}, "in2dmt: frequency 3 is -Infinity"},
        Case{"FrequencyNaN", kInv, {{"in2dmt", 4, 4, "nan"}}, "in2dmt: frequency 4 is NaN"},
        Case{"WidthHuge", kInv, {{"in2dmt", 5, 1, "1e7"}}, "in2dmt: element column width 1 is 1e+07; it must lie in 1e-6 .. 1e4 km"},
        Case{"WidthDenormal", kInv, {{"in2dmt", 5, 2, "1e-45"}}, "in2dmt: element column width 2 is 0"},
        Case{"WidthNaN", kInv, {{"in2dmt", 6, 1, "NaN"}}, "in2dmt: element column width 17 is NaN"},
        Case{"HeightZero", kInv, {{"in2dmt", 7, 1, "0"}}, "in2dmt: element row height 1 is 0"},
        Case{"HeightInfinite", kInv, {{"in2dmt", 8, 2, "inf"}}, "in2dmt: element row height 15 is Infinity"},
        Case{"DesrmsNaN", kInv, {{"i2mtpr", 2, 1, "NaN"}}, "i2mtpr: DESRMS = NaN (record 2); it must be a finite number of 0 or more"},
        Case{"DesrmsNegative", kInv, {{"i2mtpr", 2, 1, "-1"}}, "i2mtpr: DESRMS = -1 (record 2)"},
        Case{"DampNegative", kInv, {{"i2mtpr", 2, 2, "-0.01"}}, "i2mtpr: DAMP = -0.01 (record 2); it must lie in 0 .. 1e10"},
        Case{"DampInfinite", kInv, {{"i2mtpr", 2, 2, "inf"}}, "i2mtpr: DAMP = Infinity (record 2)"},
        Case{"DampHuge", kInv, {{"i2mtpr", 2, 2, "1e38"}}, "i2mtpr: DAMP = 1e+38 (record 2)"},
        Case{"FmrqNaN", kInv, {{"i2mtpr", 2, 3, "nan"}}, "i2mtpr: FMRQ = NaN (record 2)"},
        Case{"ErrmaxNaN", kInv, {{"i2mtpr", 4, 2, "NaN"}}, "i2mtpr: ERRMAX(2) = NaN (record 4)"},
        Case{"ErrmaxNegative", kInv, {{"i2mtpr", 4, 3, "-1"}}, "i2mtpr: ERRMAX(3) = -1 (record 4)"},
        Case{"PminZero", kInv, {{"i2mtpr", 5, 3, "0"}}, "i2mtpr: PMIN = 0 (record 5); it must lie in 1e-4 .. 1e8 ohm-m"},
        Case{"PminDenormal", kInv, {{"i2mtpr", 5, 3, "1e-45"}}, "i2mtpr: PMIN = 0 (record 5)"},
        Case{"PmaxHuge", kInv, {{"i2mtpr", 5, 4, "1e38"}}, "i2mtpr: PMAX = 1e+38 (record 5)"},
        Case{"PmaxNaN", kInv, {{"i2mtpr", 5, 4, "NaN"}}, "i2mtpr: PMAX = NaN (record 5)"},
        Case{"WfacNaN", kInv, {{"i2mtpr", 5, 5, "NaN"}}, "i2mtpr: WFAC = NaN (record 5); it must be a finite number"},
        Case{"WfacZeroGenerating", kGen, {{"i2mtpr", 5, 5, "0"}}, "i2mtpr: WFAC = 0 (record 5); it must lie in 1e-3 .. 1e3"},
        Case{"ClassWeightNegative", kInv, {{"i2mtpr", 7, 2, "-1"}}, "i2mtpr: class weight WCLS(1) = -1 (record 7)"},
        Case{"ClassWeightNaN", kInv, {{"i2mtpr", 7, 2, "NaN"}}, "i2mtpr: class weight WCLS(1) = NaN (record 7)"},
        Case{"ClassCountHugeThenSlash", kInv, {{"i2mtpr", 7, 1, "2147483647"}, {"i2mtpr", 7, 2, "/"}},
             "i2mtpr: NCLS = 2147483647 class weights; it must lie in 0..832"},
        Case{"ObservedRhoZero", kInv, {{"datinmt", 5, 3, "0"}},
             "datinmt: station 1, used frequency 1: RXY is 0; it must lie in 1e-4 .. 1e8 ohm-m for an inverted datum"},
        Case{"ObservedRhoMinusOne", kInv, {{"datinmt", 5, 3, "-1"}}, "used frequency 1: RXY is -1"},
        Case{"ObservedRhoMissingMark", kInv, {{"datinmt", 6, 1, "-999"}}, "used frequency 1: RYX is -999"},
        Case{"ObservedRhoNaN", kInv, {{"datinmt", 5, 3, "NaN"}}, "used frequency 1: RXY is NaN; it must be a finite number"},
        Case{"ObservedRhoInfinite", kInv, {{"datinmt", 6, 1, "inf"}}, "used frequency 1: RYX is Infinity"},
        Case{"ErrorZero", kInv, {{"datinmt", 5, 4, "0"}},
             "used frequency 1: the error of RXY is 0; an inverted datum needs an error in 1e-6 .. 1e6"},
        Case{"ErrorNegative", kInv, {{"datinmt", 8, 2, "-1.2"}}, "used frequency 1: the error of PYX is -1.2"},
        Case{"ErrorDenormal", kInv, {{"datinmt", 5, 4, "1e-45"}}, "used frequency 1: the error of RXY is 0"},
        Case{"ErrorNaN", kInv, {{"datinmt", 6, 2, "NaN"}}, "used frequency 1: the error of RYX is NaN; it must be a finite number"},
        Case{"TipperErrorZero", kInv, {{"datinmt", 9, 6, "0"}}, "used frequency 1: the error of real tipper is 0"},
        Case{"PeriodDenormal", kInv, {{"datinmt", 5, 5, "1e-45"}},
             "datinmt: station 1: the period of used frequency 1 is 0; it must lie in 1e-6 .. 1e6 s"},
        Case{"PeriodHuge", kInv, {{"datinmt", 5, 5, "1e38"}}, "the period of used frequency 1 is 1e+38"},
        Case{"PeriodNaN", kInv, {{"datinmt", 5, 5, "NaN"}}, "the period of used frequency 1 is NaN"},
        Case{"PhaseBeyondHalfTurn", kInv, {{"datinmt", 7, 3, "200"}},
             "used frequency 1: PXY is 200; it must lie in -180 .. 180 degrees"},
        Case{"PhaseDroppedPoint", kInv, {{"datinmt", 8, 1, "-13502"}},
             "used frequency 1: PYX is -13502; it must lie in -180 .. 180 degrees once 180 is added (-13322)"},
        Case{"TmPhaseWithoutHalfTurn", kInv, {{"datinmt", 8, 1, "45"}},
             "used frequency 1: PYX is 45; it must lie in -180 .. 180 degrees once 180 is added (225)"},
        Case{"PhaseNaN", kInv, {{"datinmt", 7, 3, "NaN"}}, "used frequency 1: PXY is NaN"},
        Case{"TipperLarge", kInv, {{"datinmt", 9, 4, "35"}}, "used frequency 1: real tipper is 35; it must lie in -10 .. 10"},
        Case{"TipperNaN", kInv, {{"datinmt", 9, 5, "NaN"}}, "used frequency 1: imaginary tipper is NaN"}),
    [](const auto& info) { return std::string(info.param.name); });

// vqn2di_params: line 6 errtrm, 7 tau, 8 damp, 9 floortm, 10 floorte (in
// percent), 13 tauc.  start.mod: line 2 widths, 4-5 thicknesses (the last
// of line 5 is the basement's), 35 the block table (blocks 0 to 8; block 0
// is the host).  tm.dat and te.dat: line 2 the number of periods and the
// factor of site 1, line 3 its first period record.
INSTANTIATE_TEST_SUITE_P(
    Vqn2di, RefusedValue,
    ::testing::Values(
        Case{"ErrtrmNaN", kVq, {{"vqn2di_params", 6, 1, "NaN"}},
             "*** Error: errtrm = NaN in record 6 of vqn2di_params; it must be a finite number of 0 or more"},
        Case{"ErrtrmNegative", kVq, {{"vqn2di_params", 6, 1, "-1"}}, "errtrm = -1.00000000 in record 6"},
        Case{"TauNegative", kVq, {{"vqn2di_params", 7, 1, "-3"}},
             "tau = -3.00000000 in record 7 of vqn2di_params; it must lie in 0 .. 1e10"},
        Case{"TauInfinite", kVq, {{"vqn2di_params", 7, 1, "inf"}}, "tau = Infinity in record 7"},
        Case{"TauHuge", kVq, {{"vqn2di_params", 7, 1, "1e38"}}, "tau = 9.99999968E+37 in record 7"},
        Case{"DampNaN", kVq, {{"vqn2di_params", 8, 1, "NaN"}}, "damp = NaN in record 8"},
        Case{"FloorNegative", kVq, {{"vqn2di_params", 9, 1, "-5"}},
             "floortm = -5.00000000 in record 9 of vqn2di_params; it must lie in 0 .. 100 percent"},
        Case{"FloorHuge", kVq, {{"vqn2di_params", 9, 1, "1e38"}}, "floortm = 9.99999968E+37 in record 9"},
        Case{"FloorInfinite", kVq, {{"vqn2di_params", 10, 1, "Infinity"}}, "floorte = Infinity in record 10"},
        Case{"TaucNaN", kVq, {{"vqn2di_params", 13, 1, "NaN"}}, "tauc = NaN in record 13"},
        Case{"TaucNegative", kVq, {{"vqn2di_params", 13, 1, "-10"}}, "tauc = -10.0000000 in record 13"},
        Case{"ColumnWidthHuge", kVq, {{"start.mod", 2, 1, "1e38"}},
             "*** Error: Width 9.99999968E+37 of column 1 is outside 1e-3 .. 1e7 m in modelfile: start.mod"},
        Case{"ColumnWidthDenormal", kVq, {{"start.mod", 2, 2, "1e-45"}}, "Width 1.40129846E-45 of column 2 is outside"},
        Case{"ColumnWidthNaN", kVq, {{"start.mod", 2, 3, "NaN"}}, "Width NaN of column 3 is outside"},
        Case{"ColumnWidthZero", kVq, {{"start.mod", 3, 1, "0"}}, "Width 0.00000000E+00 of column 17 is outside"},
        Case{"ThicknessNaN", kVq, {{"start.mod", 4, 1, "NaN"}}, "Thickness NaN of row 1 is outside"},
        Case{"ThicknessNegative", kVq, {{"start.mod", 4, 2, "-60"}}, "Thickness -60.0000000 of row 2 is outside"},
        Case{"BasementThicknessNaN", kVq, {{"start.mod", 5, 14, "NaN"}},
             "Thickness NaN of row 28 is not a finite number in modelfile"},
        Case{"BlockResistivityHuge", kVq, {{"start.mod", 35, 1, "1e38"}},
             "*** Error: Resistivity 9.99999968E+37 of block 0 in row 5 column 1 is outside 1e-4 .. 1e8 ohm-m"},
        Case{"BlockResistivityNaN", kVq, {{"start.mod", 35, 1, "NaN"}}, "Resistivity NaN of block 0"},
        Case{"BlockResistivityZero", kVq, {{"start.mod", 35, 1, "0"}}, "Resistivity 0.00000000E+00 of block 0"},
        Case{"PeriodDenormal", kVq, {{"tm.dat", 3, 1, "1e-45"}},
             "*** Error: Period 1.40129846E-45 of record 1 of site 1 is outside 1e-6 .. 1e6 s, in tm data file: tm.dat"},
        Case{"PeriodHuge", kVq, {{"te.dat", 3, 1, "1e38"}}, "Period 9.99999968E+37 of record 1 of site 1 is outside"},
        Case{"PeriodNaN", kVq, {{"tm.dat", 3, 1, "NaN"}}, "Period NaN of record 1 of site 1 is outside"},
        Case{"PeriodInfinite", kVq, {{"tm.dat", 3, 1, "inf"}}, "Period Infinity of record 1 of site 1 is outside"},
        Case{"RhoNaN", kVq, {{"tm.dat", 3, 2, "(NaN,-31.05)"}},
             "Apparent resistivity NaN of record 1 of site 1 is not a finite number"},
        Case{"RhoInfinite", kVq, {{"te.dat", 3, 2, "(inf,-31.05)"}}, "Apparent resistivity Infinity of record 1"},
        Case{"RhoHuge", kVq, {{"tm.dat", 3, 2, "(1e38,-31.05)"}},
             "Apparent resistivity 9.99999968E+37 of record 1 of site 1 is outside 1e-4 .. 1e8 ohm-m"},
        Case{"RhoNegative", kVq, {{"tm.dat", 3, 2, "(-1,-31.05)"}}, "Apparent resistivity -1.00000000 of record 1 of site 1 is negative"},
        Case{"PhaseDroppedPoint", kVq, {{"tm.dat", 3, 2, "(30.95,-31050)"}},
             "*** Error: Phase -31050.0000 of record 1 of site 1 is outside -180 .. 180 degrees"},
        Case{"PhaseNaN", kVq, {{"te.dat", 3, 2, "(30.95,NaN)"}}, "Phase NaN of record 1 of site 1 is outside"},
        Case{"RhoErrorNaN", kVq, {{"tm.dat", 3, 3, "NaN"}}, "Errors NaN 2.50000004E-02 of record 1 of site 1 are not finite numbers"},
        Case{"RhoErrorHuge", kVq, {{"tm.dat", 3, 3, "1e38"}}, "are outside 1e-6 .. 1e6 after the noise floor"},
        Case{"PhaseErrorInfinite", kVq, {{"te.dat", 3, 4, "inf"}}, "Errors 5.00000007E-02 Infinity of record 1 of site 1 are not finite numbers"},
        Case{"SiteFactorNaN", kVq, {{"tm.dat", 2, 2, "NaN"}}, "Apparent resistivity NaN of record 1 of site 1 is not a finite number"},
        Case{"SiteFactorHuge", kVq, {{"te.dat", 2, 2, "1e38"}}, "Apparent resistivity Infinity of record 1 of site 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// With --tipper tipper.dat: line 2 the column and the number of periods of
// site 1, line 3 its first period record.
const std::string kTipper = "--tipper tipper.dat";
INSTANTIATE_TEST_SUITE_P(
    Vqn2diTipper, RefusedValue,
    ::testing::Values(
        Case{"TipperFileMissing", kVq, {}, "opening tipper data file: none.dat", "--tipper none.dat"},
        Case{"TipperColumnNotAStation", kVq, {{"tipper.dat", 2, 1, "8"}},
             "*** Error: Column 8 of tipper site 1 is not a station of the TE or TM data file, in tipper data file: tipper.dat",
             kTipper},
        Case{"TipperPeriodNotInTheData", kVq, {{"tipper.dat", 3, 1, "0.2"}},
             "Period 0.200000003 of record 1 of tipper site 1 is not a period of the TE or TM data file", kTipper},
        Case{"TipperNaN", kVq, {{"tipper.dat", 3, 2, "(0.1,NaN)"}},
             "*** Error: Im Tzy NaN of record 1 of tipper site 1 is outside -10 .. 10", kTipper},
        Case{"TipperHuge", kVq, {{"tipper.dat", 3, 2, "(1e38,0.1)"}}, "Re Tzy 9.99999968E+37 of record 1", kTipper},
        Case{"TipperErrorZero", kVq, {{"tipper.dat", 3, 3, "0"}},
             "Errors 0.00000000E+00 1.99999996E-02 of record 1 of tipper site 1 are not positive", kTipper},
        Case{"TipperErrorNaN", kVq, {{"tipper.dat", 3, 4, "NaN"}}, "are not finite numbers, in tipper data file", kTipper}),
    [](const auto& info) { return std::string(info.param.name); });

std::string read_text_of(const fs::path& file) { return mt2d::testing::read_text(file); }

// The tipper is a TE datum: a TM-only run (mode m, so no TE data file
// record in vqn2di_params) refuses the option.
TEST(RefusedOption, TipperWithoutTheTEMode) {
  ScratchDir dir;
  copy_example(kVq, dir.path());
  std::vector<std::string> params = read_lines(dir.path() / "vqn2di_params");
  params[0] = "m";
  params[2] = "0";                   // maxit
  params.erase(params.begin() + 4);  // te.dat
  mt2d::testing::write_file(dir.path() / "vqn2di_params", mt2d::testing::joined(params));
  EXPECT_EQ(run_with(dir.path(), VQN2DI_EXE, kTipper), 1);
  const std::vector<std::string> console = read_lines(dir.path() / "console");
  ASSERT_FALSE(console.empty());
  EXPECT_NE(console.back().find("*** Error: option --tipper inverts the TE tipper: mode m in "
                                "vqn2di_params has no TE (use e or b), tipper data file: tipper.dat"),
            std::string::npos)
      << console.back();
  EXPECT_EQ(read_lines(dir.path() / "vqn2di.log").back(), console.back());
  // Without the option the same run goes through.
  EXPECT_EQ(run_with(dir.path(), VQN2DI_EXE, ""), 0) << read_text_of(dir.path() / "console");
}

// Values a stored file holds in normal use are accepted, and the run ends
// normally with finite results.

// A missing TE apparent resistivity at station 1, frequency 1 (-999 with
// an error of 999, above ERRMAX = 1: left out of the misfit), and a TM
// phase outside its usual quadrant (-200 written, -20 held): the inversion
// runs, and the listed response table shows the missing datum without a
// misfit (it has no logarithm).
TEST(AcceptedValue, Kf2dMissingDatumWithALargeErrorIsLeftOut) {
  ScratchDir dir;
  copy_example(kInv, dir.path());
  apply(dir.path(), {"datinmt", 5, 3, "-999"});
  apply(dir.path(), {"datinmt", 5, 4, "999"});
  apply(dir.path(), {"datinmt", 8, 1, "-200"});
  ASSERT_EQ(run_with(dir.path(), KF2D_EXE, ""), 0) << read_text_of(dir.path() / "console");
  expect_finite_results(dir.path(), example_files(kInv));
  const std::vector<std::string> listing = read_lines(dir.path() / "ot2dmt");
  const auto title = std::find(listing.begin(), listing.end(), "          TE MODE APPARENT RESISTIVITY");
  ASSERT_NE(title, listing.end());
  // Title, empty record, header, empty record (station 1), frequency 1.
  ASSERT_LT(title + 4, listing.end());
  const std::string& record = *(title + 4);
  EXPECT_NE(record.find("-9.990E+02  9.990E+02"), std::string::npos) << record;
  EXPECT_EQ(record.size(), std::string(" IS NRL   Y (M)   IF  FREQ (HZ)  RXY OBSV.  RXY STDV.  RXY CALC.").size())
      << record;
}

// Run with maxit = 0 (one evaluation of the starting model): an unused
// block-table entry and a missing datum (zero apparent resistivity) hold
// values that are never used; a phase out of its quadrant is real data.
TEST(AcceptedValue, Vqn2diUnusedBlockAndMissingDatumAreNotChecked) {
  ScratchDir dir;
  copy_example(kVq, dir.path());
  apply(dir.path(), {"vqn2di_params", 3, 1, "0"});
  apply(dir.path(), {"start.mod", 35, 2, "NaN"});              // block 1: no cell uses it
  apply(dir.path(), {"vqn2di_params", 9, 1, "0"});             // TM without noise floor
  apply(dir.path(), {"tm.dat", 3, 2, "(0.,NaN)"});             // a missing datum ...
  apply(dir.path(), {"tm.dat", 3, 3, "0"});                    // ... without errors
  apply(dir.path(), {"tm.dat", 3, 4, "0"});
  apply(dir.path(), {"te.dat", 4, 2, "(46.51,20.)"});         // a phase out of its quadrant
  EXPECT_EQ(run_with(dir.path(), VQN2DI_EXE, ""), 0) << read_text_of(dir.path() / "console");
  expect_finite_results(dir.path(), example_files(kVq));
  EXPECT_TRUE(fs::exists(dir.path() / "start_000.rit"));
}

// Within the ranges, a mesh can still be beyond single precision: element
// columns thousands of kilometres wide over rows of millimetres.  The run
// ends at the first receiver value that is not finite, before writing it.
TEST(ComputationGuard, Kf2dExtremeMeshEndsBeforeWritingNonFiniteResults) {
  ScratchDir dir;
  copy_example("kf2d_forward", dir.path());
  std::vector<std::string> deck = read_lines(dir.path() / "in2dmt");
  for (int line = 5; line <= 8; ++line) {  // widths times 250, heights times 1e-5
    std::istringstream in(deck[static_cast<std::size_t>(line - 1)]);
    std::ostringstream out;
    for (float v; in >> v;) out << v * (line <= 6 ? 250.0f : 1.0e-5f) << " ";
    deck[static_cast<std::size_t>(line - 1)] = out.str();
  }
  mt2d::testing::write_file(dir.path() / "in2dmt", mt2d::testing::joined(deck));
  EXPECT_EQ(run_with(dir.path(), KF2D_EXE, ""), 1);
  const std::vector<std::string> console = read_lines(dir.path() / "console");
  ASSERT_FALSE(console.empty());
  EXPECT_NE(console.back().find("TM pass: receiver 1 (node column 8): the apparent resistivity is NaN: "
                                "the computation did not stay finite"),
            std::string::npos)
      << console.back();
  expect_finite_results(dir.path(), example_files("kf2d_forward"));
}

// Doubtful input that the programs accept as specified, with a warning on
// the console: a code outside the alphabet under the ground (a typing
// mistake, or the blanks of a short code record), taken as air.
TEST(Warning, Kf2dCodeOutsideTheAlphabetBelowGround) {
  ScratchDir dir;
  copy_example("kf2d_forward", dir.path());
  std::vector<std::string> deck = read_lines(dir.path() / "in2dmt");
  ASSERT_EQ(deck.size(), 113u);  // code rows: lines 10 to 113, 4 per earth row
  deck[109][2] = '#';            // element row 26, top sub-triangle, column 3
  deck[112].resize(20);          // row 26, right sub-triangles: columns 21 to 32 blank
  mt2d::testing::write_file(dir.path() / "in2dmt", mt2d::testing::joined(deck));
  EXPECT_EQ(run_with(dir.path(), KF2D_EXE, ""), 0);
  const std::vector<std::string> console = read_lines(dir.path() / "console");
  std::vector<std::string> warnings;
  for (const std::string& l : console)
    if (l.rfind(" WARNING: in2dmt:", 0) == 0) warnings.push_back(l);
  ASSERT_EQ(warnings.size(), 13u);
  EXPECT_EQ(warnings[0],
            " WARNING: in2dmt: element column 3: 1 sub-triangle below ground with a code outside the "
            "code alphabet, taken as air; the first is '#' of sub-triangle 1 in element row 26");
  EXPECT_EQ(warnings[1],
            " WARNING: in2dmt: element column 21: 1 sub-triangle below ground with a code outside the "
            "code alphabet, taken as air; the first is ' ' of sub-triangle 4 in element row 26");
  // The listing is as specified: the code map shows the characters as read.
  const std::string listing = read_text_of(dir.path() / "ot2dmt");
  EXPECT_EQ(listing.find("WARNING"), std::string::npos);
}

// A fixed-parameter list ending at an unreadable record (a letter l typed
// for a 1): the cells before it are clamped, and the console and the run
// log say where the list ended.
TEST(Warning, Vqn2diFixedParameterListEndingAtAnUnreadableRecord) {
  ScratchDir dir;
  copy_example(kVq, dir.path());
  apply(dir.path(), {"vqn2di_params", 3, 1, "0"});
  apply(dir.path(), {"fixed.par", 3, 2, "l"});
  EXPECT_EQ(run_with(dir.path(), VQN2DI_EXE, ""), 0);
  const std::string expected =
      " WARNING: the fixed-parameter list ends at record 3 which cannot be read as a row and a "
      "column; 2 cells were read from fix file: fixed.par";
  const std::vector<std::string> console = read_lines(dir.path() / "console");
  const auto at = std::find_if(console.begin(), console.end(),
                               [&](const std::string& l) { return l.rfind(expected, 0) == 0; });
  EXPECT_NE(at, console.end());
  const std::string log = read_text_of(dir.path() / "vqn2di.log");
  EXPECT_NE(log.find(expected), std::string::npos);
}

}  // namespace
}  // namespace mt2d::e2e
