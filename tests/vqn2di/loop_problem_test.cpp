// The loop's hold on the real model and numerics: steps on the
// log-resistivity parameters, the per-station rms report, the warnings of
// the numerics, and the slope and preconditioner reached through the loop's
// interface.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "checks/ranges.h"
#include "driver_fixture.h"
#include "tests/vqn2di/test_problem.h"
#include "vqn2di/driver/loop_problem.h"

namespace vqn2di {
namespace {

using testing::DriverUnits;
using testing::ScratchDir;

RunContext context_of(const testing::Context& t) {
  RunContext c;
  c.settings = t.settings;
  c.grid = t.grid;
  c.model = t.model;
  c.data = t.data;
  c.rough = t.rough;
  return c;
}

TEST(LoopProblem, StepMultipliesParameterCellsFromTheStart) {
  ScratchDir dir;
  DriverUnits u(dir);
  RunContext c = context_of(testing::small_context('b', 'l', false));
  const Model before = c.model;
  NumericsLoop loop(u.io(), c);
  loop.keep_start();
  RVector p(c.model.nparam);
  for (int k = 1; k <= p.size(); ++k) p(k) = 0.1f * float(k % 7) - 0.3f;
  // Two steps in a row: each starts from the kept model, not from the last.
  loop.set_step(2.0f, p);
  loop.set_step(-0.5f, p);
  const Grid& g = c.grid;
  int k = 0;
  for (int i = 1; i <= g.ny; ++i) {
    for (int j = 1; j <= g.nz; ++j) {
      if (j < g.itop(i)) {
        EXPECT_EQ(c.model.rho(j, i), before.rho(j, i));  // above the surface
      } else {
        ++k;
        EXPECT_FLOAT_EQ(c.model.rho(j, i), before.rho(j, i) * std::exp(-0.5f * p(k)));
      }
      EXPECT_EQ(TeResistivity(g, c.model.rho)(g.nair + j, i), c.model.rho(j, i));
    }
    for (int r = 1; r <= g.nair; ++r) EXPECT_EQ(TeResistivity(g, c.model.rho)(r, i), 1.0e6f);
  }
  EXPECT_EQ(k, c.model.nparam);
}

TEST(LoopProblem, StepOfATmOnlyModel) {
  ScratchDir dir;
  DriverUnits u(dir);
  RunContext c = context_of(testing::small_context('m', 'l', false));
  NumericsLoop loop(u.io(), c);
  loop.keep_start();
  RVector p(c.model.nparam, 1.0f);
  const float r0 = c.model.rho(c.grid.nz, 1);
  loop.set_step(std::log(2.0f), p);
  EXPECT_FLOAT_EQ(c.model.rho(c.grid.nz, 1), 2.0f * r0);
}

TEST(LoopProblem, StationRmsFromHandValues) {
  Settings s;
  s.mode = 'b';
  DataTables d;
  d.nper = 2;
  d.nsta = 2;
  d.tm.resize(2, 2);
  d.te.resize(2, 2);
  Evaluation ev;
  ev.tmcalct.assign(2, 2);
  ev.tecalct.assign(2, 2);
  auto datum = [](ModeTable& t, int q, int p, float rho, float psi, float vr, float vp) {
    t.present(q, p) = 1;
    t.raw(q, p) = {rho, 0.0f};
    t.trans(q, p) = {rho, psi};
    t.vrho(q, p) = vr;
    t.vphi(q, p) = vp;
  };
  // Station 1: TM with ln ratio 0.1 over vrho 0.005 (2) and no phase
  // misfit; TE with phase misfit 0.3 over vphi 0.01 (9): sqrt(11 / 4).
  datum(d.tm, 1, 1, 100.0f, 1.0f, 0.005f, 0.04f);
  ev.tmcalct(1, 1) = {100.0f / std::exp(0.1f), 1.0f};
  datum(d.te, 2, 1, 50.0f, 0.5f, 0.01f, 0.01f);
  ev.tecalct(2, 1) = {50.0f, 0.2f};
  // Station 2: a datum whose observed apparent resistivity is 0 is left
  // out; nothing else: rms 0.
  datum(d.tm, 2, 2, 0.0f, 1.0f, 0.01f, 0.01f);
  ev.tmcalct(2, 2) = {10.0f, 0.0f};
  EXPECT_NEAR(station_rms(s, d, ev, 1), std::sqrt(11.0f / 4.0f), 1e-5);
  EXPECT_EQ(station_rms(s, d, ev, 2), 0.0f);
  // Only the selected modes count: TM 2 / 2, TE 9 / 2.
  s.mode = 'm';
  EXPECT_NEAR(station_rms(s, d, ev, 1), 1.0f, 1e-5);
  s.mode = 'e';
  EXPECT_NEAR(station_rms(s, d, ev, 1), std::sqrt(9.0f / 2.0f), 1e-5);

  // A tipper datum at station 2: (0.1 - 0.05) / 0.025 = 2 in the real part,
  // (0.2 - 0.26) / 0.03 = -2 in the imaginary part: misfit 8 over 2 data.
  d.tipper = true;
  d.tip.resize(2, 2);
  d.tip.present(1, 2) = 1;
  d.tip.obs(1, 2) = {0.1f, 0.2f};
  d.tip.err_re(1, 2) = 0.025f;
  d.tip.err_im(1, 2) = 0.03f;
  ev.tipcalc.assign(2, 2);
  ev.tipcalc(1, 2) = {0.05f, 0.26f};
  s.mode = 'b';
  EXPECT_NEAR(station_rms(s, d, ev, 2), 2.0f, 1e-4);
  EXPECT_NEAR(station_rms(s, d, ev, 1), std::sqrt(11.0f / 4.0f), 1e-5);
  // By type: TM 2 / 2, TE 9 / 2, tipper 8 / 2.
  const std::vector<std::string> words = [&] {
    ScratchDir dir;
    DriverUnits u(dir);
    say_screen(u.io(), type_rms_record(s, d, ev));
    std::istringstream in(u.screen().at(0));
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
  }();
  ASSERT_EQ(words.size(), 11u);
  EXPECT_EQ(words[4], "type:");
  EXPECT_EQ(words[5], "TM");
  EXPECT_NEAR(std::stof(words[6]), 1.0f, 1e-5);
  EXPECT_EQ(words[7], "TE");
  EXPECT_NEAR(std::stof(words[8]), std::sqrt(9.0f / 2.0f), 1e-5);
  EXPECT_EQ(words[9], "tipper");
  EXPECT_NEAR(std::stof(words[10]), 2.0f, 1e-4);
}

TEST(LoopProblem, NoticesAreWrittenInOrder) {
  ScratchDir dir;
  DriverUnits u(dir);
  Notices notes = {{NoticeKind::NotConverged, 200},
                   {NoticeKind::MismatchedStorage},
                   {NoticeKind::MismatchedVector, 7, 5}};
  write_notices(u.io(), notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(u.screen(), (std::vector<std::string>{
                            " error not reduced to specified level by  200  iterations",
                            " mismatched storage in sprsax",
                            " mismatched vector and matrix",
                            " 7 5",
                        }));
  EXPECT_EQ(u.log(), (std::vector<std::string>{
                         " error not reduced to specified level by  200  iterations",
                         " mismatched storage in sprsax.",
                     }));
}

TEST(LoopProblem, SlopeAlongTheGradientAndPreconditionedDirection) {
  ScratchDir dir;
  DriverUnits u(dir);
  RunContext c = context_of(testing::small_context('b', 'g', true));
  NumericsLoop loop(u.io(), c);
  const Objective o = loop.evaluate(0, 0);
  EXPECT_EQ(o.S, c.eval.S);
  EXPECT_GT(c.eval.lambda0, 0.0f);
  const RVector& g = loop.gradient();
  RVector h;
  loop.precondition(g, h);
  // M is symmetric positive definite: g.h = g.M^-1 g > 0.
  EXPECT_GT(rdot(c.model.nparam, g, h), 0.0f);
  // Residual of M h = g, M = tau R(R.) + diag(lambda0 + tauc fix).
  RVector t(c.model.nparam), rr(c.model.nparam);
  Notices notes;
  sprsax(c.rough.rval, c.rough.rind, h, t, c.model.nparam, notes);
  sprsax(c.rough.rval, c.rough.rind, t, rr, c.model.nparam, notes);
  double worst = 0.0, scale = 0.0;
  for (int k = 1; k <= c.model.nparam; ++k) {
    const double mh = c.settings.tau * rr(k) +
                      (c.eval.lambda0 + c.settings.tauc * c.model.fixmask(k)) * h(k);
    worst = std::max(worst, std::fabs(mh - g(k)));
    scale = std::max(scale, double(std::fabs(g(k))));
  }
  EXPECT_LT(worst, 1e-3 * scale);
  const SlopeAndCurvature sc = loop.slope_curvature(h);
  EXPECT_FLOAT_EQ(sc.slope, rdot(c.model.nparam, h, g));
  EXPECT_GT(sc.curvature, 0.0f);
  EXPECT_EQ(loop.evaluations(), 1);
}

// What the loop checks before accepting a model: every parameter cell's
// resistivity (its logarithm goes to the iteration file) and every computed
// response of a datum, named with its place.
TEST(LoopProblem, NamesTheFirstNonFiniteResultOfAnEvaluation) {
  ScratchDir dir;
  DriverUnits u(dir);
  RunContext c = context_of(testing::small_context('b', 'l', false));
  NumericsLoop loop(u.io(), c);
  loop.evaluate(0, 0);
  EXPECT_EQ(loop.non_finite_result(), "");

  const float rho = c.model.rho(4, 2);
  c.model.rho(4, 2) = 0.0f;  // an underflowed step
  EXPECT_EQ(loop.non_finite_result(), "the resistivity of row 4, column 2 is 0");
  c.model.rho(4, 2) = rho;

  const DataTables& d = c.data;
  int q = 0, p = 0;
  for (int pp = 1; pp <= d.nsta && q == 0; ++pp)
    for (int qq = 1; qq <= d.nper && q == 0; ++qq)
      if (d.te.present(qq, pp) == 1) q = qq, p = pp;
  ASSERT_GT(q, 0);
  c.eval.tecalc(q, p) = {c.eval.tecalc(q, p).real(), NAN};
  EXPECT_EQ(loop.non_finite_result(), "the computed TE phase at period " + checks::value_text(d.perlst(q)) +
                                          " s, station column " + std::to_string(d.stalst(p)) +
                                          ", is NaN");
}

}  // namespace
}  // namespace vqn2di
