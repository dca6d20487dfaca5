#pragma once
// A vqn2di inversion for the loop benchmarks: a conductive block (10 ohm-m)
// in a 300 ohm-m half-space, both modes observed at every station, inverted
// from the half-space; and a console whose rms log goes nowhere.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "tests/vqn2di/test_problem.h"
#include "textio/units.h"
#include "vqn2di/driver/context.h"
#include "vqn2di/driver/io.h"
#include "vqn2di/driver/outputs.h"

namespace vqn2di::bench {

struct BlockRun {
  int ny, nz;            // grid cells
  int stations;          // every other column, centred
  int periods;           // from 3 ms, log-spaced
  double decades;        // between two periods
  int half_width;        // block columns each side of the middle one
  int top, bottom;       // block rows (inclusive)
};

// The starting context: maxit 0 and no rms target (the caller sets them).
inline RunContext block_run(const BlockRun& z) {
  testing::Context t;
  t.settings.mode = 'b';
  t.settings.norm = 'l';
  t.settings.tau = 1.0f;
  std::vector<float> dy;
  for (int i = 0; i < z.ny; ++i) {
    const int edge = std::min(i, z.ny - 1 - i);
    dy.push_back(edge < 8 ? float(500.0 * std::pow(1.5, 8 - edge)) : 500.0f);
  }
  t.grid = testing::make_grid(dy, testing::geometric(50.0f, 1.15f, z.nz), {});
  const Grid& g = t.grid;
  t.model = testing::layered_model(g, [](double) { return 300.0; });
  rbuild(g, t.model.nparam, t.rough);
  std::vector<float> periods;
  for (int q = 0; q < z.periods; ++q) periods.push_back(float(0.003 * std::pow(10.0, z.decades * q)));
  std::vector<int> stations;
  for (int p = 0; p < z.stations; ++p) stations.push_back(z.ny / 2 - z.stations + 2 * p + 1);
  testing::set_tables(t, periods, stations);
  Model truth = t.model;
  for (int i = z.ny / 2 - z.half_width; i <= z.ny / 2 + z.half_width; ++i)
    for (int j = z.top; j <= z.bottom; ++j) truth.rho(j, i) = 10.0f;
  testing::observe(t, truth);

  RunContext c;
  c.settings = t.settings;
  c.settings.maxit = 0;
  c.settings.errtrm = 0.0f;
  c.grid = t.grid;
  c.model = t.model;
  c.data = t.data;
  c.rough = t.rough;
  return c;
}

struct Console {
  std::ostringstream text;
  textio::Units units{text};
  RunIo io{units};
  Console() { units.open(kRmsLogUnit, "/dev/null", textio::Role::CreateOrReplace); }
};

}  // namespace vqn2di::bench
