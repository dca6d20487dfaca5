#pragma once
// What an inversion writes of its last accepted model: the report "FINAL
// RESISTIVITIES OF ALL MEDIA, EXCEPT AIR" in the listing and the response
// file pt2dmt.

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"
#include "textio/units.h"

namespace kf2d {

// The report "FINAL RESISTIVITIES OF ALL MEDIA, EXCEPT AIR" (unit 9).
void write_final_report(textio::Units& units, const MeshModel& m, const ParameterRows& rows,
                        const Media& md);

// pt2dmt (unit 11): receivers, coordinates and the responses per frequency.
void write_response_file(textio::Units& units, const MeshModel& m, const Responses& resp);

}  // namespace kf2d
