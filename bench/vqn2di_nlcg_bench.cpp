// Speed of the vqn2di inversion loop on a modest example: a 60 x 30 grid
// (1800 parameters), 8 periods, 12 stations, both modes, synthetic data of a
// conductive block inverted from a half-space start.  BM_NlcgRun runs the
// loop to maxit accepted iterations (0: the starting model alone), so one
// full iteration (line search included) costs the difference between the
// runs; the counters give the evaluations made (iteration 0 included) and
// the evaluations per iteration.  BM_NlcgEvaluation times one evaluation,
// BM_NlcgSlopeCurvature one slope-and-curvature pass and
// BM_NlcgPrecondition one preconditioner solve of the same example.
// BM_NlcgOptions runs 5 iterations with each solver and line-search option
// on one and two threads, with the process's CPU time, its peak memory and
// the slope-and-curvature passes per iteration:
//
//   vqn2di_nlcg_bench --benchmark_filter=Options
//   vqn2di_nlcg_bench --benchmark_filter=Options/2/2   (one at a time for
//   its peak memory: what an earlier run left resident counts in it)
//
// (the whole East Tennant inversion with the same options: docs/benchmarks.md,
// the solver options on East Tennant).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "bench/process_usage.h"
#include "bench/support/vqn2di_block_run.h"
#include "tests/vqn2di/test_problem.h"
#include "vqn2di/driver/loop_problem.h"
#include "vqn2di/numerics/linear_solver.h"

namespace {

using namespace vqn2di;

constexpr int kNy = 60;
constexpr int kNz = 30;
constexpr int kPeriods = 8;
constexpr int kStations = 12;

// The loop over the real numerics without iteration files; counts the
// slope-and-curvature passes asked for.
class BenchLoop : public NumericsLoop {
 public:
  using NumericsLoop::NumericsLoop;
  int write_iteration_file(RunIo&, const AcceptedIteration&) override { return 0; }
  SlopeAndCurvature slope_curvature(const RVector& p) override {
    ++passes_;
    return NumericsLoop::slope_curvature(p);
  }
  int passes() const { return passes_; }

 private:
  int passes_ = 0;
};

using mt2d::bench::cpu_seconds;

// The example: a block 9 columns wide in rows 8 to 14; periods 0.003 s to
// 1.9 s, 0.4 decades apart.
RunContext example() {
  return vqn2di::bench::block_run({kNy, kNz, kStations, kPeriods, 0.4, 4, 8, 14});
}

using vqn2di::bench::Console;

void BM_NlcgRun(benchmark::State& state) {
  const RunContext start = example();
  int evaluations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RunContext c = start;
    c.settings.maxit = int(state.range(0));
    Console console;
    state.ResumeTiming();
    BenchLoop loop(console.io, c);
    run_nlcg(console.io, loop_settings(c), loop);
    evaluations = loop.evaluations();
  }
  state.counters["evaluations"] = evaluations;
  if (state.range(0) > 0)
    state.counters["evals_per_iteration"] = double(evaluations - 1) / double(state.range(0));
  state.counters["nparam"] = start.model.nparam;
}
BENCHMARK(BM_NlcgRun)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Args: option set (0 pcg, 1 direct, 2 direct-kept, 3 pcg with the lazy
// line search, 4 direct-kept with it), threads.
void BM_NlcgOptions(benchmark::State& state) {
  constexpr int kIterations = 5;
  const struct {
    const char* solver;
    const char* line_search;
  } sets[] = {{"pcg", ""}, {"direct", ""}, {"direct-kept", ""}, {"pcg", "lazy"},
              {"direct-kept", "lazy"}};
  const auto& set = sets[state.range(0)];
  RunContext start = example();
  start.settings.maxit = kIterations;
  start.options.solver = set.solver;
  start.options.line_search = set.line_search;
  if (keep_factors(start.options) || solver_kind(start.options) == SolverKind::Direct) {
    if (!direct_solver_available()) {
      state.SkipWithError("built without MUMPS");
      return;
    }
  }
  start.pool = parallel::Pool(int(state.range(1)));
  double cpu = 0.0, peak = 0.0;
  int runs = 0, passes = 0, evaluations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RunContext c = start;
    c.pool = parallel::Pool(int(state.range(1)));
    Console console;
    mt2d::bench::reset_peak_memory();
    const double cpu0 = cpu_seconds();
    state.ResumeTiming();
    {
      BenchLoop loop(console.io, c);
      run_nlcg(console.io, loop_settings(c), loop);
      passes = loop.passes();
      evaluations = loop.evaluations();
    }
    state.PauseTiming();
    cpu += cpu_seconds() - cpu0;
    peak = std::max(peak, mt2d::bench::peak_memory_bytes());
    ++runs;
    state.ResumeTiming();
  }
  state.SetLabel(std::string(set.solver) + (*set.line_search ? " lazy" : ""));
  state.counters["cpu_s"] = cpu / std::max(1, runs);
  state.counters["peak_MB"] = peak / 1.0e6;
  state.counters["evaluations"] = evaluations;
  state.counters["passes_per_iteration"] = double(passes) / kIterations;
}
BENCHMARK(BM_NlcgOptions)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_NlcgEvaluation(benchmark::State& state) {
  RunContext c = example();
  Console console;
  BenchLoop loop(console.io, c);
  for (auto _ : state) benchmark::DoNotOptimize(loop.evaluate(1, 1).S);
}
BENCHMARK(BM_NlcgEvaluation)->Unit(benchmark::kMillisecond);

void BM_NlcgSlopeCurvature(benchmark::State& state) {
  RunContext c = example();
  Console console;
  BenchLoop loop(console.io, c);
  loop.evaluate(0, 0);
  const RVector p = loop.gradient();
  for (auto _ : state) benchmark::DoNotOptimize(loop.slope_curvature(p).curvature);
}
BENCHMARK(BM_NlcgSlopeCurvature)->Unit(benchmark::kMillisecond);

void BM_NlcgPrecondition(benchmark::State& state) {
  RunContext c = example();
  Console console;
  BenchLoop loop(console.io, c);
  loop.evaluate(0, 0);
  RVector h;
  for (auto _ : state) {
    loop.precondition(loop.gradient(), h);
    benchmark::DoNotOptimize(h.data());
  }
}
BENCHMARK(BM_NlcgPrecondition)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
