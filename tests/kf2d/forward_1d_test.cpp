// Laterally uniform models through the whole forward calculation: every
// receiver must reproduce the analytic 1D apparent resistivity and phase,
// with zero tipper, in both modes.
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
using test::Layered1D;

struct UniformCase {
  const char* name;
  std::vector<float> thick_km;  // layer thicknesses above the basement
  std::vector<float> rho;       // layer resistivities, basement last
  std::vector<float> freq;
  // Codes above the layers: 'Z' rows of sea or '0' rows of air covering the
  // whole surface (the receivers then sit on the sea floor or the ground
  // below the air).
  char cover = ' ';
  int cover_rows = 0;
};

// Element rows: each layer split into four rows, then a graded basement.
TestDeck uniform_deck(const UniformCase& c, int idx) {
  TestDeck d;
  d.idx = idx;
  d.dy_km = test::join(test::reversed(test::graded(6, 1.0f, 2.0f)), test::graded(6, 1.0f, 2.0f));
  std::vector<float> cover(c.cover_rows, 0.05f);
  d.dz_km = cover;
  for (float t : c.thick_km)
    for (int i = 0; i < 4; ++i) d.dz_km.push_back(0.25f * t);
  d.dz_km = test::join(d.dz_km, test::graded(14, 0.5f, 1.5f));
  d.res = c.rho;
  d.freq = c.freq;
  d.irc = {1, 3, 6, 7, 8, 11, 13};
  d.nref = 7;
  const double top = 50.0 * c.cover_rows;
  std::vector<double> bottoms;
  double z = top;
  for (float t : c.thick_km) bottoms.push_back(z += 1000.0 * t);
  const char cover_code = c.cover;
  d.code = [bottoms, top, cover_code](double, double zc, int) {
    if (zc < top) return cover_code;
    int i = 0;
    while (i < static_cast<int>(bottoms.size()) && zc > bottoms[i]) ++i;
    return static_cast<char>('1' + i);
  };
  return d;
}

class UniformModelTest : public ::testing::TestWithParam<UniformCase> {};

