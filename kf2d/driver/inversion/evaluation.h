#pragma once
// The evaluation of one model inside the iteration loop: every frequency and
// every mode pass, with the listing of a run without iterations.

#include "kf2d/driver/run_context.h"

namespace kf2d {

// For IF = 1..NFREQ: the frequency line (MAXIT = 1), the responses of IF
// cleared, then each mode pass solved with its edge lines (NEXEC = 1, first
// pass), its field-table header (NEXEC = 1 or MAXIT = 1) and its receiver
// records (MAXIT = 1); in an inversion each pass is followed by its misfit
// and, while needed, its sensitivities and their share of the normal
// equations.
//
// The frequencies are solved on the workers of ctx.pool, each into its own
// FrequencyResult; the records, the misfit sums and the normal equations
// then take the frequencies and passes in order, so that every file is the
// same for any number of workers.
void evaluate_model(RunContext& ctx);

}  // namespace kf2d
