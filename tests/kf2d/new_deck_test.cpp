// The new model deck in2dbn: codes of the standard resistivities nearest on
// a logarithmic scale (the worked examples of the deck format), and a deck
// that reads back through the model-deck reader with the mesh, receivers,
// frequencies and a model coded from the final conductivities.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "kf2d/driver/formats/deck.h"
#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/formats/new_deck.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "model_builder.h"
#include "run_support.h"

namespace kf2d {
namespace {

using testing::read_lines;

struct CodeCase {
  float rho;
  char code;
};

class StandardCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(StandardCode, NearestStandardResistivityOnALogScale) {
  EXPECT_EQ(standard_code(GetParam().rho), GetParam().code) << GetParam().rho;
}

INSTANTIATE_TEST_SUITE_P(
    NewDeck, StandardCode,
    ::testing::Values(CodeCase{100.0f, 'q'},    // RSTD(27) = 100
                      CodeCase{150.0f, 't'},    // 147.1 < 150 < 171.5: 159
                      CodeCase{147.0f, 's'},    // below sqrt(136 * 159): 136
                      CodeCase{1.0f, '1'},      // below the table: 2.15
                      CodeCase{2.3f, '1'},      // below sqrt(2.15 * 2.51) = 2.323
                      CodeCase{2.33f, '2'},     // above it: 2.51
                      CodeCase{50000.0f, 'Y'},  // limited to 46400: 34200
                      CodeCase{39000.0f, 'Y'},  // below sqrt(34200 * 46400) = 39836
                      CodeCase{10.0f, 'b'},     // RSTD(12) = 10
                      CodeCase{8580.0f, 'T'}));  // RSTD(56) = 8580, index 55

TEST(NewDeck, StandardTableRunsFrom215To46400) {
  EXPECT_FLOAT_EQ(standard_resistivity(2), 2.15f);
  EXPECT_FLOAT_EQ(standard_resistivity(11), 8.58f);
  EXPECT_FLOAT_EQ(standard_resistivity(12), 10.0f);
  EXPECT_FLOAT_EQ(standard_resistivity(27), 100.0f);
  EXPECT_FLOAT_EQ(standard_resistivity(42), 1000.0f);
  EXPECT_FLOAT_EQ(standard_resistivity(57), 10000.0f);
  EXPECT_FLOAT_EQ(standard_resistivity(61), 34200.0f);
  EXPECT_FLOAT_EQ(standard_resistivity(62), 46400.0f);
  for (int i = 2; i < 62; ++i) EXPECT_LT(standard_resistivity(i), standard_resistivity(i + 1));
}

// Runs the body in a fresh working directory (in2dbn has a fixed name).
class InDirectory : public ::testing::Test {
 protected:
  mt2d::testing::ScratchWorkingDir dir;
};

using NewDeckFile = InDirectory;

TEST_F(NewDeckFile, ReadsBackAsAModelDeck) {
  test::TestDeck deck;
  deck.idx = 1;
  deck.dy_km = {1.5f, 0.25f, 0.3333f, 2.0f, 12.5f};
  deck.dz_km = {0.1f, 0.2f, 0.45f};
  deck.res = {100.0f, 3.0f};
  deck.freq = {0.125f, 3.3333f, 1000.0f};
  deck.irc = {2, 4};
  deck.nref = 3;
  // Topography (air) and sea in the first row; two codes elsewhere.
  deck.code = [](double yc, double zc, int) {
    if (zc < 100.0 && yc < 1500.0) return '0';
    if (zc < 100.0 && yc > 4000.0) return 'Z';
    return yc < 2000.0 ? '1' : '2';
  };
  MeshModel m = test::build_model(deck);
  // Final conductivities of a few ground sub-triangles.
  m.SIGE(12, 3, 1) = 1.0f / 150.0f;
  m.SIGE(13, 4, 5) = 1.0f / 50000.0f;
  m.TITLE = "A NEW DECK";

  std::ostringstream console;
  {
    textio::Units units(console);
    write_new_deck(units, m, 1);
  }
  const auto lines = read_lines("in2dbn");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "   1   6   4  60   3   1");
  EXPECT_EQ(lines[2], "    2.150     2.510     2.930     3.420     3.980     4.640     5.410     6.310");
  EXPECT_EQ(lines[3], "     7.36      8.58     10.00     11.70     13.60     15.90     18.50     21.50");

