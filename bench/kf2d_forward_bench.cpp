// Speed of the kf2d forward calculation at the largest mesh the tested
// limits allow (149 node rows with the air, 125 node columns): the banded
// solver alone, against LAPACK's banded LU when available, and one whole
// TE + TM forward run of one frequency.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <vector>

#include "kf2d/numerics/band_solver.h"
#include "kf2d/numerics/forward.h"
#include "tests/kf2d/model_builder.h"

namespace {

using namespace kf2d;

// A 2D model of the largest tested size: 125 node columns, 139 deck rows
// (149 with the air), a conductive block and a contact under a cover.
MeshModel largest_model() {
  test::TestDeck d;
  d.idx = 1;
  d.dy_km = test::join(test::join(test::reversed(test::graded(22, 0.6f, 1.25f)),
                                  std::vector<float>(80, 0.5f)),
                       test::graded(22, 0.6f, 1.25f));
  d.dz_km = test::graded(138, 0.02f, 1.07f);
  d.res = {100.0f, 5.0f, 1000.0f, 30.0f};
  d.freq = {1.0f};
  for (int j = 30; j <= 96; j += 6) d.irc.push_back(j);
  d.nref = 63;
  d.code = [](double yc, double zc, int) {
    if (zc < 500.0) return '4';
    if (yc > 30000.0 && yc < 40000.0 && zc > 2000.0 && zc < 6000.0) return '2';
    return yc < 45000.0 ? '1' : '3';
  };
  return test::build_model(d);
}

struct System {
  int nn = 0, nb = 0;
  FArray2<cfloat> A;
  FArray1<cfloat> F;
};

// The assembled TE system of the largest model, before factorisation.
const System& te_system() {
  static const System sys = [] {
    const MeshModel m = largest_model();
    const EdgeLayerings e = test::build_edges(m);
    FemPass p;
    assemble_system(m, e, 1, 1, 1, p);
    System s;
    s.nn = p.NN;
    s.nb = p.NB;
    s.A = p.A;
    s.F = p.F;
    return s;
  }();
  return sys;
}

void BM_band_solve(benchmark::State& state) {
  const System& s = te_system();
  FArray2<cfloat> a;
  FArray1<cfloat> f;
  for (auto _ : state) {
    state.PauseTiming();
    a = s.A;
    f = s.F;
    state.ResumeTiming();
    band_solve(a, f, s.nn, s.nb);
    benchmark::DoNotOptimize(f.data());
  }
  state.counters["NN"] = s.nn;
  state.counters["NB"] = s.nb;
}
BENCHMARK(BM_band_solve)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef MT2D_HAVE_LAPACK
extern "C" {
void cgbtrf_(const int* m, const int* n, const int* kl, const int* ku, std::complex<float>* ab,
             const int* ldab, int* ipiv, int* info);
void cgbtrs_(const char* trans, const int* n, const int* kl, const int* ku, const int* nrhs,
             const std::complex<float>* ab, const int* ldab, const int* ipiv,
             std::complex<float>* b, const int* ldb, int* info, std::size_t trans_len);
}

// The same system in LAPACK's general band storage (KL = KU = NB - 1).
void BM_lapack_cgbtrf_cgbtrs(benchmark::State& state) {
  const System& s = te_system();
  const int n = s.nn, kl = s.nb - 1, ku = s.nb - 1, ldab = 2 * kl + ku + 1;
  std::vector<cfloat> band(static_cast<std::size_t>(ldab) * n);
  for (int j = 1; j <= n; ++j)
    for (int i = std::max(1, j - ku); i <= std::min(n, j + kl); ++i) {
      const cfloat v = i <= j ? s.A(j - i + 1, i) : s.A(i - j + 1, j);
      band[static_cast<std::size_t>(kl + ku + i - j) + static_cast<std::size_t>(j - 1) * ldab] = v;
    }
  std::vector<cfloat> ab, b;
  std::vector<int> ipiv(n);
  for (auto _ : state) {
    state.PauseTiming();
    ab = band;
    b.assign(s.F.data(), s.F.data() + n);
    state.ResumeTiming();
    int info = 0, nrhs = 1;
    cgbtrf_(&n, &n, &kl, &ku, ab.data(), &ldab, ipiv.data(), &info);
    cgbtrs_("N", &n, &kl, &ku, &nrhs, ab.data(), &ldab, ipiv.data(), b.data(), &n, &info, 1);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_lapack_cgbtrf_cgbtrs)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

// One frequency of the largest model, TE and TM passes with responses.
void BM_forward_te_tm(benchmark::State& state) {
  const MeshModel m = largest_model();
  const EdgeLayerings e = test::build_edges(m);
  ForwardWork work;
  Responses r;
  size_responses(r, m.NFREQ, m.NRC);
  for (auto _ : state) {
    forward_pass(m, e, 1, 1, 1, work, r);
    forward_pass(m, e, 1, 2, 1, work, r);
    benchmark::DoNotOptimize(r.RXY.data());
  }
  state.counters["NODEY"] = m.NODEY;
  state.counters["NODEZ"] = m.NODEZ;
}
BENCHMARK(BM_forward_te_tm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
