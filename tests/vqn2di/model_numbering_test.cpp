// Parameter numbering and the TE model built from the earth model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/parameter_map.h"

namespace vqn2di {
namespace {

// Fills every column with 100 m widths and every row with 50 m thicknesses, and gives the itop
// list to columns 1, 2, … in order.
Grid grid_of(int ny, int nz, std::initializer_list<int> itop) {
  Grid g;
  g.ny = ny;
  g.nz = nz;
  g.dy.assign(ny, 100.0f);
  g.dz.assign(nz, 50.0f);
  g.itop.assign(ny);
  int i = 1;
  for (int t : itop) g.itop(i++) = t;
  return g;
}

TEST(ParameterNumbering, CountsAndFirstParameters) {
  // ny = 3, nz = 4, itop = (1, 2, 1): 4 + 3 + 4 parameters; the cell
  // (row 3, column 2) is parameter 4 + (3 - 2) + 1 = 6.
  Grid g = grid_of(3, 4, {1, 2, 1});
  EXPECT_EQ(count_params(g), 11);
  // first_param is one more than the count of all earlier columns: 1, then 1 + 4 = 5, then 5 + 3 =
  // 8.
  EXPECT_EQ(first_param(g, 1), 1);
  EXPECT_EQ(first_param(g, 2), 5);
  EXPECT_EQ(first_param(g, 3), 8);
  EXPECT_EQ(first_param(g, 2) + (3 - g.itop(2)), 6);
}

TEST(ParameterNumbering, ColumnWithoutParameters) {
  // A top of 4 in a three-row column leaves 3 - 4 + 1 = 0 cells, so column 2 starts at parameter 1
  // and holds all 3.
  Grid g = grid_of(2, 3, {4, 1});
  EXPECT_EQ(count_params(g), 3);
  EXPECT_EQ(first_param(g, 2), 1);
}

TEST(TeModel, AirRowsOnTopOfTheEarth) {
  Grid g = grid_of(2, 3, {1, 1});
  g.dz(2) = 70.0f;
  set_te_rows(g);
  // Three earth rows under the default air give 11 rows, so eight air rows. The thickest air row
  // is on top, the 30 m row touches the surface, and row 10 is earth row 2.
  ASSERT_EQ(g.nzt, 11);
  EXPECT_EQ(g.nrt(), 10);
  EXPECT_FLOAT_EQ(g.dzt(1), 100000.0f);
  EXPECT_FLOAT_EQ(g.dzt(8), 30.0f);
  EXPECT_FLOAT_EQ(g.dzt(10), 70.0f);
  Model m;
  m.rho.assign(3, 2, 10.0f);
  m.rho(3, 2) = 7.0f;
  // Air rows read 1e6 ohm-m, and TE row nair + j reads earth row j of its column.
  const TeResistivity te(g, m.rho);
  EXPECT_FLOAT_EQ(te(1, 1), 1.0e6f);
  EXPECT_FLOAT_EQ(te(8, 2), 1.0e6f);
  EXPECT_FLOAT_EQ(te(11, 2), 7.0f);
  EXPECT_FLOAT_EQ(te(9, 1), 10.0f);
  m.rho(3, 2) = 9.0f;  // a view of rho: a change of the earth shows at once
  EXPECT_FLOAT_EQ(te(11, 2), 9.0f);
}

TEST(TeModel, FineAirGrowsFromTheSurfaceToTheHeightItNeeds) {
  // 30 m at the surface, 1.5 times the row below, until at least 150 km:
  // the last row is the one that reaches that height.
  const std::vector<float> rows = fine_air_rows();
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows.back(), 30.0f);
  double total = 0.0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    total += rows[r];
    if (r + 1 < rows.size()) {
      EXPECT_FLOAT_EQ(rows[r], 1.5f * rows[r + 1]);
    }
  }
  EXPECT_GE(total, 1.5e5);
  // Without its top row the stack stays under 150 km, so no row is added beyond the one that
  // reaches the height.
  EXPECT_LT(total - rows.front(), 1.5e5);
  Grid g = grid_of(3, 4, {1, 2, 1});
  g.dz(4) = 70.0f;
  // The 20 fine rows put the earth's first row at TE row 21, so there are 24 rows in all.
  set_te_rows(g, AirRows::fine);
  const int nair = int(rows.size());
  ASSERT_EQ(g.nair, nair);
  EXPECT_EQ(g.nzt, 4 + nair);
  EXPECT_FLOAT_EQ(g.dzt(nair), 30.0f);
  EXPECT_FLOAT_EQ(g.dzt(nair + 4), 70.0f);
  Model m;
  m.rho.assign(4, 3, 10.0f);
  const TeResistivity te(g, m.rho);
  EXPECT_FLOAT_EQ(te(nair, 3), 1.0e6f);
  EXPECT_FLOAT_EQ(te(nair + 1, 3), 10.0f);
  // The same parameters whatever the air.
  EXPECT_EQ(ParameterMap(g).te_row(2), nair + 2);
}


