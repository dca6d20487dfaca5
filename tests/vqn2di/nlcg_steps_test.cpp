// The decisions of the NLCG loop on numbers worked out by hand: the stop
// tests on sequences of accepted totals, the line-search bracket with its
// quadratic and cubic models (checked on functions whose minimum is known),
// the extrapolation and golden-section steps, and the Polak-Ribiere update
// with its restarts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vqn2di/driver/nlcg_steps.h"

namespace vqn2di {
namespace {

struct StopCase {
  const char* name;
  std::vector<float> totals;  // S of iterations 0, 1, ...
  int maxit;
  int stop_at;                // iteration whose tests stop the run (-1: none)
  bool limit, diverged, converged;
};

TEST(NlcgSteps, StopTestsOnSequencesOfTotals) {
  const StopCase cases[] = {
      // m = 10 at iteration 3 is not below 0.003 x 89.8: go on.
      {"large earlier change", {100.0f, 90.0f, 89.9f, 89.8f}, 10, -1, false, false, false},
      // The largest change 0.05 is below 0.003 x 89.85 = 0.26955.
      {"converged", {90.0f, 89.95f, 89.9f, 89.85f}, 10, 3, false, false, true},
      // 100 after 80 grows by more than a tenth of 100.
      {"diverged", {80.0f, 80.0f, 80.0f, 100.0f}, 10, 3, false, true, false},
      // The same growth before iteration 3 is not tested.
      {"diverged too early", {80.0f, 80.0f, 100.0f}, 10, -1, false, false, false},
      // Tiny changes before iteration 3 do not count as convergence.
      {"flat too early", {90.0f, 90.0f, 90.0f}, 10, -1, false, false, false},
      {"maxit 0", {500.0f}, 0, 0, true, false, false},
      {"maxit 2", {500.0f, 400.0f, 300.0f}, 2, 2, true, false, false},
      // Limit and convergence together: both flags are set.
      {"limit and converged", {90.0f, 89.95f, 89.9f, 89.85f}, 3, 3, true, false, true},
  };
  for (const StopCase& c : cases) {
    History h;
    int stopped = -1;
    StopFlags f;
    for (int it = 0; it < int(c.totals.size()) && stopped < 0; ++it) {
      f = stop_tests(h, c.totals[std::size_t(it)], 5.0f, it, c.maxit, 1.0f);
      if (f.any()) stopped = it;
    }
    EXPECT_EQ(stopped, c.stop_at) << c.name;
    if (stopped >= 0) {
      EXPECT_EQ(f.limit, c.limit) << c.name;
      EXPECT_EQ(f.diverged, c.diverged) << c.name;
      EXPECT_EQ(f.converged, c.converged) << c.name;
    }
  }
}

TEST(NlcgSteps, RmsAtOrBelowTargetStops) {
  History h;
  EXPECT_TRUE(stop_tests(h, 10.0f, 1.0f, 0, 5, 1.0f).limit);
  History h2;
  EXPECT_FALSE(stop_tests(h2, 10.0f, 1.0001f, 0, 5, 1.0f).limit);
}

TEST(NlcgSteps, HistoryShiftsAfterTheTests) {
  History h;
  for (float S : {4.0f, 3.0f, 2.0f}) stop_tests(h, S, 5.0f, 0, 10, 1.0f);
  EXPECT_EQ(h.Sp1, 2.0f);
  EXPECT_EQ(h.Sp2, 3.0f);
  EXPECT_EQ(h.Sp3, 4.0f);
}

// A line search started at S = 10 with slope 4 and curvature 2 (first step
// -4/2 = -2), the first trial at that step.
LineSearch started() {
  LineSearch ls;
  start_line_search(ls, 10.0f, 4.0f, 2.0f);
  ls.alf = -2.0f;
  ls.nls = 1;
  return ls;
}

// A line search on S = (a - 3)^2 + 1 from 0 with an upper point at 5 (S 5,
// slope 4), its next trial at a.
LineSearch bracketed(float a) {
  LineSearch ls;
  start_line_search(ls, 10.0f, -6.0f, 2.0f);
  ls.alf = 5.0f;
  ls.nls = 1;
  line_search_step(ls, 5.0f, 4.0f, 2.0f);
  ls.alf = a;
  ls.nls = 2;
  return ls;
}

TEST(NlcgSteps, StartSetsLowerPointAndBest) {
  LineSearch ls;
  ls.final = true;
  ls.has_upper = true;
  start_line_search(ls, 10.0f, 4.0f, 2.0f);
  EXPECT_FALSE(ls.final);
  EXPECT_FALSE(ls.has_upper);
  EXPECT_EQ(ls.nls, 0);
  EXPECT_EQ(ls.Sbst, 10.0f);
  EXPECT_EQ(ls.alfbst, 0.0f);
  EXPECT_EQ(ls.aL, 0.0f);
  EXPECT_EQ(ls.SL, 10.0f);
  EXPECT_EQ(ls.gL, 4.0f);
  EXPECT_EQ(ls.cL, 2.0f);
}

TEST(NlcgSteps, DownhillTrialMovesLowerPointAndExtrapolates) {
  LineSearch ls = started();
  // Slope still positive: the trial is the new lower point; d = -1/1.5,
  // SN = 6 - 1/3, |6 - SN| = 1/3 > 0.18: go on to aL + 1.1 d.
  const TrialDecision t = line_search_step(ls, 6.0f, 1.0f, 1.5f);
  EXPECT_FALSE(t.accept);
  EXPECT_FALSE(ls.final);
  EXPECT_EQ(ls.aL, -2.0f);
  EXPECT_EQ(ls.SL, 6.0f);
  EXPECT_EQ(ls.cL, 1.5f);
  EXPECT_EQ(ls.alfbst, -2.0f);
  EXPECT_NEAR(t.SN, 6.0f - 1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(t.next, -2.0f - 1.1f / 1.5f, 1e-6);
}

TEST(NlcgSteps, TrialNearItsPredictionIsAccepted) {
  LineSearch ls = started();
  // d = -0.1, SN = 6 - 0.005: within 3 % of Sbst = 6.
  const TrialDecision t = line_search_step(ls, 6.0f, 0.1f, 1.0f);
  EXPECT_TRUE(ls.final);
  EXPECT_TRUE(t.accept);
}

TEST(NlcgSteps, UphillFirstTrialHalvesTowardsLowerPoint) {
  LineSearch ls = started();
  const TrialDecision t = line_search_step(ls, 12.0f, 4.0f, 2.0f);
  EXPECT_FALSE(t.accept);
  EXPECT_EQ(ls.aL, 0.0f);  // nothing moved
  EXPECT_EQ(ls.SL, 10.0f);
  EXPECT_EQ(ls.alfbst, 0.0f);
  EXPECT_EQ(t.next, -1.0f);
}

TEST(NlcgSteps, UphillLaterTrialStepsBackByTheGoldenRatio) {
  LineSearch ls = started();
  ls.nls = 2;
  ls.alf = -1.0f;
  // aL - 1.618034 (alf - aL) with aL = 0, alf = -1.
  const TrialDecision t = line_search_step(ls, 12.0f, 4.0f, 2.0f);
  EXPECT_FALSE(t.accept);
  EXPECT_NEAR(t.next, 1.618034f, 1e-6);
}

TEST(NlcgSteps, CubicOfAQuadraticFindsItsMinimum) {
  // S(a) = (a - 3)^2 + 1: S(0) = 10, S'(0) = -6; trial at 5: S = 5, S' = 4.
  LineSearch ls;
  start_line_search(ls, 10.0f, -6.0f, 2.0f);
  ls.alf = 5.0f;
  ls.nls = 1;
  TrialDecision t = line_search_step(ls, 5.0f, 4.0f, 2.0f);
  EXPECT_TRUE(ls.has_upper);
  EXPECT_FALSE(t.accept);
  EXPECT_FLOAT_EQ(t.next, 3.0f);
  EXPECT_FLOAT_EQ(t.SN, 1.0f);
  // The trial at the minimum meets its prediction and is accepted.
  ls.alf = t.next;
  ls.nls = 2;
  t = line_search_step(ls, 1.0f, 0.0f, 2.0f);
  EXPECT_TRUE(t.accept);
  EXPECT_EQ(ls.alfbst, 3.0f);
}

TEST(NlcgSteps, CubicOfACubicFindsItsMinimum) {
  // S(a) = a^3 - 3a + 10 on [0, 2]: minimum 8 at a = 1.
  LineSearch ls;
  start_line_search(ls, 10.0f, -3.0f, 1.0f);
  ls.alf = 2.0f;
  ls.nls = 1;
  const TrialDecision t = line_search_step(ls, 12.0f, 9.0f, 1.0f);
  EXPECT_FLOAT_EQ(t.next, 1.0f);
  EXPECT_FLOAT_EQ(t.SN, 8.0f);
  EXPECT_EQ(ls.alfbst, 0.0f);  // the trial was worse than the start
}

TEST(NlcgSteps, TrialBeyondTheMinimumNarrowsTheBracketFromAbove) {
  // Upper point at 5 on S = (a - 3)^2 + 1; a trial at 4 (slope +2) replaces it.
  LineSearch ls = bracketed(4.0f);
  const TrialDecision t = line_search_step(ls, 2.0f, 2.0f, 2.0f);
  EXPECT_EQ(ls.aU, 4.0f);
  EXPECT_EQ(ls.aL, 0.0f);
  EXPECT_FLOAT_EQ(t.next, 3.0f);
}

TEST(NlcgSteps, FifthTrialWorseThanTheBestGoesBackToIt) {
  LineSearch ls = started();
  ls.nls = 5;
  ls.Sbst = 7.0f;
  ls.alfbst = -0.5f;
  const TrialDecision t = line_search_step(ls, 9.0f, 4.0f, 2.0f);
  EXPECT_TRUE(ls.final);
  EXPECT_FALSE(t.accept);
  EXPECT_EQ(t.next, -0.5f);
}

TEST(NlcgSteps, FifthTrialThatIsBestIsAccepted) {
  LineSearch ls = started();
  ls.nls = 5;
  const TrialDecision t = line_search_step(ls, 9.0f, 4.0f, 2.0f);
  EXPECT_TRUE(t.accept);
  EXPECT_EQ(ls.alfbst, -2.0f);
}

TEST(NlcgSteps, UnusableTrialCurvatureKeepsTheEarlierOne) {
  for (float bad : {0.0f, -1.0f, INFINITY, NAN}) {
    LineSearch ls = started();
    const TrialDecision t = line_search_step(ls, 6.0f, 1.0f, bad);
    EXPECT_EQ(ls.cL, 2.0f) << bad;  // the start's curvature stays
    EXPECT_TRUE(std::isfinite(t.next)) << bad;
    EXPECT_NEAR(t.next, -2.0f - 1.1f * 0.5f, 1e-6) << bad;
  }
}

TEST(NlcgSteps, NonFiniteTrialHalvesTowardsTheLowerPoint) {
  for (bool upper : {false, true}) {
    for (float bad : {INFINITY, NAN}) {
      LineSearch ls = started();
      if (upper) {
        ls.has_upper = true;
        ls.aU = -3.0f;
        ls.SU = 9.0f;
        ls.gU = -1.0f;
      }
      const LineSearch before = ls;
      const TrialDecision t = line_search_step(ls, bad, 1.0f, 1.0f);
      EXPECT_FALSE(t.accept);
      EXPECT_EQ(t.next, -1.0f) << upper << bad;
      EXPECT_EQ(ls.aL, before.aL);
      EXPECT_EQ(ls.SL, before.SL);
      EXPECT_EQ(ls.aU, before.aU);
      EXPECT_EQ(ls.alfbst, 0.0f);
      EXPECT_EQ(ls.Sbst, 10.0f);
      LineSearch s2 = started();
      EXPECT_EQ(line_search_step(s2, 6.0f, bad, 1.0f).next, -1.0f) << bad;  // bad slope
      // A last trial with a finite S but no slope is not accepted either.
      LineSearch s5 = started();
      s5.nls = 5;
      const TrialDecision last = line_search_step(s5, 6.0f, bad, 1.0f);
      EXPECT_FALSE(last.accept);
      EXPECT_EQ(last.next, 0.0f);  // back to the start, the best finite trial
    }
  }
}

TEST(NlcgSteps, OverflowingStepIsReplacedByTheHalfwayStep) {
  // A lower-point curvature of 1e-38 makes -gL/cL overflow.
  LineSearch ls = started();
  const TrialDecision t = line_search_step(ls, 6.0f, 1.0e3f, 1.0e-38f);
  EXPECT_EQ(ls.cL, 1.0e-38f);
  EXPECT_EQ(t.next, -2.0f);  // (aL + alf) / 2 with aL = alf = -2
}

TEST(NlcgSteps, FlatBracketGivesAFiniteStep) {
  // Zero slope at the start: the first trial is at the start itself and
  // becomes an upper point at the same step (da = 0, no cubic minimum).
  LineSearch ls;
  start_line_search(ls, 10.0f, 0.0f, 2.0f);
  ls.alf = 0.0f;
  ls.nls = 1;
  const TrialDecision t = line_search_step(ls, 10.0f, 0.0f, 2.0f);
  EXPECT_TRUE(std::isfinite(t.next));
  EXPECT_TRUE(std::isfinite(t.SN));
  EXPECT_TRUE(t.accept);  // the prediction equals the best: final
}

// A trial's curvature matters exactly when needs_curvature says so: the
// decision and the bracket with two very different curvatures of the trial
// are the same when it says no, and differ when it says yes.
TEST(NlcgSteps, TrialCurvatureMattersExactlyWhenNeeded) {
  const struct {
    const char* name;
    LineSearch ls;
    float S, gT;
    bool needed;
  } cases[] = {
      {"downhill, slope of the same sign: new lower point", started(), 6.0f, 1.0f, true},
      {"uphill, slope of the same sign: nothing moves", started(), 12.0f, 4.0f, false},
      {"slope changes sign: new upper point", started(), 6.0f, -1.0f, false},
      {"zero slope: new upper point", started(), 6.0f, 0.0f, false},
      {"S not finite", started(), NAN, 1.0f, false},
      {"slope not finite", started(), 6.0f, INFINITY, false},
      {"bracketed, slope of the lower point's sign", bracketed(2.0f), 2.0f, -2.0f, false},
      {"bracketed, slope of the upper point's sign", bracketed(2.0f), 2.0f, 2.0f, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(needs_curvature(c.ls, c.S, c.gT), c.needed) << c.name;
    LineSearch a = c.ls, b = c.ls;
    const TrialDecision ta = line_search_step(a, c.S, c.gT, 0.5f);
    const TrialDecision tb = line_search_step(b, c.S, c.gT, 50.0f);
    // (cL is not compared: once bracketed it is never used again.)
    const bool same = ta.accept == tb.accept && ta.next == tb.next && ta.SN == tb.SN &&
                      a.final == b.final && a.aL == b.aL && a.aU == b.aU;
    EXPECT_EQ(same, !c.needed) << c.name;
  }
}

TEST(NlcgSteps, UsableCurvature) {
  EXPECT_TRUE(usable_curvature(1.0e-30f));
  EXPECT_FALSE(usable_curvature(0.0f));
  EXPECT_FALSE(usable_curvature(-2.0f));
  EXPECT_FALSE(usable_curvature(INFINITY));
  EXPECT_FALSE(usable_curvature(NAN));
}

RVector vec(std::initializer_list<float> v) {
  RVector r(int(v.size()));
  int k = 0;
  for (float x : v) r(++k) = x;
  return r;
}

TEST(NlcgSteps, PolakRibiereUpdateAndRestarts) {
  Directions d;
  reset_directions(d, 3);
  d.gamma = 2.0f;
  d.pold = vec({1.0f, 0.0f, 0.0f});
  d.gold = vec({1.0f, 1.0f, 0.0f});
  const RVector g = vec({2.0f, 0.0f, 1.0f});
  const RVector h = vec({1.0f, 1.0f, 1.0f});
  // gh = 3, hg = 2, beta = (3 - 2) / 2 = 0.5.
  Directions pr = d;
  ASSERT_TRUE(new_direction(pr, g, h, 1, 3));
  EXPECT_EQ(pr.p(1), 1.5f);
  EXPECT_EQ(pr.p(2), 1.0f);
  EXPECT_EQ(pr.p(3), 1.0f);
  EXPECT_EQ(pr.gamma, 3.0f);
  EXPECT_EQ(pr.pold(1), 1.5f);
  EXPECT_EQ(pr.gold(1), 2.0f);
  EXPECT_EQ(pr.gold(3), 1.0f);
  // Iterations 0, 3, 6 (multiples of nparam) and gamma = 0 restart: p = h.
  for (int iter : {0, 3, 6}) {
    Directions r = d;
    ASSERT_TRUE(new_direction(r, g, h, iter, 3));
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.p(k), h(k)) << iter;
  }
  Directions z = d;
  z.gamma = 0.0f;
  ASSERT_TRUE(new_direction(z, g, h, 1, 3));
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(z.p(k), h(k));
}

TEST(NlcgSteps, NoDescentDirectionChangesNothing) {
  Directions d;
  reset_directions(d, 2);
  d.gamma = 5.0f;
  const RVector g = vec({1.0f, -1.0f});
  for (const RVector& h : {vec({1.0f, 1.0f}), vec({-1.0f, 0.0f}), vec({NAN, 0.0f})}) {
    Directions t = d;
    EXPECT_FALSE(new_direction(t, g, h, 1, 2));
    EXPECT_EQ(t.gamma, 5.0f);
    EXPECT_EQ(t.p(1), 0.0f);
  }
}

}  // namespace
}  // namespace vqn2di
