/*
 * Runs the inversion as Gauss-Newton steps with a backtracking line search. Each outer iteration
 * reports the accepted model and runs the stop tests. It then solves the normal equations for a
 * step dm by preconditioned conjugate gradients and tries lengths alf along dm until the
 * sufficient-decrease test passes. OptimiserProblem evaluates models and supplies the gradient and
 * the preconditioner, NormalEquations supplies the normal-matrix products, and LoopObserver
 * receives every event. In run_gauss_newton, GaussNewtonLoop plays both problem roles and
 * RunReport is the observer.
 */
#include "vqn2di/driver/gauss_newton.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <optional>
#include <string>

#include "checks/ranges.h"
#include "vqn2di/driver/nlcg_report.h"
#include "vqn2di/numerics/jacobian.h"
#include "vqn2di/numerics/normal_cg.h"

namespace vqn2di {

namespace {

// The step of one accepted model: dm and the slope of S along it.
struct Step {
  RVector dm;
  // The gradient dotted with dm; it must be negative for dm to lower S, and it scales the
  // sufficient-decrease test.
  double slope = 0.0;
  NormalCgResult cg;
};

// dm from the normal equations at the last evaluated model, preconditioned
// with the NLCG loop's preconditioner.
Step gauss_newton_step(const GaussNewtonSettings& gn, OptimiserProblem& pb, NormalEquations& ne,
                       int nparam) {
  const RVector& g = pb.gradient();
  std::vector<double> b(static_cast<size_t>(nparam)), x;
  // The right-hand side is minus half the gradient, in double precision and 0-based; normal_cg
  // solves into x.
  for (int k = 1; k <= nparam; ++k) b[static_cast<size_t>(k - 1)] = -0.5 * double(g(k));
  RVector rf(nparam), zf(nparam);
  // Copies r into the 1-based float vector that the loop's preconditioner takes, and copies the
  // result back; every solver call reuses rf and zf.
  const NormalPreconditioner precondition = [&](const std::vector<double>& r,
                                                std::vector<double>& z) {
    for (int k = 1; k <= nparam; ++k) rf(k) = float(r[static_cast<size_t>(k - 1)]);
    pb.precondition(rf, zf);
    z.resize(r.size());
    for (int k = 1; k <= nparam; ++k) z[static_cast<size_t>(k - 1)] = zf(k);
  };
  const NormalProduct product = [&](const std::vector<double>& v, std::vector<double>& out) {
    return ne.normal_product(v, out);
  };
  Step s;
  s.cg = normal_cg(product, precondition, b, x, gn.max_inner, gn.forcing);
  s.dm.assign(nparam, 0.0f);
  for (int k = 1; k <= nparam; ++k) {
    s.dm(k) = float(x[static_cast<size_t>(k - 1)]);
    // The slope uses dm after rounding to float, which is the step actually applied.
    s.slope += double(g(k)) * double(s.dm(k));
  }
  return s;
}

// The first trial's length: 1, or less so that no ln rho moves by more
// than max_log_step.
float first_length(const GaussNewtonSettings& gn, const RVector& dm) {
  float largest = 0.0f;
  for (int k = 1; k <= dm.size(); ++k) largest = std::max(largest, std::fabs(dm(k)));
  // For example, a max_log_step of 2 and a largest |dm(k)| of 4 give 0.5, while a largest of 1.5
  // gives 1.
  return largest > gn.max_log_step ? gn.max_log_step / largest : 1.0f;
}

// The next, shorter trial after the trial at alf with objective S failed:
// the minimum of the quadratic through S0, the slope and S, kept within a
// tenth and a half of alf.
float shorter(float alf, double S0, double slope, float S) {
  // A non-finite objective gives no curvature, so the length is simply halved.
  if (!std::isfinite(S)) return 0.5f * alf;
  // curv is the excess of S over the linear model, and the parabola through it has its minimum at
  // -slope alf^2/(2 curv). With alf 1, S0 10 and slope -4, an S of 20 gives curv 14 and a about
  // 0.143; an S of 9 gives 0.667, which is clamped to 0.5.
  const double curv = double(S) - S0 - slope * alf;
  const double a = curv > 0.0 ? -slope * alf * alf / (2.0 * curv) : 0.5 * alf;
  return float(std::clamp(a, 0.1 * alf, 0.5 * alf));
}

void note_step(std::ostream& notes, int iter, const Step& s, float alf) {
  notes << "vqn2di: Gauss-Newton step " << iter << ": " << s.cg.iterations
        << " conjugate-gradient iterations, relative residual " << std::setprecision(3)
        << s.cg.residual << ", first trial at length " << alf << std::defaultfloat << "\n";
}

}  // namespace

LoopEnd optimise_gauss_newton(const LoopSettings& s, const GaussNewtonSettings& gn,
                              OptimiserProblem& pb, NormalEquations& ne, LoopObserver& obs,
                              std::ostream& notes) {
  int iter = 0;
  AcceptedTrail trail;
  History history;
  obs.trial(0, 0);
  // The starting model is evaluated as iteration 0, trial 0, and is treated as accepted.
  Objective obj = pb.evaluate(0, 0);
  for (;;) {
    if (auto bad = non_finite_accepted(obj, pb)) {
      obs.non_finite(iter, *bad);
      return LoopEnd::NonFinite;
    }
    float rms = 0.0f;
    if (!tell_accepted(s, obs, iter, obj, trail, rms)) return LoopEnd::NameFailed;
    // tell_accepted supplies rms; together with S and the history of earlier iterations it feeds
    // the stop tests.
    const StopFlags stop = stop_tests(history, obj.S, rms, iter, s.maxit, s.errtrm);
    if (stop.any()) {
      obs.stopped(stop);
      return LoopEnd::Stopped;
    }

    const Step step = gauss_newton_step(gn, pb, ne, s.nparam);
    if (!step.cg.ok || !std::isfinite(step.slope)) {
      obs.non_finite(iter, "the Gauss-Newton step (" + std::to_string(step.cg.iterations) +
                               " conjugate-gradient iterations) is " +
                               checks::value_text(float(step.slope)) + " along the gradient");
      return LoopEnd::NonFinite;
    }
    if (auto bad = non_finite_parameter("the Gauss-Newton step", step.dm)) {
      obs.non_finite(iter, *bad);
      return LoopEnd::NonFinite;
    }
    // Non-finite slopes have already returned, so this catches a slope of zero or above: dm cannot
    // lower S, and the loop ends without a line search.
    if (!(step.slope < 0.0)) return LoopEnd::NoDescent;

    float alf = first_length(gn, step.dm);
    note_step(notes, iter + 1, step, alf);
    const double S0 = obj.S;
    // Keeps the current model as the start that each trial length is measured from.
    pb.keep_start();
    obs.new_direction(alf);
    pb.set_step(alf, step.dm);
    ++iter;
    for (int nls = 0;;) {
      obs.trial(iter, nls);
      obj = pb.evaluate(iter, nls);
      ++nls;
      obs.trial_objective(obj);
      // Sufficient decrease: with S0 10, slope -4, alf 1 and sufficient 1e-4, a trial passes when
      // S is at most 9.9996; a non-finite S always fails.
      if (std::isfinite(obj.S) && double(obj.S) <= S0 + double(gn.sufficient) * alf * step.slope)
        break;
      // nls counts the trials evaluated so far, so max_trials + 1 trials run before giving up;
      // with max_trials 3, the fourth failure ends the search.
      if (nls > gn.max_trials) {
        // No trial lowers S: back to the last accepted model, whose files
        // are written, and stop there.
        pb.set_step(0.0f, step.dm);
        obs.trial(iter, nls);
        pb.evaluate(iter, nls);
        StopFlags end;
        end.converged = true;
        obs.stopped(end);
        return LoopEnd::Stopped;
      }
      alf = shorter(alf, S0, step.slope, obj.S);
      obs.next_trial(alf, 0.0f);
      pb.set_step(alf, step.dm);
    }
  }
}

void GaussNewtonLoop::set_step(float alf, const RVector& p) {
  // Writes the model at length alf along p from m0_ into the run's model, through params_.
  params_.scatter_step(m0_, alf, p, c_.model);
}

bool GaussNewtonLoop::normal_product(const std::vector<double>& v, std::vector<double>& out) {
  // The notices the product leaves in notes_ are written out after every call, whether or not it
  // succeeded, and the result goes back to normal_cg.
  const bool ok = vqn2di::normal_product(problem(), v, c_.eval, work_, notes_, c_.pool, out);
  write_notices(io_, notes_);
  return ok;
}

LoopEnd run_gauss_newton(RunIo& io, const LoopSettings& settings, GaussNewtonLoop& problem,
                         std::ostream& err) {
  // RunReport is the observer; the loop object serves as both OptimiserProblem and
  // NormalEquations, with default Gauss-Newton settings and notes sent to err.
  RunReport report(io, problem, settings, err);
  return optimise_gauss_newton(settings, GaussNewtonSettings{}, problem, problem, report, err);
}

}  // namespace vqn2di
