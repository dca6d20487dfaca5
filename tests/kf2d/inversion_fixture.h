#pragma once
// A small inversion set up in memory the way the driver leaves it after
// the control file and the data have been read: a TE mesh of four 1 km
// columns and three earth rows (0.5, 1 and 2 km), two parameter rows with
// three media (the first and the third free), two stations with two
// frequencies, and the run's files opened in a scratch working directory.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kf2d/driver/formats/final_report.h"
#include "kf2d/driver/formats/normal_scratch.h"
#include "kf2d/driver/inversion/inversion.h"
#include "kf2d/numerics/marquardt.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "model_builder.h"
#include "run_support.h"

namespace kf2d::test {

inline void three_media(RunContext& ctx) {
  MeshModel& m = ctx.model;
  ParameterRows& rows = ctx.rows;
  size_parameter_rows(rows, 2, m.NODEY);
  rows.NERP(1) = 1;
  rows.NPPR(1) = 2;
  rows.ICOL(1, 1) = 1;
  rows.ICOL(2, 1) = 3;
  rows.ICOL(3, 1) = 5;
  rows.ICEND(1) = 4;
  rows.NERP(2) = 2;
  rows.NPPR(2) = 1;
  rows.ICOL(1, 2) = 1;
  rows.ICOL(2, 2) = 5;
  rows.ICEND(2) = 4;
  rows.NERPEND = 3;
  rows.NERP(3) = 3;

  Media& md = ctx.media;
  size_media_list(md, 3);
  const float rhom[3] = {0.01f, 0.1f, 0.001f};
  for (int i = 1; i <= 3; ++i) {
    md.LABM(i) = i;
    md.ICLS(i) = i == 2 ? 0 : 1;
    md.RHOM(i) = rhom[i - 1];
  }
  size_media_labels(md, m.NODEZ, m.NODEY);
  for (int k = m.NSURF; k <= m.NODEZ - 1; ++k)
    for (int t = 1; t <= 4; ++t)
      for (int j = 1; j <= m.NODEY - 1; ++j) {
        const int label = k == m.NSURF ? (j <= 2 ? 1 : 2) : 3;
        md.MEDL(k, t, j) = label;
        m.SIGE(k, t, j) = md.RHOM(label);
      }
  size_free_media(md, 2);
  const int idx[2] = {1, 3};
  for (int n = 1; n <= 2; ++n) {
    md.IDXM(n) = idx[n - 1];
    md.LABF(n) = idx[n - 1];
    md.SIGM(n) = md.RHOM(idx[n - 1]);
    md.WF(n) = 1.0f;
    md.P(n) = md.P0(n) = -std::log10(md.SIGM(n));
    md.PREF(n) = 2.0f;
  }
}

inline void two_station_data(RunContext& ctx) {
  InversionControl& ctl = ctx.control;
  for (int s = 1; s <= NSUBSETS; ++s) {
    ctl.NIOP(s) = s <= 2 ? 1 : 0;
    ctl.ERRMAX(s) = 1.0f;
  }
  ctl.MAXIT = 3;
  ctl.DESRMS = 1.0f;
  ctl.FMRQ = 0.5f;
  ctl.DAMP = 0.1f;
  ctl.PMIN = -1.0f;
  ctl.PMAX = 5.0f;
  ctl.IOUT = 3;
  ObservedData& obs = ctx.observed;
  size_observed(obs, 2, 2);
  for (int ks = 1; ks <= 2; ++ks) {
    obs.NFS(ks) = 2;
    for (int f = 1; f <= 2; ++f) {
      obs.RXYO(f, ks) = 100.0f;
      obs.SRXY(f, ks) = 0.1f;
      obs.PXYO(f, ks) = 45.0f;
      obs.SPXY(f, ks) = 2.0f;
      obs.PER(f, ks) = 1.0f / ctx.model.FREQ(f);
    }
  }
}

// The small inversion in `ctx`, its text files named with `prefix`.
inline void setup_small_inversion(RunContext& ctx, const std::string& prefix = "") {
  TestDeck deck;
  deck.idx = 2;
  deck.dy_km = {1.0f, 1.0f, 1.0f, 1.0f};
  deck.dz_km = {0.5f, 1.0f, 2.0f};
  deck.res = {100.0f};
  deck.freq = {1.0f, 10.0f};
  deck.irc = {2, 4};
  deck.nref = 3;
  ctx.model = build_model(deck);
  ctx.model.NEXEC = 2;
  ctx.model.TITLE = "SMALL INVERSION";
  ctx.edges = build_edges(ctx.model);
  three_media(ctx);
  two_station_data(ctx);
  size_responses(ctx.responses, 2, 2);
  ctx.run.IDX0 = 2;
  ctx.run.NPASS = 1;
  ctx.run.ITER = 1;
  ctx.run.MAXIT = ctx.control.MAXIT;
  ctx.units.open(kUnitIterLog, prefix + "zhb_ITER_rms.log", textio::Role::CreateOrReplace);
  ctx.units.open(kUnitListing, prefix + "ot2dmt", textio::Role::CreateOrReplace);
  ctx.units.open(kUnitResponses, prefix + "pt2dmt", textio::Role::CreateOrReplace);
  ctx.units.open(kUnitNormal, "", textio::Role::Scratch);
  prepare_iteration(ctx);
}

// The run context of the small inversion, in its own working directory.
class InversionFixture : public ::testing::Test {
 protected:
  void SetUp() override { setup_small_inversion(ctx); }
  void TearDown() override { ctx.units.close_all(); }
  // Closes the text files so that they can be read.
  std::vector<std::string> file(const char* name) {
    for (int unit : {kUnitListing, kUnitResponses, kUnitIterLog}) ctx.units.close(unit);
    return testing::read_lines(name);
  }
  mt2d::testing::ScratchWorkingDir dir;
  RunContext ctx;
};

}  // namespace kf2d::test
