#include "kf2d/driver/mesh_build.h"

#include <cmath>

namespace kf2d {

namespace {

// 1 + r + r^2 + ... + r^(nair-1), evaluated by Horner's rule in single
// precision.
float geometric_sum(float r, int nair) {
  float x = 1.0f;
  for (int i = 1; i < nair; ++i) x = x * r + 1.0f;
  return x;
}

// Growth ratio q >= 1 of nair rows whose sum, in units of the first row,
// is s: bisection between 1 and s^0.25, exactly 50 halvings (the later ones
// change nothing once the interval is below a relative 1e-4).
float air_growth_ratio(float s, int nair) {
  float a = std::pow(s, 0.25f);
  float b = 1.0f;
  float q = b;
  for (int it = 0; it < 50; ++it) {
    q = (a + b) * 0.5f;
    if ((q - b) / q < 1.0e-4f) continue;
    const float fb = geometric_sum(b, nair) - s;
    const float fq = geometric_sum(q, nair) - s;
    if (fb == 0.0f || fq == 0.0f) {
      a = q;
      b = q;
    } else if ((fb / std::fabs(fb)) * (fq / std::fabs(fq)) <= 0.0f) {
      a = q;
    } else {
      b = q;
    }
  }
  return q;
}

int code_index(char c) {
  const auto pos = CODE_ALPHABET.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

// True when both indices are air, or both are sea.
bool both_air_or_sea(int a, int b) {
  return (a == AIR_CODE && b == AIR_CODE) || (a == SEA_CODE && b == SEA_CODE);
}

}  // namespace

float mesh_geometry(MeshModel& m) {
  const int ny = m.NODEY;
  m.Y(1) = 0.0f;
  for (int j = 1; j <= ny - 1; ++j) m.Y(j + 1) = m.Y(j) + m.DY(j);
  const float h = m.Y(ny) * 0.5f;
  const float y0 = m.Y(m.NREF);
  for (int j = 1; j <= ny; ++j) m.Y(j) = m.Y(j) - y0;

  if (m.NAIR <= 0) return 1.0f;
  const float s = h / m.DZ(m.NSURF);
  const float q = air_growth_ratio(s, m.NAIR);
  m.DZ(m.NAIR) = m.DZ(m.NSURF);
  for (int k = m.NAIR - 1; k >= 1; --k) m.DZ(k) = m.DZ(k + 1) * q;
  for (int j = 1; j <= ny - 1; ++j)
    for (int t = 1; t <= 4; ++t)
      for (int k = 1; k <= m.NAIR; ++k) m.CODE(k, t, j) = CODE_ALPHABET[AIR_CODE];
  return q;
}

std::optional<UnsetCode> code_table(MeshModel& m) {
  const int ny = m.NODEY;
  const int nz = m.NODEZ;
  for (int j = 1; j <= ny - 1; ++j)
    for (int t = 1; t <= 4; ++t)
      for (int k = 1; k <= nz - 1; ++k) {
        const int idx = code_index(m.CODE(k, t, j));
        if (idx >= 0) m.ICODE(k, t, j) = idx;
      }

  m.RES(AIR_CODE) = SIGAIR;
  for (int i = 1; i <= m.NRES; ++i) m.RES(i) = 1.0f / m.RES(i);
  m.RES(SEA_CODE) = SIGSEA;

  std::optional<UnsetCode> unset;
  for (int k = 1; k <= nz - 1; ++k)
    for (int j = 1; j <= ny - 1; ++j)
      for (int t = 1; t <= 4; ++t) {
        const int idx = m.ICODE(k, t, j);
        m.SIGE(k, t, j) = m.RES(idx);
        if (!unset && idx > m.NRES && idx != SEA_CODE)
          unset = UnsetCode{k, t, j, m.CODE(k, t, j), idx};
      }

  m.Z(m.NSURF) = 0.0f;
  for (int k = m.NSURF; k <= nz - 1; ++k) m.Z(k + 1) = m.Z(k) + m.DZ(k);
  for (int k = m.NAIR; k >= 1; --k) m.Z(k) = m.Z(k + 1) - m.DZ(k);

  for (int j = 2; j <= ny - 1; ++j) {
    int count = 0;
    for (int k = m.NSURF; k <= nz - 1; ++k) {
      if (!both_air_or_sea(m.ICODE(k, 4, j - 1), m.ICODE(k, 2, j))) break;
      ++count;
    }
    m.KTOP(j) = count;
  }
  if (ny >= 2) {
    m.KTOP(1) = m.KTOP(2);
    m.KTOP(ny) = m.KTOP(ny - 1);
  }
  return unset;
}

}  // namespace kf2d
