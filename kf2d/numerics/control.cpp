/*
 * Sizes the parameter-row tables for a given row count and mesh width, and sets every entry and
 * NERPEND to zero.
 */
#include "kf2d/numerics/control.h"

namespace kf2d {

void size_parameter_rows(ParameterRows& rows, int nprow, int nodey) {
  rows.NPROW = nprow;
  rows.NERP.resize({Extent{1, nprow + 1}}, 0);
  rows.NPPR.resize({Extent{1, nprow}}, 0);
  rows.ICOL.resize({Extent{1, nodey}, Extent{1, nprow}}, 0);
  rows.ICEND.resize({Extent{1, nprow}}, 0);
  rows.NERPEND = 0;
}

}  // namespace kf2d
