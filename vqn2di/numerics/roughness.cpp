/*
 * Builds the roughness matrix in row-indexed sparse storage, applies it once or twice, and solves
 * the preconditioner system by conjugate gradients. rbuild must run before the other two routines,
 * which read rval and rind through sprsax.
 */
#include "vqn2di/numerics/roughness.h"

#include "vqn2di/numerics/settings.h"

namespace vqn2di {

void rbuild(const Grid& grid, int nparam, Roughness& r) {
  const int ny = grid.ny;
  const int nz = grid.nz;
  // nparam diagonals, one header slot and at most four neighbours per cell: 5 nparam + 1.
  r.rval.assign(5 * nparam + 1, 0.0f);
  r.rind.assign(5 * nparam + 1, 0);
  r.rind(1) = nparam + 2;
  // pos starts one below nparam + 2, so the first link lands where rind(1) says row 1 begins.
  int pos = nparam + 1;
  int k = 0;
  for (int i = 1; i <= ny; ++i) {
    const int top = grid.itop(i);
    // Cells are numbered column by column, from itop(i) down to nz.
    for (int j = top; j <= nz; ++j) {
      ++k;
      if (k > nparam) return;  // nparam disagrees with itop: stop filling
      float diag = 0.0f;
      auto link = [&](int l) {
        ++pos;
        r.rval(pos) = -1.0f;
        r.rind(pos) = l;
        diag += 1.0f;
      };
      // This is the same j in column i - 1, whatever that column's top. For example, nz = 10, top
      // = 3 and k = 20 give 12.
      if (i >= 2 && j >= grid.itop(i - 1)) link(k + top - nz - 1);
      if (j > top) link(k - 1);
      if (j < nz) link(k + 1);
      if (i < ny && j >= grid.itop(i + 1)) link(k + nz - grid.itop(i + 1) + 1);
      // The diagonal counts the links, so every row sums to zero.
      r.rval(k) = diag;
      // rind(k + 1) is one past the last entry of row k.
      r.rind(k + 1) = pos + 1;
    }
  }
}

void apply_roughness(char norm, const Roughness& r, int nparam, const RVector& x,
                     RVector& y, RVector& work, Notices& notes) {
  if (gradient_norm(norm)) {
    sprsax(r.rval, r.rind, x, y, nparam, notes);
  } else {
    sprsax(r.rval, r.rind, x, work, nparam, notes);
    sprsax(r.rval, r.rind, work, y, nparam, notes);
  }
}

PcsolveResult pcsolve(int nparam, const Roughness& rough, RVector& x, RVector& r, RVector& b,
                      RVector& w1, RVector& w2, float tol, float c1, float c2,
                      const RVector& fix, float c3, Notices& notes) {
  constexpr int kMaxUpdates = 200;
  const int n = nparam;
  PcsolveResult result;
  RVector& p = b;  // the right-hand side array becomes the search direction
  zero_fill(n, x);
  // With x = 0 the residual starts equal to b.
  rmix(n, 1.0f, b, 0.0f, b, r);
  float rho = rdot(n, r, r);
  float e = 0.0f;
  for (int it = 0;; ++it) {
    if (it == kMaxUpdates) {
      notes.push_back({NoticeKind::NotConverged, kMaxUpdates});
      return result;
    }
    // e is still 0 before the step of iteration 1 sets it, so the tolerance test waits until it >=
    // 2.
    if (it >= 2 && e <= tol) {
      result.converged = true;
      return result;
    }
    sprsax(rough.rval, rough.rind, p, w1, n, notes);   // t = R p
    sprsax(rough.rval, rough.rind, w1, w2, n, notes);  // u = R t
    // w1 = (c2 + c3 fix) p + c1 R R p.
    for (int k = 1; k <= n; ++k) w1(k) = p(k) * (c2 + c3 * fix(k)) + c1 * w2(k);  // q
    const float pq = rdot(n, p, w1);
    if (pq == 0.0f) {  // the residual vanished (or M is singular along p)
      result.converged = (rho == 0.0f);
      return result;
    }
    const float alpha = rho / pq;
    if (it >= 1) e = rstep(n, x, alpha, p);
    rmix(n, 1.0f, x, alpha, p, x);
    rmix(n, 1.0f, r, -alpha, w1, r);
    ++result.updates;
    const float rhoold = rho;
    rho = rdot(n, r, r);
    if (rho == 0.0f) {  // exact solution
      result.converged = true;
      return result;
    }
    // This is the Fletcher–Reeves update, p = r + beta p.
    const float beta = rho / rhoold;
    rmix(n, 1.0f, r, beta, p, p);
  }
}

}  // namespace vqn2di
