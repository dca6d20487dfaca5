#pragma once
// Running the real kf2d executable in a scratch directory, for the
// end-to-end tests of the driver; the shared scratch and file helpers.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace kf2d::testing {

using mt2d::testing::joined;
using mt2d::testing::read_lines;
using mt2d::testing::read_text;
using mt2d::testing::ScratchDir;
using mt2d::testing::split_lines;
using mt2d::testing::write_file;

struct RunResult {
  int status = -1;       // exit status of the process
  std::string console;   // what it wrote to standard output
};

// Runs kf2d with `words` after the program name, in directory `dir`.
RunResult run_kf2d(const std::filesystem::path& dir, const std::vector<std::string>& words = {});

// Copies a deck from the test data folder to `dir`/`name`.
void copy_data(const std::string& data_file, const std::filesystem::path& dir,
               const std::string& name);

// The text of deck `data_file` of the test data folder.
std::string data_text(const std::string& data_file);
// The same with its control record (line 2) replaced by `control`.
std::string with_control(const std::string& data_file, const std::string& control);

// `field` written `n` times one after the other.
std::string repeat(const std::string& field, int n);

}  // namespace kf2d::testing
