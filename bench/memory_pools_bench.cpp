// What a second worker thread costs in CPU time with each linear solver of
// vqn2di: evaluations (forward and gradient, both modes, every period) one
// after the other in one workspace, as a run makes them, on one thread and
// then on two.  The allocator is set as the programs set it at start-up
// (cmdline/memory_pools.h: one pool, freed memory kept); run it with
// GLIBC_TUNABLES=glibc.malloc.arena_max=16 for the allocator's defaults.
//
//   memory_pools_bench --benchmark_filter=TwoThreads/1    (direct)
//
// Counters: CPU seconds per evaluation on one and on two threads (user and
// system), their ratio (cpu_ratio: two threads' CPU over one's; the margin
// is 1.15), the page faults per evaluation on two threads, and the wall
// time per evaluation of each.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/process_usage.h"
#include "bench/support/vqn2di_grid.h"
#include "cmdline/memory_pools.h"
#include "parallel/pool.h"
#include "vqn2di/numerics/evaluation.h"

namespace {

using namespace vqn2di;
using bench::grid_context;
using mt2d::bench::process_usage;
using mt2d::bench::Usage;

constexpr int kEvaluations = 4;
constexpr double kMargin = 1.15;

struct Cost {
  Usage used;
  double wall_s = 0.0;
};

// kEvaluations evaluations on `threads` workers, in one workspace.
Cost evaluations(const Problem& pb, int threads) {
  parallel::Pool pool(threads);
  Workspace w;
  Evaluation ev;
  Notices notes;
  const Usage u0 = process_usage();
  const auto t0 = std::chrono::steady_clock::now();
  for (int e = 0; e < kEvaluations; ++e) {
    evaluate(pb, 1, 1, w, ev, notes, pool);
    benchmark::DoNotOptimize(ev.g.data());
  }
  const Usage u1 = process_usage();
  return {{u1.user_s - u0.user_s, u1.system_s - u0.system_s, u1.minor_faults - u0.minor_faults},
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
}

// Args: ny, nz, periods, sites, solver (0 pcg, 1 direct, 2 direct-kept).
void BM_TwoThreads(benchmark::State& state) {
  const bench::Context c = grid_context(int(state.range(0)), int(state.range(1)), int(state.range(2)),
                                        int(state.range(3)));
  Problem pb = c.problem();
  const int solver = int(state.range(4));
  pb.solver = solver >= 1 ? SolverKind::Direct : SolverKind::Pcg;
  pb.keep_factors = solver == 2;
  Cost one, two;
  for (auto _ : state) {
    one = evaluations(pb, 1);
    two = evaluations(pb, 2);
  }
  const double n = kEvaluations;
  state.counters["cpu1_s"] = one.used.cpu_s() / n;
  state.counters["cpu2_s"] = two.used.cpu_s() / n;
  state.counters["sys2_s"] = two.used.system_s / n;
  state.counters["faults2"] = two.used.minor_faults / n;
  state.counters["wall1_s"] = one.wall_s / n;
  state.counters["wall2_s"] = two.wall_s / n;
  state.counters["cpu_ratio"] = two.used.cpu_s() / one.used.cpu_s();
  state.counters["within_margin"] = two.used.cpu_s() <= kMargin * one.used.cpu_s() ? 1 : 0;
}
BENCHMARK(BM_TwoThreads)
    ->ArgsProduct({{120}, {60}, {20}, {12}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  cmdline::keep_freed_memory(argv);  // as kf2d and vqn2di do at start-up
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
