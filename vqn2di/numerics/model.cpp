#include "vqn2di/numerics/model.h"

#include <algorithm>

#include "vqn2di/numerics/parameter_map.h"

namespace vqn2di {

int count_params(const Grid& grid) { return ParameterMap(grid).count(); }

int first_param(const Grid& grid, int i) { return ParameterMap(grid).first(i); }

std::vector<float> fine_air_rows(double width) {
  const double height = std::max(kFineAirHeight, width);
  std::vector<float> rows;
  double total = 0.0;
  float t = kFineAirFirst;
  while (total < height) {
    rows.push_back(t);
    total += t;
    t *= kFineAirGrowth;
  }
  return {rows.rbegin(), rows.rend()};
}

void set_te_rows(Grid& grid, AirRows air) {
  std::vector<float> rows(kAirThickness.begin(), kAirThickness.end());
  if (air == AirRows::fine) {
    double width = 0.0;
    for (int i = 1; i <= grid.ny; ++i) width += grid.dy(i);
    rows = fine_air_rows(width);
  }
  grid.nair = int(rows.size());
  grid.nzt = grid.nz + grid.nair;
  grid.dzt.assign(grid.nzt);
  for (int r = 1; r <= grid.nair; ++r) grid.dzt(r) = rows[std::size_t(r - 1)];
  for (int j = 1; j <= grid.nz; ++j) grid.dzt(grid.nair + j) = grid.dz(j);
}

}  // namespace vqn2di
