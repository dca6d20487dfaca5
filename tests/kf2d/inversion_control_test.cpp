// The inversion control file and the media built from it: the worked
// examples (a medium of 10 and 1000 ohm-m over equal areas starts at
// 100 ohm-m with PREF 2.0; media of air or sea only are fixed at the air or
// sea conductivity; explicit starting values replace the start but not
// PREF), area weighting, the mismatch messages, check_subsets, the settings
// echo, and the rejection of values that would reach outside the mesh or the
// tables.  Expected values are worked out by hand from the mesh below.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kf2d/driver/inversion/inversion_setup.h"
#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "tests/kf2d/model_builder.h"
#include "tests/support/files.h"

namespace kf2d {
namespace {

using mt2d::testing::ScratchWorkingDir;
using mt2d::testing::joined;
using mt2d::testing::read_text;
using mt2d::testing::split_lines;
using mt2d::testing::write_file;

// Six 1 km element columns; earth rows 1, 2, 3 and 4 km thick; TE and TM
// (ten air rows above).  RES: code 1 = 10, code 2 = 1000, code 3 = 100 ohm-m.
//   earth row 1: column 1 code 1, column 2 code 2, column 3 sea, column 4
//                air, column 5 sea except its right sub-triangle (air),
//                column 6 code 3;
//   earth row 2: columns 1-2 code 3, columns 3-6 code 1;
//   earth rows 3-4: columns 1-2 code 3, columns 3-6 code 2.
MeshModel media_mesh() {
  test::TestDeck d;
  d.idx = 1;
  d.dy_km = {1, 1, 1, 1, 1, 1};
  d.dz_km = {1, 2, 3, 4};
  d.res = {10, 1000, 100};
  d.freq = {1};
  d.irc = {2, 4, 6};
  d.code = [](double yc, double zc, int t) {
    const int j = static_cast<int>(yc / 1000.0) + 1;
    if (zc < 1000.0) {
      switch (j) {
        case 1: return '1';
        case 2: return '2';
        case 3: return 'Z';
        case 4: return '0';
        case 5: return t == 4 ? '0' : 'Z';
        default: return '3';
      }
    }
    if (j <= 2) return '3';
    return zc < 3000.0 ? '1' : '2';
  };
  return test::build_model(d);
}

// Two parameter rows: row 1 (earth row 1) media at columns 1-2, 3, 4, 5, 6
// with classes 1 1 2 1 2; row 2 (earth rows 2-4) media at columns 1-2 (fixed)
// and 3-6 (class 2).  Class weights 1.0 and 2.5.
const std::vector<std::string> kControl = {
    "5 2 0 0",
    "1.0 0.5 2.0 3",
    "1 1 1 1 0 0",
    "0.5 10 0.5 10 0.1 0.1",
    "1 10 1.0 10000 1.0",
    "2 1 3",
    "2 1.0 2.5",
    "1 5",
    "1 3 4 5 6 6",
    "1 1 2 1 2",
    "2 2",
    "1 3 6",
    "0 2",
    "4",
};

class ControlFile : public ::testing::Test {
 protected:
  ControlOutcome read(const std::vector<std::string>& lines) {
    write_file("i2mtpr", joined(lines));
    return control_and_media(units, model, control, rows, media);
  }
  ScratchWorkingDir dir;
  std::ostringstream console;
  textio::Units units{console};
  MeshModel model = media_mesh();
  InversionControl control;
  ParameterRows rows;
  Media media;
};

// Resistivity of medium m of the full list, ohm-m.
float resistivity(const Media& md, int m) { return 1.0f / md.RHOM(m); }

TEST_F(ControlFile, ReadsTheSettings) {
  const ControlOutcome out = read(kControl);
  EXPECT_EQ(out.IGEN, 0);
  EXPECT_EQ(out.IFAIL, 0);
  EXPECT_EQ(control.MAXIT, 5);
  EXPECT_EQ(control.IOUT, 3);
  EXPECT_FLOAT_EQ(control.DAMP, 0.5f);
  EXPECT_EQ(control.NIOP(4), 1);
  EXPECT_EQ(control.NIOP(5), 0);
  EXPECT_FLOAT_EQ(control.ERRMAX(2), 10.0f);
  EXPECT_EQ(control.IFMAX, 10);
  EXPECT_FLOAT_EQ(control.PMIN, 0.0f);  // log10 of 1 ohm-m
  EXPECT_FLOAT_EQ(control.PMAX, 4.0f);  // log10 of 10000 ohm-m
  ASSERT_EQ(control.NSTI, 2);
  EXPECT_EQ(control.ISTI(2), 3);
  ASSERT_EQ(control.NCLS, 2);
  EXPECT_FLOAT_EQ(control.WCLS(2), 2.5f);
  EXPECT_EQ(rows.NPROW, 2);
  EXPECT_EQ(rows.NERPEND, 4);
  EXPECT_TRUE(console.str().empty());
  EXPECT_FALSE(units.is_open(kUnitControl));
}

TEST_F(ControlFile, BuildsTheMediaOfTheWorkedExamples) {
  read(kControl);
  ASSERT_EQ(media.NMEDT, 7);
  // 10 and 1000 ohm-m over equal areas: 100 ohm-m, PREF 2.0.
  EXPECT_NEAR(resistivity(media, 1), 100.0f, 1e-3f);
  // Sea only, air only, and air and sea with air last in the scan (the
  // right sub-triangle comes last): fixed, though classes were given.
  EXPECT_EQ(media.RHOM(2), SIGSEA);
  EXPECT_EQ(media.RHOM(3), SIGAIR);
  EXPECT_EQ(media.RHOM(4), SIGAIR);
  for (int m : {2, 3, 4}) EXPECT_EQ(media.ICLS(m), 0) << "medium " << m;
  // Class 0 stays fixed with its deck value.
  EXPECT_NEAR(resistivity(media, 6), 100.0f, 1e-3f);

  ASSERT_EQ(media.NMED, 3);
  const int idxm[] = {1, 5, 7};
  const float wf[] = {1.0f, 2.5f, 2.5f};
  // Medium 7: 10 ohm-m over 2 km, 1000 ohm-m over 3 + 4 km of the same
  // columns: PREF = (2 * 1 + 7 * 3) / 9.
  const float pref[] = {2.0f, 2.0f, 23.0f / 9.0f};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(media.IDXM(n), idxm[n - 1]);
    EXPECT_EQ(media.LABF(n), idxm[n - 1]);
    EXPECT_EQ(media.WF(n), wf[n - 1]);
    EXPECT_NEAR(media.PREF(n), pref[n - 1], 1e-6f);
    EXPECT_EQ(media.SIGM(n), media.RHOM(idxm[n - 1]));
  }
  EXPECT_EQ(media.PREF(1), 2.0f);
  EXPECT_NEAR(1.0f / media.SIGM(3), std::pow(10.0f, 23.0f / 9.0f), 1e-2f);
}

TEST_F(ControlFile, LabelsGroundOnlyAndSetsTheModel) {
  read(kControl);
  const int nair = model.NAIR;
  // Earth row 1: the ground of medium 1, then air and sea released.
  EXPECT_EQ(media.MEDL(nair + 1, 3, 1), 1);
  EXPECT_EQ(media.MEDL(nair + 1, 1, 2), 1);
  for (int j : {3, 4, 5})
    for (int t = 1; t <= 4; ++t) EXPECT_EQ(media.MEDL(nair + 1, t, j), NO_MEDIUM);
  EXPECT_EQ(media.MEDL(nair + 1, 2, 6), 5);
  EXPECT_EQ(media.MEDL(nair + 2, 4, 2), 6);
  EXPECT_EQ(media.MEDL(nair + 4, 1, 6), 7);
  EXPECT_EQ(media.MEDL(nair, 1, 1), NO_MEDIUM);  // air row above the earth
  // Every ground sub-triangle of a medium carries the medium's conductivity;
  // air and sea keep theirs.
  EXPECT_EQ(model.SIGE(nair + 1, 1, 1), media.RHOM(1));
  EXPECT_EQ(model.SIGE(nair + 1, 1, 2), media.RHOM(1));
  EXPECT_EQ(model.SIGE(nair + 3, 2, 4), media.RHOM(7));
  EXPECT_EQ(model.SIGE(nair + 1, 1, 3), SIGSEA);
  EXPECT_EQ(model.SIGE(nair + 1, 4, 5), SIGAIR);
}

TEST_F(ControlFile, ExplicitStartReplacesTheStartButNotPref) {
  std::vector<std::string> lines = kControl;
  lines[0] = "5 2 1 0";
  lines.push_back("1");
  lines.push_back("1 1 5");
  lines.push_back("50 1 1 1 20");
  const ControlOutcome out = read(lines);
  EXPECT_EQ(out.IFAIL, 0);
  ASSERT_EQ(media.NMED, 3);
  EXPECT_FLOAT_EQ(media.SIGM(1), 1.0f / 50.0f);
  EXPECT_FLOAT_EQ(media.SIGM(2), 1.0f / 20.0f);
  EXPECT_EQ(media.PREF(1), 2.0f);
  EXPECT_EQ(media.PREF(2), 2.0f);
  // Media without ground are still fixed at air and sea.
  EXPECT_EQ(media.RHOM(2), SIGSEA);
  EXPECT_EQ(media.RHOM(3), SIGAIR);
  EXPECT_EQ(model.SIGE(model.NAIR + 1, 1, 1), 1.0f / 50.0f);
  // Row 2 keeps the deck's values.
  EXPECT_NEAR(1.0f / media.SIGM(3), std::pow(10.0f, 23.0f / 9.0f), 1e-2f);
}

TEST_F(ControlFile, MismatchMessagesNameRowAsReadAndPairNumber) {
  std::vector<std::string> lines = kControl;
  lines[0] = "5 2 1 0";
  lines.insert(lines.end(), {"2", "7 3 5", "50 1 1 1 20", "9 2 4", "1 2 3 4"});
  const ControlOutcome out = read(lines);
  EXPECT_EQ(out.IFAIL, 1);
  EXPECT_EQ(split_lines(console.str()),
            (std::vector<std::string>{" AT PARAMETER ROW  7 NERP MISMATCH:    3   1",
                                      " AT PARAMETER ROW  2 NPPR MISMATCH:    4   2"}));
}

TEST_F(ControlFile, SlashEndsAClassRecordEarly) {
  std::vector<std::string> lines = kControl;
  lines[9] = "1 1 2 /";  // the last two classes keep 0: fixed
  read(lines);
  EXPECT_EQ(media.ICLS(4), 0);
  EXPECT_EQ(media.ICLS(5), 0);
  EXPECT_EQ(media.NMED, 2);
}

// Values that would reach outside the mesh or the tables.
struct BadControl {
  int line;
  std::string text;
  std::string message;
};

class BadControlFile : public ControlFile, public ::testing::WithParamInterface<BadControl> {};

TEST_P(BadControlFile, IsRejectedWithAMessageNamingTheValue) {
  std::vector<std::string> lines = kControl;
  const BadControl& c = GetParam();
  if (c.line < static_cast<int>(lines.size()))
    lines[static_cast<std::size_t>(c.line)] = c.text;
  else
    lines.push_back(c.text);
  try {
    read(lines);
    FAIL() << "accepted: " << c.text;
  } catch (const InputError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("i2mtpr: ", 0), 0u) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadControlFile,
    ::testing::Values(BadControl{0, "5 0 0 0", "NPROW = 0"},
                      BadControl{0, "5 5 0 0", "NPROW = 5"},
                      BadControl{5, "4 1 2 3 3", "NSTI = 4"},
                      BadControl{5, "0", "NSTI = 0"},
                      BadControl{5, "2 1 5", "ISTI(2) = 5"},
                      BadControl{5, "2 3 1", "ISTI(2) = 1 follows ISTI(1) = 3"},
                      BadControl{6, "-1", "NCLS = -1"},
                      BadControl{9, "1 1 3 1 2", "class 3"},
                      BadControl{12, "-1 2", "class -1"},
                      BadControl{7, "5 5", "NERP = 5"},
                      BadControl{10, "1 2", "parameter row 2: NERP = 1"},
                      BadControl{7, "1 0", "NPPR = 0"},
                      BadControl{7, "1 7", "NPPR = 7"},
                      BadControl{8, "0 3 4 5 6 6", "ICOL = 0"},
                      BadControl{8, "1 3 3 5 6 6", "ICOL = 3, not right of the start 3"},
                      BadControl{8, "1 3 4 5 6 7", "ICEND = 7"},
                      BadControl{8, "1 3 4 5 6 5", "ICEND = 5"},
                      BadControl{13, "5", "NERPEND = 5"},
                      BadControl{13, "1", "NERPEND = 1"},
                      BadControl{4, "1 10 1.0 0 1.0", "PMAX = 0"}));

TEST_F(ControlFile, ExplicitStartBeyondTheRowsIsRejected) {
  std::vector<std::string> lines = kControl;
  lines[0] = "5 2 1 0";
  lines.push_back("3");
  EXPECT_THROW(read(lines), InputError);
}

TEST_F(ControlFile, NonPositiveStartingResistivityIsRejected) {
  std::vector<std::string> lines = kControl;
  lines[0] = "5 2 1 0";
  lines.insert(lines.end(), {"1", "1 1 5", "50 0 1 1 20"});
  try {
    read(lines);
    FAIL();
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("starting resistivity 0"), std::string::npos) << e.what();
  }
}

