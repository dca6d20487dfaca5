// The linear solvers of vqn2di side by side: one evaluation (forward and
// gradient, both modes, every period) with each solver on one and two
// threads, with its wall time, the process's CPU time over it and its peak
// resident memory; and the direct solver's candidates (ordering, precision)
// on one TE system: analysis, factorisation and one solve.
//
//   vqn2di_solver_bench --benchmark_filter=Evaluate/120/60
//   vqn2di_solver_bench --benchmark_filter=Evaluate/300/100   (one at a time
//   for its peak memory)
//   vqn2di_solver_bench --benchmark_filter=Direct
//
// Solvers (fifth argument): 0 pcg, 1 direct, 2 direct-kept (every period
// keeps its factorisation).  Beside the peak memory, the estimate the memory
// check of --large makes (estimate_MB), the direct solver's from the
// analysis of each mode's system.
#include <benchmark/benchmark.h>

#include "bench/peak_memory.h"
#include "bench/process_usage.h"
#include "bench/support/vqn2di_grid.h"
#include "parallel/pool.h"
#include "tests/vqn2di/test_problem.h"
#include "tests/vqn2di/test_systems.h"
#include "vqn2di/numerics/direct_solver.h"
#include "vqn2di/driver/limits.h"
#include "vqn2di/numerics/evaluation.h"
#include "vqn2di/numerics/memory_estimate.h"

namespace {

using namespace vqn2di;
using bench::grid_context;
using testing::Context;

using mt2d::bench::cpu_seconds;

// Args: ny, nz, periods, sites, solver, threads.
void BM_Evaluate(benchmark::State& state) {
  const int ny = int(state.range(0)), nz = int(state.range(1));
  const Context c = grid_context(ny, nz, int(state.range(2)), int(state.range(3)));
  Problem pb = c.problem();
  const int solver = int(state.range(4));
  pb.solver = solver >= 1 ? SolverKind::Direct : SolverKind::Pcg;
  pb.keep_factors = solver == 2;
  parallel::Pool pool(int(state.range(5)));
  ProblemSize size = problem_size(c.settings, c.grid, c.model, c.data, pool.size());
  if (solver >= 1) add_direct_factors(c.grid, c.model, pb.keep_factors, size);
  Evaluation ev;
  Notices notes;
  double peak = 0.0, cpu = 0.0;
  int evaluations = 0;
  for (auto _ : state) {
    Workspace w;  // a fresh workspace, as the first evaluation of a run
    mt2d::bench::reset_peak_memory();
    const double cpu0 = cpu_seconds();
    evaluate(pb, 1, 1, w, ev, notes, pool);
    cpu += cpu_seconds() - cpu0;
    peak = std::max(peak, mt2d::bench::peak_memory_bytes());
    ++evaluations;
    // (DoNotOptimize on the float itself lets GCC clobber it.)
    benchmark::DoNotOptimize(ev.g.data());
  }
  state.counters["cpu_s"] = cpu / std::max(1, evaluations);
  state.counters["peak_MB"] = peak / 1.0e6;
  state.counters["estimate_MB"] = estimate_bytes(size) / 1.0e6;
  state.counters["S"] = ev.S;
}
BENCHMARK(BM_Evaluate)
    ->ArgsProduct({{120}, {60}, {20}, {12}, {0, 1, 2}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Evaluate)
    ->ArgsProduct({{300}, {100}, {40}, {60}, {0, 1, 2}, {1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The TE system of period 1 s on an ny x nz grid (ny (nz + 7) unknowns).
testing::System te_system(int ny, int nz) {
  return testing::forward_system(grid_context(ny, nz, 2, 2), false, 1.0f);
}

// Args: ny, nz, ordering (MUMPS ICNTL(7)), single precision.  Time per
// factorisation of the values (the analysis made once, as for every period
// of a mode) and one solve.
void BM_DirectFactorSolve(benchmark::State& state) {
  testing::System s = te_system(int(state.range(0)), int(state.range(1)));
  const int n = s.n;
  std::unique_ptr<LinearSolver> d =
      make_direct_solver({state.range(3) == 1, DirectOrdering(state.range(2))});
  if (!d) {
    state.SkipWithError("built without MUMPS");
    return;
  }
  SolverWork w;
  w.size(n);
  CVector x(n);
  Notices notes;
  d->factor(n, s.a, notes);  // the analysis
  for (auto _ : state) {
    d->factor(n, s.a, notes);
    w.rhs = s.b;
    d->solve(n, s.a, x, w, notes);
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["n"] = n;
}
// 140 x 61 is a TE system of 9520 unknowns, as East Tennant's.
BENCHMARK(BM_DirectFactorSolve)
    ->ArgsProduct({{140}, {61}, {0, 2, 3, 4, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The default on the same system: incomplete factor and one PCG solve.
void BM_PcgFactorSolve(benchmark::State& state) {
  testing::System s = te_system(int(state.range(0)), int(state.range(1)));
  const int n = s.n;
  std::unique_ptr<LinearSolver> p = make_linear_solver(SolverKind::Pcg);
  SolverWork w;
  w.size(n);
  CVector x(n);
  Notices notes;
  SolveResult r;
  for (auto _ : state) {
    s.a.afac = s.a.aval;
    p->factor(n, s.a, notes);
    w.rhs = s.b;
    x = s.guess;
    r = p->solve(n, s.a, x, w, notes);
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["n"] = n;
  state.counters["updates"] = r.updates;
}
BENCHMARK(BM_PcgFactorSolve)->Args({140, 61})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
