#pragma once
// Banded complex symmetric (not Hermitian) systems: L*D*L^T factorisation
// in natural order without pivoting, single-precision complex.
//
// A(p, n), p = 1..NB, n = 1..NN, holds the upper band: A(1, n) the diagonal
// of row n, A(p, n) the coupling of equation n with n + p - 1.  After
// band_solve A(1, n) holds the pivot d_n and A(p, n), p >= 2, the
// multiplier l(n + p - 1, n).

#include "kf2d/numerics/farray.h"
#include "kf2d/numerics/model.h"

namespace kf2d {

// Factorises A in place and solves A x = F; F holds x on return.  A must
// have at least NB rows and NN columns, F at least NN entries.
void band_solve(FArray2<cfloat>& A, FArray1<cfloat>& F, int NN, int NB);

// Solves with the factors left in A by band_solve for NR right-hand sides
// at once.  RHSM(r, n), r = 1..NR, n = 1..NN: right-hand side r stored
// with the receivers fastest; overwritten by the solutions.  Each solution
// is the one band_solve gives for its right-hand side, value for value; a
// right-hand side's leading zero rows cost nothing in the forward sweep.
void band_solve_multi(const FArray2<cfloat>& A, FArray2<cfloat>& RHSM, int NN, int NB, int NR);

}  // namespace kf2d
