// Free-format reads through a unit: separators, repeat counts, nulls,
// slashes, complex pairs, character values, records, and the stops.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <complex>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "tests/support/files.h"
#include "textio/units.h"

namespace textio {
namespace {

using mt2d::testing::ScratchWorkingDir;
using mt2d::testing::write_file;

// Reads from a file "in" holding `text`, on unit 8.
class FreeRead : public ::testing::Test {
 protected:
  void given(const std::string& text) {
    write_file("in", text);
    units.open(8, "in", Role::MustExist);
  }
  // Declared before units, so the scratch directory is the working directory when the bare name in
  // is opened, and it is left and removed only after units is destroyed.
  ScratchWorkingDir dir;
  std::ostringstream console;
  // Warnings go to console, where the tests look for them.
  Units units{console};
};

// A read that ends inside a record drops the rest of it, so the second read starts on the third
// record.
TEST_F(FreeRead, ContinuesOverRecordsAndSkipsTheRest) {
  given("1 2\n3 4\n5\n");
  int a = 0, b = 0, c = 0, d = 0;
  units.read_free(8, {&a, &b, &c});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  units.read_free(8, {&d});
  EXPECT_EQ(d, 5);  // the 4 was skipped with the rest of its record
}

// The repeat count offers ten values for five variables; the other five go with the rest of the
// record.
TEST_F(FreeRead, RepeatCountFillsAndTheRestIsSkipped) {
  given("10*1.5\n2.5\n");
  float x[5] = {};
  Targets t;
  t.add(std::span<float>(x));
  units.read_free(8, t);
  for (float v : x) EXPECT_EQ(v, 1.5f);
  float y = 0;
  units.read_free(8, {&y});
  EXPECT_EQ(y, 2.5f);
}

TEST_F(FreeRead, NullsLeaveVariablesUnchanged) {
  // First record: 1, null, 3. Second: the leading comma makes a null, and a blank between commas
  // is one too. Third: 2*, is two nulls, then 9.
  given("1,,3\n,5, ,7\n2*,9\n1,\n,3\n2* 5\n");
  int v[3] = {-1, -1, -1};
  units.read_free(8, {&v[0], &v[1], &v[2]});
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], -1);
  EXPECT_EQ(v[2], 3);
  int w[4] = {-1, -1, -1, -1};
  units.read_free(8, {&w[0], &w[1], &w[2], &w[3]});
  EXPECT_EQ(w[0], -1);
  EXPECT_EQ(w[1], 5);
  EXPECT_EQ(w[2], -1);
  EXPECT_EQ(w[3], 7);
  int z[3] = {-1, -1, -1};
  units.read_free(8, {&z[0], &z[1], &z[2]});
  EXPECT_EQ(z[0], -1);
  EXPECT_EQ(z[1], -1);
  EXPECT_EQ(z[2], 9);
  // As gfortran reads them: a comma ending a record and one starting the
  // next enclose a null; "2* 5" is two nulls and then 5.
  for (const std::array<int, 3>& want : {std::array<int, 3>{1, -1, 3}, std::array<int, 3>{-1, -1, 5}}) {
    std::array<int, 3> v3{-1, -1, -1};
    units.read_free(8, {&v3[0], &v3[1], &v3[2]});
    EXPECT_EQ(v3, want);
  }
}

// The slash ends the read with v[2] untouched and skips the 3 after it, so the next read starts at
// the 4.
TEST_F(FreeRead, SlashEndsTheRead) {
  given("1 2 / 3\n4\n");
  int v[3] = {0, 0, -1};
  units.read_free(8, {&v[0], &v[1], &v[2]});
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], -1);
  int w = 0;
  units.read_free(8, {&w});
  EXPECT_EQ(w, 4);
}

TEST_F(FreeRead, RealForms) {
  // D and Q exponents read like E, and a signed exponent without a letter counts too: 2.5-1 is
  // 0.25.
  given("1 -2.5 .5 5. 1e3 1.5D2 2.5-1 +3E+1 1.0q1\n");
  double v[9] = {};
  Targets t;
  t.add(std::span<double>(v));
  units.read_free(8, t);
  const double want[9] = {1, -2.5, 0.5, 5, 1000, 150, 0.25, 30, 10};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(v[i], want[i]) << i;
}

