// The memory probe of --large: reading /proc/meminfo, the text of a size in
// a message, and the refusal of a problem beyond the machine.
#include <gtest/gtest.h>

#include <string>

#include "cmdline/memory.h"

namespace cmdline {
namespace {

TEST(Memory, MemAvailableOfMeminfo) {
  const std::string meminfo =
      "MemTotal:       24683612 kB\nMemFree:        23192948 kB\nMemAvailable:   23392816 kB\n";
  EXPECT_EQ(meminfo_available(meminfo), 23392816ull * 1024ull);
  EXPECT_FALSE(meminfo_available("MemTotal:       24683612 kB\n"));
  EXPECT_FALSE(meminfo_available("MemAvailable: lots\n"));
}

TEST(Memory, SizesInMessages) {
  const struct {
    double bytes;
    const char* text;
  } cases[] = {{0.0, "0 bytes"},        {999.0, "999 bytes"}, {1000.0, "1.00 kB"},
               {950.0e3, "950 kB"},     {12.34e6, "12.3 MB"}, {4.567e9, "4.57 GB"},
               {999.7e9, "1.00 TB"},    {2.0e18, "2.00 EB"},  {5.0e21, "5000 EB"}};
  for (const auto& c : cases) EXPECT_EQ(memory_text(c.bytes), c.text) << c.bytes;
}

TEST(Memory, RefusalGivesTheEstimateAndWhatIsAvailable) {
  const auto room = available_memory();
  ASSERT_TRUE(room) << "no memory figure on this machine";
  EXPECT_GT(*room, 0u);
  EXPECT_EQ(memory_refusal(1.0e6), "");  // a megabyte is always there
  const std::string refusal = memory_refusal(2.0e18);
  EXPECT_EQ(refusal.rfind("the problem needs about 2.00 EB of memory, more than the ", 0), 0u)
      << refusal;
  EXPECT_NE(refusal.find(memory_text(double(*room)) + " this machine has available"),
            std::string::npos);
}

}  // namespace
}  // namespace cmdline
