// Speed of the vqn2di numerics: one whole evaluation (forward and adjoint
// solves for every period, both modes) of a 120 x 60 grid with 20 periods
// and 12 sites, the slope-and-curvature pass on it (both also with the
// tipper observed everywhere, --tipper), --sensitivity's sensitivities of
// every cell (both sums) on a 60 x 30 grid with 10 periods and 8 sites, and
// the preconditioned
// iteration alone on one period's TM system of the largest grid (160 x 140)
// against LAPACK's banded LU (zgbsv) on the same system.
//
// Survey sizes (run with --large): one evaluation of 60 sites and 40
// periods, both modes, on grids of 150 x 50, 212 x 71 and 300 x 100 cells
// (7500, 15052 and 30000 cells, doubling), with the peak resident memory of
// the evaluation beside the estimate the memory check makes.  Run each size
// alone (--benchmark_filter=Survey.*/300/100/) for its peak: the memory an
// earlier size freed may stay resident in the process.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "bench/peak_memory.h"
#include "bench/support/vqn2di_grid.h"
#include "tests/vqn2di/test_problem.h"
#include "parallel/pool.h"
#include "vqn2di/numerics/evaluation.h"
#include "vqn2di/numerics/sensitivity.h"
#include "vqn2di/driver/limits.h"

#ifdef MT2D_HAVE_LAPACK
extern "C" void zgbsv_(const int* n, const int* kl, const int* ku, const int* nrhs,
                       std::complex<double>* ab, const int* ldab, int* ipiv,
                       std::complex<double>* b, const int* ldb, int* info);
#endif

