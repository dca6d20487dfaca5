#pragma once
// The model deck in2dmt (unit 8): its records read in the run's order, with
// the checks that keep every value inside the tables sized from it and
// within the ranges of checks/ranges.h.

#include <optional>

#include "kf2d/driver/mesh_build.h"
#include "kf2d/numerics/model.h"
#include "textio/units.h"

namespace kf2d {

// Largest node-column count: a code record holds at most 400 element
// columns, unless --large widens the code records to the mesh.
inline constexpr int kMaxNodeY = 401;
// Largest numbers of frequencies and receivers accepted from a deck (the
// response tables are sized from them).
inline constexpr int kMaxFrequencies = 1000;
inline constexpr int kMaxReceivers = 1000;

// Records 1 to 4: title, control record, RES(1..NRES), FREQ(1..NFREQ).
// Throws InputError for a control value or table entry the run cannot use.
// With `large` (--large) NODEY has no limit.
void read_deck_header(textio::Units& units, MeshModel& m, bool large = false);

// The layout of a code record (in2dmt, in2dbn): "(400A1)", or for a mesh of
// more than 401 node columns (--large) one character per element column.
textio::Layout code_record_layout(int NODEY);

// NAIR (10 air rows when TE is solved), NSURF, and NODEZ with the air rows.
void add_air_rows(MeshModel& m);

// Sizes the mesh tables, then reads records 5 to 7 (widths, heights,
// receivers and NREF) and converts the widths and heights to metres.
void read_deck_mesh(textio::Units& units, MeshModel& m);

// Record 8: four code records per earth element row, top to bottom.
void read_code_rows(textio::Units& units, MeshModel& m);

// Checks of the code table: throws InputError naming the sub-triangle that
// code_table reported as referring to a resistivity the deck never set, or
// a receiver whose column has no ground under its air or sea rows.
void check_code_table(const MeshModel& m, const std::optional<UnsetCode>& unset);

// A console warning for every element column in which a code character
// outside the alphabet, taken as air, lies below ground (under a ground
// sub-triangle of an earlier row, or under the ground top of its own
// element): a blank or a mistyped character deep in the earth.  The listing
// is not touched.  Returns the number of columns warned about.
int warn_air_below_ground(textio::Units& units, const MeshModel& m);

// The deck as a run reads it, with its listing (unit 9), in two steps
// (a run with --large checks its memory between them).  First records 1 to
// 4, the air rows and the header echo; false after the NODEZ error record
// (unit 8 closed, the run ends there).
bool read_deck_start(textio::Units& units, MeshModel& m, bool large);
// Then the mesh, geometry and its echo, the code rows (unit 8 closed), the
// code table and code map, with the checks and the warning above.
void read_deck_rest(textio::Units& units, MeshModel& m);

}  // namespace kf2d
