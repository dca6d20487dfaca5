#pragma once
// Row-indexed sparse storage, sparse products, the incomplete Cholesky
// preconditioner and the conjugate-gradient solver for complex symmetric
// systems, and the small vector routines around them.
//
// Storage of an n x n matrix in a value array and an index array, both
// addressed from 1: value(1..n) is the diagonal, position n + 1 is unused,
// index(1) = n + 2 and the off-diagonal entries of row i occupy positions
// index(i) .. index(i+1) - 1 (value at value(pos), column at index(pos)).
// The complex variant stores the upper triangle of a complex symmetric
// (not Hermitian) matrix; the real variant stores every entry of a row.
//
// The products never read or write outside their arrays, whatever the
// storage holds: entries whose position or column is out of range are
// skipped and reported as a storage mismatch.

#include <complex>

#include "vqn2di/numerics/arrays.h"
#include "vqn2di/numerics/notices.h"

namespace vqn2di {

using cdouble = std::complex<double>;
using CVector = Array1<cdouble>;
using RVector = Array1<float>;

// Forward matrix of one period and mode: aval and its factorised copy afac
// share the index array aind.
struct SystemMatrix {
  Array1<cdouble> aval;
  Array1<cdouble> afac;
  Array1<int> aind;
};

// b = A x for the complex symmetric A stored as its upper triangle.
void csprsax(int n, const CVector& x, CVector& b, const Array1<cdouble>& aval,
             const Array1<int>& aind, Notices& notes);

// b = A x for a real matrix in general row-indexed storage, accumulated in
// single precision in the order of the positions.
void sprsax(const Array1<float>& value, const Array1<int>& index, const RVector& x,
            RVector& b, int n, Notices& notes);

// Overwrites `value` (a copy of the matrix) with its incomplete factor U
// (no fill; at most the first two upper entries of a row update later
// diagonals).  A zero pivot is replaced by 1 so that the factor stays
// invertible; the number of such replacements is returned.
int icfac(int n, const Array1<int>& aind, Array1<cdouble>& value);

// x = (U^T U)^-1 b.
void icsol(int n, const CVector& b, CVector& x, const Array1<cdouble>& factor,
           const Array1<int>& aind);

struct SolveResult {
  int updates = 0;        // iterate updates made
  bool converged = false; // the step estimate met the tolerance (or exact)
};

// Preconditioned conjugate gradients for the complex symmetric A = aval with
// M = U^T U from afac.  x holds the starting guess and receives the
// solution; b (the right-hand side) is destroyed: it serves as the search
// direction; r, z, q are work vectors.  At most 200 updates; after 200 a
// NotConverged notice is appended.  When a denominator of the iteration is
// exactly zero (an exact solution reached, a breakdown) the current iterate
// is returned.
SolveResult csolve(int n, const Array1<cdouble>& aval, const Array1<cdouble>& afac,
                   const Array1<int>& aind, CVector& x, CVector& r, CVector& b, CVector& z,
                   CVector& q, float tol, Notices& notes);

// Vector routines over elements 1..n, in index order.
void cmix(int n, cdouble a, const CVector& x, cdouble b, const CVector& y, CVector& z);
cdouble cprod(int n, const CVector& x, const CVector& y);
// ((sum |alpha p(i)|^2) / (sum |x(i)|^2))^1/2; +infinity when x is zero and
// alpha p is not (no relative change can be formed), 0 when both are zero.
cdouble cstep(int n, const CVector& x, cdouble alpha, const CVector& p);
void rmix(int n, float a, const RVector& x, float b, const RVector& y, RVector& z);
// Products and sum in double precision, result rounded to single.
float rdot(int n, const RVector& x, const RVector& y);
// ((sum (alpha p(i))^2) / (sum x(i)^2))^1/2 in single precision; +infinity
// when x is zero and alpha p is not, 0 when both are zero.
float rstep(int n, const RVector& x, float alpha, const RVector& p);

template <class T>
void zero_fill(int n, Array1<T>& v) {
  for (int i = 1; i <= n && i <= v.size(); ++i) v(i) = T{};
}

// Complex division written as multiplication by the conjugate over the
// squared modulus.
inline cdouble conj_div(cdouble num, cdouble den) {
  const double m = den.real() * den.real() + den.imag() * den.imag();
  const cdouble rcp(den.real() / m, -den.imag() / m);
  return num * rcp;
}

}  // namespace vqn2di
