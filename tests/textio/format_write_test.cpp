// Formatted writes: the edge cases of the record conventions, worked by hand.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "textio/layout.h"

namespace textio {
namespace {

using Records = std::vector<std::string>;

// Nine values meet nine value descriptors, so everything lands in one record of 1+2+4+9+4+5*11 =
// 75 columns. Under 1P each E field has one digit before the point and an exponent one lower:
// 123.4 is 1.234E+02, not 0.1234E+03.
TEST(FormatWrite, MixedRecordWithScaleFactor) {
  // 1X, I2, I4, F9.1, I4 and then five E11.3 fields under 1P.
  Layout layout("(1X,I2,I4,F9.1,I4,1P,5E11.3)");
  Records r = format_records(layout, {1, 2, 10.5f, 3, 123.4f, 0.001f, -5.0f, 0.0f, 2.5e7f});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], std::string("  1   2     10.5   3") + "  1.234E+02" + "  1.000E-03" + " -5.000E+00" +
                      "  0.000E+00" + "  2.500E+07");
}

// The exponent keeps four columns, so a third digit takes the letter's place: 1.0e-120 is
// 1.000-120 under 1P and 0.100-119 without it.
TEST(FormatWrite, ThreeDigitExponentDropsTheLetter) {
  EXPECT_EQ(write_to_string(Layout("(1P,E11.3)"), {1.0e-120}), "  1.000-120");
  EXPECT_EQ(write_to_string(Layout("(E11.3)"), {1.0e-120}), "  0.100-119");
  EXPECT_EQ(write_to_string(Layout("(E11.3)"), {1.0e200}), "  0.100+201");
}

TEST(FormatWrite, TooWideIsAsterisks) {
  EXPECT_EQ(write_to_string(Layout("(I4)"), {12345}), "****");
  EXPECT_EQ(write_to_string(Layout("(I4)"), {-999}), "-999");
  EXPECT_EQ(write_to_string(Layout("(I4)"), {-1000}), "****");
  EXPECT_EQ(write_to_string(Layout("(F6.2)"), {1000.0f}), "******");
  EXPECT_EQ(write_to_string(Layout("(E9.4)"), {-123.4f}), "*********");
}

// Twenty I4 fields make 80 columns; 45 values split 20, 20 and 5, so the last record is 20 columns
// long. No values still give one empty record.
TEST(FormatWrite, IntegerRecordsTwentyToALine) {
  Layout layout("(20I4)");
  Records none = format_records(layout, {});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0], "");
  Values v;
  for (int i = 1; i <= 45; ++i) v.add(i);
  Records r = format_records(layout, v);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].size(), 80u);
  EXPECT_EQ(r[1].size(), 80u);
  EXPECT_EQ(r[2], "  41  42  43  44  45");
}

// 25 values taken ten at a time give records of 120, 120 and 60 columns.
TEST(FormatWrite, ReversionByTensForExponentFields) {
  Values v;
  for (int i = 0; i < 25; ++i) v.add(1.0f);
  Records r = format_records(Layout("(10E12.4)"), v);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].size(), 120u);
  EXPECT_EQ(r[2].size(), 60u);
  EXPECT_EQ(r[2].substr(0, 12), "  0.1000E+01");
}

// The zero before the point appears only when a column is left for it: F3.2 fills all three
// columns with .50.
TEST(FormatWrite, ZeroBeforeThePoint) {
  EXPECT_EQ(write_to_string(Layout("(F5.1)"), {0.5f}), "  0.5");
  EXPECT_EQ(write_to_string(Layout("(F3.2)"), {0.5f}), ".50");
  EXPECT_EQ(write_to_string(Layout("(F4.2)"), {-0.5f}), "-.50");
  EXPECT_EQ(write_to_string(Layout("(E12.4)"), {123.4f}), "  0.1234E+03");
  EXPECT_EQ(write_to_string(Layout("(E9.4)"), {123.4f}), ".1234E+03");
  EXPECT_EQ(write_to_string(Layout("(E10.4)"), {-123.4f}), "-.1234E+03");
}

TEST(FormatWrite, NoSignWhenTheDigitsAreZero) {
  EXPECT_EQ(write_to_string(Layout("(F6.2)"), {-0.001f}), "  0.00");
  EXPECT_EQ(write_to_string(Layout("(F6.2)"), {-0.0}), "  0.00");
  EXPECT_EQ(write_to_string(Layout("(E11.3)"), {-0.0}), "  0.000E+00");
  EXPECT_EQ(write_to_string(Layout("(F6.2)"), {-0.005}), " -0.01");  // -0.005000000000000000104 rounds away
}

