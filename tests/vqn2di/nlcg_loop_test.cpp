// The NLCG loop over objectives chosen by the test: every evaluation
// returns the next scripted S, and the slope and curvature of each trial are
// scripted too.  The tests follow the loop's records on the screen and the
// run log, the evaluations it asks for, the steps it sets and the way it
// ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "vqn2di/driver/nlcg.h"

namespace vqn2di {
namespace {

using testing::DriverUnits;
using testing::ScratchDir;
using testing::trim;

// One evaluation: S (all of it in S1), the gradient, then the slope and
// curvature that the loop asks for at that model.
struct Step {
  float S;
  float slope = 1.0f;
  float curvature = 1.0f;
  std::vector<float> g = {1.0f, 1.0f};
};

class ScriptedProblem : public LoopProblem {
 public:
  explicit ScriptedProblem(std::vector<Step> script, int nparam = 2)
      : script_(script.begin(), script.end()), g_(nparam, 0.0f) {}

  Objective evaluate(int iter, int nls) override {
    evaluations.push_back({iter, nls});
    if (script_.empty()) throw std::runtime_error("script exhausted");
    current_ = script_.front();
    script_.pop_front();
    for (int k = 1; k <= g_.size(); ++k)
      g_(k) = current_.g[std::size_t(k - 1) % current_.g.size()];
    return {current_.S, 0.0f, 0.0f, current_.S};
  }
  const RVector& gradient() const override { return g_; }
  SlopeAndCurvature slope_curvature(const RVector& p) override {
    directions.push_back(p.vec());
    return {current_.slope, current_.curvature};
  }
  void precondition(const RVector& g, RVector& h) override {
    h.assign(g.size());
    for (int k = 1; k <= g.size(); ++k) h(k) = g(k);  // M = identity
  }
  void keep_start() override { ++starts; }
  void set_step(float alf, const RVector&) override { steps.push_back(alf); }
  void report_stations(RunIo& io) override {
    say_records(io, {{"data for block", 1}, {"rms error for this location = ", 0.5f}});
  }
  int write_iteration_file(RunIo&, const AcceptedIteration& it) override {
    files.push_back(it);
    return name_fails ? -1 : 0;
  }

  struct Call {
    int iter, nls;
  };
  std::vector<Call> evaluations;
  std::vector<std::vector<float>> directions;
  std::vector<float> steps;
  std::vector<AcceptedIteration> files;
  int starts = 0;
  bool name_fails = false;

 private:
  std::deque<Step> script_;
  Step current_{0.0f};
  RVector g_;
};

struct Harness {
  ScratchDir dir;
  DriverUnits units{dir};
  LoopSettings settings;

