// TM and TE forward responses of layered earths against the analytic
// layered-earth impedance, and their convergence as the grid is refined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/vqn2di/test_models.h"
#include "vqn2di/numerics/data_functional.h"
#include "vqn2di/numerics/forward.h"

namespace vqn2di {
namespace {

using testing::Layer;
using testing::layered_sounding;

// Rows that fill each layer, starting at h0 below every interface and growing
// by `growth`; the last row closes the layer exactly.  A final row stands for
// the half-space (its thickness enters no coefficient).
std::vector<float> rows_for(const std::vector<Layer>& layers, double h0, double growth,
                            double max_row) {
  std::vector<float> dz;
  for (std::size_t l = 0; l + 1 < layers.size(); ++l) {
    double left = layers[l].thickness;
    double h = h0;
    while (left > 1.5 * h) {
      dz.push_back(float(h));
      left -= h;
      h = std::min(h * growth, max_row);
    }
    dz.push_back(float(left));
  }
  dz.push_back(1000.0f);
  return dz;
}

struct Errors {
  double rho = 0.0;    // largest relative error of the apparent resistivity
  double phase = 0.0;  // largest phase error, degrees
};

Errors max_errors(const std::vector<Layer>& layers, const std::vector<float>& dz,
                  const std::vector<double>& periods, bool te,
                  AirRows air = AirRows::specified) {
  const std::vector<float> dy = {40000.0f, 8000.0f, 2000.0f, 1000.0f, 1000.0f, 2000.0f,
                                 8000.0f, 40000.0f};
  Grid g = testing::make_grid(dy, dz, {}, air);
  std::vector<double> bottoms;
  double depth = 0.0;
  for (const Layer& l : layers) bottoms.push_back(depth += l.thickness);
  Model m = testing::layered_model(g, [&](double z) {
    for (std::size_t l = 0; l + 1 < layers.size(); ++l) {
      if (z < bottoms[l]) return layers[l].rho;
    }
    return layers.back().rho;
  });
  Coefs c;
  SystemMatrix a;
  CVector f;
  SolverWork w;
  Notices notes;
  Errors err;
  for (double T : periods) {
    const float omu = omega_mu(float(T));
    const testing::Sounding truth = layered_sounding(layers, T);
    if (te) {
      te_forward(g, TeResistivity(g, m.rho), omu, c, a, f, w, notes);
    } else {
      tm_forward(g, m.rho, omu, c, a, f, w, notes);
    }
    for (int i = 1; i <= g.ny; ++i) {
      const SiteResponse s = te ? teresp(g, i, te_site_row(g, i), f, omu, c)
                                : tmresp(g, i, tm_site_row(g, i), f, omu, c);
      const ApparentPair p = apparent(s.cres);
      err.rho = std::max(err.rho, std::fabs(p.rhoa / truth.rhoa - 1.0));
      err.phase = std::max(err.phase, std::fabs(p.phi - truth.phase));
    }
  }
  EXPECT_TRUE(notes.empty()) << "solver warnings";
  return err;
}

const std::vector<double> kPeriods = {0.1, 1.0, 10.0, 100.0, 1000.0};

struct Case {
  const char* name;
  std::vector<Layer> layers;
};

class LayeredEarth : public ::testing::TestWithParam<Case> {};

TEST_P(LayeredEarth, MatchesAnalyticAndConvergesWithRefinement) {
  const std::vector<Layer>& layers = GetParam().layers;
  for (bool te : {false, true}) {
    SCOPED_TRACE(te ? "TE" : "TM");
    // Coarse, medium and fine grids: first row and growth shrink together.
    const Errors coarse = max_errors(layers, rows_for(layers, 160.0, 1.6, 4000.0), kPeriods, te);
    const Errors medium = max_errors(layers, rows_for(layers, 40.0, 1.25, 1000.0), kPeriods, te);
    const Errors fine = max_errors(layers, rows_for(layers, 10.0, 1.08, 250.0), kPeriods, te);
    EXPECT_LT(fine.rho, 0.01);
    EXPECT_LT(fine.phase, 0.5);
    EXPECT_LT(fine.rho, medium.rho);
    EXPECT_LT(medium.rho, coarse.rho);
    EXPECT_LT(fine.phase, medium.phase);
    EXPECT_LT(medium.phase, coarse.phase);
    std::printf("%s %s rho err %.6f %.6f %.6f  phase err %.5f %.5f %.5f\n", GetParam().name,
                te ? "TE" : "TM", coarse.rho, medium.rho, fine.rho, coarse.phase,
                medium.phase, fine.phase);
  }
  // TE under the fine air of the tipper is as close on the fine grid.
  const Errors air = max_errors(layers, rows_for(layers, 10.0, 1.08, 250.0), kPeriods, true,
                                AirRows::fine);
  EXPECT_LT(air.rho, 0.01);
  EXPECT_LT(air.phase, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Soundings, LayeredEarth,
    ::testing::Values(Case{"halfspace", {{100.0, 20000.0}, {100.0, 0.0}}},
                      Case{"three_layer", {{100.0, 1000.0}, {10.0, 2000.0}, {1000.0, 0.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Basement, ItsThicknessEntersNoResponse) {
  // The basement row stands for a half-space: its thickness enters no
  // coefficient, so changing it leaves every response bit for bit.
  const float T = 10.0f;
  const float omu = omega_mu(T);
  std::vector<ApparentPair> first;
  for (float bottom : {500.0f, 90000.0f}) {
    Grid g = testing::make_grid({1000.0f, 3000.0f}, {100.0f, 300.0f, 600.0f, bottom}, {});
    Model m = testing::layered_model(g, [](double z) { return z < 400.0 ? 20.0 : 300.0; });
    Coefs c;
    SystemMatrix a;
    CVector f;
    SolverWork w;
    Notices notes;
    std::vector<ApparentPair> now;
    tm_forward(g, m.rho, omu, c, a, f, w, notes);
    for (int i = 1; i <= g.ny; ++i) now.push_back(apparent(tmresp(g, i, 1, f, omu, c).cres));
    te_forward(g, TeResistivity(g, m.rho), omu, c, a, f, w, notes);
    for (int i = 1; i <= g.ny; ++i) {
      now.push_back(apparent(teresp(g, i, te_site_row(g, i), f, omu, c).cres));
    }
    if (first.empty()) {
      first = now;
      continue;
    }
    for (std::size_t s = 0; s < now.size(); ++s) {
      EXPECT_EQ(now[s].rhoa, first[s].rhoa);
      EXPECT_EQ(now[s].psi, first[s].psi);
    }
  }
}

}  // namespace
}  // namespace vqn2di
