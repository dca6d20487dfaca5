// Parameter numbering and the TE model built from the earth model.
#include <gtest/gtest.h>

#include "vqn2di/numerics/model.h"

namespace vqn2di {
namespace {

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
  EXPECT_EQ(first_param(g, 1), 1);
  EXPECT_EQ(first_param(g, 2), 5);
  EXPECT_EQ(first_param(g, 3), 8);
  EXPECT_EQ(first_param(g, 2) + (3 - g.itop(2)), 6);
}

TEST(ParameterNumbering, ColumnWithoutParameters) {
  Grid g = grid_of(2, 3, {4, 1});
  EXPECT_EQ(count_params(g), 3);
  EXPECT_EQ(first_param(g, 2), 1);
}

TEST(TeModel, AirRowsOnTopOfTheEarth) {
  Grid g = grid_of(2, 3, {1, 1});
  g.dz(2) = 70.0f;
  set_te_rows(g);
  ASSERT_EQ(g.nzt, 11);
  EXPECT_EQ(g.nrt(), 10);
  EXPECT_FLOAT_EQ(g.dzt(1), 100000.0f);
  EXPECT_FLOAT_EQ(g.dzt(8), 30.0f);
  EXPECT_FLOAT_EQ(g.dzt(10), 70.0f);
  Model m;
  m.rho.assign(3, 2, 10.0f);
  m.rho(3, 2) = 7.0f;
  set_te_model(g, m);
  EXPECT_FLOAT_EQ(m.rhote(1, 1), 1.0e6f);
  EXPECT_FLOAT_EQ(m.rhote(8, 2), 1.0e6f);
  EXPECT_FLOAT_EQ(m.rhote(11, 2), 7.0f);
  EXPECT_FLOAT_EQ(m.rhote(9, 1), 10.0f);
}

}  // namespace
}  // namespace vqn2di
