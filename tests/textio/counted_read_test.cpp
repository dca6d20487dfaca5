// Free-format reads of a count followed by that many values: the list of
// variables is built while reading, from the count just read.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "textio/units.h"

namespace textio {
namespace {

using mt2d::testing::ScratchWorkingDir;
using mt2d::testing::write_file;

// Reads "N, V(1..N)" and then one more value from the next record.
struct CountedCase {
  std::string text;
  int count;
  std::vector<int> values;
  int next;
};

class CountedRead : public ::testing::TestWithParam<CountedCase> {};

TEST_P(CountedRead, TakesTheCountThenThatManyValues) {
  const CountedCase& c = GetParam();
  ScratchWorkingDir dir;
  write_file("in", c.text);
  std::ostringstream console;
  Units units{console};
  units.open(8, "in", Role::MustExist);
  int n = -1;
  std::vector<int> v;
  units.read_free(8, [&](std::size_t i) -> std::optional<Target> {
    if (i == 0) return Target(&n);
    if (i == 1) v.assign(static_cast<std::size_t>(n), 0);  // n is stored by now
    if (i <= v.size()) return Target(&v[i - 1]);
    return std::nullopt;
  });
  int next = 0;
  units.read_free(8, {&next});
  EXPECT_EQ(n, c.count);
  EXPECT_EQ(v, c.values);
  EXPECT_EQ(next, c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CountedRead,
    ::testing::Values(CountedCase{"3 7 8 9 99\n5\n", 3, {7, 8, 9}, 5},         // rest skipped
                      CountedCase{"2\n4,\n6\n1\n", 2, {4, 6}, 1},               // over records
                      CountedCase{"3*2 9\n4\n", 2, {2, 2}, 4},                  // repeat spans the count
                      CountedCase{"0 5\n6\n", 0, {}, 6}));                       // empty list

TEST(CountedReadStop, EndOfFileInsideTheListStops) {
  ScratchWorkingDir dir;
  write_file("in", "4 1 2\n");
  std::ostringstream console;
  Units units{console};
  units.open(8, "in", Role::MustExist);
  int n = 0;
  std::vector<int> v(4);
  EXPECT_THROW(units.read_free(8,
                               [&](std::size_t i) -> std::optional<Target> {
                                 if (i == 0) return Target(&n);
                                 if (i <= static_cast<std::size_t>(n)) return Target(&v[i - 1]);
                                 return std::nullopt;
                               }),
               Stop);
}

}  // namespace
}  // namespace textio
