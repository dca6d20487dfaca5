#pragma once
// The six tables "OBSERVED AND COMPUTED MT RESPONSES": per data subset
// chosen in i2mtpr, every used frequency of every inverted station with the
// observed value, its error, the computed value and the misfit.  Written to
// the listing after an inversion and to every snapshot file.

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/model.h"
#include "kf2d/numerics/observed.h"
#include "textio/units.h"

namespace kf2d {

// What the tables show.
struct TableView {
  const MeshModel& m;           // IRC, Y and FREQ after the data were read
  const InversionControl& ctl;  // NIOP
  const ObservedData& obs;
  const Responses& resp;
  // False when no model has been evaluated (an inversion with MAXIT <= 0):
  // the records then end after the error column, with no computed value
  // and no misfit.
  bool computed = true;
};

// The heading and the tables of the subsets with NIOP = 1, to `unit`.
void write_tables(textio::Units& units, int unit, const TableView& v);

}  // namespace kf2d
