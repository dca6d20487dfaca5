/*
 * Splits a command line into options and ordinary words, and decides whether a program runs at
 * all. parse walks the words once. Word 0, everything after "--", and words that do not start with
 * "--" go to words; every other word is matched against the known options. A value-taking option
 * is read either as "name=value" or from the next word through option_value, which then advances
 * the loop's shared index. Only the first bad option is recorded, while ordinary words are still
 * collected. front turns the result into an exit status: it refuses options the program does not
 * take, then prints help or the version.
 */
#include "cmdline/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "cmdline/memory.h"

namespace cmdline {

namespace {

// The version that version_text appends to the program name.
constexpr const char* kVersion = "1.1.0";

// Printed for every program; the solver, inversion and tipper parts follow it only for programs
// whose ProgramText takes those options.
constexpr const char* kOptionsHelp =
    "\n"
    "options:\n"
    "  --help         print this text and exit\n"
    "  --version      print the version and exit\n"
    "  --large        size the tables from the input instead of the standard limits\n"
    "  --threads N    number of worker threads (default: OMP_NUM_THREADS when set,\n"
    "                 else all cores); the outputs do not depend on it\n"
    "  --sensitivity  also write sensitivity.txt: how strongly the data constrain\n"
    "                 each parameter of the final model\n"
    "  --             every later word is an ordinary word, not an option\n";

constexpr const char* kSolverHelp =
    "  --solver S     linear solver of the forward and adjoint systems: pcg (the\n"
    "                 default: preconditioned conjugate gradients) or direct (sparse\n"
    "                 LDL^T factorisation, results within the iterative tolerance)\n"
    "                 or direct-kept (direct, every period's factorisation kept for\n"
    "                 the slope and curvature at the same model: the same results\n"
    "                 as direct, faster, one factorisation per period in memory)\n"
    "                 or auto: direct-kept when its memory estimate fits the\n"
    "                 memory limit, else direct, else pcg (the error stream says\n"
    "                 which and why)\n"
    "  --memory-limit SIZE  the memory --solver auto may plan for (bytes, or with\n"
    "                 a unit: 800M, 4G, 2GiB; default: half the memory available\n"
    "                 at the start)\n"
    "  --line-search L  full (the default) or lazy: the curvature at a line-search\n"
    "                 trial is computed only when the line search uses it (the same\n"
    "                 models, fewer solves)\n"
    "  --optimiser O  nlcg (the default: nonlinear conjugate gradients) or\n"
    "                 gauss-newton: each step solves the Gauss-Newton equations by\n"
    "                 conjugate gradients on the evaluation's fields; with\n"
    "                 --solver direct-kept on its kept factorisations (no new\n"
    "                 factorisation inside a step); the same files and reports\n";

constexpr const char* kInversionHelp =
    "  --static-shift invert  also invert one static-shift factor per site and mode\n"
    "                 (TE, TM; log10 factors, pulled to 1 by --shift-penalty);\n"
    "                 the factors go to static_shifts.txt\n"
    "  --shift-penalty W  weight of the shifts' closeness to 1: W sum(log10 f)^2\n"
    "                 beside the chi-square misfit (default 3000); each mode's\n"
    "                 factors are also held to a geometric mean of 1\n"
    "  --tau auto     take the parameter file's tau as the largest and lower it by\n"
    "                 --tau-factor when the rms target is out of reach at a tau,\n"
    "                 until the target is reached (each tau and its rms in the log)\n"
    "  --tau-factor F factor by which --tau auto lowers tau (default 2)\n";

constexpr const char* kTipperHelp =
    "  --tipper FILE  also invert the TE tipper Tzy of the tipper data file FILE\n"
    "                 (mode e or b); the iteration files then carry the computed\n"
    "                 tipper.  The TE model then has the fine air of --fine-air\n"
    "  --fine-air     solve TE under finer air rows (30 m at the surface, growing\n"
    "                 by 1.5 a row to 150 km) instead of the eight standard rows\n"
    "                 (3.3 a row to 144 km): what the tipper needs; the TE\n"
    "                 responses then differ by a few percent\n";

// Always printed last in the help text; the status 2 it lists is what front returns for a bad or
// foreign option.
constexpr const char* kStatusHelp =
    "\n"
    "exit status: 0 after a normal end, 1 after an error end, 2 for a bad option\n";

// A whole word as a thread count 1..kMaxThreads, or 0 when it is not one.
int thread_count(const std::string& word) {
  int n = 0;
  const char* first = word.data();
  const char* last = word.data() + word.size();
  // from_chars takes no leading space or plus sign, and the end test refuses trailing text such as
  // "4x"; an overflowing value sets ec.
  const auto [end, ec] = std::from_chars(first, last, n);
  // 0 is the refusal, which parse tells apart from a missing value (-1) to choose its message.
  if (ec != std::errc() || end != last || n < 1 || n > kMaxThreads) return 0;
  return n;
}

// A whole word as a finite number above `above`, or nothing.
bool number_above(const std::string& word, float above, float& x) {
  // An empty word would leave end at its start, which is also its end, so it must be refused
  // before the end test.
  if (word.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  // The test !(v > above) excludes equality, so "--tau-factor 1" is refused; the 1e30 cap keeps
  // the float conversion well below FLT_MAX.
  if (end != word.c_str() + word.size() || !std::isfinite(v) || !(v > above) || v > 1.0e30) return false;
  x = float(v);
  return true;
}

// Whether the word is the option `name`, alone or as "name=value".
bool is_option(const std::string& w, const std::string& name) {
  // Because the "=" form is a prefix test, "--tau" does not match "--tau-factor", whose next
  // character is '-', so parse can test "--tau" first.
  return w == name || w.rfind(name + "=", 0) == 0;
}

// The value of the option `name` at word i: after "=", or the next word
// (then i moves on to it).  False when the option is the last word.
bool option_value(const std::vector<std::string>& argv, std::size_t& i, const std::string& name,
                  std::string& value) {
  const std::string& w = argv[i];
  // is_option has already checked the word, so anything other than the bare name is "name=value";
  // "--solver=" gives an empty value.
  if (w != name) {
    value = w.substr(name.size() + 1);
    return true;
  }
  // The option is the last word, so it has no value.
  if (i + 1 >= argv.size()) return false;
  // i moves on so the caller's loop skips the value; a next word such as "--help" is taken as the
  // value, not as an option.
  value = argv[++i];
  return true;
}

// An option whose one value is `method`: true when given so, else the
// message in `error` (`note` follows the method in it).
bool method_option(const std::vector<std::string>& argv, std::size_t& i, const std::string& name,
                   const std::string& method, const std::string& note, std::string& error) {
  std::string value;
  // Example message: "option --tau needs a method (auto)".
  if (!option_value(argv, i, name, value)) {
    error = "option " + name + " needs a method (" + method + ")";
    return false;
  }
  if (value == method) return true;
  // Example: "--static-shift median" gives "... is not a method (invert; median is mt2d
  // prepare's)".
  error = "option " + name + ": \"" + value + "\" is not a method (" + method + note + ")";
  return false;
}

// An option whose value is a number above `above`, into x; else the
// message in `error` (`what`: "a weight", "a factor").
void number_option(const std::vector<std::string>& argv, std::size_t& i, const std::string& name,
                   const std::string& what, float above, float& x, std::string& error) {
  std::string value;
  // above is shown as an integer, e.g. "a factor, a number above 1".
  const std::string range = what + ", a number above " + std::to_string(int(above));
  // x is written only on success, so after an error it keeps 0, the not-given mark that front
  // tests.
  if (!option_value(argv, i, name, value)) {
    error = "option " + name + " needs " + range;
  } else if (!number_above(value, above, x)) {
    error = "option " + name + ": \"" + value + "\" is not " + range;
  }
}

}  // namespace

Parsed parse(const std::vector<std::string>& argv) {
  Parsed p;
  bool options_end = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& w = argv[i];
    // Word 0 is the program and always ordinary; only a "--" prefix marks an option, so "-x" and
    // "-" are ordinary words.
    if (i == 0 || options_end || w.rfind("--", 0) != 0) {
      p.words.push_back(w);
      continue;
    }
    // After the first error the rest of the options are skipped, so a later option's value word,
    // such as "pcg" after "--solver", lands among the ordinary words.
    if (!p.error.empty()) continue;  // the first bad option is the one reported
    // The "--" word itself is not kept among the words.
    if (w == "--") {
      options_end = true;
    } else if (w == "--help") {
      p.options.help = true;
    } else if (w == "--version") {
      p.options.version = true;
    } else if (w == "--large") {
      p.options.large = true;
    } else if (w == "--sensitivity") {
      p.options.sensitivity = true;
    } else if (w == "--fine-air") {
      p.options.fine_air = true;
    } else if (is_option(w, "--solver")) {
      std::string value;
      if (!option_value(argv, i, "--solver", value)) {
        p.error = "option --solver needs a solver (pcg, direct, direct-kept or auto)";
      } else if (value != "pcg" && value != "direct" && value != "direct-kept" && value != "auto") {
        p.error = "option --solver: \"" + value + "\" is not a solver (pcg, direct, direct-kept or auto)";
      } else {
        p.options.solver = value;
      }
    } else if (is_option(w, "--memory-limit")) {
      std::string value;
      if (!option_value(argv, i, "--memory-limit", value)) {
        p.error = "option --memory-limit needs a size (bytes, or with a unit: 800M, 4G, 2GiB)";
      } else if (const auto bytes = memory_amount(value)) {
        p.options.memory_limit = *bytes;
      } else {
        p.error = "option --memory-limit: \"" + value + "\" is not a size (bytes, or with a unit: 800M, 4G, 2GiB)";
      }
    } else if (is_option(w, "--line-search")) {
      std::string value;
      if (!option_value(argv, i, "--line-search", value)) {
        p.error = "option --line-search needs a kind (full or lazy)";
      } else if (value != "full" && value != "lazy") {
        p.error = "option --line-search: \"" + value + "\" is not a kind (full or lazy)";
      } else {
        p.options.line_search = value;
      }
    } else if (is_option(w, "--optimiser")) {
      std::string value;
      if (!option_value(argv, i, "--optimiser", value)) {
        p.error = "option --optimiser needs an optimiser (nlcg or gauss-newton)";
      } else if (value != "nlcg" && value != "gauss-newton") {
        p.error = "option --optimiser: \"" + value + "\" is not an optimiser (nlcg or gauss-newton)";
      } else {
        p.options.optimiser = value;
      }
    } else if (is_option(w, "--tipper")) {
      std::string value;
      // The empty test refuses "--tipper=", which option_value accepts.
      if (!option_value(argv, i, "--tipper", value) || value.empty()) {
        p.error = "option --tipper needs a tipper data file";
      } else {
        p.options.tipper = value;
      }
    } else if (is_option(w, "--static-shift")) {
      // The flag is true only when the value is "invert"; otherwise it stays false and error holds
      // the message.
      p.options.shift_invert = method_option(argv, i, "--static-shift", "invert",
                                             "; median is mt2d prepare's", p.error);
    } else if (is_option(w, "--shift-penalty")) {
      // The penalty must be above 0, so 0 remains the not-given mark and the default penalty
      // applies.
      number_option(argv, i, "--shift-penalty", "a weight", 0.0f, p.options.shift_penalty, p.error);
    } else if (is_option(w, "--tau")) {
      p.options.tau_auto = method_option(argv, i, "--tau", "auto",
                                         "; a fixed tau is the parameter file's", p.error);
    } else if (is_option(w, "--tau-factor")) {
      // The factor must be above 1: tau is lowered by dividing by it, and a factor of 1 would
      // leave tau where it was.
      number_option(argv, i, "--tau-factor", "a factor", 1.0f, p.options.tau_factor, p.error);
    } else if (is_option(w, "--threads")) {
      std::string value;
      const std::string range = "(1 to " + std::to_string(kMaxThreads) + ")";
      // -1 stands for a missing value and 0 for an unusable one (thread_count's refusal), so the
      // two cases get different messages.
      const int n = option_value(argv, i, "--threads", value) ? thread_count(value) : -1;
      if (n < 0) {
        p.error = "option --threads needs a number of threads " + range;
      } else if (n == 0) {
        p.error = "option --threads: \"" + value + "\" is not a number of threads " + range;
      } else {
        p.options.threads = n;
      }
    } else {
      // Any other "--" word is unknown, including a flag given a value, such as "--large=1", since
      // flags are matched only exactly.
      p.error = "unknown option \"" + w + "\"";
    }
  }
  // Gauss-Newton steps take neither the factors as unknowns nor the
  // lowered tau: both ride on the conjugate-gradient loop.
  if (p.error.empty() && p.options.optimiser == "gauss-newton" &&
      (p.options.shift_invert || p.options.tau_auto)) {
    // When both are given, the message names --static-shift invert.
    p.error = std::string("option --optimiser gauss-newton does not take ") +
              (p.options.shift_invert ? "--static-shift invert" : "--tau auto") +
              " (nlcg does)";
  }
  return p;
}

// Converts argv to strings and parses them as words.
Parsed parse(int argc, char** argv) {
  std::vector<std::string> words;
  // A null entry becomes an empty word, so word positions still follow argc.
  for (int i = 0; i < argc; ++i) words.emplace_back(argv[i] ? argv[i] : "");
  return parse(words);
}

// Example: version_text("kf2d") gives "kf2d 1.1.0".
std::string version_text(const std::string& program) { return program + " " + kVersion; }

int front(const Parsed& parsed, const ProgramText& text, std::ostream& out, std::ostream& err) {
  // A parse error takes precedence over --help and --version: "--help --bogus" exits with status 2
  // and prints no help.
  if (!parsed.error.empty()) {
    err << text.name << ": " << parsed.error << "\n"
        << text.name << ": --help lists the options; nothing was run\n";
    return 2;
  }
  // Options that only some programs take: the first one given to another.
  const Options& o = parsed.options;
  // Each given test uses the option's not-given mark (empty string, 0 or false); --large,
  // --threads and --sensitivity are not listed, so every program takes them.
  const struct {
    const char* name;
    bool given;
    bool taken;
  } own[] = {{"--solver", !o.solver.empty(), text.solver_options},
             {"--line-search", !o.line_search.empty(), text.solver_options},
             {"--memory-limit", o.memory_limit > 0.0, text.solver_options},
             {"--optimiser", !o.optimiser.empty(), text.solver_options},
             {"--tipper", !o.tipper.empty(), text.tipper_option},
             {"--fine-air", o.fine_air, text.tipper_option},
             {"--static-shift", o.shift_invert, text.solver_options},
             {"--shift-penalty", o.shift_penalty > 0.0f, text.solver_options},
             {"--tau", o.tau_auto, text.solver_options},
             {"--tau-factor", o.tau_factor > 0.0f, text.solver_options}};
  // Entries are checked in table order, so the option reported is the first one listed here that
  // the program does not take, not the first one on the command line.
  for (const auto& option : own) {
    if (!option.given || option.taken) continue;
    err << text.name << ": option " << option.name << " is not an option of " << text.name << "\n"
        << text.name << ": --help lists the options; nothing was run\n";
    return 2;
  }
  // --help is checked before --version, so with both given only the usage is printed.
  if (parsed.options.help) {
    // A program with solver_options gets both the solver and the inversion help; a program with
    // tipper_option gets the tipper help.
    out << text.usage << kOptionsHelp << (text.solver_options ? kSolverHelp : "")
        << (text.solver_options ? kInversionHelp : "")
        << (text.tipper_option ? kTipperHelp : "") << kStatusHelp;
    return 0;
  }
  if (parsed.options.version) {
    out << version_text(text.name) << "\n";
    return 0;
  }
  // -1 is none of the exit statuses, so the caller can tell "run the program" from "exit now with
  // this status".
  return -1;
}

}  // namespace cmdline
