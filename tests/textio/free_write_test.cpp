// Free-format writes.  The digits of each number are gfortran's: the program
//
//   real :: s(12) = [0.1, 2.5, -2.5, 123456792., 999999936., 1.0e9,
//                    0.099999994, 1e-5, -2.5e20, 3.4028235e38, 0.33333334, 100.0]
//   double precision :: d(10) = [0.1d0, 2.5d0, 9999999999999998d0, 1d16, 1d-5,
//                    1d-100, -1d300, 0.099999999999999992d0, 1d0/3d0, 123.456d0]
//   write(*,*) s(i)  /  write(*,*) d(i)  /  write(*,*) (1.5, -0.25)
//
// printed (blanks of the field removed) the texts below, except where the
// fixed/exponent boundary of the system differs: 1e16 (double) takes the
// exponent form here, and zero always does.

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <string>

#include "textio/layout.h"

namespace textio {
namespace {

TEST(FreeWrite, SinglePrecisionNumbers) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.100000001"},          {2.5f, "2.50000000"},           {-2.5f, "-2.50000000"},
      {123456792.f, "123456792."},    {999999936.f, "999999936."},    {1.0e9f, "1.00000000E+09"},
      {0.099999994f, "9.99999940E-02"}, {1e-5f, "9.99999975E-06"},    {-2.5e20f, "-2.50000005E+20"},
      {3.4028235e38f, "3.40282347E+38"}, {0.33333334f, "0.333333343"}, {100.0f, "100.000000"},
      {0.0f, "0.00000000E+00"},       {-0.0f, "0.00000000E+00"},      {1e-40f, "9.99994610E-41"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_free({c.value}), std::string(" ") + c.text) << c.text;
}

TEST(FreeWrite, DoublePrecisionNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.10000000000000001"},
      {2.5, "2.5000000000000000"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1.0000000000000000E+016"},
      {1e-5, "1.0000000000000001E-005"},
      {1e-100, "1.0000000000000000E-100"},
      {-1e300, "-1.0000000000000001E+300"},
      {0.099999999999999992, "9.9999999999999992E-002"},
      {1.0 / 3.0, "0.33333333333333331"},
      {123.456, "123.45600000000000"},
      {0.0, "0.0000000000000000E+000"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_free({c.value}), std::string(" ") + c.text) << c.text;
}

TEST(FreeWrite, SpacingAndKinds) {
  EXPECT_EQ(format_free({}), "");
  EXPECT_EQ(format_free({" "}), "  ");
  EXPECT_EQ(format_free({1, 2, 3}), " 1 2 3");
  EXPECT_EQ(format_free({-2147483647 - 1}), " -2147483648");
  EXPECT_EQ(format_free({"abc", "def", -7}), " abcdef -7");
  EXPECT_EQ(format_free({"Max Iterations   :   ", 20}), " Max Iterations   :    20");
  EXPECT_EQ(format_free({2.5f, "x"}), " 2.50000000 x");
  EXPECT_EQ(format_free({std::complex<float>(1.5f, -0.25f)}), " (1.50000000,-0.250000000)");
  EXPECT_EQ(format_free({std::complex<double>(1.5, -0.25)}), " (1.5000000000000000,-0.25000000000000000)");
  EXPECT_EQ(format_free({std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<float>::infinity()}),
            " NaN Infinity -Infinity");
}

}  // namespace
}  // namespace textio
