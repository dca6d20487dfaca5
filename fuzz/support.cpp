/*
 * Gives each fuzz process a private working directory, writes inputs and source-tree files into it
 * by fixed names, and supplies a console stream that discards its output. enter_scratch_dir must
 * run before any write, since write_input opens names relative to the current directory. The
 * directory path lives in a function-local static so that the atexit handler can find and remove
 * it.
 */
#include "fuzz/support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <system_error>

namespace fuzz {

namespace {

std::filesystem::path& scratch() {
  static std::filesystem::path dir;
  return dir;
}

// Registered with atexit; it skips removal when no directory was ever created, and it ignores
// errors because it runs during exit.
void remove_scratch() {
  std::error_code ignored;
  if (!scratch().empty()) std::filesystem::remove_all(scratch(), ignored);
}

class NullBuffer : public std::streambuf {
 protected:
  // Returning not_eof(c) reports success for every character, so the discarding stream never
  // enters a failed state.
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// $TMPDIR when set; otherwise memory (/dev/shm) rather than a disk: a file
// rewritten thousands of times a second would wait for the disk (a
// filesystem that discards freed blocks makes every truncation slow).
std::string scratch_parent() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return "/tmp";
}

}  // namespace

void enter_scratch_dir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is held in a mutable
  // string.
  std::string pattern = scratch_parent() + "/mt2d-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  scratch() = pattern;
  std::filesystem::current_path(scratch());
  std::atexit(remove_scratch);
}

void write_input(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + name);
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

std::string source_file(const std::string& path) {
  std::ifstream in(std::string(MT2D_SOURCE_DIR) + "/" + path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + " of the source tree");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::string& name, const std::string& text) {
  write_input(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::ostream& null_console() {
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

}  // namespace fuzz
