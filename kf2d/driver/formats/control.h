#pragma once
// The inversion control file i2mtpr: settings, parameter rows (listed or
// generated), explicit starting resistivities, and the media built from them
// over the mesh; the check of the data subsets against the modes solved; the
// settings echo in the listing.

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"
#include "textio/units.h"

namespace kf2d {

struct ControlOutcome {
  int IGEN = 0;   // 2: the rows have been generated and the run ends
  int IFAIL = 0;  // 1: a starting-value record does not match its row
};

// Reads i2mtpr (unit 13) and builds the parameter rows, the media list, the
// medium label of every sub-triangle, the free media with their weights and
// reference values, and sets SIGE of every medium's sub-triangles to the
// medium's conductivity.  PMIN and PMAX become log10 of ohm-m.  With IGEN = 2
// it returns after writing i2prts, unit 13 still open.  Values that would
// reach outside the mesh or the tables throw InputError.
ControlOutcome read_control(textio::Units& units, MeshModel& m, InversionControl& c,
                            ParameterRows& rows, Media& md);

// Compares the data subsets asked for with the modes of the deck's IDX;
// writes at most one message (listing, then console) and returns IFAIL = 1
// with it, else 0.
int check_subsets(textio::Units& units, int IDX, const InversionControl& c);

// The settings echo in the listing: the number of free media, and when the
// run iterates (MAXIT > 1) the iteration settings, data subsets and stations.
void write_inversion_settings(textio::Units& units, const InversionControl& c, int NMED);

}  // namespace kf2d
