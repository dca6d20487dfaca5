// The linear solvers behind the seam: the direct factorisation solves the
// TM and TE systems to the accuracy of its precision (residual checked with
// the matrix product), agrees with the conjugate gradients, keeps its
// analyses when a worker alternates between the modes; workers factoring
// and solving at the same time get what one worker gets alone; and a whole
// evaluation with it agrees with the default one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/vqn2di/test_problem.h"
#include "tests/vqn2di/test_systems.h"
#include "parallel/pool.h"
#include "vqn2di/numerics/direct_solver.h"
#include "vqn2di/numerics/forward.h"

namespace vqn2di {
namespace {

using testing::Context;
using testing::forward_system;
using testing::System;
using testing::small_context;

double norm(int n, const CVector& v) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) s += std::norm(v(i));
  return std::sqrt(s);
}

// ||A x - b|| / ||b||.
double relative_residual(int n, const SystemMatrix& a, const CVector& x, const CVector& b) {
  CVector ax(n);
  Notices notes;
  csprsax(n, x, ax, a.aval, a.aind, notes);
  for (int i = 1; i <= n; ++i) ax(i) -= b(i);
  return norm(n, ax) / norm(n, b);
}

CVector solve_with(LinearSolver& solver, System s) {
  SolverWork w;
  w.size(s.n);
  w.rhs = s.b;
  CVector x = s.guess;
  Notices notes;
  solver.factor(s.n, s.a, notes);
  solver.solve(s.n, s.a, x, w, notes);
  return x;
}

TEST(DirectSolver, SolvesBothModesAndAgreesWithConjugateGradients) {
  if (!direct_solver_available()) GTEST_SKIP() << "built without MUMPS";
  const Context c = small_context('b', 'l', false);
  // The TE systems (air of 1e6 ohm-m over the earth) are the worse
  // conditioned: single precision leaves residuals near 1e-3 there.
  const struct {
    bool single;
    double residual;   // largest ||A x - b|| / ||b||
    double agreement;  // largest ||x - x_pcg|| / ||x_pcg||
  } precisions[] = {{false, 1.0e-10, 1.0e-4}, {true, 5.0e-3, 5.0e-3}};
  for (const auto& p : precisions) {
    // One solver for every system: TM, TE, TM again at other periods, as a
    // worker meets them.
    std::unique_ptr<LinearSolver> direct = make_direct_solver({p.single, DirectOrdering::Amd});
    std::unique_ptr<LinearSolver> pcg = make_linear_solver(SolverKind::Pcg);
    for (const auto& [tm, T] : {std::pair{true, 0.3f}, {false, 0.3f}, {true, 30.0f}, {false, 3.0f}}) {
      const System s = forward_system(c, tm, T);
      const CVector x = solve_with(*direct, s);
      EXPECT_LT(relative_residual(s.n, s.a, x, s.b), p.residual) << "tm " << tm << " T " << T;
      const CVector y = solve_with(*pcg, s);
      CVector d(s.n);
      for (int i = 1; i <= s.n; ++i) d(i) = x(i) - y(i);
      EXPECT_LT(norm(s.n, d) / norm(s.n, y), p.agreement) << "tm " << tm << " T " << T;
    }
  }
}

TEST(DirectSolver, OrderingsGiveTheSameSolution) {
  if (!direct_solver_available()) GTEST_SKIP() << "built without MUMPS";
  const Context c = small_context('b', 'l', false);
  const System s = forward_system(c, false, 3.0f);
  for (const DirectOrdering o : {DirectOrdering::Amd, DirectOrdering::Amf, DirectOrdering::Pord,
                                 DirectOrdering::Qamd, DirectOrdering::Scotch}) {
    std::unique_ptr<LinearSolver> direct = make_direct_solver({false, o});
    EXPECT_LT(relative_residual(s.n, s.a, solve_with(*direct, s), s.b), 1.0e-10) << int(o);
  }
}

