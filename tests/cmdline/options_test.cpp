// The shared command-line options: separation from the ordinary words,
// bad option words, and the early exits of --help and --version.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmdline/options.h"

namespace cmdline {
namespace {

using Words = std::vector<std::string>;

// parse removes option words wherever they stand among the ordinary words and keeps the remaining
// words in order. "--" ends the options, so the word after it is kept even when it starts with two
// dashes, and --threads takes its number as the next word or after '='.
TEST(Options, AreTakenOutBeforeTheWordsAreCounted) {
  const struct {
    Words argv;
    Words words;
    bool large;
    int threads;
    // The default lets the earlier cases leave this out; only the two --sensitivity cases set it.
    bool sensitivity = false;
  } cases[] = {
      {{"kf2d"}, {"kf2d"}, false, 0},
      {{"kf2d", "--large", "dir", "log"}, {"kf2d", "dir", "log"}, true, 0},
      {{"kf2d", "dir", "--threads", "3", "log"}, {"kf2d", "dir", "log"}, false, 3},
      {{"kf2d", "dir", "log", "--threads=2", "--large"}, {"kf2d", "dir", "log"}, true, 2},
      {{"kf2d", "", "log"}, {"kf2d", "", "log"}, false, 0},  // an empty word is a word
      {{"kf2d", "--", "--odd-dir", "log"}, {"kf2d", "--odd-dir", "log"}, false, 0},
      {{"kf2d", "-x", "log"}, {"kf2d", "-x", "log"}, false, 0},  // one dash is a word
      {{"vqn2di", "--sensitivity"}, {"vqn2di"}, false, 0, true},
      {{"kf2d", "dir", "--sensitivity", "log", "--threads", "2"}, {"kf2d", "dir", "log"}, false, 2,
       true},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.argv);
    // Every case here must parse without an error; errors are covered by the next test.
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.words, c.words);
    EXPECT_EQ(p.options.large, c.large);
    EXPECT_EQ(p.options.threads, c.threads);
    EXPECT_EQ(p.options.sensitivity, c.sensitivity);
  }
}

// Each bad option word must give an error that quotes the word. A zero or oversized thread count
// is refused, as is an empty --tipper= value. Solver names are case-sensitive. Gauss-newton
// clashes with --static-shift invert and with --tau auto whichever of the two comes first.
TEST(Options, BadWordsAreReportedWithTheWord) {
  const struct {
    Words argv;
    std::string needle;
  } cases[] = {
      {{"vqn2di", "--lage"}, "unknown option \"--lage\""},
      {{"vqn2di", "--threads"}, "needs a number of threads"},
      {{"vqn2di", "--threads", "0"}, "\"0\" is not a number of threads"},
      {{"vqn2di", "--threads", "two"}, "\"two\" is not a number"},
      {{"vqn2di", "--threads=-1"}, "\"-1\" is not a number"},
      {{"vqn2di", "--threads", "4x"}, "\"4x\""},
      {{"vqn2di", "--threads", "99999"}, "\"99999\""},
      {{"vqn2di", "--help=yes"}, "unknown option \"--help=yes\""},
      {{"vqn2di", "--sensitivity=yes"}, "unknown option \"--sensitivity=yes\""},
      {{"vqn2di", "--solver"}, "option --solver needs a solver (pcg, direct, direct-kept or auto)"},
      {{"vqn2di", "--solver", "lu"},
       "option --solver: \"lu\" is not a solver (pcg, direct, direct-kept or auto)"},
      {{"vqn2di", "--memory-limit"}, "option --memory-limit needs a size"},
      {{"vqn2di", "--memory-limit", "lots"}, "option --memory-limit: \"lots\" is not a size"},
      {{"vqn2di", "--memory-limit=0"}, "\"0\" is not a size"},
      {{"vqn2di", "--memory-limit=4Q"}, "\"4Q\" is not a size"},
      {{"vqn2di", "--memory-limit=-2G"}, "\"-2G\" is not a size"},
      {{"vqn2di", "--solver=direct-keep"}, "\"direct-keep\" is not a solver"},
      {{"vqn2di", "--solver=Direct"}, "\"Direct\" is not a solver"},
      {{"vqn2di", "--line-search"}, "option --line-search needs a kind (full or lazy)"},
      {{"vqn2di", "--line-search=quick"}, "\"quick\" is not a kind (full or lazy)"},
      {{"vqn2di", "--optimiser"}, "option --optimiser needs an optimiser (nlcg or gauss-newton)"},
      {{"vqn2di", "--optimiser=newton"}, "\"newton\" is not an optimiser (nlcg or gauss-newton)"},
      {{"vqn2di", "--optimiser=gauss-newton", "--static-shift", "invert"},
       "option --optimiser gauss-newton does not take --static-shift invert (nlcg does)"},
      {{"vqn2di", "--tau=auto", "--optimiser", "gauss-newton"},
       "option --optimiser gauss-newton does not take --tau auto (nlcg does)"},
      {{"vqn2di", "--tipper"}, "option --tipper needs a tipper data file"},
      {{"vqn2di", "--tipper="}, "option --tipper needs a tipper data file"},
      {{"vqn2di", "--static-shift"}, "option --static-shift needs a method (invert)"},
      {{"vqn2di", "--static-shift", "median"},
       "option --static-shift: \"median\" is not a method (invert; median is mt2d prepare's)"},
      {{"vqn2di", "--shift-penalty", "0"}, "\"0\" is not a weight, a number above 0"},
      {{"vqn2di", "--shift-penalty=nan"}, "\"nan\" is not a weight"},
      {{"vqn2di", "--tau", "3"}, "\"3\" is not a method (auto; a fixed tau is the parameter file's)"},
      {{"vqn2di", "--tau-factor", "1"}, "\"1\" is not a factor, a number above 1"},
      {{"vqn2di", "--tau-factor"}, "option --tau-factor needs a factor"},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.argv);
    EXPECT_NE(p.error.find(c.needle), std::string::npos) << p.error;
    std::ostringstream out, err;
    // With a parse error, front returns 2 and writes nothing to out. Its message on err starts
    // with the ProgramText name, here given with name and usage only and the flags left at their
    // defaults.
    EXPECT_EQ(front(p, {"vqn2di", "usage\n"}, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("vqn2di: "), std::string::npos);
  }
}

