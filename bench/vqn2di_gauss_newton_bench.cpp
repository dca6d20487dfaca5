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

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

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

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1.0e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

RunContext example(const Size& z) {
  testing::Context t;
  t.settings.mode = 'b';
  t.settings.norm = 'l';
  t.settings.tau = 1.0f;
  std::vector<float> dy;
  for (int i = 0; i < z.ny; ++i) {
    const int edge = std::min(i, z.ny - 1 - i);
    dy.push_back(edge < 8 ? float(500.0 * std::pow(1.5, 8 - edge)) : 500.0f);
  }
  t.grid = testing::make_grid(dy, testing::geometric(50.0f, 1.15f, z.nz), {});
  const Grid& g = t.grid;
  t.model = testing::layered_model(g, [](double) { return 300.0; });
  rbuild(g, t.model.nparam, t.rough);
  std::vector<float> periods;
  for (int q = 0; q < z.periods; ++q)
    periods.push_back(float(0.003 * std::pow(10.0, 3.2 * q / std::max(1, z.periods - 1))));
  std::vector<int> stations;
  const int first = z.ny / 2 - z.stations;
  for (int p = 0; p < z.stations; ++p) stations.push_back(first + 2 * p + 1);
  testing::set_tables(t, periods, stations);
  Model truth = t.model;
  for (int i = z.ny / 2 - z.ny / 12; i <= z.ny / 2 + z.ny / 12; ++i)
    for (int j = z.nz / 4; j <= z.nz / 2; ++j) truth.rho(j, i) = 10.0f;
  testing::observe(t, truth);

  RunContext c;
  c.settings = t.settings;
  c.settings.maxit = kMaxit;
  c.settings.errtrm = kTarget;
  c.grid = t.grid;
  c.model = t.model;
  c.data = t.data;
  c.rough = t.rough;
  c.options.solver = "direct-kept";
  return c;
}

struct Console {
  std::ostringstream text;
  textio::Units units{text};
  RunIo io{units};
  Console() { units.open(kRmsLogUnit, "/dev/null", textio::Role::CreateOrReplace); }
};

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
