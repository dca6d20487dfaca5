#pragma once
// The Marquardt iteration of an inversion over the inversion control, the
// normal equations and the media: the verdict on each model evaluated
// (accepted, or rejected with the Marquardt factor doubled, or rejected for
// good), the end test, the damped step with its limits, and the model the
// media give.  No file I/O: the driver writes the snapshots and the logs and
// keeps the scratch copy of the normal equations around these.

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"

namespace kf2d {

// The loop ends at a rejection when the Marquardt factor exceeds this.
inline constexpr float FMRQ_LIMIT = 40.0f;
// A parameter may not fall more than this many decades below PREF.
inline constexpr float DECADES_BELOW_PREF = 3.0f;

enum class Verdict {
  Accepted,  // P0 = P: the model is the last accepted one
  Rejected,  // P = P0 and FMRQ doubled: the step is taken again, more damped
  GiveUp,    // P = P0, FMRQ already beyond FMRQ_LIMIT: the loop ends
};

// The verdict on the model just evaluated (`accepted`: NEDWN = 1), applied
// to the parameters and the Marquardt factor.
Verdict judge_model(bool accepted, InversionControl& ctl, Media& md);

// The loop ends once the misfit of the model kept reaches DESRMS or the
// iteration ITER is the last (MAXIT).
bool loop_ends(float RMSERR, const InversionControl& ctl, int ITER, int MAXIT);

// The damped step of the accepted model, (FMRQ + DAMP) with the class
// weights WF, left in GNM(n, 0).
void solve_step(const InversionControl& ctl, const Media& md, NormalEquations& ne);

// Limits of the step GNM(n, 0) and the new parameters P, SIGM.
void update_parameters(const InversionControl& ctl, const NormalEquations& ne, Media& md);

// SIGE of every sub-triangle of a free medium from SIGM, then the layer
// resistivities of both edge layerings from SIGE.
void refresh_model(const Media& md, MeshModel& m, EdgeLayerings& edges);

// The last accepted model as the media's conductivities: SIGM(n) from
// P0(n), and RHOM of its place in the full list.
void keep_accepted_model(Media& md);

}  // namespace kf2d