// check_subsets: the deck's IDX against the data subsets.
struct SubsetCase {
  int idx;
  std::vector<int> niop;
  std::string message;  // empty: passes
};

class Subsets : public ::testing::TestWithParam<SubsetCase> {};

TEST_P(Subsets, WritesAtMostOneMessageToListingAndConsole) {
  const SubsetCase& c = GetParam();
  ScratchWorkingDir dir;
  std::ostringstream console;
  textio::Units units{console};
  units.open(kUnitListing, "ot2dmt", textio::Role::CreateOrReplace);
  InversionControl control;
  for (int s = 1; s <= NSUBSETS; ++s) control.NIOP(s) = c.niop[static_cast<std::size_t>(s - 1)];
  const int ifail = check_subsets(units, c.idx, control);
  units.close(kUnitListing);
  const std::string expected = c.message.empty() ? "" : "\n" + c.message + "\n";
  EXPECT_EQ(ifail, c.message.empty() ? 0 : 1);
  EXPECT_EQ(read_text("ot2dmt"), expected);
  EXPECT_EQ(console.str(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Subsets,
    ::testing::Values(
        SubsetCase{1, {0, 0, 0, 0, 0, 0}, "  ALL NIOP ARE ZERO: NO DATA BEING INVERTED!"},
        SubsetCase{1, {0, 0, 0, 0, 0, 1}, ""},
        SubsetCase{1, {0, 0, 2, 0, 0, 0}, "  ALL NIOP ARE ZERO: NO DATA BEING INVERTED!"},
        SubsetCase{2, {1, 1, 0, 0, 0, 0}, ""},
        SubsetCase{2, {1, 1, 1, 0, 0, 0}, "  TE MODE CALCULATIONS BUT TM MODE DATA!"},
        SubsetCase{2, {0, 0, 0, 1, 0, 0}, "  TE MODE CALCULATIONS BUT TM MODE DATA!"},
        SubsetCase{2, {0, 0, 0, 0, 0, 0}, "  TE MODE CALCULATIONS BUT NO TE DATA!"},
        SubsetCase{3, {0, 0, 1, 1, 0, 0}, ""},
        SubsetCase{3, {0, 0, 1, 0, 1, 0}, "  TM MODE CALCULATIONS BUT TE MODE DATA!"},
        SubsetCase{3, {0, 0, 0, 0, 0, 0}, "  TM MODE CALCULATIONS BUT NO TM DATA!"}));

TEST(SettingsEcho, ListsMediaAndForIterationsTheSettings) {
  ScratchWorkingDir dir;
  textio::Units units;
  units.open(kUnitListing, "ot2dmt", textio::Role::CreateOrReplace);
  InversionControl c;
  c.MAXIT = 5;
  c.DESRMS = 1.0f;
  c.DAMP = 0.5f;
  const int niop[] = {1, 1, 1, 1, 0, 0};
  for (int s = 1; s <= NSUBSETS; ++s) c.NIOP(s) = niop[s - 1];
  c.NSTI = 2;
  c.ISTI.resize({Extent{1, 2}});
  c.ISTI(1) = 1;
  c.ISTI(2) = 3;
  write_inversion_settings(units, c, 31);
  c.MAXIT = 1;
  write_inversion_settings(units, c, 7);
  units.close(kUnitListing);
  EXPECT_EQ(split_lines(read_text("ot2dmt")),
            (std::vector<std::string>{"", "", "NUMBER OF MEDIA FOR INVERSION =    31", "",
                                      "MAX. ITERATIONS =  5, DESIRED RMSERR =   1.0", "",
                                      "A PRIORI DAMPING =    0.5000, STEP LIMIT (LOG10) =    0.2000",
                                      "", "DATA SUBSETS INCLUDED (TE,TM,HZ): 1 1 1 1 0 0", "",
                                      "STATIONS INCLUDED IN INVERSION:", "", "   1   3", "", "",
                                      "NUMBER OF MEDIA FOR INVERSION =     7"}));
}

}  // namespace
}  // namespace kf2d
