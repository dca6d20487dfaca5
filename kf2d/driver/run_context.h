#pragma once
// The run context of kf2d: plain structs, one per owner, created once by
// run() and passed by reference to the routines that read or fill them.

#include "cmdline/options.h"
#include "kf2d/driver/frequency_work.h"
#include "kf2d/driver/inversion/iteration_state.h"
#include "kf2d/driver/formats/start_stop_log.h"
#include "kf2d/numerics/control.h"
#include "kf2d/numerics/forward.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"
#include "kf2d/numerics/observed.h"
#include "parallel/pool.h"
#include "textio/units.h"

namespace kf2d {

// Settings and counters of the run sequence.
struct RunSettings {
  int IDX0 = 0;   // deck mode, saved before the first pass
  int NPASS = 1;  // mode passes per frequency
  int IPASS = 0;  // current pass
  int IF = 0;     // current frequency
  int ITER = 1;   // iteration counter
  int MAXIT = 1;  // iterations: 1 unless an inversion reads it from i2mtpr
  int NEDWN = 1;  // acceptance flag of the current model
  int IFAIL = 0;  // stop flag of the inversion-control checks
};

struct RunContext {
  cmdline::Options options;  // the command line's options (--large, --threads)
  textio::Units units;
  StartStopLog log;
  RunSettings run;
  MeshModel model;
  EdgeLayerings edges;
  InversionControl control;
  ParameterRows rows;
  Media media;
  ObservedData observed;
  Responses responses;
  FrequencyWork frequencies;  // the workers' tables and what each frequency leaves
  NormalEquations normal;
  IterationState iteration;  // misfit and accepted model of the iteration
  parallel::Pool pool;        // workers of the frequencies (one unless run() sets more)
};

}  // namespace kf2d
