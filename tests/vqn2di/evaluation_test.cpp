// The objective's bookkeeping: lambda0, clamping, skipped periods, and sites
// whose surface is the top of the basement.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vqn2di/test_problem.h"
#include "vqn2di/numerics/te_policy.h"

namespace vqn2di {
namespace {

using testing::Context;

// Five columns of ten rows (nparam = 50) with one TM period observed at
// every column with vrho = 0.01.
Context lambda_context(float prior) {
  Context c;
  c.settings.mode = 'm';
  c.settings.norm = 'g';
  c.grid = testing::make_grid({500.0f, 500.0f, 500.0f, 500.0f, 500.0f},
                              testing::geometric(20.0f, 1.3f, 10), {});
  c.model = testing::layered_model(c.grid, [&](double) { return prior; });
  rbuild(c.grid, c.model.nparam, c.rough);
  testing::set_tables(c, {1.0f}, {1, 2, 3, 4, 5});
  for (int p = 1; p <= 5; ++p) {
    c.data.tm.present(1, p) = 1;
    c.data.tm.trans(1, p) = {prior, 0.0f};
    c.data.tm.vrho(1, p) = 0.01f;
    c.data.tm.vphi(1, p) = 0.01f;
  }
  c.data.tm.used(1) = 1;
  c.data.ndata = 10;
  return c;
}

TEST(Lambda0, WorkedExample) {
  // ndata = 10, vrho = 0.01, prior e^2 ohm-m, nparam = 50:
  // lambda0 = (5 x 100) / (50 x 4) = 2.5.
  const Context c = lambda_context(float(std::exp(2.0)));
  ASSERT_EQ(c.model.nparam, 50);
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(c.problem(), 0, 0, w, ev, notes);
  EXPECT_NEAR(ev.lambda0, 2.5f, 2e-6f);
  EXPECT_FALSE(ev.lambda0_fallback);
  // Later evaluations leave it alone.
  ev.lambda0 = 7.0f;
  evaluate(c.problem(), 0, 1, w, ev, notes);
  EXPECT_EQ(ev.lambda0, 7.0f);
}

TEST(Lambda0, OneOhmMetreFirstCellFallsBackToTheMeanSquaredLog) {
  // ln 1 = 0 would divide by zero: the mean of (ln prior)^2 over the
  // parameter cells stands in for it.
  Context c = lambda_context(float(std::exp(1.0)));
  c.model.prior(1, 1) = 1.0f;
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(c.problem(), 0, 0, w, ev, notes);
  EXPECT_TRUE(ev.lambda0_fallback);
  EXPECT_NEAR(ev.lambda0, 500.0 / (50.0 * 49.0 / 50.0), 1e-3);
  // A uniform 1 ohm-m prior: the squared log is taken as 1.
  Context u = lambda_context(1.0f);
  evaluate(u.problem(), 0, 0, w, ev, notes);
  EXPECT_TRUE(ev.lambda0_fallback);
  EXPECT_NEAR(ev.lambda0, 500.0 / 50.0, 1e-4);
  EXPECT_TRUE(std::isfinite(ev.S));
}

TEST(Evaluation, ClampingCountsOnlyWhenSelected) {
  Context c = testing::small_context('m', 'g', true);
  Workspace w;
  Evaluation with, without;
  Notices notes;
  evaluate(c.problem(), 1, 1, w, with, notes);
  c.settings.ifix = 'n';  // fixmask and tauc unchanged
  evaluate(c.problem(), 1, 1, w, without, notes);
  EXPECT_GT(with.s3, 0.0f);
  EXPECT_EQ(without.s3, 0.0f);
  EXPECT_EQ(without.S, without.S2 + without.S1);
  for (int k = 1; k <= c.model.nparam; ++k) {
    const float clamp = -2.0f * (without.dm(k) * (c.settings.tauc * c.model.fixmask(k)));
    EXPECT_EQ(with.g(k), without.g(k) + clamp) << k;
  }
}

TEST(Evaluation, PeriodsWithoutDataAreSkipped) {
  Context c = testing::small_context('e', 'g', false);
  for (int p = 1; p <= c.data.nsta; ++p) c.data.te.present(2, p) = 0;
  c.data.te.used(2) = 0;
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(c.problem(), 1, 1, w, ev, notes);
  EXPECT_EQ(w.solves, 2 * 3);  // two periods, a forward and two adjoint solves each
  EXPECT_EQ(ev.nres, 2 * 2 * c.data.nsta);  // periods 1 and 3, every station
  EXPECT_EQ(ev.tecalc(2, 1), std::complex<float>(0.0f, 0.0f));
}

TEST(Evaluation, SitesOnTheBasementSeeItsResistivity) {
  // Column 2's surface is the top of the basement row.  TE: the response is
  // the basement's own (phase -45 degrees); both modes' gradients with
  // respect to that basement cell match finite differences.
  Context c;
  c.settings.mode = 'b';
  c.settings.norm = 'g';
  c.settings.tau = 0.5f;
  c.grid = testing::make_grid({2000.0f, 1000.0f, 2000.0f}, testing::geometric(100.0f, 1.5f, 6),
                              {1, 6, 1});
  c.model = testing::layered_model(c.grid, [](double z) { return z < 500.0 ? 50.0 : 200.0; });
  for (int j = 1; j < 6; ++j) c.model.rho(j, 2) = 1000.0f;
  c.model.rho(6, 2) = 40.0f;
  c.model.prior = c.model.rho;
  rbuild(c.grid, c.model.nparam, c.rough);
  testing::set_tables(c, {1.0f, 10.0f}, {1, 2, 3});
  for (ModeTable* t : {&c.data.tm, &c.data.te}) {
    for (int q = 1; q <= 2; ++q) {
      t->used(q) = 1;
      for (int p = 1; p <= 3; ++p) {
        t->present(q, p) = 1;
        t->trans(q, p) = {30.0f, 0.3f};
        t->vrho(q, p) = 0.01f;
        t->vphi(q, p) = 0.01f;
      }
    }
  }
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(c.problem(), 1, 1, w, ev, notes);
  EXPECT_TRUE(notes.empty());
  for (int q = 1; q <= 2; ++q) {
    EXPECT_NEAR(ev.tecalc(q, 2).real(), 40.0f, 1e-3f);
    EXPECT_NEAR(ev.tecalc(q, 2).imag(), -45.0f, 1e-3f);
  }
  const int kb = first_param(c.grid, 2);  // the only parameter of column 2
  const double h = 0.01;
  Context plus = c, minus = c;
  testing::scale_param(plus, kb, h);
  testing::scale_param(minus, kb, -h);
  Evaluation ep, em;
  evaluate(plus.problem(), 1, 1, w, ep, notes);
  evaluate(minus.problem(), 1, 1, w, em, notes);
  const double fd = (double(ep.S) - double(em.S)) / (2.0 * h);
  EXPECT_NEAR(ev.g(kb), fd, 1e-3 * std::fabs(fd));
}

TEST(TeAdjoint, InterpolationSourcesAreDoubleQuotientsOverASingleSum) {
  // The last air row (30 m) over a 20 m earth row: the weights 20/50 and
  // 30/50 are 0.4 and 0.6, which a single-precision quotient would round to
  // 0.4000000059604645 and 0.6000000238418579.
  cdouble at_k, at_k1;
  te_interpolation_sources(cdouble(1.0, -2.0), 30.0f, 20.0f, at_k, at_k1);
  EXPECT_EQ(at_k, cdouble(0.4, -0.8));
  EXPECT_EQ(at_k1, cdouble(0.6, -1.2));
  // The sum itself is single precision: 1.0e8 + 1 rounds to 1.0e8.
  te_interpolation_sources(cdouble(1.0, 0.0), 1.0e8f, 1.0f, at_k, at_k1);
  EXPECT_EQ(at_k, cdouble(1.0e-8, 0.0));
  EXPECT_EQ(at_k1, cdouble(1.0, 0.0));
}

}  // namespace
}  // namespace vqn2di
