// Misfit of an inversion: residual order and thresholds, RMSERR, OBJFUN,
// the acceptance rule and the iteration lines.  Expected values are worked
// out by hand (log10(2)/0.1 = 3.0103); the line images come from gfortran
// writing the same layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/inversion/misfit.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "run_support.h"

namespace kf2d {
namespace {

using testing::read_lines;
using testing::ScratchDir;

// Two stations, the same data at every frequency, every subset used with
// threshold 1.0.
struct MisfitCase {
  InversionControl ctl;
  ObservedData obs;
  Responses resp;
  Media media;
  NormalEquations normal;
  MisfitState ms;

  // Fills nfreq frequencies of two stations with identical data, so each residual below repeats
  // once per station and frequency; every error lies under the threshold of 1.0 that all six
  // subsets get.
  explicit MisfitCase(int nfreq = 1) {
    for (int s = 1; s <= NSUBSETS; ++s) {
      ctl.NIOP(s) = 1;
      ctl.ERRMAX(s) = 1.0f;
    }
    // With the free-media and normal-equation tables sized to zero, these two factors add nothing
    // to OBJFUN until a test sizes those tables; the a-priori test's factor of 0.75 rests on them.
    ctl.FMRQ = 0.5f;
    ctl.DAMP = 1.5f;
    size_observed(obs, nfreq, 2);
    size_responses(resp, nfreq, 2);
    size_free_media(media, 0);
    size_normal_equations(normal, 0);
    size_misfit(ms, 2);
    for (int f = 1; f <= nfreq; ++f)
      for (int ks = 1; ks <= 2; ++ks) {
        obs.RXYO(f, ks) = 100.0f;
        obs.SRXY(f, ks) = 0.1f;
        obs.RYXO(f, ks) = 10.0f;
        obs.SRYX(f, ks) = 0.5f;
        obs.PXYO(f, ks) = 50.0f;
        obs.SPXY(f, ks) = 0.5f;
        obs.PYXO(f, ks) = 225.0f;
        obs.SPYX(f, ks) = 0.25f;
        obs.KZYO(f, ks) = {0.25f, -0.5f};
        obs.SKZY(f, ks) = 0.125f;
        // Against the data above these responses give the hand-checked residuals:
        // log10(100/50)/0.1 = 3.0103, (50 - 45)/0.5 = 10, tipper 0.25/0.125 = 2 and -0.5/0.125 =
        // -4, log10(10/100)/0.5 = -2 and (225 - 220)/0.25 = 20.
        resp.RXY(f, ks) = 50.0f;
        resp.PXY(f, ks) = 45.0f;
        resp.RYX(f, ks) = 100.0f;
        resp.PYX(f, ks) = 220.0f;
        resp.KZY(f, ks) = {0.0f, 0.0f};
      }
  }
  // Tests call this after changing fields, so the inputs reflect those changes.
  MisfitInputs inputs() const { return MisfitInputs{ctl, obs, resp, media, normal}; }
};

// Both use frequency 1; the TE pass is pass 1 of mode 2 and the TM pass is pass 2 of mode 3, the
// same mode numbers that usable_data_count takes, and NPASS = 1 makes the TE pass the only one.
PassIndex te_pass(int NPASS = 2) { return PassIndex{1, 1, 1, NPASS, 2}; }
PassIndex tm_pass() { return PassIndex{1, 2, 1, 2, 3}; }

// Copies the residuals of the latest pass into doubles so they compare element by element with the
// expected lists.
std::vector<double> residuals(const MisfitState& ms) {
  return std::vector<double>(ms.residuals().begin(), ms.residuals().end());
}

TEST(Misfit, WorkedExampleResidualIsLog10OfTwoOverError) {
  MisfitCase c;
  // Switching subsets 2 to 6 off leaves only group 1, one apparent-resistivity residual per
  // station.
  for (int s = 2; s <= NSUBSETS; ++s) c.ctl.NIOP(s) = 0;
  pass_residuals(te_pass(), c.inputs(), c.ms);
  ASSERT_EQ(c.ms.NR, 2);
  EXPECT_NEAR(c.ms.RESID[0], 3.0103, 1e-5);
  EXPECT_NEAR(c.ms.RESID[1], 3.0103, 1e-5);
  EXPECT_EQ(c.ms.ND, 2);
  EXPECT_NEAR(c.ms.SUMSQ, 2 * 3.0103 * 3.0103, 1e-4);
}

TEST(Misfit, ResidualOrderOfTePassIsGroups1256OverStations) {
  MisfitCase c;
  // The threshold test is strict, so an error of exactly 1.0 drops station 2 from group 2 and
  // seven rows remain instead of eight.
  c.obs.SPXY(1, 2) = 1.0f;  // equal to its threshold: left out
  pass_residuals(te_pass(), c.inputs(), c.ms);
  // Groups 1 (both stations), 2 (station 1 only), 5, 6.
  const double rho = std::log10(2.0) / 0.1;
  const std::vector<double> expected{rho, rho, 10.0, 2.0, 2.0, -4.0, -4.0};
  const std::vector<double> got = residuals(c.ms);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 2e-6) << i;
  EXPECT_EQ(c.ms.NR, pass_row_count(te_pass(), c.ctl, c.obs));
}

TEST(Misfit, ResidualOrderOfTmPassIsGroups34AndAddsToTheModel) {
  MisfitCase c;
  // RESID holds only the latest pass, while ND and SUMSQ keep accumulating over the passes of the
  // same model.
  pass_residuals(te_pass(), c.inputs(), c.ms);
  const int te_rows = c.ms.NR;
  const float te_sum = c.ms.SUMSQ;
  pass_residuals(tm_pass(), c.inputs(), c.ms);
  const std::vector<double> got = residuals(c.ms);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NEAR(got[0], -2.0, 2e-6);  // log10(10/100) / 0.5
  EXPECT_NEAR(got[1], -2.0, 2e-6);
  EXPECT_NEAR(got[2], 20.0, 2e-6);  // (225 - 220) / 0.25
  EXPECT_NEAR(got[3], 20.0, 2e-6);
  EXPECT_EQ(c.ms.ND, te_rows + 4);
  EXPECT_NEAR(c.ms.SUMSQ, te_sum + 2 * 4.0f + 2 * 400.0f, 1e-3);
}

TEST(Misfit, TeOnlyDeckWithTmSubsetFormsNoTmResiduals) {
  MisfitCase c;
  for (int s : {1, 2, 5, 6}) c.ctl.NIOP(s) = 0;  // only the TM subsets 3 and 4
  // The last argument is the deck mode: under mode 2 (TE only) the TM subsets count nothing, under
  // mode 1 they count 2 groups times 2 stations.
  EXPECT_EQ(usable_data_count(c.ctl, c.obs, 1, 2), 0);
  EXPECT_EQ(usable_data_count(c.ctl, c.obs, 1, 1), 4);
  pass_residuals(PassIndex{1, 1, 1, 1, 2}, c.inputs(), c.ms);
  EXPECT_EQ(c.ms.NR, 0);
}

TEST(Misfit, UsableDataCountsEveryPassOfEveryFrequency) {
  MisfitCase c(3);
  // An error of 2.0 exceeds the threshold, so subset 1 loses one datum: 5 of its 6, while subset 3
  // keeps all 6.
  c.obs.SRXY(2, 1) = 2.0f;  // above the threshold
  for (int s : {2, 4, 5, 6}) c.ctl.NIOP(s) = 0;
  EXPECT_EQ(usable_data_count(c.ctl, c.obs, 3, 1), 6 + 5);
  EXPECT_EQ(usable_data_count(c.ctl, c.obs, 3, 2), 5);
  EXPECT_EQ(usable_data_count(c.ctl, c.obs, 3, 3), 6);
}

TEST(Misfit, FirstModelObjectiveIsDataCountTimesRmsSquared) {
  MisfitCase c;
  pass_residuals(te_pass(), c.inputs(), c.ms);
  pass_residuals(tm_pass(), c.inputs(), c.ms);
  complete_model(c.inputs(), c.ms);
  // Twelve data: eight TE rows (groups 1, 2, 5 and 6 over two stations) and four TM rows; without
  // free media OBJFUN equals SUMSQ.
  EXPECT_FLOAT_EQ(c.ms.RMSERR, std::sqrt(c.ms.SUMSQ / 12.0f));
  EXPECT_FLOAT_EQ(c.ms.OBJFUN, 12.0f * c.ms.RMSERR * c.ms.RMSERR);
}

TEST(Misfit, AprioriTermWeighsDistanceFromReference) {
  MisfitCase c;
  for (int s = 2; s <= NSUBSETS; ++s) c.ctl.NIOP(s) = 0;
  size_free_media(c.media, 2);
  size_normal_equations(c.normal, 2);
  c.media.PREF(1) = 2.0f;
  c.media.P(1) = 1.5f;
  c.media.PREF(2) = 1.0f;
  c.media.P(2) = 3.0f;
  // The a-priori sum weighs each squared distance of P from PREF by WD: 8 x (1.5 - 2)^2 + 4 x (3 -
  // 1)^2 = 18, scaled by 0.75 to 13.5.
  c.normal.WD(1) = 8.0;
  c.normal.WD(2) = 4.0;
  pass_residuals(te_pass(1), c.inputs(), c.ms);
  complete_model(c.inputs(), c.ms);
  // g = 1.5 / 2 = 0.75; 0.75 * (8 * 0.25 + 4 * 4) = 13.5.
  EXPECT_NEAR(c.ms.OBJFUN, 13.5 + 2 * 3.0103 * 3.0103, 1e-3);
}

TEST(Misfit, NoDampingGivesNoAprioriTermInsteadOfNaN) {
  MisfitCase c;
  // With both factors zero the a-priori term must vanish rather than give NaN, leaving OBJFUN as
  // ND times RMSERR squared.
  c.ctl.FMRQ = 0.0f;
  c.ctl.DAMP = 0.0f;
  size_free_media(c.media, 1);
  size_normal_equations(c.normal, 1);
  c.media.PREF(1) = 2.0f;
  pass_residuals(te_pass(1), c.inputs(), c.ms);
  complete_model(c.inputs(), c.ms);
  EXPECT_FLOAT_EQ(c.ms.OBJFUN, static_cast<float>(c.ms.ND) * c.ms.RMSERR * c.ms.RMSERR);
}

TEST(Misfit, ModelWithoutUsableDataIsRefused) {
  MisfitCase c;
  // A threshold of 0.0 rejects every datum, so ND stays 0 and completing the model throws
  // InputError.
  for (int s = 1; s <= NSUBSETS; ++s) c.ctl.ERRMAX(s) = 0.0f;
  pass_residuals(te_pass(1), c.inputs(), c.ms);
  EXPECT_THROW(complete_model(c.inputs(), c.ms), InputError);
}

// One case: the new RMSERR measured against a previous 1.0, and the NEDWN that judge_model must
// leave.
struct AcceptanceCase {
  float rmserr;
  int nedwn;
};

class Acceptance : public ::testing::TestWithParam<AcceptanceCase> {};

// NEDWN becomes 1 only when RMSERR is lower than PRVRMS by more than 0.05 %; an equal, worse or
// NaN error sets it to 0.
TEST_P(Acceptance, NeedsAtLeastFiveHundredthsOfAPerCentLess) {
  MisfitState ms;
  ms.PRVRMS = 1.0f;
  ms.RMSERR = GetParam().rmserr;
  int NEDWN = 1;
  judge_model(ms, NEDWN);
  EXPECT_EQ(NEDWN, GetParam().nedwn);
}

INSTANTIATE_TEST_SUITE_P(
    Misfit, Acceptance,
    ::testing::Values(AcceptanceCase{0.9996f, 0},  // 0.04 % lower: rejected
                      AcceptanceCase{0.9995f, 0},  // exactly 0.05 % lower: rejected
                      AcceptanceCase{0.9994f, 1}, AcceptanceCase{0.5f, 1},
                      AcceptanceCase{1.5f, 0},
                      AcceptanceCase{std::numeric_limits<float>::quiet_NaN(), 0}));

class MisfitLines : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both files are created afresh in the scratch directory, and console collects what misfit
    // writes to the screen.
    units.open(kUnitListing, (dir.path() / "ot2dmt").string(), textio::Role::CreateOrReplace);
    units.open(kUnitIterLog, (dir.path() / "zhb_ITER_rms.log").string(),
               textio::Role::CreateOrReplace);
    for (int s = 2; s <= NSUBSETS; ++s) c.ctl.NIOP(s) = 0;
    // An error of 5.0 is above the threshold and drops station 2, so with only subset 1 on, each
    // frequency keeps the single residual 3.0103.
    for (int f = 1; f <= 2; ++f) c.obs.SRXY(f, 2) = 5.0f;  // one datum per frequency
  }
  // Closing both units first flushes them, so the read sees every line written.
  std::vector<std::string> file(const char* name) {
    units.close(kUnitListing);
    units.close(kUnitIterLog);
    return read_lines(dir.path() / name);
  }
  ScratchDir dir;
  std::ostringstream console;
  textio::Units units{console};
  MisfitCase c{2};
};

