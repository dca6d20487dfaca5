#pragma once
// Static-shift factors as unknowns of the inversion (--static-shift invert).
//
// Each station p has one factor per mode, held as its base-10 logarithm c:
// the observed apparent resistivity of the mode at p is taken as 10^c times
// the earth's, so the datum's resistivity residual becomes
//   ln(rho_obs / rho_a) - c ln 10,
// and the phase is untouched.  The evaluation sees that residual through
// observed tables whose resistivities are divided by 10^c (shift_tables);
// everything else of the evaluation is unchanged.
//
// The shifts add the closeness term  beta sum c^2  to the objective (with
// the clamped parameters' closeness s3), which pulls every c to 0: beta is
// 1/sd^2 for a spread sd of log10 shifts, the chi-square of a normal prior
// on c, in the same units as the data misfit S1.  A second term,
//   M sum over the modes of cbar^2,
// cbar the mean c of the mode's stations with data, holds each mode's
// factors to a geometric mean of 1: the data cannot tell a factor common
// to every station of a mode from the level of the model, and without it
// that common factor drifts with the fit (distortion taken to average out
// along the line).
//
// Shift k: TM at station p is k = p, TE at station p is k = nsta + p
// (2 nsta shifts; those of a mode not inverted, or of a station without
// data of the mode, stay 0: only the closeness term acts on them).
//
// Derivatives (L = ln 10), summed over the resistivity components n of the
// data of shift k with weights wgt(n) and residuals res(n), for k of a mode
// with n_m stations with data:
//   dS/dc_k   = -2 L sum wgt(n) res(n) + 2 beta c_k + 2 M cbar / n_m
//   curvature along (p_m, p_c): the model's Gauss-Newton curvature with
//   every resistivity row of J p_m changed by L p_c(k), plus
//   2 beta |p_c|^2 + 2 M sum over the modes of (mean p_c)^2.

#include <vector>

#include "vqn2di/numerics/data_tables.h"
#include "vqn2di/numerics/evaluation.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

inline constexpr double kLn10 = 2.302585092994046;

// The weights of the two closeness terms.
struct ShiftPenalty {
  float each = 0.0f;  // beta: beta sum c^2
  float mean = 0.0f;  // M: M sum over the modes of cbar^2
};

// The weight M of the modes' mean log10 factors: 1/0.01^2, a spread of
// 0.01 decades (2 %) of a mode's geometric mean of the factors about 1.
inline constexpr float kShiftMeanPenalty = 1.0e4f;

// Number of shifts of a problem with nsta stations.
inline int shift_count(int nsta) { return 2 * nsta; }

// tables = originals with every present datum's observed apparent
// resistivity (raw and transformed) divided by 10^c of its station and mode.
void shift_tables(const ModeTable& tm0, const ModeTable& te0, const DataTables& d,
                  const RVector& c, ModeTable& tm, ModeTable& te);

// For every row n = 1..nres of res, wgt and jp: the shift that acts on it
// (0: none; the phase rows and the tipper rows have none), in the order the
// evaluation forms them (TM period-major then station; TE period by period,
// each period's tipper after its TE data).
std::vector<int> shift_rows(const Settings& s, const DataTables& d);

// Closeness terms beta |c|^2 + M sum cbar^2 (rows: shift_rows, which
// tells the stations with data of each mode).
float shift_closeness(const std::vector<int>& rows, const RVector& c, const ShiftPenalty& w);

// dS/dc (g, 2 nsta entries) from the residuals and weights of the last
// evaluation.
void shift_gradient(const std::vector<int>& rows, const Evaluation& ev, const RVector& c,
                    const ShiftPenalty& w, RVector& g);

// What the shifts add to the Gauss-Newton curvature along (p_m, pc), given
// jpw(n) = (J p_m)(n) sqrt(wgt(n)) of the same evaluation:
// 2 (sum over shifted rows of [2 L sqrt(wgt) jpw pc_k + L^2 wgt pc_k^2]
// + beta |pc|^2 + M sum over the modes of (mean pc)^2).  jpw may be empty
// (no model part: the cross terms vanish).
float shift_curvature(const std::vector<int>& rows, const Evaluation& ev, const RVector& jpw,
                      const RVector& pc, const ShiftPenalty& w);

// Diagonal of the shifts' Gauss-Newton Hessian over 2: L^2 sum wgt over
// each shift's resistivity rows + beta + M / n_m^2 (the scale of the
// preconditioner).
void shift_diagonal(const std::vector<int>& rows, const Evaluation& ev, const ShiftPenalty& w,
                    RVector& diag);

}  // namespace vqn2di
