/*
 * Builds and solves the damped normal equations of the inversion. For each pass, pass_rows turns
 * the sensitivities of the used data into error-weighted rows and their residual products.
 * accumulate_normal adds these to GNM, which is reset at the first pass and measured into GNORM at
 * the last. damped_step then adds the damping to the diagonal, and normal_solve factors and solves
 * the band system in place, leaving the step in column 0.
 */
#include "kf2d/numerics/normal_equations.h"

#include <cmath>
#include <vector>

namespace kf2d {

namespace {

// Two doubles per 16-byte GCC vector; loads and stores through memcpy need no alignment.
typedef double v2df __attribute__((vector_size(16)));

// y(q) = y(q) - l * x(q), q = 0..len-1 (two at a time; the same products
// and differences as one at a time).
inline void sub_scaled(double* __restrict y, const double* __restrict x, double l, int len) {
  const v2df lv = {l, l};
  int q = 0;
  for (; q + 2 <= len; q += 2) {
    v2df xv, yv;
    __builtin_memcpy(&xv, x + q, sizeof xv);
    __builtin_memcpy(&yv, y + q, sizeof yv);
    yv = yv - lv * xv;
    __builtin_memcpy(y + q, &yv, sizeof yv);
  }
  for (; q < len; ++q) y[q] = y[q] - l * x[q];
}

// Visits the rows of a pass in the residual order: for each used datum,
// f(jacobian value, error).  TE: subsets 1, 2, 5, 6; TM: 3, 4.
template <class F>
void for_each_row(const PassIndex& pi, const InversionControl& ctl, const ObservedData& obs,
                  const Sensitivities* s, int n, F&& f) {
  const int IF = pi.IF;
  auto group = [&](int subset, const FArray2<float>& err, auto value) {
    if (ctl.NIOP(subset) != 1) return;
    for (int ir = 1; ir <= obs.NSD; ++ir)
      if (err(IF, ir) < ctl.ERRMAX(subset)) f(s ? value(ir) : 0.0f, err(IF, ir));
  };
  if (pi.IDX == 2) {
    group(1, obs.SRXY, [&](int ir) { return s->JRXY(ir, n); });
    group(2, obs.SPXY, [&](int ir) { return s->JPXY(ir, n); });
    // Both tipper parts share the SKZY error, so each used tipper datum gives two rows.
    group(5, obs.SKZY, [&](int ir) { return s->JKZY(ir, n).real(); });
    group(6, obs.SKZY, [&](int ir) { return s->JKZY(ir, n).imag(); });
  } else {
    group(3, obs.SRYX, [&](int ir) { return s->JRYX(ir, n); });
    group(4, obs.SPYX, [&](int ir) { return s->JPYX(ir, n); });
  }
}

}  // namespace

int pass_row_count(const PassIndex& pi, const InversionControl& ctl, const ObservedData& obs) {
  int count = 0;
  for_each_row(pi, ctl, obs, nullptr, 0, [&](float, float) { ++count; });
  return count;
}

bool accumulate_normal(const PassIndex& pi, const Sensitivities& s, const InversionControl& ctl,
                       const ObservedData& obs, std::span<const double> RESID, NormalEquations& ne,
                       NormalWork& work) {
  // The check comes before the reset, so a mismatched RESID leaves GNM untouched.
  if (!pass_rows(pi, s, ctl, obs, RESID, ne.NMED, work.rows)) return false;
  if (pi.IF == 1 && pi.IPASS == 1) ne.GNM.fill(0.0);
  for (int m = 1; m <= ne.NMED; ++m) add_column_products(work.rows, m, ne);
  if (pi.IF == pi.NFREQ && pi.IPASS == pi.NPASS) take_gnorm(ne);
  add_right_hand_side(work.rows, ne);
  return true;
}

bool pass_rows(const PassIndex& pi, const Sensitivities& s, const InversionControl& ctl,
               const ObservedData& obs, std::span<const double> RESID, int NMED, PassRows& rows) {
  const int nmed = NMED;
  const int ndp = pass_row_count(pi, ctl, obs);
  if (ndp != static_cast<int>(RESID.size())) return false;
  rows.ndp = ndp;
  if (ndp > 0) {
    // WJ is reallocated only when the pass's shape changes.
    if (rows.WJ.extent(0).size() != ndp || rows.WJ.extent(1).size() != nmed)
      rows.WJ.resize({Extent{1, ndp}, Extent{1, nmed}});
    for (int n = 1; n <= nmed; ++n) {
      int r = 0;
      for_each_row(pi, ctl, obs, &s, n, [&](float j, float err) {
        rows.WJ(++r, n) = static_cast<double>(j) / static_cast<double>(err);
      });
    }
  }
  rows.RHS.assign(static_cast<size_t>(nmed > 0 ? nmed : 0), 0.0f);
  for (int n = 1; n <= nmed; ++n) {
    float sum = 0.0f;
    for (int r = 1; r <= ndp; ++r)
      sum = static_cast<float>(static_cast<double>(sum) + rows.WJ(r, n) * RESID[r - 1]);
    rows.RHS[static_cast<size_t>(n - 1)] = sum;
  }
  return true;
}

void add_column_products(const PassRows& rows, int m, NormalEquations& ne) {
  const int ndp = rows.ndp;
  if (ndp <= 0) return;
  // Columns are contiguous, so each entry is the dot product of WJ columns m and n; g[0] is the
  // diagonal.
  const double* wm = rows.WJ.ptr(1, m);
  double* g = ne.GNM.ptr(1, m);  // g[n - m] = GNM(n - m + 1, m)
  for (int n = m; n <= ne.NMED; ++n) {
    const double* wn = rows.WJ.ptr(1, n);
    double sum = 0.0;
    for (int r = 0; r < ndp; ++r) sum += wm[r] * wn[r];
    g[n - m] += sum;
  }
}

void add_right_hand_side(const PassRows& rows, NormalEquations& ne) {
  for (int n = 1; n <= ne.NMED; ++n) ne.GNM(n, 0) += rows.RHS[static_cast<size_t>(n - 1)];
}

void take_gnorm(NormalEquations& ne) {
  const int nmed = ne.NMED;
  double sq = 0.0;
  for (int n = 1; n <= nmed; ++n)
    for (int p = 1; p <= nmed - n + 1; ++p) sq += ne.GNM(p, n) * ne.GNM(p, n);
  ne.GNORM = static_cast<float>(std::sqrt(sq));
}

void damped_step(float FMRQ, float DAMP, const FArray1<float>& WF, NormalEquations& ne) {
  const int nmed = ne.NMED;
  // FMRQ 1, DAMP 0, GNORM 10 and NMED 5 give c = 2; a WF of 0.5 then adds 1 to the diagonal GNM(1,
  // n).
  const float c = (FMRQ + DAMP) * ne.GNORM * (1.0f / static_cast<float>(nmed));
  std::vector<double> x(nmed);
  for (int n = 1; n <= nmed; ++n) {
    ne.WD(n) = c * WF(n);
    ne.GNM(1, n) += ne.WD(n);
    x[n - 1] = ne.GNM(n, 0);
  }
  normal_solve(ne.GNM, x, nmed);
  for (int n = 1; n <= nmed; ++n) ne.GNM(n, 0) = x[n - 1];
}

void normal_solve(FArray2<double>& GNM, std::span<double> x, int N) {
  for (int n = 1; n <= N; ++n) {
    double* rown = GNM.ptr(1, n);  // rown[p - 1] = GNM(p, n)
    const double d = rown[0];
    for (int b = 2; b <= N - n + 1; ++b) {
      // l is entry (n, n+b-1) over pivot d. Row n+b-1 loses l times row n's tail before l is
      // stored, so that tail is still unscaled when used.
      const double l = rown[b - 1] / d;
      sub_scaled(GNM.ptr(1, n + b - 1), rown + (b - 1), l, N - n - b + 2);
      rown[b - 1] = l;
    }
  }
  // Forward pass with L: each x_n, already final, updates the later entries and is then divided by
  // its pivot.
  for (int n = 1; n <= N; ++n) {
    const double* rown = GNM.ptr(1, n);
    const double xn = x[n - 1];
    for (int q = 2; q <= N - n + 1; ++q) x[n + q - 2] -= rown[q - 1] * xn;
    // The pivot's reciprocal is rounded to single precision before the multiply.
    const double r = static_cast<float>(1.0 / rown[0]);
    x[n - 1] = xn * r;
  }
  // Back substitution runs from N-1 down; x_N is already final after the forward pass.
  for (int n = N - 1; n >= 1; --n) {
    const double* rown = GNM.ptr(1, n);
    double xn = x[n - 1];
    for (int q = 2; q <= N - n + 1; ++q) xn -= rown[q - 1] * x[n + q - 2];
    x[n - 1] = xn;
  }
}

}  // namespace kf2d
