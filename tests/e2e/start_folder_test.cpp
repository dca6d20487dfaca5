// Start-up in the wrong folder: kf2d refuses a working directory it cannot
// enter before any file is opened or created anywhere; vqn2di names the
// parameter file and the folder it looked in, and the words it does not take.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using mt2d::e2e::read_text;
using mt2d::e2e::run_with;
using mt2d::e2e::ScratchDir;

// Every file below `dir` (but the console captures) with its contents.
std::map<std::string, std::string> tree(const fs::path& dir) {
  return mt2d::e2e::tree_of(dir, {"console", "errors"});
}

TEST(StartFolder, Kf2dRefusesAWorkingDirectoryItCannotEnter) {
  const struct {
    const char* args;
    const char* named;   // the word the message names
  } cases[] = {
      {"kf2d_forwrd run.log", "working directory kf2d_forwrd cannot be entered"},
      {"/no/such/folder/kf2d run.log", "working directory /no/such/folder/kf2d cannot be entered"},
      {"in2dmt run.log", "working directory in2dmt cannot be entered"},           // a file
      {"'kf2d_forwrd  ' ''", "working directory kf2d_forwrd cannot be entered"},  // blanks, no log
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    fs::copy_file(fs::path(MT2D_SOURCE_DIR) / "tests/kf2d/data/nexec0_sea.in2dmt", dir.path() / "in2dmt");
    mt2d::testing::write_file(dir.path() / "ot2dmt", "an earlier run's listing\n");
    fs::create_directory(dir.path() / "kf2d_forward");
    const auto before = tree(dir.path());
    EXPECT_EQ(run_with(dir.path(), KF2D_EXE, c.args), 1) << c.args;
    const std::string said = read_text(dir.path() / "console") + read_text(dir.path() / "errors");
    EXPECT_NE(said.find(c.named), std::string::npos) << c.args << "\n" << said;
    EXPECT_EQ(tree(dir.path()), before) << c.args;   // nothing opened, created or replaced
  }
}

TEST(StartFolder, Kf2dGivesTheDecksSizeBesideTheTablesStandardSizes) {
  // The dimension records hold IPY and IPZ, not the deck's NODEY and NODEZ:
  // the error stream gives those whenever the records are written (to the
  // log, or to the console without a log name), and the records stay.
  const struct {
    const char* args;
    bool noted;
  } cases[] = {{". run.log", true}, {". ''", true}, {"", false}};
  for (const auto& c : cases) {
    ScratchDir dir;
    fs::copy_file(fs::path(MT2D_SOURCE_DIR) / "tests/kf2d/data/nexec0_sea.in2dmt", dir.path() / "in2dmt");
    EXPECT_EQ(run_with(dir.path(), KF2D_EXE, c.args), 0) << c.args;
    const std::string errors = read_text(dir.path() / "errors");
    EXPECT_EQ(errors.find("kf2d: the deck in2dmt has NODEY = 5 node columns and NODEZ = 61 node rows (10 air rows "
                          "included); \"y nodes = 125\" and \"z nodes = 149\" of the dimension records are the "
                          "standard sizes of the tables\n") != std::string::npos, c.noted) << c.args << "\n" << errors;
    const std::string records = std::string(c.args) == ". run.log" ? read_text(dir.path() / "run.log")
                                                                    : read_text(dir.path() / "console");
    EXPECT_EQ(records.find("    y nodes =  125") != std::string::npos, c.noted) << records;
  }
}

TEST(StartFolder, Vqn2diNamesTheParameterFileItsFolderAndUntakenWords) {
  const struct {
    const char* args;
    const char* errors;
  } cases[] = {
      {"", "cannot open the parameter file vqn2di_params in the folder "},
      {"run1", "warning: words on the command line are not taken: 'run1'"},
      {"run1 --threads 1 extra", "not taken: 'run1' 'extra'"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    EXPECT_EQ(run_with(dir.path(), VQN2DI_EXE, c.args), 1) << c.args;
    EXPECT_EQ(read_text(dir.path() / "console"), " ERROR OPENING PARAM FILE.\n") << c.args;
    const std::string errors = read_text(dir.path() / "errors");
    EXPECT_NE(errors.find(c.errors), std::string::npos) << c.args << "\n" << errors;
    EXPECT_NE(errors.find(fs::canonical(dir.path()).string() + ": there is no such file"), std::string::npos)
        << errors;
  }
}

}  // namespace