TEST(ParameterMap, VisitsTheFreeCellsInParameterOrder) {
  const struct {
    int ny, nz;
    std::initializer_list<int> itop;
  } cases[] = {{3, 4, {1, 2, 1}}, {2, 3, {4, 1}}, {4, 2, {3, 3, 1, 2}}, {1, 1, {1}}};
  for (const auto& c : cases) {
    const Grid g = grid_of(c.ny, c.nz, c.itop);
    const ParameterMap map(g);
    int expected = 0;
    map.cells([&](int kp, int j, int i) {
      EXPECT_EQ(kp, ++expected);
      EXPECT_GE(j, g.itop(i));
      EXPECT_LE(j, g.nz);
      EXPECT_EQ(map.param(j, i), kp);
      // te_row adds the constant kAirRows, whatever the grid's own air.
      EXPECT_EQ(map.te_row(j), j + kAirRows);
    });
    EXPECT_EQ(expected, count_params(g));
    EXPECT_EQ(map.count(), count_params(g));
    for (int i = 1; i <= g.ny; ++i) EXPECT_EQ(map.first(i), first_param(g, i));
  }
}

TEST(ParameterMap, GatherScatterAndLogRatio) {
  // Column 3's top of 5 lies below its four rows, so only columns 1 and 2 hold parameters, 4 + 3 =
  // 7.
  Grid g = grid_of(3, 4, {1, 2, 5});
  set_te_rows(g);
  Model m;
  m.rho.assign(4, 3, 20.0f);
  m.rho(1, 2) = 300.0f;  // above the surface of column 2: never a parameter
  const ParameterMap map(g);
  Array1<float> m0(map.count()), p(map.count(), 0.5f);
  map.gather(m.rho, m0);
  for (int k = 1; k <= map.count(); ++k) EXPECT_EQ(m0(k), 20.0f);
  // Each free cell becomes its start value times exp(2 × 0.5), which is 20e.
  map.scatter_step(m0, 2.0f, p, m);
  const float moved = 20.0f * std::exp(1.0f);
  EXPECT_EQ(m.rho(1, 2), 300.0f);
  EXPECT_EQ(TeResistivity(g, m.rho)(kAirRows + 1, 2), 300.0f);
  EXPECT_EQ(m.rho(4, 3), 20.0f);  // column 3 has no parameters
  for (int i = 1; i <= 2; ++i)
    for (int j = g.itop(i); j <= g.nz; ++j) {
      EXPECT_FLOAT_EQ(m.rho(j, i), moved);
      EXPECT_EQ(TeResistivity(g, m.rho)(kAirRows + j, i), m.rho(j, i));
    }
  EXPECT_EQ(TeResistivity(g, m.rho)(1, 1), kAirResistivity);
  Array2<float> prior(4, 3, 20.0f);
  Array1<float> dm(map.count());
  // dm = ln(prior / rho) = ln(20 / 20e) = -1 for every parameter.
  map.log_ratio(prior, m.rho, dm);
  for (int k = 1; k <= map.count(); ++k) EXPECT_FLOAT_EQ(dm(k), -1.0f);
}

}  // namespace
}  // namespace vqn2di
