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

RunContext example() {
  testing::Context t;
  t.settings.mode = 'b';
  t.settings.norm = 'l';
  t.settings.tau = 1.0f;
  std::vector<float> dy;
  for (int i = 0; i < kNy; ++i) {
    const int edge = std::min(i, kNy - 1 - i);
    dy.push_back(edge < 8 ? float(500.0 * std::pow(1.5, 8 - edge)) : 500.0f);
  }
  t.grid = testing::make_grid(dy, testing::geometric(50.0f, 1.15f, kNz), {});
  const Grid& g = t.grid;
  t.model = testing::layered_model(g, [](double) { return 300.0; });
  rbuild(g, t.model.nparam, t.rough);
  std::vector<float> periods;
  for (int q = 0; q < kPeriods; ++q) periods.push_back(float(0.003 * std::pow(10.0, 0.4 * q)));
  std::vector<int> stations;
  for (int p = 0; p < kStations; ++p) stations.push_back(kNy / 2 - kStations + 2 * p + 1);
  testing::set_tables(t, periods, stations);
  Model truth = t.model;
  for (int i = kNy / 2 - 4; i <= kNy / 2 + 4; ++i)
    for (int j = 8; j <= 14; ++j) truth.rho(j, i) = 10.0f;
  testing::observe(t, truth);

  RunContext c;
  c.settings = t.settings;
  c.settings.maxit = 0;
  c.settings.errtrm = 0.0f;
  c.grid = t.grid;
  c.model = t.model;
  c.data = t.data;
  c.rough = t.rough;
  return c;
}

struct Console {
  std::ostringstream text;
  textio::Units units{text};
  RunIo io{units};
  Console() { units.open(kRmsLogUnit, "/dev/null", textio::Role::CreateOrReplace); }
};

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
