/*
 * Computes, for each receiver and free medium, the derivatives of the receiver fields U, V and W
 * by the medium's conductivity, then turns them into Jacobian rows of the pass's mode.
 * sensitivities picks the stages that NIOP needs and fills one RHSM column per receiver and stage:
 * a unit weight at the receiver node for U, or the stencil weights that functional_weights writes
 * for V and W. It solves all the columns against the already factored band matrix, and
 * element_sensitivities contracts each solution with the element-matrix derivative times the total
 * field into SU, SV or SW. IRMED is written while the V columns are built and read afterwards, and
 * rs and resp must come from receiver_responses of the same pass.
 */
#include "kf2d/numerics/sensitivities.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kf2d/numerics/band_solver.h"
#include "kf2d/numerics/fem_element.h"

namespace kf2d {

namespace {

constexpr float LN10 = 2.3025851f;

void size_tables(const PassView& pv, Sensitivities& s) {
  const int nrc = pv.m.NRC;
  const int nmed = pv.media.NMED;
  const std::array<Extent, 2> rn{Extent{1, nrc}, Extent{1, nmed}};
  s.SU.resize(rn);
  s.SV.resize(rn);
  s.SW.resize(rn);
  s.JRXY.resize(rn, 0.0f);
  s.JPXY.resize(rn, 0.0f);
  s.JKZY.resize(rn);
  s.JRYX.resize(rn, 0.0f);
  s.JPYX.resize(rn, 0.0f);
  s.JTPE.resize(rn);
  s.IRMED.resize({Extent{1, nrc}}, 0);
  s.medium_of_label = free_media_by_label(pv.media);
}

int medium_of(const Sensitivities& s, int label) {
  // Labels outside the table map to 0, which callers treat as having no free medium and skip.
  if (label < 0 || label >= static_cast<int>(s.medium_of_label.size())) return 0;
  return s.medium_of_label[label];
}

// Weights of a stencil's derivative on its nodes (see three_point_derivative).
std::array<double, 3> stencil_weights(const Stencil& st) {
  if (st.form == 2) {
    const double h = st.h1;
    return {-1.0 / h, 1.0 / h, 0.0};
  }
  if (st.form != 3) return {0.0, 0.0, 0.0};
  const float h1 = st.h1, h2 = st.h2;
  // d = h1·h2·(h1+h2). With h1 = h2 = 1: d = 2, and s = 0 gives {-1/2, 0, 1/2}, s < 0 gives {-3/2,
  // 2, -1/2}, and s > 0 gives {1/2, -2, 3/2}.
  const double d = h2 * (h1 * h1) + (h2 * h2) * h1;
  const double a = static_cast<double>(h1) * h1;
  const double b = static_cast<double>(h2) * h2;
  const double ab = 2.0 * static_cast<double>(h1) * h2;
  if (st.s == 0) return {-b / d, (b - a) / d, a / d};
  if (st.s < 0) return {(-b - ab) / d, (ab + a + b) / d, -a / d};
  return {b / d, -(ab + a + b) / d, (ab + a) / d};
}

int stencil_nodes(const Stencil& st) { return st.form == 3 ? 3 : st.form == 2 ? 2 : 0; }

// Stores (replace) or adds the stencil's weights times `factor` in column col.
void put_weights(FArray2<cfloat>& r, int col, const Stencil& st, cdouble factor, bool add) {
  const auto w = stencil_weights(st);
  for (int i = 0; i < stencil_nodes(st); ++i) {
    const cdouble v = w[i] * factor;
    // Row col of RHSM holds one functional, indexed by equation number n[i]. Replace mode writes
    // the first stencil into the column and add mode accumulates the rest.
    cfloat& e = r(col, st.n[i]);
    e = add ? cfloat(cdouble(e) + v) : cfloat(v);
  }
}

}  // namespace

void functional_weights(const PassView& pv, int ir, int col, Stage kind, Sensitivities& s) {
  const MeshModel& m = pv.m;
  const ReceiverStencil& st = pv.rs.ST(ir);
  const cdouble src = pv.rs.SRC(ir);
  const bool tm = pv.p.IDX == MODE_TM;
  if (kind == Stage::V) {
    // This mirrors V = (cos·gz - sin·duy)/src from receiver_fields. In TE, 1/src = i/OMU, which
    // matches V = BQ + (i/OMU)·duz.
    put_weights(s.RHSM, col, st.vertical, cdouble(std::cos(st.THETA)) / src, false);
    if (tm) put_weights(s.RHSM, col, st.horizontal, -cdouble(std::sin(st.THETA)) / src, true);
  } else {
    // -sin(π/2 + THETA) equals -cos(THETA). Stage W is built only in TE, where this gives the
    // weights of W = -(i/OMU)·duy.
    put_weights(s.RHSM, col, st.horizontal, -cdouble(std::sin(1.570796f + st.THETA)) / src, true);
  }
  // Consistent with stage U, which in TM weights only sea-floor receivers, a land receiver's own
  // node carries no weight.
  if (tm && st.ISEAF == -1) s.RHSM(col, st.NRX) = cfloat(0.0f, 0.0f);

  if (kind == Stage::V) {
    // Medium of the receiver element, whose conductivity divides V in TM:
    // the left sub-triangle of element column J, or the right one of column
    // J - 1 when the element to the right is air or sea or missing.  On the
    // first node column there is no column J - 1, so the left sub-triangle
    // of column 1 (the one whose conductivity divides V there) is taken.
    const int J = st.J;
    // k is clamped so that a receiver on the bottom node row still names an element row.
    const int k = std::min(st.KR, m.NODEZ - 1);
    const bool right_open =
        J == m.NODEY ||
        (J > 1 && (m.ICODE(k, 1, J) == AIR_CODE || m.ICODE(k, 1, J) == SEA_CODE));
    s.IRMED(ir) = right_open ? pv.media.MEDL(k, 4, J - 1) : pv.media.MEDL(k, 2, J);
  }
}

void element_sensitivities(const PassView& pv, Stage kind, int col0, Sensitivities& s) {
  const MeshModel& m = pv.m;
  const FemPass& p = pv.p;
  const bool te = p.IDX == MODE_TE;
  const int nrc = m.NRC;
  FArray2<cdouble>& out = kind == Stage::U ? s.SU : kind == Stage::V ? s.SV : s.SW;

  for (int j = 1; j <= m.NODEY - 1; ++j) {
    for (int k = p.KFIRST; k <= m.NODEZ - 1; ++k) {
      const int l1 = pv.media.MEDL(k, 1, j);
      const bool whole = pv.media.MEDL(k, 2, j) == l1 && pv.media.MEDL(k, 3, j) == l1 &&
                         pv.media.MEDL(k, 4, j) == l1;
      if (whole && l1 == NO_MEDIUM) continue;

      const ElementGeometry g = element_geometry(m.DY(j), m.DZ(k));
      const int e1 = equation(p, k, j);
      // The four corner equations are listed in the order of row[]: (k, j), (k+1, j), and then the
      // same two rows of the next column, reached through NZA.
      const int eq[5] = {0, e1, e1 + 1, e1 + p.NZA, e1 + p.NZA + 1};
      std::array<cdouble, 5> u{};
      const int row[5] = {0, k, k + 1, k, k + 1};
      // Total field at each corner: the secondary solution plus the reference BP of that corner's
      // node row.
      for (int i = 1; i <= 4; ++i) u[i] = cdouble(p.F(eq[i])) + p.BP(row[i]);

      // One group for an element of one medium, else one per sub-triangle.
      const int ngroups = whole ? 1 : 4;
      for (int grp = 1; grp <= ngroups; ++grp) {
        const int label = whole ? l1 : pv.media.MEDL(k, grp, j);
        if (label == NO_MEDIUM) continue;
        const int n = medium_of(s, label);
        if (n == 0) continue;

        // Only the sub-triangles of this group get coefficients. In TE the coefficient is 1; in TM
        // it is the square of inverse_admittivity of that sub-triangle.
        SubCoefficients da{}, db{};
        for (int t = 1; t <= 4; ++t) {
          if (!whole && t != grp) continue;
          if (te) {
            db[t] = cdouble(1.0, 0.0);
          } else {
            const cdouble r = inverse_admittivity(m.SIGE(k, t, j), p.fc.OEPS);
            da[t] = r * r;
          }
        }
        const ElementMatrix de = element_matrix(g, da, db);
        std::array<cdouble, 5> w{};
        for (int i = 1; i <= 4; ++i) {
          const cdouble ci = p.CEN(i, k, j);
          for (int jj = 1; jj <= 4; ++jj) {
            const cdouble cj = p.CEN(jj, k, j);
            // The centre node is eliminated through CEN, so dk is one entry of the condensed 4×4
            // derivative, and w accumulates dK·u.
            const cdouble dk = de[i][jj] - ci * de[jj][5] - cj * de[i][5] + ci * cj * de[5][5];
            w[i] += dk * u[jj];
          }
        }
        for (int ir = 1; ir <= nrc; ++ir) {
          cdouble sum(0.0, 0.0);
          // The adjoint solution of receiver ir, dotted with dK·u on the four corner equations, is
          // this element's contribution for medium n.
          for (int i = 1; i <= 4; ++i) sum += cdouble(s.RHSM(col0 + ir, eq[i])) * w[i];
          out(ir, n) += sum;
        }
      }
    }
  }

  // V's direct dependence on the conductivity of the receiver element (TM).
  if (kind == Stage::V && !te) {
    for (int ir = 1; ir <= nrc; ++ir) {
      if (s.IRMED(ir) <= 0) continue;
      const int n = medium_of(s, s.IRMED(ir));
      // V carries a factor 1/src with src = c + i·OEPS, so differentiating by c adds -V/src.
      if (n > 0) out(ir, n) -= pv.rs.V(ir) / pv.rs.SRC(ir);
    }
  }
}

void jacobian_rows(const PassView& pv, Sensitivities& s) {
  const MeshModel& m = pv.m;
  const FemPass& p = pv.p;
  const bool te = p.IDX == MODE_TE;
  const int IF = p.IF;
  const float omu = p.fc.OMU;
  const double two_omu = 2.0f / omu;
  for (int ir = 1; ir <= m.NRC; ++ir) {
    const cdouble u = pv.rs.U(ir);
    const cdouble v = pv.rs.V(ir);
    const cdouble z = te ? u / v : v / u;
    const float rhoa = te ? pv.resp.RXY(IF, ir) : pv.resp.RYX(IF, ir);
    const double rho_ln10 = rhoa * LN10;
    const cdouble ratio = cdouble(te ? pv.resp.KZY(IF, ir) : pv.resp.KTM(IF, ir));
    // t is the tangent of the impedance's argument.
    const double t = z.imag() / z.real();
    for (int n = 1; n <= pv.media.NMED; ++n) {
      // This is the quotient rule: for z = u/v, dz = (du - z·dv)/v, and the TM case is the same
      // with u and v swapped.
      const cdouble dz = te ? (s.SU(ir, n) - z * s.SV(ir, n)) / v : (s.SV(ir, n) - z * s.SU(ir, n)) / u;
      // The derivative of |z|²/OMU, which is 2·Re(conj(z)·dz)/OMU, divided by RHO·ln10 to give the
      // derivative of log10 RHO.
      const double grho = two_omu * (z.real() * dz.real() + z.imag() * dz.imag()) / rho_ln10;
      // d atan(t) = dt/(1+t²) with dt = (Im dz - t·Re dz)/Re z, converted to degrees.
      const double gphi = (dz.imag() - t * dz.real()) * (1.0 / (t * t + 1.0)) * RAD_TO_DEG / z.real();
      // Same quotient rule for the ratio W/V.
      const cdouble gr = (s.SW(ir, n) - ratio * s.SV(ir, n)) / v;
      // With σ = 10^(-m) for m = log10 resistivity, dσ/dm = -σ·ln10, which converts each
      // conductivity derivative.
      const double c = -pv.media.SIGM(n) * LN10;
      if (te) {
        s.JRXY(ir, n) = static_cast<float>(grho * c);
        s.JPXY(ir, n) = static_cast<float>(gphi * c);
        s.JKZY(ir, n) = cfloat(gr * c);
      } else {
        s.JRYX(ir, n) = static_cast<float>(grho * c);
        s.JPYX(ir, n) = static_cast<float>(gphi * c);
        s.JTPE(ir, n) = cfloat(gr * c);
      }
    }
  }
}

void sensitivities(const PassView& pv, const FArray1<int>& NIOP, Sensitivities& s) {
  size_tables(pv, s);
  s.SU.fill(cdouble(0.0, 0.0));
  s.SV.fill(cdouble(0.0, 0.0));
  s.SW.fill(cdouble(0.0, 0.0));
  const bool te = pv.p.IDX == MODE_TE;
  const int nrc = pv.m.NRC;
  auto on = [&](int i) { return NIOP(i) == 1; };

  // The stages the data subsets need.  Stage U: the solved field itself (in
  // TM only sea-floor receivers, whose field is not on the prescribed
  // surface row).
  bool any_sea = false;
  for (int ir = 1; ir <= nrc; ++ir) any_sea = any_sea || pv.rs.IRSEA(ir) == -1;
  std::vector<Stage> stages;
  // Example: TM with NIOP(3) = 1 and no sea-floor receiver selects stage V alone, so ncol = NRC.
  if ((te && (on(1) || on(2))) || (!te && (on(3) || on(4)) && any_sea)) stages.push_back(Stage::U);
  if (on(1) || on(2) || on(3) || on(4)) stages.push_back(Stage::V);
  if (te && (on(5) || on(6))) stages.push_back(Stage::W);

  // Every stage's adjoint right-hand sides side by side (stage g in the
  // columns g*NRC+1..(g+1)*NRC), solved at once: the factors are read once.
  const int ncol = static_cast<int>(stages.size()) * nrc;
  if (ncol > 0) {
    // Every column starts at zero, so the U columns of TM land receivers stay zero.
    s.RHSM.resize({Extent{1, ncol}, Extent{1, pv.p.NN}}, cfloat(0.0f, 0.0f));
    for (std::size_t g = 0; g < stages.size(); ++g) {
      const int col0 = static_cast<int>(g) * nrc;
      for (int ir = 1; ir <= nrc; ++ir) {
        if (stages[g] != Stage::U)
          functional_weights(pv, ir, col0 + ir, stages[g], s);
        else if (te || pv.rs.IRSEA(ir) == -1)
          s.RHSM(col0 + ir, pv.rs.ST(ir).NRX) = cfloat(1.0f, 0.0f);
      }
    }
    // A single call with all columns reads the band factors once.
    band_solve_multi(pv.p.A, s.RHSM, pv.p.NN, pv.p.NB, ncol);
    for (std::size_t g = 0; g < stages.size(); ++g)
      element_sensitivities(pv, stages[g], static_cast<int>(g) * nrc, s);
  }
  // When no stage is selected, this still runs on the zero-filled SU, SV and SW.
  jacobian_rows(pv, s);
}

}  // namespace kf2d
