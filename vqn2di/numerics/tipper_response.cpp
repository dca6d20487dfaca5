#include "vqn2di/numerics/tipper_response.h"

namespace vqn2di {

namespace {

// Weights of the derivative at the middle of three points a, b, c spaced h1
// (a to b) and h2 (b to c), of the parabola through them.
void centred_weights(double h1, double h2, double& wa, double& wb, double& wc) {
  wa = -h2 / (h1 * (h1 + h2));
  wb = (h2 - h1) / (h1 * h2);
  wc = h1 / (h2 * (h1 + h2));
}

}  // namespace

TipperResponse tipper_response(const Grid& g, int i, int k, const CVector& e) {
  const int nrt = g.nrt();
  const double tk = g.dzt(k);
  const double tk1 = g.dzt(k + 1);
  const double alpha = tk1 / (tk + tk1);  // weight of row k at the surface point
  const double beta = tk / (tk + tk1);    // weight of row k + 1
  const double dzc = 0.5 * (tk + tk1);
  auto point = [&](int r, int c) { return (c - 1) * nrt + r; };

  // Horizontal stencil: columns and weights of dEs/dy at y(i).
  int cols[3] = {};
  double wy[3] = {};
  int ncol = 0;
  auto centre_distance = [&](int c) { return 0.5 * (double(g.dy(c)) + double(g.dy(c + 1))); };
  if (g.ny >= 3 && i > 1 && i < g.ny) {
    cols[0] = i - 1;
    cols[1] = i;
    cols[2] = i + 1;
    centred_weights(centre_distance(i - 1), centre_distance(i), wy[0], wy[1], wy[2]);
    ncol = 3;
  } else if (g.ny >= 2) {
    const int left = i > 1 ? i - 1 : i;
    const double h = centre_distance(left);
    cols[0] = left;
    cols[1] = left + 1;
    wy[0] = -1.0 / h;
    wy[1] = 1.0 / h;
    ncol = 2;
  }

  TipperResponse out;
  const cdouble hdif = e(point(k + 1, i)) - e(point(k, i));
  if (hdif == cdouble(0.0)) return out;
  cdouble dedy = 0.0;
  for (int n = 0; n < ncol; ++n)
    dedy += wy[n] * (alpha * e(point(k, cols[n])) + beta * e(point(k + 1, cols[n])));
  // T = -dzc dEs/dy / hdif.
  const cdouble f = -dzc / hdif;
  out.tzy = f * dedy;

  // dT = f d(dEs/dy) - (T / hdif) d(hdif).
  TipperDerivative& d = out.d;
  for (int n = 0; n < ncol; ++n) {
    d.u[d.count] = point(k, cols[n]);
    d.w[d.count++] = f * (wy[n] * alpha);
    d.u[d.count] = point(k + 1, cols[n]);
    d.w[d.count++] = f * (wy[n] * beta);
  }
  const cdouble th = out.tzy / hdif;
  bool placed_k = false, placed_k1 = false;
  for (int n = 0; n < d.count; ++n) {
    if (d.u[n] == point(k, i)) {
      d.w[n] += th;
      placed_k = true;
    } else if (d.u[n] == point(k + 1, i)) {
      d.w[n] -= th;
      placed_k1 = true;
    }
  }
  if (!placed_k) {
    d.u[d.count] = point(k, i);
    d.w[d.count++] = th;
  }
  if (!placed_k1) {
    d.u[d.count] = point(k + 1, i);
    d.w[d.count++] = -th;
  }
  return out;
}

}  // namespace vqn2di