  textio::Units units(console);
  units.open(kUnitDeck, "in2dbn", textio::Role::MustExist);
  MeshModel b;
  read_deck_header(units, b);
  add_air_rows(b);
  read_deck_mesh(units, b);
  read_code_rows(units, b);
  EXPECT_EQ(b.TITLE.substr(0, 10), "A NEW DECK");
  EXPECT_EQ(b.IDX, 1);
  EXPECT_EQ(b.NODEY, m.NODEY);
  EXPECT_EQ(b.NODEZ, m.NODEZ);
  EXPECT_EQ(b.NRES, 60);
  EXPECT_EQ(b.NEXEC, 1);
  for (int i = 1; i <= 60; ++i) EXPECT_FLOAT_EQ(b.RES(i), standard_resistivity(i + 1)) << i;
  ASSERT_EQ(b.NFREQ, 3);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(b.FREQ(i) / m.FREQ(i), 1.0, 1e-4);
  for (int j = 1; j < m.NODEY; ++j) EXPECT_NEAR(b.DY(j), m.DY(j), 0.5f) << j;
  for (int k = m.NSURF; k < m.NODEZ; ++k) EXPECT_NEAR(b.DZ(k), m.DZ(k), 0.5f) << k;
  ASSERT_EQ(b.NRC, 2);
  EXPECT_EQ(b.IRC(1), 2);
  EXPECT_EQ(b.IRC(2), 4);
  EXPECT_EQ(b.NREF, 3);
  for (int k = m.NSURF; k < m.NODEZ; ++k)
    for (int t = 1; t <= 4; ++t)
      for (int j = 1; j < m.NODEY; ++j) {
        const char old_code = m.CODE(k, t, j);
        char expected = old_code;
        if (old_code == '1') expected = 'q';   // 100 ohm-m
        if (old_code == '2') expected = '3';   // 3 ohm-m: nearest 2.93
        if (k == 12 && t == 3 && j == 1) expected = 't';
        if (k == 13 && t == 4 && j == 5) expected = 'Y';
        EXPECT_EQ(b.CODE(k, t, j), expected) << k << " " << t << " " << j;
      }
}

// Past 401 node columns (--large) a code record holds one character per
// element column, so that the deck reads back whole.
TEST_F(NewDeckFile, WideMeshKeepsEveryColumnOfItsCodeRecords) {
  test::TestDeck deck;
  deck.idx = 3;
  deck.dy_km = std::vector<float>(450, 0.1f);
  deck.dz_km = {0.1f, 0.2f};
  deck.res = {100.0f, 3.0f};
  deck.freq = {1.0f};
  deck.irc = {2, 440};
  deck.nref = 3;
  deck.code = [](double yc, double, int t) { return yc > 40000.0 && t == 2 ? '2' : '1'; };
  const MeshModel m = test::build_model(deck);
  std::ostringstream console;
  {
    textio::Units units(console);
    write_new_deck(units, m, 3);
  }
  const auto lines = read_lines("in2dbn");
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[lines.size() - 1], std::string(450, 'q'));  // row 2, t = 4
  EXPECT_EQ(lines[lines.size() - 3], std::string(400, 'q') + std::string(50, '3'));

  textio::Units units(console);
  units.open(kUnitDeck, "in2dbn", textio::Role::MustExist);
  MeshModel b;
  EXPECT_THROW(read_deck_header(units, b), InputError);  // 451 columns need --large
  units.rewind(kUnitDeck);
  read_deck_header(units, b, true);
  add_air_rows(b);
  read_deck_mesh(units, b);
  read_code_rows(units, b);
  ASSERT_EQ(b.NODEY, 451);
  for (int k = b.NSURF; k < b.NODEZ; ++k)
    for (int t = 1; t <= 4; ++t)
      for (int j = 1; j < b.NODEY; ++j)
        EXPECT_EQ(b.CODE(k, t, j), j > 400 && t == 2 ? '3' : 'q') << k << " " << t << " " << j;
}

}  // namespace
}  // namespace kf2d
