// The ranges of the input values: their bounds as a file writes them are
// inside, anything beyond them, NaN and the infinities outside; the texts of
// values and requirements.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "checks/ranges.h"
#include "textio/free_read.h"

namespace checks {
namespace {

// A number as a reader takes it from a file.
float read(const char* text) {
  float v = 0.0f;
  EXPECT_TRUE(textio::parse_real(text, v)) << text;
  return v;
}

struct Bounds {
  const Range* range;
  const char* lo;  // the bounds as written in the range's text
  const char* hi;
};

TEST(Ranges, BoundsWrittenInAFileAreInsideAndTheNextValuesOutside) {
  const Bounds all[] = {{&kResistivity, "1e-4", "1e8"}, {&kFrequency, "1e-6", "1e6"},
                        {&kPeriod, "1e-6", "1e6"},      {&kLengthKm, "1e-6", "1e4"},
                        {&kLengthM, "1e-3", "1e7"},     {&kPhase, "-180", "180"},
                        {&kTipper, "-10", "10"},        {&kDataError, "1e-6", "1e6"},
                        {&kScaleFactor, "1e-6", "1e6"}, {&kWeight, "0", "1e10"},
                        {&kFloorPercent, "0", "100"},   {&kWidthFactor, "1e-3", "1e3"}};
  for (const Bounds& b : all) {
    const Range& r = *b.range;
    const float lo = read(b.lo);
    const float hi = read(b.hi);
    EXPECT_TRUE(r.holds(lo)) << r.text;
    EXPECT_TRUE(r.holds(hi)) << r.text;
    EXPECT_FALSE(r.holds(std::nextafter(lo, -INFINITY))) << r.text;
    EXPECT_FALSE(r.holds(std::nextafter(hi, INFINITY))) << r.text;
    EXPECT_EQ(std::string(r.text).find(std::string(b.lo) + " .. " + b.hi), 0u) << r.text;
  }
}

TEST(Ranges, NaNAndInfinitiesAreOutsideEveryRange) {
  for (const Range* r : {&kResistivity, &kPhase, &kWeight, &kNonNegative, &kFinite}) {
    EXPECT_FALSE(r->holds(std::numeric_limits<float>::quiet_NaN())) << r->text;
    EXPECT_FALSE(r->holds(INFINITY)) << r->text;
    EXPECT_FALSE(r->holds(-INFINITY)) << r->text;
  }
  EXPECT_TRUE(kFinite.holds(-FLT_MAX));
  EXPECT_TRUE(kNonNegative.holds(0.0f));
  EXPECT_FALSE(kNonNegative.holds(-1.0e-30f));
}

TEST(Ranges, MessagesShowTheValueAndTheRequirement) {
  EXPECT_EQ(value_text(0.5f), "0.5");
  EXPECT_EQ(value_text(1.0e38f), "1e+38");
  EXPECT_EQ(value_text(std::numeric_limits<float>::quiet_NaN()), "NaN");
  EXPECT_EQ(value_text(-INFINITY), "-Infinity");
  EXPECT_EQ(outside("in2dmt: resistivity 2", -5.0f, kResistivity),
            "in2dmt: resistivity 2 is -5; it must lie in 1e-4 .. 1e8 ohm-m");
  EXPECT_EQ(requirement(kNonNegative), "it must be a finite number of 0 or more");
}

}  // namespace
}  // namespace checks
