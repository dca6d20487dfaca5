#include "kf2d/numerics/band_solver.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace kf2d {

namespace {

// Two complex single values in one 16-byte vector, (re0, im0, re1, im1).
typedef float v4sf __attribute__((vector_size(16)));
typedef int v4si __attribute__((vector_size(16)));

inline v4sf load2(const cfloat* p) {
  v4sf v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store2(cfloat* p, v4sf v) { std::memcpy(static_cast<void*>(p), &v, sizeof v); }

// (im0, re0, im1, re1).
inline v4sf swap_pairs(v4sf v) {
#if defined(__clang__)
  return __builtin_shufflevector(v, v, 1, 0, 3, 2);
#else
  const v4si swap = {1, 0, 3, 2};
  return __builtin_shuffle(v, swap);
#endif
}

// y(q) = y(q) - l * x(q) for q = 0..len-1, with the complex product formed
// exactly as the scalar (re = lr*xr - li*xi, im = lr*xi + li*xr), so the
// result does not depend on how many values are handled at once.
inline void sub_scaled(cfloat* __restrict y, const cfloat* __restrict x, cfloat l, int len) {
  const v4sf lr = {l.real(), l.real(), l.real(), l.real()};
  const v4sf li = {-l.imag(), l.imag(), -l.imag(), l.imag()};
  int q = 0;
  for (; q + 4 <= len; q += 4) {
    const v4sf x0 = load2(x + q);
    const v4sf x1 = load2(x + q + 2);
    const v4sf p0 = x0 * lr + swap_pairs(x0) * li;
    const v4sf p1 = x1 * lr + swap_pairs(x1) * li;
    store2(y + q, load2(y + q) - p0);
    store2(y + q + 2, load2(y + q + 2) - p1);
  }
  for (; q < len; ++q) y[q] = y[q] - l * x[q];
}

// y(q) = (y(q) - l0 * x0(q)) - l1 * x1(q) for q = 0..len-1: sub_scaled by
// x0 and then by x1, y read and written once.
inline void sub_scaled_twice(cfloat* __restrict y, const cfloat* __restrict x0, cfloat l0,
                             const cfloat* __restrict x1, cfloat l1, int len) {
  const v4sf lr0 = {l0.real(), l0.real(), l0.real(), l0.real()};
  const v4sf li0 = {-l0.imag(), l0.imag(), -l0.imag(), l0.imag()};
  const v4sf lr1 = {l1.real(), l1.real(), l1.real(), l1.real()};
  const v4sf li1 = {-l1.imag(), l1.imag(), -l1.imag(), l1.imag()};
  int q = 0;
  for (; q + 4 <= len; q += 4) {
    const v4sf a0 = load2(x0 + q), a1 = load2(x0 + q + 2);
    const v4sf c0 = load2(x1 + q), c1 = load2(x1 + q + 2);
    v4sf y0 = load2(y + q) - (a0 * lr0 + swap_pairs(a0) * li0);
    v4sf y1 = load2(y + q + 2) - (a1 * lr0 + swap_pairs(a1) * li0);
    y0 = y0 - (c0 * lr1 + swap_pairs(c0) * li1);
    y1 = y1 - (c1 * lr1 + swap_pairs(c1) * li1);
    store2(y + q, y0);
    store2(y + q + 2, y1);
  }
  for (; q < len; ++q) {
    const cfloat t = y[q] - l0 * x0[q];
    y[q] = t - l1 * x1[q];
  }
}

// The multipliers l(b) = A(b) conj(d) / |d|^2, b = 2..w, of a pivot row
// (A(1) = d), formed as the elimination forms them.
inline void multipliers(const cfloat* row, int w, cfloat* l) {
  const cfloat d = row[0];
  const float s = d.real() * d.real() + d.imag() * d.imag();
  for (int b = 2; b <= w; ++b) {
    const cfloat t = row[b - 1] * std::conj(d);
    l[b] = cfloat(t.real() / s, t.imag() / s);
  }
}

// conj(d)/|d|^2, the reciprocal of a pivot.
inline cfloat reciprocal(cfloat d) {
  const float s = d.real() * d.real() + d.imag() * d.imag();
  return cfloat(d.real() / s, -d.imag() / s);
}

// The complex product l * x of a scalar l, given as {lr, lr, lr, lr} and
// {-li, li, -li, li}, and two values x, with the scalar's operations.
inline v4sf times(v4sf lr, v4sf li, v4sf x) { return x * lr + swap_pairs(x) * li; }

// One group of right-hand sides, columns 2*V wide (V vectors of two complex
// values, or one scalar column when V is 0):
//   y = y * s - sum_{k=0..cnt-1} l[k*ls] * x[k*xs]   (s only when given),
// the subtractions in the order of k, each column's sum held in registers
// and stored once.  Every column gets the operations of the scalar code
// y = y - l * x applied term by term, whatever V is.
template <int V>
inline void group_update(cfloat* __restrict y, const cfloat* s, const cfloat* l, std::ptrdiff_t ls,
                         const cfloat* x, std::ptrdiff_t xs, int cnt) {
  if constexpr (V == 0) {
    cfloat acc = *y;
    if (s) acc = acc * *s;
    for (int k = 0; k < cnt; ++k) acc = acc - l[k * ls] * x[k * xs];
    *y = acc;
  } else {
    v4sf acc[V];
    for (int v = 0; v < V; ++v) acc[v] = load2(y + 2 * v);
    if (s) {
      const v4sf sr = {s->real(), s->real(), s->real(), s->real()};
      const v4sf si = {-s->imag(), s->imag(), -s->imag(), s->imag()};
      for (int v = 0; v < V; ++v) acc[v] = times(sr, si, acc[v]);
    }
    for (int k = 0; k < cnt; ++k) {
      const cfloat lk = l[k * ls];
      const v4sf lr = {lk.real(), lk.real(), lk.real(), lk.real()};
      const v4sf li = {-lk.imag(), lk.imag(), -lk.imag(), lk.imag()};
      const cfloat* xk = x + k * xs;
      for (int v = 0; v < V; ++v) acc[v] = acc[v] - times(lr, li, load2(xk + 2 * v));
    }
    for (int v = 0; v < V; ++v) store2(y + 2 * v, acc[v]);
  }
}

// Columns are taken in groups of up to kGroup right-hand sides.
constexpr int kGroup = 8;

// group_update for the `width` columns from y (at most kGroup).
inline void columns_update(int width, cfloat* y, const cfloat* s, const cfloat* l, std::ptrdiff_t ls,
                           const cfloat* x, std::ptrdiff_t xs, int cnt) {
  int c = 0;
  for (; c + 8 <= width; c += 8) group_update<4>(y + c, s, l, ls, x + c, xs, cnt);
  for (; c + 2 <= width; c += 2) group_update<1>(y + c, s, l, ls, x + c, xs, cnt);
  if (c < width) group_update<0>(y + c, s, l, ls, x + c, xs, cnt);
}

// First row of each group of columns that holds a non-zero value, NN + 1
// for a group that is zero throughout.
std::vector<int> first_rows(const cfloat* x, std::ptrdiff_t ldr, int NN, int NR) {
  const int groups = (NR + kGroup - 1) / kGroup;
  std::vector<int> first(groups, NN + 1);
  int left = groups;
  for (int n = 1; n <= NN && left > 0; ++n) {
    const cfloat* xn = x + (n - 1) * ldr;
    for (int g = 0; g < groups; ++g) {
      if (first[g] <= NN) continue;
      const int end = std::min(NR, (g + 1) * kGroup);
      for (int r = g * kGroup; r < end; ++r)
        if (xn[r] != cfloat(0.0f, 0.0f)) {
          first[g] = n;
          --left;
          break;
        }
    }
  }
  return first;
}

}  // namespace

void band_solve(FArray2<cfloat>& A, FArray1<cfloat>& F, int NN, int NB) {
  assert(A.extent(0).size() >= NB && A.extent(1).size() >= NN && F.size() >= std::size_t(NN));
  const std::ptrdiff_t lda = A.extent(0).size();
  cfloat* a = A.ptr(1, 1);  // a[(p-1) + (n-1)*lda] = A(p, n)
  cfloat* f = F.ptr(1);

  // Factorisation: row n updates the rows n+1..n+w-1 below it, two pivot
  // rows at a time (each row below is read and written once for both, every
  // entry taking row n's update and then row n+1's, as one at a time).
  std::vector<cfloat> l0(NB + 2), l1(NB + 2);  // l(b), b = 2..NB + 1
  // (An odd last row has no band below it: nothing to do.)
  for (int n = 1; n + 1 <= NN; n += 2) {
    const int w0 = std::min(NB, NN - n + 1), w1 = std::min(NB, NN - n);
    cfloat* r0 = a + (n - 1) * lda;  // r0[p-1] = A(p, n)
    cfloat* r1 = r0 + lda;           // row n + 1
    multipliers(r0, w0, l0.data());
    if (w0 >= 2) sub_scaled(r1, r0 + 1, l0[2], w0 - 1);
    multipliers(r1, w1, l1.data());
    for (int m = n + 2; m <= n + std::max(w0 - 1, w1); ++m) {
      const int b0 = m - n + 1, b1 = m - n;  // row m's place in the bands of rows n and n + 1
      const int len0 = b0 <= w0 ? w0 - b0 + 1 : 0;
      const int len1 = b1 <= w1 ? w1 - b1 + 1 : 0;  // len1 >= len0
      cfloat* rowm = a + (m - 1) * lda;
      sub_scaled_twice(rowm, r0 + (b0 - 1), l0[b0], r1 + (b1 - 1), l1[b1], len0);
      sub_scaled(rowm + len0, r1 + (b1 - 1) + len0, l1[b1], len1 - len0);
    }
    for (int b = 2; b <= w0; ++b) r0[b - 1] = l0[b];
    for (int b = 2; b <= w1; ++b) r1[b - 1] = l1[b];
  }

  // Forward elimination and diagonal scaling.
  for (int n = 1; n <= NN; ++n) {
    const int w = std::min(NB, NN - n + 1);
    const cfloat* rown = a + (n - 1) * lda;
    const cfloat fn = f[n - 1];
    // f(n + q - 1) - A(q, n) * fn, q = 2..w: the same products as fn * A(q, n).
    sub_scaled(f + n, rown + 1, fn, w - 1);
    f[n - 1] = fn * reciprocal(rown[0]);
  }

  // Back substitution.
  for (int n = NN - 1; n >= 1; --n) {
    const int w = std::min(NB, NN - n + 1);
    const cfloat* rown = a + (n - 1) * lda;
    cfloat fn = f[n - 1];
    for (int q = 2; q <= w; ++q) fn = fn - rown[q - 1] * f[n + q - 2];
    f[n - 1] = fn;
  }
}

void band_solve_multi(const FArray2<cfloat>& A, FArray2<cfloat>& RHSM, int NN, int NB, int NR) {
  if (NR <= 0) return;
  assert(A.extent(0).size() >= NB && A.extent(1).size() >= NN);
  assert(RHSM.extent(0).size() >= NR && RHSM.extent(1).size() >= NN);
  const std::ptrdiff_t lda = A.extent(0).size();
  const std::ptrdiff_t ldr = RHSM.extent(0).size();
  const cfloat* a = A.ptr(1, 1);  // a[(p-1) + (n-1)*lda] = A(p, n)
  cfloat* x = RHSM.ptr(1, 1);     // x[(r-1) + (n-1)*ldr] = RHSM(r, n)
  const std::vector<int> first = first_rows(x, ldr, NN, NR);
  const int groups = static_cast<int>(first.size());

  // Forward elimination, row by row: row m takes the rows n = m-NB+1..m-1
  // above it in increasing order, y(m) - l(m, n) * y(n), as the elimination
  // by pivot rows does; l(m, n) = A(m-n+1, n) lies on a diagonal of the
  // band storage (stride lda - 1).  Above a group's first non-zero row
  // every value of the group is zero and stays zero.
  for (int m = 1; m <= NN; ++m) {
    cfloat* xm = x + (m - 1) * ldr;
    for (int g = 0; g < groups; ++g) {
      if (m <= first[g]) continue;
      const int n0 = std::max(m - NB + 1, first[g]);
      const int width = std::min(kGroup, NR - g * kGroup);
      const int c = g * kGroup;
      columns_update(width, xm + c, nullptr, a + (m - n0) + (n0 - 1) * lda, lda - 1,
                     x + (n0 - 1) * ldr + c, ldr, m - n0);
    }
  }

  // Diagonal scaling and back substitution, row by row from the last:
  // x(n) = y(n) / d(n) - sum_{q=2..w} A(q, n) * x(n + q - 1).
  for (int n = NN; n >= 1; --n) {
    const int w = std::min(NB, NN - n + 1);
    const cfloat* rown = a + (n - 1) * lda;
    const cfloat rd = reciprocal(rown[0]);
    cfloat* xn = x + (n - 1) * ldr;
    const cfloat* below = n < NN ? xn + ldr : xn;  // not read on the last row
    for (int c = 0; c < NR; c += kGroup)
      columns_update(std::min(kGroup, NR - c), xn + c, &rd, rown + 1, 1, below + c, ldr, w - 1);
  }
}

}  // namespace kf2d
