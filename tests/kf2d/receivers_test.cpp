// Receiver stencils on sea floors and under topography, the slope of the
// surface, three-point derivatives and the element matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kf2d/numerics/fem_element.h"
#include "kf2d/numerics/forward.h"
#include "model_builder.h"

namespace kf2d {
namespace {

using test::TestDeck;

TEST(ThreePointDerivative, IsExactForQuadratics) {
  // u(x) = 2 - 3x + 0.5x^2 (complex scale), points at x = -h1, 0, h2.
  const cdouble c(1.0, -2.0);
  auto u = [&](double x) { return c * (2.0 - 3.0 * x + 0.5 * x * x); };
  auto du = [&](double x) { return c * (-3.0 + x); };
  for (auto [h1, h2] : {std::pair{1.0f, 1.0f}, std::pair{2.0f, 0.5f}, std::pair{0.25f, 3.0f}}) {
    const cdouble ua = u(-h1), ub = u(0.0), uc = u(h2);
    EXPECT_LT(std::abs(three_point_derivative(ua, ub, uc, h1, h2, -1) - du(-h1)), 1e-5);
    EXPECT_LT(std::abs(three_point_derivative(ua, ub, uc, h1, h2, 0) - du(0.0)), 1e-5);
    EXPECT_LT(std::abs(three_point_derivative(ua, ub, uc, h1, h2, 1) - du(h2)), 1e-5);
  }
}

TEST(ElementMatrix, StiffnessAndMassMatchTheIntegrals) {
  const float a = 300.0f, b = 120.0f;  // width, height
  const ElementGeometry g = element_geometry(a, b);
  const SubCoefficients one{0.0, 1.0, 1.0, 1.0, 1.0};
  const SubCoefficients zero{};
  // Stiffness alone (E = -K): constants are in its null space, and the
  // energy of u = y is the integral of |grad u|^2 = a*b.
  const ElementMatrix k = element_matrix(g, one, zero);
  const double y[6] = {0, 0, 0, a, a, 0.5 * a};
  const double z[6] = {0, 0, b, 0, b, 0.5 * b};
  double ey = 0.0, ez = 0.0;
  for (int i = 1; i <= 5; ++i) {
    cdouble row(0.0);
    for (int j = 1; j <= 5; ++j) {
      row += k[i][j];
      ey += y[i] * k[i][j].real() * y[j];
      ez += z[i] * k[i][j].real() * z[j];
    }
    EXPECT_LT(std::abs(row), 1e-9 * (a / b + b / a));
  }
  EXPECT_NEAR(-ey, a * b, 1e-6 * a * b);
  EXPECT_NEAR(-ez, a * b, 1e-6 * a * b);
  // A linear field is reproduced exactly: the centre row of K*u vanishes.
  cdouble centre(0.0);
  for (int j = 1; j <= 5; ++j) centre += k[5][j] * (2.0 * y[j] - 3.0 * z[j]);
  EXPECT_LT(std::abs(centre), 1e-9 * a);
  // Mass alone: the entries add up to the element's area.
  const ElementMatrix mm = element_matrix(g, zero, one);
  cdouble total(0.0);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) total += mm[i][j];
  EXPECT_NEAR(total.real(), a * b, 1e-6 * a * b);
}

// A coast: sea over the left part of the mesh, land on the right; the
// first `sea_rows` earth rows of the left half are sea water.
TestDeck coast_deck(int sea_rows, int idx) {
  TestDeck d;
  d.idx = idx;
  d.dy_km = test::join(test::reversed(test::graded(6, 1.0f, 1.6f)), test::graded(6, 1.0f, 1.6f));
  d.dz_km = test::join(std::vector<float>(4, 0.05f), test::graded(16, 0.1f, 1.4f));
  d.res = {100.0f};
  d.freq = {1.0f};
  d.irc = {1, 3, 5, 7, 9, 13};
  d.nref = 7;
  double half = 0.0;
  for (int i = 0; i < 6; ++i) half += 1000.0 * d.dy_km[i];
  const double sea_bottom = 50.0 * sea_rows;
  d.code = [half, sea_bottom](double yc, double zc, int) {
    return yc < half && zc < sea_bottom ? 'Z' : '1';
  };
  return d;
}

TEST(SeaFloor, ReceiversUnderSeaAreDifferentiatedOnTheSeaSide) {
  for (int idx : {1, 2, 3}) {
    test::ForwardCase fc(coast_deck(4, idx));
    const MeshModel& m = fc.m;
    ForwardWork& work = fc.work;
    Responses& r = fc.r;
    for (int IPASS = 1; IPASS <= pass_count(idx); ++IPASS) {
      fc.pass(IPASS);
      const FemPass& p = work.pass;
      EXPECT_EQ(p.REFSIDE, 2);  // the land edge is the more resistive
      for (int ir = 1; ir <= m.NRC; ++ir) {
        const ReceiverStencil& st = work.receivers.ST(ir);
        const bool sea = m.IRC(ir) < 7;
        SCOPED_TRACE(::testing::Message() << "IDX " << p.IDX << " receiver " << ir);
        EXPECT_EQ(work.receivers.IRSEA(ir), sea ? -1 : -99);
        EXPECT_EQ(st.KR, m.NSURF + (sea ? 4 : 0));
        if (sea) {
          // Three-point form over the two sea rows above, at its end c.
          EXPECT_EQ(st.kr, st.KR - 1);
          EXPECT_EQ(st.vertical.form, 3);
          EXPECT_EQ(st.vertical.n[2], st.NRX);
          EXPECT_EQ(st.vertical.n[0], st.NRX - 2);
          EXPECT_EQ(st.vertical.s, 1);
          EXPECT_FLOAT_EQ(st.vertical.h1, 50.0f);
        } else {
          EXPECT_EQ(st.kr, st.KR);
          EXPECT_EQ(st.vertical.n[0], st.NRX);
        }
        const cfloat tip = r.KZY(1, ir);
        EXPECT_TRUE(std::isfinite(r.RXY(1, ir) + r.RYX(1, ir) + tip.real() + tip.imag()));
      }
    }
  }
}

TEST(SeaFloor, OneSeaRowUsesTheTwoPointFormInsideTheActiveMesh) {
  // With one row of sea the second row above the receiver is air: in TE it
  // is part of the mesh and the two-point form spans it; in a TM pass it is
  // not, and the difference is taken across the sea row itself.
  test::ForwardCase fc(coast_deck(1, 1));
  const MeshModel& m = fc.m;
  ForwardWork& work = fc.work;
  Responses& r = fc.r;
  for (int IPASS = 1; IPASS <= 2; ++IPASS) {
    fc.pass(IPASS);
    const ReceiverStencil& st = work.receivers.ST(2);
    EXPECT_EQ(work.receivers.IRSEA(2), -1);
    EXPECT_EQ(st.vertical.form, 2);
    if (work.pass.IDX == MODE_TE) {
      EXPECT_EQ(st.vertical.n[0], st.NRX - 2);
      EXPECT_EQ(st.vertical.n[1], st.NRX - 1);
      EXPECT_FLOAT_EQ(st.vertical.h1, m.DZ(st.KR - 2));
    } else {
      EXPECT_EQ(st.vertical.n[0], st.NRX - 1);
      EXPECT_EQ(st.vertical.n[1], st.NRX);
      EXPECT_FLOAT_EQ(st.vertical.h1, 50.0f);
      EXPECT_GE(st.vertical.n[0], equation(work.pass, m.NSURF, st.J));
    }
    EXPECT_TRUE(std::isfinite(r.RYX(1, 2)));
  }
}

// A step in the ground: the left half lies `step` rows lower (air above it).
TestDeck step_deck(int step, bool rise_to_right) {
  TestDeck d;
  d.idx = 1;
  d.dy_km = std::vector<float>(12, 0.5f);
  d.dz_km = test::join(std::vector<float>(4, 0.1f), test::graded(14, 0.2f, 1.4f));
  d.res = {100.0f, 10.0f};
  d.freq = {3.0f};
  d.irc = {2, 5, 6, 7, 8, 9, 12};
  d.nref = 7;
  const double top = 100.0 * step;
  d.code = [top, rise_to_right](double yc, double zc, int) {
    const bool low_side = rise_to_right ? yc < 3000.0 : yc > 3000.0;
    if (low_side && zc < top) return '0';
    return zc > 1500.0 ? '2' : '1';
  };
  return d;
}

TEST(Topography, StepCornerSlopeAndStencilSides) {
  const MeshModel m = test::build_model(step_deck(2, true));
  EXPECT_EQ(m.KTOP(6), 2);
  EXPECT_EQ(m.KTOP(7), 0);
  // Upper corner of the step: ground below-right only, the surface turns
  // down by 90 degrees; the bisector tilts 45 degrees towards -y.
  EXPECT_NEAR(surface_slope(m, 7, m.NSURF), -std::numbers::pi / 4, 1e-4);
  // Flat ground on either side.
  EXPECT_FLOAT_EQ(surface_slope(m, 9, m.NSURF), 0.0f);
  EXPECT_NEAR(surface_slope(m, 4, m.NSURF + 2), 0.0, 1e-6);
  // Foot of the step: ground to the left and below, air above-right: the
  // surface turns up, the bisector tilts 45 degrees towards -y as well.
  EXPECT_NEAR(surface_slope(m, 7, m.NSURF + 2), -std::numbers::pi / 4, 1e-4);

  const MeshModel mm = test::build_model(step_deck(2, false));
  EXPECT_NEAR(surface_slope(mm, 7, mm.NSURF), std::numbers::pi / 4, 1e-4);

  test::ForwardCase fc(m);
  ForwardWork& work = fc.work;
  Responses& r = fc.r;
  for (int IPASS = 1; IPASS <= 2; ++IPASS) {
    fc.pass(IPASS);
    const bool tm = work.pass.IDX == MODE_TM;
    for (int ir = 1; ir <= m.NRC; ++ir) {
      const ReceiverStencil& st = work.receivers.ST(ir);
      EXPECT_EQ(st.KR, m.NSURF + m.KTOP(m.IRC(ir)));
      EXPECT_EQ(work.receivers.IRSEA(ir), -99);
      EXPECT_TRUE(std::isfinite(r.RXY(1, ir) + r.RYX(1, ir) + r.PXY(1, ir) + r.PYX(1, ir)));
    }
    // Receiver 4 sits on the step (column 7, ground row NSURF): the element
    // to its left is air, so it differentiates to the right; the slope
    // enters TM only.
    const ReceiverStencil& corner = work.receivers.ST(4);
    EXPECT_EQ(corner.J, 7);
    EXPECT_EQ(corner.ISIDE, 1);
    EXPECT_NEAR(corner.THETA, tm ? -std::numbers::pi / 4 : 0.0, 1e-4);
    EXPECT_EQ(corner.horizontal.n[0], corner.NRX);
    // Receiver 2 (column 5) is under two rows of air, on flat ground.
    const ReceiverStencil& low = work.receivers.ST(2);
    EXPECT_EQ(low.KR, m.NSURF + 2);
    EXPECT_EQ(low.ISIDE, 0);
    EXPECT_EQ(low.horizontal.form, 3);
    EXPECT_EQ(low.horizontal.n[1], low.NRX);
    EXPECT_EQ(low.vertical.n[0], low.NRX);
  }
}

TEST(Topography, EdgeColumnReceiversHaveNoHorizontalDerivative) {
  TestDeck d = step_deck(2, true);
  d.irc = {1, 13};
  test::ForwardCase fc(d);
  const ForwardWork& work = fc.work;
  for (int IPASS = 1; IPASS <= 2; ++IPASS) {
    fc.pass(IPASS);
    for (const ReceiverRecord& rec : work.records) {
      EXPECT_EQ(work.receivers.ST(rec.ir).horizontal.form, 0);
      EXPECT_EQ(work.receivers.ST(rec.ir).THETA, 0.0f);
      EXPECT_EQ(rec.values[2], cfloat(0.0f, 0.0f));
    }
  }
}

TEST(Receivers, ColumnWithoutGroundIsReported) {
  TestDeck d = step_deck(2, true);
  const double bottom = 1.0e9;
  d.code = [bottom](double yc, double zc, int) {
    return yc > 4000.0 && yc < 5000.0 && zc < bottom ? '0' : '1';
  };
  d.irc = {2, 5, 10};
  const MeshModel m = test::build_model(d);
  EXPECT_EQ(receiver_without_ground(m), 3);  // node column 10 has air down to the bottom
  EXPECT_EQ(receiver_without_ground(test::build_model(step_deck(2, true))), 0);
}

}  // namespace
}  // namespace kf2d