TEST(FormatWrite, ExactTiesRoundToEven) {
  // 0.125, 0.375, 0.25 and 125 are exact binary values halfway between two
  // decimals; gfortran on this platform rounds them to even.
  EXPECT_EQ(write_to_string(Layout("(F5.2)"), {0.125f}), " 0.12");
  EXPECT_EQ(write_to_string(Layout("(F5.2)"), {0.375f}), " 0.38");
  EXPECT_EQ(write_to_string(Layout("(F5.1)"), {-0.25f}), " -0.2");
  EXPECT_EQ(write_to_string(Layout("(E12.2)"), {125.0f}), "    0.12E+03");
  // 135 is halfway between 0.13E+03 and 0.14E+03 and goes up to the even 0.14, while 125 went down
  // to 0.12.
  EXPECT_EQ(write_to_string(Layout("(E12.2)"), {135.0f}), "    0.14E+03");
}

TEST(FormatWrite, LiteralsSlashesAndExhaustion) {
  EXPECT_EQ(format_records(Layout("(/,/,'X')"), {}), (Records{"", "", "X"}));
  // Literals before the next value descriptor are written, then the write stops.
  EXPECT_EQ(format_records(Layout("(I3,'abc',I3,'def')"), {1}), (Records{"  1abc"}));
  // The colon stops the write once no value is left, so the literal after it is never written.
  EXPECT_EQ(format_records(Layout("(I2,:,'abc')"), {1}), (Records{" 1"}));
  EXPECT_EQ(format_records(Layout("('A',I2,/,'B',I2)"), {1}), (Records{"A 1", "B"}));
  EXPECT_EQ(format_records(Layout("(5X)"), {}), (Records{"     "}));
  EXPECT_EQ(format_records(Layout("('it''s')"), {}), (Records{"it's"}));
}

// Reversion goes to 2(I3,'x'), the last top-level group, with its repeat count, then on to I4: 5,
// 6 and 7 fill the second record and 8 and 9 the third, where I4 finds no value.
TEST(FormatWrite, ReversionToTheLastTopLevelGroupWithItsCount) {
  Values v;
  for (int i = 1; i <= 9; ++i) v.add(i);
  EXPECT_EQ(format_records(Layout("(I2,2(I3,'x'),I4)"), v),
            (Records{" 1  2x  3x   4", "  5x  6x   7", "  8x  9x"}));
}

TEST(FormatWrite, ScaleFactorSurvivesReversion) {
  EXPECT_EQ(format_records(Layout("(1P,E11.3,0P,F6.2)"), {1.5f, 2.5f, 3.5f, 4.5f}),
            (Records{"  1.500E+00  2.50", "  3.500E+00  4.50"}));
  // 1P is still on at F6.2, which scales 3.5 to 35.00; reversion to the group then writes 4.5.
  EXPECT_EQ(format_records(Layout("(2(1P,E11.3),F6.2)"), {1.5f, 2.5f, 3.5f, 4.5f}),
            (Records{"  1.500E+00  2.500E+00 35.00", "  4.500E+00"}));
}

TEST(FormatWrite, CharacterFields) {
  EXPECT_EQ(write_to_string(Layout("(A5,I2)"), {"site ", 3}), "site  3");
  EXPECT_EQ(write_to_string(Layout("(A3)"), {"abcdef"}), "abc");
  EXPECT_EQ(write_to_string(Layout("(A6)"), {"ab"}), "    ab");
  EXPECT_EQ(write_to_string(Layout("(100A)"), {"model.mod"}), "model.mod");
  // A6 right-justifies, A3 keeps the leftmost three, and an unsized A takes the value's length.
  // Four chars run the group twice and stop at its third A1.
  EXPECT_EQ(write_to_string(Layout("(1X,43(A1,1X,A1))"), {'a', 'b', 'c', 'd'}), " a bc d");
}

TEST(FormatWrite, ComplexTakesTwoFields) {
  EXPECT_EQ(write_to_string(Layout("(2F6.2)"), {std::complex<float>(1.5f, -2.25f)}), "  1.50 -2.25");
  // With one F6.2 in the layout, reversion puts the imaginary part on a second record.
  EXPECT_EQ(format_records(Layout("(F6.2)"), {std::complex<double>(1.5, -2.25)}), (Records{"  1.50", " -2.25"}));
}

TEST(FormatWrite, KindMismatchIsRejected) {
  EXPECT_THROW(format_records(Layout("(I4)"), {1.5f}), std::invalid_argument);
  EXPECT_THROW(format_records(Layout("(F6.2)"), {1}), std::invalid_argument);
  EXPECT_THROW(format_records(Layout("(A)"), {1}), std::invalid_argument);
  EXPECT_THROW(format_records(Layout("('x')"), {1}), std::invalid_argument);
}

TEST(Layout, MalformedTextIsRejected) {
  for (const char* text : {"I4", "(I4", "(Q4)", "(F6)", "(0I4)", "(I0)", "('abc)", "(1X,I4))", "(P)"})
    EXPECT_THROW(Layout{text}, std::invalid_argument) << text;
}

}  // namespace
}  // namespace textio
