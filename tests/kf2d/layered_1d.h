#pragma once
// An independent one-dimensional layered-earth solver for the tests: the
// field is propagated through each layer with the transfer matrix of
// E'' = -k^2 E, in double precision, from a purely downgoing wave in the
// basement up to the surface, and normalised to a unit downgoing wave in
// the air (time factor e^(+i omega t), z positive downwards).

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace kf2d::test {

using cd = std::complex<double>;

class Layered1D {
 public:
  // thick: thicknesses of the layers above the basement (m); rho: the
  // resistivities of all layers, basement last (ohm-m).  omu = omega*mu0
  // and oeps = omega*eps0 as used by the program; the air has the
  // conductivity 1e-30.
  Layered1D(std::vector<double> thick, std::vector<double> rho, double omu, double oeps)
      : thick_(std::move(thick)), omu_(omu) {
    for (double r : rho) k_.push_back(std::sqrt(cd(oeps * omu, -omu / r)));
    k0_ = std::sqrt(cd(oeps * omu, -omu * 1.0e-30));
    // State (E, E') at the top of every layer, basement upwards.
    const int n = static_cast<int>(k_.size());
    top_.assign(n, {cd(1.0), cd(0.0)});
    top_[n - 1] = {cd(1.0), cd(0.0, -1.0) * k_[n - 1]};
    for (int i = n - 2; i >= 0; --i) top_[i] = propagate(top_[i + 1], k_[i], -thick_[i]);
    // Scale so that the air holds a unit downgoing wave.
    const cd es = top_[0][0], ds = top_[0][1];
    scale_ = 2.0 / (es + cd(0.0, 1.0) * ds / k0_);
    refl_ = scale_ * es - 1.0;
  }

  // E field (kind 1) or (i/omu) dE/dz (kind 2) at depth z.  Inside a layer
  // the state is propagated upwards from the layer's bottom (the direction
  // in which the dominant downgoing wave grows, so nothing cancels); in the
  // basement the downgoing wave is evaluated directly.
  cd field(double z, int kind) const {
    cd e, d;
    const int nl = static_cast<int>(thick_.size());
    if (z < 0.0) {
      const cd p = cd(0.0, 1.0) * k0_ * z;
      e = std::exp(-p) + refl_ * std::exp(p);
      d = cd(0.0, -1.0) * k0_ * (std::exp(-p) - refl_ * std::exp(p));
    } else {
      int i = 0;
      double zt = 0.0;
      while (i < nl && z > zt + thick_[i]) zt += thick_[i++];
      if (i == nl) {
        const cd down = std::exp(cd(0.0, -1.0) * k_[i] * (z - zt));
        e = scale_ * top_[i][0] * down;
        d = scale_ * top_[i][1] * down;
      } else {
        const double zb = zt + thick_[i];
        const auto s = propagate(top_[i + 1], k_[i], z - zb);
        e = scale_ * s[0];
        d = scale_ * s[1];
      }
    }
    return kind == 1 ? e : cd(0.0, 1.0) / omu_ * d;
  }

  // Apparent resistivity and phase (degrees) of Z = E/H at depth z.
  double rhoa(double z = 0.0) const { return std::norm(impedance(z)) / omu_; }
  double phase(double z = 0.0) const {
    const cd zz = impedance(z);
    return std::atan2(zz.imag(), zz.real()) * 180.0 / M_PI;
  }
  cd impedance(double z = 0.0) const { return field(z, 1) / field(z, 2); }

 private:
  using State = std::array<cd, 2>;
  // (E, E') at z + h from (E, E') at z inside a layer of wave number k.
  static State propagate(const State& s, cd k, double h) {
    const cd c = std::cos(k * h), sn = std::sin(k * h);
    return {s[0] * c + s[1] / k * sn, -s[0] * k * sn + s[1] * c};
  }

  std::vector<double> thick_;
  std::vector<cd> k_;
  cd k0_;
  double omu_;
  std::vector<State> top_;
  cd scale_, refl_;
};

}  // namespace kf2d::test
