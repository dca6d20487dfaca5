/*
 * Turns computed responses into the quantities the inversion compares: apparent resistivity and
 * phases of a response, per-datum residuals with variances and weights for a mode table and for
 * the tipper table, and variance-weighted residuals used as adjoint sources; the tipper's weighted
 * residual is built from tipper_residual, so both share one residual.
 */
#include "vqn2di/numerics/data_functional.h"

#include <cmath>

namespace vqn2di {

ApparentPair apparent(std::complex<float> cres) {
  const double re = cres.real();
  const double im = cres.imag();
  ApparentPair a;
  // The modulus is formed in double, so squaring large float parts cannot overflow before the
  // result is rounded back to float.
  a.rhoa = float(std::sqrt(re * re + im * im));
  a.psi = std::atan2(cres.imag(), cres.real());
  // Example: cres = (100, 0) gives rhoa 100, psi 0 and phi (0 - 90) * 0.5 = -45.
  a.phi = (a.psi * 57.296f - 90.0f) * 0.5f;
  return a;
}

DatumResidual datum_residual(const ModeTable& t, int q, int p, std::complex<float> calct) {
  const std::complex<float> obs = t.trans(q, p);
  DatumResidual d;
  // calct must hold (rho_a, psi), as from apparent; the real parts are compared as a log ratio.
  d.res[0] = std::log(obs.real() / calct.real());
  d.res[1] = obs.imag() - calct.imag();
  d.var[0] = t.vrho(q, p);
  d.var[1] = t.vphi(q, p);
  d.wgt[0] = 1.0f / d.var[0];
  d.wgt[1] = 1.0f / d.var[1];
  return d;
}

cdouble weighted_residual(const ModeTable& t, int q, int p, const ApparentPair& a) {
  const std::complex<float> obs = t.trans(q, p);
  const double r1 = double(std::log(obs.real() / a.rhoa)) / double(t.vrho(q, p));
  const double r2 = -double(obs.imag() - a.psi) / double(t.vphi(q, p));
  return {r1, r2};
}

DatumResidual tipper_residual(const TipperTable& t, int q, int p, std::complex<float> calc) {
  const std::complex<float> obs = t.obs(q, p);
  DatumResidual d;
  d.res[0] = obs.real() - calc.real();
  d.res[1] = obs.imag() - calc.imag();
  d.var[0] = t.err_re(q, p) * t.err_re(q, p);
  d.var[1] = t.err_im(q, p) * t.err_im(q, p);
  d.wgt[0] = 1.0f / d.var[0];
  d.wgt[1] = 1.0f / d.var[1];
  return d;
}

cdouble tipper_weighted_residual(const TipperTable& t, int q, int p, std::complex<float> calc) {
  const DatumResidual r = tipper_residual(t, q, p, calc);
  // Divides in double by the variance rather than multiplying by the float weight, so 1/var is
  // never rounded to float.
  return {double(r.res[0]) / double(r.var[0]), double(r.res[1]) / double(r.var[1])};
}

}  // namespace vqn2di