TEST_F(FreeRead, SingleRoundsOnceFromTheText) {
  // 0.1 read as a float is the float nearest to 0.1, not the double 0.1
  // rounded to float (the same here), and 16777217 rounds to even.
  given("0.1 16777217 3.4028235e38\n");
  float v[3] = {};
  units.read_free(8, {&v[0], &v[1], &v[2]});
  EXPECT_EQ(v[0], 0.1f);
  // 16777217 lies halfway between the floats 16777216 and 16777218; the even one is taken.
  EXPECT_EQ(v[1], 16777216.0f);
  EXPECT_EQ(v[2], 3.4028235e38f);
}

TEST_F(FreeRead, ComplexPairs) {
  // A pair may have blanks around its parts, break over records and take a repeat count, and
  // reading any of these writes no warning.
  given("100 (50.,45.) 0.01 0.001\n( 1.5 ,\n -2 ) 2*(3,4)\n");
  float t = 0, e1 = 0, e2 = 0;
  std::complex<float> pair;
  units.read_free(8, {&t, &pair, &e1, &e2});
  EXPECT_EQ(t, 100.0f);
  EXPECT_EQ(pair, std::complex<float>(50.0f, 45.0f));
  EXPECT_EQ(e1, 0.01f);
  EXPECT_EQ(e2, 0.001f);
  std::complex<double> c[3];
  units.read_free(8, {&c[0], &c[1], &c[2]});
  EXPECT_EQ(c[0], std::complex<double>(1.5, -2.0));
  EXPECT_EQ(c[1], std::complex<double>(3.0, 4.0));
  EXPECT_EQ(c[2], std::complex<double>(3.0, 4.0));
  EXPECT_TRUE(console.str().empty());
}

TEST_F(FreeRead, ComplexAsOneNumberIsItsRealPartWithAWarning) {
  given("100 50. 0.01\n");
  float t = 0, e1 = 0;
  std::complex<float> pair(7, 7);
  units.read_free(8, {&t, &pair, &e1});
  // The single number becomes the real part with a zero imaginary part, and the warning names the
  // unit and its file.
  EXPECT_EQ(pair, std::complex<float>(50.0f, 0.0f));
  EXPECT_EQ(e1, 0.01f);
  EXPECT_NE(console.str().find("WARNING"), std::string::npos);
  EXPECT_NE(console.str().find("unit 8 (in)"), std::string::npos);
}

TEST_F(FreeRead, PairOnlyComplexRefusesOneNumber) {
  given("100 50. 0.01\n");
  float t = 0, e1 = 0;
  std::complex<float> pair(7, 7);
  try {
    units.read_free(8, {&t, Target::pair_only(&pair), &e1});
    FAIL() << "no stop";
  } catch (const Stop& e) {
    EXPECT_EQ(std::string(e.what()), "unit 8 (in), record 1: cannot read \"50.\" as a complex number");
    EXPECT_EQ(e.cause(), Stop::Cause::Unreadable);
  }
  // The refused value leaves the variable as it was.
  EXPECT_EQ(pair, std::complex<float>(7, 7));
}

TEST_F(FreeRead, CharacterValues) {
  given("'it''s here' \"q\" plain,next\n'two\nrecords'\n");
  std::string a, b, c, d;
  char e = 'x';
  // A length of 3 pads q with blanks, a length of 0 takes the value as read, an unquoted value
  // ends at the comma, and a char takes the first character of next.
  units.read_free(8, {Target(&a, 0), Target(&b, 3), Target(&c, 0), &e});
  EXPECT_EQ(a, "it's here");
  EXPECT_EQ(b, "q  ");
  EXPECT_EQ(c, "plain");
  EXPECT_EQ(e, 'n');
  units.read_free(8, {Target(&d, 0)});
  // A quoted value over two records joins the parts with nothing between them.
  EXPECT_EQ(d, "tworecords");
}

TEST_F(FreeRead, WindowsLineEndings) {
  // The carriage return before each newline does not reach the numbers.
  given("1 2\r\n3\r\n");
  int a = 0, b = 0, c = 0;
  units.read_free(8, {&a, &b});
  units.read_free(8, {&c});
  EXPECT_EQ(a + b + c, 6);
}

