#pragma once
// The scratch copy of the normal equations on unit 12: saved after each
// accepted model of an inversion, read back when the next one is rejected.

#include "kf2d/numerics/media.h"
#include "textio/units.h"

namespace kf2d {

// The NMED + 1 records of GNM on unit 12 (columns 1..NMED, then column 0),
// then the unit is rewound.
void save_normal_equations(textio::Units& units, const NormalEquations& ne);
// Reads the NMED + 1 records of unit 12 back into GNM.
void restore_normal_equations(textio::Units& units, NormalEquations& ne);

}  // namespace kf2d
