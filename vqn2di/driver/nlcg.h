#pragma once
// The nonlinear conjugate-gradient inversion loop of vqn2di: evaluation of
// each trial, line search, acceptance, stop tests and new search
// directions.  The optimiser (optimise) makes the decisions only: it
// reaches the model and the numerics through OptimiserProblem and tells
// what happens to a LoopObserver, which writes the reports and the output
// files (nlcg_report.h).  run_nlcg joins the two for a run, over the real
// evaluation (loop_problem.h) or over an objective chosen by a test.

#include <iostream>
#include <optional>
#include <ostream>
#include <string>

#include "vqn2di/driver/io.h"
#include "vqn2di/driver/nlcg_steps.h"
#include "vqn2di/driver/outputs.h"
#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

// The objective terms of one evaluation.
struct Objective {
  float S1 = 0.0f;  // data misfit
  float S2 = 0.0f;  // model roughness
  float s3 = 0.0f;  // closeness of clamped parameters
  float S = 0.0f;   // total
};

struct SlopeAndCurvature {
  float slope = 0.0f;      // p . g
  float curvature = 0.0f;  // Gauss-Newton curvature of S along p
};

// What the optimiser needs from the model and the numerics.  Warnings of
// the numerics are written by the implementation as they arise.
class OptimiserProblem {
 public:
  virtual ~OptimiserProblem() = default;
  // Evaluates S and its gradient at the current model.
  virtual Objective evaluate(int iter, int nls) = 0;
  // Gradient of the last evaluation (nparam values).
  virtual const RVector& gradient() const = 0;
  // Slope and curvature along p at the last evaluated model.
  virtual SlopeAndCurvature slope_curvature(const RVector& p) = 0;
  // The slope alone (p . g); the same value as slope_curvature's.
  virtual float slope(const RVector& p) { return slope_curvature(p).slope; }
  // h from M h = g (the preconditioner of the last evaluated model).
  virtual void precondition(const RVector& g, RVector& h) = 0;
  // Keeps the parameter cells of the current model as the start m0 of a
  // line search.
  virtual void keep_start() = 0;
  // Sets every parameter cell to m0 exp(alf p(k)).
  virtual void set_step(float alf, const RVector& p) = 0;
  // What of the last evaluation, besides the objective terms, is not finite
  // (a computed response, a model cell, a gradient entry), named with its
  // value; empty when everything is finite.
  virtual std::string non_finite_result() const { return {}; }
};

// The outputs of an accepted model that come from the model and the data.
class IterationOutputs {
 public:
  virtual ~IterationOutputs() = default;
  // Writes the rms misfit of every station for the last evaluation.
  virtual void report_stations(RunIo& io) = 0;
  // Writes the iteration file of the accepted model; 0, or -1 when its name
  // cannot be built (the message is written).
  virtual int write_iteration_file(RunIo& io, const AcceptedIteration& it) = 0;
  // Writes on `err` what the specified reports cannot hold of the stations
  // of the last evaluation (their sites' names); nothing by default.
  virtual void summarise_stations(std::ostream& err) { (void)err; }
};

// A problem of a run: the numerics and the outputs of its accepted models.
class LoopProblem : public OptimiserProblem, public IterationOutputs {};

struct LoopSettings {
  int maxit = 0;
  float errtrm = 0.0f;
  int nparam = 0;
  int ndata = 0;
  float chi2des = 0.0f;
  // The curvature at a line-search trial only when the line search uses it
  // (--line-search lazy): the same decisions, fewer perturbation passes.
  bool lazy_curvature = false;
};

// How the loop ended.
enum class LoopEnd {
  Stopped,     // a stop test (limit, divergence or convergence) ended it
  NoDescent,   // the preconditioned gradient gave no descent direction
  NoCurvature, // no usable curvature along a new direction (message written)
  NameFailed,  // the iteration file name could not be built (message written)
  NonFinite,   // a result was not finite (the observer was told)
};

// What the optimiser tells as it goes, in order.
class LoopObserver {
 public:
  virtual ~LoopObserver() = default;
  // An evaluation of trial nls of iteration iter starts.
  virtual void trial(int iter, int nls) = 0;
  // The objective of a line-search trial (not yet accepted).
  virtual void trial_objective(const Objective& obj) = 0;
  // The trial is rejected; the next one is at step alf (best so far alfbst).
  virtual void next_trial(float alf, float alfbst) = 0;
  // A model is accepted with objective obj; false when its iteration file
  // could not be named.
  virtual bool accepted(const AcceptedIteration& it, const Objective& obj, float chi2des) = 0;
  // The loop ends on a stop test.
  virtual void stopped(const StopFlags& why) = 0;
  // A new direction starts with the step alf.
  virtual void new_direction(float alf) = 0;
  // No usable curvature c along the new direction: the loop ends.
  virtual void no_curvature(float c) = 0;
  // A result of iteration iter is not finite; `what` names it.
  virtual void non_finite(int iter, const std::string& what) = 0;
};

// The rms and chi square of the last accepted model, for the report of the
// next one.
struct AcceptedTrail {
  float rmsprev = 0.0f;
  float chiprev = 0.0f;
};

// Tells obs that the model of iteration iter with objective obj is
// accepted (its rms into rms) and moves the trail on; false when its
// iteration file could not be named.
bool tell_accepted(const LoopSettings& settings, LoopObserver& obs, int iter, const Objective& obj,
                   AcceptedTrail& trail, float& rms);

// The first entry of `v` (one per parameter) that is not finite, named.
std::optional<std::string> non_finite_parameter(const char* what, const RVector& v);

// Everything of the model about to be accepted that goes to the iteration
// file or into the next step (objective terms, gradient, the problem's other
// results): what is not finite, named.
std::optional<std::string> non_finite_accepted(const Objective& obj, const OptimiserProblem& pb);

// Runs the loop's decisions from the current model until it ends.  A model
// to be accepted whose objective terms or other results (non_finite_result)
// are not finite, a preconditioned gradient or a curvature along a new
// direction that is not finite, are told to obs.non_finite and end the
// loop: nothing non-finite is accepted.
LoopEnd optimise(const LoopSettings& settings, OptimiserProblem& problem, LoopObserver& obs);

// Runs the loop from the current model until it ends.  A model to be
// accepted whose objective terms or other results (non_finite_result) are
// not finite, a preconditioned gradient or a curvature along a new direction
// that is not finite, end the run with a message naming it (RunFailed):
// nothing non-finite is written as a result.
// When it ends on a stop test, `err` (the error stream) gets which test
// ended it and the problem's summary of the stations.
LoopEnd run_nlcg(RunIo& io, const LoopSettings& settings, LoopProblem& problem, std::ostream& err = std::cerr);

}  // namespace vqn2di
