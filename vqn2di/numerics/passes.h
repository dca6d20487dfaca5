#pragma once
// The per-period passes of the evaluation and of the slope-and-curvature
// computation, for each mode.

#include "vqn2di/numerics/evaluation.h"

namespace vqn2di {

// Forward solve, site responses, computed pairs, adjoint solves and the
// gradient terms of TM period q (added to ev.gdat); records the fields.
void tm_period(const Problem& pb, int q, Workspace& w, Evaluation& ev, Notices& notes);
void te_period(const Problem& pb, int q, Workspace& w, Evaluation& ev, Notices& notes);

// Jp of the data of period q, from the recorded fields, into w.jp(n...),
// advancing n; false when a record is missing.
bool tm_jp_period(const Problem& pb, int q, const RVector& p, Workspace& w, int& n,
                  Notices& notes);
bool te_jp_period(const Problem& pb, int q, const RVector& p, Workspace& w, int& n,
                  Notices& notes);

// r1 + i r2 of a datum: ln(rho_obs/rho_a) / vrho and -(psi_obs - psi) / vphi,
// the weighted residual that multiplies the derivative of ln(cres).
cdouble weighted_residual(const ModeTable& t, int q, int p, const ApparentPair& a);

// num / den, or 0 when den is 0: a response with a zero field has no finite
// derivative (its residual is infinite and so is S).
cdouble ratio_or_zero(cdouble num, cdouble den);

// Adds a double-precision term to a single-precision gradient entry.
inline void add_to(float& g, double term) { g = float(double(g) + term); }

}  // namespace vqn2di
