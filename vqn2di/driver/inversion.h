#pragma once
// The inversion loop of a run as the command line asks for it: over the
// model alone (the specified loop), with the static-shift factors as
// unknowns too (--static-shift invert, shift_loop.h), and with tau fixed or
// lowered during the run (--tau auto, tau_schedule.h); or by Gauss-Newton
// steps (--optimiser gauss-newton, gauss_newton.h).

#include "vqn2di/driver/context.h"
#include "vqn2di/driver/io.h"
#include "vqn2di/driver/nlcg.h"

namespace vqn2di {

LoopEnd run_inversion(RunIo& io, RunContext& context);

}  // namespace vqn2di
