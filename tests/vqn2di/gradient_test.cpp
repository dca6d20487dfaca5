// The gradient of S from the adjoint solutions against central finite
// differences of S, both modes, both roughness norms, with clamping, and
// with the tipper beside the TE data or alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/vqn2di/test_problem.h"

namespace vqn2di {
namespace {

using testing::Context;

float objective(const Context& c) {
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(c.problem(), 1, 1, w, ev, notes);
  return ev.S;
}

enum class Tipper { None, WithTe, Alone };

struct GradCase {
  char mode;
  char norm;
  bool clamp;
  Tipper tipper = Tipper::None;
};

class Gradient : public ::testing::TestWithParam<GradCase> {};

TEST_P(Gradient, MatchesCentralDifferences) {
  const GradCase gc = GetParam();
  Context c = testing::small_context(gc.mode, gc.norm, gc.clamp, gc.tipper != Tipper::None);
  // The tipper alone: its periods are solved for it only.
  if (gc.tipper == Tipper::Alone) c.data.te.resize(c.data.nper, c.data.nsta);
  const Grid& g = c.grid;
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(c.problem(), 1, 1, w, ev, notes);
  EXPECT_TRUE(notes.empty());
  ASSERT_GT(ev.S1, 0.0f);
  ASSERT_GT(ev.S2, 0.0f);
  if (gc.clamp) {
    ASSERT_GT(ev.s3, 0.0f);
  }

  // Parameters: surface cells (columns 1, 2, the topography columns 3 and 6),
  // deep cells, basement cells and the clamped ones.
  auto param = [&](int j, int i) { return first_param(g, i) + j - g.itop(i); };
  const int nz = g.nz;
  const std::vector<int> ks = {param(1, 1), param(1, 2), param(3, 3), param(3, 4),
                               param(2, 6), param(4, 3), param(6, 2), param(nz, 1),
                               param(nz, 4), param(nz, 6), 2};
  float gmax = 0.0f;
  for (int k = 1; k <= c.model.nparam; ++k) gmax = std::max(gmax, std::fabs(ev.g(k)));
  const double h = 0.01;
  for (int k : ks) {
    Context plus = c, minus = c;
    testing::scale_param(plus, k, h);
    testing::scale_param(minus, k, -h);
    const double fd = (double(objective(plus)) - double(objective(minus))) / (2.0 * h);
    EXPECT_NEAR(ev.g(k), fd, 1e-3 * std::fabs(fd) + 2e-4 * gmax)
        << "parameter " << k << " of " << c.model.nparam;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndNorms, Gradient,
    ::testing::Values(GradCase{'m', 'g', true}, GradCase{'e', 'l', true},
                      GradCase{'b', 'G', false}, GradCase{'B', 'L', true},
                      GradCase{'b', 'l', false, Tipper::WithTe},
                      GradCase{'e', 'g', true, Tipper::Alone}),
    [](const auto& info) {
      const Tipper t = info.param.tipper;
      return std::string(1, info.param.mode) + "_" + std::string(1, info.param.norm) +
             (info.param.clamp ? "_clamped" : "") +
             (t == Tipper::WithTe ? "_tipper" : t == Tipper::Alone ? "_tipper_alone" : "");
    });

}  // namespace
}  // namespace vqn2di
