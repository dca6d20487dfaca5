#pragma once
// Small grids and models for the numerics tests, and the analytic response of
// a layered earth used as independent truth.

#include <cmath>
#include <complex>
#include <vector>

#include "vqn2di/numerics/model.h"

namespace vqn2di::testing {

inline Grid make_grid(const std::vector<float>& dy, const std::vector<float>& dz,
                      const std::vector<int>& itop, AirRows air = AirRows::specified) {
  Grid g;
  g.ny = int(dy.size());
  g.nz = int(dz.size());
  g.dy.assign(g.ny);
  g.dz.assign(g.nz);
  g.itop.assign(g.ny);
  for (int i = 1; i <= g.ny; ++i) {
    g.dy(i) = dy[std::size_t(i - 1)];
    g.itop(i) = itop.empty() ? 1 : itop[std::size_t(i - 1)];
  }
  for (int j = 1; j <= g.nz; ++j) g.dz(j) = dz[std::size_t(j - 1)];
  set_te_rows(g, air);
  return g;
}

// Thicknesses starting at h0 and growing by `growth` per row.
inline std::vector<float> geometric(float h0, float growth, int n) {
  std::vector<float> t;
  double h = h0;
  for (int k = 0; k < n; ++k, h *= growth) t.push_back(float(h));
  return t;
}

// Model of a 1D earth: row j gets rho_of_depth(depth of its centre).
template <class F>
Model layered_model(const Grid& g, F rho_of_depth) {
  Model m;
  m.rho.assign(g.nz, g.ny);
  double top = 0.0;
  for (int j = 1; j <= g.nz; ++j) {
    const double mid = top + 0.5 * g.dz(j);
    for (int i = 1; i <= g.ny; ++i) m.rho(j, i) = float(rho_of_depth(mid));
    top += g.dz(j);
  }
  m.prior = m.rho;
  m.nparam = count_params(g);
  m.fixmask.assign(m.nparam, 0.0f);
  return m;
}

struct Layer {
  double rho;        // ohm-m
  double thickness;  // metres; the last layer is the half-space
};

struct Sounding {
  double rhoa;   // apparent resistivity, ohm-m
  double phase;  // degrees: arg Z with exp(-i w t), -45 over a half-space
};

// Surface impedance of a layered earth by the upward impedance recursion,
// time dependence exp(-i w t), exact mu0.
inline Sounding layered_sounding(const std::vector<Layer>& layers, double period) {
  using cd = std::complex<double>;
  const double pi = 3.14159265358979323846;
  const double wmu = 2.0 * pi / period * 4.0e-7 * pi;
  const cd i(0.0, 1.0);
  auto gamma = [&](double rho) { return std::sqrt(-i * wmu / rho); };
  cd z = -i * wmu / gamma(layers.back().rho);
  for (int l = int(layers.size()) - 2; l >= 0; --l) {
    const cd g = gamma(layers[std::size_t(l)].rho);
    const cd zeta = -i * wmu / g;
    const cd t = std::tanh(g * layers[std::size_t(l)].thickness);
    z = zeta * (z + zeta * t) / (zeta + z * t);
  }
  return {std::norm(z) / wmu, std::arg(z) * 180.0 / pi};
}

}  // namespace vqn2di::testing
