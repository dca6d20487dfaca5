#pragma once
// The kf2d benchmark inversion: 64 node columns, 40 earth rows, 12
// receivers, 20 frequencies, both modes, all six data subsets and 200 free
// media, with the data of the model with a 10 ohm-m block, set up in memory
// the way the driver leaves it before the first iteration, its files in a
// scratch working directory.

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kf2d/driver/inversion/evaluation.h"
#include "kf2d/driver/inversion/inversion.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "kf2d/numerics/forward.h"
#include "tests/kf2d/model_builder.h"
#include "tests/support/files.h"

namespace kf2d::bench {

constexpr int ROWS = 10;      // parameter rows of two earth rows each
constexpr int PER_ROW = 20;   // media per row, across the whole mesh
constexpr int NFREQ = 20;

inline test::TestDeck deck(bool block) {
  test::TestDeck d;
  d.idx = 1;
  d.dy_km = test::join(test::join({3.0f}, std::vector<float>(60, 0.5f)), {3.0f, 4.5f});
  d.dz_km = test::graded(40, 0.05f, 1.2f);
  d.res = {100.0f, 10.0f};
  for (int i = 0; i < NFREQ; ++i) d.freq.push_back(100.0f * std::pow(10.0f, -6.0f * i / (NFREQ - 1)));
  for (int i = 0; i < 12; ++i) d.irc.push_back(4 + 5 * i);
  d.nref = 32;
  d.code = [block](double yc, double zc, int) {
    return block && yc > 12000.0 && yc < 20000.0 && zc > 800.0 && zc < 3000.0 ? '2' : '1';
  };
  return d;
}

// Media: ROWS parameter rows of PER_ROW media each, all free.
inline void media(RunContext& ctx) {
  MeshModel& m = ctx.model;
  ParameterRows& rows = ctx.rows;
  Media& md = ctx.media;
  size_parameter_rows(rows, ROWS, m.NODEY);
  const int nmedt = ROWS * PER_ROW;
  size_media_list(md, nmedt);
  size_media_labels(md, m.NODEZ, m.NODEY);
  size_free_media(md, nmedt);
  int label = 0;
  for (int ib = 1; ib <= ROWS; ++ib) {
    rows.NERP(ib) = 2 * ib - 1;
    rows.NPPR(ib) = PER_ROW;
    rows.ICEND(ib) = m.NODEY - 1;
    for (int i = 1; i <= PER_ROW; ++i) rows.ICOL(i, ib) = i == 1 ? 1 : 3 * i - 1;
    rows.ICOL(PER_ROW + 1, ib) = m.NODEY;
    for (int i = 1; i <= PER_ROW; ++i) {
      ++label;
      md.LABM(label) = label;
      md.ICLS(label) = 1;
      md.RHOM(label) = 0.01f;
      const int last = i == PER_ROW ? rows.ICEND(ib) : rows.ICOL(i + 1, ib) - 1;
      for (int k = m.NSURF + rows.NERP(ib) - 1; k <= m.NSURF + rows.NERP(ib); ++k)
        for (int j = rows.ICOL(i, ib); j <= last; ++j)
          for (int t = 1; t <= 4; ++t) md.MEDL(k, t, j) = label;
      md.IDXM(label) = label;
      md.LABF(label) = label;
      md.SIGM(label) = 0.01f;
      md.WF(label) = 1.0f;
      md.P(label) = md.P0(label) = 2.0f;
      md.PREF(label) = 2.0f;
    }
  }
  rows.NERPEND = 2 * ROWS;
  rows.NERP(ROWS + 1) = rows.NERPEND;
}

// Data: the responses of the model with a 10 ohm-m block.
inline void data(RunContext& ctx) {
  const MeshModel truth = test::build_model(deck(true));
  ForwardWork work;
  Responses r;
  forward_model(truth, test::build_edges(truth), work, r);
  InversionControl& ctl = ctx.control;
  for (int s = 1; s <= NSUBSETS; ++s) {
    ctl.NIOP(s) = 1;
    ctl.ERRMAX(s) = 10.0f;
  }
  ctl.MAXIT = 3;
  ctl.FMRQ = 1.0f;
  ctl.PMIN = 0.0f;
  ctl.PMAX = 4.0f;
  ctl.IOUT = 3;
  ObservedData& obs = ctx.observed;
  size_observed(obs, NFREQ, truth.NRC);
  for (int ks = 1; ks <= truth.NRC; ++ks) {
    obs.NFS(ks) = NFREQ;
    for (int f = 1; f <= NFREQ; ++f) {
      obs.RXYO(f, ks) = r.RXY(f, ks);
      obs.RYXO(f, ks) = r.RYX(f, ks);
      obs.PXYO(f, ks) = r.PXY(f, ks);
      obs.PYXO(f, ks) = r.PYX(f, ks);
      obs.KZYO(f, ks) = r.KZY(f, ks);
      obs.SRXY(f, ks) = obs.SRYX(f, ks) = 0.02f;
      obs.SPXY(f, ks) = obs.SPYX(f, ks) = 1.0f;
      obs.SKZY(f, ks) = 0.02f;
      obs.PER(f, ks) = 1.0f / truth.FREQ(f);
    }
  }
}

// The run context of the inversion, its files in a scratch directory.
struct Bench {
  mt2d::testing::ScratchWorkingDir dir{"kf2d-bench"};
  RunContext ctx;
  MeshModel start_model;
  EdgeLayerings start_edges;
  Media start_media;
  std::ostringstream console;  // the iteration lines, kept off the report
  std::streambuf* cout_buffer = nullptr;

