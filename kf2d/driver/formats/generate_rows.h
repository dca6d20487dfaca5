#pragma once
// Generated parameter rows: the media of the first row and the first earth
// row of every other row are given, and each deeper row is built from the
// one above by widening its media with depth, staggering the middle.  The
// result is written to i2prts in the form of an inversion control file
// whose rows are listed (IGEN = 0).

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"
#include "textio/units.h"

namespace kf2d {

// Bounds and centre of the generation.
struct RowGeneration {
  int ICMIN = 1;        // leftmost element column a generated medium may start at
  int ICMAX = 1;        // no division boundary moves right of this node column
  float YMID = 0.0f;    // middle between the deck's first and last receiver
  float WFAC = 0.0f;    // width of a medium in units of its depth
};

// Builds row ib (ib >= 2; NERP(ib) set) from row ib - 1: the divisions next
// to the middle are widened away from it until each is at least WFAC times
// its depth (or slant distance from the outermost receiver) wide, outer
// divisions that would pass ICMIN are dropped, and the row is kept at least
// as wide as the one above.  sgn (-1 for row 2, then alternately +1, -1)
// moves the middle division.  Sets NPPR(ib), ICOL(., ib) with the end mark,
// ICEND(ib).  Throws InputError when the middle division does not leave at
// least one division on either side, or when a division comes out empty.
void generate_row(const MeshModel& m, const RowGeneration& g, int sgn, ParameterRows& rows, int ib);

// Reads the generation records from unit 13 (after records 1 to 6 of
// i2mtpr), writes i2prts on unit 14 and fills the rows, the media list (every
// medium free with class 1, label = list number), NCLS = 1 and WCLS(1) = 1.
// NPROW of `rows` is set and the row tables sized on entry.
void generate_rows(textio::Units& units, const MeshModel& m, InversionControl& c, ParameterRows& rows,
                   Media& md);

}  // namespace kf2d
