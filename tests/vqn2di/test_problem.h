#pragma once
// A small 2D inversion problem with topography, sites in columns whose
// surface lies below row 1, and data of both modes (and optionally the
// tipper), for the evaluation and curvature tests.

#include <cmath>
#include <vector>

#include "tests/vqn2di/test_models.h"
#include "vqn2di/numerics/evaluation.h"

namespace vqn2di::testing {

struct Context {
  Settings settings;
  Grid grid;
  Model model;
  DataTables data;
  Roughness rough;
  Problem problem() const { return {settings, grid, model, data, rough}; }
};

// Multiplies the resistivity of parameter cell kp by exp(step) (the TE model
// reads the earth rows from rho).
inline void scale_param(Context& c, int kp, double step) {
  const Grid& g = c.grid;
  int k = 0;
  for (int i = 1; i <= g.ny; ++i) {
    for (int j = g.itop(i); j <= g.nz; ++j) {
      if (++k != kp) continue;
      c.model.rho(j, i) = float(c.model.rho(j, i) * std::exp(step));
    }
  }
}

// Moves every parameter along p by step: rho = rho0 exp(step p).
inline void move_along(Context& c, const Model& start, const RVector& p, double step) {
  const Grid& g = c.grid;
  int k = 0;
  for (int i = 1; i <= g.ny; ++i) {
    for (int j = g.itop(i); j <= g.nz; ++j) {
      ++k;
      c.model.rho(j, i) = float(start.rho(j, i) * std::exp(step * p(k)));
    }
  }
}

inline void set_tables(Context& c, const std::vector<float>& periods,
                       const std::vector<int>& stations) {
  DataTables& d = c.data;
  d.nper = int(periods.size());
  d.nsta = int(stations.size());
  d.perlst.assign(d.nper);
  d.stalst.assign(d.nsta);
  for (int q = 1; q <= d.nper; ++q) d.perlst(q) = periods[std::size_t(q - 1)];
  for (int p = 1; p <= d.nsta; ++p) d.stalst(p) = stations[std::size_t(p - 1)];
  d.tm.resize(d.nper, d.nsta);
  d.te.resize(d.nper, d.nsta);
  d.tip.resize(d.nper, d.nsta);
}

// Observed data: the responses of `truth` at every (period, station) of
// both modes except a few gaps, with 5 % and 0.05 rad errors; with
// c.data.tipper the tipper too, except one gap, with errors 0.02 and 0.03.
inline void observe(Context& c, const Model& truth) {
  DataTables& d = c.data;
  for (ModeTable* t : {&d.tm, &d.te}) {
    for (int q = 1; q <= d.nper; ++q) {
      for (int p = 1; p <= d.nsta; ++p) {
        const bool gap = (t == &d.te && q == 2 && p == 1) || (t == &d.tm && q == 1 && p == 3);
        t->present(q, p) = gap ? 0 : 1;
        t->vrho(q, p) = 0.05f * 0.05f;
        t->vphi(q, p) = 0.1f * 0.1f;
        t->trans(q, p) = {1.0f, 0.0f};
      }
      t->used(q) = 0;
      for (int p = 1; p <= d.nsta; ++p) t->used(q) |= t->present(q, p);
    }
  }
  if (d.tipper) {
    for (int q = 1; q <= d.nper; ++q) {
      for (int p = 1; p <= d.nsta; ++p) {
        d.tip.present(q, p) = q == 3 && p == 2 ? 0 : 1;
        d.tip.err_re(q, p) = 0.02f;
        d.tip.err_im(q, p) = 0.03f;
      }
      d.tip.used(q) = 1;
    }
  }
  d.ndata = 0;
  for (int q = 1; q <= d.nper; ++q)
    for (int p = 1; p <= d.nsta; ++p)
      d.ndata += 2 * (d.tm.present(q, p) + d.te.present(q, p) + d.tip.present(q, p));
  d.chi2des = float(d.ndata);
  Context tc = c;
  tc.model = truth;
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(tc.problem(), 1, 1, w, ev, notes);
  for (int q = 1; q <= d.nper; ++q) {
    for (int p = 1; p <= d.nsta; ++p) {
      d.tm.trans(q, p) = ev.tmcalct(q, p);
      d.te.trans(q, p) = ev.tecalct(q, p);
      if (d.tipper) d.tip.obs(q, p) = ev.tipcalc(q, p);
    }
  }
}

// Six columns, eight rows; columns 3 and 4 start at row 3 and column 6 at
// row 2 under 300 ohm-m cover; a 10 ohm-m block in a 100 ohm-m earth.
inline Context small_context(char mode, char norm, bool clamp, bool tipper = false) {
  Context c;
  c.data.tipper = tipper;
  c.settings.mode = mode;
  c.settings.norm = norm;
  c.settings.tau = 3.0f;
  c.settings.ifix = clamp ? 'y' : 'n';
  c.settings.tauc = clamp ? 5.0f : 0.0f;
  // The program solves TE under the fine air when it computes the tipper.
  c.grid = make_grid({3000.0f, 1000.0f, 500.0f, 500.0f, 1000.0f, 3000.0f},
                     geometric(50.0f, 1.6f, 8), {1, 1, 3, 3, 1, 2},
                     tipper ? AirRows::fine : AirRows::specified);
  const Grid& g = c.grid;
  c.model.rho.assign(g.nz, g.ny);
  for (int i = 1; i <= g.ny; ++i) {
    for (int j = 1; j <= g.nz; ++j) {
      float r = 100.0f;
      if (j < g.itop(i)) r = 300.0f;
      else if (j >= 3 && j <= 5 && (i == 3 || i == 4)) r = 10.0f;
      c.model.rho(j, i) = r;
    }
  }
  c.model.prior = c.model.rho;
  c.model.nparam = count_params(g);
  c.model.fixmask.assign(c.model.nparam, 0.0f);
  c.model.fixmask(2) = 1.0f;
  c.model.fixmask(c.model.nparam) = 1.0f;
  rbuild(g, c.model.nparam, c.rough);
  set_tables(c, {0.3f, 3.0f, 30.0f}, {2, 3, 4, 6});
  // The truth is the prior with the block more conductive and a resistive
  // patch under column 6; the current model departs from the prior.
  Context tc = c;
  RVector p(c.model.nparam);
  for (int k = 1; k <= c.model.nparam; ++k) p(k) = float(std::sin(1.3 * k));
  move_along(tc, c.model, p, 0.6);
  observe(c, tc.model);
  for (int k = 1; k <= c.model.nparam; ++k) p(k) = float(std::cos(0.7 * k));
  Model start = c.model;
  move_along(c, start, p, 0.2);
  return c;
}

}  // namespace vqn2di::testing