TEST_F(MisfitLines, FirstModelWritesDataCountAndInitialRmsAndLogLineWithFileIdZero) {
  int NEDWN = 1;
  // The third argument is the iteration; iteration 1 only reports the initial RMSERR, leaves NEDWN
  // alone, and its OBJFUN is 3.0103 squared, 9.062.
  misfit(units, PassIndex{1, 1, 1, 1, 2}, 1, NEDWN, c.inputs(), c.ms);
  EXPECT_EQ(NEDWN, 1);
  EXPECT_EQ(console.str(), "\n\n COMPUTED RMSERR FOR INITIAL GUESS IS  0.3010E+01\n");
  const auto log = file("zhb_ITER_rms.log");
  EXPECT_EQ(log, (std::vector<std::string>{
                     " ITER =  1 (FileID=  0) , RMSERR =  0.3010E+01, OBJFUN =  0.9062E+01, "
                     "FMRQ = 0.500, NEDWN = 1"}));
  EXPECT_EQ(read_lines(dir.path() / "ot2dmt"),
            (std::vector<std::string>{"", "", " NO. OF DATA POINTS LOADED =    1", "", "",
                                      " COMPUTED RMSERR FOR INITIAL GUESS IS  0.3010E+01"}));
}

TEST_F(MisfitLines, LaterModelIsJudgedAndWritesIterLine) {
  // An FMRQ of 51.2 fills its whole field, so the line shows no space after "FMRQ =".
  c.ms.PRVRMS = 2.0f;  // the new model's 3.0103 is worse
  c.ctl.FMRQ = 51.2f;
  int NEDWN = 1;
  // Two frequencies: nothing is completed before the last pass.
  misfit(units, PassIndex{1, 1, 2, 1, 2}, 2, NEDWN, c.inputs(), c.ms);
  EXPECT_EQ(console.str(), "");
  // The call at the last frequency completes the model: ND = 2, OBJFUN = 2 x 9.062 = 18.12, and
  // the log line carries FileID 1 for iteration 2.
  misfit(units, PassIndex{2, 1, 2, 1, 2}, 2, NEDWN, c.inputs(), c.ms);
  EXPECT_EQ(NEDWN, 0);
  EXPECT_EQ(c.ms.ND, 2);
  const std::string line =
      " ITER =  2, RMSERR =  0.3010E+01, OBJFUN =  0.1812E+02, FMRQ =51.200, NEDWN = 0";
  EXPECT_EQ(console.str(), line + "\n");
  EXPECT_EQ(file("ot2dmt"), std::vector<std::string>{line});
  EXPECT_EQ(read_lines(dir.path() / "zhb_ITER_rms.log"),
            std::vector<std::string>{" ITER =  2 (FileID=  1) , RMSERR =  0.3010E+01, OBJFUN =  "
                                     "0.1812E+02, FMRQ =51.200, NEDWN = 0"});
}

}  // namespace
}  // namespace kf2d
