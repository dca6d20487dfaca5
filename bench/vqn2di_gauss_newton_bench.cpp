// Gauss-Newton (--optimiser gauss-newton) against NLCG on synthetic
// problems of two sizes, both modes, a conductive block under a half-space
// start, every period's factorisation kept (--solver direct-kept):
//   size 0: survey size, 60 x 30 grid, 12 stations, 8 periods (the NLCG
//           bench's example);
//   size 1: COPROD2 size, 120 x 50 grid, 35 stations, 20 periods.
// BM_ToTarget runs each optimiser until the rms reaches kTarget (or maxit
// accepted models) and reports the process's CPU time, the evaluations,
// the accepted models and the rms reached.  BM_Product times one product
// with the normal equations (J^T W J v + tau R v) against one evaluation
// at the same model: the inner iteration's cost in evaluations.
//
//   vqn2di_gauss_newton_bench --benchmark_filter=ToTarget
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_usage.h"
#include "bench/support/vqn2di_block_run.h"
#include "tests/vqn2di/test_problem.h"
#include "vqn2di/driver/gauss_newton.h"
#include "vqn2di/numerics/linear_solver.h"

namespace {

using namespace vqn2di;

constexpr float kTarget = 1.0f;
constexpr int kMaxit = 60;

struct Size {
  int ny, nz, stations, periods;
};
constexpr Size kSizes[] = {{60, 30, 12, 8}, {120, 50, 35, 20}};

using mt2d::bench::cpu_seconds;
using vqn2di::bench::Console;

// Periods 0.003 s to 5 s; a block a sixth of the grid wide from a quarter
// to half its depth.
RunContext example(const Size& z) {
  RunContext c = vqn2di::bench::block_run(
      {z.ny, z.nz, z.stations, z.periods, 3.2 / std::max(1, z.periods - 1), z.ny / 12, z.nz / 4, z.nz / 2});
  c.settings.maxit = kMaxit;
  c.settings.errtrm = kTarget;
  c.options.solver = "direct-kept";
  return c;
}

template <class Base>
class NoFiles : public Base {
 public:
  using Base::Base;
  int write_iteration_file(RunIo&, const AcceptedIteration& it) override {
    rms = it.rms;
    accepted = it.iter;
    return 0;
  }
  float rms = 0.0f;
  int accepted = 0;
};

// Args: size, optimiser (0 NLCG, 1 Gauss-Newton), threads.
void BM_ToTarget(benchmark::State& state) {
  if (!direct_solver_available()) {
    state.SkipWithError("built without MUMPS");
    return;
  }
  const RunContext start = example(kSizes[state.range(0)]);
  const bool gn = state.range(1) == 1;
  double cpu = 0.0;
  int runs = 0, evaluations = 0, accepted = 0;
  float rms = 0.0f;
  std::ostringstream notes;
  for (auto _ : state) {
    state.PauseTiming();
    RunContext c = start;
    c.pool = parallel::Pool(int(state.range(2)));
    Console console;
    const double cpu0 = cpu_seconds();
    state.ResumeTiming();
    if (gn) {
      NoFiles<GaussNewtonLoop> loop(console.io, c);
      run_gauss_newton(console.io, loop_settings(c), loop, notes);
      evaluations = loop.evaluations();
      rms = loop.rms;
      accepted = loop.accepted;
    } else {
      NoFiles<NumericsLoop> loop(console.io, c);
      run_nlcg(console.io, loop_settings(c), loop, notes);
      evaluations = loop.evaluations();
      rms = loop.rms;
      accepted = loop.accepted;
    }
    state.PauseTiming();
    cpu += cpu_seconds() - cpu0;
    ++runs;
    state.ResumeTiming();
  }
  state.SetLabel(gn ? "gauss-newton" : "nlcg");
  state.counters["cpu_s"] = cpu / std::max(1, runs);
  state.counters["evaluations"] = evaluations;
  state.counters["accepted"] = accepted;
  state.counters["rms"] = rms;
  state.counters["nparam"] = start.model.nparam;
}
BENCHMARK(BM_ToTarget)
    ->ArgsProduct({{0, 1}, {0, 1}, {2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Args: size, what (0 one evaluation, 1 one normal-equation product).
void BM_Product(benchmark::State& state) {
  if (!direct_solver_available()) {
    state.SkipWithError("built without MUMPS");
    return;
  }
  RunContext c = example(kSizes[state.range(0)]);
  Console console;
  GaussNewtonLoop loop(console.io, c);
  loop.evaluate(0, 0);
  const RVector& g = loop.gradient();
  std::vector<double> v(g.vec().begin(), g.vec().end()), out;
  for (auto _ : state) {
    if (state.range(1) == 0) benchmark::DoNotOptimize(loop.evaluate(1, 1).S);
    else benchmark::DoNotOptimize(loop.normal_product(v, out));
  }
  state.SetLabel(state.range(1) == 0 ? "evaluation" : "normal product");
}
BENCHMARK(BM_Product)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
