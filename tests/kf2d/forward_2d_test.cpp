// Two-dimensional models: a vertical contact and a buried conductive block.
// Without an analytic solution the checks are those that any correct
// solution must satisfy: convergence under mesh refinement, the 1D response
// of each side far from the contact, and mirror symmetry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kf2d/numerics/forward.h"
#include "layered_1d.h"
#include "model_builder.h"

namespace kf2d {
namespace {

using test::TestDeck;

constexpr float CORE_KM = 0.5f;  // column width near the structure
constexpr int CORE_HALF = 8;     // core columns on each side of y = 0

// Symmetric mesh about y = 0: a uniform core of 2*CORE_HALF columns and
// graded columns outside it; graded rows.  `refine` halves every element
// that many times.  Receivers at the given base-mesh node columns.
TestDeck structure_deck(int refine, const std::vector<int>& base_receivers) {
  std::vector<float> side = test::graded(8, 0.75f, 1.5f);
  std::vector<float> core(2 * CORE_HALF, CORE_KM);
  TestDeck d;
  d.idx = 1;
  d.dy_km = test::join(test::join(test::reversed(side), core), side);
  d.dz_km = test::graded(22, 0.1f, 1.3f);
  for (int i = 0; i < refine; ++i) {
    d.dy_km = test::halved(d.dy_km);
    d.dz_km = test::halved(d.dz_km);
  }
  const int scale = 1 << refine;
  for (int j : base_receivers) d.irc.push_back(scale * (j - 1) + 1);
  d.nref = scale * (static_cast<int>(side.size()) + CORE_HALF) + 1;
  return d;
}

// Distance of the mesh centre (y = 0) from its left edge, metres.
double centre_y(const TestDeck& d) {
  double w = 0.0;
  for (float x : d.dy_km) w += 1000.0 * x;
  return 0.5 * w;
}

Responses solve(const TestDeck& d, MeshModel* out = nullptr) {
  test::ForwardCase fc(d);
  fc.all();
  if (out) *out = fc.m;
  return fc.r;
}

TestDeck contact_deck(int refine, const std::vector<int>& receivers) {
  TestDeck d = structure_deck(refine, receivers);
  d.res = {100.0f, 10.0f};
  d.freq = {1.0f, 0.2f};
  const double yc0 = centre_y(d);
  d.code = [yc0](double yc, double, int) { return yc < yc0 ? '1' : '2'; };
  return d;
}

// Depth of the bottom of base-mesh row `rows`, metres: block boundaries on
// row boundaries keep the block's shape under refinement.
double base_depth(int rows) {
  double z = 0.0;
  for (float x : test::graded(rows, 0.1f, 1.3f)) z += 1000.0 * x;
  return z;
}

// A 1 ohm-m block, 4 km wide, from about 1.3 to 3.2 km deep in 100 ohm-m.
TestDeck block_deck(int refine, const std::vector<int>& receivers) {
  TestDeck d = structure_deck(refine, receivers);
  d.res = {100.0f, 1.0f};
  d.freq = {1.0f, 0.2f};
  const double yc0 = centre_y(d);
  const double top = base_depth(6), bottom = base_depth(9);
  d.code = [yc0, top, bottom](double yc, double zc, int) {
    return std::abs(yc - yc0) < 2000.0 && zc > top && zc < bottom ? '2' : '1';
  };
  return d;
}

// Quantities compared between meshes, per frequency and receiver.
std::vector<double> quantities(const Responses& r, int IF, int ir) {
  return {std::log10(r.RXY(IF, ir)), r.PXY(IF, ir) / 57.3, r.KZY(IF, ir).real(),
          r.KZY(IF, ir).imag(),      std::log10(r.RYX(IF, ir)), r.PYX(IF, ir) / 57.3};
}

// Largest change of each quantity between two solutions.
std::vector<double> change(const Responses& a, const Responses& b) {
  std::vector<double> d(6, 0.0);
  for (int IF = a.RXY.lo(0); IF <= a.RXY.hi(0); ++IF)
    for (int ir = a.RXY.lo(1); ir <= a.RXY.hi(1); ++ir) {
      const auto qa = quantities(a, IF, ir), qb = quantities(b, IF, ir);
      for (int i = 0; i < 6; ++i) d[i] = std::max(d[i], std::abs(qa[i] - qb[i]));
    }
  return d;
}

// Each halving must shrink the largest change of every quantity: by about
// four for smooth second-order behaviour, by about two at the contact node
// where the field's derivative jumps; 0.75 allows for the pre-asymptotic
// meshes used here.
void expect_convergence(TestDeck (*deck)(int, const std::vector<int>&),
                        const std::vector<int>& receivers) {
  const Responses r0 = solve(deck(0, receivers));
  const Responses r1 = solve(deck(1, receivers));
  const Responses r2 = solve(deck(2, receivers));
  const auto d01 = change(r0, r1);
  const auto d12 = change(r1, r2);
  const char* names[6] = {"log10 RXY", "PXY", "Re KZY", "Im KZY", "log10 RYX", "PYX"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_LT(d12[i], 0.75 * d01[i] + 1e-6) << d01[i] << " then " << d12[i];
  }
}

// Receivers at base-mesh node columns: far left, core nodes, far right.
const std::vector<int> RECEIVERS = {2, 9, 13, 15, 17, 19, 21, 25, 32};

TEST(Contact, ResponsesConvergeUnderRefinement) { expect_convergence(contact_deck, RECEIVERS); }

TEST(Block, ResponsesConvergeUnderRefinement) { expect_convergence(block_deck, RECEIVERS); }

TEST(Contact, FarFromTheContactEachSideIsItsOwnHalfSpace) {
  const TestDeck d = contact_deck(1, RECEIVERS);
  MeshModel m;
  const Responses r = solve(d, &m);
  const int far[2] = {1, static_cast<int>(RECEIVERS.size())};
  const float rho[2] = {100.0f, 10.0f};
  for (int side = 0; side < 2; ++side) {
    const int ir = far[side];
    ASSERT_GT(std::abs(m.Y(m.IRC(ir))), 20000.0f);
    // At 1 Hz the receivers are over five skin depths from the contact.
    SCOPED_TRACE(::testing::Message() << "side " << side);
    EXPECT_NEAR(r.RXY(1, ir) / rho[side], 1.0, 0.01);
    EXPECT_NEAR(r.RYX(1, ir) / rho[side], 1.0, 0.01);
    EXPECT_NEAR(r.PXY(1, ir), 45.0, 0.3);
    EXPECT_NEAR(r.PYX(1, ir), 45.0, 0.3);
    EXPECT_LT(std::abs(r.KZY(1, ir)), 0.01);
  }
  // The vertical field is strongest near the contact; TM apparent
  // resistivity jumps across it (charges on the contact).
  for (int IF = 1; IF <= m.NFREQ; ++IF) {
    EXPECT_GT(std::abs(r.KZY(IF, 4)), 5.0 * std::abs(r.KZY(IF, 1)));
    EXPECT_GT(std::abs(r.KZY(IF, 6)), 5.0 * std::abs(r.KZY(IF, 9)));
  }
  EXPECT_GT(r.RYX(1, 4) / r.RYX(1, 6), 10.0);
}

// Mirror image of a deck about the centre of the mesh; receivers mirrored
// and listed from left to right.
TestDeck mirrored(const TestDeck& d) {
  TestDeck m = d;
  m.dy_km = test::reversed(d.dy_km);
  const double w = 2.0 * centre_y(d);
  const auto code = d.code;
  m.code = [code, w](double yc, double zc, int t) {
    const int tm = t == 2 ? 4 : t == 4 ? 2 : t;
    return code(w - yc, zc, tm);
  };
  const int nodey = static_cast<int>(d.dy_km.size()) + 1;
  m.irc.clear();
  for (auto it = d.irc.rbegin(); it != d.irc.rend(); ++it) m.irc.push_back(nodey + 1 - *it);
  m.nref = nodey + 1 - d.nref;
  return m;
}

// The solutions agree to the accuracy of the single-precision elimination,
// which runs from left to right in one model and from right to left in its
// mirror image.  A TM receiver on a vertical contact takes the
// conductivity on its right; it is left out (skip_tm).
void expect_mirrored(const Responses& a, const Responses& b, int skip_tm = 0) {
  const int nrc = a.RXY.hi(1);
  for (int IF = 1; IF <= a.RXY.hi(0); ++IF)
    for (int ir = 1; ir <= nrc; ++ir) {
      const int im = nrc + 1 - ir;
      SCOPED_TRACE(::testing::Message() << "f " << IF << " receiver " << ir);
      EXPECT_NEAR(a.RXY(IF, ir) / b.RXY(IF, im), 1.0, 1e-3);
      EXPECT_NEAR(a.PXY(IF, ir), b.PXY(IF, im), 0.03);
      EXPECT_NEAR(a.KZY(IF, ir).real(), -b.KZY(IF, im).real(), 5e-4);
      EXPECT_NEAR(a.KZY(IF, ir).imag(), -b.KZY(IF, im).imag(), 5e-4);
      if (ir == skip_tm) continue;
      EXPECT_NEAR(a.RYX(IF, ir) / b.RYX(IF, im), 1.0, 1e-3);
      EXPECT_NEAR(a.PYX(IF, ir), b.PYX(IF, im), 0.03);
    }
}

TEST(Contact, MirroredModelGivesMirroredResponses) {
  const TestDeck d = contact_deck(0, RECEIVERS);
  expect_mirrored(solve(d), solve(mirrored(d)), 5);
}

TEST(Block, SymmetricBlockGivesSymmetricResponsesAndTipperChangesSign) {
  const TestDeck d = block_deck(1, RECEIVERS);
  const Responses r = solve(d);
  // The model is its own mirror image, and so are its receivers.
  expect_mirrored(r, r);
  // Over the conductor the TE tipper changes sign across its centre, and it
  // is large over the block's edges.
  for (int IF = 1; IF <= 2; ++IF) {
    EXPECT_LT(r.KZY(IF, 3).real() * r.KZY(IF, 7).real(), 0.0);
    EXPECT_GT(std::abs(r.KZY(IF, 4)), 0.05);
    EXPECT_LT(std::abs(r.KZY(IF, 5)), 1e-3);
  }
  // The conductor lowers the apparent resistivity above it.
  EXPECT_LT(r.RXY(1, 5), 0.9f * r.RXY(1, 1));
  EXPECT_LT(r.RYX(1, 5), 0.9f * r.RYX(1, 1));
}

TEST(Block, MirroredAsymmetricModelGivesMirroredResponses) {
  // A block off centre under a two-layer cover.
  TestDeck d = block_deck(0, RECEIVERS);
  d.res = {100.0f, 1.0f, 20.0f};
  const double yc0 = centre_y(d);
  d.code = [yc0](double yc, double zc, int t) {
    if (zc < 300.0) return yc < yc0 + 500.0 ? '3' : '1';
    if (yc > yc0 - 3000.0 && yc < yc0 && zc < 2000.0 && t != 1) return '2';
    return '1';
  };
  expect_mirrored(solve(d), solve(mirrored(d)));
}

}  // namespace
}  // namespace kf2d
