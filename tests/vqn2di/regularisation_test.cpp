// The regularisation terms: their gradient is minus the derivative of their
// value, and their curvature along p is the second derivative of their value
// along p.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vqn2di/test_models.h"
#include "vqn2di/numerics/regularisation.h"

namespace vqn2di {
namespace {

struct Terms {
  Grid grid = testing::make_grid({100.0f, 200.0f, 100.0f}, {10.0f, 20.0f, 30.0f}, {1, 1, 1});
  int n = count_params(grid);
  Roughness rough;
  RVector fix, dm, gdat, rdm, g, work;
  Settings s;

  explicit Terms(char norm) {
    rbuild(grid, n, rough);
    s.tau = 0.3f;
    s.tauc = 2.0f;
    s.ifix = 'y';
    s.norm = norm;
    fix.assign(n, 0.0f);
    dm.assign(n, 0.0f);
    gdat.assign(n, 0.0f);
    for (int k = 1; k <= n; ++k) {
      fix(k) = k % 3 == 0 ? 1.0f : 0.0f;
      dm(k) = 0.1f * float((k * 7) % 5) - 0.2f;
    }
  }
  double value(const Regularisation& r, const RVector& at) {
    const RegularisationValue v = r.value_and_gradient(at, gdat, rdm, g, work, notes);
    return double(v.S2) + double(v.s3);
  }
  Notices notes;
};

class RegularisationNorms : public ::testing::TestWithParam<char> {};

TEST_P(RegularisationNorms, GradientIsMinusTheDerivativeOfTheValue) {
  Terms t(GetParam());
  ASSERT_GT(t.n, 3);
  const Regularisation reg(t.s, t.fix, t.rough, t.n);
  t.value(reg, t.dm);
  const RVector g = t.g;
  const float h = 1.0e-2f;
  for (int k = 1; k <= t.n; ++k) {
    RVector plus = t.dm, minus = t.dm;
    plus(k) += h;
    minus(k) -= h;
    const double d = (t.value(reg, plus) - t.value(reg, minus)) / (2.0 * h);
    EXPECT_NEAR(-g(k), d, 1.0e-3 * (1.0 + std::fabs(d))) << "parameter " << k;
  }
}

TEST_P(RegularisationNorms, CurvatureIsTheSecondDerivativeAlongP) {
  Terms t(GetParam());
  const Regularisation reg(t.s, t.fix, t.rough, t.n);
  RVector p(t.n), rp(t.n);
  for (int k = 1; k <= t.n; ++k) p(k) = float(k % 4) - 1.5f;
  const float c1 = 0.25f;
  const float curv = reg.curvature(p, c1, rp, t.work, t.notes);
  // The terms are quadratic: value(dm + p) + value(dm - p) - 2 value(dm)
  // is their second derivative along p exactly; c1 enters twice.
  RVector plus = t.dm, minus = t.dm;
  for (int k = 1; k <= t.n; ++k) {
    plus(k) += p(k);
    minus(k) -= p(k);
  }
  const double second = t.value(reg, plus) + t.value(reg, minus) - 2.0 * t.value(reg, t.dm);
  EXPECT_NEAR(double(curv), second + 2.0 * c1, 1.0e-3 * (1.0 + std::fabs(second)));
}

INSTANTIATE_TEST_SUITE_P(Norms, RegularisationNorms, ::testing::Values('l', 'g'));

}  // namespace
}  // namespace vqn2di
