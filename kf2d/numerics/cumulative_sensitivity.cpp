/*
 * Builds each free medium's cumulative sensitivity. add_rows is called once per pass on the same
 * sum and squares vectors. medium_areas then measures each medium from its labelled sub-triangles,
 * and per_area or root_per_area divides the totals by those areas.
 */
#include "kf2d/numerics/cumulative_sensitivity.h"

#include <cmath>

namespace kf2d {

void add_rows(const PassRows& rows, std::vector<double>& sum, std::vector<double>& squares) {
  // Both sizes bound the loop, so a vector shorter than the other leaves the extra media unsummed.
  for (size_t n = 1; n <= sum.size() && n <= squares.size(); ++n) {
    double s = 0.0, q = 0.0;
    for (int r = 1; r <= rows.ndp; ++r) {
      const double x = rows.WJ(r, static_cast<int>(n));
      s += std::fabs(x);
      q += x * x;
    }
    sum[n - 1] += s;
    squares[n - 1] += q;
  }
}

std::vector<double> medium_areas(const MeshModel& m, const Media& md) {
  std::vector<double> area(static_cast<size_t>(md.NMED > 0 ? md.NMED : 0), 0.0);
  const std::vector<int> free_of = free_media_by_label(md);
  const int top = static_cast<int>(free_of.size()) - 1;
  for (int j = md.MEDL.lo(2); j <= md.MEDL.hi(2); ++j)
    for (int t = 1; t <= 4; ++t)
      for (int k = md.MEDL.lo(0); k <= md.MEDL.hi(0); ++k) {
        const int label = md.MEDL(k, t, j);
        // Labels outside 1..top are skipped. A non-positive entry of free_of leaves the
        // sub-triangle uncounted.
        if (label < 1 || label > top) continue;
        const int n = free_of[static_cast<size_t>(label)];
        // Each sub-triangle adds a quarter of its element: DY 100 m by DZ 40 m adds 1000 m^2.
        if (n > 0) area[static_cast<size_t>(n - 1)] += 0.25 * double(m.DY(j)) * double(m.DZ(k));
      }
  return area;
}

std::vector<double> per_area(const std::vector<double>& sum, const std::vector<double>& area) {
  std::vector<double> out(sum.size(), 0.0);
  for (size_t n = 0; n < sum.size() && n < area.size(); ++n)
    out[n] = area[n] > 0.0 ? sum[n] / area[n] : 0.0;
  return out;
}

std::vector<double> root_per_area(const std::vector<double>& squares, const std::vector<double>& area) {
  std::vector<double> root(squares.size());
  // The square root is taken before the division, so a medium's value is the root of its summed
  // squares over its area.
  for (size_t n = 0; n < squares.size(); ++n) root[n] = std::sqrt(squares[n]);
  return per_area(root, area);
}

}  // namespace kf2d
