// An inversion whose tables cannot fit in the machine ends before anything
// is allocated for them, also without --large (the deck is within the
// standard limits; the control file makes each of its 400 x 148 elements a
// free medium of its own: about 56 GB for the normal equations alone).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cmdline/memory.h"
#include "run_support.h"

namespace kf2d::testing {
namespace {

std::string deck() {
  std::ostringstream d;
  d << "EVERY ELEMENT A MEDIUM\n3 401 149 1 1 2\n100.\n1.\n400*1.\n148*1.\n1 200 200\n";
  const std::string row(400, '1');
  for (int k = 0; k < 148 * 4; ++k) d << row << "\n";
  return d.str();
}

std::string control() {
  std::ostringstream c;
  c << "2 148 0 0\n1.0 0.01 0.05 3\n0 0 1 0 0 0\n1 1 1 1 1 1\n1 1 1.0 10000. 1.0\n1 1\n1 1.0\n";
  for (int ib = 1; ib <= 148; ++ib) {
    c << ib << " 400\n";
    for (int i = 1; i <= 400; ++i) c << i << " ";
    c << "400\n400*1\n";
  }
  c << "148\n";
  return c.str();
}

TEST(InversionMemory, TablesBeyondTheAvailableMemoryEndTheRunBeforeAllocation) {
  const double needed = 2.0 * 8.0 * 59200.0 * 59201.0;
  const auto room = cmdline::available_memory();
  if (!room || double(*room) >= needed) GTEST_SKIP() << "this machine could hold the tables";
  ScratchDir dir;
  write_file(dir.path() / "in2dmt", deck());
  write_file(dir.path() / "i2mtpr", control());
  write_file(dir.path() / "datinmt",
             "1\nSITE\n1\n1\n0 0 100 0.05 1\n100 0.05 0 0\n0 0 45 1\n-135 1 0 0\n0 0 0 0 0 0.05\n");
  const RunResult r = run_kf2d(dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("  ERROR: in2dmt: 401 x 149 nodes: the problem needs about "),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find(" this machine has available"), std::string::npos) << r.console;
}

}  // namespace
}  // namespace kf2d::testing
