/*
 * Checks parameter rows against the mesh, whether they were read or generated, and throws
 * InputError with the caller's prefix at the first value that does not fit.
 */
#include "kf2d/driver/formats/parameter_rows.h"

#include "kf2d/driver/formats/input_error.h"

namespace kf2d {

namespace {

std::string range(int lo, int hi) { return std::to_string(lo) + ".." + std::to_string(hi); }

}  // namespace

// The earth element rows are rows NSURF..NODEZ - 1. For example, NODEZ = 60 and NSURF = 11 give
// 49.
int earth_rows(const MeshModel& m) { return m.NODEZ - m.NSURF; }

void check_row_start(const MeshModel& m, const ParameterRows& rows, int ib, const std::string& where) {
  const int nerp = rows.NERP(ib);
  if (nerp < 1 || nerp > earth_rows(m))
    throw InputError(where + ": NERP = " + std::to_string(nerp) +
                     " is not an earth element row of the mesh (" + range(1, earth_rows(m)) + ")");
  // Rows must start strictly deeper than the row above, so a repeated NERP is rejected.
  if (ib > 1 && nerp <= rows.NERP(ib - 1))
    throw InputError(where + ": NERP = " + std::to_string(nerp) +
                     " does not lie below the first row " + std::to_string(rows.NERP(ib - 1)) +
                     " of the parameter row above");
}

void check_media_count(const MeshModel& m, int nppr, const std::string& where) {
  // A row holds at most one medium per element column.
  if (nppr < 1 || nppr > m.NODEY - 1)
    throw InputError(where + ": NPPR = " + std::to_string(nppr) + " media; a row holds " +
                     range(1, m.NODEY - 1) + ", at least one element column each");
}

void check_row_columns(const MeshModel& m, const ParameterRows& rows, int ib, const std::string& where) {
  const int ncol = m.NODEY - 1;
  const int nppr = rows.NPPR(ib);
  for (int i = 1; i <= nppr; ++i) {
    const int c = rows.ICOL(i, ib);
    if (c < 1 || c > ncol)
      throw InputError(where + ": medium " + std::to_string(i) + " starts at column ICOL = " +
                       std::to_string(c) + ", outside the element columns " + range(1, ncol));
    // Start columns must increase strictly, so two media never share a start.
    if (i > 1 && c <= rows.ICOL(i - 1, ib))
      throw InputError(where + ": medium " + std::to_string(i) + " starts at column ICOL = " +
                       std::to_string(c) + ", not right of the start " +
                       std::to_string(rows.ICOL(i - 1, ib)) + " of medium " + std::to_string(i - 1) +
                       " (media must be side by side, left to right)");
  }
  const int icend = rows.ICEND(ib);
  // ICEND must not lie left of the last start, so the last medium has at least one column.
  if (icend < rows.ICOL(nppr, ib) || icend > ncol)
    throw InputError(where + ": ICEND = " + std::to_string(icend) + " must lie in " +
                     range(rows.ICOL(nppr, ib), ncol) +
                     " (from the start of the last medium to the last element column)");
}

void check_rows_end(const MeshModel& m, const ParameterRows& rows, const std::string& file) {
  const int last = rows.NERP(rows.NPROW);
  // NERPEND lies between the last row's NERP and the last earth row.
  if (rows.NERPEND < last || rows.NERPEND > earth_rows(m))
    throw InputError(file + ": NERPEND = " + std::to_string(rows.NERPEND) + " must lie in " +
                     range(last, earth_rows(m)) +
                     " (from the first row of the last parameter row to the last earth row)");
}

}  // namespace kf2d
