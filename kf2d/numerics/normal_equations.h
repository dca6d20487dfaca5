#pragma once
// Normal equations of the damped least-squares (Marquardt) step over the
// free media: accumulation of each pass's weighted Jacobian rows, the
// damping and the banded real L*D*L^T solution for the step.

#include <span>
#include <vector>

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

// What a pass adds to the normal equations: its weighted rows and their
// products with its residuals.
struct PassRows {
  int ndp = 0;             // rows of the pass
  FArray2<double> WJ;      // (r, n) Jacobian value over error, r = 1..ndp (when ndp > 0)
  std::vector<float> RHS;  // [n - 1] single-precision sum over r of WJ(r, n) RESID(r)
};

// Work table of accumulate_normal: the rows of the current pass.
struct NormalWork {
  PassRows rows;
};

// Number of rows the pass contributes: the data of the pass's subsets whose
// error is strictly below the subset's threshold, in the residual order.
int pass_row_count(const PassIndex& pi, const InversionControl& ctl, const ObservedData& obs);

// Adds the pass's weighted Jacobian rows to GNM (reset at the first pass of
// the first frequency), and its right-hand side with the residuals RESID of
// the same rows, already divided by their errors.  At the last pass of the
// last frequency GNORM is taken.  Returns false, leaving GNM untouched,
// when RESID does not hold exactly one residual per row.  The same as
// pass_rows, then add_column_products for every column, take_gnorm at the
// last pass and add_right_hand_side.
bool accumulate_normal(const PassIndex& pi, const Sensitivities& s, const InversionControl& ctl,
                       const ObservedData& obs, std::span<const double> RESID, NormalEquations& ne,
                       NormalWork& work);

// The weighted rows of the pass for NMED media and their right-hand side
// with the residuals RESID.  Returns false, leaving `rows` as it was, when
// RESID does not hold exactly one residual per row.
bool pass_rows(const PassIndex& pi, const Sensitivities& s, const InversionControl& ctl,
               const ObservedData& obs, std::span<const double> RESID, int NMED, PassRows& rows);

// Adds the products of the pass's rows to column m of the matrix,
// GNM(n - m + 1, m) for n = m..NMED.  The columns are independent of each
// other: the passes of one column must come in pass order.
void add_column_products(const PassRows& rows, int m, NormalEquations& ne);

// Adds the pass's right-hand side to GNM(n, 0).
void add_right_hand_side(const PassRows& rows, NormalEquations& ne);

// GNORM: the square root of the sum of the squares of the stored matrix
// entries.
void take_gnorm(NormalEquations& ne);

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
