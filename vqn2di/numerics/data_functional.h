#pragma once
// The data functionals of the inversion: for each datum type, its computed
// value from a site's response, its residual and weight against the
// observation, the weighted residual that multiplies the derivative of the
// response (the adjoint source of the datum), and its linearised change
// (a row of Jp).  The modes supply the response and its derivative with
// respect to the fields (te_policy.h, tm_policy.h); the datum type says what
// is compared.
//
// Apparent resistivity and phase: the response is cres, the datum
// l = ln(cres) = ln(rho_a) + i psi, its two components compared as
// ln(rho_obs/rho_a) with weight 1/vrho and psi_obs - psi with weight 1/vphi.
//
// Tipper (TE, with --tipper): the response is Tzy of the TE field
// (tipper_response.h), the datum c = conj(Tzy) in kf2d's sign, its two
// components compared as Re(c_obs - c) with weight 1/e_re^2 and
// Im(c_obs - c) with weight 1/e_im^2.

#include <complex>

#include "vqn2di/numerics/data_tables.h"
#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

// Apparent resistivity and phases of a response.
struct ApparentPair {
  float rhoa;  // |cres|, computed in double precision
  float psi;   // atan2(Im cres, Re cres): transformed phase, radians
  float phi;   // (psi * 57.296 - 90) * 0.5, degrees
};
ApparentPair apparent(std::complex<float> cres);

// The two components of datum (q,p) of a mode's table against its computed
// transformed pair calct = (rho_a, psi): res = (ln(rho_obs/rho_a),
// psi_obs - psi), wgt = (1/vrho, 1/vphi), var = (vrho, vphi).
struct DatumResidual {
  float res[2];
  float wgt[2];
  float var[2];
};
DatumResidual datum_residual(const ModeTable& t, int q, int p, std::complex<float> calct);

// r1 + i r2 of a datum: ln(rho_obs/rho_a) / vrho and -(psi_obs - psi) / vphi,
// the weighted residual that multiplies the derivative of ln(cres): the
// adjoint source of the datum, before the mode's derivative of the response.
cdouble weighted_residual(const ModeTable& t, int q, int p, const ApparentPair& a);

// The Jp pair of a datum from the change dl of its ln(cres).
inline void linearised(cdouble dl, float& jp_rho, float& jp_phase) {
  jp_rho = float(dl.real());
  jp_phase = float(dl.imag());
}

// The two components of tipper datum (q,p) against its computed value calc
// (kf2d's sign): res = (Re, Im)(obs - calc), wgt = 1/e^2, var = e^2.
DatumResidual tipper_residual(const TipperTable& t, int q, int p, std::complex<float> calc);

// a + i b, a = Re(obs - calc)/e_re^2, b = Im(obs - calc)/e_im^2: with
// dT the change of vqn2di's Tzy, -1/2 the change of the datum's misfit is
// Re((a + i b) dT) (calc = conj(Tzy)), so a + i b is the adjoint source of
// the datum before the derivative of Tzy with respect to the field.
cdouble tipper_weighted_residual(const TipperTable& t, int q, int p, std::complex<float> calc);

// Calls fn(q, p) for every datum of a mode's table, period-major, then
// station: the order of the data in res, wgt and jp.
template <class Fn>
void for_each_table_datum(const DataTables& d, const ModeTable& t, Fn fn) {
  for (int q = 1; q <= d.nper; ++q)
    for (int p = 1; p <= d.nsta; ++p)
      if (t.present(q, p) == 1) fn(q, p);
}

// The same for the tipper table.
template <class Fn>
void for_each_tipper_datum(const DataTables& d, Fn fn) {
  for (int q = 1; q <= d.nper; ++q)
    for (int p = 1; p <= d.nsta; ++p)
      if (d.tip.present(q, p) == 1) fn(q, p);
}

}  // namespace vqn2di
