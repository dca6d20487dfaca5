#pragma once
// Command-line options shared by kf2d and vqn2di.  Options are words that
// begin with "--"; they are taken out of the command line before a program
// looks at its own words, so kf2d's two- and three-word forms keep their
// meaning whatever options surround them.  A word "--" alone ends the
// options: every word after it is an ordinary word, even one that begins
// with "--".

#include <iosfwd>
#include <string>
#include <vector>

namespace cmdline {

struct Options {
  bool help = false;     // --help: print the usage and exit 0
  bool version = false;  // --version: print the version and exit 0
  bool large = false;    // --large: size every table from the input
  int threads = 0;       // --threads N; 0 = not given (OMP_NUM_THREADS, else all cores)
  bool sensitivity = false;  // --sensitivity: write sensitivity.txt for the final model
  std::string solver;    // --solver pcg|direct|direct-kept|auto (vqn2di); empty = not given
  double memory_limit = 0.0;  // --memory-limit SIZE (vqn2di), bytes; 0 = not given
  std::string line_search;  // --line-search full|lazy (vqn2di); empty = not given
  std::string optimiser; // --optimiser nlcg|gauss-newton (vqn2di); empty = not given
  std::string tipper;    // --tipper FILE (vqn2di): tipper data file; empty = not given
  bool fine_air = false; // --fine-air (vqn2di): the TE model's finer air (--tipper implies it)
  // vqn2di's inversion extensions (options.h's kInversion* defaults apply
  // when not given):
  bool shift_invert = false;  // --static-shift invert: static-shift factors as unknowns
  float shift_penalty = 0.0f; // --shift-penalty W (> 0); 0 = not given
  bool tau_auto = false;      // --tau auto: lower tau during the run to the rms target
  float tau_factor = 0.0f;    // --tau-factor F (> 1); 0 = not given
};

struct Parsed {
  Options options;
  std::vector<std::string> words;  // word 0 (the program) and every non-option word
  std::string error;               // empty when every option was understood
};

// Defaults of --shift-penalty and --tau-factor.  Against the shift penalty
// a site's 16 periods of apparent resistivity at a 10 % error weigh
// ln10^2 x 1600 = 8500: at 3000 a factor takes about three quarters of an
// offset its data show at every period, the model the rest.  At weights
// up to 1000 the factors took up long-period anomalies of field data, and a
// conductor with them (docs/vqn2di.md).
inline constexpr float kDefaultShiftPenalty = 3000.0f;
inline constexpr float kDefaultTauFactor = 2.0f;

// Largest thread count accepted by --threads.
inline constexpr int kMaxThreads = 1024;

// Separates the options from the ordinary words of argv.
Parsed parse(int argc, char** argv);
Parsed parse(const std::vector<std::string>& argv);

// What a program prints for --help and --version, and the version itself.
struct ProgramText {
  std::string name;   // program name, as used in messages
  std::string usage;  // the program's own part of the --help text (the options follow it)
  bool solver_options = false;  // the program takes --solver, --line-search and --optimiser
  bool tipper_option = false;   // the program takes --tipper and --fine-air
};
std::string version_text(const std::string& program);

// Handles what needs no run at all: a bad option (message on `err`, status
// 2), --help (usage on `out`, status 0) and --version (status 0).  Returns
// -1 when the program should run.  Nothing is opened or touched here.
int front(const Parsed& parsed, const ProgramText& text, std::ostream& out, std::ostream& err);

}  // namespace cmdline
