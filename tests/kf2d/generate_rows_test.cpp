// Generated parameter rows and i2prts.  The rows of the example mesh below
// (forty 1 km columns, receivers at 10, 20 and 30 km, the first row divided
// every 2 columns, WFAC = 1, a second row 8 km and a third 10 km deep) were
// worked out by hand from the widening rules:
//   row 2 (middle moved one left, divisions at least 8 km wide): the left
//     part widens [19..20) to [11..19), [15..17) to [3..11) and reaches ICMIN
//     with the next one, the outer eleven starts are dropped; the right part
//     widens [19..21) to [19..27), then [27..35), and the division beyond the
//     last receiver (slant distance sqrt(8^2 + 4^2) km) reaches ICMAX:
//     starts 1 3 11 19 27 35, end 40;
//   row 3 (middle moved one right, 10 km): starts 1 7 17 27 37, end 40.
// i2prts then reads back as an i2mtpr with IGEN = 0 and gives the same media.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kf2d/driver/formats/control.h"
#include "kf2d/driver/inversion/inversion_setup.h"
#include "kf2d/driver/formats/generate_rows.h"
#include "kf2d/driver/formats/input_error.h"
#include "tests/kf2d/model_builder.h"
#include "tests/support/files.h"

namespace kf2d {
namespace {

using mt2d::testing::ScratchWorkingDir;
using mt2d::testing::read_text;
using mt2d::testing::split_lines;
using mt2d::testing::write_file;

MeshModel wide_mesh(std::vector<int> irc) {
  test::TestDeck d;
  d.idx = 1;
  d.dy_km.assign(40, 1.0f);
  d.dz_km.assign(12, 1.0f);
  d.res = {100};
  d.freq = {1};
  d.irc = std::move(irc);
  return test::build_model(d);
}

std::string first_row_starts() {
  std::string s;
  for (int c = 1; c <= 39; c += 2) s += std::to_string(c) + " ";
  return s + "40";
}

std::string control_text(int igen) {
  return "5 3 0 " + std::to_string(igen) +
         "\n"
         "1.0 0.5 2.0 3\n"
         "1 1 1 1 0 0\n"
         "0.5 10 0.5 10 0.1 0.1\n"
         "1 10 1.0 10000 1.0\n"
         "2 1 3\n"
         "1 20 1 41\n" +
         first_row_starts() +
         "\n"
         "9\n"
         "11\n"
         "12\n";
}

std::string i4(const std::vector<int>& v) {
  std::string s;
  for (int x : v) {
    std::string f = std::to_string(x);
    s += std::string(4 - f.size(), ' ') + f;
  }
  return s;
}

struct ControlRun {
  std::ostringstream console;
  textio::Units units{console};
  MeshModel model = wide_mesh({11, 21, 31});
  InversionControl control;
  ParameterRows rows;
  Media media;
  ControlOutcome read() { return control_and_media(units, model, control, rows, media); }
};

TEST(GenerateRows, WritesTheWorkedExampleToI2prts) {
  ScratchWorkingDir dir;
  write_file("i2mtpr", control_text(1));
  ControlRun run;
  run.read();
  std::vector<int> first;
  for (int c = 1; c <= 39; c += 2) first.push_back(c);
  first.push_back(40);
  const std::vector<std::string> expected = {
      "   5   3   0   0",
      "  1.00  0.50  2.00   3",
      "   1   1   1   1   0   0",
      "    0.50   10.00    0.50   10.00    0.10    0.10",
      "   1  10      1.00  10000.00      1.00",
      "   2   1   3",
      "    1  1.0",
      "    1   20       0.0    1      20",
      i4(first),
      i4(std::vector<int>(20, 1)),
      "    9    6    8000.0    2      26",
      "   1   3  11  19  27  35  40",
      "   1   1   1   1   1   1",
      "   11    5   10000.0    3      31",
      "   1   7  17  27  37  40",
      "   1   1   1   1   1",
      "   12   31",
  };
  EXPECT_EQ(split_lines(read_text("i2prts")), expected);
}

TEST(GenerateRows, FillsTheRowsAndFreeMediaOfClassOne) {
  ScratchWorkingDir dir;
  write_file("i2mtpr", control_text(1));
  ControlRun run;
  const ControlOutcome out = run.read();
  EXPECT_EQ(out.IGEN, 1);
  EXPECT_EQ(out.IFAIL, 0);
  ASSERT_EQ(run.media.NMEDT, 31);
  EXPECT_EQ(run.media.NMED, 31);
  EXPECT_EQ(run.control.NCLS, 1);
  EXPECT_EQ(run.control.WCLS(1), 1.0f);
  EXPECT_EQ(run.rows.NPPR(2), 6);
  EXPECT_EQ(run.rows.NPPR(3), 5);
  EXPECT_EQ(run.rows.ICEND(3), 40);
  EXPECT_EQ(run.rows.NERP(4), 12);  // NERP(NPROW + 1) = NERPEND
  const int nair = run.model.NAIR;
  EXPECT_EQ(run.media.MEDL(nair + 9, 1, 2), 21);   // row 2, columns 1-2
  EXPECT_EQ(run.media.MEDL(nair + 10, 3, 26), 24);  // row 2, columns 19-26
  EXPECT_EQ(run.media.MEDL(nair + 12, 4, 40), 31);  // row 3, columns 37-40
  for (int n = 1; n <= 31; ++n) EXPECT_EQ(run.media.WF(n), 1.0f);
}

TEST(GenerateRows, EveryRowIsAtLeastAsWideAsTheRowAbove) {
  ScratchWorkingDir dir;
  write_file("i2mtpr", control_text(1));
  ControlRun run;
  run.read();
  for (int ib = 2; ib <= run.rows.NPROW; ++ib) {
    EXPECT_LE(run.rows.ICOL(1, ib), run.rows.ICOL(1, ib - 1));
    EXPECT_GE(run.rows.ICEND(ib), run.rows.ICEND(ib - 1));
  }
}

TEST(GenerateRows, I2prtsReadsBackAsTheSameMedia) {
  ScratchWorkingDir dir;
  write_file("i2mtpr", control_text(1));
  ControlRun generated;
  generated.read();
  std::filesystem::copy_file("i2prts", "i2mtpr", std::filesystem::copy_options::overwrite_existing);
  ControlRun listed;
  EXPECT_EQ(listed.read().IGEN, 0);
  ASSERT_EQ(listed.media.NMEDT, generated.media.NMEDT);
  ASSERT_EQ(listed.media.NMED, generated.media.NMED);
  for (int n = 1; n <= listed.media.NMED; ++n) {
    EXPECT_EQ(listed.media.IDXM(n), generated.media.IDXM(n));
    EXPECT_EQ(listed.media.WF(n), generated.media.WF(n));
    EXPECT_EQ(listed.media.PREF(n), generated.media.PREF(n));
    EXPECT_EQ(listed.media.SIGM(n), generated.media.SIGM(n));
  }
  const MeshModel& m = listed.model;
  for (int k = 1; k <= m.NODEZ - 1; ++k)
    for (int t = 1; t <= 4; ++t)
      for (int j = 1; j <= m.NODEY - 1; ++j)
        ASSERT_EQ(listed.media.MEDL(k, t, j), generated.media.MEDL(k, t, j)) << k << " " << t << " " << j;
  EXPECT_EQ(listed.control.PMAX, generated.control.PMAX);
  EXPECT_EQ(listed.control.ISTI(2), 3);
}

TEST(GenerateRows, ExplicitStartsFollowTheGenerationRecords) {
  ScratchWorkingDir dir;
  std::string text = control_text(1);
  text.replace(0, 7, "5 3 1 1");
  write_file("i2mtpr", text + "1\n1 1 20\n50 19*100\n");
  ControlRun run;
  EXPECT_EQ(run.read().IFAIL, 0);
  EXPECT_EQ(run.media.SIGM(1), 1.0f / 50.0f);
  EXPECT_EQ(run.media.SIGM(2), 1.0f / 100.0f);
  EXPECT_EQ(run.media.PREF(1), 2.0f);  // the deck's 100 ohm-m
  EXPECT_EQ(split_lines(read_text("i2prts"))[0], "   5   3   1   0");
}

TEST(GenerateRows, IgenTwoWritesI2prtsAndBuildsNoMedia) {
  ScratchWorkingDir dir;
  write_file("i2mtpr", control_text(2));
  ControlRun run;
  EXPECT_EQ(run.read().IGEN, 2);
  EXPECT_EQ(split_lines(read_text("i2prts")).size(), 17u);
  EXPECT_TRUE(run.media.MEDL.empty());
  EXPECT_EQ(run.media.NMED, 0);
  EXPECT_EQ(run.control.PMAX, 10000.0f);  // still ohm-m
}

// A value that fills its whole F6.2 field has no leading blank and runs into
// the field before it: DESRMS 1.0, DAMP 100.0, FMRQ 2.0 and IOUT 3 under
// "(3F6.2,10I4)" give "  1.00" "100.00" "  2.00" "   3".
TEST(GenerateRows, ValueFillingItsFieldRunsIntoItsNeighbour) {
  ScratchWorkingDir dir;
  std::string text = control_text(2);
  const std::string settings = "1.0 0.5 2.0 3\n";
  text.replace(text.find(settings), settings.size(), "1.0 100.0 2.0 3\n");
  write_file("i2mtpr", text);
  ControlRun run;
  run.read();
  EXPECT_EQ(split_lines(read_text("i2prts"))[1], "  1.00100.00  2.00   3");
}

TEST(GenerateRows, MiddleTooCloseToAnEndIsRejectedNamingTheRow) {
  ScratchWorkingDir dir;
  write_file("i2mtpr", control_text(1));
  ControlRun run;
  run.model = wide_mesh({3, 4, 5});  // middle at 3 km: second division, moved to the first
  try {
    run.read();
    FAIL();
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("i2mtpr: generated parameter row 2"), std::string::npos)
        << e.what();
  }
}

struct BadGeneration {
  std::string record7g;
  std::string message;
};

class BadGenerationRecord : public ::testing::TestWithParam<BadGeneration> {};

TEST_P(BadGenerationRecord, IsRejected) {
  ScratchWorkingDir dir;
  std::string text = control_text(1);
  const std::string good = "1 20 1 41\n";
  text.replace(text.find(good), good.size(), GetParam().record7g + "\n");
  write_file("i2mtpr", text);
  ControlRun run;
  try {
    run.read();
    FAIL();
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Values, BadGenerationRecord,
                         ::testing::Values(BadGeneration{"1 20 0 41", "ICMIN = 0"},
                                           BadGeneration{"1 20 1 42", "ICMAX = 42"},
                                           BadGeneration{"1 20 30 20", "ICMIN = 30"},
                                           BadGeneration{"1 41 1 41", "NPPR = 41"},
                                           BadGeneration{"13 20 1 41", "NERP = 13"}));

}  // namespace
}  // namespace kf2d
