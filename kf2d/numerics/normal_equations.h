#pragma once
// Normal equations of the damped least-squares (Marquardt) step over the
// free media: accumulation of each pass's weighted Jacobian rows, the
// damping and the banded real L*D*L^T solution for the step.

#include <span>

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/observed.h"
#include "kf2d/numerics/sensitivities.h"

namespace kf2d {

// Where a pass stands in the linearisation.
struct PassIndex {
  int IF = 1;      // frequency
  int IPASS = 1;   // pass within the frequency
  int NFREQ = 1;
  int NPASS = 1;
  int IDX = 2;     // mode of the pass: 2 TE, 3 TM
};

// Work table of accumulate_normal: the weighted rows WJ(r, n) of a pass.
struct NormalWork {
  FArray2<double> WJ;
};

// Number of rows the pass contributes: the data of the pass's subsets whose
// error is strictly below the subset's threshold, in the residual order.
int pass_row_count(const PassIndex& pi, const InversionControl& ctl, const ObservedData& obs);

// Adds the pass's weighted Jacobian rows to GNM (reset at the first pass of
// the first frequency), and its right-hand side with the residuals RESID of
// the same rows, already divided by their errors.  At the last pass of the
// last frequency GNORM is taken.  Returns false, leaving GNM untouched,
// when RESID does not hold exactly one residual per row.
bool accumulate_normal(const PassIndex& pi, const Sensitivities& s, const InversionControl& ctl,
                       const ObservedData& obs, std::span<const double> RESID, NormalEquations& ne,
                       NormalWork& work);

// Adds the damping c*WF(n), c = (FMRQ + DAMP) * GNORM / NMED, to the
// diagonal (kept in WD) and solves for the step, left in GNM(n, 0); the
// factors stay in GNM(p, n).
void damped_step(float FMRQ, float DAMP, const FArray1<float>& WF, NormalEquations& ne);

// Symmetric band L*D*L^T elimination in double precision, natural order,
// no pivoting, band width N (the whole upper triangle): solves GNM x = x
// for the matrix GNM(p, n) = entry (n, n + p - 1), n, p = 1..N, and leaves
// the factors in GNM.  x(1..N) is x[0..N-1].
void normal_solve(FArray2<double>& GNM, std::span<double> x, int N);

}  // namespace kf2d
