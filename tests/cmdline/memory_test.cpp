// The memory probe of --large: reading /proc/meminfo, the text of a size in
// a message, and the refusal of a problem beyond the machine.
#include <gtest/gtest.h>

#include <string>

#include "cmdline/memory.h"
#include "cmdline/memory_pools.h"

namespace cmdline {
namespace {

// allocator_tuned is true when the tunables string holds any glibc.malloc setting, as in the three
// true cases; an empty string or glibc.rtld settings alone count as untuned.
TEST(Memory, TheUsersAllocatorSettingsHold) {
  const struct {
    const char* tunables;
    bool tuned;
  } cases[] = {{"", false},
               {"glibc.malloc.arena_max=4", true},
               {"glibc.rtld.nns=2:glibc.malloc.trim_threshold=0", true},
               {"glibc.malloc.mmap_threshold=1000000", true},
               {"glibc.rtld.nns=2", false}};
  for (const auto& c : cases) EXPECT_EQ(allocator_tuned(c.tunables), c.tuned) << c.tunables;
  // The settings are added to the user's other tunables, and then hold.
  EXPECT_EQ(with_allocator_tunables(""), kAllocatorTunables);
  // with_allocator_tunables keeps the user's entries first and appends kAllocatorTunables after a
  // colon; with nothing set, the result is kAllocatorTunables alone.
  EXPECT_EQ(with_allocator_tunables("glibc.rtld.nns=2"), std::string("glibc.rtld.nns=2:") + kAllocatorTunables);
  EXPECT_TRUE(allocator_tuned(with_allocator_tunables("glibc.rtld.nns=2")));
}

// k, M and G are powers of 1000 with an optional B, and KiB and GiB are powers of 1024 (2GiB = 2 *
// 1024^3 = 2147483648); lowercase k and g are accepted. An empty text, a bare unit, zero, a
// negative value, a blank inside, an unknown unit and two decimal points are refused.
TEST(Memory, AmountsOfAnOption) {
  const struct {
    const char* text;
    // A refused text gives an empty optional, so value_or(0.0) compares it with 0.
    double bytes;  // 0: refused
  } cases[] = {{"1000000", 1e6}, {"800M", 8e8},      {"800MB", 8e8},     {"1.5G", 1.5e9},
               {"4GB", 4e9},     {"2GiB", 2147483648.0}, {"512KiB", 524288.0}, {"3k", 3e3},
               {"", 0},          {"G", 0},          {"0", 0},           {"-1G", 0},
               {"4 G", 0},       {"4Q", 0},         {"1.2.3M", 0},      {"4g", 4e9}};
  for (const auto& c : cases) {
    const auto amount = memory_amount(c.text);
    EXPECT_EQ(amount.value_or(0.0), c.bytes) << c.text;
  }
}

TEST(Memory, MemAvailableOfMeminfo) {
  const std::string meminfo =
      "MemTotal:       24683612 kB\nMemFree:        23192948 kB\nMemAvailable:   23392816 kB\n";
  // MemAvailable is given in kB and multiplied by 1024: 23392816 kB gives 23954243584 bytes.
  EXPECT_EQ(meminfo_available(meminfo), 23392816ull * 1024ull);
  // A missing MemAvailable line or a non-numeric value gives an empty result.
  EXPECT_FALSE(meminfo_available("MemTotal:       24683612 kB\n"));
  EXPECT_FALSE(meminfo_available("MemAvailable: lots\n"));
}

// Sizes are shown to three significant figures in units of 1000, and whole bytes below 1000.
// 999.7e9 rounds to 1.00 TB rather than 1000 GB, and past EB the unit stays EB, so 5e21 reads 5000
// EB.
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
  // This reads the real machine, so the test fails where no memory figure can be found.
  const auto room = available_memory();
  ASSERT_TRUE(room) << "no memory figure on this machine";
  EXPECT_GT(*room, 0u);
  // An estimate that fits gives an empty refusal; a refusal starts with the estimate and then
  // names the available amount, both in memory_text form.
  EXPECT_EQ(memory_refusal(1.0e6), "");  // a megabyte is always there
  const std::string refusal = memory_refusal(2.0e18);
  EXPECT_EQ(refusal.rfind("the problem needs about 2.00 EB of memory, more than the ", 0), 0u)
      << refusal;
  EXPECT_NE(refusal.find(memory_text(double(*room)) + " this machine has available"),
            std::string::npos);
}

}  // namespace
}  // namespace cmdline
