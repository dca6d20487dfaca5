#pragma once
// Finite-difference operators of the TM and TE forward problems, their
// right-hand sides and the site responses.
//
// Time dependence exp(-i w t).  TM solves div(rho grad H) + i w mu0 H = 0 for
// H at the node rows j = 1..nz of every column (node row j is the top of
// earth row j); field point u(j,i) = (i-1) nz + j.  TE solves
// lap E + i w mu0 sigma E = 0 for E at the centres of the TE rows
// r = 1..nrt (nrt = nzt - 1, the basement row carries no field point);
// field point u(r,i) = (i-1) nrt + r.

#include <complex>

#include "vqn2di/numerics/arrays.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

// omu = 7.895671e-06 / T: the single-precision value of 2 pi mu0 over the period.
inline float omega_mu(float period) { return 7.895671E-06f / period; }

// Coefficients of one period and mode; rows = nz (TM) or nrt (TE).
struct Coefs {
  int rows = 0;
  Array2<float> ch;   // link between columns i and i+1 (rows x ny)
  Array2<float> cv;   // link between rows j and j+1 of column i
  Array2<float> ca;   // area term of node / cell
  Array1<float> cbm;  // TM: real basement impedance term of each column
  Array1<std::complex<float>> cbe;  // TE: complex basement term of each column
  Array1<float> qb;   // TE: basement admittance magnitude of each column
  float cvmax = 0.0f; // TM: largest |cv(1,i)|
};

// Half-link of node row n in column i (TM): the resistive thickness of the
// control volume around node n over the column width.
float tm_halflink(const Grid& grid, const Array2<float>& rho, int n, int i);

// Zero and compute the TM coefficients of the earth model rho.
void tmcoef(const Grid& grid, const Array2<float>& rho, float omu, Coefs& c);
// Assemble the TM matrix (aval and afac identical) with the penalty
// cvmax * 1.0e10 on node row 1 of every column.
void tmasm(const Grid& grid, const Coefs& c, SystemMatrix& a);
// Zero and compute the TE coefficients of the TE model rhote.
void tecoef(const Grid& grid, const TeResistivity& rhote, float omu, Coefs& c);
void teasm(const Grid& grid, const Coefs& c, SystemMatrix& a);

// vector(u(itop(i), i)) = (c * 1.0e10, 0) for every column, with `rows` field
// rows per column (nz for TM, nrt for TE); the row is capped at `rows`.
void setsurf(const Grid& grid, int rows, CVector& v, float c);
// vector(u(1, i)) = (c * 1.0e10, 0) for every column.
void settop(const Grid& grid, int rows, CVector& v, float c);
// TE source: vector(u(1, i)) = (dy(i), 0), a unit magnetic field above the
// top air row entered as a flux through the top face.
void te_source(const Grid& grid, CVector& v);

// TM forward system of one period: right-hand side and starting guess.
// H = 1 is imposed at node row 1 of every column, where the penalty sits
// (for a column whose surface lies below row 1 the rows above are part of
// the model, normally resistive cover, and H = 1 holds at their top).
void tm_rhs(const Grid& grid, const Coefs& c, CVector& rhs, CVector& guess);
// TE forward system: source at the top air row and a starting guess of 1 there.
void te_rhs(const Grid& grid, CVector& rhs, CVector& guess);

// Surface node row of a TM site in column i: itop(i), capped at nz.
int tm_site_row(const Grid& grid, int i);
// Row above the surface of a TE site in column i: itop(i) + nair - 1, capped
// at nrt.
int te_site_row(const Grid& grid, int i);

// The TM surface electric field is the linear functional
// esite = wk H(k,i) + wk1 H(k+1,i) of the field (wk1 = 0 when k = nz): the
// flux of the top half control volume over the column width.  The area
// term carries the factor f (1 at row 1, 0.5 below, doubled at k = nz).
struct TmFunctional {
  cdouble wk;
  cdouble wk1;
};
TmFunctional tm_functional(const Grid& grid, const Coefs& c, int i, int k);

struct SiteResponse {
  cdouble esite;               // surface electric field
  cdouble hdif;                // TE: E(k+1,i) - E(k,i)
  std::complex<float> cres;    // i esite^2 / (omu Hs^2), stored single
};

SiteResponse tmresp(const Grid& grid, int i, int k, const CVector& h, float omu,
                    const Coefs& c);
// For k < nrt the field is interpolated to the surface between the centres
// of rows k and k+1.  For a site on the basement (k = nrt) the surface field
// is the interface value of the half-cell link in series with the basement
// admittance, so that the response is the basement's own.
SiteResponse teresp(const Grid& grid, int i, int k, const CVector& e, float omu,
                    const Coefs& c);

}  // namespace vqn2di
