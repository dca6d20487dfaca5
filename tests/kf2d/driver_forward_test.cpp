// End-to-end: forward runs (NEXEC = 1 and other values) through the real
// executable.  A uniform half-space must give its resistivity and a phase of
// 45 degrees at every receiver in both modes, with unit normalised fields and
// no vertical field; a vertical contact must list the analytic half-space
// values of its two edges and approach the 1D TM value of each side far
// from the contact.  Field-table headers and records are written out by
// hand from their layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_support.h"

namespace kf2d::testing {
namespace {

namespace fs = std::filesystem;

const std::string kTeHeader =
    "NRC NRN      Y (M)     RE(EXN)   IM(EXN)   RE(HYN)   IM(HYN)   RE(HZN)   IM(HZN)"
    "   RE(TIP)   IM(TIP)    APP RES   PHASE      Y (M)";
const std::string kTmHeader =
    "NRC NRN      Y (M)     RE(HXN)   IM(HXN)   RE(EYN)   IM(EYN)   RE(EZN)   IM(EZN)"
    "   RE(TPE)   IM(TPE)    APP RES  PHASE(-)    Y (M)";

// Runs `deck` in a fresh directory; returns the listing (status checked).
std::vector<std::string> run_deck(const std::string& deck, ScratchDir& dir) {
  write_file(dir.path() / "in2dmt", deck);
  const RunResult r = run_kf2d(dir.path());
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console, "");
  for (const char* empty : {"pt2dmt", "zhb_ITER_rms.log"})
    EXPECT_EQ(fs::file_size(dir.path() / empty), 0u) << empty;
  EXPECT_FALSE(fs::exists(dir.path() / "fort.2"));
  return read_lines(dir.path() / "ot2dmt");
}

// The listing from the first frequency line on.
std::vector<std::string> pass_part(const std::vector<std::string>& listing) {
  auto it = std::find_if(listing.begin(), listing.end(), [](const std::string& s) {
    return s.rfind("        FREQUENCY ", 0) == 0;
  });
  EXPECT_NE(it, listing.end());
  return std::vector<std::string>(it == listing.begin() ? it : it - 1, listing.end());
}

int count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// A half-space gives exactly unit normalised fields (zero secondary field).
std::string unit_record(const std::string& prefix, const std::string& y) {
  return prefix + y + repeat("   1.00000   0.00000", 2) + repeat("   0.00000", 4) +
         "   0.1000E+03  45.00" + y;
}

TEST(ForwardRun, HalfSpaceGivesItsResistivityAndPhase45InBothModes) {
  ScratchDir dir;
  const std::vector<std::string> tail = pass_part(run_deck(data_text("halfspace_forward.in2dmt"), dir));
  const std::vector<std::string> records = {unit_record("  1   2", "     -4000.0"),
                                            unit_record("  2   4", "         0.0"),
                                            unit_record("  3   6", "      4000.0")};
  std::vector<std::string> expected;
  for (const char* freq : {" 1 OF  2 IS : 0.1000E+01", " 2 OF  2 IS : 0.1000E-01"}) {
    const std::vector<std::string> head = {
        "", std::string("        FREQUENCY ") + freq, "",
        "        LAYERING APPARENT RESISTIVITIES AND PHASES",
        "        LEFT:    RHA =  0.1000E+03   PHA =   45.00",
        "        RIGHT:   RHA =  0.1000E+03   PHA =   45.00"};
    expected.insert(expected.end(), head.begin(), head.end());
    for (const std::string& header : {kTeHeader, kTmHeader}) {
      expected.insert(expected.end(), {"", header, ""});
      expected.insert(expected.end(), records.begin(), records.end());
    }
  }
  EXPECT_EQ(tail, expected);
}

// Apparent resistivity (E11.4 field) of a receiver record.
double apparent_resistivity(const std::string& record) {
  return std::stod(record.substr(3 + 4 + 12 + 80 + 2, 11));
}

TEST(ForwardRun, VerticalContactListsBothModesPerFrequency) {
  ScratchDir dir;
  const std::vector<std::string> tail = pass_part(run_deck(data_text("contact_forward.in2dmt"), dir));
  // Edge layerings are uniform half-spaces of 10 and 100 ohm-m.
  EXPECT_EQ(count(tail, "        LEFT:    RHA =  0.1000E+02   PHA =   45.00"), 2);
  EXPECT_EQ(count(tail, "        RIGHT:   RHA =  0.1000E+03   PHA =   45.00"), 2);
  EXPECT_EQ(count(tail, kTeHeader), 2);
  EXPECT_EQ(count(tail, kTmHeader), 2);
  // Per frequency: 6 lines of frequency and edge lines, then two passes of
  // a 3-line header and 3 records.
  ASSERT_EQ(tail.size(), 2u * (6 + 2 * (3 + 3)));
  for (int f = 0; f < 2; ++f) {
    const std::size_t te = f * 18 + 7, tm = te + 6;
    EXPECT_EQ(tail[te], kTeHeader);
    EXPECT_EQ(tail[tm], kTmHeader);
    // TM: the surface is a boundary of zero secondary field, so HXN = 1 at
    // every flat land receiver.
    for (std::size_t r = tm + 2; r < tm + 5; ++r)
      EXPECT_EQ(tail[r].substr(19, 20), "   1.00000   0.00000") << tail[r];
  }
  // At 1 Hz, 6 km from the contact, the TM apparent resistivity is close to
  // the 1D value of each side (10 and 100 ohm-m).
  EXPECT_NEAR(apparent_resistivity(tail[15]), 10.0, 0.5);
  EXPECT_NEAR(apparent_resistivity(tail[17]), 100.0, 5.0);
}

TEST(ForwardRun, SingleModeDecksListOnlyTheirMode) {
  for (int idx : {2, 3}) {
    ScratchDir dir;
    const std::vector<std::string> listing =
        run_deck(with_control("contact_forward.in2dmt", std::to_string(idx) + " 9 9 2 2 1"), dir);
    const std::vector<std::string> tail = pass_part(listing);
    EXPECT_EQ(count(tail, kTeHeader), idx == 2 ? 2 : 0) << idx;
    EXPECT_EQ(count(tail, kTmHeader), idx == 3 ? 2 : 0) << idx;
    EXPECT_EQ(count(tail, "        LAYERING APPARENT RESISTIVITIES AND PHASES"), 2) << idx;
  }
}

TEST(ForwardRun, OtherNexecRunsLikeOneWithoutNexecAndEdgeLines) {
  ScratchDir dir;
  const std::vector<std::string> listing =
      run_deck(with_control("halfspace_forward.in2dmt", "1 7 9 1 2 7"), dir);
  EXPECT_EQ(listing[6], "MESH RESISTIVITIES (INITIAL FOR INVERSION)");
  const std::vector<std::string> tail = pass_part(listing);
  EXPECT_EQ(count(tail, "        LAYERING APPARENT RESISTIVITIES AND PHASES"), 0);
  EXPECT_EQ(count(tail, kTeHeader), 2);
  EXPECT_EQ(count(tail, kTmHeader), 2);
  EXPECT_EQ(count(tail, unit_record("  2   4", "         0.0")), 4);
}

}  // namespace
}  // namespace kf2d::testing
