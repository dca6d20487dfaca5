// Row-indexed storage, products, incomplete Cholesky and the complex
// conjugate-gradient solver, against dense linear algebra.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "vqn2di/numerics/sparse.h"

namespace vqn2di {
namespace {

using Dense = std::vector<std::vector<cdouble>>;

// Row-indexed upper-triangle store of a dense complex symmetric matrix.
SystemMatrix store_upper(const Dense& a) {
  // Positions 1 to n hold the diagonal, and off-diagonals start at n+2; row i's entries are at
  // aind(i) to aind(i+1)-1, each with its column in aind. A size of 3n+1 is enough for grid
  // matrices, whose rows have at most two upper neighbours.
  const int n = int(a.size());
  SystemMatrix s;
  s.aval.assign(3 * n + 1);
  s.aind.assign(3 * n + 1);
  s.aind(1) = n + 2;
  // pos is raised before each store, so the first off-diagonal lands at n+2, matching aind(1).
  int pos = n + 1;
  for (int i = 1; i <= n; ++i) {
    s.aval(i) = a[std::size_t(i - 1)][std::size_t(i - 1)];
    for (int j = i + 1; j <= n; ++j) {
      const cdouble v = a[std::size_t(i - 1)][std::size_t(j - 1)];
      if (v == cdouble(0.0)) continue;
      ++pos;
      s.aval(pos) = v;
      s.aind(pos) = j;
    }
    // This is one past row i's last entry, and for i = n it is the end marker; for n = 2 with one
    // link it gives aval(4) = a12, aind(4) = 2 and aind(2) = aind(3) = 5.
    s.aind(i + 1) = pos + 1;
  }
  // afac starts as a copy so that icfac can factor it in place while aval keeps the matrix.
  s.afac = s.aval;
  return s;
}

// Gaussian elimination with partial pivoting.
std::vector<cdouble> dense_solve(Dense a, std::vector<cdouble> b) {
  const std::size_t n = b.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t piv = c;
    for (std::size_t r = c + 1; r < n; ++r) {
      if (std::abs(a[r][c]) > std::abs(a[piv][c])) piv = r;
    }
    std::swap(a[c], a[piv]);
    std::swap(b[c], b[piv]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const cdouble f = a[r][c] / a[c][c];
      for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  std::vector<cdouble> x(n);
  for (std::size_t r = n; r-- > 0;) {
    cdouble s = b[r];
    for (std::size_t k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
    x[r] = s / a[r][r];
  }
  return x;
}

// A complex symmetric system shaped like the forward matrices: a grid of
// field points with links to the next row and column, a complex diagonal
// with a positive real part.
Dense grid_matrix(int rows = 3, int cols = 4) {
  const int n = rows * cols;
  Dense a(std::size_t(n), std::vector<cdouble>(std::size_t(n), cdouble(0.0)));
  // Each link adds c to both diagonals and -c to both off-diagonals, so the links alone give zero
  // row sums; the diagonal term below then adds a positive real part.
  auto link = [&](int u, int v, double c) {
    a[std::size_t(u)][std::size_t(v)] -= c;
    a[std::size_t(v)][std::size_t(u)] -= c;
    a[std::size_t(u)][std::size_t(u)] += c;
    a[std::size_t(v)][std::size_t(v)] += c;
  };
  for (int i = 0; i < cols; ++i) {
    for (int j = 0; j < rows; ++j) {
      // Nodes are numbered down each column, so with 3 rows node 0 links to node 1 (c = 1.0) and
      // to node 3 (c = 0.5).
      const int u = i * rows + j;
      if (j + 1 < rows) link(u, u + 1, 1.0 + 0.3 * j + 0.1 * i);
      if (i + 1 < cols) link(u, u + rows, 0.5 + 0.2 * i);
      a[std::size_t(u)][std::size_t(u)] += cdouble(0.05 * (u % 12 + 1), -0.2 - 0.01 * (u % 12));
    }
  }
  return a;
}

CVector to_vector(const std::vector<cdouble>& v) {
  CVector x(int(v.size()));
  for (int i = 1; i <= x.size(); ++i) x(i) = v[std::size_t(i - 1)];
  return x;
}

TEST(Csprsax, MatchesTheDenseProduct) {
  const Dense a = grid_matrix();
  const int n = int(a.size());
  const SystemMatrix s = store_upper(a);
  std::vector<cdouble> xv;
  for (int i = 0; i < n; ++i) xv.push_back(cdouble(1.0 + i, 0.5 * i - 2.0));
  CVector b(n);
  Notices notes;
  // Only the upper triangle is stored, so matching the full dense product means each stored
  // off-diagonal is applied on both sides of the diagonal.
  csprsax(n, to_vector(xv), b, s.aval, s.aind, notes);
  EXPECT_TRUE(notes.empty());
  for (int i = 0; i < n; ++i) {
    cdouble want = 0.0;
    for (int k = 0; k < n; ++k) want += a[std::size_t(i)][std::size_t(k)] * xv[std::size_t(k)];
    EXPECT_NEAR(std::abs(b(i + 1) - want), 0.0, 1e-12);
  }
}

TEST(Icfac, DiagonalMatrixGivesPrincipalRootsAndExactSolve) {
  // Diagonal entries in all four quadrants and on the negative real axis.
  const std::vector<cdouble> d = {{4.0, 0.0}, {0.0, 2.0}, {-9.0, 0.0}, {-9.0, -0.0},
                                  {-3.0, -4.0}};
  const int n = int(d.size());
  Array1<cdouble> value(n + 1);
  Array1<int> index(n + 1);
  for (int i = 1; i <= n; ++i) {
    value(i) = d[std::size_t(i - 1)];
    // Setting every index, end marker included, to n+2 leaves each row with no off-diagonal
    // entries.
    index(i) = n + 2;
  }
  index(n + 1) = n + 2;
  EXPECT_EQ(icfac(n, index, value), 0);
  // These are the principal roots: 2i gives 1+i, -3-4i gives 1-2i, and the sign of the zero
  // imaginary part picks 3i or -3i for -9.
  const std::vector<cdouble> roots = {{2.0, 0.0}, {1.0, 1.0}, {0.0, 3.0}, {0.0, -3.0},
                                      {1.0, -2.0}};
  for (int i = 1; i <= n; ++i) {
    EXPECT_NEAR(std::abs(value(i) - roots[std::size_t(i - 1)]), 0.0, 1e-15) << i;
    EXPECT_GE(value(i).real(), 0.0);
  }
  CVector b(n), x(n);
  for (int i = 1; i <= n; ++i) b(i) = cdouble(i, -1.0);
  // With a diagonal factor, the forward and backward sweeps each divide by the root, so x = b / d.
  icsol(n, b, x, value, index);
  for (int i = 1; i <= n; ++i) {
    EXPECT_NEAR(std::abs(x(i) - b(i) / d[std::size_t(i - 1)]), 0.0, 1e-14) << i;
  }
}

TEST(Icfac, ZeroPivotIsReplacedSoTheSolveStaysFinite) {
  Array1<cdouble> value(3);
  Array1<int> index(3);
  value(1) = 0.0;
  value(2) = 4.0;
  // An index of 4 = n+2 everywhere makes this a 2 by 2 diagonal matrix.
  index(1) = index(2) = index(3) = 4;
  EXPECT_EQ(icfac(2, index, value), 1);
  CVector b(2), x(2);
  b(1) = 3.0;
  b(2) = 8.0;
  icsol(2, b, x, value, index);
  // The replaced pivot leaves b(1) = 3 unchanged, while row 2 divides 8 by the root 2 twice.
  EXPECT_EQ(x(1), cdouble(3.0));
  EXPECT_EQ(x(2), cdouble(2.0));
}

TEST(Csolve, AgreesWithADenseSolve) {
  const Dense a = grid_matrix();
  const int n = int(a.size());
  SystemMatrix s = store_upper(a);
  // afac becomes the incomplete factor that csolve uses, while aval stays the matrix being solved.
  icfac(n, s.aind, s.afac);
  std::vector<cdouble> bv;
  for (int i = 0; i < n; ++i) bv.push_back(cdouble(std::sin(1.0 + i), std::cos(2.0 * i)));
  const std::vector<cdouble> want = dense_solve(a, bv);
  CVector x(n), r(n), z(n), q(n);
  CVector b = to_vector(bv);
  x(1) = 1.0;  // the callers' starting guesses are nonzero
  Notices notes;
  const SolveResult res = csolve(n, s.aval, s.afac, s.aind, x, r, b, z, q, 1.0e-6f, notes);
  EXPECT_TRUE(res.converged);
  // The bound allows two updates beyond the 12 unknowns of the 3 by 4 grid.
  EXPECT_LT(res.updates, n + 2);
  EXPECT_TRUE(notes.empty());
  double scale = 0.0;
  for (const cdouble& w : want) scale = std::max(scale, std::abs(w));
  for (int i = 1; i <= n; ++i) {
    // Errors are divided by the largest solution entry, so the 1e-6 bound does not depend on the
    // solution's scale.
    EXPECT_NEAR(std::abs(x(i) - want[std::size_t(i - 1)]) / scale, 0.0, 1e-6) << i;
  }
}

TEST(Csolve, ZeroGuessAndExactGuessNeedNoDivisionByZero) {
  const Dense a = grid_matrix();
  const int n = int(a.size());
  SystemMatrix s = store_upper(a);
  icfac(n, s.aind, s.afac);
  std::vector<cdouble> bv(std::size_t(n), cdouble(1.0, 0.0));
  const std::vector<cdouble> want = dense_solve(a, bv);
  CVector r(n), z(n), q(n);
  Notices notes;
  // Zero starting guess: the first relative step is infinite, not NaN.
  CVector x(n);
  CVector b = to_vector(bv);
  SolveResult res = csolve(n, s.aval, s.afac, s.aind, x, r, b, z, q, 1.0e-6f, notes);
  EXPECT_TRUE(res.converged);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(std::abs(x(i) - want[std::size_t(i - 1)]), 0.0, 1e-5);
  // Zero right-hand side and zero guess: the guess is the exact solution.
  CVector x0(n), b0(n);
  res = csolve(n, s.aval, s.afac, s.aind, x0, r, b0, z, q, 1.0e-6f, notes);
  EXPECT_TRUE(res.converged);
  // A zero starting residual ends the solve before any update is made.
  EXPECT_EQ(res.updates, 0);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(x0(i), cdouble(0.0));
  EXPECT_TRUE(notes.empty());
}

TEST(Csolve, ReportsWhenTwoHundredUpdatesDoNotSuffice) {
  const Dense a = grid_matrix(30, 30);  // too large to finish exactly
  const int n = int(a.size());
  SystemMatrix s = store_upper(a);
  icfac(n, s.aind, s.afac);
  CVector x(n), r(n), z(n), q(n), b(n);
  for (int i = 1; i <= n; ++i) b(i) = cdouble(i, 1.0);
  x(1) = 1.0;
  Notices notes;
  // A negative tolerance can never be met.
  const SolveResult res = csolve(n, s.aval, s.afac, s.aind, x, r, b, z, q, -1.0f, notes);
  EXPECT_FALSE(res.converged);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, NoticeKind::NotConverged);
  // The notice carries the update cap of 200 in its field a.
  EXPECT_EQ(notes[0].a, 200);
}

TEST(Products, MismatchedOrCorruptStorageStaysInsideTheArrays) {
  // index(1) disagrees with n: a warning, and the product goes on.
  const Dense a = grid_matrix();
  const int n = int(a.size());
  SystemMatrix s = store_upper(a);
  CVector x(n, cdouble(1.0)), b(n);
  Notices notes;
  // The size implied by aind(1) = n + 2 disagrees with n - 1; the notice carries both values.
  csprsax(n - 1, x, b, s.aval, s.aind, notes);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0].kind, NoticeKind::MismatchedVector);
  EXPECT_EQ(notes[0].a, n + 2);
  EXPECT_EQ(notes[0].b, n - 1);
  // Column numbers and positions beyond the arrays are skipped.
  notes.clear();
  // aind(n+2) is the column of the first stored off-diagonal and aind(3) is the start of row 3's
  // entries; both now point far outside the arrays.
  s.aind(n + 2) = 1000000;
  s.aind(3) = 1 << 30;
  csprsax(n, x, b, s.aval, s.aind, notes);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, NoticeKind::MismatchedVector);

