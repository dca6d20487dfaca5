#pragma once
// Deck processing: node coordinates and air rows (mesh_geometry), and the
// code table that turns resistivity codes into conductivities, depths and
// the air/sea counts under each node column (code_table).  Pure
// computation; the driver reads the deck and writes the echo and code map.

#include <optional>

#include "kf2d/numerics/model.h"

namespace kf2d {

// Sets Y (0 at column NREF), the air heights DZ(1..NAIR) growing upwards
// from DZ(NSURF) so that they add up to half the mesh width, and the air
// codes of rows 1..NAIR.  Needs NODEY, DY, DZ (metres), NREF, NAIR, NSURF.
// Returns the growth ratio of the air rows (1.0 when there are none).
float mesh_geometry(MeshModel& m);

// A sub-triangle whose code refers to a resistivity the deck never set
// (index above NRES and not the sea-water index).
struct UnsetCode {
  int k = 0, t = 0, j = 0;
  char code = ' ';
  int index = 0;
};

// Sets ICODE, RES (as conductivities), SIGE, Z and KTOP.  Returns the first
// sub-triangle (element rows from the top, then columns from the left, then
// t = 1..4) whose code index is above NRES and is not the sea-water index,
// if any; such a sub-triangle gets the unset table value 0.0 as its
// conductivity, and the driver is expected to reject the deck.
std::optional<UnsetCode> code_table(MeshModel& m);

}  // namespace kf2d
