#pragma once
// The model file of vqn2di: grid, starting resistivities and surface rows,
// read into the TM and/or TE model; the inversion parameters derived from it
// and the optional fixed-parameter file.

#include "vqn2di/driver/io.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

// Limits of the model tables.
inline constexpr int kMaxColumns = 160;
inline constexpr int kMaxRows = 140;
// Number of resistivities in the block table of a model given by blocks.
inline constexpr int kBlockTableSize = 18;

// Reads the model file for TM: grid, rho, itop; prior = rho.
void read_tm_model(RunIo& io, const Settings& settings, Grid& grid, Model& model);

// Reads the model file for TE: grid with the air rows (the eight specified
// ones, or the fine air when the tipper is computed), rho, itop; prior = rho
// (the TE model reads its earth rows from rho).
void read_te_model(RunIo& io, const Settings& settings, Grid& grid, Model& model,
                   AirRows air = AirRows::specified);

// Counts the parameters (nparam), clears fixmask and, when clamping is asked
// for, marks the parameters named in the fixed-parameter file.
void set_up_parameters(RunIo& io, const Settings& settings, const Grid& grid, Model& model);

}  // namespace vqn2di
