#pragma once
// Helpers of the vqn2di driver tests: a scratch directory with small input
// files, a unit table whose console is captured, and record comparisons.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "textio/units.h"
#include "vqn2di/driver/io.h"

namespace vqn2di::testing {

using mt2d::testing::read_lines;
using mt2d::testing::ScratchDir;
using mt2d::testing::split_lines;

inline std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A free-format record holding `label` followed by one value: the label
// stands as written after the record's leading blank, and the rest of the
// record is the value (blanks around it are the free format's spacing).
inline void expect_echo(const std::string& line, const std::string& label,
                        const std::string& value) {
  const std::size_t at = line.find(label);
  ASSERT_NE(at, std::string::npos) << "record: [" << line << "] label: [" << label << "]";
  EXPECT_EQ(trim(line.substr(0, at)), "") << line;
  EXPECT_EQ(trim(line.substr(at + label.size())), value) << line;
}

// Units with a captured console, the log (unit 22) and, when given, the
// parameter file (unit 21) opened in a scratch directory.
class DriverUnits {
 public:
  explicit DriverUnits(const ScratchDir& dir, const std::string& params = "")
      : units_(console_), io_{units_}, log_(dir.file("vqn2di.log")) {
    if (!params.empty()) {
      units_.open(21, dir.write("vqn2di_params", params), textio::Role::MustExist);
    }
    units_.open(22, log_, textio::Role::Append);
  }

  RunIo& io() { return io_; }
  textio::Units& units() { return units_; }
  std::vector<std::string> screen() const { return split_lines(console_.str()); }
  // The run log as written so far (the log is closed first).
  std::vector<std::string> log() {
    units_.close(22);
    return read_lines(log_);
  }

 private:
  std::ostringstream console_;
  textio::Units units_;
  RunIo io_;
  std::string log_;
};

}  // namespace vqn2di::testing
