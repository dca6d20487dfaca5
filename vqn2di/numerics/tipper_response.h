#pragma once
// The TE tipper at a station, from the TE field E at the centres of the TE
// rows, and its derivative with respect to the field values it uses.
//
// x is the strike, y the profile (the column order), z points down.  With
// the time factor exp(-iwt) Faraday's law, curl E = i omu H, gives for
// E = Ex(y,z)
//   Hy = (dE/dz) / (i omu),   Hz = -(dE/dy) / (i omu),
// so that the tipper Tzy = Hz / Hy = -(dE/dy) / (dE/dz), the factors of
// omu cancelling.  Both derivatives are taken at the station's surface
// point: the centre of its column i at the top of row k + 1 (k the row above
// the surface, as for the impedance):
//   dE/dz = (E(k+1,i) - E(k,i)) / dzc, dzc = (dzt(k) + dzt(k+1)) / 2, the
//           difference that gives Hs of the impedance;
//   dE/dy = the derivative at y(i) of the parabola through the surface
//           values Es(i-1), Es(i), Es(i+1) at the column centres (a
//           one-sided difference in the first and last columns), Es(c) the
//           field interpolated to the depth of the surface point between
//           rows k and k+1 of column c, as for the impedance.
// The rows k and k+1 are the same in the neighbouring columns, so dE/dy is
// taken at the depth of the station's surface, wherever the surface of the
// neighbours lies.
//
// kf2d (and the EDI files mt2d exports) use exp(+iwt): the same physical
// field has the complex conjugate amplitude, so its Tzy is conj(Tzy) of
// vqn2di's; the observed and computed tipper of vqn2di's files are in that
// sign.
//
// Over a conductor the real part of Tzy points away from it: currents
// induced along strike in a conductor at +y of a station (in phase with Hy
// in the inductive limit, Lenz's law) add a vertical field Hz < 0 there, so
// Re Tzy < 0 on both sides of a vertical contact whose conductive side is at
// +y, and Re Tzy changes sign across a buried conductor, positive on its +y
// side.

#include <complex>

#include "vqn2di/numerics/arrays.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

// Linear change of Tzy (exp(-iwt)) with the field: dT = sum w[n] dE(u[n]).
struct TipperDerivative {
  int count = 0;
  int u[6] = {};
  cdouble w[6] = {};
};

struct TipperResponse {
  cdouble tzy;        // Tzy in vqn2di's time factor exp(-iwt)
  TipperDerivative d; // its derivative with respect to the field
};

// Tzy of a site in column i with row k above its surface (k < nrt, see
// te_site_row), from the TE field e.  A zero vertical difference (no field)
// gives Tzy = 0 and no derivative.
TipperResponse tipper_response(const Grid& grid, int i, int k, const CVector& e);

// Tzy in kf2d's sign (exp(+iwt)), single precision, from vqn2di's.
inline std::complex<float> kf2d_tipper(cdouble tzy) {
  return std::complex<float>(std::conj(tzy));
}

}  // namespace vqn2di
