// The iteration of an inversion in process, on the small TE inversion of
// the fixture with data computed by a forward solution of a known model
// (30 ohm-m in the first free medium, 300 ohm-m in the second): the
// parameters move to the known model and RMSERR falls; a rejected model is
// retried from the normal equations of the accepted one (the scratch copy),
// exactly as if they had been formed afresh with the doubled factor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "inversion_fixture.h"
#include "kf2d/driver/inversion/evaluation.h"
#include "kf2d/numerics/forward.h"

namespace kf2d {
namespace {

using test::InversionFixture;

constexpr float kTrue1 = 30.0f;   // ohm-m, free medium 1
constexpr float kTrue3 = 300.0f;  // ohm-m, free medium 2 (list medium 3)

// Observed data: the responses of the known model, errors 0.02 in log10
// of the apparent resistivity and 1 degree in phase.
void known_model_data(RunContext& ctx) {
  MeshModel truth = ctx.model;
  for (int k = truth.NSURF; k <= truth.NODEZ - 1; ++k)
    for (int t = 1; t <= 4; ++t)
      for (int j = 1; j <= truth.NODEY - 1; ++j) {
        const int label = ctx.media.MEDL(k, t, j);
        if (label == 1) truth.SIGE(k, t, j) = 1.0f / kTrue1;
        if (label == 3) truth.SIGE(k, t, j) = 1.0f / kTrue3;
      }
  EdgeLayerings edges;
  build_edge_layerings(truth, edges);
  ForwardWork work;
  Responses resp;
  forward_model(truth, edges, work, resp);
  ObservedData& obs = ctx.observed;
  for (int f = 1; f <= 2; ++f)
    for (int ks = 1; ks <= 2; ++ks) {
      obs.RXYO(f, ks) = resp.RXY(f, ks);
      obs.SRXY(f, ks) = 0.02f;
      obs.PXYO(f, ks) = resp.PXY(f, ks);
      obs.SPXY(f, ks) = 1.0f;
    }
  ctx.control.ERRMAX(2) = 5.0f;
  ctx.control.DESRMS = 0.0f;
  ctx.control.DAMP = 0.0f;
  ctx.control.FMRQ = 0.01f;
}

// One entry of the loop; true when the loop ends.
bool iteration(RunContext& ctx) {
  begin_iteration(ctx);
  evaluate_model(ctx);
  return end_iteration(ctx);
}

using InversionLoop = InversionFixture;

TEST_F(InversionLoop, ParametersReachTheKnownModelAndRmsFalls) {
  known_model_data(ctx);
  ctx.run.MAXIT = 12;
  float first_rms = 0.0f;
  while (!iteration(ctx))
    if (ctx.run.ITER == 2) first_rms = ctx.iteration.misfit.PRVRMS;
  // From (2, 3) to the known (1.477, 2.477).  The sensitivities leave out
  // the edge layerings, which every medium of this narrow mesh reaches, so
  // the steps near the end are not exact and the fit stops short of zero.
  EXPECT_GT(first_rms, 10.0f);
  EXPECT_LT(ctx.iteration.misfit.PRVRMS, 0.05f * first_rms);
  EXPECT_NEAR(ctx.media.P0(1), std::log10(kTrue1), 0.03);
  EXPECT_NEAR(ctx.media.P0(2), std::log10(kTrue3), 0.06);
}

TEST_F(InversionLoop, RetryAfterRejectionStepsFromTheAcceptedNormalEquations) {
  known_model_data(ctx);
  const float fmrq = ctx.control.FMRQ;
  ASSERT_FALSE(iteration(ctx));  // the start is accepted and a step taken
  // Any model is now worse than the accepted one: the trial is rejected.
  ctx.iteration.misfit.PRVRMS = 1.0e-6f;
  begin_iteration(ctx);
  evaluate_model(ctx);
  EXPECT_EQ(ctx.run.NEDWN, 0);
  ASSERT_FALSE(end_iteration(ctx));
  EXPECT_EQ(ctx.control.FMRQ, 2.0f * fmrq);

  // The same start linearised afresh and stepped with the doubled factor.
  RunContext fresh;
  test::setup_small_inversion(fresh, "fresh_");
  known_model_data(fresh);
  fresh.control.FMRQ = 2.0f * fmrq;
  ASSERT_FALSE(iteration(fresh));
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(ctx.media.P(n), fresh.media.P(n)) << n;
    EXPECT_EQ(ctx.media.SIGM(n), fresh.media.SIGM(n)) << n;
    EXPECT_EQ(ctx.media.P0(n), fresh.media.P0(n)) << n;
  }
  EXPECT_EQ(ctx.model.SIGE(12, 1, 1), fresh.model.SIGE(12, 1, 1));
}

TEST_F(InversionLoop, SingleEvaluationFormsNoNormalEquations) {
  known_model_data(ctx);
  ctx.run.MAXIT = 1;
  begin_iteration(ctx);
  evaluate_model(ctx);
  EXPECT_GT(ctx.iteration.misfit.RMSERR, 0.0f);
  for (int c = 0; c <= 2; ++c)
    for (int p = 1; p <= 2; ++p) EXPECT_EQ(ctx.normal.GNM(p, c), 0.0);
}

// The loop with three workers (more than the two frequencies) leaves after
// every iteration the normal equations, misfit and parameters of the loop
// on the calling thread alone, and the same files.
TEST_F(InversionLoop, ThreeWorkersGiveTheBitsOfOne) {
  known_model_data(ctx);
  ctx.run.MAXIT = 6;
  RunContext three;
  test::setup_small_inversion(three, "three_");
  known_model_data(three);
  three.run.MAXIT = 6;
  three.pool = parallel::Pool(3);
  const NormalEquations& ne1 = ctx.normal;
  const NormalEquations& ne3 = three.normal;
  for (bool end = false; !end;) {
    SCOPED_TRACE("iteration " + std::to_string(ctx.run.ITER));
    for (RunContext* c : {&ctx, &three}) {
      begin_iteration(*c);
      evaluate_model(*c);
    }
    for (int col = 0; col <= ne1.NMED; ++col)
      for (int p = 1; p <= ne1.NMED; ++p) EXPECT_EQ(ne3.GNM(p, col), ne1.GNM(p, col)) << p << col;
    EXPECT_EQ(ne3.GNORM, ne1.GNORM);
    EXPECT_EQ(three.iteration.misfit.SUMSQ, ctx.iteration.misfit.SUMSQ);
    EXPECT_EQ(three.iteration.misfit.RMSERR, ctx.iteration.misfit.RMSERR);
    EXPECT_EQ(three.iteration.misfit.OBJFUN, ctx.iteration.misfit.OBJFUN);
    EXPECT_EQ(three.run.NEDWN, ctx.run.NEDWN);
    end = end_iteration(ctx);
    EXPECT_EQ(end_iteration(three), end);
    for (int n = 1; n <= ctx.media.NMED; ++n) EXPECT_EQ(three.media.P(n), ctx.media.P(n)) << n;
  }
  final_outputs(ctx);
  final_outputs(three);
  three.units.close_all();
  for (const char* name : {"ot2dmt", "pt2dmt", "zhb_ITER_rms.log"})
    EXPECT_EQ(testing::read_lines(std::string("three_") + name), file(name)) << name;
}

}  // namespace
}  // namespace kf2d
