#pragma once
// The preparation of an inversion (NEXEC = 2) in the run sequence: the
// inversion control with its checks and settings echo, then, after the edge
// layerings, the starting parameters and the observed data.

#include "kf2d/driver/formats/control.h"
#include "kf2d/driver/run_context.h"

namespace kf2d {

// How the control step of an inversion ends.
enum class ControlStep {
  Ready,        // media built, settings listed: the run goes on
  RowsWritten,  // IGEN = 2: i2prts written, the run ends normally
  Failed,       // IFAIL = 1: a check failed, its message is written; the run ends
};

// The control file and the media of an inversion: read_control, then
// (unless the rows were only generated, IGEN = 2) the media built over the
// mesh (media_build.h) with the explicit starting values read in their
// place, and unit 13 closed: the medium label of every sub-triangle, the
// free media with their weights and reference values, and SIGE of every
// medium's sub-triangles at the medium's conductivity.  IFAIL = 1 after a
// starting value that does not match its row.
ControlOutcome control_and_media(textio::Units& units, MeshModel& m, InversionControl& c,
                                 ParameterRows& rows, Media& md);

// control_and_media; check_subsets when MAXIT > 1; the settings echo unless
// the run ends here.  Sets MAXIT and IFAIL of the run.
ControlStep prepare_inversion(RunContext& ctx);

// P(n) = -log10 SIGM(n) and P0(n) = P(n) for the free media, then read_data:
// the observed data, and the receivers and frequencies of the run narrowed
// to those of the data.
void prepare_data(RunContext& ctx);

}  // namespace kf2d
