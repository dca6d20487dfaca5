#pragma once
// Cumulative sensitivity of the parameter cells: how strongly the data
// constrain each cell.  For every datum of the selected modes, the row of
// the Jacobian (the derivatives of ln rho_a and of the transformed phase,
// or of the real and imaginary tipper, with respect to every parameter)
// comes from the datum's own adjoint solution, formed by the gradient
// passes with that datum alone in the data tables; the rows, each divided
// by the datum's error, are summed over all data in absolute value and in
// square.

#include <vector>

#include "parallel/pool.h"
#include "vqn2di/numerics/evaluation.h"

namespace vqn2di {

// The Jacobian rows of one datum, derivatives with respect to the natural
// logarithm of the resistivity of each parameter kp at [kp - 1].
struct DatumRows {
  std::vector<double> rho;  // d ln rho_a / d ln rho
  std::vector<double> psi;  // d psi / d ln rho (transformed phase, radians)
};

// The rows of the datum of the TM (tm) or TE mode at period q, station p.
// `calct` is the computed pair (rho_a, psi) of the datum at the current
// model, the point about which the rows are taken.
void datum_rows(const Problem& pb, bool tm, int q, int p, std::complex<float> calct,
                PeriodWork& w, DatumRows& rows);

// The rows of the tipper datum at period q, station p (TE, --tipper): the
// derivatives of Re and Im Tzy (kf2d's sign) with respect to the natural
// logarithm of each parameter's resistivity, at [kp - 1], taken about the
// computed tipper `calc`.
struct TipperRows {
  std::vector<double> re;
  std::vector<double> im;
};
void tipper_rows(const Problem& pb, int q, int p, std::complex<float> calc, PeriodWork& w,
                 TipperRows& rows);

// Two sums over the data, per parameter at [kp - 1], of the weighted
// derivatives x = (d datum / d log10 rho) / error: `absolute` of |x|,
// `squares` of x^2.  Each datum gives two: ln rho_a and psi (errors
// sqrt(vrho) and sqrt(vphi)), or Re and Im Tzy (errors e_re and e_im).
struct SensitivitySums {
  std::vector<double> absolute;
  std::vector<double> squares;
  explicit SensitivitySums(size_t nparam = 0) : absolute(nparam, 0.0), squares(nparam, 0.0) {}
  // Adds the two rows of a datum, derivatives by ln rho, divided by their
  // errors ea and eb.
  void add_rows(const std::vector<double>& a, double ea, const std::vector<double>& b, double eb);
  void add(const SensitivitySums& other);
};

// Adds to `sum` the data of the mode at period q: its TE or TM data, and
// for TE with the tipper also its tipper data.
void add_period_sensitivity(const Problem& pb, bool tm, int q, PeriodWork& w, SensitivitySums& sum);

// What --sensitivity writes, per parameter at [kp - 1], each divided by the
// area of its cell (m^2): the sum of |x| (`absolute`) and the square root of
// the sum of x^2 (`squares` holds it), over every period of the selected
// modes (the periods on the workers of `pool`, added TM periods first, then
// TE, each in period order, so the result does not depend on the number of
// workers).
SensitivitySums cumulative_sensitivity(const Problem& pb, parallel::Pool& pool);

}  // namespace vqn2di
