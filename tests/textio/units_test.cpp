// Units: open roles, console, default files, rewind, scratch records and
// the stops for missing files and wrong reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "textio/units.h"

namespace textio {
namespace {

using mt2d::testing::read_text;
using mt2d::testing::ScratchWorkingDir;
using mt2d::testing::write_file;

// Members are built in declaration order: the scratch directory first, so every file a test names
// lands in it, and units last, since it is given the console and input streams; standard input
// holds two records, "7 8" and "line two".
class UnitsTest : public ::testing::Test {
 protected:
  ScratchWorkingDir dir;
  std::ostringstream console;
  std::istringstream input{"7 8\nline two\n"};
  Units units{console, input};
};

TEST_F(UnitsTest, CreateOrReplaceOverwrites) {
  // The old text is longer than the new, so the expected file shows it cut to nothing, not
  // overwritten in place; free writes start with a blank, plain records do not.
  write_file("out", "old contents that are longer\nsecond\n");
  units.open(9, "out", Role::CreateOrReplace);
  units.write(9, Layout("('N =',I3)"), {5});
  units.write_free(9, {"x", 2});
  units.write_record(9, "as it stands");
  units.close(9);
  EXPECT_EQ(read_text("out"), "N =  5\n x 2\nas it stands\n");
  EXPECT_FALSE(units.is_open(9));
}

// The second open must keep the record written under the first, giving two records in order.
TEST_F(UnitsTest, AppendAddsAfterExistingRecords) {
  units.open(22, "log", Role::Append);  // created when missing
  units.write_record(22, "one");
  units.close(22);
  units.open(22, "log", Role::Append);
  units.write_record(22, "two");
  units.close(22);
  EXPECT_EQ(read_text("log"), "one\ntwo\n");
}

TEST_F(UnitsTest, MissingFileStopsNamingUnitAndFile) {
  try {
    units.open(8, "in2dmt", Role::MustExist);
    FAIL() << "no stop";
  } catch (const Stop& e) {
    EXPECT_EQ(std::string(e.what()),
              "unit 8 (in2dmt): cannot open the file for reading: No such file or directory");
    EXPECT_EQ(e.status(), ENOENT);
    EXPECT_EQ(e.cause(), Stop::Cause::MissingFile);
  }
  // A failed open leaves the unit closed.
  EXPECT_FALSE(units.is_open(8));
}

TEST_F(UnitsTest, DirectoryIsNotAnInputFile) {
  // A directory of that name is still a MissingFile stop; only the system text after the last
  // colon differs.
  std::filesystem::create_directory("in2dmt");
  try {
    units.open(8, "in2dmt", Role::MustExist);
    FAIL() << "no stop";
  } catch (const Stop& e) {
    EXPECT_EQ(std::string(e.what()), "unit 8 (in2dmt): cannot open the file for reading: Is a directory");
    EXPECT_EQ(e.cause(), Stop::Cause::MissingFile);
  }
  EXPECT_FALSE(units.is_open(8));
}

TEST_F(UnitsTest, TrailingBlanksAreNotPartOfTheName) {
  write_file("model.mod", "3\n");
  // Blank-padded names are trimmed before the open, and the stored name is the trimmed one.
  units.open(1, "model.mod     ", Role::MustExist);
  EXPECT_EQ(units.file_name(1), "model.mod");
  int n = 0;
  units.read_free(1, {&n});
  EXPECT_EQ(n, 3);
}

TEST_F(UnitsTest, ConsoleAndStandardInput) {
  EXPECT_TRUE(units.is_open(kConsole));
  EXPECT_TRUE(units.is_open(kStdin));
  units.write(kConsole, Layout("('FREQUENCIES')"));
  units.write_free(kConsole, {"ERROR OPENING PARAM FILE."});
  EXPECT_EQ(console.str(), "FREQUENCIES\n ERROR OPENING PARAM FILE.\n");
  int a = 0, b = 0;
  // The free read takes the whole first record, 7 and 8, so the next record read returns the
  // second line; a third read finds the end and stops.
  units.read_free(kStdin, {&a, &b});
  EXPECT_EQ(a + b, 15);
  EXPECT_EQ(units.read_record(kStdin), "line two");
  EXPECT_THROW(units.read_record(kStdin), Stop);
}

TEST_F(UnitsTest, UnopenedUnitWritesToFortFile) {
  // A unit never opened writes to fort.N, here fort.2; close_all flushes it so the file can be
  // read back.
  units.write_free(2, {"START"});
  units.close_all();
  EXPECT_EQ(read_text("fort.2"), " START\n");
}

TEST_F(UnitsTest, RewindReadsBackAndWriteAfterReadTruncates) {
  units.open(14, "i2prts", Role::CreateOrReplace);
  // (20I4) writes each integer right-justified in four columns, giving "   1   2   3" as the first
  // record.
  units.write(14, Layout("(20I4)"), {1, 2, 3});
  units.write_record(14, "second");
  units.write_record(14, "third");
  units.rewind(14);
  int v[3] = {};
  units.read_free(14, {&v[0], &v[1], &v[2]});
  EXPECT_EQ(v[2], 3);
  // After the rewind one record was read, so this write replaces everything from the second record
  // on: "second" and "third" are both gone.
  units.write_record(14, "new second");
  units.rewind(14);
  EXPECT_EQ(units.read_record(14), "   1   2   3");
  EXPECT_EQ(units.read_record(14), "new second");
  EXPECT_THROW(units.read_record(14), Stop);
  units.close(14);
  EXPECT_EQ(read_text("i2prts"), "   1   2   3\nnew second\n");
}

TEST_F(UnitsTest, ReadOnlyFileRefusesWrites) {
  write_file("in", "1\n");
  units.open(8, "in", Role::MustExist);
  // A MustExist unit is opened for reading only.
  EXPECT_THROW(units.write_record(8, "x"), Stop);
}

TEST_F(UnitsTest, FormattedCharacterReads) {
  write_file("deck", "TITLE LINE\nAB\n" + std::string(120, 'x') + "\nshort\n");
  units.open(8, "deck", Role::MustExist);
  char title[80];
  Targets t;
  t.add(std::span<char>(title));
  // The record "TITLE LINE" has 10 characters; the A1 fields past its end fill the other 70 with
  // blanks.
  units.read(8, Layout("(80A1)"), t);
  EXPECT_EQ(std::string(title, 10), "TITLE LINE");
  EXPECT_EQ(std::string(title + 10, 70), std::string(70, ' '));  // short record reads as blanks
  std::string mode, name, longer, rest;
  // Each formatted read starts a new record: (A) with width 1 takes "A" from "AB" and drops the
  // rest, A100 takes the first 100 of the 120 x's, A12 pads "short" with seven blanks.
  units.read(8, Layout("(A)"), {Target(&mode, 1)});
  EXPECT_EQ(mode, "A");
  units.read(8, Layout("(A100)"), {Target(&name, 100)});
  EXPECT_EQ(name, std::string(100, 'x'));
  units.read(8, Layout("(A12)"), {Target(&longer, 12)});
  EXPECT_EQ(longer, "short       ");
  EXPECT_THROW(units.read(8, Layout("(A)"), {Target(&rest, 5)}), Stop);
}

TEST_F(UnitsTest, FormattedReadTakesFurtherRecordsOnReversion) {
  write_file("codes", "ab\ncd\nef\n");
  units.open(8, "codes", Role::MustExist);
  char c[4];
  Targets t;
  t.add(std::span<char>(c));
  // Four targets but two A1 fields: when the layout runs out it starts over on a fresh record,
  // taking "ab" then "cd", and leaves "ef" unread.
  units.read(8, Layout("(2A1)"), t);
  EXPECT_EQ(std::string(c, 4), "abcd");
  EXPECT_EQ(units.read_record(8), "ef");
}

TEST_F(UnitsTest, LayoutNotSuitingTheValuesStopsNamingTheUnit) {
  units.open(9, "ot2dmt", Role::CreateOrReplace);
  try {
    units.write(9, Layout("(I4)"), {1.5f});
    FAIL() << "no stop";
  } catch (const Stop& e) {
    EXPECT_EQ(std::string(e.what()).rfind("unit 9 (ot2dmt): layout (I4): field I4 needs an integer", 0), 0u)
        << e.what();
  }
}

TEST_F(UnitsTest, FileNameBuiltByWriteToString) {
  // "KFITER" + ITER - 1 in three characters with the blanks turned into 0.
  std::string digits = write_to_string(Layout("(I3)"), {7});
  EXPECT_EQ(digits, "  7");
}

TEST_F(UnitsTest, FormattedNumericReads) {
  write_file("nums", "  12 1234  1.5E2 -7\n");
  units.open(8, "nums", Role::MustExist);
  int i = 0, j = 0;
  float f = 0, e = 0;
  // Fields by width: I4 "  12", F5.2 " 1234", E7.1 "  1.5E2" and I3 " -7"; the E field has its own
  // point and exponent, so it reads 150.
  units.read(8, Layout("(I4,F5.2,E7.1,I3)"), {&i, &f, &e, &j});
  EXPECT_EQ(i, 12);
  EXPECT_FLOAT_EQ(f, 12.34f);  // no point: the last two digits are decimals
  EXPECT_EQ(e, 150.0f);
  EXPECT_EQ(j, -7);
}

TEST_F(UnitsTest, ScratchRecordsRoundTrip) {
  units.open(12, "", Role::Scratch);
  std::vector<double> a{1.0, 2.0, 3.0}, b{4.0, 5.0, 6.0};
  // Each scratch record holds the bytes of one write, here three doubles or 24 bytes; a read must
  // ask for exactly that many.
  units.write_scratch(12, std::span<const double>(a));
  units.write_scratch(12, std::span<const double>(b));
  units.rewind(12);
  std::vector<double> r(3);
  units.read_scratch(12, std::span<double>(r));
  EXPECT_EQ(r, a);
  units.read_scratch(12, std::span<double>(r));
  EXPECT_EQ(r, b);
  EXPECT_THROW(units.read_scratch(12, std::span<double>(r)), Stop);  // past the last record
  units.rewind(12);
  std::vector<double> wrong(2);
  // Two doubles are 16 bytes against the record's 24, so the read stops and the message gives both
  // sizes and the record number.
  try {
    units.read_scratch(12, std::span<double>(wrong));
    FAIL() << "no stop";
  } catch (const Stop& e) {
    EXPECT_EQ(std::string(e.what()), "unit 12 (scratch): record 1 holds 24 bytes but the read asks for 16");
  }
  // Rewinding and writing keeps only the new record.
  units.rewind(12);
  units.write_scratch(12, std::span<const double>(b));
  units.rewind(12);
  units.read_scratch(12, std::span<double>(r));
  EXPECT_EQ(r, b);
  EXPECT_THROW(units.read_scratch(12, std::span<double>(r)), Stop);
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path()));  // nothing on disk
}