namespace {

using namespace vqn2di;
using bench::grid_context;
using bench::grid_context_with_tipper;
using testing::Context;

void report(benchmark::State& state, const Workspace& w) {
  state.counters["solves"] = w.solves;
  state.counters["updates_per_solve"] = double(w.updates) / std::max(1, w.solves);
}

void BM_Evaluate_120x60_20periods_12sites(benchmark::State& state) {
  const Context c = state.range(0) == 1 ? grid_context_with_tipper(120, 60, 20, 12)
                                        : grid_context(120, 60, 20, 12);
  Workspace w;
  Evaluation ev;
  Notices notes;
  for (auto _ : state) {
    evaluate(c.problem(), 1, 1, w, ev, notes);
    benchmark::DoNotOptimize(ev.S);
  }
  report(state, w);
  state.counters["notices"] = double(notes.size());
}
// Argument 1: with the tipper.
BENCHMARK(BM_Evaluate_120x60_20periods_12sites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One evaluation of a survey-size problem: a fresh workspace, as the first
// evaluation of a run sizes it.
void BM_Evaluate_Survey_60sites_40periods(benchmark::State& state) {
  const int ny = int(state.range(0)), nz = int(state.range(1));
  const Context c = grid_context(ny, nz, 40, 60);
  Evaluation ev;
  Notices notes;
  double peak = 0.0;
  int solves = 0;
  for (auto _ : state) {
    Workspace w;
    mt2d::bench::reset_peak_memory();
    evaluate(c.problem(), 1, 1, w, ev, notes);
    peak = mt2d::bench::peak_memory_bytes();
    solves = w.solves;
    benchmark::DoNotOptimize(ev.S);
  }
  const ProblemSize size = problem_size(c.settings, c.grid, c.model, c.data);
  state.counters["cells"] = ny * nz;
  state.counters["solves"] = solves;
  state.counters["peak_MB"] = peak / 1.0e6;
  state.counters["estimate_MB"] = estimate_bytes(size) / 1.0e6;
}
BENCHMARK(BM_Evaluate_Survey_60sites_40periods)
    ->Args({150, 50})
    ->Args({212, 71})
    ->Args({300, 100})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_SlopeCurvature_120x60_20periods_12sites(benchmark::State& state) {
  const Context c = state.range(0) == 1 ? grid_context_with_tipper(120, 60, 20, 12)
                                        : grid_context(120, 60, 20, 12);
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(c.problem(), 1, 1, w, ev, notes);
  RVector p = ev.g;
  for (auto _ : state) {
    const SlopeCurvature sc = slope_curvature(c.problem(), p, ev, w, notes);
    benchmark::DoNotOptimize(sc.curvature);
  }
  report(state, w);
}
BENCHMARK(BM_SlopeCurvature_120x60_20periods_12sites)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// One TM system of period T on an ny x nz grid, assembled and factorised.
struct TmSystem {
  Context c;
  Coefs coef;
  SystemMatrix sys;
  SolverWork w;
  CVector rhs, guess;
  TmSystem(int ny, int nz, float T) : c(grid_context(ny, nz, 2, 2)) {
    const int n = c.grid.ntm();
    tmcoef(c.grid, c.model.rho, omega_mu(T), coef);
    tmasm(c.grid, coef, sys);
    w.size(n);
    rhs.assign(n);
    guess.assign(n);
    tm_rhs(c.grid, coef, rhs, guess);
    Notices notes;
    factor(n, sys, w, notes);
  }
};

void BM_Csolve(benchmark::State& state) {
  TmSystem s(int(state.range(0)), int(state.range(1)), 1.0f);
  const int n = s.c.grid.ntm();
  CVector x(n);
  Notices notes;
  SolveResult res;
  for (auto _ : state) {
    x = s.guess;
    s.w.rhs = s.rhs;
    res = resolve(n, s.sys, x, s.w, notes);
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["updates"] = res.updates;
  state.counters["n"] = n;
}
// --sensitivity: per datum two passes with that datum alone, each solving
// its adjoint (the period's forward solution serves them all).
void BM_Sensitivity_60x30_10periods_8sites(benchmark::State& state) {
  const Context c = grid_context(60, 30, 10, 8);
  parallel::Pool pool(1);
  for (auto _ : state) {
    const SensitivitySums s = cumulative_sensitivity(c.problem(), pool);
    benchmark::DoNotOptimize(s.squares.data());
  }
}
BENCHMARK(BM_Sensitivity_60x30_10periods_8sites)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Csolve)->Args({160, 140})->Args({120, 60})->Unit(benchmark::kMillisecond);

void BM_IcfacAndCsolve(benchmark::State& state) {
  TmSystem s(int(state.range(0)), int(state.range(1)), 1.0f);
  const int n = s.c.grid.ntm();
  CVector x(n);
  Notices notes;
  for (auto _ : state) {
    s.sys.afac = s.sys.aval;
    factor(n, s.sys, s.w, notes);
    x = s.guess;
    s.w.rhs = s.rhs;
    resolve(n, s.sys, x, s.w, notes);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_IcfacAndCsolve)->Args({160, 140})->Args({120, 60})->Unit(benchmark::kMillisecond);

#ifdef MT2D_HAVE_LAPACK
// The same system by LAPACK's banded LU with partial pivoting: bandwidth nz
// below and above the diagonal.
void BM_Zgbsv(benchmark::State& state) {
  TmSystem s(int(state.range(0)), int(state.range(1)), 1.0f);
  const int n = s.c.grid.ntm();
  const int kl = s.c.grid.nz, ku = kl, ldab = 2 * kl + ku + 1, nrhs = 1;
  std::vector<std::complex<double>> band(std::size_t(ldab) * std::size_t(n));
  auto put = [&](int row, int col, std::complex<double> v) {
    band[std::size_t(col - 1) * std::size_t(ldab) + std::size_t(kl + ku + row - col)] = v;
  };
  for (int i = 1; i <= n; ++i) {
    put(i, i, s.sys.aval(i));
    for (int pos = s.sys.aind(i); pos < s.sys.aind(i + 1); ++pos) {
      put(i, s.sys.aind(pos), s.sys.aval(pos));
      put(s.sys.aind(pos), i, s.sys.aval(pos));
    }
  }
  std::vector<std::complex<double>> ab, b;
  std::vector<int> ipiv(static_cast<std::size_t>(n));
  int info = 0;
  for (auto _ : state) {
    ab = band;
    b.assign(s.rhs.data(), s.rhs.data() + n);
    zgbsv_(&n, &kl, &ku, &nrhs, ab.data(), &ldab, ipiv.data(), b.data(), &n, &info);
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["info"] = info;
}
BENCHMARK(BM_Zgbsv)->Args({160, 140})->Args({120, 60})->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
