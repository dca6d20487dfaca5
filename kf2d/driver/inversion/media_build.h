#pragma once
// Media of an inversion built over the mesh: the labels of the sub-triangles,
// the starting conductivities from the model deck, media without ground made
// fixed, the free media with their reference values, and the model set to
// the media's conductivities.  Pure computation; control_and_media
// (inversion_setup.h) calls these in their order around the reading of the
// control file.

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"

namespace kf2d {

// Deck statistics of every medium m = 1..NMEDT, gathered over the earth
// sub-triangles in the order element row, sub-triangle, element column.
struct MediumScan {
  FArray1<float> LOGRES;  // (m) area-weighted mean of log10 of the ground resistivity
  FArray1<int> NGROUND;   // (m) ground sub-triangles (neither air nor sea)
  FArray1<int> NTRI;      // (m) sub-triangles of any code
  FArray1<int> LASTCODE;  // (m) code index of the last sub-triangle met
};

// Sizes MEDL over the mesh and labels the sub-triangles of every medium of
// every row, rows and media in order: medium m gets label m.  The rows must
// lie inside the mesh (see check_parameter_rows).  Returns the number of
// labels given.
int assign_labels(const MeshModel& m, const ParameterRows& rows, Media& md);

// Area-weighted mean of log10 of the resistivity of each medium's ground
// sub-triangles, with the quarter-element areas DY(j) * 0.25 * DZ(k) and the
// deck's SIGE, accumulated in single precision; RHOM(m) = 10^-mean, 1.0 for
// a medium without ground.
MediumScan scan_media(const MeshModel& m, Media& md);

// A medium made only of air and sea sub-triangles becomes fixed, with the
// conductivity of air or sea as its last sub-triangle in the scan is.
void fix_media_without_ground(const MediumScan& scan, Media& md);

// Air and sea sub-triangles leave their media.
void release_air_and_sea(const MeshModel& m, Media& md);

// The free media in list order: position, label, conductivity, class weight
// and reference value (the deck's mean log10 resistivity).  Every class must
// lie within 0..NCLS.
void select_free_media(const MediumScan& scan, const InversionControl& c, Media& md);

// Every sub-triangle of medium m takes the medium's conductivity RHOM(m).
void apply_media(MeshModel& m, const Media& md);

}  // namespace kf2d
