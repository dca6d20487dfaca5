/*
 * Grid helpers: parameter counts through ParameterMap and the TE rows, which put the air
 * thicknesses on top of the earth rows.
 */
#include "vqn2di/numerics/model.h"

#include "vqn2di/numerics/parameter_map.h"

namespace vqn2di {

int count_params(const Grid& grid) { return ParameterMap(grid).count(); }

int first_param(const Grid& grid, int i) { return ParameterMap(grid).first(i); }

std::vector<float> fine_air_rows() {
  std::vector<float> rows;
  double total = 0.0;
  float t = kFineAirFirst;
  // The loop stops after the row that brings the total to at least 150 km; from 30 m growing by
  // 1.5 that is the 20th row, about 66.5 km thick.
  while (total < kFineAirHeight) {
    rows.push_back(t);
    total += t;
    t *= kFineAirGrowth;
  }
  // Reversed, so the thickest row is on top and the 30 m row meets the surface.
  return {rows.rbegin(), rows.rend()};
}

void set_te_rows(Grid& grid, AirRows air) {
  const std::vector<float> rows = air == AirRows::fine
                                      ? fine_air_rows()
                                      : std::vector<float>(kAirThickness.begin(), kAirThickness.end());
  // nair comes from the chosen rows, so nzt and dzt follow it.
  grid.nair = int(rows.size());
  grid.nzt = grid.nz + grid.nair;
  grid.dzt.assign(grid.nzt);
  for (int r = 1; r <= grid.nair; ++r) grid.dzt(r) = rows[std::size_t(r - 1)];
  for (int j = 1; j <= grid.nz; ++j) grid.dzt(grid.nair + j) = grid.dz(j);
}

}  // namespace vqn2di
