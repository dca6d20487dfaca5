#pragma once
// The files sensitivity.txt and sensitivity_rss.txt of --sensitivity: the
// sensitivities of every free medium of the final model of an inversion.

#include "kf2d/driver/run_context.h"

namespace kf2d {

// Solves every pass of every frequency of the model in the context (the
// last accepted model, after the final outputs) with its sensitivities, on
// the workers of the pool, and writes sensitivity.txt in the working
// directory: one line "medium value" per free medium, in list order.  The
// frequencies are added in order, so the file does not depend on the number
// of workers.  Touches no other file and no table of the run's outputs.
void write_sensitivity(RunContext& ctx);

}  // namespace kf2d