  Harness() {
    units.units().open(kRmsLogUnit, dir.file("zhb_ITER_rms.log"), textio::Role::CreateOrReplace);
    settings.maxit = 10;
    settings.errtrm = 0.0f;
    settings.nparam = 2;
    settings.ndata = 4;
    settings.chi2des = 4.0f;
  }
  LoopEnd run(ScriptedProblem& pb) { return run_nlcg(units.io(), settings, pb); }
  std::vector<std::string> rms_log() {
    units.units().close(kRmsLogUnit);
    return testing::read_lines(dir.file("zhb_ITER_rms.log"));
  }
};

int count(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// S at the trial, with a slope nearly zero so that the quadratic model
// predicts S itself: the trial is accepted at once.
Step accepted_trial(float S) { return {S, 1.0e-4f, 1.0f}; }

TEST(NlcgLoop, MaxitZeroReportsIterationZeroAndStops) {
  Harness h;
  h.settings.maxit = 0;
  ScriptedProblem pb({Step{16.0f}});
  EXPECT_EQ(h.run(pb), LoopEnd::Stopped);
  ASSERT_EQ(pb.evaluations.size(), 1u);
  EXPECT_EQ(pb.evaluations[0].iter, 0);
  EXPECT_EQ(pb.evaluations[0].nls, 0);
  EXPECT_TRUE(pb.directions.empty());  // no slope or curvature needed
  ASSERT_EQ(pb.files.size(), 1u);
  EXPECT_EQ(pb.files[0].iter, 0);
  EXPECT_EQ(pb.files[0].rms, 2.0f);   // sqrt(16 / 4)
  EXPECT_EQ(pb.files[0].chi, 16.0f);
  EXPECT_EQ(pb.files[0].rmsprev, 0.0f);
  EXPECT_EQ(pb.files[0].chiprev, 0.0f);

  // Every record of the run, on the screen and on the log alike.
  const std::vector<std::string> expected = {
      " inv. iter.=  0     line search iter.=  0",
      "",
      " iteration #  0",
      " resistivity values are:",
      "",
      " data for block 1",
      " rms error for this location =  0.500000000",
      "",
      " data (S1):  16.0000000   model roughness (S2):  0.00000000E+00   model closeness (s3): "
      " 0.00000000E+00     total S=  16.0000000",
      "",
      "",
      " rms error for current iteration=  2.00000000",
      "",
      " desired chi square for this model=  4.00000000",
      " chi square for current iteration =  16.0000000",
      "",
      " max iterations reached or rms error reduced",
      " to below specified level",
  };
  EXPECT_EQ(h.units.screen(), expected);
  EXPECT_EQ(h.units.log(), expected);
  const auto rms = h.rms_log();
  ASSERT_EQ(rms.size(), 1u);
  EXPECT_EQ(rms[0], " ITER =  0, RMSERR =  0.2000E+01, Chi2 =  0.1600E+02 (   0.4000E+01 )");
}

TEST(NlcgLoop, StartBelowTargetStopsAfterIterationZero) {
  Harness h;
  h.settings.errtrm = 2.0f;  // rms = sqrt(16 / 4) = 2 is at the target
  ScriptedProblem pb({Step{16.0f}});
  EXPECT_EQ(h.run(pb), LoopEnd::Stopped);
  EXPECT_EQ(pb.evaluations.size(), 1u);
  const auto screen = h.units.screen();
  EXPECT_EQ(screen[screen.size() - 2], " max iterations reached or rms error reduced");
  EXPECT_EQ(screen.back(), " to below specified level");
}

TEST(NlcgLoop, AcceptedTrialsAndPreviousFigures) {
  Harness h;
  h.settings.maxit = 2;
  // Start S = 16, slope 2 and curvature 4 along the first direction: the
  // first step is -0.5.
  ScriptedProblem pb({{16.0f, 2.0f, 4.0f}, accepted_trial(9.0f), accepted_trial(4.0f)});
  EXPECT_EQ(h.run(pb), LoopEnd::Stopped);
  ASSERT_EQ(pb.evaluations.size(), 3u);
  EXPECT_EQ(pb.evaluations[1].iter, 1);
  EXPECT_EQ(pb.evaluations[1].nls, 0);
  ASSERT_GE(pb.steps.size(), 1u);
  EXPECT_EQ(pb.steps[0], -0.5f);
  EXPECT_EQ(pb.starts, 2);
  ASSERT_EQ(pb.files.size(), 3u);
  EXPECT_EQ(pb.files[2].iter, 2);
  EXPECT_EQ(pb.files[2].rms, 1.0f);
  EXPECT_EQ(pb.files[2].rmsprev, 1.5f);
  EXPECT_EQ(pb.files[2].chiprev, 9.0f);

  const auto screen = h.units.screen();
  const auto log = h.units.log();
  // A trial prints its objective record and an empty record on both.
  for (const auto* lines : {&screen, &log}) {
    EXPECT_EQ(count(*lines, " data (S1):  9.00000000 "), 2);  // trial and acceptance
    EXPECT_EQ(count(*lines, "rms error for previous iteration=  1.50000000"), 1);
    EXPECT_EQ(count(*lines, "chi square for previous iteration =  9.00000000"), 1);
    EXPECT_EQ(count(*lines, " inv. iter.=  1     line search iter.=  0"), 1);
  }
  // The starting step is written on the screen only, after an empty record.
  const auto at = std::find(screen.begin(), screen.end(), " starting alpha  -0.500000000");
  ASSERT_NE(at, screen.end());
  EXPECT_EQ(*(at - 1), "");
  EXPECT_EQ(count(log, "starting alpha"), 0);
  EXPECT_EQ(h.rms_log().size(), 3u);
}

TEST(NlcgLoop, FifthTrialWorseThanAnEarlierOneReEvaluatesTheBest) {
  Harness h;
  h.settings.maxit = 1;
  // Start at S = 100 with slope 10 and curvature 1 (step -10).  Trial 1
  // is better (90) with a slope that keeps its sign: the lower point moves
  // and the loop extrapolates; trials 2 to 5 are worse; the fifth ends the
  // search and the best step is evaluated again and accepted.
  ScriptedProblem pb({{100.0f, 10.0f, 1.0f},
                      {90.0f, 5.0f, 0.01f},
                      {95.0f, 5.0f, 0.01f},
                      {120.0f, 5.0f, 0.01f},
                      {130.0f, 5.0f, 0.01f},
                      {140.0f, 5.0f, 0.01f},
                      {90.0f}});
  EXPECT_EQ(h.run(pb), LoopEnd::Stopped);
  ASSERT_EQ(pb.evaluations.size(), 7u);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(pb.evaluations[std::size_t(n)].nls, n - 1);
  EXPECT_EQ(pb.evaluations[6].nls, 5);  // the re-evaluation counts no trial
  ASSERT_EQ(pb.steps.size(), 6u);
  EXPECT_EQ(pb.steps[0], -10.0f);
  EXPECT_EQ(pb.steps.back(), -10.0f);  // back to the best trial
  // Trial 2 is uphill as the second trial: the golden-section step back
  // from the lower point, aL - 1.618034 (alf - aL).
  EXPECT_NEAR(pb.steps[2], -10.0f - 1.618034f * (pb.steps[1] + 10.0f), 1e-2);
  ASSERT_EQ(pb.files.size(), 2u);
  EXPECT_EQ(pb.files[1].iter, 1);
  EXPECT_EQ(pb.files[1].chi, 90.0f);

  const auto screen = h.units.screen();
  EXPECT_EQ(count(screen, "updating rho, alf, alfbst"), 5);
  EXPECT_EQ(count(screen, " updating rho, alf, alfbst -10.0000000 -10.0000000"), 1);
  EXPECT_EQ(count(h.units.log(), "updating rho"), 0);  // screen only
}

TEST(NlcgLoop, UphillFirstTrialHalvesTheStep) {
  Harness h;
  h.settings.maxit = 1;
  ScriptedProblem pb({{100.0f, 10.0f, 1.0f}, {150.0f, 5.0f, 1.0f}, accepted_trial(60.0f)});
  h.run(pb);
  ASSERT_GE(pb.steps.size(), 2u);
  EXPECT_EQ(pb.steps[0], -10.0f);
  EXPECT_EQ(pb.steps[1], -5.0f);
}

TEST(NlcgLoop, ConvergenceEndsTheRun) {
  Harness h;
  ScriptedProblem pb({{90.0f, 1.0f, 1.0f},
                      accepted_trial(89.95f),
                      accepted_trial(89.9f),
                      accepted_trial(89.85f)});
  EXPECT_EQ(h.run(pb), LoopEnd::Stopped);
  EXPECT_EQ(pb.files.size(), 4u);
  const auto screen = h.units.screen();
  EXPECT_EQ(screen.back(), " minimization converged - cannot reduce error further");
  EXPECT_EQ(count(screen, "max iterations"), 0);
  EXPECT_EQ(h.units.log().back(), screen.back());
}

TEST(NlcgLoop, LargerChangesGoOn) {
  Harness h;
  h.settings.maxit = 4;
  ScriptedProblem pb({{100.0f, 1.0f, 1.0f},
                      accepted_trial(90.0f),
                      accepted_trial(89.9f),
                      accepted_trial(89.8f),
                      accepted_trial(80.0f)});
  EXPECT_EQ(h.run(pb), LoopEnd::Stopped);
  EXPECT_EQ(pb.files.size(), 5u);  // iteration 3 did not stop the run
  EXPECT_EQ(h.units.screen().back(), " to below specified level");
}

TEST(NlcgLoop, DivergenceEndsTheRun) {
  Harness h;
  // Iteration 3: the trial (85) is worse than the start and the model
  // predicts no real gain, so the search ends on its best step, the start;
  // evaluated again it gives 100, more than a tenth above 80.
  ScriptedProblem pb({{80.0f, 0.1f, 1.0f},
                      {80.0f, 1.0e-4f, 1.0f},
                      {80.0f, 1.0e-4f, 1.0f},
                      {85.0f, 0.1f, 1.0f},
                      {100.0f}});
  EXPECT_EQ(h.run(pb), LoopEnd::Stopped);
  ASSERT_EQ(pb.files.size(), 4u);
  EXPECT_EQ(pb.files[3].chi, 100.0f);
  EXPECT_EQ(h.units.screen().back(), " minimization diverged");
}

TEST(NlcgLoop, RestartsAtMultiplesOfNparam) {
  Harness h;
  h.settings.maxit = 3;
  // With M = identity, h = g: the first direction is g; the second mixes
  // in the first; the third (iteration 2 = nparam) is g again.
  ScriptedProblem pb({{50.0f, 1.0f, 1.0f, {1.0f, 0.0f}},
                      {40.0f, 1.0e-4f, 1.0f, {1.0f, 2.0f}},
                      {30.0f, 1.0e-4f, 1.0f, {3.0f, 1.0f}},
                      {20.0f, 1.0e-4f, 1.0f, {1.0f, 1.0f}}});
  h.run(pb);
  // Directions: new direction at 0, trial, new direction at 1, trial, ...
  ASSERT_EQ(pb.directions.size(), 6u);
  EXPECT_EQ(pb.directions[0], (std::vector<float>{1.0f, 0.0f}));
  // gh = 5, hg = h.gold = 1, gamma = 1: beta = 4, p = (1,2) + 4 (1,0).
  EXPECT_EQ(pb.directions[2], (std::vector<float>{5.0f, 2.0f}));
  EXPECT_EQ(pb.directions[4], (std::vector<float>{3.0f, 1.0f}));
}

TEST(NlcgLoop, NoDescentDirectionEndsSilently) {
  Harness h;
  ScriptedProblem pb({{50.0f, 1.0f, 1.0f, {0.0f, 0.0f}}});
  EXPECT_EQ(h.run(pb), LoopEnd::NoDescent);
  EXPECT_EQ(pb.files.size(), 1u);
  EXPECT_EQ(h.units.screen().back(), "");  // nothing after the acceptance
}

TEST(NlcgLoop, NoUsableCurvatureStopsAtTheAcceptedModel) {
  for (float bad : {0.0f, -3.0f, 1.0e-40f}) {
    Harness h;
    ScriptedProblem pb({{50.0f, 1.0e3f, bad}});
    EXPECT_EQ(h.run(pb), LoopEnd::NoCurvature) << bad;
    EXPECT_TRUE(pb.steps.empty()) << bad;  // no step taken
    EXPECT_EQ(pb.files.size(), 1u);
    const auto screen = h.units.screen();
    EXPECT_NE(screen.back().find(
                  "minimization stopped - no usable curvature along the search direction:"),
              std::string::npos)
        << screen.back();
    EXPECT_EQ(h.units.log().back(), screen.back());
  }
}

// A curvature that is not a number (or infinite) is a computation gone
// wrong, not a flat direction: the run ends as a failure, naming it, at the
// accepted model already written.
TEST(NlcgLoop, NonFiniteCurvatureEndsTheRunWithAMessage) {
  for (float bad : {NAN, INFINITY}) {
    Harness h;
    ScriptedProblem pb({{50.0f, 1.0e3f, bad}});
    EXPECT_THROW(h.run(pb), RunFailed) << bad;
    EXPECT_TRUE(pb.steps.empty()) << bad;
    EXPECT_EQ(pb.files.size(), 1u);
    const auto screen = h.units.screen();
    const std::string value = std::isnan(bad) ? "NaN" : "Infinity";
    EXPECT_NE(screen.back().find("the curvature along the new search direction is " + value),
              std::string::npos)
        << screen.back();
    EXPECT_EQ(h.units.log().back(), screen.back());
  }
}

// Non-finite numbers of a model about to be accepted: nothing of it is
// written (no rms line, no iteration file); the message names the term or
// the gradient entry.
TEST(NlcgLoop, NonFiniteAcceptedModelEndsTheRunBeforeItsOutputs) {
  struct Case {
    Step step;
    std::string text;
  };
  const Case cases[] = {{Step{NAN}, "the data misfit S1 is NaN"},
                        {Step{INFINITY}, "the data misfit S1 is Infinity"},
                        {Step{16.0f, 1.0f, 1.0f, {1.0f, NAN}}, "the gradient of parameter 2 is NaN"}};
  for (const Case& c : cases) {
    Harness h;
    ScriptedProblem pb({c.step});
    EXPECT_THROW(h.run(pb), RunFailed) << c.text;
    EXPECT_TRUE(pb.files.empty()) << c.text;
    EXPECT_TRUE(h.rms_log().empty()) << c.text;
    const auto screen = h.units.screen();
    EXPECT_NE(screen.back().find("at iteration 0 " + c.text), std::string::npos) << screen.back();
  }
}

TEST(NlcgLoop, UnnamedIterationFileEndsAfterTheRmsLine) {
  Harness h;
  ScriptedProblem pb({Step{16.0f}});
  pb.name_fails = true;
  EXPECT_EQ(h.run(pb), LoopEnd::NameFailed);
  EXPECT_EQ(pb.evaluations.size(), 1u);
  EXPECT_EQ(h.rms_log().size(), 1u);
  EXPECT_EQ(count(h.units.screen(), "max iterations"), 0);
}

}  // namespace
}  // namespace vqn2di
