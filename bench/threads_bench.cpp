// Speed-up of the frequencies (periods) shared among worker threads, in one
// run: a vqn2di evaluation (forward, adjoint and gradient of every period,
// both modes) on a 120 x 60 grid with 20 periods and 16 sites, and a kf2d
// inversion iteration (20 frequencies, both modes, 200 free media: solves,
// sensitivities, normal equations, step), each with 1 and 2 threads.  The
// times are wall-clock times; the outputs are the same for every count.
// The counter cpu_all_threads is the CPU time of every thread per
// iteration: against the CPU time of the benchmark's own thread it shows
// how the work was shared, also on a machine too busy for the wall clock to
// tell.
#include <benchmark/benchmark.h>
#include <time.h>

#include "bench/support/kf2d_inversion_deck.h"
#include "bench/support/vqn2di_grid.h"
#include "parallel/pool.h"
#include "vqn2di/numerics/evaluation.h"

namespace {

// CPU time of the whole process, every thread, in milliseconds.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

// Records the CPU time of every thread since `start_ms`, per iteration.
void count_cpu(benchmark::State& state, double start_ms) {
  state.counters["cpu_all_threads"] =
      benchmark::Counter(process_cpu_ms() - start_ms, benchmark::Counter::kAvgIterations);
}

// Each benchmark with 1 and 2 threads, timed by the wall clock.
void with_1_and_2_threads(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}

void BM_vqn2di_evaluation_120x60_20periods_16sites(benchmark::State& state) {
  using namespace vqn2di;
  const testing::Context c = bench::grid_context(120, 60, 20, 16);
  parallel::Pool pool(static_cast<int>(state.range(0)));
  Workspace w;
  Evaluation ev;
  Notices notes;
  const double start = process_cpu_ms();
  for (auto _ : state) {
    evaluate(c.problem(), 1, 1, w, ev, notes, pool);
    // (DoNotOptimize of a float itself garbles it under GCC: its pointer.)
    benchmark::DoNotOptimize(ev.g.data());
  }
  count_cpu(state, start);
  state.counters["solves"] = w.solves;
  state.counters["S"] = ev.S;
}
BENCHMARK(BM_vqn2di_evaluation_120x60_20periods_16sites)->Apply(with_1_and_2_threads);

void BM_kf2d_inversion_iteration_20frequencies(benchmark::State& state) {
  kf2d::bench::Bench b;
  b.ctx.pool = parallel::Pool(static_cast<int>(state.range(0)));
  const double start = process_cpu_ms();  // (the restarts between iterations included)
  b.time_first_iteration(state);
  count_cpu(state, start);
}
BENCHMARK(BM_kf2d_inversion_iteration_20frequencies)->Apply(with_1_and_2_threads);

}  // namespace

BENCHMARK_MAIN();
