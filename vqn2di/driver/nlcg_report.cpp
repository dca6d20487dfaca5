#include "vqn2di/driver/nlcg_report.h"

namespace vqn2di {

namespace {

textio::Values objective_record(const Objective& o) {
  return {"data (S1): ", o.S1, "  model roughness (S2): ", o.S2,
          "  model closeness (s3): ", o.s3, "    total S= ", o.S};
}

}  // namespace

void RunReport::trial(int iter, int nls) {
  say(io_, {"inv. iter.= ", iter, "    line search iter.= ", nls});
}

void RunReport::trial_objective(const Objective& obj) { say_records(io_, {objective_record(obj), {}}); }

void RunReport::next_trial(float alf, float alfbst) {
  say_screen(io_, {"updating rho, alf, alfbst", alf, alfbst});
}

bool RunReport::accepted(const AcceptedIteration& it, const Objective& obj, float chi2des) {
  RunIo& io = io_;
  const textio::Values empty;
  say_records(io, {empty, {"iteration # ", it.iter}, {"resistivity values are:"}});
  say(io, empty);
  outputs_.report_stations(io);
  say_records(io, {empty, objective_record(obj), empty});

  say(io, empty);
  if (it.iter != 0) say(io, {"rms error for previous iteration= ", it.rmsprev});
  say(io, {"rms error for current iteration= ", it.rms});
  say(io, empty);
  say(io, {"desired chi square for this model= ", chi2des});
  if (it.iter != 0) say(io, {"chi square for previous iteration = ", it.chiprev});
  say(io, {"chi square for current iteration = ", it.chi});
  say(io, empty);

  write_rms_line(io, it, chi2des);
  return outputs_.write_iteration_file(io, it) == 0;
}

void RunReport::stopped(const StopFlags& f) {
  if (f.limit) {
    say(io_, {"max iterations reached or rms error reduced"});
    say(io_, {"to below specified level"});
  }
  if (f.diverged) say(io_, {"minimization diverged"});
  if (f.converged) say(io_, {"minimization converged - cannot reduce error further"});
}

void RunReport::new_direction(float alf) {
  say_screen(io_, {});
  say_screen(io_, {"starting alpha ", alf});
}

void RunReport::no_curvature(float c) {
  say(io_, {"minimization stopped - no usable curvature along the search direction:", c});
}

void RunReport::non_finite(int iter, const std::string& what) {
  fail(io_, {"*** Error: at iteration", iter,
             what + ": the computation did not stay finite; the run stops before writing it"});
}

}  // namespace vqn2di