  Bench() {
    cout_buffer = std::cout.rdbuf(console.rdbuf());
    ctx.model = test::build_model(deck(false));
    ctx.model.NEXEC = 2;
    ctx.model.TITLE = "BENCHMARK";
    ctx.edges = test::build_edges(ctx.model);
    media(ctx);
    data(ctx);
    size_responses(ctx.responses, NFREQ, ctx.model.NRC);
    ctx.run.IDX0 = 1;
    ctx.run.NPASS = 2;
    ctx.run.MAXIT = ctx.control.MAXIT;
    ctx.units.open(kUnitIterLog, "zhb_ITER_rms.log", textio::Role::CreateOrReplace);
    ctx.units.open(kUnitListing, "ot2dmt", textio::Role::CreateOrReplace);
    ctx.units.open(kUnitResponses, "pt2dmt", textio::Role::CreateOrReplace);
    ctx.units.open(kUnitNormal, "", textio::Role::Scratch);
    prepare_iteration(ctx);
    start_model = ctx.model;
    start_edges = ctx.edges;
    start_media = ctx.media;
  }
  ~Bench() {
    ctx.units.close_all();
    std::cout.rdbuf(cout_buffer);
  }
  // Back to the starting model, as the first iteration of a run.
  void restart(int ITER) {
    ctx.model = start_model;
    ctx.edges = start_edges;
    ctx.media = start_media;
    ctx.control.FMRQ = 1.0f;
    ctx.run.ITER = ITER;
    console.str("");
  }
  // Times the first iteration of the run, from the starting model each
  // time: every frequency and pass with misfit, sensitivities and normal
  // equations, then the acceptance, the damped step and the update.
  void time_first_iteration(benchmark::State& state) {
    for (auto _ : state) {
      state.PauseTiming();
      restart(1);
      state.ResumeTiming();
      begin_iteration(ctx);
      evaluate_model(ctx);
      if (end_iteration(ctx)) state.SkipWithError("the loop ended at the first iteration");
    }
    state.counters["media"] = ctx.media.NMED;
    state.counters["RMSERR"] = ctx.iteration.misfit.PRVRMS;
  }
};

}  // namespace kf2d::bench
