#pragma once
// The decisions of vqn2di's nonlinear conjugate-gradient loop, free of any
// file or console output: the line-search step with its bracket and its
// quadratic/cubic model of S along the direction, the stop tests of an
// accepted model, and the preconditioned Polak-Ribiere direction update.
// All quantities are single precision, as the loop keeps them.

#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

// Bracket and best trial of the current line search.  Steps are signed: the
// direction is built from +h, so the first step is usually negative.
struct LineSearch {
  int nls = 0;          // trials made in this line search
  bool final = false;   // the next evaluation is accepted as it stands
  float alf = 0.0f;     // step of the current trial
  float alfbst = 0.0f;  // step of the best trial
  float Sbst = 0.0f;    // smallest S found
  // Lower bracket point: step, S, slope and curvature.
  float aL = 0.0f, SL = 0.0f, gL = 0.0f, cL = 0.0f;
  // Upper bracket point (when has_upper): step, S and slope.
  bool has_upper = false;
  float aU = 0.0f, SU = -1.0f, gU = -1.0f;
};

// Starts a line search at the accepted model: S, slope s0 and curvature c0
// along the new direction become the lower point and the best trial (step 0).
void start_line_search(LineSearch& ls, float S, float s0, float c0);

// A curvature the quadratic model can divide by: finite and positive.
bool usable_curvature(float c);

struct TrialDecision {
  bool accept = false;  // the trial just evaluated is accepted
  float next = 0.0f;    // otherwise the step of the next evaluation
  float SN = 0.0f;      // S predicted by the model at its minimum
};

// One line-search step for the trial at ls.alf (ls.nls already counts it)
// with objective S, slope gT and curvature cT.  Updates the best trial and
// the bracket, sets ls.final, and says whether to accept the trial or which
// step to evaluate next (ls.alf is left for the caller to set).  A trial
// whose curvature is not usable (zero, negative or not finite) keeps the
// lower point's earlier curvature, so that no step is ever formed from a
// division by it; a cubic whose minimum cannot be formed (a flat or
// degenerate bracket) is replaced by the bracket's midpoint.  A trial whose
// S or slope is not finite moves nothing and halves the step towards the
// lower point.
TrialDecision line_search_step(LineSearch& ls, float S, float gT, float cT);

// Whether line_search_step for the trial at ls.alf with objective S and
// slope gT would use the trial's curvature: only a trial that becomes the
// lower point while there is no upper point passes its curvature on (to the
// quadratic model of the end test and the next step); once bracketed, the
// cubic model takes S and slopes alone.  When it would not, any value does.
bool needs_curvature(const LineSearch& ls, float S, float gT);

// The last three accepted totals S (-1 while unset).
struct History {
  float Sp1 = -1.0f, Sp2 = -1.0f, Sp3 = -1.0f;
};

struct StopFlags {
  bool limit = false;      // iteration limit reached or rms at/below errtrm
  bool at_maxit = false;   // of the limit: the iteration limit reached
  bool at_target = false;  // of the limit: rms at or below errtrm
  bool diverged = false;   // S grew by more than a tenth of itself
  bool converged = false;  // the last changes are below 0.3 % of S
  bool any() const { return limit || diverged || converged; }
};

// Stop tests of accepted iteration `iter` with total S and misfit rms, then
// shifts S into the history.  The divergence and convergence tests need
// three earlier totals (from iteration 3 on).
StopFlags stop_tests(History& h, float S, float rms, int iter, int maxit, float errtrm);

// Direction state carried from one accepted iteration to the next.
struct Directions {
  float gamma = 0.0f;  // g.h of the previous update, 0 before the first
  RVector pold;        // previous direction (zero before the first)
  RVector gold;        // gradient of the previous update (zero before the first)
  RVector p;           // current direction
};

// Sizes the vectors for nparam parameters, all zero, gamma = 0.
void reset_directions(Directions& d, int nparam);

// New direction at accepted iteration `iter` from the gradient g and the
// preconditioned gradient h: p = h + beta pold with the Polak-Ribiere beta
// (g.h - h.gold) / gamma, restarted (beta = 0) when iter is a multiple of
// nparam or gamma is 0.  Returns false, changing nothing, when g.h <= 0 (or
// is not a number): h gives no descent direction.
bool new_direction(Directions& d, const RVector& g, const RVector& h, int iter, int nparam);

}  // namespace vqn2di
