#pragma once
// The evaluation of one model inside the iteration loop: every frequency and
// every mode pass, with the listing of a run without iterations.

#include "kf2d/driver/run_context.h"

namespace kf2d {

// For IF = 1..NFREQ: the frequency line (MAXIT = 1), the responses of IF
// cleared, then each mode pass solved with its edge lines (NEXEC = 1, first
// pass), its field-table header (NEXEC = 1 or MAXIT = 1) and its receiver
// records (MAXIT = 1); in an inversion each pass is followed by its misfit
// and, while needed, its sensitivities.
void evaluate_model(RunContext& ctx);

}  // namespace kf2d
