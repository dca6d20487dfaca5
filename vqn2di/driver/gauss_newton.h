#pragma once
// The Gauss-Newton inversion loop of vqn2di (--optimiser gauss-newton): at
// each accepted model the step dm solves (J^T W J + tau R + tauc F) dm = -g/2
// approximately by preconditioned conjugate gradients, each product with the
// matrix one J v and one J^T u from the evaluation's recorded fields (with
// --solver direct-kept, on every period's kept factorisation: no factoring
// inside the inner iteration); the step is then tried from its full length
// (at most max_log_step in any ln rho) and shortened until S falls.  The
// objective, the preconditioner, the stop tests and every report and output
// file are those of the NLCG loop (nlcg.h), so the run's files read the same.

#include <iostream>
#include <ostream>
#include <vector>

#include "vqn2di/driver/loop_problem.h"
#include "vqn2di/driver/nlcg.h"

namespace vqn2di {

// The normal equations at the last evaluated model.
class NormalEquations {
 public:
  virtual ~NormalEquations() = default;
  // out = (J^T W J + tau R + tauc F) v, half the Gauss-Newton Hessian of S;
  // false when the evaluation's records are missing.
  virtual bool normal_product(const std::vector<double>& v, std::vector<double>& out) = 0;
};

struct GaussNewtonSettings {
  int max_inner = 20;          // conjugate-gradient iterations of one step
  double forcing = 0.3;        // relative residual that ends them sooner
  float max_log_step = 4.6f;   // largest change of any ln rho in one step (x100)
  int max_trials = 5;          // shortened trials of a step before the loop ends
  float sufficient = 1.0e-4f;  // S must fall by this fraction of the linear prediction
};

// Runs the loop from the current model until it ends: iteration 0 is the
// current model, then one accepted model a step.  A step along which no
// trial lowers S within max_trials ends the loop as converged, with the
// last accepted model evaluated again (its files are written already).
// `notes` gets one line a step: the inner iterations, their residual and
// the step length.
LoopEnd optimise_gauss_newton(const LoopSettings& settings, const GaussNewtonSettings& gn,
                              OptimiserProblem& problem, NormalEquations& normal, LoopObserver& obs,
                              std::ostream& notes);

// The numerics of a run with the normal equations of its evaluations.
class GaussNewtonLoop : public NumericsLoop, public NormalEquations {
 public:
  GaussNewtonLoop(RunIo& io, RunContext& context) : NumericsLoop(io, context) {}
  // The trial model alone (no perturbation solve ahead: the step needs no
  // slope or curvature along it).
  void set_step(float alf, const RVector& p) override;
  bool normal_product(const std::vector<double>& v, std::vector<double>& out) override;
};

// The loop over a run's numerics, reported as run_nlcg reports (the error
// stream `err` also gets the notes of the steps).
LoopEnd run_gauss_newton(RunIo& io, const LoopSettings& settings, GaussNewtonLoop& problem,
                         std::ostream& err = std::cerr);

}  // namespace vqn2di
