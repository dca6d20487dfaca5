// Static-shift factors as unknowns: the gradient with respect to the
// factors and to the model against central differences of S, the curvature
// the factors add against finite differences of the residuals and of the
// closeness terms, and a factor that undoes a known shift of the data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/vqn2di/test_problem.h"
#include "vqn2di/numerics/static_shift.h"

namespace vqn2di {
namespace {

using testing::Context;


// The context's observed tables as read and the shifts' rows.
struct ShiftedProblem {
  Context c;
  ModeTable tm0, te0;
  std::vector<int> rows;
  ShiftPenalty penalty;
  ShiftedProblem(const Context& from, const ShiftPenalty& w)
      : c(from),
        tm0(from.data.tm),
        te0(from.data.te),
        rows(shift_rows(from.settings, from.data)),
        penalty(w) {}

  // S with the closeness of the shifts, evaluated with shifts sh.
  double objective(const RVector& sh, Evaluation& ev, Workspace& w) {
    shift_tables(tm0, te0, c.data, sh, c.data.tm, c.data.te);
    Notices notes;
    evaluate(c.problem(), 1, 1, w, ev, notes);
    return double(ev.S) + double(shift_closeness(rows, sh, penalty));
  }
  double objective(const RVector& sh) {
    Evaluation ev;
    Workspace w;
    return objective(sh, ev, w);
  }
};

RVector some_shifts(int n) {
  RVector sh(n);
  for (int k = 1; k <= n; ++k) sh(k) = float(0.1 + 0.2 * std::sin(1.7 * k + 0.4));  // mean not 0
  return sh;
}

struct ShiftCase {
  char mode;
  bool tipper;
  ShiftPenalty penalty;  // the weights of |c|^2 and of the modes' squared means
};

class StaticShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(StaticShift, GradientMatchesCentralDifferences) {
  const ShiftCase& param = GetParam();
  ShiftedProblem sp(testing::small_context(param.mode, 'l', true, param.tipper), param.penalty);
  const int n = shift_count(sp.c.data.nsta);
  const RVector sh = some_shifts(n);
  Evaluation ev;
  Workspace w;
  sp.objective(sh, ev, w);
  RVector g;
  shift_gradient(sp.rows, ev, sh, param.penalty, g);
  ASSERT_EQ(g.size(), n);
  const bool tm = tm_selected(sp.c.settings.mode);
  const bool te = te_selected(sp.c.settings.mode);
  // S is quadratic in the shifts: central differences are exact but for
  // rounding, whatever the step.
  const double h = 0.05;
  for (int k = 1; k <= n; ++k) {
    RVector plus = sh, minus = sh;
    plus(k) += float(h);
    minus(k) -= float(h);
    const double fd = (sp.objective(plus) - sp.objective(minus)) / (2.0 * h);
    EXPECT_NEAR(g(k), fd, 2e-3 * std::fabs(fd) + 0.05) << "shift " << k;
    const bool data = k <= sp.c.data.nsta ? tm : te;
    if (!data) {
      EXPECT_NEAR(g(k), 2.0 * param.penalty.each * sh(k), 1e-4) << "shift " << k << " has no data";
    }
  }

