#pragma once
// The damped least-squares iteration of an inversion, as the driver's loop
// over iterations, frequencies and mode passes calls it: the preparation
// after the data are read, the work after each pass (misfit, sensitivities,
// normal equations), the end of each iteration and the final outputs.  The
// Marquardt verdict, the damped step and the model refresh are numerics
// (kf2d/numerics/marquardt.h); this file orders them with the files around
// them (snapshots, the scratch copy of the normal equations on unit 12, the
// final report, tables, new deck and pt2dmt in driver/formats).

#include <vector>

#include "kf2d/driver/frequency_work.h"
#include "kf2d/driver/run_context.h"
#include "kf2d/numerics/forward.h"
#include "kf2d/numerics/normal_equations.h"

namespace kf2d {

// After the data are read (NRC, NFREQ final): sizes the misfit, the saved
// responses and the normal equations.  Throws InputError when no datum
// passes its threshold and a model is to be evaluated (MAXIT >= 1).
void prepare_iteration(RunContext& ctx);

// Start of an iteration: the record "START" to unit 2 at the first
// iteration of an inversion, and NEDWN = 1.
void begin_iteration(RunContext& ctx);

// After a pass of an inversion, in pass order: the misfit of its residuals;
// returns true when the model may still be accepted and another iteration
// follows, so that the pass's rows join the normal equations.  Throws
// InputError when those rows do not match the residuals.
bool after_pass(RunContext& ctx, const PassIndex& pi, const PassResult& r);

// After the misfit of every pass: the rows of the counted passes (in pass
// order) join the normal equations, as if each had been added after its
// misfit: GNM reset when the first pass of the first frequency counts, the
// matrix columns on the workers of the pool (each column takes the passes
// in order), GNORM when the last pass of the last frequency counts, and the
// right-hand side.
void add_counted_rows(const std::vector<PassIndex>& counted, const FrequencyWork& fw,
                      parallel::Pool& pool, NormalEquations& ne);

// Acceptance or rejection of the model just evaluated (ITER > 1 may have
// cleared NEDWN): the snapshot of an accepted model, the verdict, and the
// misfit, responses and normal equations kept or restored to match.
// Returns true when the loop ends here.
bool conclude_model(RunContext& ctx);

// End of an iteration after the last pass: acceptance, then (unless the
// loop ends) the damped step, its check, the parameter update and the model
// refresh.  Returns true when the loop ends here.
bool end_iteration(RunContext& ctx);

// After the loop: the last accepted model in SIGM, RHOM and SIGE, the final
// resistivity report, in2dbn (IOUT 2 or 3), the tables (IOUT 1 or 3) and
// pt2dmt.
void final_outputs(RunContext& ctx);

}  // namespace kf2d
