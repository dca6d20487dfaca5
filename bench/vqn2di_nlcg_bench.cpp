// Speed of the vqn2di inversion loop on a modest example: a 60 x 30 grid
// (1800 parameters), 8 periods, 12 stations, both modes, synthetic data of a
// conductive block inverted from a half-space start.  BM_NlcgRun runs the
// loop to maxit accepted iterations (0: the starting model alone), so one
// full iteration (line search included) costs the difference between the
// runs; the counters give the evaluations made (iteration 0 included) and
// the evaluations per iteration.  BM_NlcgEvaluation times one evaluation,
// BM_NlcgSlopeCurvature one slope-and-curvature pass and
// BM_NlcgPrecondition one preconditioner solve of the same example.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "tests/vqn2di/test_problem.h"
#include "vqn2di/driver/loop_problem.h"

namespace {

using namespace vqn2di;

constexpr int kNy = 60;
constexpr int kNz = 30;
constexpr int kPeriods = 8;
constexpr int kStations = 12;

// The loop over the real numerics without iteration files.
class BenchLoop : public NumericsLoop {
 public:
  using NumericsLoop::NumericsLoop;
  int write_iteration_file(RunIo&, const AcceptedIteration&) override { return 0; }
};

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
