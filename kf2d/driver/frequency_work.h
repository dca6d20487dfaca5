#pragma once
// The tables of the frequency loop when the frequencies are solved on the
// workers of a pool: what each worker reuses from pass to pass, and what
// each frequency leaves for the listing, the misfit and the normal
// equations, which take the frequencies in order afterwards.

#include <array>
#include <vector>

#include "kf2d/numerics/forward.h"
#include "kf2d/numerics/normal_equations.h"
#include "kf2d/numerics/receivers.h"
#include "kf2d/numerics/sensitivities.h"

namespace kf2d {

// A worker's tables, sized on its first pass and reused afterwards.
struct WorkerTables {
  ForwardWork forward;  // the mode pass being solved and its receivers
  Sensitivities sens;   // Jacobian rows of the pass
};

// What one mode pass leaves.
struct PassResult {
  int IDX = 0;  // mode solved: 2 TE, 3 TM
  float left_RHA = 0.0f, left_PHA = 0.0f, right_RHA = 0.0f, right_PHA = 0.0f;  // edge layerings
  std::vector<ReceiverRecord> records;  // field-table records (MAXIT = 1)
  std::vector<double> RESID;            // residuals (inversion)
  int NR = 0;
  bool has_rows = false;    // the sensitivities were formed
  bool rows_match = true;   // the residuals match the rows of the sensitivities
  PassRows rows;            // what the pass adds to the normal equations
};

struct FrequencyResult {
  std::array<PassResult, 2> passes;  // IPASS = 1, 2
};

struct FrequencyWork {
  std::vector<WorkerTables> workers;          // one per worker of the pool
  std::vector<FrequencyResult> frequencies;   // IF = 1..NFREQ at [IF - 1]
};

}  // namespace kf2d
