/*
 * Builds the TM and TE finite-difference systems of one period. tmcoef and tecoef fill a Coefs
 * record from the grid and resistivities, and tmasm and teasm turn it into SystemMatrix's
 * row-indexed complex store: diagonals at 1..n, then each row's upper entries from n+2. The
 * right-hand-side helpers set the top penalty value or the source and the starting guess.
 * tm_functional, tmresp and teresp read a solved field back as surface fields and complex
 * responses. Coefficients must be computed before assembly and before the responses that read the
 * same Coefs.
 */
#include "vqn2di/numerics/operators.h"

#include <cmath>

namespace vqn2di {

namespace {

constexpr cdouble kI(0.0, 1.0);

// Resizes the coefficient arrays to rows x ny and zeroes all except cbe, which is only resized.
// Links the loops never set, such as ch of the last column, therefore stay 0.
void zero_coefs(const Grid& grid, int rows, Coefs& c) {
  c.rows = rows;
  c.ch.assign(rows, grid.ny, 0.0f);
  c.cv.assign(rows, grid.ny, 0.0f);
  c.ca.assign(rows, grid.ny, 0.0f);
  c.cbm.assign(grid.ny, 0.0f);
  c.cbe.assign(grid.ny);
  c.qb.assign(grid.ny, 0.0f);
  c.cvmax = 0.0f;
}

// Sizes the row-indexed store for n unknowns with at most two upper entries
// per row (reused from one period to the next).
void size_store(int n, SystemMatrix& a) {
  // Room for n diagonals, slot n+1 and at most two upper entries per row: n = 10 gives 31 slots.
  // Storage is reallocated only when this size changes.
  const int cap = 3 * n + 1;
  if (a.aval.size() != cap) {
    a.aval.assign(cap);
    a.afac.assign(cap);
    a.aind.assign(cap);
  }
}

// Sum of the links around a field point, widened to double in the order
// right, left, up, down.
double link_sum(const Coefs& c, int ny, int rows, int j, int i) {
  double d = 0.0;
  // Outer columns and rows have no link on their outer side, so their diagonals get fewer terms.
  if (i < ny) d += double(c.ch(j, i));
  if (i > 1) d += double(c.ch(j, i - 1));
  if (j > 1) d += double(c.cv(j - 1, i));
  if (j < rows) d += double(c.cv(j, i));
  return d;
}

// Appends the upper entries (down, then right) of field point u = u(j,i) and
// closes its row.
void upper_entries(const Coefs& c, int ny, int rows, int j, int i, int u, cdouble unit,
                   SystemMatrix& a, int& pos) {
  // Upper entries point down to u+1 and right to u+rows. aind(u+1) records where the next row's
  // entries begin, while the caller sets aind(1).
  if (j < rows) {
    ++pos;
    a.aval(pos) = -unit * double(c.cv(j, i));
    a.aind(pos) = u + 1;
  }
  if (i < ny) {
    ++pos;
    a.aval(pos) = -unit * double(c.ch(j, i));
    a.aind(pos) = u + rows;
  }
  a.aind(u + 1) = pos + 1;
}

}  // namespace

float tm_halflink(const Grid& grid, const Array2<float>& rho, int n, int i) {
  const int nz = grid.nz;
  // Top and bottom node rows have only the earth row below or above them. Interior nodes sum both
  // adjacent earth rows, each weighted by its thickness.
  if (n == 1) return grid.dz(1) * rho(1, i) / grid.dy(i);
  if (n == nz) return grid.dz(nz - 1) * rho(nz - 1, i) / grid.dy(i);
  return (grid.dz(n - 1) * rho(n - 1, i) + grid.dz(n) * rho(n, i)) / grid.dy(i);
}

void tmcoef(const Grid& grid, const Array2<float>& rho, float omu, Coefs& c) {
  const int ny = grid.ny;
  const int nz = grid.nz;
  zero_coefs(grid, nz, c);
  for (int i = 1; i < ny; ++i) {
    for (int j = 1; j <= nz; ++j) {
      const float a = tm_halflink(grid, rho, j, i);
      const float b = tm_halflink(grid, rho, j, i + 1);
      // Series combination of the two columns' half-links, a b/(a+b): a = b = 2 gives 1.
      c.ch(j, i) = a * b / (a + b);
    }
  }
  for (int i = 1; i <= ny; ++i) {
    for (int j = 1; j < nz; ++j) c.cv(j, i) = grid.dy(i) * rho(j, i) / grid.dz(j);
  }
  for (int i = 1; i <= ny; ++i) {
    // cvmax comes from the top links only. It scales both the row-1 penalty and the TM right-hand
    // side.
    if (std::fabs(c.cv(1, i)) > c.cvmax) c.cvmax = std::fabs(c.cv(1, i));
  }
  for (int i = 1; i <= ny; ++i) {
    const float h = 0.5f * omu * grid.dy(i);
    for (int j = 1; j <= nz; ++j) {
      float t;
      if (j == 1) {
        t = grid.dz(1);
      } else if (j == nz) {
        t = grid.dz(nz - 1);
      } else {
        t = grid.dz(j - 1) + grid.dz(j);
      }
      // Area term -(omu dy/2) times the node's vertical extent, which is one earth row at the top
      // or bottom node and two rows in between.
      c.ca(j, i) = -(h * t);
    }
    // Basement term from rho(nz, i). tmasm adds it to the bottom diagonal as (1 - i) cbm.
    c.cbm(i) = grid.dy(i) * std::sqrt(omu * rho(nz, i) * 0.5f);
  }
}

void tmasm(const Grid& grid, const Coefs& c, SystemMatrix& a) {
  const int ny = grid.ny;
  const int nz = grid.nz;
  const int n = grid.ntm();
  size_store(n, a);
  // With the right-hand side cvmax * 1e10 at row 1 (tm_rhs), this penalty drives H there to about
  // 1.
  const float ptop = c.cvmax * 1.0e10f;
  a.aind(1) = n + 2;
  int pos = n + 1;
  for (int i = 1; i <= ny; ++i) {
    for (int j = 1; j <= nz; ++j) {
      const int u = (i - 1) * nz + j;
      // TM diagonal: the link sum is the real part and the area term is the imaginary part.
      cdouble d(link_sum(c, ny, nz, j, i), double(c.ca(j, i)));
      if (j == nz) d += cdouble(1.0, -1.0) * double(c.cbm(i));
      if (j == 1) d += double(ptop);
      a.aval(u) = d;
      upper_entries(c, ny, nz, j, i, u, 1.0, a, pos);
    }
  }
  a.afac = a.aval;
}

void tecoef(const Grid& grid, const TeResistivity& rhote, float omu, Coefs& c) {
  const int ny = grid.ny;
  const int nrt = grid.nrt();
  zero_coefs(grid, nrt, c);
  for (int i = 1; i < ny; ++i) {
    for (int r = 1; r <= nrt; ++r) {
      // Series combination of the half-cell links of adjacent columns, each 2 dzt/(omu dy).
      const float a = 2.0f * (grid.dzt(r) / omu) / grid.dy(i);
      const float b = 2.0f * (grid.dzt(r) / omu) / grid.dy(i + 1);
      c.ch(r, i) = a * b / (a + b);
    }
  }
  for (int i = 1; i <= ny; ++i) {
    for (int r = 1; r < nrt; ++r) {
      const float a = 2.0f * (grid.dy(i) / omu) / grid.dzt(r);
      const float b = 2.0f * (grid.dy(i) / omu) / grid.dzt(r + 1);
      c.cv(r, i) = a * b / (a + b);
    }
    // ca is the real part of the TE diagonal. teasm puts the links in its imaginary part and
    // scales the off-diagonals by -i.
    for (int r = 1; r <= nrt; ++r) c.ca(r, i) = grid.dy(i) * grid.dzt(r) / rhote(r, i);
    const float qb = grid.dy(i) * std::sqrt(0.5f * omu / rhote(grid.nzt, i)) / omu;
    const float gb = 2.0f * grid.dy(i) / (omu * grid.dzt(nrt));
    const std::complex<float> cb(qb, -qb);
    c.qb(i) = qb;
    // cbe = i cb gb/(cb + gb): the half-cell link gb of the last field row in series with the
    // basement admittance cb = qb (1 - i).
    c.cbe(i) = std::complex<float>(0.0f, 1.0f) * cb * gb / (cb + gb);
  }
}

void teasm(const Grid& grid, const Coefs& c, SystemMatrix& a) {
  const int ny = grid.ny;
  const int nrt = grid.nrt();
  const int n = grid.nte();
  size_store(n, a);
  a.aind(1) = n + 2;
  int pos = n + 1;
  for (int i = 1; i <= ny; ++i) {
    for (int r = 1; r <= nrt; ++r) {
      const int u = (i - 1) * nrt + r;
      cdouble d(double(c.ca(r, i)), link_sum(c, ny, nrt, r, i));
      if (r == nrt) d += cdouble(c.cbe(i));
      a.aval(u) = d;
      upper_entries(c, ny, nrt, r, i, u, kI, a, pos);
    }
  }
  a.afac = a.aval;
}

void setsurf(const Grid& grid, int rows, CVector& v, float c) {
  const float value = c * 1.0e10f;
  for (int i = 1; i <= grid.ny; ++i) {
    // Surface rows past the last field row are capped, so itop = 12 with rows = 10 sets row 10.
    const int row = grid.itop(i) < rows ? grid.itop(i) : rows;
    v((i - 1) * rows + row) = cdouble(value, 0.0);
  }
}

void settop(const Grid& grid, int rows, CVector& v, float c) {
  const float value = c * 1.0e10f;
  for (int i = 1; i <= grid.ny; ++i) v((i - 1) * rows + 1) = cdouble(value, 0.0);
}

void te_source(const Grid& grid, CVector& v) {
  const int nrt = grid.nrt();
  for (int i = 1; i <= grid.ny; ++i) v((i - 1) * nrt + 1) = cdouble(grid.dy(i), 0.0);
}

void tm_rhs(const Grid& grid, const Coefs& c, CVector& rhs, CVector& guess) {
  const int n = grid.ntm();
  zero_fill(n, rhs);
  settop(grid, grid.nz, rhs, c.cvmax);
  zero_fill(n, guess);
  // The guess is 1e-10 * 1e10, which is about 1 at the top row, matching the imposed H.
  settop(grid, grid.nz, guess, 1.0e-10f);
}

void te_rhs(const Grid& grid, CVector& rhs, CVector& guess) {
  const int n = grid.nte();
  zero_fill(n, rhs);
  te_source(grid, rhs);
  zero_fill(n, guess);
  settop(grid, grid.nrt(), guess, 1.0e-10f);
}

int tm_site_row(const Grid& grid, int i) {
  const int k = grid.itop(i);
  return k < grid.nz ? k : grid.nz;
}

int te_site_row(const Grid& grid, int i) {
  // Earth row j is TE row j + nair, so this is the TE row just above earth row itop(i).
  const int k = grid.itop(i) + grid.nair - 1;
  return k < grid.nrt() ? k : grid.nrt();
}

namespace {

float area_factor(int k, int nz) {
  // Gives 1 at row 1 and 0.5 below it, doubled at nz: k = nz > 1 gives 1, and nz = 1 gives 2.
  float f = (k == 1) ? 1.0f : 0.5f;
  if (k == nz) f *= 2.0f;
  return f;
}

}  // namespace

TmFunctional tm_functional(const Grid& grid, const Coefs& c, int i, int k) {
  const double dy = grid.dy(i);
  const cdouble area = kI * double(area_factor(k, grid.nz) * c.ca(k, i));
  TmFunctional w;
  if (k < grid.nz) {
    // Chosen so that wk h(k) + wk1 h(k+1) equals tmresp's esite for the same field.
    w.wk = (double(c.cv(k, i)) + area) / dy;
    w.wk1 = -double(c.cv(k, i)) / dy;
  } else {
    w.wk = (cdouble(1.0, -1.0) * double(c.cbm(i)) + area) / dy;
    w.wk1 = 0.0;
  }
  return w;
}

SiteResponse tmresp(const Grid& grid, int i, int k, const CVector& h, float omu,
                    const Coefs& c) {
  const int nz = grid.nz;
  const int u = (i - 1) * nz + k;
  const cdouble hk = h(u);
  cdouble t1;
  if (k < nz) {
    // Flux through the vertical link below the site node, or through the basement term at k = nz.
    t1 = double(c.cv(k, i)) * (hk - h(u + 1));
  } else {
    t1 = cdouble(1.0, -1.0) * double(c.cbm(i)) * hk;
  }
  const cdouble t2 = kI * double(area_factor(k, nz) * c.ca(k, i)) * hk;
  SiteResponse s;
  s.esite = (t1 + t2) / double(grid.dy(i));
  s.hdif = 0.0;
  // The site's magnetic field is the node value hk itself.
  s.cres = std::complex<float>(kI * s.esite * s.esite / (double(omu) * hk * hk));
  return s;
}

SiteResponse teresp(const Grid& grid, int i, int k, const CVector& e, float omu,
                    const Coefs& c) {
  const int nrt = grid.nrt();
  const int u = (i - 1) * nrt + k;
  const double dy = grid.dy(i);
  SiteResponse s;
  cdouble hs;
  if (k < nrt) {
    const float tk = grid.dzt(k);
    const float tk1 = grid.dzt(k + 1);
    const float sum = tk + tk1;
    // Linear interpolation to the face between the two cell centres: tk = 1 and tk1 = 3 give 0.75
    // e(u) + 0.25 e(u+1).
    s.esite = (double(tk1) * e(u) + double(tk) * e(u + 1)) / double(sum);
    // Magnetic field from the vertical link times the field difference across the face, per unit
    // width.
    hs = kI * double(c.cv(k, i)) * (e(u) - e(u + 1)) / dy;
    s.hdif = e(u + 1) - e(u);
  } else {
    // Surface on the basement: the interface value between the half-cell
    // link gb and the basement admittance qb (1 - i).
    const double gb = double(2.0f * grid.dy(i) / (omu * grid.dzt(nrt)));
    const cdouble cb(double(c.qb(i)), -double(c.qb(i)));
    s.esite = gb * e(u) / (cb + gb);
    hs = cdouble(c.cbe(i)) * e(u) / dy;
    s.hdif = s.esite - e(u);
  }
  // Same response formula as TM, with the interpolated face field hs as the magnetic field.
  s.cres = std::complex<float>(kI * s.esite * s.esite / (double(omu) * hs * hs));
  return s;
}

}  // namespace vqn2di
