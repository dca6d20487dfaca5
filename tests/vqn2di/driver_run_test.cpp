// The whole program on small inputs in a scratch directory: the run order,
// the files it leaves and its exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "driver_fixture.h"

namespace vqn2di {
namespace {

using testing::read_lines;
using testing::ScratchDir;

// Runs vqn2di in `dir`; returns its exit status, the console in `screen`.
int run_vqn2di(const ScratchDir& dir, std::vector<std::string>& screen) {
  // The program runs from inside the scratch directory, with its output and errors sent to
  // console.txt. Standard input comes from /dev/null, so any read of it meets end of file at once.
  const std::string command = "cd '" + dir.path().string() + "' && '" VQN2DI_EXE
                              "' > console.txt 2>&1 < /dev/null";
  const int raw = std::system(command.c_str());
  screen = read_lines(dir.file("console.txt"));
  // std::system returns a wait status. A run that did not exit normally, for example one killed by
  // a signal, gives -1.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// A 4-column, 3-row model given by blocks, flat surface.
const char* kModel =
    "4 3\n"
    "1000 1000 1000 1000\n"
    "100 200 1000\n"
    "0\n"
    "0 0 0 0\n0 0 0 0\n1 1 1 1\n"
    "100 1000 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
    "a\nb\nc\n"
    "1 1 1 1\n";

// Two TM sites at columns 2 and 3, one TE site at column 4.
const char* kTm = "2\n2 1.0\n1 (100.,45.) 0.05 0.05\n10 (100.,45.) 0.05 0.05\n"
                  "1 1.0\n1 (100.,45.) 0.05 0.05\n";
const char* kTe = "1\n1 1.0\n10 (100.,45.) 0.05 0.05\n";

// The records follow the dialogue order: mode b, the model name, maxit 0, the TM and TE files,
// errtrm 1.0, tau 10, damping 0, both floors 5, ifix n and norm g. Three further records follow
// the norm letter.
std::string params(const std::string& model) {
  return "b\n" + model + "\n0\ntm.dat\nte.dat\n1.0\n10\n0\n5\n5\nn\ng\n2\n3\n4\n";
}

TEST(DriverRun, MissingParameterFileLeavesAnEmptyRmsLog) {
  ScratchDir dir;
  // A line is written beforehand to show that the run empties the rms log even when the parameter
  // file is missing.
  dir.write("zhb_ITER_rms.log", "old line\n");
  std::vector<std::string> screen;
  EXPECT_NE(run_vqn2di(dir, screen), 0);
  ASSERT_EQ(screen.size(), 2u);  // the specified record, then the file and folder it looked in
  testing::expect_echo(screen[0], "ERROR OPENING PARAM FILE.", "");
  EXPECT_NE(screen[1].find("vqn2di_params in the folder " + std::filesystem::canonical(dir.path()).string()),
            std::string::npos)
      << screen[1];
  ASSERT_TRUE(std::filesystem::exists(dir.file("zhb_ITER_rms.log")));
  EXPECT_EQ(std::filesystem::file_size(dir.file("zhb_ITER_rms.log")), 0u);
  // No run log is created when the parameter file cannot be opened.
  EXPECT_FALSE(std::filesystem::exists(dir.file("vqn2di.log")));
}

TEST(DriverRun, RunLogThatCannotBeOpenedEndsWithFailureStatus) {
  ScratchDir dir;
  dir.write("vqn2di_params", params("m1.mod"));
  // A directory in place of vqn2di.log makes opening the run log fail.
  std::filesystem::create_directory(dir.file("vqn2di.log"));
  std::vector<std::string> screen;
  EXPECT_NE(run_vqn2di(dir, screen), 0);
  ASSERT_EQ(screen.size(), 1u);
  testing::expect_echo(screen[0], "ERROR OPENING RUNLOG FILE.", "");
  EXPECT_EQ(std::filesystem::file_size(dir.file("zhb_ITER_rms.log")), 0u);
}

TEST(DriverRun, SetUpOfBothModesEndsNormally) {
  ScratchDir dir;
  dir.write("m1.mod", kModel);
  dir.write("tm.dat", kTm);
  dir.write("te.dat", kTe);
  dir.write("vqn2di_params", params("m1.mod"));
  // An earlier line is placed in the log to show that the run appends to it instead of replacing
  // it.
  dir.write("vqn2di.log", "earlier run\n");
  std::vector<std::string> screen;
  EXPECT_EQ(run_vqn2di(dir, screen), 0);
  const auto log = read_lines(dir.file("vqn2di.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "earlier run");  // the run log is appended to
  const std::vector<std::string>& console = screen;
  for (const std::vector<std::string>* lines : {&console, &log}) {
    EXPECT_TRUE(contains(*lines, "Reading in TM model ...")) << lines->size();
    EXPECT_TRUE(contains(*lines, "Reading in TE model ..."));
    EXPECT_TRUE(contains(*lines, "Block # corresponding to obs TM mode values:"));
    EXPECT_TRUE(contains(*lines, "Block # corresponding to obs TE mode values:"));
    EXPECT_FALSE(contains(*lines, "Error"));
  }
  // The second maxit echo is written only to the log.
  EXPECT_TRUE(contains(log, "Max Iterations:                       "));
  EXPECT_FALSE(contains(screen, "Max Iterations:                       "));
}

TEST(DriverRun, ModelErrorEndsWithFailureStatusAndFinishedLogs) {
  ScratchDir dir;
  // Replaces the first block row with one that holds block 18, outside the 0..17 table. 8 is the
  // length of the record being replaced.
  dir.write("m1.mod", std::string(kModel).replace(std::string(kModel).find("0 0 0 0\n"), 8,
                                                  "0 0 0 18\n"));
  dir.write("tm.dat", kTm);
  dir.write("te.dat", kTe);
  dir.write("vqn2di_params", params("m1.mod"));
  dir.write("zhb_ITER_rms.log", "old line\n");
  std::vector<std::string> screen;
  EXPECT_NE(run_vqn2di(dir, screen), 0);
  ASSERT_FALSE(screen.empty());
  EXPECT_NE(screen.back().find("is outside 0..17 in modelfile: m1.mod"), std::string::npos);
  const auto log = read_lines(dir.file("vqn2di.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), screen.back());
  EXPECT_EQ(std::filesystem::file_size(dir.file("zhb_ITER_rms.log")), 0u);
}

TEST(DriverRun, UnreadableParameterRecordEndsWithFailureStatus) {
  ScratchDir dir;
  // "ten" cannot be read as maxit. The screen shows the first two echoes, then the record layer's
  // message.
  dir.write("vqn2di_params", "m\nm1.mod\nten\n");
  std::vector<std::string> screen;
  EXPECT_NE(run_vqn2di(dir, screen), 0);
  ASSERT_EQ(screen.size(), 3u);
  // The record layer's message names the unit and the file.
  EXPECT_NE(screen[2].find("vqn2di_params"), std::string::npos);
  const auto log = read_lines(dir.file("vqn2di.log"));
  // The run log receives exactly the console lines.
  EXPECT_EQ(log, screen);
}

TEST(DriverRun, MissingModelFileMessage) {
  ScratchDir dir;
  dir.write("vqn2di_params", params("none.mod"));
  std::vector<std::string> screen;
  EXPECT_NE(run_vqn2di(dir, screen), 0);
  ASSERT_FALSE(screen.empty());
  // The message uses the name as given in the parameter file, not a full path.
  EXPECT_NE(screen.back().find(" opening modelfile: none.mod"), std::string::npos);
}

}  // namespace
}  // namespace vqn2di