// parse accepts --solver, --memory-limit, --line-search and --optimiser for any program. front
// then refuses them with status 2, naming the option and the program, when the ProgramText flag is
// false.
TEST(Options, SolverIsTakenByTheProgramThatHasOne) {
  const struct {
    Words argv;
    bool solver_options;
    std::string solver;
    // -1 is front's status for going on to run; 0 and 2 end the program before any run.
    int status;        // of front(): -1 = run
    // This is empty for runs, and find("") returns 0, so the check on err always passes for those
    // cases.
    std::string err;   // a part of the message, when refused
  } cases[] = {
      {{"vqn2di"}, true, "", -1, ""},
      {{"vqn2di", "--solver", "direct"}, true, "direct", -1, ""},
      {{"vqn2di", "--solver=direct-kept"}, true, "direct-kept", -1, ""},
      {{"vqn2di", "--solver=pcg", "--threads", "2"}, true, "pcg", -1, ""},
      {{"vqn2di", "--solver", "auto", "--memory-limit", "4G"}, true, "auto", -1, ""},
      {{"kf2d", "dir", "--memory-limit=4G"}, false, "", 2,
       "kf2d: option --memory-limit is not an option of kf2d"},
      {{"kf2d", "dir", "--solver", "direct"}, false, "direct", 2,
       "kf2d: option --solver is not an option of kf2d"},
      {{"vqn2di", "--line-search", "lazy"}, true, "", -1, ""},
      {{"kf2d", "dir", "--line-search=full"}, false, "", 2,
       "kf2d: option --line-search is not an option of kf2d"},
      {{"vqn2di", "--optimiser", "gauss-newton"}, true, "", -1, ""},
      {{"kf2d", "dir", "--optimiser=nlcg"}, false, "", 2,
       "kf2d: option --optimiser is not an option of kf2d"},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.argv);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.solver, c.solver);
    std::ostringstream out, err;
    // The third ProgramText field is the flag that lets the solver-related options through.
    const ProgramText text{c.argv[0], "usage\n", c.solver_options};
    EXPECT_EQ(front(p, text, out, err), c.status) << c.argv.back();
    EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
  }
  // --help lists --solver and --line-search only for the program that takes them.
  for (const bool has : {true, false}) {
    std::ostringstream out, err;
    // --help returns 0 and ends with the exit status. It lists --solver S and --line-search L only
    // when the flag is set.
    EXPECT_EQ(front(parse(Words{"p", "--help"}), {"p", "usage\n", has}, out, err), 0);
    EXPECT_EQ(out.str().find("--solver S") != std::string::npos, has);
    EXPECT_EQ(out.str().find("--line-search L") != std::string::npos, has);
    EXPECT_NE(out.str().find("exit status: 0"), std::string::npos);
  }
}