  Array1<float> rv(4), xr(2, 1.0f), br(2);
  Array1<int> ri(4);
  rv(1) = 2.0f;
  rv(2) = 2.0f;
  rv(4) = -1.0f;
  // With n = 2, row 1's only off-diagonal is at position 4 and row 2 has none (ri(3) = 5), so
  // position 3 goes unused.
  ri(1) = 4;
  ri(2) = 5;
  ri(3) = 5;
  ri(4) = 7;  // column 7 of a 2 x 2 matrix
  notes.clear();
  sprsax(rv, ri, xr, br, 2, notes);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, NoticeKind::MismatchedStorage);
  // Only the diagonals count: the out-of-range entry of -1 is skipped, so each row gives 2 times
  // 1.
  EXPECT_EQ(br(1), 2.0f);
  EXPECT_EQ(br(2), 2.0f);
}

TEST(VectorRoutines, StepAndDotProducts) {
  CVector x(2), p(2);
  x(1) = cdouble(3.0, 0.0);
  x(2) = cdouble(0.0, 4.0);
  p(1) = cdouble(1.0, 0.0);
  p(2) = cdouble(0.0, 0.0);
  // The step is |alpha p| / |x|, here 2.5 times 1 divided by |(3, 4i)| = 5, which gives 0.5.
  EXPECT_NEAR(cstep(2, x, cdouble(0.0, 2.5), p).real(), 0.5, 1e-15);
  EXPECT_EQ(cprod(2, x, x), cdouble(9.0 - 16.0, 0.0));  // no conjugation
  RVector a(3), b(3);
  a(1) = 1.0e8f;
  a(2) = 1.0f;
  a(3) = -1.0e8f;
  b(1) = b(2) = b(3) = 1.0f;
  EXPECT_EQ(rdot(3, a, b), 1.0f);  // double accumulation keeps the 1
  EXPECT_EQ(rstep(3, b, 2.0f, b), 2.0f);
  RVector zero(3);
  // Against a zero x, a nonzero step gives infinity and a zero step gives 0 rather than 0/0.
  EXPECT_TRUE(std::isinf(rstep(3, zero, 1.0f, b)));
  EXPECT_EQ(rstep(3, zero, 0.0f, b), 0.0f);
}

}  // namespace
}  // namespace vqn2di
