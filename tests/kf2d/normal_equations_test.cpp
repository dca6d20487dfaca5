// Normal equations and the damped step against a dense solution of
// (J^T J + diag(WD)) DP = J^T r.
#include "kf2d/numerics/normal_equations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dense_solve.h"

namespace kf2d {
namespace {

using test::dense_solve;

// A small inversion: nsd stations, all six subsets in use, errors of which
// some reach the thresholds, random Jacobian rows per pass.
struct Fixture {
  // nmed is the length of every Jacobian row and nsd the station count; together they size the
  // observed data and the sensitivity arrays.
  int nmed, nsd;
  InversionControl ctl;
  ObservedData obs;
  // Fixed seed, so errors and rows repeat from run to run; random_rows draws from the same
  // generator, so each call gives new rows.
  std::mt19937 gen{7};

  // Every subset is used with threshold 0.5; errors drawn from [0.05, 0.45) all stay below it, so
  // only the three set below drop out.
  Fixture(int nmed_, int nsd_, int nfreq) : nmed(nmed_), nsd(nsd_) {
    for (int s = 1; s <= NSUBSETS; ++s) {
      ctl.NIOP(s) = 1;
      ctl.ERRMAX(s) = 0.5f;
    }
    size_observed(obs, nfreq, nsd);
    std::uniform_real_distribution<float> u(0.05f, 0.45f);
    for (int f = 1; f <= nfreq; ++f)
      for (int ks = 1; ks <= nsd; ++ks) {
        obs.SRXY(f, ks) = u(gen);
        obs.SPXY(f, ks) = u(gen);
        obs.SRYX(f, ks) = u(gen);
        obs.SPYX(f, ks) = u(gen);
        obs.SKZY(f, ks) = u(gen);
      }
    // Data at or above their thresholds drop out.
    obs.SRXY(1, 2) = 0.5f;
    obs.SPYX(1, 1) = 0.7f;
    // The tipper error is shared by subsets 5 and 6, so this one value removes two rows; with the
    // two above, four rows are dropped.
    obs.SKZY(nfreq, nsd) = 0.5f;
  }