TEST_F(FreeRead, EndOfFileStops) {
  given("1 2\n");
  int v[3];
  try {
    units.read_free(8, {&v[0], &v[1], &v[2]});
    FAIL() << "no stop";
  } catch (const Stop& e) {
    EXPECT_EQ(std::string(e.what()), "unit 8 (in): end of file while reading");
    EXPECT_EQ(e.status(), kStatusEndOfFile);
    EXPECT_EQ(e.cause(), Stop::Cause::EndOfFile);
  }
}

TEST_F(FreeRead, UnconvertibleTextStops) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A real is not an integer; text is not a number; a pair needs its parts.
  const Case cases[] = {
      {"1.5\n", "unit 8 (in), record 1: cannot read \"1.5\" as an integer"},
      {"7 abc\n", "unit 8 (in), record 1: cannot read \"abc\" as an integer"},
      {"1\n 1e3\n", "unit 8 (in), record 2: cannot read \"1e3\" as an integer"},
      {"99999999999\n", "unit 8 (in), record 1: cannot read \"99999999999\" as an integer"},
      {"'5'\n", "unit 8 (in), record 1: cannot read \"'5'\" as an integer"},
      {"0*3\n", "unit 8 (in), record 1: invalid repeat count \"0*\""},
  };
  // Each case rewrites bad and opens it again on unit 9, so the read starts at its first token.
  for (const Case& c : cases) {
    write_file("bad", c.text);
    units.open(9, "bad", Role::MustExist);
    int a = 0, b = 0;
    try {
      units.read_free(9, {&a, &b});
      ADD_FAILURE() << "no stop for " << c.text;
    } catch (const Stop& e) {
      std::string want = c.message;
      // 11 is the length of unit 8 (in), the label written into each expected message.
      want.replace(want.find("unit 8 (in)"), 11, "unit 9 (bad)");
      EXPECT_EQ(std::string(e.what()), want);
      EXPECT_EQ(e.status(), kStatusBadRecord);
      EXPECT_EQ(e.cause(), Stop::Cause::Unreadable);
    }
  }
  write_file("bad", "1.5 x 1e999 (1,2)\n");
  for (int i = 0; i < 4; ++i) {
    // Opened on every pass; with i scratch floats ahead of it, f is the (i+1)th target, and only
    // the i = 0 read succeeds.
    units.open(9, "bad", Role::MustExist);
    float skip[3];
    float f = 0;
    Targets t;
    for (int k = 0; k < i; ++k) t.add(&skip[k < 3 ? k : 0]);
    t.add(&f);
    if (i == 0) {
      units.read_free(9, t);
      EXPECT_EQ(f, 1.5f);
      continue;
    }
    // "x" is no number, 1e999 does not fit a real, a pair is not a real.
    EXPECT_THROW(units.read_free(9, t), Stop) << i;
  }
}

TEST_F(FreeRead, FreeFormatWritesReadBackExactly) {
  // Nine digits for floats and seventeen for doubles identify every value.
  std::mt19937_64 rng(12345);
  units.open(9, "numbers", Role::CreateOrReplace);
  std::vector<float> floats;
  std::vector<double> doubles;
  for (int i = 0; i < 2000; ++i) {
    float f;
    double d;
    // Random bit patterns reach every exponent, subnormals included; infinities and NaNs are drawn
    // again.
    do f = std::bit_cast<float>(static_cast<std::uint32_t>(rng())); while (!std::isfinite(f));
    do d = std::bit_cast<double>(rng()); while (!std::isfinite(d));
    floats.push_back(f);
    doubles.push_back(d);
    units.write_free(9, {f, d});
  }
  // Back to the first record, to read the 2000 pairs in the order they were written.
  units.rewind(9);
  for (int i = 0; i < 2000; ++i) {
    float f = 0;
    double d = 0;
    units.read_free(9, {&f, &d});
    if (floats[i] == 0) {  // the sign of zero is not written
      EXPECT_EQ(f, 0.0f);
    } else {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(floats[i])) << floats[i];
    }
    if (doubles[i] == 0) {
      EXPECT_EQ(d, 0.0);
    } else {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(d), std::bit_cast<std::uint64_t>(doubles[i])) << doubles[i];
    }
  }
}

// An empty list still uses up one record, so the next read finds 2.
TEST_F(FreeRead, EmptyListSkipsOneRecord) {
  given("1\n2\n");
  int v = 0;
  units.read_free(8, {});
  units.read_free(8, {&v});
  EXPECT_EQ(v, 2);
}

}  // namespace
}  // namespace textio
