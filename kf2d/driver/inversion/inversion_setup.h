#pragma once
// The preparation of an inversion (NEXEC = 2) in the run sequence: the
// inversion control with its checks and settings echo, then, after the edge
// layerings, the starting parameters and the observed data.

#include "kf2d/driver/run_context.h"

namespace kf2d {

// How the control step of an inversion ends.
enum class ControlStep {
  Ready,        // media built, settings listed: the run goes on
  RowsWritten,  // IGEN = 2: i2prts written, the run ends normally
  Failed,       // IFAIL = 1: a check failed, its message is written; the run ends
};

// read_control; check_subsets when MAXIT > 1; the settings echo unless the
// run ends here.  Sets MAXIT and IFAIL of the run.
ControlStep prepare_inversion(RunContext& ctx);

// P(n) = -log10 SIGM(n) and P0(n) = P(n) for the free media, then read_data:
// the observed data, and the receivers and frequencies of the run narrowed
// to those of the data.
void prepare_data(RunContext& ctx);

}  // namespace kf2d
