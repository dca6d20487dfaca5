#pragma once
// The vqn2di benchmark problem: a padded grid of ny x nz cells over a 2D
// earth (100 ohm-m with a 5 ohm-m block and a 1000 ohm-m slab), nper
// periods log-spaced from 0.01 s to 1000 s and nsta sites with both modes
// observed everywhere.

#include <cmath>
#include <vector>

#include "tests/vqn2di/test_problem.h"

namespace vqn2di::bench {

using testing::Context;

// Padded column widths around a core of 500 m columns.
inline std::vector<float> widths(int ny) {
  const int pad = 12;
  std::vector<float> dy;
  for (int k = pad; k >= 1; --k) dy.push_back(float(500.0 * std::pow(1.4, k)));
  for (int k = 0; k < ny - 2 * pad; ++k) dy.push_back(500.0f);
  for (int k = 1; k <= pad; ++k) dy.push_back(float(500.0 * std::pow(1.4, k)));
  return dy;
}

// The problem on an ny x nz grid with nper periods and nsta sites.
inline Context grid_context(int ny, int nz, int nper, int nsta,
                            AirRows air = AirRows::specified) {
  Context c;
  c.settings.mode = 'b';
  c.settings.norm = 'l';
  c.settings.tau = 1.0f;
  c.grid = testing::make_grid(widths(ny), testing::geometric(10.0f, 1.12f, nz), {}, air);
  Grid& g = c.grid;
  c.model.rho.assign(g.nz, g.ny, 100.0f);
  for (int i = ny / 2 - 10; i < ny / 2; ++i)
    for (int j = nz / 3; j < nz / 2; ++j) c.model.rho(j, i) = 5.0f;
  for (int i = ny / 2; i < ny / 2 + 15; ++i)
    for (int j = nz / 4; j < nz / 3; ++j) c.model.rho(j, i) = 1000.0f;
  c.model.prior = c.model.rho;
  c.model.nparam = count_params(g);
  c.model.fixmask.assign(c.model.nparam, 0.0f);
  rbuild(g, c.model.nparam, c.rough);
  std::vector<float> periods;
  for (int q = 0; q < nper; ++q) periods.push_back(float(0.01 * std::pow(10.0, 5.0 * q / (nper - 1))));
  std::vector<int> stations;
  for (int p = 0; p < nsta; ++p) stations.push_back(ny / 2 - nsta + 2 * p);
  testing::set_tables(c, periods, stations);
  for (ModeTable* t : {&c.data.tm, &c.data.te}) {
    for (int q = 1; q <= nper; ++q) {
      t->used(q) = 1;
      for (int p = 1; p <= nsta; ++p) {
        t->present(q, p) = 1;
        t->trans(q, p) = {50.0f, 0.2f};
        t->vrho(q, p) = 0.0025f;
        t->vphi(q, p) = 0.01f;
      }
    }
  }
  c.data.ndata = 4 * nper * nsta;
  return c;
}

// The same with the tipper observed at every site and period (--tipper),
// under the fine air the program then solves TE with.
inline Context grid_context_with_tipper(int ny, int nz, int nper, int nsta) {
  Context c = grid_context(ny, nz, nper, nsta, AirRows::fine);
  TipperTable& t = c.data.tip;
  c.data.tipper = true;
  for (int q = 1; q <= nper; ++q) {
    t.used(q) = 1;
    for (int p = 1; p <= nsta; ++p) {
      t.present(q, p) = 1;
      t.obs(q, p) = {0.1f, 0.05f};
      t.err_re(q, p) = 0.02f;
      t.err_im(q, p) = 0.02f;
    }
  }
  c.data.ndata += 2 * nper * nsta;
  return c;
}

}  // namespace vqn2di::bench
