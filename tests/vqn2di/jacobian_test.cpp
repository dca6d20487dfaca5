// Products with the Jacobian on the kept factorisations: J v against finite
// differences of the responses, J^T u against J v (the adjoint identity)
// and against the evaluation's own gradient, for every data type; the
// Gauss-Newton step of the conjugate gradients against a dense solve of
// the same normal equations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/vqn2di/test_problem.h"
#include "vqn2di/numerics/jacobian.h"
#include "vqn2di/numerics/linear_solver.h"
#include "vqn2di/numerics/normal_cg.h"

namespace vqn2di {
namespace {

using testing::Context;

// The problem solved with every period's factorisation kept (the direct
// solver where the build has it).
Problem kept(const Context& c) {
  const SolverKind kind = direct_solver_available() ? SolverKind::Direct : SolverKind::Pcg;
  return {c.settings, c.grid, c.model, c.data, c.rough, kind, true};
}

// Residuals of every datum in the order of res (TM, then TE with each
// period's tipper after its TE data).
std::vector<double> residuals(const Context& c) {
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(kept(c), 1, 1, w, ev, notes);
  return std::vector<double>(ev.res.vec().begin(), ev.res.vec().end());
}

RVector wave(int n, double a, double b) {
  RVector v(n);
  for (int k = 1; k <= n; ++k) v(k) = float(std::sin(a * k + b));
  return v;
}

struct Case {
  char mode;
  bool tipper;
};

class Jacobian : public ::testing::TestWithParam<Case> {
 protected:
  Jacobian() : c(testing::small_context(GetParam().mode, 'l', true, GetParam().tipper)) {
    evaluate(kept(c), 1, 1, w, ev, notes, pool);
  }
  Context c;
  Workspace w;
  Evaluation ev;
  Notices notes;
  parallel::Pool pool{2};
};

TEST_P(Jacobian, ProductMatchesFiniteDifferencesOfTheResiduals) {
  const RVector v = wave(c.model.nparam, 2.1, 0.3);
  ASSERT_TRUE(jacobian_product(kept(c), v, ev, w, notes, pool));
  const double h = 0.005;
  Context plus = c, minus = c;
  testing::move_along(plus, c.model, v, h);
  testing::move_along(minus, c.model, v, -h);
  const std::vector<double> rp = residuals(plus), rm = residuals(minus);
  ASSERT_EQ(int(rp.size()), ev.nres);
  double norm = 0.0;
  for (int n = 1; n <= ev.nres; ++n) norm = std::max(norm, double(std::fabs(w.jp(n))));
  for (int n = 1; n <= ev.nres; ++n) {
    // The residual is observed minus computed: it changes by -J v.
    const double fd = -(rp[size_t(n - 1)] - rm[size_t(n - 1)]) / (2.0 * h);
    EXPECT_NEAR(w.jp(n), fd, 2e-3 * norm) << "datum " << n;
  }
  EXPECT_TRUE(notes.empty());
}

TEST_P(Jacobian, TransposeIsTheAdjointOfTheProductAndGivesTheGradient) {
  const int n = c.model.nparam;
  const RVector v = wave(n, 0.7, 1.1);
  RVector u = wave(ev.nres, 1.9, 0.2);
  ASSERT_TRUE(jacobian_product(kept(c), v, ev, w, notes, pool));
  double ujv = 0.0;
  for (int k = 1; k <= ev.nres; ++k) ujv += double(u(k)) * w.jp(k);
  std::vector<double> jtu;
  ASSERT_TRUE(jacobian_transpose_product(kept(c), u, ev, w, notes, pool, jtu));
  double jtuv = 0.0;
  for (int k = 1; k <= n; ++k) jtuv += jtu[size_t(k - 1)] * v(k);
  EXPECT_NEAR(jtuv, ujv, 1e-4 * std::fabs(ujv));

  // J^T W res is the data part of the gradient the evaluation formed.
  for (int k = 1; k <= ev.nres; ++k) u(k) = ev.wgt(k) * ev.res(k);
  ASSERT_TRUE(jacobian_transpose_product(kept(c), u, ev, w, notes, pool, jtu));
  double gmax = 0.0;
  for (int k = 1; k <= n; ++k) gmax = std::max(gmax, double(std::fabs(ev.gdat(k))));
  for (int k = 1; k <= n; ++k) EXPECT_NEAR(jtu[size_t(k - 1)], ev.gdat(k), 1e-4 * gmax) << k;

  // One worker gives the same bits as two.
  parallel::Pool alone;
  std::vector<double> again;
  ASSERT_TRUE(jacobian_transpose_product(kept(c), u, ev, w, notes, alone, again));
  EXPECT_EQ(again, jtu);
  EXPECT_TRUE(notes.empty());
}

INSTANTIATE_TEST_SUITE_P(Types, Jacobian,
                         ::testing::Values(Case{'m', false}, Case{'e', false}, Case{'b', false},
                                           Case{'e', true}, Case{'b', true}),
                         [](const auto& info) {
                           return std::string(1, info.param.mode) +
                                  (info.param.tipper ? "_tipper" : "");
                         });

// Solves the dense symmetric positive definite system a x = b (Cholesky).
std::vector<double> dense_solve(std::vector<std::vector<double>> a, std::vector<double> b) {
  const size_t n = b.size();
  for (size_t j = 0; j < n; ++j) {
    for (size_t k = 0; k < j; ++k) a[j][j] -= a[j][k] * a[j][k];
    a[j][j] = std::sqrt(a[j][j]);
    for (size_t i = j + 1; i < n; ++i) {
      for (size_t k = 0; k < j; ++k) a[i][j] -= a[i][k] * a[j][k];
      a[i][j] /= a[j][j];
    }
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < i; ++k) b[i] -= a[i][k] * b[k];
    b[i] /= a[i][i];
  }
  for (size_t i = n; i-- > 0;) {
    for (size_t k = i + 1; k < n; ++k) b[i] -= a[k][i] * b[k];
    b[i] /= a[i][i];
  }
  return b;
}

TEST(GaussNewtonStep, ConjugateGradientsMatchADenseSolve) {
  const Context c = testing::small_context('b', 'l', true, true);
  const Problem pb = kept(c);
  Workspace w;
  Evaluation ev;
  Notices notes;
  parallel::Pool pool;
  evaluate(pb, 0, 0, w, ev, notes, pool);
  const int n = c.model.nparam;
  const size_t un = static_cast<size_t>(n);
  const NormalProduct product = [&](const std::vector<double>& v, std::vector<double>& out) {
    return normal_product(pb, v, ev, w, notes, pool, out);
  };
  // The dense matrix, column by column, and the right-hand side -g/2.
  std::vector<std::vector<double>> a(un, std::vector<double>(un));
  std::vector<double> e(un, 0.0), col, b(un);
  for (int k = 0; k < n; ++k) {
    e[size_t(k)] = 1.0;
    ASSERT_TRUE(product(e, col));
    e[size_t(k)] = 0.0;
    for (int i = 0; i < n; ++i) a[size_t(i)][size_t(k)] = col[size_t(i)];
    b[size_t(k)] = -0.5 * ev.g(k + 1);
  }
  double asym = 0.0, amax = 0.0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) {
      asym = std::max(asym, std::fabs(a[size_t(i)][size_t(k)] - a[size_t(k)][size_t(i)]));
      amax = std::max(amax, std::fabs(a[size_t(i)][size_t(k)]));
    }
  EXPECT_LT(asym, 1e-4 * amax);  // J^T W J is symmetric to single precision
  // The data part of a column, period by period, is J^T (W (J e_k)).
  {
    RVector ek(n), u;
    ek(7) = 1.0f;
    ASSERT_TRUE(jacobian_product(pb, ek, ev, w, notes, pool));
    u.assign(ev.nres);
    for (int k = 1; k <= ev.nres; ++k) u(k) = w.jp(k) * ev.wgt(k);
    std::vector<double> jtu;
    ASSERT_TRUE(jacobian_transpose_product(pb, u, ev, w, notes, pool, jtu));
    RVector rp(n), work(n);
    apply_roughness(c.settings.norm, c.rough, n, ek, rp, work, notes);
    for (int i = 0; i < n; ++i) {
      const double want = jtu[size_t(i)] + c.settings.tau * rp(i + 1) +
                          (i == 6 ? c.settings.tauc * c.model.fixmask(7) : 0.0);
      EXPECT_NEAR(a[size_t(i)][6], want, 1e-5 * amax) << i;
    }
  }
  const std::vector<double> want = dense_solve(a, b);

