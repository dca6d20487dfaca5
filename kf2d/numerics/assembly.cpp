// Finite-element assembly and solution of the secondary field of one mode
// pass.
#include <algorithm>

#include "kf2d/numerics/band_solver.h"
#include "kf2d/numerics/fem_element.h"
#include "kf2d/numerics/fem_pass.h"

namespace kf2d {

namespace {

// Imaginary unit for the TM load term i·omu·d·PE.
constexpr cdouble I{0.0, 1.0};

// Sets the mode and the active mesh of the pass and sizes its tables.
void set_active_mesh(const MeshModel& m, int IDX0, int IPASS, FemPass& p) {
  p.IDX = pass_mode(IDX0, IPASS);
  const bool te = p.IDX == MODE_TE;
  // TE takes every node row from row 1, air included; TM starts at NSURF and drops the NAIR air
  // rows. For example, NODEZ 40 and NAIR 10 give NZA 40 for TE and 30 for TM.
  p.KFIRST = te ? 1 : m.NSURF;
  p.NZA = te ? m.NODEZ : m.NODEZ - m.NAIR;
  p.NN = p.NZA * m.NODEY;
  // Neighbouring columns are NZA equations apart, and element corner e4 sits NZA + 1 past e1, so
  // the stored band needs NZA + 2 rows.
  p.NB = p.NZA + 2;
  p.NRX.resize({Extent{1, m.NODEY}}, 0);
  // NRX(j) holds the equation of the node in column j that lies KTOP(j) rows below row NSURF.
  for (int j = 1; j <= m.NODEY; ++j) p.NRX(j) = equation(p, m.NSURF + m.KTOP(j), j);
}

// Adds a double-precision contribution to a single-precision entry.
inline void add_to(cfloat& entry, cdouble v) { entry = cfloat(cdouble(entry) + v); }

// Assembles element (k, j) into A and F and keeps its condensation
// coefficients.
void assemble_element(const MeshModel& m, int k, int j, FemPass& p) {
  const bool te = p.IDX == MODE_TE;
  const float omu = p.fc.OMU;
  const float oeps = p.fc.OEPS;
  const ElementGeometry g = element_geometry(m.DY(j), m.DZ(k));

  SubCoefficients a{}, b{}, q{};
  std::array<cdouble, 6> t{};  // T1..T5 (TM only)
  const cdouble psig = p.PSIG(k);
  if (te) {
    const cdouble at(0.0, -(1.0 / static_cast<double>(omu)));
    for (int s = 1; s <= 4; ++s) {
      const float sige = m.SIGE(k, s, j);
      a[s] = at;
      // TE: b is minus the complex admittivity sige + i·oeps of each sub-triangle.
      b[s] = -cdouble(sige, oeps);
      // The source is the sub-triangle's conductivity minus the reference PSIG of row k, so a
      // sub-triangle that matches the reference adds no load.
      q[s] = (static_cast<double>(sige) - psig.real()) * p.PE(k, s);
    }
  } else {
    SubCoefficients d{};
    for (int s = 1; s <= 4; ++s) {
      const float sige = m.SIGE(k, s, j);
      a[s] = inverse_admittivity(sige, oeps);
      b[s] = cdouble(0.0, -static_cast<double>(omu));
      // d vanishes when the sub-triangle's admittivity equals PSIG(k), which removes both q and
      // the T terms.
      d[s] = 1.0 - psig / cdouble(sige, oeps);
      q[s] = I * static_cast<double>(omu) * d[s] * p.PE(k, s);
    }
    // The T terms use the horizontal samples PEY and exist only for TM; in TE they stay zero and
    // the load is wc·q alone.
    const cdouble y1 = p.PEY(k, 1), y2 = p.PEY(k, 2), y3 = p.PEY(k, 3), y4 = p.PEY(k, 4);
    t[1] = d[1] * (2.0 * y1 - y2) + d[2] * y2;
    t[2] = -d[2] * y3 - d[3] * (2.0 * y4 - y3);
    t[3] = d[1] * (2.0 * y1 - y2) + d[4] * y2;
    t[4] = -d[3] * (2.0 * y4 - y3) - d[4] * y3;
    t[5] = -y2 * (2.0 * d[1] - d[2] - d[4]) - y3 * (d[2] + d[4] - 2.0 * d[3]);
  }

  const ElementMatrix e = element_matrix(g, a, b);
  std::array<cdouble, 6> gl{};
  // Each corner takes the q of the two sub-triangles that touch it; the centre (gl[5]) takes all
  // four.
  gl[1] = g.wq * t[1] + g.wc * (q[1] + q[2]);
  gl[2] = g.wq * t[2] + g.wc * (q[2] + q[3]);
  gl[3] = g.wq * t[3] + g.wc * (q[1] + q[4]);
  gl[4] = g.wq * t[4] + g.wc * (q[3] + q[4]);
  gl[5] = g.wq * t[5] + g.wc * (q[1] + q[2] + q[3] + q[4]);

  // Static condensation of the centre node.
  const cdouble r = 1.0 / e[5][5];
  std::array<cdouble, 5> cen{};
  for (int i = 1; i <= 4; ++i) {
    // cen[i] = e[i][5] / e[5][5] is kept in CEN so the eliminated centre value can be recovered
    // from the corners.
    cen[i] = e[i][5] * r;
    p.CEN(i, k, j) = cen[i];
  }
  auto kc = [&](int i, int jj) { return e[i][jj] - cen[jj] * e[i][5]; };
  const cdouble g5r = gl[5] * r;

  // Corners: e1 = (k, j), e2 = (k+1, j), e3 and e4 are the same rows one column to the right.
  const int e1 = equation(p, k, j);
  const int e2 = e1 + 1;
  const int e3 = e1 + p.NZA;
  const int e4 = e3 + 1;
  const int nza = p.NZA;
  // A(q, n) stores the coupling of equation n with n+q-1. For example, e2 to e3 is NZA - 1 ahead,
  // which is band row NZA.
  add_to(p.A(1, e1), kc(1, 1));
  add_to(p.A(2, e1), kc(1, 2));
  add_to(p.A(nza + 1, e1), kc(1, 3));
  add_to(p.A(nza + 2, e1), kc(1, 4));
  add_to(p.A(1, e2), kc(2, 2));
  add_to(p.A(nza, e2), kc(2, 3));
  add_to(p.A(nza + 1, e2), kc(2, 4));
  add_to(p.A(1, e3), kc(3, 3));
  add_to(p.A(2, e3), kc(3, 4));
  add_to(p.A(1, e4), kc(4, 4));
  const int eq[5] = {0, e1, e2, e3, e4};
  // The condensed load is gl[i] - e[i][5]·gl[5]/e[5][5].
  for (int i = 1; i <= 4; ++i) add_to(p.F(eq[i]), gl[i] - e[i][5] * g5r);
}

// Prescribes zero secondary field at node n: unit diagonal, row and column
// cleared, zero load.
void boundary_row(FemPass& p, int n) {
  p.A(1, n) = cfloat(1.0f, 0.0f);
  for (int q = 2; q <= p.NB; ++q) {
    // The band entries from n to later equations and from earlier equations to n are both cleared,
    // with bounds checks at NN and 1.
    if (n + q - 1 <= p.NN) p.A(q, n) = cfloat(0.0f, 0.0f);
    if (n - q + 1 >= 1) p.A(q, n - q + 1) = cfloat(0.0f, 0.0f);
  }
  p.F(n) = cfloat(0.0f, 0.0f);
}

}  // namespace

// With deck mode 1, pass 1 runs TE; pass 2 always runs TM; otherwise the deck mode is used
// unchanged.
int pass_mode(int IDX0, int IPASS) {
  if (IDX0 == 1 && IPASS == 1) return MODE_TE;
  if (IPASS == 2) return MODE_TM;
  return IDX0;
}

void assemble_system(const MeshModel& m, const EdgeLayerings& edges, int IDX0, int IPASS, int IF,
                     FemPass& p) {
  set_active_mesh(m, IDX0, IPASS, p);
  p.IF = IF;
  p.FREQ = m.FREQ(IF);
  p.fc = frequency_constants(p.FREQ);
  reference_sampling(m, edges, p);

  p.F.resize({Extent{1, p.NN}});
  p.A.resize({Extent{1, p.NB}, Extent{1, p.NN}});
  // The max(…, 1) keeps the CEN extents non-empty when the mesh has a single node row or column.
  p.CEN.resize({Extent{1, 4}, Extent{1, std::max(m.NODEZ - 1, 1)}, Extent{1, std::max(m.NODEY - 1, 1)}});

  for (int j = 1; j <= m.NODEY - 1; ++j)
    for (int k = p.KFIRST; k <= m.NODEZ - 1; ++k) assemble_element(m, k, j, p);

  // The fixed row is the bottom row NODEZ for TE and the surface row NSURF for TM.
  const int kb = p.IDX == MODE_TE ? m.NODEZ : m.NSURF;
  for (int j = 1; j <= m.NODEY; ++j) boundary_row(p, equation(p, kb, j));
}

void assemble_pass(const MeshModel& m, const EdgeLayerings& edges, int IDX0, int IPASS, int IF,
                   FemPass& p) {
  assemble_system(m, edges, IDX0, IPASS, IF, p);
  // After the solve, F holds the secondary field and A holds the factors.
  band_solve(p.A, p.F, p.NN, p.NB);
}

}  // namespace kf2d
