// Layered-earth solution against an independent propagator-matrix solver.
#include "kf2d/numerics/layered.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "layered_1d.h"
#include "model_builder.h"

namespace kf2d {
namespace {

using test::Layered1D;

// Working layering with the given interface depths and resistivities,
// solved at frequency f.
LayeredSolution solve(const std::vector<float>& dl, const std::vector<float>& rho,
                      const FrequencyConstants& fc) {
  LayeredSolution ls;
  size_layered_solution(ls, static_cast<int>(rho.size()));
  ls.NLAY = static_cast<int>(rho.size());
  for (size_t i = 0; i < dl.size(); ++i) ls.DL(static_cast<int>(i) + 1) = dl[i];
  for (size_t i = 0; i < rho.size(); ++i) ls.RHOL(static_cast<int>(i) + 1) = rho[i];
  layered_solution(fc.OMU, fc.OEPS, ls);
  return ls;
}

Layered1D reference(const std::vector<float>& dl, const std::vector<float>& rho,
                    const FrequencyConstants& fc) {
  std::vector<double> thick;
  double top = 0.0;
  for (float d : dl) {
    thick.push_back(static_cast<double>(d) - top);
    top = d;
  }
  std::vector<double> r;
  for (float x : rho) r.push_back(1.0 / static_cast<double>(1.0f / x));
  return Layered1D(thick, r, fc.OMU, fc.OEPS);
}

struct FieldCase {
  const char* name;
  std::vector<float> dl;
  std::vector<float> rho;
  float freq;
  std::vector<float> depths;
};

class LayeredFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(LayeredFieldTest, MatchesPropagatorSolution) {
  const FieldCase& c = GetParam();
  const FrequencyConstants fc = frequency_constants(c.freq);
  const LayeredSolution ls = solve(c.dl, c.rho, fc);
  const Layered1D ref = reference(c.dl, c.rho, fc);
  const double e0 = std::abs(ref.field(0.0, 1));
  const double h0 = std::abs(ref.field(0.0, 2));
  for (float z : c.depths) {
    for (int kind = 1; kind <= 2; ++kind) {
      const cdouble got = layered_field(ls, fc.OMU, z, kind);
      const test::cd want = ref.field(z, kind);
      const double scale = std::max(std::abs(want), 1e-12 * (kind == 1 ? e0 : h0));
      EXPECT_LT(std::abs(got - want) / scale, 1e-8)
          << c.name << " z=" << z << " kind=" << kind << " got " << got << " want " << want;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layerings, LayeredFieldTest,
    ::testing::Values(
        FieldCase{"three_layers_1Hz", {1000.0f, 3000.0f}, {100.0f, 10.0f, 1000.0f}, 1.0f,
                  {-20000.0f, -500.0f, 0.0f, 250.0f, 999.0f, 1000.0f, 1001.0f, 2000.0f, 3000.0f,
                   3500.0f, 8000.0f}},
        FieldCase{"three_layers_100Hz", {1000.0f, 3000.0f}, {100.0f, 10.0f, 1000.0f}, 100.0f,
                  {-3000.0f, 0.0f, 100.0f, 500.0f, 1000.0f, 1200.0f}},
        FieldCase{"five_layers_high_freq", {50.0f, 80.0f, 400.0f, 2000.0f},
                  {10000.0f, 300.0f, 3.0f, 50000.0f, 20.0f}, 1.0e4f,
                  {-100.0f, 0.0f, 10.0f, 50.0f, 70.0f, 80.0f, 120.0f, 200.0f}},
        FieldCase{"half_space", {}, {37.0f}, 3.0f, {-1000.0f, 0.0f, 100.0f, 5000.0f}},
        // A 1 ohm-m layer 10 km thick at 10 Hz: attenuation about 63, so its
        // tanh is taken as 1 and the overflow-safe form is used inside it.
        FieldCase{"thick_layer", {200.0f, 10200.0f}, {100.0f, 1.0f, 1000.0f}, 10.0f,
                  {0.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayeredField, InterfaceDepthBelongsToTheUpperLayer) {
  // At an interface the E field and (i/omu) dE/dz are continuous, so both
  // layers' closed forms agree; the upper layer's form is the one used.
  const FrequencyConstants fc = frequency_constants(1.0f);
  const LayeredSolution ls = solve({1000.0f}, {100.0f, 1.0f}, fc);
  const cdouble at = layered_field(ls, fc.OMU, 1000.0f, 1);
  const cdouble above = layered_field(ls, fc.OMU, std::nextafter(1000.0f, 0.0f), 1);
  EXPECT_LT(std::abs(at - above), 1e-6 * std::abs(at));
}

TEST(LayeredField, VeryThickLayerGivesZeroBelowWithoutOverflow) {
  // 0.01 ohm-m, 50 km thick at 100 Hz: attenuation of about 3000.
  const FrequencyConstants fc = frequency_constants(100.0f);
  const LayeredSolution ls = solve({1000.0f, 51000.0f}, {100.0f, 0.01f, 10.0f}, fc);
  EXPECT_EQ(ls.EXL(2), cdouble(0.0, 0.0));
  EXPECT_EQ(ls.THL(2), cdouble(1.0, 0.0));
  for (float z : {0.0f, 1000.0f, 1010.0f, 5000.0f, 50000.0f, 60000.0f}) {
    for (int kind = 1; kind <= 2; ++kind) {
      const cdouble f = layered_field(ls, fc.OMU, z, kind);
      EXPECT_TRUE(std::isfinite(f.real()) && std::isfinite(f.imag())) << z;
    }
  }
  EXPECT_EQ(layered_field(ls, fc.OMU, 60000.0f, 1), cdouble(0.0, 0.0));
  EXPECT_EQ(layered_field(ls, fc.OMU, 50000.0f, 1), cdouble(0.0, 0.0));
  // Near the top of the thick layer the field is that of a half-space of
  // 0.01 ohm-m under the first layer (nothing comes back from below).
  const Layered1D ref = reference({1000.0f}, {100.0f, 0.01f}, fc);
  for (float z : {0.0f, 1000.0f, 1010.0f, 1050.0f}) {
    const cdouble got = layered_field(ls, fc.OMU, z, 1);
    EXPECT_LT(std::abs(got - ref.field(z, 1)), 1e-8 * std::abs(ref.field(0.0, 1))) << z;
  }
}

TEST(EdgeResponse, HalfSpaceGivesItsResistivityAndFortyFiveDegrees) {
  for (float rho : {1.0f, 100.0f, 3000.0f}) {
    for (float f : {0.001f, 1.0f, 100.0f}) {
      test::TestDeck d;
      d.idx = 2;
      d.dy_km = {1.0f, 1.0f};
      d.dz_km = test::graded(8, 0.1f, 2.0f);
      d.res = {rho};
      d.freq = {f};
      d.irc = {2};
      const MeshModel m = test::build_model(d);
      const EdgeLayerings e = test::build_edges(m);
      LayeredSolution work;
      for (int s = 1; s <= 2; ++s) {
        const EdgeResponse r = edge_response(m, e, s, frequency_constants(f), work);
        EXPECT_NEAR(r.RHA / rho, 1.0, 1e-5) << rho << " " << f;
        EXPECT_NEAR(r.PHA, 45.0, 0.005) << rho << " " << f;
      }
    }
  }
}

TEST(EdgeLayerings, TakeTheEdgeColumnsBelowTheirAirAndRecordTheSea) {
  // Left edge: two rows of air (topography), then ground.  Right edge: one
  // row of sea, then ground; the outer sub-triangles give the resistivities.
  test::TestDeck d;
  d.idx = 2;
  d.dy_km = {1.0f, 1.0f, 1.0f};
  d.dz_km = {0.1f, 0.2f, 0.4f, 0.8f};
  d.res = {10.0f, 100.0f};
  d.freq = {1.0f};
  d.irc = {2};
  d.code = [](double yc, double zc, int t) {
    if (yc < 1000.0 && zc < 300.0) return '0';
    if (yc > 2000.0 && zc < 100.0) return 'Z';
    if (yc > 2000.0 && t == 4) return '2';
    return '1';
  };
  const MeshModel m = test::build_model(d);
  const EdgeLayerings e = test::build_edges(m);
  EXPECT_EQ(e.ISURF(1), m.NSURF + 2);
  EXPECT_EQ(e.NLAY(1), m.NODEZ - m.NSURF - 2);
  EXPECT_FLOAT_EQ(e.DL(1, 1), 400.0f);
  EXPECT_FLOAT_EQ(e.RHOL(1, 1), 10.0f);
  EXPECT_EQ(e.ISURF(2), m.NSURF);
  EXPECT_EQ(e.ISEA(2), m.NSURF + 1);
  EXPECT_EQ(e.NLAY(2), 4);
  EXPECT_FLOAT_EQ(e.RHOL(1, 2), 1.0f / SIGSEA);
  EXPECT_FLOAT_EQ(e.RHOL(2, 2), 100.0f);
  EXPECT_FLOAT_EQ(e.DL(3, 2), 700.0f);

  // The right edge reports its response at the sea floor (100 m).
  const FrequencyConstants fc = frequency_constants(1.0f);
  LayeredSolution work;
  const EdgeResponse r = edge_response(m, e, 2, fc, work);
  const Layered1D ref({100.0, 200.0, 400.0}, {1.0 / SIGSEA, 100.0, 100.0, 100.0}, fc.OMU, fc.OEPS);
  EXPECT_NEAR(r.RHA / ref.rhoa(100.0), 1.0, 1e-5);
  EXPECT_NEAR(r.PHA, ref.phase(100.0), 0.005);
}

TEST(EdgeLayerings, RefreshTakesNewResistivitiesAndKeepsTheDepths) {
  test::TestDeck d;
  d.idx = 3;
  d.dy_km = {1.0f, 1.0f};
  d.dz_km = {0.1f, 0.2f, 0.4f};
  d.res = {10.0f};
  d.freq = {1.0f};
  d.irc = {2};
  MeshModel m = test::build_model(d);
  EdgeLayerings e = test::build_edges(m);
  m.SIGE(2, 2, 1) = 0.5f;   // outer sub-triangle of the left edge, layer 2
  m.SIGE(2, 2, 2) = 0.25f;  // inner: does not enter the right layering
  m.SIGE(3, 4, 2) = 0.2f;   // outer sub-triangle of the right edge, layer 3
  refresh_edge_resistivities(m, e);
  EXPECT_FLOAT_EQ(e.RHOL(1, 1), 10.0f);
  EXPECT_FLOAT_EQ(e.RHOL(2, 1), 2.0f);
  EXPECT_FLOAT_EQ(e.RHOL(2, 2), 10.0f);
  EXPECT_FLOAT_EQ(e.RHOL(3, 2), 5.0f);
  EXPECT_FLOAT_EQ(e.DL(1, 1), 100.0f);
  EXPECT_FLOAT_EQ(e.DL(2, 2), 300.0f);
}

}  // namespace
}  // namespace kf2d
