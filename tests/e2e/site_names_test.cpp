// vqn2di with site_names.txt beside its parameter file: the error stream
// names the sites of the station blocks and, at the end, which stop test
// ended the run and each site's rms; the console and every file are the
// same bytes as without the file.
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

// Every file of a run's folder but the error stream and the names file.
std::map<std::string, std::string> outputs(const fs::path& dir) {
  return mt2d::e2e::tree_of(dir, {"errors", "site_names.txt"});
}

TEST(SiteNames, NameTheSitesOnTheErrorStreamAndChangeNoOutput) {
  ScratchDir plain, named;
  for (const ScratchDir* dir : {&plain, &named})
    fs::copy(fs::path(MT2D_SOURCE_DIR) / "examples/vqn2di_inversion", dir->path(), fs::copy_options::recursive);
  std::string names = "3 not a station\nbad line\n";
  for (int column = 1; column <= 80; ++column) names += std::to_string(column) + " Site " + std::to_string(column) + "\n";
  mt2d::testing::write_file(named.path() / "site_names.txt", names);

  ASSERT_EQ(run_with(plain.path(), VQN2DI_EXE, ""), 0) << read_text(plain.path() / "errors");
  ASSERT_EQ(run_with(named.path(), VQN2DI_EXE, ""), 0) << read_text(named.path() / "errors");
  EXPECT_EQ(outputs(named.path()), outputs(plain.path()));

  const std::string said = read_text(plain.path() / "errors");
  EXPECT_NE(said.find("vqn2di: stopped at iteration "), std::string::npos) << said;
  EXPECT_NE(said.find(": the rms reached the target 1 (errtrm)"), std::string::npos) << said;
  EXPECT_EQ(said.find("block"), std::string::npos) << said;        // no names, nothing of the sites

  const std::string named_said = read_text(named.path() / "errors");
  EXPECT_NE(named_said.find("site_names.txt line 2 \"bad line\": not \"column name\""), std::string::npos)
      << named_said;
  EXPECT_NE(named_said.find("vqn2di: the station blocks are the sites (site_names.txt): Site "),
            std::string::npos) << named_said;
  // every station block of the console, named at the start and in the final summary
  const std::size_t legend_at = named_said.find("the station blocks are the sites");
  const std::string legend = named_said.substr(legend_at, named_said.find('\n', legend_at) - legend_at);
  const std::string console = read_text(named.path() / "console");
  int stations = 0;
  for (std::size_t at = console.find("data for block"); at != std::string::npos;
       at = console.find("data for block", at + 1)) {
    const int column = std::stoi(console.substr(at + 14, 16));
    const std::string label = "Site " + std::to_string(column) + " (block " + std::to_string(column) + ")";
    EXPECT_NE(legend.find(label), std::string::npos) << label << "\n" << legend;
    EXPECT_NE(named_said.find("  " + label + ": "), std::string::npos) << label;
    ++stations;
  }
  EXPECT_GT(stations, 0);
}

}  // namespace
