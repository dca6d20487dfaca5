// The parameter dialogue: records read by mode and clamping letters, echoes
// on the screen and the log, floors turned into fractions.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "vqn2di/driver/settings.h"

namespace vqn2di {
namespace {

using testing::DriverUnits;
using testing::expect_echo;
using testing::ScratchDir;

// The value part of an echo record read back as a real.
float echoed_real(const std::string& line, const std::string& label) {
  return std::stof(line.substr(line.find(label) + label.size()));
}

const std::string kBoth =
    "b\nm1.mod\n10\ntm.dat\nte.dat\n1.0\n10.0\n0.5\n5\n5\ny\nfix.dat\n2.5\ng\n";

TEST(DriverSettings, BothModesWithClampingReadsEveryRecord) {
  ScratchDir dir;
  DriverUnits u(dir, kBoth);
  Settings s;
  read_settings(u.io(), s);
  EXPECT_EQ(s.mode, 'b');
  EXPECT_EQ(s.modfil, "m1.mod");
  EXPECT_EQ(s.maxit, 10);
  EXPECT_EQ(s.tmfil, "tm.dat");
  EXPECT_EQ(s.tefil, "te.dat");
  EXPECT_EQ(s.errtrm, 1.0f);
  EXPECT_EQ(s.tau, 10.0f);
  EXPECT_EQ(s.damp, 0.5f);
  EXPECT_EQ(s.ifix, 'y');
  EXPECT_EQ(s.fixfil, "fix.dat");
  EXPECT_EQ(s.tauc, 2.5f);
  EXPECT_EQ(s.norm, 'g');
  // 5 percent becomes the single-precision product 5 x 0.01 (gfortran:
  // Z'3D4CCCCC', 4.999999702E-02), half-way from 0.05 by one unit.
  const float five_percent = 5.0f * 0.01f;
  EXPECT_EQ(s.floortm, five_percent);
  EXPECT_EQ(s.floorte, five_percent);
  EXPECT_NEAR(s.floortm, 0.05f, 1e-8f);
}

TEST(DriverSettings, EchoesOnScreenAndLogWithMaxitTwiceInTheLog) {
  ScratchDir dir;
  DriverUnits u(dir, kBoth);
  Settings s;
  read_settings(u.io(), s);
  const std::string name100 = "m1.mod" + std::string(94, ' ');
  const auto screen = u.screen();
  const auto log = u.log();
  ASSERT_EQ(screen.size(), 14u);
  ASSERT_EQ(log.size(), 15u);
  for (const auto* lines : {&screen, &log}) {
    const auto& r = *lines;
    expect_echo(r[0], "Use TM mode, TE mode, or both? (m/e/b):  ", "b");
    expect_echo(r[1], "2d Model filename:   ", "m1.mod");
    // The file name is its 100-character variable, blank padded.
    EXPECT_NE(r[1].find("2d Model filename:   " + name100), std::string::npos);
    expect_echo(r[2], "Max Iterations   :   ", "10");
    expect_echo(r[3], "Filename for observed TM data:   ", "tm.dat");
    expect_echo(r[4], "Filename for observed TE data:   ", "te.dat");
  }
  // The log has the second maxit record directly before the error target.
  expect_echo(log[5], "Max Iterations:                       ", "10");
  for (std::size_t off : {0u, 1u}) {
    const auto& r = off == 0 ? screen : log;
    EXPECT_EQ(echoed_real(r[5 + off], "Err for termination of inverse (%):   "), 1.0f);
    EXPECT_EQ(echoed_real(r[6 + off], "Tau for smoothing operator:           "), 10.0f);
    EXPECT_EQ(echoed_real(r[7 + off], "Damping factor:                       "), 0.5f);
    // The floors are echoed in percent, before they become fractions.
    EXPECT_EQ(echoed_real(r[8 + off], "Noise floor in percent for TM data:   "), 5.0f);
    EXPECT_EQ(echoed_real(r[9 + off], "Noise floor in percent for TE data:   "), 5.0f);
    expect_echo(r[10 + off], "keep any parameters fixed (y/n):   ", "y");
    expect_echo(r[11 + off], "Filename containing parameter locations:   ", "fix.dat");
    EXPECT_EQ(echoed_real(r[12 + off], "Tau for clamping these model parameters:   "), 2.5f);
    expect_echo(r[13 + off], "Use Laplacian or gradient norm? (l/g):  ", "g");
  }
}

TEST(DriverSettings, ModeESkipsTheTmFileRecordAndIfixNSkipsClamping) {
  ScratchDir dir;
  DriverUnits u(dir, "e\nmodel.mod\n3\nte.dat\n1\n2\n3\n4\n5\nn\nL\nextra\n");
  Settings s;
  read_settings(u.io(), s);
  EXPECT_EQ(s.tmfil, "");
  EXPECT_EQ(s.tefil, "te.dat");
  EXPECT_EQ(s.errtrm, 1.0f);
  EXPECT_EQ(s.floorte, 5.0f * 0.01f);
  EXPECT_EQ(s.ifix, 'n');
  EXPECT_EQ(s.tauc, 0.0f);
  EXPECT_EQ(s.fixfil, "");
  EXPECT_EQ(s.norm, 'L');
  const auto screen = u.screen();
  ASSERT_EQ(screen.size(), 11u);
  expect_echo(screen[3], "Filename for observed TE data:   ", "te.dat");
  expect_echo(screen[9], "keep any parameters fixed (y/n):   ", "n");
  expect_echo(screen[10], "Use Laplacian or gradient norm? (l/g):  ", "L");
}

TEST(DriverSettings, ModeLetterSelectingNoModeEndsTheRun) {
  ScratchDir dir;
  DriverUnits u(dir, "x\nm1.mod\n3\n");
  Settings s;
  EXPECT_THROW(read_settings(u.io(), s), RunFailed);
  const auto screen = u.screen();
  ASSERT_EQ(screen.size(), 3u);
  EXPECT_NE(screen[2].find("mode letter"), std::string::npos);
  EXPECT_NE(screen[2].find("vqn2di_params"), std::string::npos);
  EXPECT_EQ(u.log().size(), 3u);
}

}  // namespace
}  // namespace vqn2di
