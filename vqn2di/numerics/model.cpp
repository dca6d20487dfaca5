#include "vqn2di/numerics/model.h"

#include "vqn2di/numerics/parameter_map.h"

namespace vqn2di {

int count_params(const Grid& grid) { return ParameterMap(grid).count(); }

int first_param(const Grid& grid, int i) { return ParameterMap(grid).first(i); }

void set_te_rows(Grid& grid) {
  grid.nair = kAirRows;
  grid.nzt = grid.nz + kAirRows;
  grid.dzt.assign(grid.nzt);
  for (int r = 1; r <= kAirRows; ++r) grid.dzt(r) = kAirThickness[std::size_t(r - 1)];
  for (int j = 1; j <= grid.nz; ++j) grid.dzt(kAirRows + j) = grid.dz(j);
}

}  // namespace vqn2di
