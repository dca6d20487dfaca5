// The observed data file: station and frequency selection, skipped blocks,
// 180 degrees added to the TM phase, the receiver and frequency lists
// replaced by those of the data, and the checks that keep the later misfit
// from using values that were never read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kf2d/driver/formats/data_file.h"
#include "kf2d/driver/formats/input_error.h"
#include "tests/kf2d/model_builder.h"
#include "tests/support/files.h"

namespace kf2d {
namespace {

using mt2d::testing::ScratchWorkingDir;
using mt2d::testing::write_file;

// Deck receivers at node columns 2, 3, 4, 5, 6.
MeshModel five_receivers() {
  test::TestDeck d;
  d.idx = 1;
  d.dy_km = {1, 1, 1, 1, 1, 1};
  d.dz_km = {1, 1};
  d.res = {100};
  d.freq = {1, 2, 3};
  d.irc = {2, 3, 4, 5, 6};
  return test::build_model(d);
}

// Period of frequency f of every block: 0.01 * 2^(f - 1) s, written exactly
// as these strings.
const char* const kPeriods[] = {"0.01", "0.02", "0.04", "0.08", "0.16", "0.32",
                                "0.64", "1.28", "2.56", "5.12", "10.24", "20.48"};

// One station block whose values identify station and frequency:
// RXYO = 100 s + f, SRXY = 0.01 f, RYXO = 200 s + f, SRYX = 0.02 f,
// PXYO = 40 + f, SPXY = f, PYXO = -135, SPYX = 2, tipper (0.1 f, -0.2 f),
// SKZY = 0.05.
std::string block(int s, int nfd, const char* const* periods = kPeriods) {
  std::ostringstream b;
  b << "STATION" << s << "     TAIL\n" << 100 + s << "\n" << nfd << "\n";
  for (int f = 1; f <= nfd; ++f) {
    b << "9 9 " << 100 * s + f << " " << 0.01 * f << " " << periods[f - 1] << "\n";
    b << 200 * s + f << ", " << 0.02 * f << ", 9, 9\n";
    b << "9 9 " << 40 + f << " " << f << "\n";
    b << "-135 2 9 9\n";
    b << "9 9 9 " << 0.1 * f << " " << -0.2 * f << " 0.05\n";
  }
  return b.str();
}

InversionControl chosen(std::vector<int> isti, int ifmin, int ifmax) {
  InversionControl c;
  c.NSTI = static_cast<int>(isti.size());
  c.ISTI.resize({Extent{1, c.NSTI}});
  for (int i = 1; i <= c.NSTI; ++i) c.ISTI(i) = isti[static_cast<std::size_t>(i - 1)];
  c.IFMIN = ifmin;
  c.IFMAX = ifmax;
  return c;
}

class DataFile : public ::testing::Test {
 protected:
  void read(const std::string& text, const InversionControl& c) {
    write_file("datinmt", text);
    read_data(units, c, model, obs);
  }
  ScratchWorkingDir dir;
  std::ostringstream console;
  textio::Units units{console};
  MeshModel model = five_receivers();
  ObservedData obs;
};

// Five blocks of ten frequencies, stations 2 and 4, frequencies 3 to 10;
// block 5 is never read (it could not be).
TEST_F(DataFile, KeepsTheChosenStationsAndFrequencies) {
  const std::string text =
      "5\n" + block(1, 10) + block(2, 10) + block(3, 10) + block(4, 10) + "STATION5\nnot a number\n";
  read(text, chosen({2, 4}, 3, 10));
  EXPECT_EQ(obs.NSD, 2);
  ASSERT_EQ(obs.NFS(1), 8);
  ASSERT_EQ(obs.NFS(2), 8);
  for (int ks = 1; ks <= 2; ++ks) {
    const int s = 2 * ks;
    for (int f = 1; f <= 8; ++f) {
      const int fd = f + 2;  // frequency of the block
      EXPECT_EQ(obs.RXYO(f, ks), static_cast<float>(100 * s + fd));
      EXPECT_EQ(obs.SRXY(f, ks), static_cast<float>(0.01 * fd));
      EXPECT_EQ(obs.RYXO(f, ks), static_cast<float>(200 * s + fd));
      EXPECT_EQ(obs.SRYX(f, ks), static_cast<float>(0.02 * fd));
      EXPECT_EQ(obs.PXYO(f, ks), static_cast<float>(40 + fd));
      EXPECT_EQ(obs.SPXY(f, ks), static_cast<float>(fd));
      EXPECT_EQ(obs.PYXO(f, ks), 45.0f);  // -135 held as 45
      EXPECT_EQ(obs.SPYX(f, ks), 2.0f);
      EXPECT_EQ(obs.KZYO(f, ks), std::complex<float>(static_cast<float>(0.1 * fd),
                                                     static_cast<float>(-0.2 * fd)));
      EXPECT_EQ(obs.SKZY(f, ks), 0.05f);
    }
  }
  ASSERT_EQ(model.NRC, 2);
  EXPECT_EQ(model.IRC(1), 3);  // the deck's receivers 2 and 4
  EXPECT_EQ(model.IRC(2), 5);
  ASSERT_EQ(model.NFREQ, 8);
  const float periods[] = {0.04f, 0.08f, 0.16f, 0.32f, 0.64f, 1.28f, 2.56f, 5.12f};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(model.FREQ(i), 1.0f / periods[i - 1]);
  EXPECT_FALSE(units.is_open(15));
}

TEST_F(DataFile, WindowBeyondTheBlockKeepsWhatItHas) {
  read("2\n" + block(1, 4) + block(2, 4), chosen({1, 2}, 2, 35));
  EXPECT_EQ(obs.NFS(1), 3);
  EXPECT_EQ(model.NFREQ, 3);
  EXPECT_EQ(model.FREQ(1), 1.0f / 0.02f);
}

struct BadData {
  std::string text;
  std::vector<int> isti;
  std::string message;
};

class BadDataFile : public DataFile, public ::testing::WithParamInterface<BadData> {};

TEST_P(BadDataFile, StopsWithAMessageNamingTheStation) {
  try {
    read(GetParam().text, chosen(GetParam().isti, 3, 10));
    FAIL() << "accepted";
  } catch (const InputError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("datinmt: ", 0), 0u) << what;
    EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
  }
}

const char* const kOtherPeriods[] = {"0.01", "0.02", "0.04", "0.08", "0.16", "0.32",
                                     "0.64", "1.28", "2.6",  "5.12"};
const char* const kZeroPeriod[] = {"0.01", "0.02", "0", "0.08", "0.16"};

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDataFile,
    ::testing::Values(
        // Station 4 has fewer used frequencies than station 2 (the misfit
        // would take values never read).
        BadData{"4\n" + block(1, 10) + block(2, 10) + block(3, 10) + block(4, 8), {2, 4},
                "station 4 has 6 frequencies in IFMIN..IFMAX = 3..10, the first inverted station 2 has 8"},
        // ... or more (the frequency list would take periods never read).
        BadData{"4\n" + block(1, 10) + block(2, 8) + block(3, 10) + block(4, 10), {2, 4},
                "station 4 has 8 frequencies"},
        BadData{"3\n" + block(1, 10) + block(2, 2) + block(3, 10), {2, 3},
                "station 2 has no frequency in IFMIN..IFMAX = 3..10"},
        BadData{"3\n" + block(1, 10) + block(2, 10) + block(3, 10), {2, 4},
                "station 4 is to be inverted (ISTI of i2mtpr) but the file holds NSD = 3"},
        BadData{"2\n" + block(1, 10) + block(2, 10, kOtherPeriods), {1, 2},
                "station 2: the period of used frequency 7 is 2.6 s"},
        BadData{"1\n" + block(1, 5, kZeroPeriod), {1}, "period of used frequency 1 is 0"},
        BadData{"-1\n", {1}, "NSD = -1"},
        BadData{"1\nNAME\n1\n-2\n", {1}, "station 1: NFD = -2"}));

