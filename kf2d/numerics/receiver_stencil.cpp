// Where and how the derivatives of the secondary field are taken at a
// receiver: the slope of the surface, the side of the horizontal
// difference, land or sea floor, two-point or three-point forms.
#include <algorithm>
#include <cmath>

#include "kf2d/numerics/receivers.h"

namespace kf2d {

namespace {

// Code of sub-triangle t of element (k, j); 0 (air) outside the mesh.
int code_at(const MeshModel& m, int k, int t, int j) {
  if (k < 1 || k > m.NODEZ - 1 || j < 1 || j > m.NODEY - 1) return AIR_CODE;
  return m.ICODE(k, t, j);
}

// Air and sea count alike for the shape of the ground surface.
int ground_code(const MeshModel& m, int k, int t, int j) {
  const int c = code_at(m, k, t, j);
  return c == SEA_CODE ? AIR_CODE : c;
}

}  // namespace

cdouble three_point_derivative(cdouble ua, cdouble ub, cdouble uc, float h1, float h2, int s) {
  const float d = h2 * (h1 * h1) + (h2 * h2) * h1;
  const double h1s = h1 * h1;
  const double h2s = h2 * h2;
  const cdouble db = (h1s * (uc - ub) - h2s * (ua - ub)) / static_cast<double>(d);
  const cdouble q = (static_cast<double>(h2) * (ua - ub) + static_cast<double>(h1) * (uc - ub)) /
                    static_cast<double>(d);
  if (s < 0) return db - 2.0 * static_cast<double>(h1) * q;
  if (s > 0) return db + 2.0 * static_cast<double>(h2) * q;
  return db;
}

float surface_slope(const MeshModel& m, int J, int KR) {
  // The eight sub-triangles around the node, from the upward vertical to
  // the left and round: 0 means air or sea, anything else ground.
  const int c0 = ground_code(m, KR - 1, 4, J - 1);
  const int c1 = ground_code(m, KR - 1, 3, J - 1);
  const int c2 = ground_code(m, KR, 1, J - 1);
  const int c3 = ground_code(m, KR, 4, J - 1);
  const int c4 = ground_code(m, KR, 2, J);
  const int c5 = ground_code(m, KR, 1, J);
  const int c6 = ground_code(m, KR - 1, 3, J);
  const int c7 = ground_code(m, KR - 1, 2, J);
  const float eps = 1.0e-5f;
  const float dyl = m.DY(J - 1);
  const float dyr = m.DY(J);
  const float dzb = KR <= m.NODEZ - 1 ? m.DZ(KR) : 0.0f;

  // Left ray (horizontal, upward components).
  float a = -0.001f, b = 100.0f;
  if (KR != 1) {
    a = -eps * m.DZ(KR - 1);
    b = m.DZ(KR - 1);
    if (c0 == 0 && c1 != 0) a = -dyl;
  }
  if (c1 == 0 && c2 != 0) {
    a = -dyl;
    b = eps * dyl;
  }
  if (c2 == 0 && c3 != 0) {
    a = -dyl;
    b = -dzb;
  }
  if (c3 == 0 && c4 != 0) {
    a = -eps * dzb;
    b = -dzb;
  }

  // Right ray.
  float ar = 0.001f, br = 100.0f;
  if (KR != 1) {
    ar = eps * m.DZ(KR - 1);
    br = m.DZ(KR - 1);
    if (c7 == 0 && c6 != 0) ar = dyr;
  }
  if (c6 == 0 && c5 != 0) {
    ar = dyr;
    br = eps * dyr;
  }
  if (c5 == 0 && c4 != 0) {
    ar = dyr;
    br = -dzb;
  }
  if (c4 == 0 && c3 != 0) {
    ar = eps * dzb;
    br = -dzb;
  }
  return 0.5f * (std::atan2(a, b) + std::atan2(ar, br));
}

namespace {

// Vertical stencil: on the ground side for land receivers (end a of the
// rows KR, KR+1 below), on the sea side for sea-floor receivers (end c of
// the rows KR-2, KR-1 above).
Stencil vertical_stencil(const MeshModel& m, const FemPass& p, const ReceiverStencil& st) {
  Stencil v;
  const int KR = st.KR;
  const int J = st.J;
  const int nrx = st.NRX;
  const bool sea = st.ISEAF == 1;
  int r1, r2;  // element rows of the three-point stencil, top first
  bool rows_exist;
  if (sea) {
    r1 = KR - 2;
    r2 = KR - 1;
    rows_exist = r1 >= p.KFIRST;
  } else {
    r1 = KR;
    r2 = KR + 1;
    rows_exist = r2 <= m.NODEZ - 1;
  }

  bool three = rows_exist;
  if (three && J != m.NODEY) three = m.ICODE(r1, 2, J) == m.ICODE(r2, 2, J);
  if (three && J != 1) three = m.ICODE(r1, 4, J - 1) == m.ICODE(r2, 4, J - 1);
  if (three) {
    const int ce = edge_column(m, p.REFSIDE);
    const int other = sea ? r1 : r2;
    three = m.ICODE(st.kr, 3, ce) == m.ICODE(other, 1, ce);
  }

  if (three) {
    v.form = 3;
    v.n = sea ? std::array<int, 3>{nrx - 2, nrx - 1, nrx} : std::array<int, 3>{nrx, nrx + 1, nrx + 2};
    v.h1 = m.DZ(r1);
    v.h2 = m.DZ(r2);
    v.s = st.ISEAF;
    return v;
  }

  v.form = 2;
  if (!sea) {
    if (KR > m.NODEZ - 1) {  // no ground below: no vertical difference
      v.form = 0;
      return v;
    }
    v.n = {nrx, nrx + 1, 0};
    v.h1 = m.DZ(KR);
  } else if (KR - 2 >= p.KFIRST) {
    // Across the second element row above the receiver.
    v.n = {nrx - 2, nrx - 1, 0};
    v.h1 = m.DZ(KR - 2);
  } else {
    // Only one row of the active mesh above the receiver: across that row.
    v.n = {nrx - 1, nrx, 0};
    v.h1 = m.DZ(KR - 1);
  }
  return v;
}

// Horizontal stencil along node row KR on the side ISIDE.
Stencil horizontal_stencil(const MeshModel& m, const FemPass& p, const ReceiverStencil& st) {
  Stencil h;
  const int J = st.J;
  if (J == 1 || J == m.NODEY) return h;
  const int nrx = st.NRX;
  const int nza = p.NZA;
  const int side = st.ISIDE;
  if (side != 0) {
    const int t = st.ISEAF == 1 ? 3 : 1;
    const int near = side == 1 ? J : J - 1;
    const int far = side == 1 ? J + 1 : J - 2;
    const bool outside = far < 1 || far > m.NODEY - 1;
    if (outside || m.ICODE(st.kr, t, near) != m.ICODE(st.kr, t, far)) {
      h.form = 2;
      if (side == 1) {
        h.n = {nrx, nrx + nza, 0};
        h.h1 = m.DY(J);
      } else {
        h.n = {nrx - nza, nrx, 0};
        h.h1 = m.DY(J - 1);
      }
      return h;
    }
  }
  h.form = 3;
  h.n = {nrx + (side - 1) * nza, nrx + side * nza, nrx + (side + 1) * nza};
  h.h1 = m.DY(J - 1 + side);
  h.h2 = m.DY(J + side);
  h.s = -side;  // the receiver node: first node to the right, last to the left
  return h;
}

}  // namespace

ReceiverStencil receiver_stencil(const MeshModel& m, const FemPass& p, int J) {
  ReceiverStencil st;
  st.J = J;
  st.KR = m.NSURF + m.KTOP(J);
  st.NRX = p.NRX(J);
  const int KR = st.KR;
  const int kl = J == 1 ? AIR_CODE : code_at(m, KR, 1, J - 1);
  const int kr0 = J == m.NODEY ? AIR_CODE : code_at(m, KR, 1, J);
  const int al = KR > 1 ? code_at(m, KR - 1, 3, J - 1) : AIR_CODE;
  const int ar = KR > 1 ? code_at(m, KR - 1, 3, J) : AIR_CODE;
  st.ISIDE = 0;
  st.ISEAF = -1;
  st.THETA = 0.0f;
  if (J == 1) {
    st.ISIDE = 1;
    if (KR != 1 && ar == SEA_CODE) st.ISEAF = 1;
  } else if (J == m.NODEY) {
    st.ISIDE = -1;
    if (KR != 1 && al == SEA_CODE) st.ISEAF = 1;
  } else {
    st.THETA = surface_slope(m, J, KR);
    if (kl == AIR_CODE) st.ISIDE = 1;
    if (kr0 == AIR_CODE) st.ISIDE = -1;
    if (kl == AIR_CODE && kr0 == AIR_CODE) st.ISIDE = 0;
    if (KR != 1) {
      if (al == SEA_CODE) st.ISIDE = -1;
      if (ar == SEA_CODE) st.ISIDE = 1;
      if (al == SEA_CODE && ar == SEA_CODE) st.ISIDE = 0;
      if (al == SEA_CODE || ar == SEA_CODE) st.ISEAF = 1;
    }
  }
  if (p.IDX == MODE_TE) st.THETA = 0.0f;
  // Element row of the vertical differences; a land receiver on the bottom
  // node row (no ground below) keeps the last element row for its lookups.
  st.kr = st.ISEAF == 1 ? KR - 1 : std::min(KR, m.NODEZ - 1);
  st.vertical = vertical_stencil(m, p, st);
  st.horizontal = horizontal_stencil(m, p, st);
  return st;
}

int receiver_without_ground(const MeshModel& m) {
  for (int ir = 1; ir <= m.NRC; ++ir) {
    const int J = m.IRC(ir);
    if (J >= 1 && J <= m.NODEY && m.NSURF + m.KTOP(J) >= m.NODEZ) return ir;
  }
  return 0;
}

}  // namespace kf2d
