/*
 * Implements the LoopObserver of a run. It writes trial headers and objectives, step updates, and
 * for each accepted model the station rms, the objective terms, rms and chi square beside the
 * previous model's, the rms log line and the iteration file. accepted records the iteration and
 * rms, so stopped can name them on the error stream through stop_reason, followed by the outputs'
 * station summary. non_finite ends the run with a message.
 */
#include "vqn2di/driver/nlcg_report.h"

#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace vqn2di {

namespace {

// One line of the four terms, shared by the trial and acceptance reports.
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
  // The previous values are written only after iteration 0, since the trail holds nothing before
  // the first acceptance.
  if (it.iter != 0) say(io, {"rms error for previous iteration= ", it.rmsprev});
  say(io, {"rms error for current iteration= ", it.rms});
  say(io, empty);
  say(io, {"desired chi square for this model= ", chi2des});
  if (it.iter != 0) say(io, {"chi square for previous iteration = ", it.chiprev});
  say(io, {"chi square for current iteration = ", it.chi});
  say(io, empty);

  write_rms_line(io, it, chi2des);
  // Kept for stopped, which names the last accepted iteration and its rms.
  iter_ = it.iter;
  rms_ = it.rms;
  // Returns false when the iteration file returns -1, which makes optimise end with NameFailed.
  return outputs_.write_iteration_file(io, it) == 0;
}

void RunReport::stopped(const StopFlags& f) {
  if (f.limit) {
    say(io_, {"max iterations reached or rms error reduced"});
    say(io_, {"to below specified level"});
  }
  if (f.diverged) say(io_, {"minimization diverged"});
  if (f.converged) say(io_, {"minimization converged - cannot reduce error further"});
  std::cout.flush();  // the notes follow what the console has shown
  err_ << stop_reason(f, iter_, rms_, settings_.maxit, settings_.errtrm) << "\n";
  outputs_.summarise_stations(err_);
}

std::string stop_reason(const StopFlags& f, int iter, float rms, int maxit, float errtrm) {
  std::ostringstream why;
  // The rms is shown with three decimals (1.23456 becomes 1.235), and the default format is then
  // restored for the other numbers.
  why << "vqn2di: stopped at iteration " << iter << " with rms " << std::fixed << std::setprecision(3) << rms
      << std::defaultfloat << ": ";
  std::vector<std::string> reasons;
  if (f.at_target) {
    std::ostringstream r;
    r << "the rms reached the target " << errtrm << " (errtrm)";
    reasons.push_back(r.str());
  }
  if (f.at_maxit) {
    std::ostringstream r;
    r << "the limit of " << maxit << " iterations (maxit) was reached";
    // Reaching maxit alone also says that the target was missed.
    if (!f.at_target) r << ", the rms still above the target " << errtrm;
    reasons.push_back(r.str());
  }
  if (f.diverged) reasons.emplace_back("the objective grew by more than a tenth (diverged)");
  if (f.converged) reasons.emplace_back("the objective changed by less than 0.3 % over three iterations (converged)");
  // The reasons are joined with "; ". When both at_target and at_maxit are set, both sentences
  // appear, and the maxit one has no "still above" clause.
  for (std::size_t k = 0; k < reasons.size(); ++k) why << (k ? "; " : "") << reasons[k];
  return why.str();
}

void RunReport::new_direction(float alf) {
  say_screen(io_, {});
  say_screen(io_, {"starting alpha ", alf});
}

void RunReport::no_curvature(float c) {
  say(io_, {"minimization stopped - no usable curvature along the search direction:", c});
}

void RunReport::non_finite(int iter, const std::string& what) {
  // Names the iteration and the non-finite value in one failure message.
  fail(io_, {"*** Error: at iteration", iter,
             what + ": the computation did not stay finite; the run stops before writing it"});
}

}  // namespace vqn2di
