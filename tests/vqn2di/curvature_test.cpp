// Slope and curvature along a direction: the data part against finite
// differences of the responses, the slope against finite differences of S;
// with and without the tipper.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/vqn2di/test_problem.h"

namespace vqn2di {
namespace {

using testing::Context;

// (ln rho_a, psi) of every datum, and (Re, Im) of every tipper datum, in
// the order of the residuals: TM, then TE period after period, each
// period's tipper data after its TE data.
std::vector<double> responses(const Context& c, Evaluation& ev) {
  Workspace w;
  Notices notes;
  evaluate(c.problem(), 1, 1, w, ev, notes);
  std::vector<double> out;
  const DataTables& d = c.data;
  auto add = [&](const ModeTable& t, const Array2<std::complex<float>>& calct, int q) {
    for (int p = 1; p <= d.nsta; ++p)
      if (t.present(q, p) == 1) {
        out.push_back(std::log(double(calct(q, p).real())));
        out.push_back(calct(q, p).imag());
      }
  };
  if (tm_selected(c.settings.mode))
    for (int q = 1; q <= d.nper; ++q) add(d.tm, ev.tmcalct, q);
  if (te_selected(c.settings.mode))
    for (int q = 1; q <= d.nper; ++q) {
      add(d.te, ev.tecalct, q);
      if (!d.tipper) continue;
      for (int p = 1; p <= d.nsta; ++p)
        if (d.tip.present(q, p) == 1) {
          out.push_back(ev.tipcalc(q, p).real());
          out.push_back(ev.tipcalc(q, p).imag());
        }
    }
  return out;
}

RVector direction(int n) {
  RVector p(n);
  for (int k = 1; k <= n; ++k) p(k) = float(0.5 * std::sin(2.1 * k + 0.3));
  return p;
}

// An evaluation at the context's model and the slope and curvature along p.
struct AtModel {
  Workspace w;
  Evaluation ev;
  Notices notes;
  SlopeCurvature sc;
  AtModel(const Context& c, const RVector& p) {
    evaluate(c.problem(), 1, 1, w, ev, notes);
    sc = slope_curvature(c.problem(), p, ev, w, notes);
  }
};

struct CurvCase {
  char mode;
  bool tipper;
};

class Curvature : public ::testing::TestWithParam<CurvCase> {};

TEST_P(Curvature, DataPartAndSlopeMatchFiniteDifferences) {
  const Context c = testing::small_context(GetParam().mode, 'l', true, GetParam().tipper);
  const RVector p = direction(c.model.nparam);
  AtModel at(c, p);
  Workspace& w = at.w;
  Evaluation& ev = at.ev;
  Notices& notes = at.notes;
  const SlopeCurvature sc = at.sc;
  ASSERT_TRUE(sc.ok);
  EXPECT_TRUE(notes.empty());

  const double h = 0.005;
  Context plus = c, minus = c;
  testing::move_along(plus, c.model, p, h);
  testing::move_along(minus, c.model, p, -h);
  Evaluation evp, evm;
  const std::vector<double> rp = responses(plus, evp);
  const std::vector<double> rm = responses(minus, evm);
  ASSERT_EQ(int(rp.size()), ev.nres);
  double data = 0.0;
  for (int n = 1; n <= ev.nres; ++n) {
    const double jp = (rp[std::size_t(n - 1)] - rm[std::size_t(n - 1)]) / (2.0 * h);
    data += ev.wgt(n) * jp * jp;
    // Each datum's own sensitivity along p, weighted.
    EXPECT_NEAR(w.jp(n), jp * std::sqrt(ev.wgt(n)), 2e-3 * std::sqrt(ev.wgt(n)) + 1e-3 * std::fabs(w.jp(n)))
        << "datum " << n;
  }
  EXPECT_NEAR(sc.data_part, data, 1e-3 * data);
  // Regularisation parts of the curvature (Laplacian norm, clamping).
  RVector rp1(c.model.nparam), rp2(c.model.nparam), tmp(c.model.nparam);
  sprsax(c.rough.rval, c.rough.rind, p, rp1, c.model.nparam, notes);
  double reg = 0.0, clamp = 0.0;
  for (int k = 1; k <= c.model.nparam; ++k) {
    reg += double(rp1(k)) * rp1(k);
    clamp += double(c.model.fixmask(k)) * p(k) * p(k);
  }
  const double want = 2.0 * (data + c.settings.tau * reg + c.settings.tauc * clamp);
  EXPECT_NEAR(sc.curvature, want, 1e-3 * want);

  const double fd = (double(evp.S) - double(evm.S)) / (2.0 * h);
  EXPECT_NEAR(sc.slope, fd, 2e-3 * std::fabs(fd));

  // A second call at the same model gives the same values.
  const SlopeCurvature again = slope_curvature(c.problem(), p, ev, w, notes);
  EXPECT_EQ(again.slope, sc.slope);
  EXPECT_EQ(again.curvature, sc.curvature);
}

INSTANTIATE_TEST_SUITE_P(Modes, Curvature,
                         ::testing::Values(CurvCase{'m', false}, CurvCase{'e', false},
                                           CurvCase{'b', false}, CurvCase{'e', true},
                                           CurvCase{'b', true}),
                         [](const auto& info) {
                           return std::string(1, info.param.mode) +
                                  (info.param.tipper ? "_tipper" : "");
                         });

TEST(Curvature, WithoutRegularisationIsTwiceTheDataPart) {
  Context c = testing::small_context('b', 'g', false);
  c.settings.tau = 0.0f;
  AtModel at(c, direction(c.model.nparam));
  ASSERT_TRUE(at.sc.ok);
  EXPECT_GT(at.sc.data_part, 0.0f);
  EXPECT_EQ(at.sc.curvature, 2.0f * at.sc.data_part);
  // Along a zero direction the slope and curvature are exactly zero.
  const RVector zero(c.model.nparam);
  const SlopeCurvature z = slope_curvature(c.problem(), zero, at.ev, at.w, at.notes);
  EXPECT_EQ(z.slope, 0.0f);
  EXPECT_EQ(z.curvature, 0.0f);
  EXPECT_TRUE(at.notes.empty());
}

TEST(Curvature, NeedsTheFieldsOfAnEvaluation) {
  const Context c = testing::small_context('m', 'g', false);
  Workspace w;
  Evaluation ev;
  Notices notes;
  const SlopeCurvature sc = slope_curvature(c.problem(), direction(c.model.nparam), ev, w, notes);
  EXPECT_FALSE(sc.ok);
}

}  // namespace
}  // namespace vqn2di