  // Preconditioned by the NLCG loop's preconditioner (as the loop does).
  RVector rf(n), zf(n), r(n), bb(n), w1(n), w2(n);
  const NormalPreconditioner precondition = [&](const std::vector<double>& res,
                                                std::vector<double>& z) {
    for (int k = 1; k <= n; ++k) bb(k) = float(res[size_t(k - 1)]);
    pcsolve(n, c.rough, zf, r, bb, w1, w2, 1e-6f, c.settings.tau, ev.lambda0, c.model.fixmask,
            c.settings.tauc, notes);
    z.assign(un, 0.0);
    for (int k = 1; k <= n; ++k) z[size_t(k - 1)] = zf(k);
  };
  std::vector<double> x;
  const NormalCgResult cg = normal_cg(product, precondition, b, x, 4 * n, 1e-7);
  EXPECT_TRUE(cg.ok);
  EXPECT_LT(cg.residual, 1e-6);
  double err = 0.0, size = 0.0;
  for (int k = 0; k < n; ++k) {
    err = std::max(err, std::fabs(x[size_t(k)] - want[size_t(k)]));
    size = std::max(size, std::fabs(want[size_t(k)]));
  }
  EXPECT_LT(err, 1e-4 * size);
  // Stopped early, the step still points downhill.
  std::vector<double> early;
  normal_cg(product, precondition, b, early, 2, 1e-7);
  double slope = 0.0;
  for (int k = 0; k < n; ++k) slope += -2.0 * b[size_t(k)] * early[size_t(k)];
  EXPECT_LT(slope, 0.0);
}

}  // namespace
}  // namespace vqn2di
