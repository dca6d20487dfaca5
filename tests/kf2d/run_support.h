#pragma once
// Running the real kf2d executable in a scratch directory, for the
// end-to-end tests of the driver.

#include <filesystem>
#include <string>
#include <vector>

namespace kf2d::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int status = -1;       // exit status of the process
  std::string console;   // what it wrote to standard output
};

// Runs kf2d with `words` after the program name, in directory `dir`.
RunResult run_kf2d(const std::filesystem::path& dir, const std::vector<std::string>& words = {});

// Copies a deck from the test data folder to `dir`/`name`.
void copy_data(const std::string& data_file, const std::filesystem::path& dir,
               const std::string& name);
// Writes `text` to a file.
void write_file(const std::filesystem::path& file, const std::string& text);

// The lines of a text file (without terminators); empty when it is missing.
std::vector<std::string> read_lines(const std::filesystem::path& file);
std::vector<std::string> split_lines(const std::string& text);

// `field` written `n` times one after the other.
std::string repeat(const std::string& field, int n);

}  // namespace kf2d::testing
