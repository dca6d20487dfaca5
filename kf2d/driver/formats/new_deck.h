#pragma once
// The new model deck in2dbn: the mesh, receivers and frequencies of the run
// with every earth sub-triangle coded to the standard resistivity nearest
// to its conductivity, in the format of in2dmt (a forward calculation).

#include "kf2d/numerics/model.h"
#include "textio/units.h"

namespace kf2d {

// Standard resistivity RSTD(i), i = 2..62, in ohm-m: code index c - 1
// stands for RSTD(c).
float standard_resistivity(int i);

// The code character of the standard resistivity nearest to `rho` on a
// logarithmic scale (rho limited to 46400 ohm-m).
char standard_code(float rho);

// Writes in2dbn (unit 14, closed again): the deck's title, IDX0, the mesh,
// NRES = 60 standard resistivities, FREQ(1..NFREQ), the receivers and a
// code for every earth sub-triangle from SIGE; air and sea keep their codes.
void write_new_deck(textio::Units& units, const MeshModel& m, int IDX0);

}  // namespace kf2d
