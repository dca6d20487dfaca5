// Banded complex symmetric solver against dense reference solutions.
#include "kf2d/numerics/band_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <random>
#include <tuple>
#include <vector>

#include "dense_solve.h"

namespace kf2d {
namespace {

using test::dense_solve;

using cd = std::complex<double>;

// A random complex symmetric band matrix with a dominant diagonal, in band
// storage, and its dense copy (double precision).
struct BandSystem {
  int nn, nb;
  FArray2<cfloat> A;
  std::vector<std::vector<cd>> dense;
};

BandSystem random_system(int nn, int nb, unsigned seed, bool sparse_band = false) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  BandSystem s{nn, nb, FArray2<cfloat>({Extent{1, nb}, Extent{1, nn}}), {}};
  s.dense.assign(nn, std::vector<cd>(nn, cd(0.0)));
  for (int n = 1; n <= nn; ++n) {
    for (int p = 2; p <= nb && n + p - 1 <= nn; ++p) {
      // Like the finite-element band: only a few positions are non-zero.
      if (sparse_band && p != 2 && p < nb - 2) continue;
      const cfloat v(u(gen), u(gen));
      s.A(p, n) = v;
      s.dense[n - 1][n + p - 2] = cd(v);
      s.dense[n + p - 2][n - 1] = cd(v);
    }
  }
  for (int n = 1; n <= nn; ++n) {
    const cfloat d(2.0f * nb + u(gen), 3.0f * u(gen));
    s.A(1, n) = d;
    s.dense[n - 1][n - 1] = cd(d);
  }
  return s;
}


std::vector<cd> random_rhs(int nn, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<cd> b(nn);
  for (auto& x : b) x = cd(cfloat(u(gen), u(gen)));
  return b;
}

FArray1<cfloat> to_farray(const std::vector<cd>& b) {
  FArray1<cfloat> f({Extent{1, static_cast<int>(b.size())}});
  for (int i = 1; i <= static_cast<int>(b.size()); ++i) f(i) = cfloat(b[i - 1]);
  return f;
}

struct SizeCase {
  int nn, nb;
  bool sparse_band;
};

class BandSolveTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BandSolveTest, MatchesDenseSolution) {
  const SizeCase c = GetParam();
  BandSystem s = random_system(c.nn, c.nb, 17u + c.nn, c.sparse_band);
  const std::vector<cd> b = random_rhs(c.nn, 5u);
  const std::vector<cd> x = dense_solve(s.dense, b);
  FArray1<cfloat> f = to_farray(b);
  band_solve(s.A, f, c.nn, c.nb);
  double xmax = 0.0;
  for (const cd& v : x) xmax = std::max(xmax, std::abs(v));
  for (int i = 1; i <= c.nn; ++i)
    EXPECT_LT(std::abs(cd(f(i)) - x[i - 1]), 2e-5 * xmax) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, BandSolveTest,
                         ::testing::Values(SizeCase{1, 3, false}, SizeCase{5, 7, false},
                                           SizeCase{40, 6, false}, SizeCase{60, 11, true},
                                           SizeCase{97, 13, false}, SizeCase{200, 31, true}));

// The factorisation and solution written plainly, one pivot row at a time,
// entry by entry as the algorithm states them.
void plain_band_solve(FArray2<cfloat>& a, FArray1<cfloat>& f, int nn, int nb) {
  auto w = [&](int n) { return std::min(nb, nn - n + 1); };
  for (int n = 1; n <= nn; ++n)
    for (int b = 2; b <= w(n); ++b) {
      const cfloat d = a(1, n);
      const cfloat t = a(b, n) * std::conj(d);
      const float s = d.real() * d.real() + d.imag() * d.imag();
      const cfloat l(t.real() / s, t.imag() / s);
      for (int q = 1; q <= w(n) - b + 1; ++q) a(q, n + b - 1) = a(q, n + b - 1) - l * a(b + q - 1, n);
      a(b, n) = l;
    }
  for (int n = 1; n <= nn; ++n) {
    for (int q = 2; q <= w(n); ++q) f(n + q - 1) = f(n + q - 1) - a(q, n) * f(n);
    const cfloat d = a(1, n);
    const float s = d.real() * d.real() + d.imag() * d.imag();
    f(n) = f(n) * cfloat(d.real() / s, -d.imag() / s);
  }
  for (int n = nn - 1; n >= 1; --n)
    for (int q = 2; q <= w(n); ++q) f(n) = f(n) - a(q, n) * f(n + q - 1);
}

