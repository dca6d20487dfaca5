// The evaluation and the slope and curvature with several workers: the
// periods shared among 2, 3 or 8 workers (more than the periods of the
// problem) give the bits of the evaluation on the calling thread alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "parallel/pool.h"
#include "tests/vqn2di/test_problem.h"

namespace vqn2di {
namespace {

using testing::Context;

// Compares two one-based arrays with exact equality, not a tolerance, because the worker runs must
// reproduce the single-thread bits. The size check is an ASSERT, so on a mismatch it leaves the
// helper before indexing past the shorter array.
template <class T>
void expect_same(const Array1<T>& a, const Array1<T>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (int k = 1; k <= a.size(); ++k) EXPECT_EQ(a(k), b(k)) << what << "(" << k << ")";
}

// Complex 2D tables are compared through their flat storage, zero-based, so a failure message
// gives the flat index k rather than a (row, column) pair.
void expect_same(const Array2<std::complex<float>>& a, const Array2<std::complex<float>>& b,
                 const char* what) {
  ASSERT_EQ(a.vec().size(), b.vec().size()) << what;
  for (size_t k = 0; k < a.vec().size(); ++k) EXPECT_EQ(a.vec()[k], b.vec()[k]) << what << k;
}

// The mode character passed to small_context, and whether the tipper is computed, which also puts
// the grid on the fine air rows.
struct WorkCase {
  char mode;
  bool tipper;
};

class Workers : public ::testing::TestWithParam<WorkCase> {};

// The one-thread run is the reference. Its counts of solves and updates are read right after
// evaluate, before slope_curvature adds to them, so the worker runs can be compared at both
// points.
TEST_P(Workers, GiveTheBitsOfOneThread) {
  const Context c = testing::small_context(GetParam().mode, 'l', true, GetParam().tipper);
  RVector p(c.model.nparam);
  for (int k = 1; k <= c.model.nparam; ++k) p(k) = float(0.5 * std::sin(2.1 * k + 0.3));

  Workspace w1;
  Evaluation e1;
  Notices n1;
  evaluate(c.problem(), 0, 0, w1, e1, n1);
  const int solves1 = w1.solves;
  const int updates1 = w1.updates;
  const SlopeCurvature s1 = slope_curvature(c.problem(), p, e1, w1, n1);
  ASSERT_TRUE(s1.ok);

  // Eight workers exceed the three periods of small_context, and the bits must still match.
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " workers");
    parallel::Pool pool(threads);
    Workspace w;
    Evaluation e;
    Notices n;
    evaluate(c.problem(), 0, 0, w, e, n, pool);
    EXPECT_EQ(w.solves, solves1);
    EXPECT_EQ(w.updates, updates1);
    expect_same(e.gdat, e1.gdat, "gdat");
    expect_same(e.g, e1.g, "g");
    expect_same(e.res, e1.res, "res");
    expect_same(e.wgt, e1.wgt, "wgt");
    expect_same(e.tmcalc, e1.tmcalc, "tmcalc");
    expect_same(e.tecalct, e1.tecalct, "tecalct");
    expect_same(e.tipcalc, e1.tipcalc, "tipcalc");
    EXPECT_EQ(e.S1, e1.S1);
    EXPECT_EQ(e.S2, e1.S2);
    EXPECT_EQ(e.s3, e1.s3);
    EXPECT_EQ(e.S, e1.S);
    EXPECT_EQ(e.lambda0, e1.lambda0);

    // Uses the evaluation e just made with the pool and the workspace w that already holds its
    // counts, as in the one-thread run.
    const SlopeCurvature s = slope_curvature(c.problem(), p, e, w, n, pool);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.slope, s1.slope);
    EXPECT_EQ(s.curvature, s1.curvature);
    EXPECT_EQ(s.data_part, s1.data_part);
    expect_same(w.jp, w1.jp, "jp");
    EXPECT_EQ(w.solves, w1.solves);
    EXPECT_EQ(w.updates, w1.updates);
    EXPECT_EQ(n.size(), n1.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Workers,
                         ::testing::Values(WorkCase{'m', false}, WorkCase{'e', false},
                                           WorkCase{'b', false}, WorkCase{'b', true}),
                         [](const auto& info) {
                           // Names the cases m, e, b and b_tipper.
                           return std::string(1, info.param.mode) +
                                  (info.param.tipper ? "_tipper" : "");
                         });

}  // namespace
}  // namespace vqn2di
