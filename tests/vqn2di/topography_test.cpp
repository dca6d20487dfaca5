// TM surface condition under topography: H = 1 is imposed at the top of
// every column (node row 1, where the penalty sits) and a site is read at its
// column's surface row.  Under very resistive cover the TM responses at the
// sites of columns whose surface lies below row 1 must equal those of the same
// earth without the cover rows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/vqn2di/test_models.h"
#include "vqn2di/numerics/data_functional.h"
#include "vqn2di/numerics/forward.h"

namespace vqn2di {
namespace {

constexpr int kCover = 3;            // resistive rows above the earth
constexpr float kCoverRho = 1.0e6f;  // ohm-m

const std::vector<float> kDy = {20000.0f, 5000.0f, 1000.0f, 500.0f, 500.0f, 500.0f,
                                500.0f,   500.0f,  500.0f,  1000.0f, 5000.0f, 20000.0f};

// A 2D earth: 100 ohm-m with a 5 ohm-m block under the middle columns.
float earth_rho(double depth, int i) {
  if (i >= 5 && i <= 8 && depth > 200.0 && depth < 1000.0) return 5.0f;
  return 100.0f;
}

std::vector<float> earth_rows() {
  std::vector<float> dz = testing::geometric(20.0f, 1.12f, 60);
  dz.push_back(1000.0f);
  return dz;
}

// Flat model: the earth rows only, surface at row 1 everywhere.
Model earth_model(const Grid& g, int first_earth_row) {
  Model m;
  m.rho.assign(g.nz, g.ny);
  for (int i = 1; i <= g.ny; ++i) {
    double top = 0.0;
    for (int j = 1; j <= g.nz; ++j) {
      if (j < first_earth_row) {
        m.rho(j, i) = kCoverRho;
        continue;
      }
      m.rho(j, i) = earth_rho(top + 0.5 * g.dz(j), i);
      top += g.dz(j);
    }
  }
  return m;
}

TEST(TmTopography, ResistiveCoverKeepsTheFlatEarthResponses) {
  const std::vector<float> earth = earth_rows();
  std::vector<float> covered(kCover, earth.front());  // cover rows as thick as row 1
  covered.insert(covered.end(), earth.begin(), earth.end());

  Grid flat = testing::make_grid(kDy, earth, {});
  std::vector<int> itop(kDy.size(), 1);
  for (int i = 4; i <= 9; ++i) itop[std::size_t(i - 1)] = kCover + 1;  // a valley
  Grid topo = testing::make_grid(kDy, covered, itop);

  const Model mflat = earth_model(flat, 1);
  const Model mtopo = earth_model(topo, kCover + 1);

  Coefs c;
  SystemMatrix a;
  CVector hf, ht;
  SolverWork w;
  Notices notes;
  for (float T : {0.1f, 1.0f, 10.0f, 100.0f, 1000.0f}) {
    SCOPED_TRACE(T);
    const float omu = omega_mu(T);
    tm_forward(flat, mflat.rho, omu, c, a, hf, w, notes);
    std::vector<ApparentPair> want;
    for (int i = 1; i <= flat.ny; ++i) want.push_back(apparent(tmresp(flat, i, 1, hf, omu, c).cres));
    tm_forward(topo, mtopo.rho, omu, c, a, ht, w, notes);
    for (int i = 1; i <= topo.ny; ++i) {
      SCOPED_TRACE(i);
      const int k = tm_site_row(topo, i);
      EXPECT_EQ(k, topo.itop(i));
      // H = 1 at the top of every column, and through the resistive cover.
      const int u1 = (i - 1) * topo.nz + 1;
      EXPECT_NEAR(std::abs(ht(u1) - 1.0), 0.0, 1e-9);
      EXPECT_NEAR(std::abs(ht(u1 + kCover) - 1.0), 0.0, 1e-3);
      // Sites of the outer columns stand on top of the cover, where E differs
      // from the earth's surface value by the induction in the cover.
      if (k == 1) continue;
      const ApparentPair got = apparent(tmresp(topo, i, k, ht, omu, c).cres);
      const ApparentPair& ref = want[std::size_t(i - 1)];
      EXPECT_NEAR(got.rhoa / ref.rhoa, 1.0, 2e-3);
      EXPECT_NEAR(got.phi, ref.phi, 0.1);
    }
  }
  EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace vqn2di
