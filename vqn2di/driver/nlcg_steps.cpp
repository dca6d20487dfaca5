#include "vqn2di/driver/nlcg_steps.h"

#include <algorithm>
#include <cmath>

namespace vqn2di {

namespace {

constexpr int kMaxTrials = 5;            // trials of one line search
constexpr float kModelTolerance = 0.03f; // |Sbst - SN| <= 3 % of Sbst ends it
constexpr float kGrowth = 1.1f;          // extrapolation factor per trial
constexpr float kGolden = 1.618034f;     // golden-section ratio
constexpr float kGolden1 = 2.618034f;    // 1 + kGolden

struct Prediction {
  float aN = 0.0f;  // step of the model's minimum
  float SN = 0.0f;  // S there
  float d = 0.0f;   // quadratic step from the lower point (no upper point)
};

// Quadratic model from the lower point's slope and curvature.
Prediction quadratic(const LineSearch& ls) {
  Prediction m;
  m.d = -ls.gL / ls.cL;
  m.aN = ls.aL + m.d;
  m.SN = ls.SL + 0.5f * m.d * ls.gL;
  return m;
}

// Cubic in x = (a - aL) / da matching S and slope at both bracket points.
Prediction cubic(const LineSearch& ls) {
  const float da = ls.aU - ls.aL;
  const float sL = da * ls.gL;
  const float sU = da * ls.gU;
  const float delta = ls.SU - ls.SL;
  const float c2 = 3.0f * delta - 2.0f * sL - sU;
  const float c3 = sL + sU - 2.0f * delta;
  float x;
  if (c3 == 0.0f) {
    x = -sL / (2.0f * c2);
  } else {
    float D = c2 * c2 - 3.0f * sL * c3;
    if (!(D > 0.0f)) D = 0.0f;
    x = (std::sqrt(D) - c2) / (3.0f * c3);
  }
  // A flat bracket (equal slopes of zero, or both points at one step) has
  // no minimum to form: take the midpoint.
  if (!std::isfinite(x)) x = 0.5f;
  Prediction m;
  m.aN = ls.aL + x * da;
  m.SN = ((x * c3 + c2) * x + sL) * x + ls.SL;
  return m;
}

void set_lower(LineSearch& ls, float S, float gT, float cT) {
  ls.aL = ls.alf;
  ls.SL = S;
  ls.gL = gT;
  // Without a usable curvature here, the earlier one still scales the
  // quadratic model: never divide by zero or by a non-finite value.
  if (usable_curvature(cT)) ls.cL = cT;
}

void set_upper(LineSearch& ls, float S, float gT) {
  ls.has_upper = true;
  ls.aU = ls.alf;
  ls.SU = S;
  ls.gU = gT;
}

}  // namespace

void start_line_search(LineSearch& ls, float S, float s0, float c0) {
  ls.nls = 0;
  ls.final = false;
  ls.has_upper = false;
  ls.SU = -1.0f;
  ls.gU = -1.0f;
  ls.aU = 0.0f;
  ls.alfbst = 0.0f;
  ls.Sbst = S;
  ls.aL = 0.0f;
  ls.SL = S;
  ls.gL = s0;
  ls.cL = c0;
}

bool usable_curvature(float c) { return std::isfinite(c) && c > 0.0f; }

TrialDecision line_search_step(LineSearch& ls, float S, float gT, float cT) {
  // A trial whose S or slope is not a number (an overflowing step) moves
  // nothing and is never the best: the search falls back towards the lower
  // point instead of carrying the value into every later step.
  const bool finite = std::isfinite(S) && std::isfinite(gT);
  if (finite && S <= ls.Sbst) {
    ls.Sbst = S;
    ls.alfbst = ls.alf;
  }

  bool ok = true;
  if (!finite) {
    ok = false;
  } else if (!ls.has_upper) {
    if (ls.gL * gT <= 0.0f) {
      set_upper(ls, S, gT);
    } else if (S > ls.SL) {
      ok = false;  // uphill with the slope unchanged in sign: nothing moves
    } else {
      set_lower(ls, S, gT, cT);
    }
  } else if (ls.gL * gT > 0.0f) {
    set_lower(ls, S, gT, cT);
  } else {
    set_upper(ls, S, gT);
  }

  const Prediction m = ls.has_upper ? cubic(ls) : quadratic(ls);
  TrialDecision out;
  out.SN = m.SN;
  ls.final = ls.nls >= kMaxTrials || std::fabs(ls.Sbst - m.SN) <= kModelTolerance * ls.Sbst;

  if (ls.final) {
    if (finite && S <= ls.Sbst) {
      out.accept = true;  // the trial just evaluated is the best
    } else {
      out.next = ls.alfbst;  // re-create the best trial; it is accepted
    }
    return out;
  }
  if (!finite) {
    out.next = (ls.aL + ls.alf) * 0.5f;
  } else if (ls.has_upper) {
    out.next = m.aN;
  } else if (ok) {
    float growth = 1.0f;
    for (int k = 0; k < ls.nls; ++k) growth *= kGrowth;
    out.next = ls.aL + growth * m.d;
  } else if (ls.nls <= 1) {
    out.next = (ls.aL + ls.alf) * 0.5f;
  } else {
    out.next = ls.aL * kGolden1 - ls.alf * kGolden;
  }
  // A model step that overflows (a vanishing curvature) is replaced by the
  // halfway step, or failing that by the lower point.
  if (!std::isfinite(out.next)) out.next = (ls.aL + ls.alf) * 0.5f;
  if (!std::isfinite(out.next)) out.next = ls.aL;
  return out;
}

bool needs_curvature(const LineSearch& ls, float S, float gT) {
  if (!std::isfinite(S) || !std::isfinite(gT)) return false;  // moves nothing
  if (ls.has_upper) return false;       // the cubic model takes S and slopes alone
  if (ls.gL * gT <= 0.0f) return false;  // a new upper point
  return S <= ls.SL;                     // a new lower point for the quadratic model
}

StopFlags stop_tests(History& h, float S, float rms, int iter, int maxit, float errtrm) {
  StopFlags f;
  f.at_maxit = iter >= maxit;
  f.at_target = rms <= errtrm;
  f.limit = f.at_maxit || f.at_target;
  if (h.Sp3 >= 0.0f) {
    const float d1 = S - h.Sp1;
    const float m = std::max({std::fabs(d1), std::fabs(h.Sp1 - h.Sp2), std::fabs(h.Sp2 - h.Sp3)});
    f.diverged = d1 > 0.1f * S;
    f.converged = !f.diverged && m < 0.003f * S;
  }
  h.Sp3 = h.Sp2;
  h.Sp2 = h.Sp1;
  h.Sp1 = S;
  return f;
}

void reset_directions(Directions& d, int nparam) {
  d.gamma = 0.0f;
  d.pold.assign(nparam, 0.0f);
  d.gold.assign(nparam, 0.0f);
  d.p.assign(nparam, 0.0f);
}

bool new_direction(Directions& d, const RVector& g, const RVector& h, int iter, int nparam) {
  const float gh = rdot(nparam, g, h);
  const float hg = rdot(nparam, h, d.gold);
  if (!(gh > 0.0f)) return false;
  const bool restart = nparam <= 0 || iter % nparam == 0 || d.gamma == 0.0f;
  const float beta = restart ? 0.0f : (gh - hg) / d.gamma;
  d.gamma = gh;
  for (int k = 1; k <= nparam; ++k) {
    d.p(k) = h(k) + beta * d.pold(k);
    d.pold(k) = d.p(k);
    d.gold(k) = g(k);
  }
  return true;
}

}  // namespace vqn2di
