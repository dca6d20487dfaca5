// The options of both executables: --help and --version end before any file
// is touched; a bad option gets a message and status 2, also before any file
// is touched; options around kf2d's words leave the words' meaning alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using mt2d::e2e::read_text;
using mt2d::e2e::run_with;
using mt2d::e2e::ScratchDir;

// The names in `dir` besides the console captures.
int other_files(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "console" && name != "errors") ++n;
  }
  return n;
}

TEST(ExecutableOptions, HelpVersionAndBadOptionsTouchNothing) {
  const struct {
    const char* exe;
    const char* args;
    int status;
    const char* console;
    const char* errors;
  } cases[] = {
      {KF2D_EXE, "--help", 0, "usage: kf2d", ""},
      {KF2D_EXE, "work runs.log --help", 0, "usage: kf2d", ""},
      {KF2D_EXE, "--version", 0, "kf2d ", ""},
      {VQN2DI_EXE, "--help", 0, "usage: vqn2di", ""},
      {VQN2DI_EXE, "--version", 0, "vqn2di ", ""},
      {KF2D_EXE, "--bogus", 2, "", "kf2d: unknown option \"--bogus\""},
      {KF2D_EXE, "work runs.log --threads 0", 2, "", "is not a number of threads"},
      {VQN2DI_EXE, "--threads", 2, "", "needs a number of threads"},
      {VQN2DI_EXE, "--larger", 2, "", "vqn2di: unknown option \"--larger\""},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    EXPECT_EQ(run_with(dir.path(), c.exe, c.args), c.status) << c.args;
    EXPECT_EQ(read_text(dir.path() / "console").rfind(c.console, 0), 0u) << c.args;
    EXPECT_NE(read_text(dir.path() / "errors").find(c.errors), std::string::npos) << c.args;
    EXPECT_EQ(other_files(dir.path()), 0) << c.exe << " " << c.args;
  }
}

TEST(ExecutableOptions, KeepTheMeaningOfKf2dWords) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "work");
  fs::copy_file(fs::path(MT2D_SOURCE_DIR) / "tests/kf2d/data/nexec0_sea.in2dmt",
                dir.path() / "work" / "in2dmt");
  EXPECT_EQ(run_with(dir.path(), KF2D_EXE, "--threads 1 work runs.log"), 0);
  EXPECT_TRUE(fs::exists(dir.path() / "work" / "ot2dmt"));
  EXPECT_TRUE(fs::exists(dir.path() / "work" / "runs.log"));
  EXPECT_TRUE(fs::exists(dir.path() / "work" / "siltwork.tmp"));
}

}  // namespace