  // Phase rows are scaled by 30 and tipper rows by 0.3, so the rows differ in size as well as in
  // sign.
  Sensitivities random_rows() {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Sensitivities s;
    const std::array<Extent, 2> ext{Extent{1, nsd}, Extent{1, nmed}};
    s.JRXY.resize(ext);
    s.JPXY.resize(ext);
    s.JRYX.resize(ext);
    s.JPYX.resize(ext);
    s.JKZY.resize(ext);
    s.JTPE.resize(ext);
    for (int ir = 1; ir <= nsd; ++ir)
      for (int n = 1; n <= nmed; ++n) {
        s.JRXY(ir, n) = u(gen);
        s.JPXY(ir, n) = 30.0f * u(gen);
        s.JRYX(ir, n) = u(gen);
        s.JPYX(ir, n) = 30.0f * u(gen);
        s.JKZY(ir, n) = cfloat(0.3f * u(gen), 0.3f * u(gen));
      }
    return s;
  }
};

// Dense J (rows) and r of one pass, built independently of the code: the
// subset order TE 1, 2, 5, 6 and TM 3, 4, stations in order.
void dense_rows(const Fixture& fx, const Sensitivities& s, int IF, int idx, std::mt19937& gen,
                std::vector<std::vector<double>>& J, std::vector<double>& r, std::vector<double>& resid) {
  // Each residual goes into r, which gathers every pass, and into resid, which holds only this
  // pass for accumulate_normal.
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  auto add = [&](int subset, const FArray2<float>& err, auto value) {
    for (int ir = 1; ir <= fx.nsd; ++ir) {
      // The negated comparison drops an error equal to its threshold, and the 0.5 values in the
      // fixture rely on that.
      if (!(err(IF, ir) < fx.ctl.ERRMAX(subset))) continue;
      std::vector<double> row(fx.nmed);
      // Each row is weighted by dividing it by the datum's error.
      for (int n = 1; n <= fx.nmed; ++n) row[n - 1] = double(value(ir, n)) / double(err(IF, ir));
      J.push_back(row);
      const double res = u(gen);
      r.push_back(res);
      resid.push_back(res);
    }
  };
  // Index 2 builds the TE subsets, whose tipper parts come from the real and imaginary parts of
  // JKZY; any other index builds the TM subsets 3 and 4.
  if (idx == 2) {
    add(1, fx.obs.SRXY, [&](int ir, int n) { return s.JRXY(ir, n); });
    add(2, fx.obs.SPXY, [&](int ir, int n) { return s.JPXY(ir, n); });
    add(5, fx.obs.SKZY, [&](int ir, int n) { return s.JKZY(ir, n).real(); });
    add(6, fx.obs.SKZY, [&](int ir, int n) { return s.JKZY(ir, n).imag(); });
  } else {
    add(3, fx.obs.SRYX, [&](int ir, int n) { return s.JRYX(ir, n); });
    add(4, fx.obs.SPYX, [&](int ir, int n) { return s.JPYX(ir, n); });
  }
}


TEST(NormalEquations, DampedStepSolvesTheDenseDampedSystem) {
  const int nmed = 9, nsd = 3, nfreq = 2;
  Fixture fx(nmed, nsd, nfreq);
  NormalEquations ne;
  size_normal_equations(ne, nmed);
  NormalWork work;
  std::vector<std::vector<double>> J;
  std::vector<double> r;
  std::mt19937 gen(3);
  for (int IF = 1; IF <= nfreq; ++IF)
    for (int ipass = 1; ipass <= 2; ++ipass) {
      const Sensitivities s = fx.random_rows();
      const PassIndex pi{IF, ipass, nfreq, 2, ipass == 1 ? 2 : 3};
      std::vector<double> resid;
      dense_rows(fx, s, IF, pi.IDX, gen, J, r, resid);
      // The row count must match the rows the dense builder kept for this pass; ne collects all
      // four passes.
      EXPECT_EQ(pass_row_count(pi, fx.ctl, fx.obs), static_cast<int>(resid.size()));
      ASSERT_TRUE(accumulate_normal(pi, s, fx.ctl, fx.obs, resid, ne, work));
    }
  // 2 frequencies x (4 TE + 2 TM subsets) x 3 stations, less the 4 dropped
  // (one tipper error drops both parts).
  EXPECT_EQ(J.size(), 2u * 6u * 3u - 4u);

  // J^T J and J^T r are formed in double from the rows of every pass, as the reference.
  std::vector<std::vector<double>> ata(nmed, std::vector<double>(nmed, 0.0));
  std::vector<double> atr(nmed, 0.0);
  for (size_t k = 0; k < J.size(); ++k)
    for (int i = 0; i < nmed; ++i) {
      atr[i] += J[k][i] * r[k];
      for (int j = 0; j < nmed; ++j) ata[i][j] += J[k][i] * J[k][j];
    }
  // GNORM is compared with the root of the sum of squares over the upper triangle, diagonal
  // included.
  double sq = 0.0;
  for (int i = 0; i < nmed; ++i)
    for (int j = i; j < nmed; ++j) sq += ata[i][j] * ata[i][j];
  EXPECT_NEAR(ne.GNORM, std::sqrt(sq), 1e-6 * std::sqrt(sq));

  // Weights of 2 and 0.5 make the diagonal damping differ between media.
  FArray1<float> wf({Extent{1, nmed}}, 1.0f);
  wf(3) = 2.0f;
  wf(7) = 0.5f;
  const float fmrq = 0.1f, damp = 0.05f;
  damped_step(fmrq, damp, wf, ne);
  // For example (0.1 + 0.05) * GNORM / 9 = 0.0167 * GNORM, then times 2 for medium 3 and 0.5 for
  // medium 7.
  const float c = (fmrq + damp) * ne.GNORM / nmed;
  for (int i = 0; i < nmed; ++i) {
    EXPECT_NEAR(ne.WD(i + 1), c * wf(i + 1), 1e-6 * c);
    ata[i][i] += c * wf(i + 1);
  }
  const std::vector<double> dp = dense_solve(ata, atr);
  // Column 0 of GNM holds the step; the absolute 1e-7 covers entries near zero.
  for (int n = 1; n <= nmed; ++n) EXPECT_NEAR(ne.GNM(n, 0), dp[n - 1], 2e-5 * std::abs(dp[n - 1]) + 1e-7);
}

TEST(NormalEquations, OneMediumStepIsRightHandSideOverDampedDiagonal) {
  NormalEquations ne;
  size_normal_equations(ne, 1);
  // One medium: WD = 0.2 * 12.5 / 1 = 2.5, so the step is -3.25 / 15, about -0.2167.
  ne.GNM(1, 1) = 12.5;
  ne.GNM(1, 0) = -3.25;
  ne.GNORM = 12.5f;
  FArray1<float> wf({Extent{1, 1}}, 1.0f);
  damped_step(0.2f, 0.0f, wf, ne);
  const double wd = 0.2f * 12.5f;
  EXPECT_DOUBLE_EQ(ne.WD(1), wd);
  // Exact equality holds only if the step multiplies by the damped diagonal's reciprocal rounded
  // to float.
  EXPECT_DOUBLE_EQ(ne.GNM(1, 0), -3.25 * static_cast<float>(1.0 / (12.5 + wd)));
  EXPECT_NEAR(ne.GNM(1, 0), -3.25 / (12.5 + wd), 1e-7);
}

TEST(NormalEquations, DoublingTheMarquardtFactorDoublesItsDamping) {
  NormalEquations ne;
  size_normal_equations(ne, 2);
  ne.GNORM = 4.0f;
  FArray1<float> wf({Extent{1, 2}}, 1.0f);
  const float damp = 0.1f;
  ne.GNM(1, 1) = 3.0;
  ne.GNM(1, 2) = 2.0;
  ne.GNM(2, 1) = 0.5;
  ne.GNM(1, 0) = 1.0;
  ne.GNM(2, 0) = 1.0;
  // damped_step overwrites ne, so every call below starts again from this copy.
  const NormalEquations saved = ne;
  damped_step(0.4f, damp, wf, ne);
  const double wd1 = ne.WD(1);
  const double step1 = std::hypot(ne.GNM(1, 0), ne.GNM(2, 0));
  ne = saved;  // the driver restores its copy before a retry
  damped_step(0.8f, damp, wf, ne);
  // The extra factor 0.4 times GNORM 4 over 2 media adds 0.8 to each weight-1 diagonal.
  EXPECT_NEAR(ne.WD(1) - wd1, 0.4 * 4.0 / 2.0, 1e-6);
  EXPECT_LT(std::hypot(ne.GNM(1, 0), ne.GNM(2, 0)), step1);
  // FMRQ = DAMP = 0: the undamped Gauss-Newton step.
  ne = saved;
  damped_step(0.0f, 0.0f, wf, ne);
  // The expected values treat the system as diagonal 3 and 2 with off-diagonal 0.5 and right-hand
  // sides 1: det = 5.75.
  const double det = 3.0 * 2.0 - 0.25;
  EXPECT_NEAR(ne.GNM(1, 0), (2.0 - 0.5) / det, 1e-6);
  EXPECT_NEAR(ne.GNM(2, 0), (3.0 - 0.5) / det, 1e-6);
}

TEST(NormalEquations, ResidualCountMustMatchTheRows) {
  Fixture fx(3, 2, 1);
  NormalEquations ne;
  size_normal_equations(ne, 3);
  NormalWork work;
  const Sensitivities s = fx.random_rows();
  const PassIndex pi{1, 1, 1, 1, 2};
  const int rows = pass_row_count(pi, fx.ctl, fx.obs);
  EXPECT_EQ(rows, 4 * 2 - 3);  // one TE resistivity and both tipper parts dropped
  // A residual vector one longer than the rows makes accumulate_normal return false; the exact
  // length succeeds.
  std::vector<double> resid(rows + 1, 1.0);
  EXPECT_FALSE(accumulate_normal(pi, s, fx.ctl, fx.obs, resid, ne, work));
  resid.pop_back();
  EXPECT_TRUE(accumulate_normal(pi, s, fx.ctl, fx.obs, resid, ne, work));
}

}  // namespace
}  // namespace kf2d
