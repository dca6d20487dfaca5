#pragma once
// What vqn2di leaves for every accepted iteration: a line of the iteration
// rms log and an iteration model file named after the model file.

#include "vqn2di/driver/io.h"
#include "vqn2di/numerics/data_tables.h"
#include "vqn2di/numerics/evaluation.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

inline constexpr int kRmsLogUnit = 90;
inline constexpr int kIterationUnit = 30;

// The misfit figures of an accepted iteration (0 for the previous ones of
// iteration 0).
struct AcceptedIteration {
  int iter = 0;
  float rms = 0.0f;
  float chi = 0.0f;
  float rmsprev = 0.0f;
  float chiprev = 0.0f;
};

// One line of zhb_ITER_rms.log (unit 90).
void write_rms_line(RunIo& io, const AcceptedIteration& it, float chi2des);

// Writes the iteration file of an accepted model.  Returns 0, or -1 after
// "Error generating iteration file name" when the model file name holds no
// ".mod" after its first character.
int write_iteration_file(RunIo& io, const Settings& settings, const Grid& grid, const Model& model,
                         const DataTables& data, const Evaluation& eval,
                         const AcceptedIteration& it);

}  // namespace vqn2di
