#pragma once
// The assembled forward system of one period and mode of a test problem,
// with its right-hand side and the usual starting guess.

#include "tests/vqn2di/test_problem.h"
#include "vqn2di/numerics/forward.h"

namespace vqn2di::testing {

struct System {
  int n = 0;
  SystemMatrix a;
  CVector b, guess;
};

inline System forward_system(const Context& c, bool tm, float T) {
  System s;
  Coefs coef;
  const float omu = omega_mu(T);
  s.n = tm ? c.grid.ntm() : c.grid.nte();
  s.b.assign(s.n);
  s.guess.assign(s.n);
  if (tm) {
    tmcoef(c.grid, c.model.rho, omu, coef);
    tmasm(c.grid, coef, s.a);
    tm_rhs(c.grid, coef, s.b, s.guess);
  } else {
    tecoef(c.grid, TeResistivity(c.grid, c.model.rho), omu, coef);
    teasm(c.grid, coef, s.a);
    te_rhs(c.grid, s.b, s.guess);
  }
  return s;
}

}  // namespace vqn2di::testing
