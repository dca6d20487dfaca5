#pragma once
// The inversion control file i2mtpr: settings, parameter rows (listed or
// generated) with the media list, and explicit starting resistivities; the
// check of the data subsets against the modes solved; the settings echo in
// the listing.  The media over the mesh are built by the inversion set-up
// (driver/inversion/inversion_setup.h), which reads the file through these.

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"
#include "textio/units.h"

namespace kf2d {

struct ControlOutcome {
  int IGEN = 0;   // 2: the rows have been generated and the run ends
  int IFAIL = 0;  // 1: a starting-value record does not match its row
};

// Opens i2mtpr (unit 13) and reads records 1 to 9: the settings, the
// parameter rows (listed, or generated: with IGEN = 2 it returns after
// writing i2prts) and the media list with the media's classes.  PMIN and
// PMAX become log10 of ohm-m.  Unit 13 stays open for the starting values.
// Values that would reach outside the mesh or the tables throw InputError.
ControlOutcome read_control(textio::Units& units, MeshModel& m, InversionControl& c,
                            ParameterRows& rows, Media& md);

// Records 10 and 11 (ISTRT != 0): explicit starting resistivities, pair i
// matched to parameter row i, as conductivities in RHOM of the media they
// give.  A pair that does not match its row writes its message and the
// reading goes on.  Returns IFAIL (1 after a mismatch).
int read_starting_values(textio::Units& units, const MeshModel& m, const ParameterRows& rows,
                         Media& md);

// Closes unit 13 after the last record read.
void close_control(textio::Units& units);

// Compares the data subsets asked for with the modes of the deck's IDX;
// writes at most one message (listing, then console) and returns IFAIL = 1
// with it, else 0.
int check_subsets(textio::Units& units, int IDX, const InversionControl& c);

// The settings echo in the listing: the number of free media, and when the
// run iterates (MAXIT > 1) the iteration settings, data subsets and stations.
void write_inversion_settings(textio::Units& units, const InversionControl& c, int NMED);

}  // namespace kf2d
