#pragma once
// Snapshot files KFITERnnn.RIT: one per accepted model of an inversion,
// with the parameter rows, the resistivities of all media and the response
// tables of the model.

#include <string>

#include "kf2d/driver/formats/response_tables.h"
#include "kf2d/numerics/control.h"
#include "kf2d/numerics/media.h"
#include "textio/units.h"

namespace kf2d {

// "KFITER" + ITER - 1 in three digits (leading zeros) + ".RIT"; numbers
// above 999 take as many digits as they need.
std::string snapshot_name(int ITER);

// Writes the snapshot of the model accepted at iteration ITER (unit 89,
// closed again): rows and media (free media at SIGM, fixed ones at RHOM),
// then the response tables.
void write_snapshot(textio::Units& units, int ITER, const ParameterRows& rows, const Media& md,
                    const TableView& tables);

}  // namespace kf2d
