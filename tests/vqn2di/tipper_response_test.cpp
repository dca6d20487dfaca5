// The TE tipper of a station from the TE field: zero over a layered earth,
// its derivative with respect to the field against finite differences, and
// its sign over a vertical contact and a buried conductor as Faraday's and
// Lenz's laws give it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tests/vqn2di/test_models.h"
#include "vqn2di/numerics/forward.h"
#include "vqn2di/numerics/tipper_response.h"

namespace vqn2di {
namespace {

// Columns: 12 km of padding growing outwards on each side of a core of
// 500 m columns from -6 km to +6 km; core column centres at -5750 ... 5750.
std::vector<float> profile_widths() {
  std::vector<float> pad = {30000.0f, 15000.0f, 8000.0f, 4000.0f, 2000.0f, 1000.0f};
  std::vector<float> dy(pad.begin(), pad.end());
  for (int k = 0; k < 24; ++k) dy.push_back(500.0f);
  dy.insert(dy.end(), pad.rbegin(), pad.rend());
  return dy;
}

// Centre of each column, y = 0 in the middle of the profile.
std::vector<double> centres(const Grid& g) {
  double total = 0.0;
  for (int i = 1; i <= g.ny; ++i) total += g.dy(i);
  std::vector<double> y;
  double left = -0.5 * total;
  for (int i = 1; i <= g.ny; ++i) {
    y.push_back(left + 0.5 * g.dy(i));
    left += g.dy(i);
  }
  return y;
}

struct Section {
  Grid grid;
  Model model;
  std::vector<double> y;  // column centres
};

// A section on the profile grid whose resistivity at (y, depth of the cell
// centre) is rho(y, z).
template <class Rho>
Section section(Rho rho) {
  Section s;
  s.grid = testing::make_grid(profile_widths(), testing::geometric(50.0f, 1.25f, 30), {});
  s.y = centres(s.grid);
  s.model = testing::layered_model(s.grid, [](double) { return 100.0; });
  double top = 0.0;
  for (int j = 1; j <= s.grid.nz; ++j) {
    const double z = top + 0.5 * s.grid.dz(j);
    for (int i = 1; i <= s.grid.ny; ++i)
      s.model.rho(j, i) = float(rho(s.y[std::size_t(i - 1)], z));
    top += s.grid.dz(j);
  }
  return s;
}

CVector te_field(const Section& s, float period) {
  Coefs c;
  SystemMatrix a;
  CVector e;
  SolverWork w;
  Notices notes;
  te_forward(s.grid, TeResistivity(s.grid, s.model.rho), omega_mu(period), c, a, e, w, notes);
  EXPECT_TRUE(notes.empty());
  return e;
}

// Tzy (exp(-iwt)) of every column.
std::vector<cdouble> tippers(const Section& s, float period) {
  const CVector e = te_field(s, period);
  std::vector<cdouble> t;
  for (int i = 1; i <= s.grid.ny; ++i)
    t.push_back(tipper_response(s.grid, i, te_site_row(s.grid, i), e).tzy);
  return t;
}

TEST(TipperResponse, VanishesOverALayeredEarth) {
  // Within the tolerance of the iterative solve (a few 1e-4 at most; a
  // contact gives 0.1 and more).
  for (const float period : {0.1f, 10.0f, 1000.0f}) {
    const Section s = section([](double, double z) { return z < 800.0 ? 30.0 : 1000.0; });
    for (const cdouble& t : tippers(s, period)) EXPECT_LT(std::abs(t), 1e-3) << period;
  }
}

TEST(TipperResponse, DerivativeMatchesDifferencesOfTheField) {
  const Section s = section([](double y, double z) {
    return y > 0.0 ? 10.0 : (z > 500.0 && z < 2000.0 && y > -2500.0 ? 3.0 : 300.0);
  });
  const Grid& g = s.grid;
  CVector e = te_field(s, 3.0f);
  // Interior columns on each side of the contact, and both edge columns
  // (one-sided differences).
  for (const int i : {1, 14, 18, 19, g.ny}) {
    const int k = te_site_row(g, i);
    const TipperResponse r = tipper_response(g, i, k, e);
    ASSERT_GE(r.d.count, 4);
    double wmax = 0.0;
    for (int n = 0; n < r.d.count; ++n) wmax = std::max(wmax, std::abs(r.d.w[n]));
    // Every field point of the stencil column and rows, whether used or not.
    for (int c = std::max(1, i - 2); c <= std::min(g.ny, i + 2); ++c) {
      for (int row = k - 1; row <= k + 2; ++row) {
        const int u = (c - 1) * g.nrt() + row;
        const cdouble save = e(u);
        for (const cdouble step : {cdouble(1e-6, 0.0), cdouble(0.0, 1e-6)}) {
          const cdouble h = step * std::abs(save);
          e(u) = save + h;
          const cdouble plus = tipper_response(g, i, k, e).tzy;
          e(u) = save - h;
          const cdouble minus = tipper_response(g, i, k, e).tzy;
          e(u) = save;
          const cdouble fd = (plus - minus) / (2.0 * h);
          cdouble w = 0.0;
          for (int n = 0; n < r.d.count; ++n)
            if (r.d.u[n] == u) w += r.d.w[n];
          EXPECT_LT(std::abs(fd - w), 1e-6 * wmax) << "column " << i << ", point (" << row
                                                    << "," << c << "), step " << step;
        }
      }
    }
  }
}

// Currents induced along strike in a conductor flow, in the inductive
// limit, so as to cancel the inducing Hy beneath them (Lenz): a line
// current +x under y = 0 for Hy > 0.  By Biot-Savart its field at the
// surface point (y, 0), z down, has Hz of the sign of y.  So Hz/Hy, and
// Re Tzy, is negative where the conductor lies at +y of the station and
// positive where it lies at -y; the real part does not depend on the time
// factor.
TEST(TipperResponse, RealPartPointsAwayFromAConductor) {
  // Vertical contact at y = 0, conductive (10 ohm-m) side at +y: Re Tzy < 0
  // on both sides, largest on the resistive side (Hz is continuous, Hy
  // smaller there).
  const Section contact = section([](double y, double) { return y > 0.0 ? 10.0 : 1000.0; });
  // The same contact mirrored: the conductive side at -y.
  const Section mirrored = section([](double y, double) { return y < 0.0 ? 10.0 : 1000.0; });
  for (const float period : {1.0f, 10.0f, 100.0f}) {
    SCOPED_TRACE(period);
    const std::vector<cdouble> t = tippers(contact, period);
    const std::vector<cdouble> m = tippers(mirrored, period);
    const int ny = contact.grid.ny;
    double largest = 0.0;
    int at = 0;
    for (int i = 1; i <= ny; ++i) {
      const double y = contact.y[std::size_t(i - 1)];
      if (std::fabs(y) < 3000.0) {
        EXPECT_LT(t[std::size_t(i - 1)].real(), 0.0) << "y " << y;
      }
      if (std::fabs(y) == 250.0) {
        EXPECT_GT(std::abs(t[std::size_t(i - 1)]), 0.05) << "y " << y;
      }
      if (-t[std::size_t(i - 1)].real() > largest) {
        largest = -t[std::size_t(i - 1)].real();
        at = i;
      }
      // Mirrored model, mirrored grid: Tzy changes sign.
      const cdouble& mm = m[std::size_t(ny - i)];
      EXPECT_NEAR(mm.real(), -t[std::size_t(i - 1)].real(), 1e-4);
      EXPECT_NEAR(mm.imag(), -t[std::size_t(i - 1)].imag(), 1e-4);
    }
    EXPECT_GT(largest, 0.05);
    EXPECT_LT(contact.y[std::size_t(at - 1)], 0.0);  // on the resistive side
    const int left = 18, right = 19;                 // the columns at -250 and +250
    ASSERT_EQ(contact.y[left - 1], -250.0);
    ASSERT_EQ(contact.y[right - 1], 250.0);
    EXPECT_GT(-t[left - 1].real(), -t[right - 1].real());
  }

  // A buried conductor (1 ohm-m, 2 km wide, 0.5 to 2.5 km deep) under y = 0
  // in 100 ohm-m: Re Tzy < 0 to its left, > 0 to its right, changing sign
  // over its middle; the section being symmetric, Tzy is antisymmetric.
  const Section buried = section([](double y, double z) {
    return std::fabs(y) < 1000.0 && z > 500.0 && z < 2500.0 ? 1.0 : 100.0;
  });
  for (const float period : {1.0f, 10.0f}) {
    SCOPED_TRACE(period);
    const std::vector<cdouble> t = tippers(buried, period);
    for (std::size_t n = 0; n < t.size(); ++n) {
      const double y = buried.y[n];
      if (y < 0.0 && y > -5000.0) {
        EXPECT_LT(t[n].real(), -0.01) << "y " << y;
      }
      if (y > 0.0 && y < 5000.0) {
        EXPECT_GT(t[n].real(), 0.01) << "y " << y;
      }
      EXPECT_LT(std::abs(t[n] + t[t.size() - 1 - n]), 1e-3) << "y " << y;
    }
  }
}

TEST(TipperResponse, Kf2dSignIsTheConjugate) {
  const std::complex<float> t = kf2d_tipper(cdouble(0.25, -0.125));
  EXPECT_EQ(t, std::complex<float>(0.25f, 0.125f));
}

}  // namespace
}  // namespace vqn2di
