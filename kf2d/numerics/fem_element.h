#pragma once
// The rectangular element of the finite-element mesh: four linear
// sub-triangles meeting at the centre node (t = 1 top, 2 left, 3 bottom,
// 4 right; local nodes 1 top-left, 2 bottom-left, 3 top-right,
// 4 bottom-right, 5 centre).  Shared by the assembly and the sensitivities.

#include <array>

#include "kf2d/numerics/model.h"

namespace kf2d {

// Geometry factors of an element of width a and height b, formed in single
// precision and widened: cy = b/(2a), cz = a/(2b), m = ab/48 (mass unit),
// wq = a/4, wc = 4m (a sub-triangle's area over 3).
struct ElementGeometry {
  double cy = 0.0, cz = 0.0, m = 0.0, wq = 0.0, wc = 0.0;
};

inline ElementGeometry element_geometry(float a, float b) {
  const float cy = b * (1.0f / (2.0f * a));
  const float cz = a / (2.0f * b);
  const float m = b * a * (1.0f / 48.0f);
  const float wq = a * 0.25f;
  ElementGeometry g;
  g.cy = cy;
  g.cz = cz;
  g.m = m;
  g.wq = wq;
  g.wc = 4.0 * g.m;
  return g;
}

// Symmetric 5x5 element matrix, 1-based: E[i][j] for 1 <= i, j <= 5.
using ElementMatrix = std::array<std::array<cdouble, 6>, 6>;
// Per sub-triangle coefficients, 1-based: c[1..4].
using SubCoefficients = std::array<cdouble, 5>;

// Sum over the sub-triangles of b_t times the linear-triangle mass matrix
// minus a_t times the linear-triangle stiffness matrix.
inline ElementMatrix element_matrix(const ElementGeometry& g, const SubCoefficients& a,
                                    const SubCoefficients& b) {
  const double m = g.m, cy = g.cy, cz = g.cz;
  const double hs = 0.5 * (cy + cz);
  const double hd = 0.5 * (cy - cz);
  ElementMatrix e{};
  e[1][1] = 2.0 * m * (b[1] + b[2]) - hs * (a[1] + a[2]);
  e[2][2] = 2.0 * m * (b[2] + b[3]) - hs * (a[2] + a[3]);
  e[3][3] = 2.0 * m * (b[1] + b[4]) - hs * (a[1] + a[4]);
  e[4][4] = 2.0 * m * (b[3] + b[4]) - hs * (a[3] + a[4]);
  e[1][2] = m * b[2] - hd * a[2];
  e[1][3] = m * b[1] + hd * a[1];
  e[2][4] = m * b[3] + hd * a[3];
  e[3][4] = m * b[4] - hd * a[4];
  e[1][4] = cdouble(0.0, 0.0);
  e[2][3] = cdouble(0.0, 0.0);
  e[1][5] = m * (b[1] + b[2]) + cy * a[2] + cz * a[1];
  e[2][5] = m * (b[2] + b[3]) + cy * a[2] + cz * a[3];
  e[3][5] = m * (b[1] + b[4]) + cy * a[4] + cz * a[1];
  e[4][5] = m * (b[3] + b[4]) + cy * a[4] + cz * a[3];
  e[5][5] = 2.0 * (m * (b[1] + b[2] + b[3] + b[4]) - cz * (a[1] + a[3]) - cy * (a[2] + a[4]));
  for (int i = 1; i <= 5; ++i)
    for (int j = i + 1; j <= 5; ++j) e[j][i] = e[i][j];
  return e;
}

// 1/(s + i*oeps) formed as the conjugate over the squared modulus.
inline cdouble inverse_admittivity(float sige, float oeps) {
  const double s = sige;
  const double e = oeps;
  const double d = s * s + e * e;
  return cdouble(s / d, -e / d);
}

}  // namespace kf2d
