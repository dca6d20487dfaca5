/*
 * Runs the nonlinear conjugate-gradient loop. optimise alternates between evaluating a trial
 * model, asking the line search whether to accept it, checking the accepted model and starting a
 * new direction, with all of its state in one LoopState. It reaches the model and the numerics
 * only through OptimiserProblem and reports each event to a LoopObserver. The first pass accepts
 * the starting model as iteration 0 without a line search. A non-finite result ends the loop
 * before it is accepted.
 */
#include "vqn2di/driver/nlcg.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "checks/ranges.h"

#include "vqn2di/driver/nlcg_report.h"

namespace vqn2di {

namespace {

// The loop's state between its steps.
struct LoopState {
  // Incremented only when a new direction starts, so every trial of one line search shares the
  // number, and the starting model is iteration 0.
  int iter = 0;
  LineSearch ls;
  Directions dirs;
  RVector h;
  History history;
  Objective obj;          // the last evaluation
  AcceptedTrail trail;
};

// New direction and the first trial along it.  Returns nothing when the
// loop goes on (the first trial's model is set), or why it ends.
std::optional<LoopEnd> start_direction(const LoopSettings& s, OptimiserProblem& pb,
                                       LoopObserver& obs, LoopState& st) {
  const RVector& g = pb.gradient();
  // Checked before the direction is built, so that a non-finite entry of h never reaches p.
  pb.precondition(g, st.h);
  if (auto bad = non_finite_parameter("the preconditioned gradient", st.h)) {
    obs.non_finite(st.iter, *bad);
    return LoopEnd::NonFinite;
  }
  // new_direction refuses when g·h is not positive, including when it is NaN.
  if (!new_direction(st.dirs, g, st.h, st.iter, s.nparam)) return LoopEnd::NoDescent;

  const SlopeAndCurvature sc = pb.slope_curvature(st.dirs.p);
  for (const auto& [name, value] : {std::pair{"slope", sc.slope}, {"curvature", sc.curvature}}) {
    if (std::isfinite(value)) continue;
    obs.non_finite(st.iter, std::string("the ") + name + " along the new search direction is " +
                                checks::value_text(value));
    return LoopEnd::NonFinite;
  }
  // Newton step of the quadratic along p; slope -4 and curvature 2 give alf = 2. A zero curvature
  // gives an infinite step, which the next check rejects.
  const float alf = -sc.slope / sc.curvature;
  if (!usable_curvature(sc.curvature) || !std::isfinite(alf)) {
    // -s0/c0 would be no step at all (or not a number): stop at the last
    // accepted model, which is already written.
    obs.no_curvature(sc.curvature);
    return LoopEnd::NoCurvature;
  }
  // The start of the line search is its lower point at step 0, with the accepted S, slope and
  // curvature.
  start_line_search(st.ls, st.obj.S, sc.slope, sc.curvature);
  // Must precede set_step, which scales every cell from the m0 kept here.
  pb.keep_start();
  st.ls.alf = alf;
  obs.new_direction(st.ls.alf);
  pb.set_step(st.ls.alf, st.dirs.p);
  ++st.iter;
  return std::nullopt;
}

// Slope and curvature at the trial just evaluated; with lazy_curvature the
// curvature is left at 0 when the line search has no use for it.
SlopeAndCurvature trial_slope_curvature(const LoopSettings& s, OptimiserProblem& pb,
                                        const LoopState& st) {
  // The curvature is left at 0 only when the next line-search step cannot use it. set_lower
  // ignores an unusable curvature and keeps the earlier one.
  if (s.lazy_curvature) {
    SlopeAndCurvature sc;
    sc.slope = pb.slope(st.dirs.p);
    if (!needs_curvature(st.ls, st.obj.S, sc.slope)) return sc;
  }
  return pb.slope_curvature(st.dirs.p);
}

}  // namespace

std::optional<std::string> non_finite_parameter(const char* what, const RVector& v) {
  // Parameters are indexed from 1 up to v.size().
  for (int k = 1; k <= v.size(); ++k)
    if (!std::isfinite(v(k)))
      return std::string(what) + " of parameter " + std::to_string(k) + " is " +
             checks::value_text(v(k));
  return std::nullopt;
}

// The checks run in this order: objective terms, then gradient, then the problem's own results.
// Only the first non-finite value is named.
std::optional<std::string> non_finite_accepted(const Objective& obj, const OptimiserProblem& pb) {
  const std::pair<const char*, float> terms[] = {{"the data misfit S1", obj.S1},
                                                 {"the model roughness S2", obj.S2},
                                                 {"the model closeness s3", obj.s3},
                                                 {"the objective S", obj.S}};
  for (const auto& [name, value] : terms)
    if (!std::isfinite(value)) return std::string(name) + " is " + checks::value_text(value);
  if (auto g = non_finite_parameter("the gradient", pb.gradient())) return g;
  std::string other = pb.non_finite_result();
  if (!other.empty()) return other;
  return std::nullopt;
}

bool tell_accepted(const LoopSettings& s, LoopObserver& obs, int iter, const Objective& obj,
                   AcceptedTrail& trail, float& rms) {
  const float chi = obj.S1;
  // rms = sqrt(S1 / ndata); for example, S1 = 400 and ndata = 100 give rms 2.
  rms = std::sqrt(obj.S1 / float(s.ndata));
  AcceptedIteration it;
  it.iter = iter;
  it.rms = rms;
  it.chi = chi;
  it.rmsprev = trail.rmsprev;
  it.chiprev = trail.chiprev;
  // The trail moves on only after the observer succeeds, so the next report compares against this
  // model.
  if (!obs.accepted(it, obj, s.chi2des)) return false;
  trail.rmsprev = rms;
  trail.chiprev = chi;
  return true;
}

LoopEnd optimise(const LoopSettings& s, OptimiserProblem& pb, LoopObserver& obs) {
  LoopState st;
  // With final set, the first pass skips the line-search block and goes straight to acceptance.
  st.ls.final = true;  // the starting model is accepted as iteration 0
  reset_directions(st.dirs, s.nparam);
  st.h.assign(s.nparam, 0.0f);

  for (;;) {
    obs.trial(st.iter, st.ls.nls);
    st.obj = pb.evaluate(st.iter, st.ls.nls);

    // final marks a trial to accept. When the search ends on an earlier best step, it is evaluated
    // again with final set, and accepted on that pass without another decision.
    if (!st.ls.final) {
      ++st.ls.nls;
      obs.trial_objective(st.obj);
      const SlopeAndCurvature sc = trial_slope_curvature(s, pb, st);
      const TrialDecision step = line_search_step(st.ls, st.obj.S, sc.slope, sc.curvature);
      // A rejected trial moves the model to the next step and loops back to evaluate it.
      if (!step.accept) {
        st.ls.alf = step.next;
        obs.next_trial(st.ls.alf, st.ls.alfbst);
        pb.set_step(st.ls.alf, st.dirs.p);
        continue;
      }
    }

    if (auto bad = non_finite_accepted(st.obj, pb)) {
      obs.non_finite(st.iter, *bad);
      return LoopEnd::NonFinite;
    }
    float rms = 0.0f;
    if (!tell_accepted(s, obs, st.iter, st.obj, st.trail, rms)) return LoopEnd::NameFailed;
    // Fed only accepted objectives, so its three-deep history holds the S of the last accepted
    // models.
    const StopFlags stop = stop_tests(st.history, st.obj.S, rms, st.iter, s.maxit, s.errtrm);
    if (stop.any()) {
      obs.stopped(stop);
      return LoopEnd::Stopped;
    }
    // Uses the gradient of the model just accepted, which was the last one evaluated.
    if (const std::optional<LoopEnd> end = start_direction(s, pb, obs, st)) return *end;
  }
}

LoopEnd run_nlcg(RunIo& io, const LoopSettings& settings, LoopProblem& problem, std::ostream& err) {
  RunReport report(io, problem, settings, err);
  // The problem serves both as the numerics of the optimiser and as the outputs that the report
  // writes for each accepted model.
  return optimise(settings, problem, report);
}

}  // namespace vqn2di
