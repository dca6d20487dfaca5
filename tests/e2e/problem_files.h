#pragma once
// Input files of problems of any size for both programs, written by the
// end-to-end tests of --large and of killed runs, and a way to run an
// executable as a child process that reports its peak memory or can be
// killed while it runs.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/files.h"

extern char** environ;

namespace mt2d::e2e {

namespace fs = std::filesystem;

// A vqn2di problem: an ny x nz grid of 100 ohm-m with a 10 ohm-m block,
// sites at the given columns of each selected mode, every site observing
// the same `periods` periods (0.01 s upwards, eight per decade), data of a
// 100 ohm-m half-space.  When a mode's sites do not fill every column, the
// parameter file maps them.
struct VqnProblem {
  int ny = 20;
  int nz = 10;
  char mode = 'b';
  std::vector<int> tm_sites;   // columns of the TM sites
  std::vector<int> te_sites;   // columns of the TE sites
  int periods = 4;             // periods of every site
  int first_period = 0;        // index of a site's first period on the scale
  int te_first_period = -1;    // another first period for the TE sites
  int maxit = 0;
  float tau = 1.0f;

  static float period(int k) { return float(0.01 * std::pow(10.0, k / 8.0)); }

  std::string model() const {
    std::ostringstream m;
    m << ny << " " << nz << "\n";
    // 500 m columns between ten columns each side growing by half.
    for (int i = 1; i <= ny; ++i) {
      const int pad = std::max(0, std::max(11 - i, i - (ny - 10)));
      m << int(500.0 * std::pow(1.5, pad)) << "\n";
    }
    double h = 20.0;
    for (int j = 1; j <= nz; ++j, h *= 1.08) m << int(h) << "\n";
    m << "0\n";
    for (int j = 1; j <= nz; ++j) {
      for (int i = 1; i <= ny; ++i)
        m << (i > ny / 3 && i <= ny / 2 && j > nz / 3 && j <= nz / 2 ? 1 : 0) << " ";
      m << "\n";
    }
    m << "100. 10. 100. 100. 100. 100. 100. 100. 100. 100. 100. 100. 100. 100. 100. 100. 100. "
         "100.\nignored\nignored\nignored\n";
    for (int i = 1; i <= ny; ++i) m << "1 ";
    m << "\n";
    return m.str();
  }

  static std::string data(const std::vector<int>& sites, int first, int count) {
    std::ostringstream d;
    d << sites.size() << "\n";
    for (std::size_t s = 0; s < sites.size(); ++s) {
      d << count << " 1.0\n";
      for (int k = first; k < first + count; ++k)
        d << period(k) << " (100.,45.) 0.05 0.025\n";
    }
    return d.str();
  }

  bool tm() const { return mode == 'm' || mode == 'b'; }
  bool te() const { return mode == 'e' || mode == 'b'; }

  std::string params() const {
    std::ostringstream p;
    p << mode << "\nbig.mod\n" << maxit << "\n";
    if (tm()) p << "tm.dat\n";
    if (te()) p << "te.dat\n";
    p << "0.0\n" << tau << "\n1.0\n5.\n5.\nn\nl\n";
    if (tm() && int(tm_sites.size()) != ny)
      for (int c : tm_sites) p << c << "\n";
    if (te() && int(te_sites.size()) != ny)
      for (int c : te_sites) p << c << "\n";
    return p.str();
  }

