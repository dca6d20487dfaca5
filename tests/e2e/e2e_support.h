#pragma once
// Helpers of the end-to-end tests: a scratch directory, running an
// executable in it, reading its files.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace mt2d::e2e {

namespace fs = std::filesystem;

using mt2d::testing::read_lines;
using mt2d::testing::read_text;
using mt2d::testing::ScratchDir;

// Runs `exe` in `dir` with its console (standard output and error) going to
// dir/console.  True when it ends with status 0.
inline bool run_in(const fs::path& dir, const std::string& exe) {
  const std::string command = "cd '" + dir.string() + "' && '" + exe + "' > console 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace mt2d::e2e