TEST_F(UnitsTest, CloseAllClosesAndKeepsTheConsole) {
  units.open(9, "a", Role::CreateOrReplace);
  units.open(10, "b", Role::CreateOrReplace);
  units.write_record(9, "x");
  // close_all reports true when every file it closes is written without error.
  EXPECT_TRUE(units.close_all());
  EXPECT_FALSE(units.is_open(9));
  // A closed unit has no file name left.
  EXPECT_EQ(units.file_name(10), "");
  EXPECT_EQ(read_text("a"), "x\n");
  units.write_record(kConsole, "still here");
  EXPECT_EQ(console.str(), "still here\n");
}

// What another reader of the file (tail -f, or whoever looks after the run
// was killed) finds while the unit is still open.
TEST_F(UnitsTest, WriteThroughHandsEachRecordToTheFile) {
  units.open(90, "log", Role::CreateOrReplace);
  units.open(9, "listing", Role::CreateOrReplace);
  // After write_through each record of unit 90 reaches the file at once, so reading the file while
  // the unit stays open already sees it.
  units.write_through(90);
  units.write(90, Layout("(' ITER =',I3)"), {1});
  units.write_record(9, "buffered");
  EXPECT_EQ(read_text("log"), " ITER =  1\n");
  EXPECT_EQ(read_text("listing"), "");  // an ordinary unit keeps its buffer
  units.write(90, Layout("('A',/,'B')"));  // every record of a layout
  EXPECT_EQ(read_text("log"), " ITER =  1\nA\nB\n");
  units.flush(9);
  EXPECT_EQ(read_text("listing"), "buffered\n");
  units.open(22, "run.log", Role::Append);  // appended records likewise
  units.write_through(22);
  units.write_free(22, {"x", 2});
  EXPECT_EQ(read_text("run.log"), " x 2\n");
  // Nothing to do for units without a file of their own.
  units.open(12, "", Role::Scratch);
  // Scratch, the console and the never-opened unit 77: the calls do not fail and do not open unit
  // 77.
  for (int unit : {12, kConsole, 77}) {
    units.write_through(unit);
    units.flush(unit);
  }
  EXPECT_FALSE(units.is_open(77));
}

TEST_F(UnitsTest, FullDiskIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Writing to /dev/full lands in the buffer first; the loss shows only when the buffer is
  // flushed, so close throws.
  units.open(9, "/dev/full", Role::CreateOrReplace);
  units.write_record(9, "lost");
  EXPECT_THROW(units.close(9), Stop);
  units.open(9, "/dev/full", Role::CreateOrReplace);
  units.write_record(9, "lost");
  // close_all does not throw on the failure: it returns false and writes the unit's error message
  // to the console.
  EXPECT_FALSE(units.close_all());
  EXPECT_NE(console.str().find("unit 9 (/dev/full): error writing the file"), std::string::npos);
  // A unit writing through reports the loss at the record.
  units.open(90, "/dev/full", Role::CreateOrReplace);
  units.write_through(90);
  EXPECT_THROW(units.write_record(90, "lost"), Stop);
}

}  // namespace
}  // namespace textio