  void write(const fs::path& dir) const {
    mt2d::testing::write_file(dir / "big.mod", model());
    if (tm()) mt2d::testing::write_file(dir / "tm.dat", data(tm_sites, first_period, periods));
    if (te())
      mt2d::testing::write_file(
          dir / "te.dat",
          data(te_sites, te_first_period >= 0 ? te_first_period : first_period, periods));
    mt2d::testing::write_file(dir / "vqn2di_params", params());
  }
};

// Columns first, first + step, ... (n of them).
inline std::vector<int> columns(int n, int first = 1, int step = 1) {
  std::vector<int> c;
  for (int k = 0; k < n; ++k) c.push_back(first + k * step);
  return c;
}

// A kf2d deck of a layered earth: 100 ohm-m down to the top of element
// row `deep_row` of the deck, 10 ohm-m below; nodey node columns of 1 km,
// `rows` deck node rows growing from 50 m by 2 % per row, the receivers on
// the middle columns, frequencies from 0.001 Hz up, NEXEC = 1.
struct Kf2dDeck {
  int idx = 1;
  int nodey = 21;
  int rows = 40;
  int deep_row = 1000;  // no second layer unless it is a row of the deck
  int nfreq = 3;
  int nrc = 3;
  int nexec = 1;

  static float frequency(int k) { return float(0.001 * std::pow(10.0, k / 2.0)); }

  // The element row heights in km, as written to the deck.
  std::vector<float> heights() const {
    std::vector<float> dz;
    double h = 0.05;
    for (int k = 1; k < rows; ++k, h *= 1.02) {
      std::ostringstream v;
      v << h;
      dz.push_back(std::stof(v.str()));
    }
    return dz;
  }

  std::string text() const {
    std::ostringstream d;
    d << "LAYERED EARTH\n"
      << idx << " " << nodey << " " << rows << " 2 " << nfreq << " " << nexec << "\n100. 10.\n";
    for (int k = 0; k < nfreq; ++k) d << frequency(k) << " ";
    d << "\n";
    for (int j = 1; j < nodey; ++j) d << "1. ";
    d << "\n";
    for (float h : heights()) d << h << " ";
    d << "\n" << nrc;
    for (int r = 0; r < nrc; ++r) d << " " << (nodey - nrc) / 2 + 1 + r;
    d << " " << (nodey + 1) / 2 << "\n";
    for (int k = 1; k < rows; ++k)
      for (int t = 0; t < 4; ++t) d << std::string(std::size_t(nodey - 1), k < deep_row ? '1' : '2') << "\n";
    return d.str();
  }
};

// A child process running `exe` with `args` in `dir`, its standard output
// and error going to dir/console.
class Child {
 public:
  Child(const fs::path& dir, const std::string& exe, const std::vector<std::string>& args)
      : console_(dir / "console") {
    std::vector<std::string> words{exe};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, console_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int error = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + exe);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for the end; the exit status (128 + signal after a signal).
  int wait() {
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, 0, &usage) != pid_) throw std::runtime_error("wait4 failed");
    pid_ = -1;
    peak_bytes_ = double(usage.ru_maxrss) * 1024.0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // True while the process has not ended (it is left to wait()).
  bool running() {
    siginfo_t info{};
    return pid_ > 0 && waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  void kill_now() { kill(pid_, SIGKILL); }
  // Peak resident memory of the ended process.
  double peak_bytes() const { return peak_bytes_; }
  std::string console() const { return mt2d::testing::read_text(console_); }

 private:
  fs::path console_;
  pid_t pid_ = -1;
  double peak_bytes_ = 0.0;
};

// A program built with AddressSanitizer keeps shadow memory and a quarantine
// of freed blocks: its peak memory no longer measures its own tables, so the
// comparisons with the memory estimate are made in ordinary builds only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakMeasuresTheTables = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakMeasuresTheTables = false;
#else
inline constexpr bool kPeakMeasuresTheTables = true;
#endif
#else
inline constexpr bool kPeakMeasuresTheTables = true;
#endif

struct Outcome {
  int status = -1;
  std::string console;
  double peak_bytes = 0.0;
};

// Runs `exe` with `args` in `dir` to its end.
inline Outcome run_child(const fs::path& dir, const std::string& exe,
                         const std::vector<std::string>& args = {}) {
  Child child(dir, exe, args);
  Outcome o;
  o.status = child.wait();
  o.console = child.console();
  o.peak_bytes = child.peak_bytes();
  return o;
}

}  // namespace mt2d::e2e