  // The model's gradient with the shifts on: the evaluation's own against
  // central differences of S over a few parameters.
  const RVector gm = ev.g;
  for (const int kp : {1, sp.c.model.nparam / 2, sp.c.model.nparam}) {
    ShiftedProblem plus = sp, minus = sp;
    testing::scale_param(plus.c, kp, 0.01);
    testing::scale_param(minus.c, kp, -0.01);
    const double fd = (plus.objective(sh) - minus.objective(sh)) / 0.02;
    EXPECT_NEAR(gm(kp), fd, 2e-3 * std::fabs(fd) + 0.05) << "parameter " << kp;
  }
}

TEST_P(StaticShift, CurvatureMatchesFiniteDifferencesOfResiduals) {
  const ShiftCase& param = GetParam();
  ShiftedProblem sp(testing::small_context(param.mode, 'l', false, param.tipper), param.penalty);
  const int n = shift_count(sp.c.data.nsta);
  const RVector sh = some_shifts(n);
  RVector pm(sp.c.model.nparam), pc(n);
  for (int k = 1; k <= pm.size(); ++k) pm(k) = float(0.4 * std::cos(0.9 * k));
  for (int k = 1; k <= n; ++k) pc(k) = float(0.3 * std::cos(2.3 * k + 1.0));

  Evaluation ev;
  Workspace w;
  sp.objective(sh, ev, w);
  Notices notes;
  const SlopeCurvature sc = slope_curvature(sp.c.problem(), pm, ev, w, notes);
  ASSERT_TRUE(sc.ok);
  const double total = double(sc.data_part) +
                       0.5 * double(shift_curvature(sp.rows, ev, w.jp, pc, ShiftPenalty{}));

  // sum wgt (d res / dt)^2 along t -> (model exp(t pm), shifts sh + t pc).
  const double h = 1e-3;
  std::vector<float> res[2];
  for (int side = 0; side < 2; ++side) {
    const double t = side == 0 ? h : -h;
    ShiftedProblem moved = sp;
    testing::move_along(moved.c, sp.c.model, pm, t);
    RVector at = sh;
    for (int k = 1; k <= n; ++k) at(k) = float(double(sh(k)) + t * double(pc(k)));
    Evaluation e;
    Workspace ws;
    moved.objective(at, e, ws);
    res[side].assign(e.res.vec().begin(), e.res.vec().end());
  }
  double fd = 0.0;
  for (int r = 1; r <= ev.nres; ++r) {
    const double d = (double(res[0][size_t(r - 1)]) - double(res[1][size_t(r - 1)])) / (2.0 * h);
    fd += double(ev.wgt(r)) * d * d;
  }
  EXPECT_NEAR(total, fd, 0.02 * fd);
  // The closeness part of the curvature: the second difference of the
  // closeness terms along pc (they are quadratic: exact but for rounding).
  RVector plus = sh, minus = sh;
  for (int k = 1; k <= n; ++k) {
    plus(k) += pc(k);
    minus(k) -= pc(k);
  }
  const double second = double(shift_closeness(sp.rows, plus, sp.penalty)) -
                        2.0 * double(shift_closeness(sp.rows, sh, sp.penalty)) +
                        double(shift_closeness(sp.rows, minus, sp.penalty));
  EXPECT_NEAR(shift_curvature(sp.rows, ev, w.jp, pc, sp.penalty) -
                  shift_curvature(sp.rows, ev, w.jp, pc, ShiftPenalty{}),
              second, 1e-3 * second);
}

INSTANTIATE_TEST_SUITE_P(Modes, StaticShift,
                         ::testing::Values(ShiftCase{'b', false, {11.1f, 0.0f}},
                                           ShiftCase{'m', false, {11.1f, 0.0f}},
                                           ShiftCase{'e', true, {11.1f, 0.0f}},
                                           ShiftCase{'b', true, {11.1f, 0.0f}},
                                           ShiftCase{'b', false, {11.1f, 1.0e4f}},
                                           ShiftCase{'m', false, {100.0f, 1.0e4f}},
                                           ShiftCase{'e', true, {11.1f, 1.0e4f}},
                                           ShiftCase{'b', true, {0.0f, 1.0e4f}}),
                         [](const auto& info) {
                           return std::string(1, info.param.mode) +
                                  (info.param.tipper ? "_tipper" : "") +
                                  (info.param.penalty.mean > 0.0f ? "_mean" : "");
                         });

// Data of station 2 shifted by a factor of 2 (TM) and 0.5 (TE): the factors
// 2 and 0.5 give the residuals and misfit of the unshifted data.
TEST(StaticShiftFactors, UndoAKnownShiftOfTheData) {
  Context c = testing::small_context('b', 'l', false);
  Workspace w0;
  Evaluation plain;
  Notices notes;
  evaluate(c.problem(), 1, 1, w0, plain, notes);

  Context shifted = c;
  for (int q = 1; q <= c.data.nper; ++q) {
    auto& tm = shifted.data.tm.trans(q, 2);
    auto& te = shifted.data.te.trans(q, 2);
    tm = {tm.real() * 2.0f, tm.imag()};
    te = {te.real() * 0.5f, te.imag()};
  }
  ShiftedProblem sp(shifted, ShiftPenalty{});
  RVector sh(shift_count(c.data.nsta));
  sh(2) = float(std::log10(2.0));
  sh(c.data.nsta + 2) = float(std::log10(0.5));
  Evaluation ev;
  Workspace w;
  sp.objective(sh, ev, w);
  EXPECT_NEAR(ev.S1, plain.S1, 1e-4 * plain.S1);
  for (int k = 1; k <= ev.nres; ++k) EXPECT_NEAR(ev.res(k), plain.res(k), 1e-5) << "row " << k;
}

}  // namespace
}  // namespace vqn2di
