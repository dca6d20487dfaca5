#pragma once
// The input listing in ot2dmt (unit 9): the echo of the deck header, the
// NODEZ error record, the geometry echo, the code map and the listing of the
// edge layerings.

#include "kf2d/numerics/model.h"
#include "textio/units.h"

namespace kf2d {

// Title, mode line, counts and NEXEC line.
void echo_deck_header(textio::Units& units, const MeshModel& m);

// When NODEZ (air rows included) exceeds IPZ, writes the error record and
// the line naming the limit, the value, the deck and the option --large to
// the listing and the console, and returns false.  With `large` (--large)
// NODEZ has no limit.
bool nodez_within_limit(textio::Units& units, const MeshModel& m, bool large);

// Resistivities, frequencies, widths, heights (air rows first) and receivers.
void echo_geometry(textio::Units& units, const MeshModel& m);

// The code map: the mesh turned a quarter turn, at most 43 earth rows.
void write_code_map(textio::Units& units, const MeshModel& m);

// Heading, interface depths (when there is more than one layer) and layer
// resistivities of the left and then the right edge layering.
void write_edge_layerings(textio::Units& units, const EdgeLayerings& e);

}  // namespace kf2d