TEST(BandSolve, EqualsThePlainEliminationBitForBit) {
  // Odd and even sizes, bands wider than the system, the short last rows.
  for (auto [nn, nb] : {std::pair{1, 1}, {2, 3}, {7, 3}, {8, 3}, {9, 12}, {64, 9}, {101, 17}, {240, 40}}) {
    BandSystem s = random_system(nn, nb, 23u + nn);
    FArray2<cfloat> a = s.A, plain = s.A;
    FArray1<cfloat> f = to_farray(random_rhs(nn, 1u)), g = f;
    band_solve(a, f, nn, nb);
    plain_band_solve(plain, g, nn, nb);
    for (int n = 1; n <= nn; ++n) {
      ASSERT_EQ(f(n), g(n)) << nn << " " << nb << " row " << n;
      for (int p = 1; p <= nb && n + p - 1 <= nn; ++p) ASSERT_EQ(a(p, n), plain(p, n)) << nn << " " << nb;
    }
  }
}

TEST(BandSolve, DiagonalSystemDividesByTheDiagonal) {
  const int nn = 9, nb = 4;
  FArray2<cfloat> a({Extent{1, nb}, Extent{1, nn}});
  FArray1<cfloat> f({Extent{1, nn}});
  for (int n = 1; n <= nn; ++n) {
    a(1, n) = cfloat(static_cast<float>(n), 2.0f);
    f(n) = cfloat(3.0f, static_cast<float>(-n));
  }
  band_solve(a, f, nn, nb);
  for (int n = 1; n <= nn; ++n) {
    const cd want = cd(3.0, -n) / cd(n, 2.0);
    EXPECT_NEAR(f(n).real(), want.real(), 1e-6);
    EXPECT_NEAR(f(n).imag(), want.imag(), 1e-6);
  }
}

TEST(BandSolve, LastRowsNeverReachPastTheMatrix) {
  // The band storage is exactly NB x NN; entries of the last rows that
  // would couple past row NN hold poison that must not be read.
  const int nn = 12, nb = 5;
  BandSystem s = random_system(nn, nb, 3u);
  for (int n = nn - nb + 2; n <= nn; ++n)
    for (int p = nn - n + 2; p <= nb; ++p) s.A(p, n) = cfloat(NAN, NAN);
  const std::vector<cd> b = random_rhs(nn, 9u);
  const std::vector<cd> x = dense_solve(s.dense, b);
  FArray1<cfloat> f = to_farray(b);
  band_solve(s.A, f, nn, nb);
  for (int i = 1; i <= nn; ++i) EXPECT_LT(std::abs(cd(f(i)) - x[i - 1]), 1e-5) << i;
}

// Right-hand sides as the sensitivities give them: zero down to a row that
// differs from column to column (a few weights near a receiver), some
// dense, one zero throughout.  Column counts cover the groups of eight, the
// pairs and the single last column.
TEST(BandSolveMulti, EqualsBandSolveColumnByColumn) {
  for (auto [nn, nb, nr] : {std::tuple{150, 17, 5}, {90, 9, 29}, {40, 50, 11}, {7, 3, 1}}) {
    BandSystem s = random_system(nn, nb, 11u + nr, true);
    FArray2<cfloat> factors = s.A;
    std::vector<FArray1<cfloat>> singles;
    FArray2<cfloat> rhsm({Extent{1, nr}, Extent{1, nn}});
    for (int r = 1; r <= nr; ++r) {
      FArray1<cfloat> f = to_farray(random_rhs(nn, 100u + r));
      const int lead = r % 4 == 0 ? 0 : r == 2 ? nn : (r * 37) % nn;  // leading zero rows
      for (int n = 1; n <= lead; ++n) f(n) = cfloat(0.0f, 0.0f);
      if (r % 3 == 1)  // only a few weights below them
        for (int n = lead + 4; n <= nn; ++n) f(n) = cfloat(0.0f, 0.0f);
      for (int n = 1; n <= nn; ++n) rhsm(r, n) = f(n);
      FArray2<cfloat> a = s.A;
      band_solve(a, f, nn, nb);
      singles.push_back(f);
      if (r == 1) factors = a;
    }
    band_solve_multi(factors, rhsm, nn, nb, nr);
    for (int r = 1; r <= nr; ++r)
      for (int n = 1; n <= nn; ++n) ASSERT_EQ(rhsm(r, n), singles[r - 1](n)) << nn << " " << r << " " << n;
  }
}

}  // namespace
}  // namespace kf2d
