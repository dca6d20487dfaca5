#pragma once
// Results of one evaluation of the objective S = S1 + S2 + s3 and its
// gradient at the current model, kept until the next evaluation.

#include <complex>

#include "vqn2di/numerics/arrays.h"

namespace vqn2di {

struct Evaluation {
  // Computed pairs per mode, indexed (q,p) like the data tables:
  // calc = (rho_a, phase in degrees), calct = (rho_a, transformed phase psi).
  Array2<std::complex<float>> tmcalc, tmcalct;
  Array2<std::complex<float>> tecalc, tecalct;

  Array1<float> res;   // residuals, two per datum: ln(rho_obs/rho_a), psi_obs - psi
  Array1<float> wgt;   // weights 1/vrho, 1/vphi (ndata)
  Array1<float> dm;    // ln(prior/rho) per parameter (nparam)
  Array1<float> rdm;   // R dm or R(R dm) (nparam)
  Array1<float> gdat;  // data part of the gradient, -1/2 dS1/dm (nparam)
  Array1<float> g;     // gradient of S with respect to the parameters (nparam)

  float S1 = 0.0f;     // data misfit
  float S2 = 0.0f;     // model roughness
  float s3 = 0.0f;     // closeness of clamped parameters
  float S = 0.0f;      // (S2 + S1) + s3

  float lambda0 = 0.0f;       // preconditioner scale, fixed by the first evaluation
  bool lambda0_fallback = false;  // the first evaluation used the fallback scale
};

}  // namespace vqn2di