TEST_P(UniformModelTest, ReceiversReproduceTheOneDimensionalResponse) {
  const UniformCase& c = GetParam();
  for (int idx : {1, 2, 3}) {
    test::ForwardCase fc(uniform_deck(c, idx));
    fc.all();
    const MeshModel& m = fc.m;
    const Responses& r = fc.r;

    std::vector<double> thick, rho;
    double zr = 0.0;  // receiver depth below the top of the layering
    if (c.cover == 'Z') {
      thick.push_back(50.0 * c.cover_rows);
      rho.push_back(1.0 / SIGSEA);
      zr = thick.back();
    }
    for (float t : c.thick_km) thick.push_back(1000.0 * t);
    for (float x : c.rho) rho.push_back(x);
    for (int IF = 1; IF <= m.NFREQ; ++IF) {
      const FrequencyConstants fc = frequency_constants(m.FREQ(IF));
      const Layered1D exact(thick, rho, fc.OMU, fc.OEPS);
      const double rhoa = exact.rhoa(zr);
      const double phase = exact.phase(zr);
      for (int ir = 1; ir <= m.NRC; ++ir) {
        SCOPED_TRACE(::testing::Message() << c.name << " IDX=" << idx << " f=" << m.FREQ(IF)
                                          << " receiver " << ir);
        if (idx != 3) {
          EXPECT_NEAR(r.RXY(IF, ir) / rhoa, 1.0, 2e-4);
          EXPECT_NEAR(r.PXY(IF, ir), phase, 0.01);
          EXPECT_LT(std::abs(r.KZY(IF, ir)), 1e-4);
        }
        if (idx != 2) {
          EXPECT_NEAR(r.RYX(IF, ir) / rhoa, 1.0, 2e-4);
          EXPECT_NEAR(r.PYX(IF, ir), phase, 0.01);
          EXPECT_LT(std::abs(r.KTM(IF, ir)), 1e-4);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, UniformModelTest,
    ::testing::Values(
        UniformCase{"half_space", {}, {100.0f}, {0.001f, 0.1f, 10.0f, 1000.0f}},
        UniformCase{"three_layers", {1.0f, 2.0f}, {100.0f, 10.0f, 1000.0f}, {0.01f, 1.0f, 100.0f}},
        // 10 kohm-m at 100 kHz: the displacement current is 6 % of the
        // conduction current.
        UniformCase{"displacement_currents", {0.2f}, {10000.0f, 3000.0f}, {1.0e4f, 1.0e5f}},
        UniformCase{"sea_floor", {1.0f}, {30.0f, 300.0f}, {0.01f, 1.0f}, 'Z', 4},
        UniformCase{"buried_surface", {1.0f}, {30.0f, 300.0f}, {0.1f, 10.0f}, '0', 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UniformModel, ReceiversOnTheSeaFloorAreFlaggedAndUnderAirAreNot) {
  for (char cover : {'Z', '0'}) {
    const UniformCase c{"cover", {1.0f}, {30.0f, 300.0f}, {1.0f}, cover, 3};
    test::ForwardCase fc(uniform_deck(c, 1));
    for (int IPASS = 1; IPASS <= 2; ++IPASS) {
      fc.pass(IPASS);
      for (int ir = 1; ir <= fc.m.NRC; ++ir) {
        const ReceiverStencil& st = fc.work.receivers.ST(ir);
        EXPECT_EQ(st.KR, fc.m.NSURF + 3);
        EXPECT_EQ(fc.work.receivers.IRSEA(ir), cover == 'Z' ? -1 : -99);
        EXPECT_EQ(st.ISEAF, cover == 'Z' ? 1 : -1);
        EXPECT_FLOAT_EQ(st.THETA, 0.0f);
      }
    }
  }
}

TEST(UniformModel, TmLandReceiverOnFlatSurfaceHasUnitNormalisedField) {
  const UniformCase c{"flat", {1.0f}, {30.0f, 300.0f}, {1.0f}};
  test::ForwardCase fc(uniform_deck(c, 3));
  fc.pass(1);
  for (const ReceiverRecord& rec : fc.work.records) {
    EXPECT_EQ(rec.values[0], cfloat(1.0f, 0.0f));
    EXPECT_EQ(fc.work.pass.F(fc.work.receivers.ST(rec.ir).NRX), cfloat(0.0f, 0.0f));
  }
}

TEST(UniformModel, SecondaryFieldVanishesWhereTheModelIsTheReference) {
  // Both edges are the same layering: the tie goes to the left edge, every
  // source is zero and so is the solution.
  const UniformCase c{"layers", {1.0f, 2.0f}, {100.0f, 10.0f, 1000.0f}, {1.0f}};
  test::ForwardCase fc(uniform_deck(c, 1));
  for (int IPASS = 1; IPASS <= 2; ++IPASS) {
    fc.pass(IPASS);
    const FemPass& p = fc.work.pass;
    EXPECT_EQ(p.REFSIDE, 1);
    double fmax = 0.0, bmax = 0.0;
    for (int n = 1; n <= p.NN; ++n) fmax = std::max(fmax, double(std::abs(p.F(n))));
    for (int k = p.KFIRST; k <= fc.m.NODEZ; ++k) bmax = std::max(bmax, std::abs(p.BP(k)));
    EXPECT_LT(fmax, 1e-6 * bmax) << "mode " << p.IDX;
  }
}

TEST(UniformModel, SingleElementColumnMeshRuns) {
  UniformCase c{"one_column", {1.0f}, {30.0f, 300.0f}, {1.0f}};
  TestDeck d = uniform_deck(c, 1);
  d.dy_km = {5.0f};
  d.irc = {1, 2};
  d.nref = 1;
  test::ForwardCase fc(d);
  fc.all();
  const FrequencyConstants fk = frequency_constants(1.0f);
  const Layered1D exact({1000.0}, {30.0, 300.0}, fk.OMU, fk.OEPS);
  for (int ir = 1; ir <= 2; ++ir) {
    EXPECT_NEAR(fc.r.RXY(1, ir) / exact.rhoa(), 1.0, 2e-4);
    EXPECT_NEAR(fc.r.RYX(1, ir) / exact.rhoa(), 1.0, 2e-4);
    EXPECT_NEAR(fc.r.PYX(1, ir), exact.phase(), 0.01);
  }
}

}  // namespace
}  // namespace kf2d
