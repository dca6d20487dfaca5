// End-to-end: the input listing of a NEXEC = 0 deck (echo, geometry, code
// map of a 50-row mesh, edge layerings with a sea-topped edge) and the NODEZ
// error.  Expected lines are written out by hand from the record layouts;
// the air heights come from an independent single-precision evaluation of
// the growth-ratio search (gfortran, see below).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_support.h"

namespace kf2d::testing {
namespace {

namespace fs = std::filesystem;

// Lines of `listing` from index `from`, as many as `expected` holds.
void expect_lines(const std::vector<std::string>& listing, std::size_t from,
                  const std::vector<std::string>& expected) {
  ASSERT_GE(listing.size(), from + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(listing[from + i], expected[i]) << "listing line " << from + i + 1;
}

class Nexec0Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_data("nexec0_sea.in2dmt", dir.path(), "in2dmt");
    result = run_kf2d(dir.path());
    listing = read_lines(dir.path() / "ot2dmt");
  }
  ScratchDir dir;
  RunResult result;
  std::vector<std::string> listing;
};

TEST_F(Nexec0Listing, EndsNormallyWithEmptyResponseAndIterationFiles) {
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, "");
  EXPECT_TRUE(fs::exists(dir.path() / "pt2dmt"));
  EXPECT_EQ(fs::file_size(dir.path() / "pt2dmt"), 0u);
  EXPECT_TRUE(fs::exists(dir.path() / "zhb_ITER_rms.log"));
  EXPECT_EQ(fs::file_size(dir.path() / "zhb_ITER_rms.log"), 0u);
  EXPECT_FALSE(fs::exists(dir.path() / "siltwork.tmp"));
  EXPECT_FALSE(fs::exists(dir.path() / "fort.2"));
}

TEST_F(Nexec0Listing, EchoesHeaderAndGeometry) {
  const std::string title = "NEXEC 0 TEST: 50 EARTH ROWS, SEA-TOPPED RIGHT EDGE";
  const std::string e100 = "  0.1000E+03", e500 = "  0.5000E+03";
  expect_lines(listing, 0,
               {title + std::string(80 - title.size(), ' '),
                "",
                "TE AND TM MODES BEING SOLVED (IDX = 1)",
                "",
                "NODES HORIZONTALLY =   5   NODES VERTICALLY =  61",
                "NRES IN MESH =  3   NFREQ =  2",
                "INPUT PRINTOUT ONLY: NEXEC =  0",
                "MESH RESISTIVITIES (INITIAL FOR INVERSION)",
                "  0.1000E+03  0.1000E+02  0.1000E+04",
                "FREQUENCIES",
                "  0.1000E+01  0.1000E+00",
                "WIDTH OF EACH ELEMENT COLUMN (M)",
                repeat("  0.1000E+04", 4),
                "HEIGHT OF EACH ELEMENT ROW, INCLUDING THE AIR (M)",
                // Ten air rows growing upwards from 100 m to half the 4 km
                // width (S = 20); values from a gfortran program running the
                // bisection in single precision.
                "  0.3433E+03  0.2994E+03  0.2610E+03  0.2276E+03  0.1984E+03"
                "  0.1730E+03  0.1509E+03  0.1315E+03  0.1147E+03  0.1000E+03",
                repeat(e100, 10), repeat(e500, 10), repeat(e500, 10), repeat(e500, 10),
                repeat(e500, 10),
                "RECEIVER NODAL COLUMN LOCATIONS",
                "   2   3   4",
                "",
                "FINITE ELEMENT MESH RESISTIVITY CODE; MESH TOP TO RIGHT",
                ""});
}

TEST_F(Nexec0Listing, CodeMapShowsTheShallowest43RowsTurnedAQuarterTurn) {
  // Deck rows 1-42 are code 1, row 43 code 3 (the deepest row shown, first on
  // each line), rows 44-50 code 2 (never shown).  Column 2 has codes 0 1 2 3
  // for t = 1..4 in the surface row; column 4 is sea in the top two rows.
  const std::string one = "  1", pair1 = "1 1";
  const std::string plain_single = "  3" + repeat(one, 42);
  const std::string plain_pairs = " 3 3" + repeat(pair1, 42);
  const std::vector<std::string> map = {
      plain_single, plain_pairs, plain_single,
      "  3" + repeat(one, 42), " 3 3" + repeat(pair1, 41) + "2 0", "  3" + repeat(one, 41) + "  3",
      plain_single, plain_pairs, plain_single,
      "  3" + repeat(one, 40) + "  Z  Z", " 3 3" + repeat(pair1, 40) + "Z ZZ Z",
      "  3" + repeat(one, 40) + "  Z  Z"};
  expect_lines(listing, 25, map);
  EXPECT_EQ(map[0].size(), 129u);
  EXPECT_EQ(map[1].size(), 130u);
}

