/*
 * Runs the kf2d executable in a child process inside a scratch directory, captures its standard
 * output through a temporary console file, and provides helpers that copy or read decks from the
 * test data folder. with_control replaces the second line of a deck, the line that ends at the
 * second newline.
 */
#include "run_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kf2d::testing {

namespace fs = std::filesystem;

RunResult run_kf2d(const fs::path& dir, const std::vector<std::string>& words) {
  const fs::path console = dir / ".console";
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Setup failures in the child end with status 127, the same status as a failed execv.
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(127);
    std::vector<char*> argv;
    std::string exe = KF2D_EXE;
    argv.push_back(exe.data());
    // execv takes non-const char pointers, so the arguments point into these local copies, which
    // live until execv.
    std::vector<std::string> copies(words);
    for (std::string& w : copies) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult r;
  // A process killed by a signal reports 128 plus the signal number, so it can never be mistaken
  // for a normal exit status below 128.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.console = read_text(console);
  fs::remove(console);
  return r;
}

void copy_data(const std::string& data_file, const fs::path& dir, const std::string& name) {
  fs::copy_file(fs::path(MT2D_TEST_DATA) / data_file, dir / name,
                fs::copy_options::overwrite_existing);
}

std::string data_text(const std::string& data_file) {
  return read_text(fs::path(MT2D_TEST_DATA) / data_file);
}

std::string with_control(const std::string& data_file, const std::string& control) {
  std::string deck = data_text(data_file);
  const std::size_t a = deck.find('\n') + 1;
  const std::size_t b = deck.find('\n', a);
  return deck.substr(0, a) + control + deck.substr(b);
}

std::string repeat(const std::string& field, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += field;
  return s;
}

}  // namespace kf2d::testing
