#pragma once
// Cumulative sensitivity of the free media: how strongly the data constrain
// each medium.  The weighted Jacobian rows of the passes (each derivative
// by log10 of the medium's resistivity, over the datum's error) are summed
// over all data in absolute value and in square, and divided by the
// medium's area (the sum of squares after its square root).

#include <vector>

#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"
#include "kf2d/numerics/normal_equations.h"

namespace kf2d {

// Adds sum over the rows of |WJ(r, n)| to sum[n - 1] and of WJ(r, n)^2 to
// squares[n - 1], n = 1..NMED.
void add_rows(const PassRows& rows, std::vector<double>& sum, std::vector<double>& squares);

// Area (m^2) of every free medium n at [n - 1]: the sub-triangles whose
// label is that of the medium, each a quarter of its element.
std::vector<double> medium_areas(const MeshModel& m, const Media& md);

// sum[n - 1] / area[n - 1], 0 for a medium without area.
std::vector<double> per_area(const std::vector<double>& sum, const std::vector<double>& area);

// The square root of squares[n - 1], over area[n - 1]; 0 without area.
std::vector<double> root_per_area(const std::vector<double>& squares, const std::vector<double>& area);

}  // namespace kf2d
