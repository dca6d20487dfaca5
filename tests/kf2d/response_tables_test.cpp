// The response tables "OBSERVED AND COMPUTED MT RESPONSES": subsets chosen
// by NIOP, one empty record per station, every used frequency listed
// whatever its error, misfit column undivided (log10 of the ratio for the
// apparent resistivities).  Expected records: gfortran writing the same
// layouts with the same values.
#include <gtest/gtest.h>

#include <sstream>

#include "kf2d/driver/formats/response_tables.h"
#include "run_support.h"

namespace kf2d {
namespace {

using testing::read_lines;
using testing::ScratchDir;

// Two frequencies (10 and 1 Hz), two receivers at nodes 3 and 5, and subsets 1, 3 and 6, which are
// the TE resistivity, TM resistivity and imaginary tipper tables expected below.
struct TableCase {
  MeshModel m;
  InversionControl ctl;
  ObservedData obs;
  Responses resp;

  TableCase() {
    size_frequencies(m, 2);
    m.FREQ(1) = 10.0f;
    m.FREQ(2) = 1.0f;
    size_receivers(m, 2);
    m.IRC(1) = 3;
    m.IRC(2) = 5;
    // Only the receivers' nodes get a position; the tables print it in the Y (M) column.
    m.Y.resize({Extent{1, 6}}, 0.0f);
    m.Y(3) = -2500.0f;
    m.Y(5) = 1250.0f;
    for (int s = 1; s <= NSUBSETS; ++s) {
      ctl.NIOP(s) = (s == 1 || s == 3 || s == 6) ? 1 : 0;
      ctl.ERRMAX(s) = 0.5f;
    }
    size_observed(obs, 2, 2);
    size_responses(resp, 2, 2);
    // Station 1 lists two frequencies and station 2 only one, so station 2 has a single record in
    // each table.
    obs.NFS(1) = 2;
    obs.NFS(2) = 1;
    set(1, 1, 100.0f, 0.1f, 50.0f, 3.0f, 0.2f, 30.0f, 0.125f, 0.02f, -0.06f);
    // Error equal to the threshold (0.5): left out of the misfit, listed here.
    set(2, 1, 20.0f, 0.5f, 40.0f, 7.5f, 0.2f, 2.5f, -0.3f, 0.04f, -0.35f);
    set(1, 2, 1000.0f, 0.05f, 1000.0f, 123.4f, 0.02f, 99.9f, 0.0f, 0.5f, 0.0123f);
  }
  // Fills one frequency and station; the real tipper is always 0.75 observed and 0.5 computed, so
  // its misfit is 0.25.
  void set(int f, int ks, float rxyo, float srxy, float rxy, float ryxo, float sryx, float ryx,
           float iko, float sk, float ik) {
    obs.RXYO(f, ks) = rxyo;
    obs.SRXY(f, ks) = srxy;
    resp.RXY(f, ks) = rxy;
    obs.RYXO(f, ks) = ryxo;
    obs.SRYX(f, ks) = sryx;
    resp.RYX(f, ks) = ryx;
    obs.KZYO(f, ks) = {0.75f, iko};
    obs.SKZY(f, ks) = sk;
    resp.KZY(f, ks) = {0.5f, ik};
  }
  // With computed false, the records stop after the error column.
  TableView view(bool computed = true) const { return TableView{m, ctl, obs, resp, computed}; }
};

// The unit is closed before reading, so the whole file is on disk; messages from the units go to
// the local console stream.
std::vector<std::string> written(const TableView& v) {
  ScratchDir dir;
  std::ostringstream console;
  textio::Units units(console);
  units.open(89, (dir.path() / "tables").string(), textio::Role::CreateOrReplace);
  write_tables(units, 89, v);
  units.close(89);
  return read_lines(dir.path() / "tables");
}

// Misfits traced: log10(100 / 50) = 0.301, log10(3 / 30) = -1, and 0.125 - (-0.06) = 0.185 for the
// tipper.
TEST(ResponseTables, ChosenSubsetsWithEveryListedFrequency) {
  TableCase c;
  const std::vector<std::string> expected{
      "",
      "",
      "          OBSERVED AND COMPUTED MT RESPONSES",
      "",
      "          TE MODE APPARENT RESISTIVITY",
      "",
      " IS NRL   Y (M)   IF  FREQ (HZ)  RXY OBSV.  RXY STDV.  RXY CALC.  RXY MSFT.",
      "",
      "  1   3  -2500.0   1  1.000E+01  1.000E+02  1.000E-01  5.000E+01  3.010E-01",
      "  1   3  -2500.0   2  1.000E+00  2.000E+01  5.000E-01  4.000E+01 -3.010E-01",
      "",
      "  2   5   1250.0   1  1.000E+01  1.000E+03  5.000E-02  1.000E+03  0.000E+00",
      "",
      "          TM MODE APPARENT RESISTIVITY",
      "",
      " IS NRL   Y (M)   IF  FREQ (HZ)  RYX OBSV.  RYX STDV.  RYX CALC.  RYX MSFT.",
      "",
      "  1   3  -2500.0   1  1.000E+01  3.000E+00  2.000E-01  3.000E+01 -1.000E+00",
      "  1   3  -2500.0   2  1.000E+00  7.500E+00  2.000E-01  2.500E+00  4.771E-01",
      "",
      "  2   5   1250.0   1  1.000E+01  1.234E+02  2.000E-02  9.990E+01  9.175E-02",
      "",
      "          TE MODE IMAG(TIPPER)",
      "",
      " IS NRL   Y (M)   IF  FREQ (HZ)   IKZY OBSV. IKZY STDV. IKZY CALC. IKZY MSFT.",
      "",
      "  1   3  -2500.0   1  1.000E+01      0.125      0.020     -0.060      0.185",
      "  1   3  -2500.0   2  1.000E+00     -0.300      0.040     -0.350      0.050",
      "",
      "  2   5   1250.0   1  1.000E+01      0.000      0.500      0.012     -0.012"};
  EXPECT_EQ(written(c.view()), expected);
}

TEST(ResponseTables, PhaseAndRealTipperLayouts) {
  TableCase c;
  // Subsets 2 and 5 give the phase and real-tipper tables; with one station and one frequency the
  // output is 15 lines.
  for (int s = 1; s <= NSUBSETS; ++s) c.ctl.NIOP(s) = (s == 2 || s == 5) ? 1 : 0;
  c.obs.NFS(1) = 1;
  c.obs.NSD = 1;
  c.obs.PXYO(1, 1) = 45.5f;
  c.obs.SPXY(1, 1) = 2.0f;
  c.resp.PXY(1, 1) = 40.25f;
  const std::vector<std::string> got = written(c.view());
  ASSERT_EQ(got.size(), 15u);
  EXPECT_EQ(got[4], "          TE MODE IMPEDANCE PHASE");
  EXPECT_EQ(got[6], " IS NRL   Y (M)   IF  FREQ (HZ)    PXY OBSV.  PXY STDV.  PXY CALC.  PXY MSFT.");
  // The phase misfit is the plain difference: 45.5 - 40.25 = 5.25.
  EXPECT_EQ(got[8], "  1   3  -2500.0   1  1.000E+01      45.50       2.00      40.25       5.25");
  EXPECT_EQ(got[10], "          TE MODE REAL(TIPPER)");
  EXPECT_EQ(got[12], " IS NRL   Y (M)   IF  FREQ (HZ)   RKZY OBSV. RKZY STDV. RKZY CALC. RKZY MSFT.");
  EXPECT_EQ(got[14], "  1   3  -2500.0   1  1.000E+01      0.750      0.020      0.500      0.250");
}

TEST(ResponseTables, WithoutAnEvaluatedModelRecordsEndAfterTheError) {
  TableCase c;
  const std::vector<std::string> got = written(c.view(false));
  ASSERT_EQ(got.size(), 30u);
  EXPECT_EQ(got[8], "  1   3  -2500.0   1  1.000E+01  1.000E+02  1.000E-01");
  EXPECT_EQ(got[26], "  1   3  -2500.0   1  1.000E+01      0.125      0.020");
}

TEST(ResponseTables, StationWithMoreFrequenciesThanComputedShowsObservedOnly) {
  TableCase c;
  // Responses and frequencies cover one frequency only, so frequency 2 of station 1 prints
  // observed values only, with a frequency of 1 / 4 s = 0.25 Hz taken from PER.
  size_responses(c.resp, 1, 2);
  c.resp.RXY(1, 1) = 50.0f;
  c.obs.PER(2, 1) = 4.0f;
  size_frequencies(c.m, 1);
  const std::vector<std::string> got = written(c.view());
  EXPECT_EQ(got[8], "  1   3  -2500.0   1  1.000E+01  1.000E+02  1.000E-01  5.000E+01  3.010E-01");
  EXPECT_EQ(got[9], "  1   3  -2500.0   2  2.500E-01  2.000E+01  5.000E-01");
}

}  // namespace
}  // namespace kf2d
