// The time text of the start-stop log: hour blank-padded, minute and second
// zero-padded, then eight blanks (16 characters in all).
#include "kf2d/driver/formats/start_stop_log.h"

#include <gtest/gtest.h>

#include <regex>

namespace kf2d {
namespace {

TEST(TimeText, PadsHourWithABlankAndMinutesAndSecondsWithZeros) {
  struct Case {
    int h, m, s;
    const char* text;
  };
  for (const Case& c : {Case{9, 5, 7, " 9:05:07        "}, Case{0, 0, 0, " 0:00:00        "},
                        Case{10, 10, 10, "10:10:10        "}, Case{23, 59, 59, "23:59:59        "}})
    EXPECT_EQ(time_text(c.h, c.m, c.s), c.text) << c.h << ":" << c.m << ":" << c.s;
}

TEST(TimeText, StampOfNowHasTheSameShape) {
  EXPECT_TRUE(std::regex_match(time_stamp(), std::regex("[ 12][0-9]:[0-5][0-9]:[0-5][0-9] {8}")));
}

}  // namespace
}  // namespace kf2d
