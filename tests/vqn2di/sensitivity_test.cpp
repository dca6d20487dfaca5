// The cumulative sensitivity: the Jacobian rows of single data against
// central finite differences of the computed pairs, the sum over a period's
// data against the same sum formed from the differences, independence of
// the number of workers, and the loss of sensitivity below a conductor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/vqn2di/test_problem.h"
#include "vqn2di/numerics/sensitivity.h"

namespace vqn2di {
namespace {

using testing::Context;

constexpr double kLn10 = 2.302585092994046;

// The computed pair (rho_a, psi) of the datum of the mode at (q, p).
std::complex<float> computed(const Context& c, bool tm, int q, int p) {
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(c.problem(), 1, 1, w, ev, notes);
  return tm ? ev.tmcalct(q, p) : ev.tecalct(q, p);
}

// The largest magnitude in two rows of the Jacobian.
double largest(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) m = std::max({m, std::fabs(a[k]), std::fabs(b[k])});
  return m;
}

// The context with parameter k's ln rho moved by +h and by -h.
std::pair<Context, Context> nudged(const Context& c, int k, double h) {
  std::pair<Context, Context> both{c, c};
  testing::scale_param(both.first, k, h);
  testing::scale_param(both.second, k, -h);
  return both;
}

struct Case {
  char mode;
  bool tm;
  int q;
};

class PeriodSensitivity : public ::testing::TestWithParam<Case> {};

TEST_P(PeriodSensitivity, MatchesFiniteDifferencesOfTheResponses) {
  const Case tc = GetParam();
  const Context c = testing::small_context(tc.mode, 'l', false);
  const Grid& g = c.grid;
  const ModeTable& t = tc.tm ? c.data.tm : c.data.te;
  auto param = [&](int j, int i) { return first_param(g, i) + j - g.itop(i); };
  // Surface cells (below topography too), cells of the block, deep cells
  // and the basement.
  const std::vector<int> ks = {param(1, 1), param(3, 3), param(2, 6), param(4, 4), param(6, 2),
                               param(g.nz, 5)};
  const double h = 0.01;
  std::vector<double> fd_sum(ks.size(), 0.0), fd_squares(ks.size(), 0.0);
  PeriodWork w;
  DatumRows rows;
  for (int p = 1; p <= c.data.nsta; ++p) {
    if (t.present(tc.q, p) != 1) continue;
    datum_rows(c.problem(), tc.tm, tc.q, p, computed(c, tc.tm, tc.q, p), w, rows);
    const double scale = largest(rows.rho, rows.psi);
    ASSERT_GT(scale, 0.0);
    for (size_t n = 0; n < ks.size(); ++n) {
      const auto [plus, minus] = nudged(c, ks[n], h);
      const std::complex<float> a = computed(plus, tc.tm, tc.q, p);
      const std::complex<float> b = computed(minus, tc.tm, tc.q, p);
      const double drho = (std::log(double(a.real())) - std::log(double(b.real()))) / (2 * h);
      const double dpsi = (double(a.imag()) - double(b.imag())) / (2 * h);
      const size_t k = static_cast<size_t>(ks[n] - 1);
      EXPECT_NEAR(rows.rho[k], drho, 2e-3 * std::fabs(drho) + 2e-3 * scale)
          << "station " << p << ", parameter " << ks[n];
      EXPECT_NEAR(rows.psi[k], dpsi, 2e-3 * std::fabs(dpsi) + 2e-3 * scale)
          << "station " << p << ", parameter " << ks[n];
      const double xr = kLn10 * drho / std::sqrt(double(t.vrho(tc.q, p)));
      const double xp = kLn10 * dpsi / std::sqrt(double(t.vphi(tc.q, p)));
      fd_sum[n] += std::fabs(xr) + std::fabs(xp);
      fd_squares[n] += xr * xr + xp * xp;
    }
  }
  SensitivitySums sum(static_cast<size_t>(c.model.nparam));
  add_period_sensitivity(c.problem(), tc.tm, tc.q, w, sum);
  for (size_t n = 0; n < ks.size(); ++n) {
    const size_t k = static_cast<size_t>(ks[n] - 1);
    EXPECT_NEAR(sum.absolute[k], fd_sum[n], 5e-3 * fd_sum[n] + 1e-6) << "parameter " << ks[n];
    EXPECT_NEAR(sum.squares[k], fd_squares[n], 1e-2 * fd_squares[n] + 1e-9) << "parameter " << ks[n];
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PeriodSensitivity,
                         ::testing::Values(Case{'b', true, 1}, Case{'b', true, 3},
                                           Case{'b', false, 2}, Case{'b', false, 3}),
                         [](const auto& info) {
                           return std::string(info.param.tm ? "TM" : "TE") + "_period" +
                                  std::to_string(info.param.q);
                         });

// The computed tipper (kf2d's sign) of the station p at period q.
std::complex<float> computed_tipper(const Context& c, int q, int p) {
  Workspace w;
  Evaluation ev;
  Notices notes;
  evaluate(c.problem(), 1, 1, w, ev, notes);
  return ev.tipcalc(q, p);
}

TEST(TipperSensitivity, MatchesFiniteDifferencesOfTheTipper) {
  const Context c = testing::small_context('b', 'l', false, true);
  const Grid& g = c.grid;
  const TipperTable& t = c.data.tip;
  auto param = [&](int j, int i) { return first_param(g, i) + j - g.itop(i); };
  const std::vector<int> ks = {param(1, 1), param(3, 3), param(2, 6), param(4, 4), param(6, 2),
                               param(g.nz, 5)};
  const double h = 0.01;
  for (const int q : {1, 3}) {
    std::vector<double> fd_sum(ks.size(), 0.0), fd_squares(ks.size(), 0.0);
    PeriodWork w;
    TipperRows rows;
    int stations = 0;
    for (int p = 1; p <= c.data.nsta; ++p) {
      if (t.present(q, p) != 1) continue;
      ++stations;
      tipper_rows(c.problem(), q, p, computed_tipper(c, q, p), w, rows);
      const double scale = largest(rows.re, rows.im);
      ASSERT_GT(scale, 0.0);
      for (size_t n = 0; n < ks.size(); ++n) {
        const auto [plus, minus] = nudged(c, ks[n], h);
        const std::complex<double> d =
            (std::complex<double>(computed_tipper(plus, q, p)) -
             std::complex<double>(computed_tipper(minus, q, p))) / (2 * h);
        const size_t k = static_cast<size_t>(ks[n] - 1);
        EXPECT_NEAR(rows.re[k], d.real(), 2e-3 * std::fabs(d.real()) + 2e-3 * scale)
            << "period " << q << ", station " << p << ", parameter " << ks[n];
        EXPECT_NEAR(rows.im[k], d.imag(), 2e-3 * std::fabs(d.imag()) + 2e-3 * scale)
            << "period " << q << ", station " << p << ", parameter " << ks[n];
        const double xr = kLn10 * d.real() / double(t.err_re(q, p));
        const double xi = kLn10 * d.imag() / double(t.err_im(q, p));
        fd_sum[n] += std::fabs(xr) + std::fabs(xi);
        fd_squares[n] += xr * xr + xi * xi;
      }
    }
    ASSERT_GT(stations, 0);
    // The period's sum holds the TE data and the tipper data.
    SensitivitySums with(static_cast<size_t>(c.model.nparam));
    add_period_sensitivity(c.problem(), false, q, w, with);
    Context te_only = c;
    te_only.data.tipper = false;
    SensitivitySums without(with.absolute.size());
    add_period_sensitivity(te_only.problem(), false, q, w, without);
    for (size_t n = 0; n < ks.size(); ++n) {
      const size_t k = static_cast<size_t>(ks[n] - 1);
      EXPECT_NEAR(with.absolute[k] - without.absolute[k], fd_sum[n], 5e-3 * fd_sum[n] + 1e-6)
          << "parameter " << ks[n];
      EXPECT_NEAR(with.squares[k] - without.squares[k], fd_squares[n], 1e-2 * fd_squares[n] + 1e-9)
          << "parameter " << ks[n];
    }
  }
}

TEST(CumulativeSensitivity, DoesNotDependOnTheNumberOfWorkers) {
  const Context c = testing::small_context('b', 'l', false);
  parallel::Pool one(1), three(3);
  const SensitivitySums a = cumulative_sensitivity(c.problem(), one);
  const SensitivitySums b = cumulative_sensitivity(c.problem(), three);
  ASSERT_EQ(a.absolute.size(), static_cast<size_t>(c.model.nparam));
  EXPECT_TRUE(a.absolute == b.absolute);
  EXPECT_TRUE(a.squares == b.squares);
  EXPECT_GT(*std::min_element(a.absolute.begin(), a.absolute.end()), 0.0);
  EXPECT_GT(*std::min_element(a.squares.begin(), a.squares.end()), 0.0);
}

// Sensitivity of the column under a site, rows j = 1..nz, over a 100 ohm-m
// earth with rows 4 and 5 at `rho45`, from TM and TE data at 1 s.
std::vector<double> column_sensitivity(float rho45) {
  Context c;
  c.settings.mode = 'b';
  c.settings.norm = 'l';
  c.settings.tau = 1.0f;
  c.settings.ifix = 'n';
  c.grid = testing::make_grid({5000.0f, 2000.0f, 1000.0f, 1000.0f, 2000.0f, 5000.0f},
                              testing::geometric(100.0f, 1.5f, 10),
                              {1, 1, 1, 1, 1, 1});
  const Grid& g = c.grid;
  c.model.rho.assign(g.nz, g.ny, 100.0f);
  for (int i = 1; i <= g.ny; ++i) c.model.rho(4, i) = c.model.rho(5, i) = rho45;
  c.model.prior = c.model.rho;
  c.model.nparam = count_params(g);
  c.model.fixmask.assign(c.model.nparam, 0.0f);
  rbuild(g, c.model.nparam, c.rough);
  testing::set_tables(c, {1.0f}, {3, 4});
  testing::observe(c, c.model);
  parallel::Pool one(1);
  const std::vector<double> s = cumulative_sensitivity(c.problem(), one).absolute;
  std::vector<double> column;
  for (int j = 1; j <= g.nz; ++j)
    column.push_back(s[static_cast<size_t>(first_param(g, 3) + j - 1)]);
  return column;
}

TEST(CumulativeSensitivity, FallsWithDepthBelowAConductor) {
  const std::vector<double> uniform = column_sensitivity(100.0f);
  const std::vector<double> conductor = column_sensitivity(3.0f);
  // Below the conductor (rows 6..nz) the sensitivity falls with depth, and
  // from row 2 to row 7 it falls more than twice as much as through the
  // same rows of the uniform earth.
  for (size_t j = 6; j + 1 < conductor.size(); ++j)
    EXPECT_GT(conductor[j - 1], conductor[j]) << "row " << j + 1;
  const double drop_conductor = conductor[6] / conductor[1];
  const double drop_uniform = uniform[6] / uniform[1];
  EXPECT_LT(drop_conductor, 0.5 * drop_uniform)
      << "rows 2 to 7: " << drop_conductor << " with the conductor, " << drop_uniform << " without";
}

}  // namespace
}  // namespace vqn2di
