// Coefficients and assembly of small grids against hand-derived values, and
// the apparent resistivity and phase of a response.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vqn2di/test_models.h"
#include "vqn2di/numerics/data_functional.h"
#include "vqn2di/numerics/operators.h"

namespace vqn2di {
namespace {

// Two columns (100 m, 200 m), three rows (10, 20, 30 m), 10 ohm-m except the
// cell (2,2) at 40 ohm-m.
struct Small {
  Grid g = testing::make_grid({100.0f, 200.0f}, {10.0f, 20.0f, 30.0f}, {1, 1});
  Model m = testing::layered_model(g, [](double) { return 10.0; });
  Small() {
    m.rho(2, 2) = 40.0f;
  }
};

TEST(Tmasm, HandDerivedSystem) {
  Small s;
  const float omu = omega_mu(1.0f);
  Coefs c;
  SystemMatrix a;
  tmcoef(s.g, s.m.rho, omu, c);
  tmasm(s.g, c, a);
  // Half-links a(n,i): (1, 0.5), (3, 4.5), (2, 4); series links 1/3, 1.8, 4/3.
  EXPECT_FLOAT_EQ(c.ch(1, 1), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(c.ch(2, 1), 1.8f);
  EXPECT_FLOAT_EQ(c.ch(3, 1), 4.0f / 3.0f);
  // Vertical links dy rho / dz: column 1: 100, 50; column 2: 200, 400.
  EXPECT_FLOAT_EQ(c.cv(1, 1), 100.0f);
  EXPECT_FLOAT_EQ(c.cv(2, 2), 400.0f);
  EXPECT_FLOAT_EQ(c.cvmax, 200.0f);
  const double area = -0.5 * 7.895671e-6 * 100.0;  // per metre of thickness, column 1
  EXPECT_NEAR(c.ca(1, 1), area * 10.0, 1e-9);
  EXPECT_NEAR(c.ca(2, 1), area * 30.0, 1e-9);
  EXPECT_NEAR(c.ca(3, 1), area * 20.0, 1e-9);  // the basement thickness does not enter
  const double cbm1 = 100.0 * std::sqrt(7.895671e-6 * 10.0 * 0.5);
  EXPECT_NEAR(c.cbm(1), cbm1, 1e-6 * cbm1);

  // Field point 1 (row 1, column 1): links right and down, area, penalty.
  const double ptop = double(200.0f * 1.0e10f);  // single-precision product
  EXPECT_NEAR(a.aval(1).real(), 1.0 / 3.0 + 100.0 + ptop, 1e-3);
  EXPECT_NEAR(a.aval(1).imag(), area * 10.0, 1e-9);
  // Field point 3 (basement node of column 1): links left-free, up 50,
  // right 4/3, plus (1 - i) cbm.
  EXPECT_NEAR(a.aval(3).real(), 4.0 / 3.0 + 50.0 + cbm1, 1e-5);
  EXPECT_NEAR(a.aval(3).imag(), area * 20.0 - cbm1, 1e-5);
  // Upper entries of row 1: -cv(1,1) at u(2,1) = 2, then -ch(1,1) at u(1,2) = 4.
  ASSERT_EQ(a.aind(1), 8);
  ASSERT_EQ(a.aind(2) - a.aind(1), 2);
  EXPECT_EQ(a.aind(8), 2);
  EXPECT_EQ(a.aval(8), cdouble(-100.0, 0.0));
  EXPECT_EQ(a.aind(9), 4);
  EXPECT_NEAR(a.aval(9).real(), -1.0 / 3.0, 1e-7);
  // Last column: no right links; last row: no down link.
  EXPECT_EQ(a.aind(7) - a.aind(6), 0);
  EXPECT_EQ(a.aval.vec(), a.afac.vec());
}

TEST(Tecoef, BasementTermIsTheHalfCellInSeriesWithTheBasement) {
  Small s;
  const float omu = omega_mu(10.0f);
  Coefs c;
  tecoef(s.g, TeResistivity(s.g, s.m.rho), omu, c);
  const int nrt = s.g.nrt();
  ASSERT_EQ(nrt, 10);
  for (int i = 1; i <= 2; ++i) {
    const double dy = s.g.dy(i);
    const double omu = 7.895671e-7;  // period 10 s
    const double qb = dy * std::sqrt(0.5 * omu / 10.0) / omu;  // basement 10 ohm-m
    const double gb = 2.0 * dy / (omu * 20.0);                 // last field row 20 m
    const double d = qb * qb + (qb + gb) * (qb + gb);
    EXPECT_NEAR(c.cbe(i).real(), qb * gb * gb / d, 1e-5 * std::abs(c.cbe(i)));
    EXPECT_NEAR(c.cbe(i).imag(), qb * gb * (2.0 * qb + gb) / d, 1e-5 * std::abs(c.cbe(i)));
  }
  // Horizontal link of row r: dzt(r) / (omu (dy(i) + dy(i+1)) / 2).
  EXPECT_NEAR(c.ch(1, 1), 100000.0 / (7.895671e-7 * 150.0), 1e-5 * c.ch(1, 1));
  // Area term: conductivity times the cell's area.
  EXPECT_NEAR(c.ca(9, 2), 200.0 * 10.0 / 10.0, 1e-4);
  EXPECT_NEAR(c.ca(1, 1), 100.0 * 100000.0 / 1.0e6, 1e-6);
}

TEST(Apparent, PhaseConvention) {
  // A real positive response is psi = 0, phase -45 degrees; psi = pi/2 gives
  // 1.75e-4 degrees because 57.296 is not exactly 180/pi.
  ApparentPair a = apparent({30.0f, 0.0f});
  EXPECT_EQ(a.rhoa, 30.0f);
  EXPECT_EQ(a.psi, 0.0f);
  EXPECT_EQ(a.phi, -45.0f);
  a = apparent({0.0f, 2.0f});
  EXPECT_EQ(a.rhoa, 2.0f);
  EXPECT_NEAR(a.phi, 1.75e-4f, 2e-6f);
  a = apparent({3.0f, -4.0f});
  EXPECT_EQ(a.rhoa, 5.0f);
}

TEST(SingleColumn, HasNoHorizontalLinks) {
  Grid g = testing::make_grid({1000.0f}, {10.0f, 20.0f, 40.0f, 80.0f}, {1});
  Model m = testing::layered_model(g, [](double) { return 100.0; });
  Coefs c;
  SystemMatrix a;
  tmcoef(g, m.rho, omega_mu(1.0f), c);
  tmasm(g, c, a);
  for (int u = 1; u <= g.ntm(); ++u) {
    for (int pos = a.aind(u); pos < a.aind(u + 1); ++pos) EXPECT_EQ(a.aind(pos), u + 1);
  }
}

}  // namespace
}  // namespace vqn2di
