/*
 * Applies and inverts matrices held in the row-indexed storage described in the header, with every
 * routine clipping its loops to what its arrays can hold. StoreBounds and row_range turn n and the
 * array sizes into the rows and positions that may be read, and csprsax, sprsax, icfac and icsol
 * walk the rows with them. csolve runs preconditioned conjugate gradients, using csprsax for A x
 * and icsol for the preconditioner, so afac must already hold icfac's factor of a copy of aval
 * that shares aind. The vector routines stop at the shortest of n and their arrays.
 */
#include "vqn2di/numerics/sparse.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vqn2di {

namespace {

// The part of a row-indexed store that can be addressed: rows 1..rows with
// positions 1..cap.  Entries outside are skipped by the routines below.
struct StoreBounds {
  // Last row whose diagonal and both row bounds lie inside the arrays.
  int rows;
  // Last position readable in both arrays, since a position reads its value and its column.
  int cap;
};

template <class V>
StoreBounds store_bounds(int n, const Array1<V>& value, const Array1<int>& index) {
  StoreBounds s;
  // Row i reads index(i + 1), so rows is at most index.size() - 1, and at most value.size() for
  // the diagonal. Example: n = 5, an index of size 4 and a value of size 10 give rows 3 and cap 4.
  s.rows = std::max(0, std::min(n, index.size() - 1));
  s.rows = std::min(s.rows, value.size());
  s.cap = std::min(value.size(), index.size());
  return s;
}

// First and one-past-last position of row i, clipped to the store.
inline void row_range(const int* ind, int i, int cap, int& lo, int& hi) {
  // An empty or inverted row gives lo >= hi, so loops skip it. Example: index(i) = 7, index(i + 1)
  // = 10 and cap 8 give lo 7 and hi 9, which are positions 7 and 8.
  lo = std::max(ind[i - 1], 1);
  hi = std::min(ind[i] - 1, cap) + 1;
}

}  // namespace

void csprsax(int n, const CVector& x, CVector& b, const Array1<cdouble>& aval,
             const Array1<int>& aind, Notices& notes) {
  // When the header is wrong the notice is pushed here and the closing check stays silent, so a
  // call appends at most one notice.
  const bool header_ok = aind.size() >= 1 && aind(1) == n + 2;
  if (!header_ok) {
    notes.push_back({NoticeKind::MismatchedVector, aind.size() >= 1 ? aind(1) : 0, n});
  }
  StoreBounds s = store_bounds(n, aval, aind);
  // Rows past nn are neither read nor written, and that shortfall counts as a mismatch.
  const int nn = std::min({s.rows, x.size(), b.size()});
  bool skipped = nn < n;
  const cdouble* av = aval.data();
  const int* ai = aind.data();
  const cdouble* xp = x.data();
  cdouble* bp = b.data();
  // b is zeroed first because each entry is also scattered into b(c), a row that may not have been
  // visited yet.
  for (int i = 0; i < nn; ++i) bp[i] = 0.0;
  for (int i = 1; i <= nn; ++i) {
    const cdouble xi = xp[i - 1];
    bp[i - 1] += av[i - 1] * xi;
    int lo, hi;
    row_range(ai, i, s.cap, lo, hi);
    for (int k = lo; k < hi; ++k) {
      const int c = ai[k - 1];
      // The unsigned cast turns c <= 0 into a huge value, so one compare rejects columns below 1
      // and above nn.
      if (unsigned(c - 1) >= unsigned(nn)) {
        skipped = true;
        continue;
      }
      // An upper entry A(i, c) also stands for A(c, i), so it adds to both rows.
      bp[i - 1] += av[k - 1] * xp[c - 1];
      bp[c - 1] += av[k - 1] * xi;
    }
  }
  if (skipped && header_ok) notes.push_back({NoticeKind::MismatchedVector, aind(1), n});
}

void sprsax(const Array1<float>& value, const Array1<int>& index, const RVector& x,
            RVector& b, int n, Notices& notes) {
  const bool header_ok = index.size() >= 1 && index(1) == n + 2;
  if (!header_ok) notes.push_back({NoticeKind::MismatchedStorage});
  StoreBounds s = store_bounds(n, value, index);
  const int nn = std::min({s.rows, x.size(), b.size()});
  bool skipped = nn < n;
  const float* v = value.data();
  const int* ind = index.data();
  const float* xp = x.data();
  float* bp = b.data();
  // Each row's sum is formed whole in a float and stored once, so b needs no zeroing and elements
  // past nn keep their values.
  for (int i = 1; i <= nn; ++i) {
    float sum = v[i - 1] * xp[i - 1];
    int lo, hi;
    row_range(ind, i, s.cap, lo, hi);
    for (int k = lo; k < hi; ++k) {
      const int c = ind[k - 1];
      if (unsigned(c - 1) >= unsigned(nn)) {
        skipped = true;
        continue;
      }
      sum += v[k - 1] * xp[c - 1];
    }
    bp[i - 1] = sum;
  }
  if (skipped && header_ok) notes.push_back({NoticeKind::MismatchedStorage});
}

