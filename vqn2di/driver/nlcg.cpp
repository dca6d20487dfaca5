#include "vqn2di/driver/nlcg.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "checks/ranges.h"

#include "vqn2di/driver/nlcg_steps.h"

namespace vqn2di {

namespace {

// The loop's state between its steps.
struct LoopState {
  int iter = 0;
  LineSearch ls;
  Directions dirs;
  RVector h;
  History history;
  Objective obj;          // the last evaluation
  float rmsprev = 0.0f;
  float chiprev = 0.0f;
};

textio::Values objective_record(const Objective& o) {
  return {"data (S1): ", o.S1, "  model roughness (S2): ", o.S2,
          "  model closeness (s3): ", o.s3, "    total S= ", o.S};
}

// The reports of an accepted model and its output files; false when the
// iteration file could not be named.
bool accept(RunIo& io, const LoopSettings& s, LoopProblem& pb, LoopState& st, float& rms) {
  const textio::Values empty;
  say_records(io, {empty, {"iteration # ", st.iter}, {"resistivity values are:"}});
  say(io, empty);
  pb.report_stations(io);
  say_records(io, {empty, objective_record(st.obj), empty});

  const float chi = st.obj.S1;
  rms = std::sqrt(st.obj.S1 / float(s.ndata));

  say(io, empty);
  if (st.iter != 0) say(io, {"rms error for previous iteration= ", st.rmsprev});
  say(io, {"rms error for current iteration= ", rms});
  say(io, empty);
  say(io, {"desired chi square for this model= ", s.chi2des});
  if (st.iter != 0) say(io, {"chi square for previous iteration = ", st.chiprev});
  say(io, {"chi square for current iteration = ", chi});
  say(io, empty);

  AcceptedIteration it;
  it.iter = st.iter;
  it.rms = rms;
  it.chi = chi;
  it.rmsprev = st.rmsprev;
  it.chiprev = st.chiprev;
  write_rms_line(io, it, s.chi2des);
  if (pb.write_iteration_file(io, it) != 0) return false;

  st.rmsprev = rms;
  st.chiprev = chi;
  return true;
}

[[noreturn]] void non_finite(RunIo& io, int iter, const std::string& what) {
  fail(io, {"*** Error: at iteration", iter,
            what + ": the computation did not stay finite; the run stops before writing it"});
}

// Every entry of `v` (one per parameter) finite, else the run stops naming
// the first that is not.
void check_parameters(RunIo& io, int iter, const char* what, const RVector& v) {
  for (int k = 1; k <= v.size(); ++k)
    if (!std::isfinite(v(k)))
      non_finite(io, iter, std::string(what) + " of parameter " + std::to_string(k) + " is " +
                               checks::value_text(v(k)));
}

// Everything of the model about to be accepted that goes to the iteration
// file or into the next direction.
void check_accepted(RunIo& io, const LoopState& st, const LoopProblem& pb) {
  const std::pair<const char*, float> terms[] = {{"the data misfit S1", st.obj.S1},
                                                 {"the model roughness S2", st.obj.S2},
                                                 {"the model closeness s3", st.obj.s3},
                                                 {"the objective S", st.obj.S}};
  for (const auto& [name, value] : terms)
    if (!std::isfinite(value)) non_finite(io, st.iter, std::string(name) + " is " + checks::value_text(value));
  check_parameters(io, st.iter, "the gradient", pb.gradient());
  const std::string other = pb.non_finite_result();
  if (!other.empty()) non_finite(io, st.iter, other);
}

void report_stop(RunIo& io, const StopFlags& f) {
  if (f.limit) {
    say(io, {"max iterations reached or rms error reduced"});
    say(io, {"to below specified level"});
  }
  if (f.diverged) say(io, {"minimization diverged"});
  if (f.converged) say(io, {"minimization converged - cannot reduce error further"});
}

// New direction and the first trial along it.  Returns nothing when the
// loop goes on (the first trial's model is set), or why it ends.
std::optional<LoopEnd> start_direction(RunIo& io, const LoopSettings& s, LoopProblem& pb,
                                       LoopState& st) {
  const RVector& g = pb.gradient();
  pb.precondition(g, st.h);
  check_parameters(io, st.iter, "the preconditioned gradient", st.h);
  if (!new_direction(st.dirs, g, st.h, st.iter, s.nparam)) return LoopEnd::NoDescent;

  const SlopeAndCurvature sc = pb.slope_curvature(st.dirs.p);
  if (!std::isfinite(sc.slope))
    non_finite(io, st.iter, "the slope along the new search direction is " + checks::value_text(sc.slope));
  if (!std::isfinite(sc.curvature))
    non_finite(io, st.iter,
               "the curvature along the new search direction is " + checks::value_text(sc.curvature));
  const float alf = -sc.slope / sc.curvature;
  if (!usable_curvature(sc.curvature) || !std::isfinite(alf)) {
    // -s0/c0 would be no step at all (or not a number): stop at the last
    // accepted model, which is already written.
    say(io, {"minimization stopped - no usable curvature along the search direction:",
             sc.curvature});
    return LoopEnd::NoCurvature;
  }
  start_line_search(st.ls, st.obj.S, sc.slope, sc.curvature);
  pb.keep_start();
  st.ls.alf = alf;
  say_screen(io, {});
  say_screen(io, {"starting alpha ", st.ls.alf});
  pb.set_step(st.ls.alf, st.dirs.p);
  ++st.iter;
  return std::nullopt;
}

}  // namespace

LoopEnd run_nlcg(RunIo& io, const LoopSettings& s, LoopProblem& pb) {
  LoopState st;
  st.ls.final = true;  // the starting model is accepted as iteration 0
  reset_directions(st.dirs, s.nparam);
  st.h.assign(s.nparam, 0.0f);

  for (;;) {
    say(io, {"inv. iter.= ", st.iter, "    line search iter.= ", st.ls.nls});
    st.obj = pb.evaluate(st.iter, st.ls.nls);

    if (!st.ls.final) {
      ++st.ls.nls;
      say_records(io, {objective_record(st.obj), {}});
      const SlopeAndCurvature sc = pb.slope_curvature(st.dirs.p);
      const TrialDecision step = line_search_step(st.ls, st.obj.S, sc.slope, sc.curvature);
      if (!step.accept) {
        st.ls.alf = step.next;
        say_screen(io, {"updating rho, alf, alfbst", st.ls.alf, st.ls.alfbst});
        pb.set_step(st.ls.alf, st.dirs.p);
        continue;
      }
    }

    check_accepted(io, st, pb);
    float rms = 0.0f;
    if (!accept(io, s, pb, st, rms)) return LoopEnd::NameFailed;
    const StopFlags stop = stop_tests(st.history, st.obj.S, rms, st.iter, s.maxit, s.errtrm);
    if (stop.any()) {
      report_stop(io, stop);
      return LoopEnd::Stopped;
    }
    if (const std::optional<LoopEnd> end = start_direction(io, s, pb, st)) return *end;
  }
}

}  // namespace vqn2di
