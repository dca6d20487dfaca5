#pragma once
// The smoothing weight chosen during the run (--tau auto).  The loop runs in
// stages of one tau each, from the parameter file's tau (the largest) down:
// a stage ends when the rms reaches the target (the run ends there: the
// model is the smoothest of the schedule that fits), when the target is out
// of reach at that tau (an accepted update lowers the rms by less than 1 %,
// or at its pace the iterations left would not reach the target), or when
// the loop
// stops on its own tests (converged, diverged) or finds no descent or no
// curvature along a new direction.  Then tau is divided by the
// factor and the loop goes on from the last accepted model, its iterations
// numbered on from the last stage's (iteration 0 of a later stage, the same
// model, is not accepted again).  The limit of iterations (maxit) counts
// them all; tau is lowered at most kTauStages - 1 times.  Each stage's tau,
// its updates and its rms go to the screen and the log; the final tau to the
// error stream.

#include <iostream>
#include <ostream>

#include "vqn2di/driver/nlcg.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

inline constexpr int kTauStages = 16;

// Whether an accepted update from rms `before` to rms `after`, with `left`
// iterations left in the run, leaves the target out of reach at the
// stage's tau: the rms fell by less than 1 % (or rose), or what remains to
// the target is more than `left` such updates.
bool target_out_of_reach(float before, float after, float errtrm, int left);

// Runs the loop over `problem` in stages of tau (settings.tau is lowered
// as it goes; its final value is the run's).
LoopEnd run_tau_schedule(RunIo& io, const LoopSettings& loop, Settings& settings, float factor,
                         LoopProblem& problem, std::ostream& err = std::cerr);

}  // namespace vqn2di