// Station 1 whose first frequency has a zero RXY error.
std::string zero_rxy_error_block() {
  std::string b = block(1, 3);
  const std::string line = "9 9 101 0.01 0.01";
  return b.replace(b.find(line), line.size(), "9 9 101 0 0.01");
}

TEST_F(DataFile, ZeroErrorOfAnInvertedDatumStops) {
  InversionControl c = chosen({1}, 1, 3);
  c.NIOP(1) = 1;
  c.ERRMAX(1) = 1.0f;
  try {
    read("1\n" + zero_rxy_error_block(), c);
    FAIL() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("datinmt: station 1, used frequency 1: the error of RXY is 0"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(DataFile, ZeroErrorOutsideTheInvertedDataIsAccepted) {
  // RXY not inverted, or its threshold at or below zero (the datum is left out).
  for (float errmax : {1.0f, 0.0f}) {
    InversionControl c = chosen({1}, 1, 3);
    c.NIOP(1) = errmax > 0.0f ? 0 : 1;
    c.ERRMAX(1) = errmax;
    EXPECT_NO_THROW(read("1\n" + zero_rxy_error_block(), c));
    EXPECT_EQ(obs.SRXY(1, 1), 0.0f);
  }
}

TEST_F(DataFile, FileEndingInsideAChosenBlockStops) {
  EXPECT_THROW(read("2\n" + block(1, 10) + "STATION2\n1\n10\n", chosen({2}, 1, 10)), textio::Stop);
}

}  // namespace
}  // namespace kf2d