int icfac(int n, const Array1<int>& aind, Array1<cdouble>& value) {
  StoreBounds s = store_bounds(n, value, aind);
  cdouble* v = value.data();
  const int* ai = aind.data();
  int replaced = 0;
  // Rows go in ascending order, so a row's diagonal has received any updates from earlier rows
  // before its root is taken.
  for (int i = 1; i <= s.rows; ++i) {
    // A zero root would make the divisions below infinite, so it becomes 1 and is counted.
    cdouble d = std::sqrt(v[i - 1]);
    if (d == cdouble(0.0)) {
      d = 1.0;
      ++replaced;
    }
    v[i - 1] = d;
    int lo, hi;
    row_range(ai, i, s.cap, lo, hi);
    for (int k = lo; k < hi; ++k) v[k - 1] = conj_div(v[k - 1], d);
    // Only the first two stored entries of the row update diagonals, and they use squares rather
    // than squared moduli because the matrix is complex symmetric. Columns outside 1..rows are
    // ignored.
    for (int k = lo; k < hi && k < lo + 2; ++k) {
      const int c = ai[k - 1];
      if (unsigned(c - 1) < unsigned(s.rows)) v[c - 1] -= v[k - 1] * v[k - 1];
    }
  }
  return replaced;
}

void icsol(int n, const CVector& b, CVector& x, const Array1<cdouble>& factor,
           const Array1<int>& aind) {
  StoreBounds s = store_bounds(n, factor, aind);
  const int nn = std::min({s.rows, b.size(), x.size()});
  // With no rows, the accesses to xp[0] and u[nn - 1] below would be out of range.
  if (nn < 1) return;
  const cdouble* u = factor.data();
  const int* ai = aind.data();
  const cdouble* bp = b.data();
  cdouble* xp = x.data();
  // Forward solve U^T y = b, spreading each solved value down its column.
  for (int i = 0; i < nn; ++i) xp[i] = 0.0;
  xp[0] = conj_div(bp[0], u[0]);
  for (int i = 1; i < nn; ++i) {
    int lo, hi;
    row_range(ai, i, s.cap, lo, hi);
    const cdouble xi = xp[i - 1];
    // Row i's entries are U(i, c), the column i of U^T, so once y(i) is known its products go into
    // the pending sums of later unknowns. y(i + 1) then takes b minus that sum, divided by its
    // diagonal.
    for (int k = lo; k < hi; ++k) {
      const int c = ai[k - 1];
      if (unsigned(c - 1) < unsigned(nn)) xp[c - 1] += u[k - 1] * xi;
    }
    xp[i] = conj_div(bp[i] - xp[i], u[i]);
  }
  // Backward solve U x = y.
  xp[nn - 1] = conj_div(xp[nn - 1], u[nn - 1]);
  // Rows run downward, so with upper-triangle storage each x(c) a row uses is already final.
  for (int i = nn - 1; i >= 1; --i) {
    int lo, hi;
    row_range(ai, i, s.cap, lo, hi);
    cdouble sum = xp[i - 1];
    for (int k = lo; k < hi; ++k) {
      const int c = ai[k - 1];
      if (unsigned(c - 1) < unsigned(nn)) sum -= u[k - 1] * xp[c - 1];
    }
    xp[i - 1] = conj_div(sum, u[i - 1]);
  }
}

