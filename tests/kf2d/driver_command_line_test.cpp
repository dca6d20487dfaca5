// End-to-end: the command-line words of kf2d (working directory, start-stop
// log, siltwork.tmp, dimension records) and the error ends (missing or
// truncated deck, impossible deck values), which must run the normal end
// sequence and exit with a non-zero status.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "run_support.h"

namespace kf2d::testing {
namespace {

namespace fs = std::filesystem;

// A free-format record: the text after the blank that starts the record.
std::string free_text(const std::string& record) {
  return record.size() > 0 && record[0] == ' ' ? record.substr(1) : record;
}

const std::vector<std::string> kDimensions = {"kf2d dimensions:", "   y nodes = 125",
                                              "   z nodes = 149", " "};

// The dimension records as free-format records: text, then the integer.
void expect_dimensions(const std::vector<std::string>& lines, std::size_t from) {
  // Stops this helper before any index is read when fewer than four records follow `from`, so
  // `lines[from + 3]` is never out of range.
  ASSERT_GE(lines.size(), from + 4);
  EXPECT_EQ(free_text(lines[from]), "kf2d dimensions:");
  // The ` +` accepts any run of blanks before the count, so the test does not depend on the
  // integer's field width: both `   y nodes = 125` and `   y nodes =   125` match.
  EXPECT_TRUE(std::regex_match(free_text(lines[from + 1]), std::regex("   y nodes = +125")))
      << lines[from + 1];
  EXPECT_TRUE(std::regex_match(free_text(lines[from + 2]), std::regex("   z nodes = +149")))
      << lines[from + 2];
  // `find_first_not_of` returns npos both for an empty string and for one made only of blanks, so
  // the fourth record may be either.
  EXPECT_EQ(free_text(lines[from + 3]).find_first_not_of(' '), std::string::npos);
}

// `regex_match` must cover the whole record, so the eight trailing blanks are required. The first
// hour character may be a blank, 1 or 2, which allows a blank-padded hour such as ` 9:05:00`.
const std::regex kTimeRecord("TIME IS: [ 12][0-9]:[0-5][0-9]:[0-5][0-9]        ");

// A working directory `work` holding the NEXEC = 0 deck, below the scratch
// directory the program is started in.
class CommandLine : public ::testing::Test {
 protected:
  // The deck goes only into `work`, so a run finds `in2dmt` only if it really moved into the
  // working directory.
  void SetUp() override {
    work = dir.path() / "work";
    fs::create_directory(work);
    copy_data("nexec0_sea.in2dmt", work, "in2dmt");
  }
  ScratchDir dir;
  fs::path work;
};

TEST_F(CommandLine, TwoWordsChangeDirectoryAndAppendToTheLog) {
  for (int run = 0; run < 2; ++run) {
    // Two words give the working directory and the log name. Both runs use the same log so that
    // the second run must add to it.
    const RunResult r = run_kf2d(dir.path(), {work.string(), "runs.log"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, "");
  }
  EXPECT_TRUE(fs::exists(work / "ot2dmt"));
  EXPECT_FALSE(fs::exists(dir.path() / "ot2dmt"));
  EXPECT_TRUE(fs::exists(work / "siltwork.tmp"));
  // `siltwork.tmp` is created in the working directory but left empty.
  EXPECT_EQ(fs::file_size(work / "siltwork.tmp"), 0u);
  const std::vector<std::string> log = read_lines(work / "runs.log");
  // Sixteen records prove the log was appended to and not rewritten. Each run writes eight: the
  // START line, a time, the four dimension records, a time and the END line.
  ASSERT_EQ(log.size(), 16u);  // two runs of eight records
  for (std::size_t start : {0u, 8u}) {
    EXPECT_EQ(free_text(log[start]), "---------- " + std::string(KF2D_EXE) + " START ----------");
    EXPECT_TRUE(std::regex_match(free_text(log[start + 1]), kTimeRecord)) << log[start + 1];
    expect_dimensions(log, start + 2);
    EXPECT_TRUE(std::regex_match(free_text(log[start + 6]), kTimeRecord)) << log[start + 6];
    EXPECT_EQ(free_text(log[start + 7]), "----------  END ----------");
  }
}

TEST_F(CommandLine, ThirdWordIsIgnored) {
  const RunResult r = run_kf2d(dir.path(), {work.string(), "runs.log", "anything"});
  EXPECT_EQ(r.status, 0);
  // Eight records are exactly one run's worth, so the third word changed nothing.
  EXPECT_EQ(read_lines(work / "runs.log").size(), 8u);
  EXPECT_TRUE(fs::exists(work / "siltwork.tmp"));
}

TEST_F(CommandLine, EmptyLogNameSendsDimensionsToTheConsole) {
  // An empty log name sends the four dimension records to the console, with nothing else written
  // there.
  const RunResult r = run_kf2d(dir.path(), {work.string(), ""});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> console = split_lines(r.console);
  ASSERT_EQ(console.size(), 4u);
  expect_dimensions(console, 0);
  EXPECT_TRUE(fs::exists(work / "ot2dmt"));
  EXPECT_TRUE(fs::exists(work / "siltwork.tmp"));
}

TEST_F(CommandLine, OtherWordCountsDoNothing) {
  // The deck is also in the starting directory so that every run succeeds.
  copy_data("nexec0_sea.in2dmt", dir.path(), "in2dmt");
  // Zero, one and four words; all three must leave outputs only in the starting directory and
  // create neither `siltwork.tmp` nor a log.
  const std::vector<std::vector<std::string>> cases = {
      {}, {work.string()}, {work.string(), "runs.log", "x", "y"}};
  for (const auto& words : cases) {
    const RunResult r = run_kf2d(dir.path(), words);
    EXPECT_EQ(r.status, 0) << words.size() << " words";
    EXPECT_EQ(r.console, "") << words.size() << " words";
  }
  EXPECT_TRUE(fs::exists(dir.path() / "ot2dmt"));
  EXPECT_FALSE(fs::exists(work / "ot2dmt"));
  EXPECT_FALSE(fs::exists(dir.path() / "siltwork.tmp"));
  EXPECT_FALSE(fs::exists(work / "siltwork.tmp"));
  EXPECT_FALSE(fs::exists(work / "runs.log"));
  EXPECT_FALSE(fs::exists(dir.path() / "runs.log"));
}

// Going on where the program stands would write its files into another
// folder: the run ends with the folder named, before any file is touched.
TEST_F(CommandLine, DirectoryThatCannotBeEnteredEndsTheRunBeforeAnyFile) {
  copy_data("nexec0_sea.in2dmt", dir.path(), "in2dmt");
  // `nowhere` is never created, so entering it must fail.
  const std::string nowhere = (dir.path() / "nowhere").string();
  const RunResult r = run_kf2d(dir.path(), {nowhere, "runs.log"});
  // The status is checked for exactly 1, not just any non-zero value.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("working directory " + nowhere + " cannot be entered"), std::string::npos)
      << r.console;
  // The deck sits in the starting directory, yet no output may appear there, because the run must
  // not fall back to the directory it started in.
  for (const char* name : {"ot2dmt", "siltwork.tmp", "runs.log", "zhb_ITER_rms.log"})
    EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
}

// Error ends: the message names in2dmt, the listing and the log are finished.
struct ErrorCase {
  const char* name;
  std::string deck;     // contents of in2dmt; empty = no deck at all
  std::string message;  // expected in the console and listing error record
};

// A small valid deck (IDX 3, 3 x 2 elements) with one record replaced.
std::string small_deck(const std::string& control = "3 4 3 2 1 0",
                       const std::string& receivers = "2 2 3 1",
                       const std::string& res = "100. 10.", const std::string& freq = "1.0",
                       const std::string& codes_row1 = "111") {
  // Record order: title, control record, resistivities, frequency, three element column widths,
  // two element row heights, then the receiver record. Judging from the cases below, the receiver
  // record gives NRC, the receiver columns, then NREF.
  std::string deck = "SMALL\n" + control + "\n" + res + "\n" + freq + "\n1. 1. 1.\n1. 2.\n" +
                     receivers + "\n";
  // Four lines of codes per element row, each with one character per element column; `codes_row1`
  // replaces only the first row's lines.
  for (int t = 0; t < 4; ++t) deck += codes_row1 + "\n";
  for (int t = 0; t < 4; ++t) deck += "222\n";
  return deck;
}

class ErrorEnd : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorEnd, MessageThenNormalEndWithNonZeroStatus) {
  const ErrorCase& c = GetParam();
  ScratchDir dir;
  // An empty deck string leaves `in2dmt` absent, which is the Missing case.
  if (!c.deck.empty()) write_file(dir.path() / "in2dmt", c.deck);
  const RunResult r = run_kf2d(dir.path(), {".", "runs.log"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("in2dmt"), std::string::npos) << r.console;
  const std::vector<std::string> log = read_lines(dir.path() / "runs.log");
  ASSERT_FALSE(log.empty());
  // Even on an error the log must close with the END record, which shows the normal end sequence
  // ran.
  EXPECT_EQ(free_text(log.back()), "----------  END ----------");
  EXPECT_TRUE(fs::exists(dir.path() / "zhb_ITER_rms.log"));
  // The listing is checked only when a deck was written; its last record must begin with `  ERROR:
  // ` and carry the message.
  if (!c.deck.empty()) {
    const std::vector<std::string> listing = read_lines(dir.path() / "ot2dmt");
    ASSERT_FALSE(listing.empty());
    EXPECT_NE(listing.back().find(c.message), std::string::npos) << listing.back();
    EXPECT_EQ(listing.back().rfind("  ERROR: ", 0), 0u) << listing.back();
  }
}

// Keeps the first `lines` lines of `deck`. For example, 5 keeps the title, control, resistivity,
// frequency and width records, so the deck ends just before the heights. 10 keeps the seven header
// records plus three code lines.
std::string truncated(const std::string& deck, std::size_t lines) {
  std::size_t pos = 0;
  // Each pass moves `pos` just past the next newline.
  for (std::size_t i = 0; i < lines; ++i) pos = deck.find('\n', pos) + 1;
  return deck.substr(0, pos);
}

// Each instance is named by the `name` field through the lambda below, so a failure reports that
// case.
INSTANTIATE_TEST_SUITE_P(
    Deck, ErrorEnd,
    ::testing::Values(
        ErrorCase{"Missing", "", "in2dmt"},
        ErrorCase{"TruncatedInCodeRows", truncated(small_deck(), 10), "in2dmt"},
        ErrorCase{"TruncatedInHeights", truncated(small_deck(), 5), "in2dmt"},
        ErrorCase{"UnreadableCount", small_deck("3 4 x 2 1 0"), "in2dmt"},
        ErrorCase{"Nres62", small_deck("3 4 3 62 1 0"), "NRES = 62"},
        ErrorCase{"NresZero", small_deck("3 4 3 0 1 0"), "NRES = 0"},
        ErrorCase{"NfreqZero", small_deck("3 4 3 2 0 0"), "NFREQ = 0"},
        ErrorCase{"Idx4", small_deck("4 4 3 2 1 0"), "IDX = 4"},
        ErrorCase{"NodeyOne", small_deck("3 1 3 2 1 0"), "NODEY = 1"},
        ErrorCase{"Nodey402", small_deck("3 402 3 2 1 0"), "NODEY = 402"},
        ErrorCase{"NodezOne", small_deck("3 4 1 2 1 0"), "NODEZ = 1"},
        ErrorCase{"NrcZero", small_deck("3 4 3 2 1 0", "0 1"), "NRC = 0"},
        ErrorCase{"NrcNegative", small_deck("3 4 3 2 1 0", "-3 1"), "NRC = -3"},
        ErrorCase{"ReceiverBeyondMesh", small_deck("3 4 3 2 1 0", "2 2 5 1"), "receiver column 5"},
        ErrorCase{"ReceiverZero", small_deck("3 4 3 2 1 0", "2 0 3 1"), "receiver column 0"},
        ErrorCase{"SlashBeforeNrc", small_deck("3 4 3 2 1 0", "/ 2 2 3 1"), "NRC = 0"},
        ErrorCase{"SlashBeforeNref", small_deck("3 4 3 2 1 0", "2 2 3 /"), "NREF = 0"},
        ErrorCase{"NrefZero", small_deck("3 4 3 2 1 0", "2 2 3 0"), "NREF = 0"},
        ErrorCase{"NrefBeyondMesh", small_deck("3 4 3 2 1 0", "2 2 3 9"), "NREF = 9"},
        ErrorCase{"ZeroResistivity", small_deck("3 4 3 2 1 0", "2 2 3 1", "100. 0."),
                  "resistivity 2"},
        ErrorCase{"InfiniteWidth", small_deck().replace(small_deck().find("1. 1. 1."), 8, "1. inf 1."),
                  "element column width 2 is Inf"},
        ErrorCase{"ZeroFrequency", small_deck("3 4 3 2 1 0", "2 2 3 1", "100. 10.", "0."),
                  "frequency 1"},
        ErrorCase{"ReceiverWithoutGround",
                  "AIR COLUMN\n3 4 3 2 1 0\n100. 10.\n1.0\n1. 1. 1.\n1. 2.\n1 2 1\n" +
                      repeat("001\n", 8),
                  "receiver 1 on node column 2 has no ground"},
        ErrorCase{"UnsetCode", small_deck("3 4 3 2 1 0", "2 2 3 1", "100. 10.", "1.0", "1a1"),
                  "code a (index 10)"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kf2d::testing