TEST_F(Nexec0Listing, ListsBothEdgeLayerings) {
  const std::vector<std::string> depths = {
      "   0.1000E+03   0.2000E+03   0.3000E+03   0.4000E+03   0.5000E+03"
      "   0.6000E+03   0.7000E+03   0.8000E+03   0.9000E+03   0.1000E+04",
      "   0.1500E+04   0.2000E+04   0.2500E+04   0.3000E+04   0.3500E+04"
      "   0.4000E+04   0.4500E+04   0.5000E+04   0.5500E+04   0.6000E+04",
      "   0.6500E+04   0.7000E+04   0.7500E+04   0.8000E+04   0.8500E+04"
      "   0.9000E+04   0.9500E+04   0.1000E+05   0.1050E+05   0.1100E+05",
      "   0.1150E+05   0.1200E+05   0.1250E+05   0.1300E+05   0.1350E+05"
      "   0.1400E+05   0.1450E+05   0.1500E+05   0.1550E+05   0.1600E+05",
      "   0.1650E+05   0.1700E+05   0.1750E+05   0.1800E+05   0.1850E+05"
      "   0.1900E+05   0.1950E+05   0.2000E+05   0.2050E+05"};
  const std::string r100 = "   0.1000E+03";
  const std::string deep = repeat(r100, 2) + "   0.1000E+04" + repeat("   0.1000E+02", 7);
  std::vector<std::string> expected = {"", "LEFT LAYERING INTERFACE DEPTHS(M) AND RESISTIVITIES"};
  expected.insert(expected.end(), depths.begin(), depths.end());
  for (int i = 0; i < 4; ++i) expected.push_back(repeat(r100, 10));
  expected.push_back(deep);
  // The right edge is topped by two rows of sea water (0.3 ohm-m).
  expected.push_back("RIGHT LAYERING INTERFACE DEPTHS(M) AND RESISTIVITIES");
  expected.insert(expected.end(), depths.begin(), depths.end());
  expected.push_back(repeat("   0.3000E+00", 2) + repeat(r100, 8));
  for (int i = 0; i < 3; ++i) expected.push_back(repeat(r100, 10));
  expected.push_back(deep);
  expect_lines(listing, 37, expected);
  EXPECT_EQ(listing.size(), 37 + expected.size());
}

TEST(NodezLimit, ErrorRecordEndsTheRunAfterTheHeaderEcho) {
  ScratchDir dir;
  // 140 deck rows + 10 air rows = 150 node rows; records 5 onwards are never read.
  write_file(dir.path() / "in2dmt", "TOO DEEP\n2 3 140 1 1 1\n100.\n1.\n");
  const RunResult r = run_kf2d(dir.path());
  EXPECT_NE(r.status, 0);
  const std::string limit =
      " *** limit: at most 149 node rows (air rows included); found 150 in model deck "
      "\"in2dmt\"; run with --large to size the tables from the input";
  EXPECT_EQ(split_lines(r.console),
            (std::vector<std::string>{"", "  ERROR: NODEZ = 150  EXCEEDS IPZ = 149", limit}));
  const std::vector<std::string> listing = read_lines(dir.path() / "ot2dmt");
  const std::vector<std::string> expected = {
      "TOO DEEP" + std::string(72, ' '),
      "",
      "TE MODE BEING SOLVED (IDX = 2)",
      "",
      "NODES HORIZONTALLY =   3   NODES VERTICALLY = 150",
      "NRES IN MESH =  1   NFREQ =  1",
      "FORWARD PROBLEM CALCULATION: NEXEC =  1",
      "",
      "  ERROR: NODEZ = 150  EXCEEDS IPZ = 149",
      limit};
  EXPECT_EQ(listing, expected);
}

}  // namespace
}  // namespace kf2d::testing
