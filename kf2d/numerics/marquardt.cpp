/*
 * Carries out the Marquardt decisions on the media and control. judge_model keeps or restores P
 * and doubles FMRQ, and update_parameters turns the damped step into clamped parameters and
 * conductivities. refresh_model and keep_accepted_model copy those conductivities into the mesh
 * and media tables.
 */
#include "kf2d/numerics/marquardt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kf2d/numerics/layered.h"
#include "kf2d/numerics/normal_equations.h"

namespace kf2d {

namespace {

float conductivity(float P) { return std::pow(10.0f, -P); }

}  // namespace

Verdict judge_model(bool accepted, InversionControl& ctl, Media& md) {
  if (accepted) {
    for (int n = 1; n <= md.NMED; ++n) md.P0(n) = md.P(n);
    return Verdict::Accepted;
  }
  for (int n = 1; n <= md.NMED; ++n) md.P(n) = md.P0(n);
  // From FMRQ 32 a rejection doubles it to 64; the next rejection, with 64 above the limit, gives
  // up.
  if (ctl.FMRQ > FMRQ_LIMIT) return Verdict::GiveUp;
  ctl.FMRQ = ctl.FMRQ + ctl.FMRQ;
  return Verdict::Rejected;
}

bool loop_ends(float RMSERR, const InversionControl& ctl, int ITER, int MAXIT) {
  return RMSERR <= ctl.DESRMS || ITER == MAXIT;
}

void solve_step(const InversionControl& ctl, const Media& md, NormalEquations& ne) {
  damped_step(ctl.FMRQ, ctl.DAMP, md.WF, ne);
}

void update_parameters(const InversionControl& ctl, const NormalEquations& ne, Media& md) {
  for (int n = 1; n <= md.NMED; ++n) {
    float d = static_cast<float>(ne.GNM(n, 0));
    // The step is clamped to ±STEPLIM, then P to PMIN..PMAX, then P is raised to no less than PREF
    // - 3. With PREF 2, a P of -1.5 ends at -1.
    d = std::min(d, STEPLIM);
    d = std::max(d, -STEPLIM);
    float q = md.P(n) + d;
    if (q < ctl.PMIN) q = ctl.PMIN;
    md.P(n) = q;
    if (md.P(n) > ctl.PMAX) md.P(n) = ctl.PMAX;
    // The decade floor below the reference wins over PMAX.
    if (md.PREF(n) - md.P(n) > DECADES_BELOW_PREF) md.P(n) = md.PREF(n) - DECADES_BELOW_PREF;
    // P is log10 resistivity, so P = 2 gives SIGM = 0.01 S/m.
    md.SIGM(n) = conductivity(md.P(n));
  }
}

void refresh_model(const Media& md, MeshModel& m, EdgeLayerings& edges) {
  const std::vector<int> free_of = free_media_by_label(md);
  const int top = static_cast<int>(free_of.size()) - 1;
  for (int j = m.SIGE.lo(2); j <= m.SIGE.hi(2); ++j)
    for (int t = 1; t <= 4; ++t)
      for (int k = m.SIGE.lo(0); k <= m.SIGE.hi(0); ++k) {
        const int label = md.MEDL(k, t, j);
        // NO_MEDIUM and labels above the highest free label are skipped; a zero lookup entry marks
        // a fixed medium.
        if (label < 1 || label > top) continue;
        const int n = free_of[static_cast<size_t>(label)];
        if (n > 0) m.SIGE(k, t, j) = md.SIGM(n);
      }
  refresh_edge_resistivities(m, edges);
}

void keep_accepted_model(Media& md) {
  for (int n = 1; n <= md.NMED; ++n) {
    md.SIGM(n) = conductivity(md.P0(n));
    md.RHOM(md.IDXM(n)) = md.SIGM(n);
  }
}

}  // namespace kf2d