SolveResult csolve(int n, const Array1<cdouble>& aval, const Array1<cdouble>& afac,
                   const Array1<int>& aind, CVector& x, CVector& r, CVector& b, CVector& z,
                   CVector& q, float tol, Notices& notes) {
  constexpr int kMaxUpdates = 200;
  SolveResult result;
  // p aliases b, so the residual must be formed from b before p is written.
  CVector& p = b;  // the right-hand side array becomes the search direction
  csprsax(n, x, q, aval, aind, notes);
  cmix(n, 1.0, b, -1.0, q, r);
  icsol(n, r, z, afac, aind);
  // A zero second weight makes this a copy of z into p.
  cmix(n, 1.0, z, 0.0, r, p);
  // cprod does not conjugate, which suits the complex symmetric form.
  cdouble rho = cprod(n, z, r);
  if (rho == cdouble(0.0)) {  // the starting guess solves the system
    result.converged = true;
    return result;
  }
  const double dtol = double(tol);
  // e is the relative size of the last step, |alpha p| / |x| taken before x moves.
  double e = 0.0;
  for (int it = 0;; ++it) {
    // The cap is tested before the tolerance, so on reaching 200 updates the notice is appended
    // without looking at e.
    if (it == kMaxUpdates) {
      notes.push_back({NoticeKind::NotConverged, kMaxUpdates});
      return result;
    }
    if (it >= 1 && e <= dtol) {
      result.converged = true;
      return result;
    }
    csprsax(n, p, q, aval, aind, notes);
    const cdouble pq = cprod(n, p, q);
    if (pq == cdouble(0.0)) return result;  // breakdown: keep the iterate
    const cdouble alpha = rho / pq;
    // cstep is infinite while x is zero, so the first step from a zero guess never meets the
    // tolerance.
    e = cstep(n, x, alpha, p).real();
    cmix(n, 1.0, x, alpha, p, x);
    cmix(n, 1.0, r, -alpha, q, r);
    ++result.updates;
    icsol(n, r, z, afac, aind);
    const cdouble rhoold = rho;
    rho = cprod(n, z, r);
    if (rho == cdouble(0.0)) {  // exact solution reached
      result.converged = true;
      return result;
    }
    const cdouble beta = rho / rhoold;
    cmix(n, 1.0, z, beta, p, p);
  }
}

// Each z(i) depends only on x(i) and y(i), so z may be the same array as x or y, as csolve uses
// it.
void cmix(int n, cdouble a, const CVector& x, cdouble b, const CVector& y, CVector& z) {
  const int nn = std::min({n, x.size(), y.size(), z.size()});
  const cdouble* xp = x.data();
  const cdouble* yp = y.data();
  cdouble* zp = z.data();
  for (int i = 0; i < nn; ++i) zp[i] = a * xp[i] + b * yp[i];
}

cdouble cprod(int n, const CVector& x, const CVector& y) {
  const int nn = std::min({n, x.size(), y.size()});
  const cdouble* xp = x.data();
  const cdouble* yp = y.data();
  cdouble s = 0.0;
  for (int i = 0; i < nn; ++i) s += xp[i] * yp[i];
  return s;
}

cdouble cstep(int n, const CVector& x, cdouble alpha, const CVector& p) {
  const int nn = std::min({n, x.size(), p.size()});
  const cdouble* xp = x.data();
  const cdouble* pp = p.data();
  double num = 0.0;
  double den = 0.0;
  for (int i = 0; i < nn; ++i) {
    const cdouble d = alpha * pp[i];
    num += d.real() * d.real() + d.imag() * d.imag();
    den += xp[i].real() * xp[i].real() + xp[i].imag() * xp[i].imag();
  }
  // Example: x = (3, 4) and alpha p = (0.3, 0.4) give num 0.25 and den 25, so the result is 0.1.
  // The root is of a non-negative real, so its imaginary part is 0.
  if (den == 0.0) return num == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
  return std::sqrt(cdouble(num) / cdouble(den));
}

void rmix(int n, float a, const RVector& x, float b, const RVector& y, RVector& z) {
  const int nn = std::min({n, x.size(), y.size(), z.size()});
  const float* xp = x.data();
  const float* yp = y.data();
  float* zp = z.data();
  for (int i = 0; i < nn; ++i) zp[i] = a * xp[i] + b * yp[i];
}

float rdot(int n, const RVector& x, const RVector& y) {
  const int nn = std::min({n, x.size(), y.size()});
  const float* xp = x.data();
  const float* yp = y.data();
  double s = 0.0;
  // Accumulates in double and rounds once, unlike rstep, which sums in float.
  for (int i = 0; i < nn; ++i) s += double(xp[i]) * double(yp[i]);
  return float(s);
}

float rstep(int n, const RVector& x, float alpha, const RVector& p) {
  const int nn = std::min({n, x.size(), p.size()});
  const float* xp = x.data();
  const float* pp = p.data();
  float num = 0.0f;
  float den = 0.0f;
  for (int i = 0; i < nn; ++i) {
    const float d = alpha * pp[i];
    num += d * d;
    den += xp[i] * xp[i];
  }
  if (den == 0.0f) return num == 0.0f ? 0.0f : std::numeric_limits<float>::infinity();
  return std::sqrt(num / den);
}

}  // namespace vqn2di
