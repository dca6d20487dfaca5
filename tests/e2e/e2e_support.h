#pragma once
// Helpers of the end-to-end tests: a scratch directory, running an
// executable in it, reading its files.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>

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

// Every file below `dir` with its contents ("<folder>" for a folder), by
// path relative to it, but those named in `leave_out`.
inline std::map<std::string, std::string> tree_of(const fs::path& dir, const std::set<std::string>& leave_out) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (leave_out.count(name)) continue;
    files[name] = e.is_regular_file() ? read_text(e.path()) : std::string("<folder>");
  }
  return files;
}

// Replaces record `n` (from 1) of the text file `file` with `record`.
inline void replace_record(const fs::path& file, int n, const std::string& record) {
  std::string text;
  int k = 0;
  for (const std::string& line : read_lines(file)) text += (++k == n ? record : line) + "\n";
  mt2d::testing::write_file(file, text);
}

// Runs `exe` with `args` (already quoted) in `dir`, its standard output
// going to dir/console and its standard error to dir/errors; the exit
// status (-1 when it did not exit).
inline int run_with(const fs::path& dir, const std::string& exe, const std::string& args) {
  const std::string command =
      "cd '" + dir.string() + "' && '" + exe + "' " + args + " > console 2> errors";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace mt2d::e2e
