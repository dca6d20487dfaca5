#include "kf2d/numerics/band_solver.h"

#include <algorithm>
#include <cassert>
#include <cstring>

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

// conj(d)/|d|^2, the reciprocal of a pivot.
inline cfloat reciprocal(cfloat d) {
  const float s = d.real() * d.real() + d.imag() * d.imag();
  return cfloat(d.real() / s, -d.imag() / s);
}

}  // namespace

void band_solve(FArray2<cfloat>& A, FArray1<cfloat>& F, int NN, int NB) {
  assert(A.extent(0).size() >= NB && A.extent(1).size() >= NN && F.size() >= std::size_t(NN));
  const std::ptrdiff_t lda = A.extent(0).size();
  cfloat* a = A.ptr(1, 1);  // a[(p-1) + (n-1)*lda] = A(p, n)
  cfloat* f = F.ptr(1);

  // Factorisation: row n updates the rows n+1..n+w-1 below it.
  for (int n = 1; n <= NN; ++n) {
    const int w = std::min(NB, NN - n + 1);
    cfloat* rown = a + (n - 1) * lda;  // rown[p-1] = A(p, n)
    const cfloat d = rown[0];
    const float s = d.real() * d.real() + d.imag() * d.imag();
    for (int b = 2; b <= w; ++b) {
      const cfloat t = rown[b - 1] * std::conj(d);
      const cfloat l(t.real() / s, t.imag() / s);
      cfloat* rowm = a + (n + b - 2) * lda;  // row n + b - 1
      sub_scaled(rowm, rown + (b - 1), l, w - b + 1);
      rown[b - 1] = l;
    }
  }

  // Forward elimination and diagonal scaling.
  for (int n = 1; n <= NN; ++n) {
    const int w = std::min(NB, NN - n + 1);
    const cfloat* rown = a + (n - 1) * lda;
    const cfloat fn = f[n - 1];
    for (int q = 2; q <= w; ++q) f[n + q - 2] = f[n + q - 2] - rown[q - 1] * fn;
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
  const cfloat* a = A.ptr(1, 1);
  cfloat* x = RHSM.ptr(1, 1);  // x[(r-1) + (n-1)*ldr] = RHSM(r, n)

  for (int n = 1; n <= NN; ++n) {
    const int w = std::min(NB, NN - n + 1);
    const cfloat* rown = a + (n - 1) * lda;
    cfloat* xn = x + (n - 1) * ldr;
    for (int q = 2; q <= w; ++q) {
      const cfloat l = rown[q - 1];
      cfloat* xm = x + (n + q - 2) * ldr;
      for (int r = 0; r < NR; ++r) xm[r] = xm[r] - l * xn[r];
    }
    const cfloat rd = reciprocal(rown[0]);
    for (int r = 0; r < NR; ++r) xn[r] = xn[r] * rd;
  }

  for (int n = NN - 1; n >= 1; --n) {
    const int w = std::min(NB, NN - n + 1);
    const cfloat* rown = a + (n - 1) * lda;
    cfloat* xn = x + (n - 1) * ldr;
    for (int q = 2; q <= w; ++q) {
      const cfloat l = rown[q - 1];
      const cfloat* xm = x + (n + q - 2) * ldr;
      for (int r = 0; r < NR; ++r) xn[r] = xn[r] - l * xm[r];
    }
  }
}

}  // namespace kf2d
