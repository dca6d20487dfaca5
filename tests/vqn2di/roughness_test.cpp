// Roughness matrix and the preconditioner solve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/vqn2di/test_models.h"
#include "vqn2di/numerics/roughness.h"

namespace vqn2di {
namespace {

using DenseR = std::vector<std::vector<float>>;

DenseR dense_of(const Roughness& r, int n) {
  DenseR d(std::size_t(n), std::vector<float>(std::size_t(n), 0.0f));
  for (int k = 1; k <= n; ++k) {
    d[std::size_t(k - 1)][std::size_t(k - 1)] = r.rval(k);
    for (int pos = r.rind(k); pos < r.rind(k + 1); ++pos) {
      d[std::size_t(k - 1)][std::size_t(r.rind(pos) - 1)] = r.rval(pos);
    }
  }
  return d;
}

Roughness build(const Grid& g) {
  Roughness r;
  rbuild(g, count_params(g), r);
  return r;
}

TEST(Rbuild, SingleColumnIsAPathGraph) {
  const Grid g = testing::make_grid({100.0f}, {10.0f, 20.0f, 30.0f}, {1});
  const Roughness r = build(g);
  EXPECT_EQ(r.rind(1), 5);
  const DenseR want = {{1, -1, 0}, {-1, 2, -1}, {0, -1, 1}};
  EXPECT_EQ(dense_of(r, 3), want);
}

TEST(Rbuild, ColumnsWithDifferentSurfaceRows) {
  // itop = (1, 3), nz = 3: parameters 1-3 are column 1, parameter 4 is
  // column 2 row 3; the only horizontal pair is (3, 4).
  const Grid g = testing::make_grid({100.0f, 100.0f}, {10.0f, 20.0f, 30.0f}, {1, 3});
  const Roughness r = build(g);
  const DenseR want = {{1, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 1}};
  EXPECT_EQ(dense_of(r, 4), want);
}

TEST(Rbuild, NeighbourOrderAndQuadraticForm) {
  // 3 columns with itop = (2, 1, 3) on 4 rows: off-diagonals in the order
  // left, up, down, right, and dm^T R dm = sum over neighbouring pairs of
  // the squared differences.
  const Grid g = testing::make_grid({1.0f, 2.0f, 3.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {2, 1, 3});
  const int n = count_params(g);
  ASSERT_EQ(n, 3 + 4 + 2);
  const Roughness r = build(g);
  // Parameter 5 = column 2, row 2: left is column 1 row 2 (parameter 1),
  // up 4, down 6, right: column 3 starts at row 3, so none.
  ASSERT_EQ(r.rind(6) - r.rind(5), 3);
  EXPECT_EQ(r.rind(r.rind(5)), 1);
  EXPECT_EQ(r.rind(r.rind(5) + 1), 4);
  EXPECT_EQ(r.rind(r.rind(5) + 2), 6);
  // Cell list (row, column) of every parameter, for the pair sum.
  std::vector<std::pair<int, int>> cell;
  for (int i = 1; i <= g.ny; ++i)
    for (int j = g.itop(i); j <= g.nz; ++j) cell.push_back({j, i});
  RVector dm(n), y(n), w(n);
  for (int k = 1; k <= n; ++k) dm(k) = float(k * k % 7) - 2.5f;
  float pairs = 0.0f;
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      const int dj = std::abs(cell[std::size_t(a)].first - cell[std::size_t(b)].first);
      const int di = std::abs(cell[std::size_t(a)].second - cell[std::size_t(b)].second);
      if (dj + di == 1) {
        const float d = dm(a + 1) - dm(b + 1);
        pairs += d * d;
      }
    }
  }
  Notices notes;
  apply_roughness('g', r, n, dm, y, w, notes);
  EXPECT_FLOAT_EQ(rdot(n, dm, y), pairs);
  // Laplacian norm: R applied twice, dm^T R R dm = |R dm|^2.
  RVector y2(n);
  apply_roughness('l', r, n, dm, y2, w, notes);
  EXPECT_FLOAT_EQ(rdot(n, dm, y2), rdot(n, y, y));
  // A constant change is not rough.
  dm.fill(1.5f);
  apply_roughness('G', r, n, dm, y, w, notes);
  for (int k = 1; k <= n; ++k) EXPECT_EQ(y(k), 0.0f);
  EXPECT_TRUE(notes.empty());
}

TEST(Pcsolve, DiagonalSystemIsSolvedByTheFirstUpdate) {
  // tau = 0 and nothing clamped: M = lambda0 I; the next pass meets a zero
  // residual and returns instead of forming 0/0.
  const Grid g = testing::make_grid({1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1, 2});
  const int n = count_params(g);
  const Roughness r = build(g);
  RVector x(n), res(n), b(n), w1(n), w2(n), fix(n);
  for (int k = 1; k <= n; ++k) b(k) = float(k) - 2.0f;
  const RVector want = b;
  Notices notes;
  const PcsolveResult out = pcsolve(n, r, x, res, b, w1, w2, 1.0e-6f, 0.0f, 4.0f, fix, 0.0f, notes);
  EXPECT_TRUE(out.converged);
  EXPECT_EQ(out.updates, 1);
  for (int k = 1; k <= n; ++k) EXPECT_FLOAT_EQ(x(k), want(k) / 4.0f);
  EXPECT_TRUE(notes.empty());
}

TEST(Pcsolve, AgreesWithADenseSolveOfTheFullOperator) {
  const Grid g = testing::make_grid({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1, 2, 1});
  const int n = count_params(g);
  const Roughness r = build(g);
  const float c1 = 0.7f, c2 = 0.3f, c3 = 2.0f;
  RVector fix(n);
  fix(2) = 1.0f;
  fix(5) = 1.0f;
  // Dense M = c1 R R + diag(c2 + c3 fix).
  const DenseR d = dense_of(r, n);
  std::vector<std::vector<double>> m(std::size_t(n), std::vector<double>(std::size_t(n), 0.0));
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += double(d[std::size_t(a)][std::size_t(k)]) * d[std::size_t(k)][std::size_t(b)];
      m[std::size_t(a)][std::size_t(b)] = c1 * s;
    }
    m[std::size_t(a)][std::size_t(a)] += c2 + c3 * fix(a + 1);
  }
  RVector x(n), res(n), b(n), w1(n), w2(n);
  for (int k = 1; k <= n; ++k) b(k) = std::sin(float(k));
  const RVector rhs = b;
  Notices notes;
  const PcsolveResult out = pcsolve(n, r, x, res, b, w1, w2, 1.0e-6f, c1, c2, fix, c3, notes);
  EXPECT_TRUE(out.converged);
  // Residual of the dense operator.
  for (int a = 0; a < n; ++a) {
    double s = 0.0;
    for (int k = 0; k < n; ++k) s += m[std::size_t(a)][std::size_t(k)] * x(k + 1);
    EXPECT_NEAR(s, rhs(a + 1), 1e-4) << a;
  }
}

}  // namespace
}  // namespace vqn2di
