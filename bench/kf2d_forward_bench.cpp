// Speed of the kf2d forward calculation at the largest mesh the tested
// limits allow (149 node rows with the air, 125 node columns): the banded
// solver alone (factorisation and one solve; solves for many right-hand
// sides with the factors), against LAPACK's banded LU when available, and one whole
// TE + TM forward run of one frequency.  Survey size (run with --large): a
// whole forward run of a 401 x 200 node deck (210 node rows with the air)
// with 40 frequencies and 60 receivers, its peak resident memory beside the
// estimate the memory check makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "bench/peak_memory.h"
#include "kf2d/numerics/band_solver.h"
#include "kf2d/numerics/forward.h"
#include "kf2d/numerics/memory_estimate.h"
#include "tests/kf2d/model_builder.h"

namespace {

using namespace kf2d;

// A 2D section: `core` element columns of core_km between graded pads of
// `pad` columns, `rows` deck rows growing from dz_km by dz_ratio, 100 ohm-m
// and 1000 ohm-m on either side of a contact at contact_m, a 5 ohm-m block
// from block_m[0] to block_m[1] between 2 and 6 km deep, under a 30 ohm-m
// cover of cover_m (distances from the mesh's left edge, in metres).
struct Section {
  int pad, core, rows;
  float pad_km, pad_ratio, core_km, dz_km, dz_ratio;
  double cover_m, contact_m;
  std::array<double, 2> block_m;
};

MeshModel section_model(const Section& s, std::vector<float> freq, std::vector<int> irc,
                        int nref) {
  test::TestDeck d;
  d.idx = 1;
  d.dy_km = test::join(test::join(test::reversed(test::graded(s.pad, s.pad_km, s.pad_ratio)),
                                  std::vector<float>(std::size_t(s.core), s.core_km)),
                       test::graded(s.pad, s.pad_km, s.pad_ratio));
  d.dz_km = test::graded(s.rows, s.dz_km, s.dz_ratio);
  d.res = {100.0f, 5.0f, 1000.0f, 30.0f};
  d.freq = std::move(freq);
  d.irc = std::move(irc);
  d.nref = nref;
  d.code = [s](double yc, double zc, int) {
    if (zc < s.cover_m) return '4';
    if (yc > s.block_m[0] && yc < s.block_m[1] && zc > 2000.0 && zc < 6000.0) return '2';
    return yc < s.contact_m ? '1' : '3';
  };
  return test::build_model(d);
}

// A 2D model of the largest tested size: 125 node columns, 139 deck rows
// (149 with the air), a conductive block and a contact under a cover.
MeshModel largest_model() {
  std::vector<int> irc;
  for (int j = 30; j <= 96; j += 6) irc.push_back(j);
  return section_model({22, 80, 138, 0.6f, 1.25f, 0.5f, 0.02f, 1.07f, 500.0, 45000.0,
                        {30000.0, 40000.0}},
                       {1.0f}, irc, 63);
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

// Solves with the factors for NR right-hand sides shaped as the
// sensitivities' adjoint sources: a few weights near a surface node, the
// nodes spread over the middle columns of the mesh (NR = 3 x 29: the three
// stages of 29 receivers).
void BM_band_solve_multi(benchmark::State& state) {
  const System& s = te_system();
  const int nr = static_cast<int>(state.range(0));
  FArray2<cfloat> a = s.A;
  FArray1<cfloat> f = s.F;
  band_solve(a, f, s.nn, s.nb);
  FArray2<cfloat> rhs({Extent{1, nr}, Extent{1, s.nn}});
  for (int r = 1; r <= nr; ++r) {
    const int node = s.nn / 4 + ((r - 1) % 29) * (s.nn / 2 / 29);
    for (int k = 0; k < 3; ++k) rhs(r, node + k) = cfloat(1.0f + k, -0.5f * r);
  }
  FArray2<cfloat> x;
  for (auto _ : state) {
    state.PauseTiming();
    x = rhs;
    state.ResumeTiming();
    band_solve_multi(a, x, s.nn, s.nb, nr);
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["NN"] = s.nn;
  state.counters["NB"] = s.nb;
}
BENCHMARK(BM_band_solve_multi)->Arg(29)->Arg(87)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

// The survey-size deck: 400 element columns (a core of 300 columns of
// 0.25 km, from 172 km to 247 km, between graded pads), 199 deck rows, the
// block and the contact under the core, 40 frequencies from 0.001 Hz to
// 1000 Hz, 60 receivers.
MeshModel survey_model() {
  std::vector<float> freq;
  for (int k = 0; k < 40; ++k) freq.push_back(float(0.001 * std::pow(10.0, 6.0 * k / 39.0)));
  std::vector<int> irc;
  for (int j = 0; j < 60; ++j) irc.push_back(81 + 4 * j);
  return section_model({50, 300, 199, 0.3f, 1.08f, 0.25f, 0.01f, 1.05f, 300.0, 210000.0,
                        {195000.0, 215000.0}},
                       freq, irc, 201);
}

void BM_forward_survey_401x200_40freq_60rx(benchmark::State& state) {
  test::ForwardCase f(survey_model());
  double peak = 0.0;
  for (auto _ : state) {
    mt2d::bench::reset_peak_memory();
    f.all();
    peak = mt2d::bench::peak_memory_bytes();
    benchmark::DoNotOptimize(f.r.RXY.data());
  }
  state.counters["NODEY"] = f.m.NODEY;
  state.counters["NODEZ"] = f.m.NODEZ;
  state.counters["peak_MB"] = peak / 1.0e6;
  state.counters["estimate_MB"] = estimate_bytes(deck_size(f.m)) / 1.0e6;
}
BENCHMARK(BM_forward_survey_401x200_40freq_60rx)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