// Several hundred factorisations and solves of different systems (both
// modes, many periods, a 40 x 24 grid with a conductor) by workers of
// their own at the same time, each solution bit for bit the one a single
// solver gets for the system alone: what the library keeps besides an
// instance is not shared between the workers.
TEST(DirectSolver, WorkersSideBySideGetWhatOneWorkerGets) {
  if (!direct_solver_available()) GTEST_SKIP() << "built without MUMPS";
  Context c = small_context('b', 'l', false);
  c.grid = testing::make_grid(std::vector<float>(40, 500.0f), testing::geometric(50.0f, 1.25f, 24),
                              std::vector<int>(40, 1));
  c.model = testing::layered_model(c.grid, [](double z) { return z < 2000.0 ? 30.0 : 300.0; });
  for (int i = 15; i <= 25; ++i)
    for (int j = 6; j <= 12; ++j) c.model.rho(j, i) = 3.0f;
  std::vector<System> systems;
  for (int k = 0; k < 24; ++k)
    systems.push_back(forward_system(c, k % 2 == 0, float(0.01 * std::pow(10.0, 0.2 * k))));
  std::vector<CVector> alone;
  {
    std::unique_ptr<LinearSolver> direct = make_direct_solver();
    for (const System& s : systems) alone.push_back(solve_with(*direct, s));
  }
  for (size_t k = 0; k < systems.size(); ++k)
    ASSERT_LT(relative_residual(systems[k].n, systems[k].a, alone[k], systems[k].b), 1.0e-10);

  constexpr int kWorkers = 3;
  constexpr int kRounds = 5;  // 3 x 5 x 24 = 360 factorisations and solves
  constexpr size_t kStride[kWorkers] = {1, 5, 7};  // prime to the 24 systems
  int differ[kWorkers] = {};
  std::vector<std::thread> workers;
  for (int t = 0; t < kWorkers; ++t) {
    workers.emplace_back([&, t] {
      std::unique_ptr<LinearSolver> direct = make_direct_solver();
      for (int r = 0; r < kRounds; ++r) {
        // Each worker in another order, so that different systems overlap.
        for (size_t j = 0; j < systems.size(); ++j) {
          const size_t k = (j * kStride[t] + size_t(r)) % systems.size();
          const CVector x = solve_with(*direct, systems[k]);
          const int n = systems[k].n;
          if (std::memcmp(&x(1), &alone[k](1), sizeof(cdouble) * size_t(n)) != 0) ++differ[t];
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < kWorkers; ++t) EXPECT_EQ(differ[t], 0) << "worker " << t;
}

// The slope and curvature from the factorisations an evaluation holds (the
// trial's direction solved during the evaluation, every period's
// factorisation kept) are bit for bit those of a pass that factors again,
// on one worker and on two.
TEST(DirectSolver, CurvatureFromHeldFactorisationsIsTheRefactoredOne) {
  if (!direct_solver_available()) GTEST_SKIP() << "built without MUMPS";
  const Context c = small_context('b', 'l', true);
  const int n = c.model.nparam;
  Problem pb = c.problem();
  pb.solver = SolverKind::Direct;
  // Two directions: the gradient, and the gradient with every other sign turned.
  RVector p[2];
  {
    Workspace w;
    Evaluation ev;
    Notices notes;
    evaluate(pb, 0, 0, w, ev, notes);
    p[0] = ev.g;
    p[1] = ev.g;
    for (int k = 1; k <= n; k += 2) p[1](k) = -p[1](k);
  }
  for (const int threads : {1, 2}) {
    parallel::Pool pool(threads);
    auto both = [&](bool ahead, bool keep, int& solves_along_p0) {
      Problem q = pb;
      q.keep_factors = keep;
      Workspace w;
      if (ahead) w.ahead = p[0];
      Evaluation ev;
      Notices notes;
      evaluate(q, 1, 1, w, ev, notes, pool);
      std::array<SlopeCurvature, 2> sc;
      sc[0] = slope_curvature(q, p[0], ev, w, notes, pool);
      solves_along_p0 = w.solves;
      sc[1] = slope_curvature(q, p[1], ev, w, notes, pool);
      return sc;
    };
    int solves = 0;
    const auto refactored = both(false, false, solves);
    EXPECT_GT(solves, 0);
    for (const auto& [ahead, keep] : {std::pair{true, false}, {false, true}, {true, true}}) {
      const auto held = both(ahead, keep, solves);
      for (int d = 0; d < 2; ++d) {
        ASSERT_TRUE(held[d].ok);
        EXPECT_EQ(held[d].curvature, refactored[d].curvature)
            << threads << " threads, ahead " << ahead << ", keep " << keep << ", direction " << d;
        EXPECT_EQ(held[d].slope, refactored[d].slope);
      }
      if (ahead) {
        EXPECT_EQ(solves, 0) << "the evaluation solved along p already";
      }
    }
  }
}

TEST(DirectSolver, EvaluationAgreesWithTheDefaultSolver) {
  if (!direct_solver_available()) GTEST_SKIP() << "built without MUMPS";
  const Context c = small_context('b', 'l', true);
  Evaluation ev[2];
  SlopeCurvature sc[2];
  for (int k = 0; k < 2; ++k) {
    Problem pb = c.problem();
    pb.solver = k == 0 ? SolverKind::Pcg : SolverKind::Direct;
    Workspace w;
    Notices notes;
    evaluate(pb, 0, 0, w, ev[k], notes);
    sc[k] = slope_curvature(pb, ev[k].g, ev[k], w, notes);
    ASSERT_TRUE(sc[k].ok);
  }
  EXPECT_NEAR(ev[1].S1, ev[0].S1, 1.0e-4 * ev[0].S1);
  EXPECT_NEAR(ev[1].S, ev[0].S, 1.0e-4 * ev[0].S);
  double gmax = 0.0;
  for (int k = 1; k <= c.model.nparam; ++k) gmax = std::max(gmax, double(std::abs(ev[0].g(k))));
  for (int k = 1; k <= c.model.nparam; ++k)
    EXPECT_NEAR(ev[1].g(k), ev[0].g(k), 1.0e-3 * gmax) << "parameter " << k;
  EXPECT_NEAR(sc[1].curvature, sc[0].curvature, 1.0e-3 * sc[0].curvature);
}

}  // namespace
}  // namespace vqn2di
