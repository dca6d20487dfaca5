#pragma once
// Checks that keep the parameter rows of an inversion inside the mesh: every
// row starts below the one above it, every medium is a non-empty rectangle of
// whole elements inside the earth part of the mesh, and media of a row do
// not overlap.  A failed check throws InputError naming the file, the row
// and the value, before any table is indexed with it.

#include <string>

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/model.h"

namespace kf2d {

// Number of earth element rows of the mesh (rows below the air).
int earth_rows(const MeshModel& m);

// `where` starts every message, e.g. "i2mtpr: parameter row 3".
// NERP(ib): inside the earth rows and below NERP(ib - 1).
void check_row_start(const MeshModel& m, const ParameterRows& rows, int ib, const std::string& where);
// NPPR(ib) before the columns are read: 1..NODEY - 1.
void check_media_count(const MeshModel& m, int nppr, const std::string& where);
// ICOL(1..NPPR(ib), ib) increasing inside the element columns, ICEND(ib)
// at or right of the last start and inside the mesh.
void check_row_columns(const MeshModel& m, const ParameterRows& rows, int ib, const std::string& where);
// NERPEND at or below NERP(NPROW) and inside the earth rows.
void check_rows_end(const MeshModel& m, const ParameterRows& rows, const std::string& file);

}  // namespace kf2d
