// Speed of one kf2d inversion iteration on a realistic deck: 64 node
// columns, 40 earth rows, 12 receivers, 20 frequencies, both modes, all six
// data subsets and 200 free media.  One iteration is every frequency and
// pass solved with its misfit, sensitivities and accumulation, then the
// acceptance (snapshot, scratch copy of the normal equations), the damped
// step, the parameter update and the model refresh.  The evaluation alone
// (the last iteration of a run: forward passes and misfit only) is timed
// for comparison.
#include <benchmark/benchmark.h>

#include "bench/support/kf2d_inversion_deck.h"

namespace {

using namespace kf2d;
using bench::Bench;

void BM_inversion_iteration(benchmark::State& state) { Bench().time_first_iteration(state); }
BENCHMARK(BM_inversion_iteration)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The last iteration of a run: forward passes and misfit, no sensitivities.
void BM_evaluation_without_sensitivities(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    state.PauseTiming();
    b.restart(b.ctx.run.MAXIT);
    state.ResumeTiming();
    begin_iteration(b.ctx);
    evaluate_model(b.ctx);
  }
}
BENCHMARK(BM_evaluation_without_sensitivities)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
