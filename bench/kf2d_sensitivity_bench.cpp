// Speed of the kf2d linearisation: sensitivities of one frequency and mode
// and their accumulation into the normal equations, for a realistic deck
// (64 node columns, 12 receivers, 200 free media), and the damped step.
#include <benchmark/benchmark.h>

#include <vector>

#include "kf2d/numerics/forward.h"
#include "kf2d/numerics/normal_equations.h"
#include "kf2d/numerics/sensitivities.h"
#include "tests/kf2d/model_builder.h"

namespace {

using namespace kf2d;

constexpr int MEDIA_ROWS = 10;
constexpr int MEDIA_PER_ROW = 20;

struct Case {
  MeshModel m;
  EdgeLayerings e;
  Media md;
  InversionControl ctl;
  ObservedData obs;
};

// 64 node columns (3 km at the sides growing outwards, 0.5 km in the
// middle), 40 earth rows; media: 10 rows of 20 rectangles of three element
// columns each over the middle of the mesh, the first 25 earth rows.
Case make_case() {
  test::TestDeck d;
  d.idx = 1;
  d.dy_km = test::join(test::join(test::reversed(test::graded(1, 3.0f, 1.5f)),
                                  std::vector<float>(MEDIA_PER_ROW * 3, 0.5f)),
                       test::graded(2, 3.0f, 1.5f));
  d.dz_km = test::graded(40, 0.05f, 1.2f);
  d.res = {100.0f, 10.0f};
  d.freq = {1.0f};
  for (int i = 0; i < 12; ++i) d.irc.push_back(4 + 5 * i);
  d.nref = 32;
  d.code = [](double yc, double zc, int) {
    return yc > 12000.0 && yc < 20000.0 && zc > 800.0 && zc < 3000.0 ? '2' : '1';
  };
  Case c{test::build_model(d), {}, {}, {}, {}};
  c.e = test::build_edges(c.m);
  const MeshModel& m = c.m;
  size_media_labels(c.md, m.NODEZ, m.NODEY);
  size_free_media(c.md, MEDIA_ROWS * MEDIA_PER_ROW);
  int n = 0;
  for (int row = 0; row < MEDIA_ROWS; ++row)
    for (int i = 0; i < MEDIA_PER_ROW; ++i) {
      ++n;
      c.md.LABF(n) = n;
      c.md.SIGM(n) = 0.01f;
      c.md.WF(n) = 1.0f;
      for (int k = m.NSURF + 2 * row; k <= m.NSURF + 2 * row + 1; ++k)
        for (int j = 2 + 3 * i; j <= 4 + 3 * i; ++j)
          for (int t = 1; t <= 4; ++t) c.md.MEDL(k, t, j) = n;
    }
  for (int s = 1; s <= NSUBSETS; ++s) {
    c.ctl.NIOP(s) = 1;
    c.ctl.ERRMAX(s) = 10.0f;
  }
  size_observed(c.obs, 1, m.NRC);
  for (int ks = 1; ks <= m.NRC; ++ks) {
    c.obs.SRXY(1, ks) = c.obs.SRYX(1, ks) = 0.05f;
    c.obs.SPXY(1, ks) = c.obs.SPYX(1, ks) = 2.0f;
    c.obs.SKZY(1, ks) = 0.03f;
  }
  return c;
}

// Sensitivities and accumulation of pass ipass (1 TE, 2 TM).
void BM_sensitivities_and_accumulation(benchmark::State& state) {
  const int ipass = static_cast<int>(state.range(0));
  Case c = make_case();
  ForwardWork w;
  Responses r;
  size_responses(r, 1, c.m.NRC);
  forward_pass(c.m, c.e, 1, ipass, 1, w, r);
  Sensitivities s;
  NormalEquations ne;
  size_normal_equations(ne, c.md.NMED);
  NormalWork nw;
  const PassIndex pi{1, 1, 1, 1, w.pass.IDX};
  const std::vector<double> resid(pass_row_count(pi, c.ctl, c.obs), 0.5);
  for (auto _ : state) {
    sensitivities(PassView{c.m, c.md, w.pass, w.receivers, r}, c.ctl.NIOP, s);
    accumulate_normal(pi, s, c.ctl, c.obs, resid, ne, nw);
    benchmark::DoNotOptimize(ne.GNM.data());
  }
  state.SetLabel(ipass == 1 ? "TE" : "TM");
  state.counters["NODEY"] = c.m.NODEY;
  state.counters["NODEZ"] = c.m.NODEZ;
  state.counters["NMED"] = c.md.NMED;
  state.counters["NRC"] = c.m.NRC;
}
BENCHMARK(BM_sensitivities_and_accumulation)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The damped step of NMED media (factorisation of the full normal matrix).
void BM_damped_step(benchmark::State& state) {
  const int nmed = static_cast<int>(state.range(0));
  NormalEquations base;
  size_normal_equations(base, nmed);
  for (int n = 1; n <= nmed; ++n) {
    base.GNM(1, n) = 10.0 + n % 7;
    for (int p = 2; p <= nmed - n + 1; ++p) base.GNM(p, n) = 1.0 / (p + n);
    base.GNM(n, 0) = 1.0;
  }
  base.GNORM = 100.0f;
  FArray1<float> wf({Extent{1, nmed}}, 1.0f);
  NormalEquations ne;
  for (auto _ : state) {
    state.PauseTiming();
    ne = base;
    state.ResumeTiming();
    damped_step(0.1f, 0.01f, wf, ne);
    benchmark::DoNotOptimize(ne.GNM.data());
  }
}
BENCHMARK(BM_damped_step)->Arg(200)->Arg(1768)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