// --tipper and its file name are taken out of the words for every program; front refuses it with
// status 2 when the ProgramText flags are false.
TEST(Options, TipperIsTakenByVqn2diAlone) {
  const struct {
    Words argv;
    bool tipper_option;
    std::string tipper;
    // The option and its value are removed, so the last remaining word is the program name or
    // "dir".
    std::string words_after;  // the last ordinary word
    int status;               // of front(): -1 = run
  } cases[] = {
      {{"vqn2di", "--tipper", "tipper.dat"}, true, "tipper.dat", "vqn2di", -1},
      {{"vqn2di", "--tipper=runs/t.dat", "--threads", "2"}, true, "runs/t.dat", "vqn2di", -1},
      // The file name is the next word, even when it looks like an option.
      {{"vqn2di", "--tipper", "--large"}, true, "--large", "vqn2di", -1},
      {{"kf2d", "dir", "--tipper", "t.dat"}, false, "t.dat", "dir", 2},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.argv);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.tipper, c.tipper);
    EXPECT_EQ(p.words.back(), c.words_after);
    // In the "--tipper --large" case, --large is taken as the file name, so large stays false.
    EXPECT_FALSE(p.options.large);
    std::ostringstream out, err;
    // Both optional ProgramText flags are set from tipper_option, so the program either takes
    // every optional option or none.
    const ProgramText text{c.argv[0], "usage\n", c.tipper_option, c.tipper_option};
    EXPECT_EQ(front(p, text, out, err), c.status) << c.argv.back();
    if (c.status == 2) {
      EXPECT_NE(err.str().find("kf2d: option --tipper is not an option of kf2d"),
                std::string::npos)
          << err.str();
    }
  }
  // --help lists --tipper only for the program that takes it.
  for (const bool has : {true, false}) {
    std::ostringstream out, err;
    EXPECT_EQ(front(parse(Words{"p", "--help"}), {"p", "usage\n", has, has}, out, err), 0);
    EXPECT_EQ(out.str().find("--tipper FILE") != std::string::npos, has);
  }
}

// --static-shift invert, --shift-penalty, --tau auto and --tau-factor each fill their field in
// options, whether the value follows as the next word or after '='.
TEST(Options, InversionOptionsAreTakenByVqn2diAlone) {
  const Parsed p = parse(Words{"vqn2di", "--static-shift", "invert", "--shift-penalty=25",
                              "--tau", "auto", "--tau-factor", "1.5"});
  EXPECT_EQ(p.error, "");
  EXPECT_TRUE(p.options.shift_invert);
  EXPECT_FLOAT_EQ(p.options.shift_penalty, 25.0f);
  EXPECT_TRUE(p.options.tau_auto);
  EXPECT_FLOAT_EQ(p.options.tau_factor, 1.5f);
  std::ostringstream out, err;
  // With both ProgramText flags set, front lets these options through and returns -1.
  EXPECT_EQ(front(p, {"vqn2di", "usage\n", true, true}, out, err), -1);
  for (const char* option : {"--static-shift=invert", "--tau=auto"}) {
    std::ostringstream o, e;
    // A program whose ProgramText leaves the flags at their defaults refuses these options.
    EXPECT_EQ(front(parse(Words{"kf2d", "dir", option}), {"kf2d", "usage\n"}, o, e), 2) << option;
    EXPECT_NE(e.str().find("is not an option of kf2d"), std::string::npos) << e.str();
  }
  const Parsed none = parse(Words{"vqn2di"});
  // Without these options, both flags are false and shift_penalty is 0.
  EXPECT_FALSE(none.options.shift_invert || none.options.tau_auto);
  EXPECT_EQ(none.options.shift_penalty, 0.0f);
}

// --help takes effect even after an ordinary word. It prints the program's usage first and then
// the shared options such as --threads N, and it returns 0.
TEST(Options, HelpAndVersionEndBeforeAnyRun) {
  const ProgramText text{"kf2d", "usage: kf2d\n"};
  std::ostringstream out, err;
  EXPECT_EQ(front(parse(Words{"kf2d", "dir", "--help"}), text, out, err), 0);
  EXPECT_EQ(out.str().rfind("usage: kf2d\n", 0), 0u);
  EXPECT_NE(out.str().find("--threads N"), std::string::npos);
  // The output is cleared so that the --version text can be checked from its start.
  out.str("");
  EXPECT_EQ(front(parse(Words{"kf2d", "--version"}), text, out, err), 0);
  EXPECT_EQ(out.str().rfind("kf2d ", 0), 0u);
  // Neither --help nor --version writes to err; err is not cleared, so this checks both runs at
  // once.
  EXPECT_EQ(err.str(), "");
  // With only ordinary words, front returns -1 and the program goes on to run.
  EXPECT_EQ(front(parse(Words{"kf2d", "a", "b"}), text, out, err), -1);
}

}  // namespace
}  // namespace cmdline
