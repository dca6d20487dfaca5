// Jacobian rows against finite differences of the forward calculation.
#include "kf2d/numerics/sensitivities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kf2d/numerics/forward.h"
#include "model_builder.h"

namespace kf2d {
namespace {

using test::TestDeck;

// An island between two seas, with a valley (two rows of air) on its right
// part, over 100 ohm-m with a 10 ohm-m block.  Both mesh edges are sea, so
// the reference layering is sea-covered: the sea-floor receivers' fields
// stay close to the reference (against a land reference their TE fields
// would be small differences of large single-precision values, too noisy
// for finite differences).  Node column 7
// lies 6 km left of the centre, then columns every 0.5 km up to node 31.
// `refine` halves every element that many times.
TestDeck sens_deck(float freq, int refine) {
  TestDeck d;
  d.idx = 1;
  d.dy_km = test::join(test::join(test::reversed(test::graded(6, 0.75f, 1.6f)),
                                  std::vector<float>(24, 0.5f)),
                       test::graded(6, 0.75f, 1.6f));
  d.dz_km = test::join(std::vector<float>(2, 0.05f), test::graded(18, 0.1f, 1.35f));
  d.res = {100.0f, 10.0f};
  d.freq = {freq};
  const int scale = 1 << refine;
  for (int i = 0; i < refine; ++i) {
    d.dy_km = test::halved(d.dy_km);
    d.dz_km = test::halved(d.dz_km);
  }
  // Two sea-floor receivers, two on flat land, one at the top of the
  // valley's wall and one at the valley's bottom.
  for (int j : {9, 12, 17, 21, 23, 26}) d.irc.push_back(scale * (j - 1) + 1);
  d.nref = scale * 18 + 1;
  double left = 0.0;
  for (int i = 0; i < 6 * scale; ++i) left += 1000.0 * d.dy_km[i];
  const double centre = left + 6000.0;
  d.code = [centre](double yc, double zc, int) {
    const double y = (yc - centre) / 1000.0;  // km from the centre
    if (zc < 100.0 && (y < -3.0 || y > 7.0)) return 'Z';
    if (zc < 100.0 && y > 2.0 && y < 5.0) return '0';
    if (y > -2.0 && y < 0.5 && zc > 500.0 && zc < 1800.0) return '2';
    return '1';
  };
  return d;
}

// Free media: rectangles of whole elements (element rows from the surface,
// element columns), labelled 1..4.
struct Rect {
  int r0, r1, c0, c1;
};
// The block itself, the ground under the valley, the ground under the sea,
// and a deep wide medium.
const std::vector<Rect> MEDIA = {{6, 8, 15, 19}, {2, 6, 22, 30}, {1, 5, 4, 14}, {9, 13, 8, 30}};

// The model with every sub-triangle of medium n at conductivity sig.
MeshModel with_medium(const MeshModel& m, const Media& md, int n, float sig) {
  MeshModel out = m;
  for (int k = 1; k <= m.NODEZ - 1; ++k)
    for (int t = 1; t <= 4; ++t)
      for (int j = 1; j <= m.NODEY - 1; ++j)
        if (md.MEDL(k, t, j) == md.LABF(n)) out.SIGE(k, t, j) = sig;
  return out;
}

// The media of MEDIA over the ground sub-triangles of m; like the inversion
// control, every sub-triangle of a medium then takes the medium's
// conductivity (here that of its first ground sub-triangle).
Media make_media(MeshModel& m, int refine) {
  const int sc = 1 << refine;
  Media md;
  size_media_labels(md, m.NODEZ, m.NODEY);
  size_free_media(md, static_cast<int>(MEDIA.size()));
  for (int n = 1; n <= md.NMED; ++n) {
    const Rect& r = MEDIA[n - 1];
    md.LABF(n) = n;
    for (int k = sc * (r.r0 - 1) + 1 + m.NAIR; k <= sc * r.r1 + m.NAIR; ++k)
      for (int j = sc * (r.c0 - 1) + 1; j <= sc * r.c1; ++j)
        for (int t = 1; t <= 4; ++t) {
          const int c = m.ICODE(k, t, j);
          if (c != AIR_CODE && c != SEA_CODE) md.MEDL(k, t, j) = n;
        }
  }
  // Each medium takes the conductivity of its first ground sub-triangle.
  for (int n = 1; n <= md.NMED; ++n) {
    for (int k = 1; k <= m.NODEZ - 1 && md.SIGM(n) == 0.0f; ++k)
      for (int j = 1; j <= m.NODEY - 1 && md.SIGM(n) == 0.0f; ++j)
        for (int t = 1; t <= 4; ++t)
          if (md.MEDL(k, t, j) == n) md.SIGM(n) = m.SIGE(k, t, j);
    m = with_medium(m, md, n, md.SIGM(n));
  }
  return md;
}

// The six data of a receiver: TE log10 rho, TE phase, Re and Im tipper, TM
// log10 rho, TM phase.
std::array<double, 6> data_of(const Responses& r, int ir) {
  return {std::log10(r.RXY(1, ir)), r.PXY(1, ir), r.KZY(1, ir).real(),
          r.KZY(1, ir).imag(),      std::log10(r.RYX(1, ir)), r.PYX(1, ir)};
}

Responses forward(const MeshModel& m) {
  test::ForwardCase fc(m);
  fc.all();
  return fc.r;
}

struct Jacobians {
  // (ir, n) for the six data kinds.
  std::vector<std::vector<std::array<double, 6>>> j;
};

Jacobians adjoint_jacobian(const MeshModel& m, const Media& md) {
  test::ForwardCase fc(m);
  const ForwardWork& w = fc.work;
  const Responses& r = fc.r;
  FArray1<int> niop({Extent{1, 6}}, 1);
  Sensitivities s;
  Jacobians out;
  out.j.assign(m.NRC + 1, std::vector<std::array<double, 6>>(md.NMED + 1));
  for (int ipass = 1; ipass <= 2; ++ipass) {
    fc.pass(ipass);
    sensitivities(PassView{m, md, w.pass, w.receivers, r}, niop, s);
    for (int ir = 1; ir <= m.NRC; ++ir)
      for (int n = 1; n <= md.NMED; ++n) {
        auto& row = out.j[ir][n];
        if (ipass == 1) {
          row[0] = s.JRXY(ir, n);
          row[1] = s.JPXY(ir, n);
          row[2] = s.JKZY(ir, n).real();
          row[3] = s.JKZY(ir, n).imag();
        } else {
          row[4] = s.JRYX(ir, n);
          row[5] = s.JPYX(ir, n);
        }
      }
  }
  return out;
}

TEST(Sensitivities, ModelHasSeaFloorTopographyAndFlatReceivers) {
  test::ForwardCase fc(sens_deck(1.0f, 0));
  const MeshModel& m = fc.m;
  const ForwardWork& w = fc.work;
  for (int ipass = 1; ipass <= 2; ++ipass) {
    fc.pass(ipass);
    EXPECT_EQ(w.receivers.IRSEA(1), -1);
    EXPECT_EQ(w.receivers.IRSEA(2), -1);
    for (int ir = 3; ir <= 6; ++ir) EXPECT_EQ(w.receivers.IRSEA(ir), -99);
    EXPECT_EQ(m.KTOP(m.IRC(6)), 2);
    if (w.pass.IDX == MODE_TM) {
      EXPECT_GT(std::abs(w.receivers.ST(5).THETA), 0.5f);
    }
  }
}

// Central differences over +-0.02 decades of each medium's resistivity
// against the adjoint Jacobian, for every datum kind, receiver and medium.
// Agreement within 5 % of the value plus 1 % of the largest sensitivity of
// the same datum kind (the adjoint contracts the element-matrix derivative
// with the total field at the element corners while the forward sources
// sample the reference field at sub-triangle centroids, so the two differ
// by a discretisation term).
TEST(Sensitivities, JacobianMatchesFiniteDifferences) {
  const char* kinds[6] = {"TE log rho", "TE phase", "Re tipper", "Im tipper", "TM log rho", "TM phase"};
  for (float freq : {1.0f, 10.0f}) {
    MeshModel m = test::build_model(sens_deck(freq, 0));
    const Media md = make_media(m, 0);
    const Jacobians jac = adjoint_jacobian(m, md);
    const double h = 0.02;  // decades of resistivity
    std::vector<std::vector<std::array<double, 6>>> fd(m.NRC + 1, std::vector<std::array<double, 6>>(md.NMED + 1));
    std::array<double, 6> scale{};
    for (int n = 1; n <= md.NMED; ++n) {
      const float sig = md.SIGM(n);
      const float f = std::pow(10.0f, static_cast<float>(h));
      const Responses up = forward(with_medium(m, md, n, sig / f));
      const Responses dn = forward(with_medium(m, md, n, sig * f));
      for (int ir = 1; ir <= m.NRC; ++ir) {
        const auto a = data_of(up, ir), b = data_of(dn, ir);
        for (int q = 0; q < 6; ++q) {
          fd[ir][n][q] = (a[q] - b[q]) / (2.0 * h);
          scale[q] = std::max(scale[q], std::abs(fd[ir][n][q]));
        }
      }
    }
    for (int n = 1; n <= md.NMED; ++n)
      for (int ir = 1; ir <= m.NRC; ++ir)
        for (int q = 0; q < 6; ++q) {
          const double want = fd[ir][n][q];
          EXPECT_NEAR(jac.j[ir][n][q], want, 0.05 * std::abs(want) + 0.01 * scale[q])
              << kinds[q] << ", f " << freq << ", medium " << n << ", receiver " << ir;
        }
  }
}

// Stages follow the data subsets: without tipper subsets there is no stage
// W, and a TM pass with land receivers only has no stage U.
TEST(Sensitivities, StagesFollowTheSubsetsAndTheReceivers) {
  TestDeck d = sens_deck(1.0f, 0);
  d.irc = {17, 21, 26};  // land, land, valley bottom
  test::ForwardCase fc(d);
  MeshModel& m = fc.m;
  const Media md = make_media(m, 0);
  FArray1<int> niop({Extent{1, 6}}, 1);
  niop(5) = niop(6) = 0;
  Sensitivities s;
  for (int ipass = 1; ipass <= 2; ++ipass) {
    fc.pass(ipass);
    sensitivities(PassView{m, md, fc.work.pass, fc.work.receivers, fc.r}, niop, s);
    const bool te = fc.work.pass.IDX == MODE_TE;
    double su = 0.0, sv = 0.0, sw = 0.0;
    for (int ir = 1; ir <= m.NRC; ++ir)
      for (int n = 1; n <= md.NMED; ++n) {
        su += std::abs(s.SU(ir, n));
        sv += std::abs(s.SV(ir, n));
        sw += std::abs(s.SW(ir, n));
      }
    EXPECT_EQ(su > 0.0, te) << "mode " << fc.work.pass.IDX;
    EXPECT_GT(sv, 0.0);
    EXPECT_EQ(sw, 0.0);
  }
}

// The medium of a receiver element on the first node column under sea (or
// air): there is no element column to its left, so the receiver takes the
// medium of the left sub-triangle of column 1, the sub-triangle whose
// conductivity divides its TM field.  Interior receivers keep theirs.
TEST(Sensitivities, FirstColumnReceiverUnderSeaTakesItsOwnElementMedium) {
  TestDeck d;
  d.idx = 3;
  d.dy_km = {1.0f, 1.0f, 1.0f, 1.0f};
  d.dz_km = test::graded(6, 0.1f, 2.0f);
  d.res = {100.0f};
  d.freq = {1.0f};
  d.irc = {1, 3};
  d.code = [](double yc, double zc, int) { return yc < 1000.0 && zc < 100.0 ? 'Z' : '1'; };
  test::ForwardCase fc(d);
  const MeshModel& m = fc.m;
  ASSERT_EQ(m.KTOP(1), 0);                // ground at the surface of column 2
  ASSERT_EQ(m.ICODE(1, 1, 1), SEA_CODE);  // sea in the receiver's element
  Media md;
  size_media_labels(md, m.NODEZ, m.NODEY);
  size_free_media(md, 2);
  md.LABF(1) = 1;
  md.LABF(2) = 2;
  md.MEDL(1, 2, 1) = 1;  // medium 1: the left sub-triangle of element (1, 1)
  md.MEDL(1, 2, 3) = 2;  // medium 2: that of element (1, 3)
  md.SIGM(1) = SIGSEA;
  md.SIGM(2) = 0.01f;
  FArray1<int> niop({Extent{1, 6}}, 0);
  niop(3) = niop(4) = 1;
  fc.pass(1);
  Sensitivities s;
  sensitivities(PassView{m, md, fc.work.pass, fc.work.receivers, fc.r}, niop, s);
  EXPECT_EQ(s.IRMED(1), 1);
  EXPECT_EQ(s.IRMED(2), 2);
}

}  // namespace
}  // namespace kf2d
