/*
 * Solves a layered earth for a plane wave. Wave numbers are found per layer, and an impedance
 * recursion from the basement upwards gives the reflection ratios RC; continuity of E at each
 * interface gives the downgoing amplitudes TC, from which the fields at any depth follow. Edge
 * layerings come from the outer element columns of the mesh. edge_response loads, solves and
 * evaluates one edge, so load_layering must precede layered_solution, which must precede
 * layered_field.
 */
#include "kf2d/numerics/layered.h"

#include <algorithm>
#include <cmath>

namespace kf2d {

namespace {

constexpr cdouble I{0.0, 1.0};
// Exponent magnitudes beyond which a decaying exponential is taken as 0
// and a layer's tanh as 1, so that thick or very conductive layers never
// overflow.
constexpr double EXP_LIMIT = 100.0;
constexpr double TANH_LIMIT = 40.0;

// Wave number sqrt(OEPS*OMU - i*OMU*c) with non-negative real part; the
// products are formed in double precision from the single-precision inputs.
cdouble wave_number(float OMU, float OEPS, double c) {
  // OMU is widened first, so both terms under the square root are formed in double.
  const double omu = OMU;
  return std::sqrt(cdouble(static_cast<double>(OEPS) * omu, -omu * c));
}

}  // namespace

FrequencyConstants frequency_constants(float freq) {
  FrequencyConstants fc;
  fc.OMEGA = freq * 6.2831855f;
  fc.OMU = fc.OMEGA * 3.1415927f * 4.0e-7f;
  fc.OEPS = fc.OMEGA * 8.85433e-12f;
  return fc;
}

void size_layered_solution(LayeredSolution& ls, int maxlay) {
  // At least one slot is always allocated. KW and RC start at index 0 for the air above the
  // surface.
  const int n = std::max(maxlay, 1);
  ls.NLAY = 0;
  ls.DL.resize({Extent{1, n}}, 0.0f);
  ls.RHOL.resize({Extent{1, n}}, 0.0f);
  ls.KW.resize({Extent{0, n}});
  ls.THK.resize({Extent{1, n}}, 0.0);
  ls.AT.resize({Extent{1, n}});
  ls.EXL.resize({Extent{1, n}});
  ls.THL.resize({Extent{1, n}});
  ls.EXL2.resize({Extent{1, n}});
  ls.RC.resize({Extent{0, n}});
  ls.TC.resize({Extent{1, n}});
}

void load_layering(const EdgeLayerings& edges, int s, LayeredSolution& ls) {
  const int nlay = edges.NLAY(s);
  // The tables only grow. A shorter layering reuses them, and entries beyond NLAY keep their old
  // values.
  if (nlay > ls.RHOL.hi()) size_layered_solution(ls, nlay);
  ls.NLAY = nlay;
  for (int i = 1; i <= nlay - 1; ++i) ls.DL(i) = edges.DL(i, s);
  for (int i = 1; i <= nlay; ++i) ls.RHOL(i) = edges.RHOL(i, s);
}

void layered_solution(float OMU, float OEPS, LayeredSolution& ls) {
  const int nlay = ls.NLAY;
  // Air is given a tiny conductivity, so its wave number comes from the same formula.
  ls.KW(0) = wave_number(OMU, OEPS, 1.0e-30);
  for (int i = 1; i <= nlay; ++i) {
    const float c = 1.0f / ls.RHOL(i);
    ls.KW(i) = wave_number(OMU, OEPS, c);
  }

  // A half-space needs no recursion: RC(0) and TC(1) follow directly from the contrast between the
  // air and layer wave numbers.
  if (nlay == 1) {
    ls.RC(0) = (ls.KW(0) - ls.KW(1)) / (ls.KW(0) + ls.KW(1));
    ls.TC(1) = 2.0 * ls.KW(0) / (ls.KW(0) + ls.KW(1));
    return;
  }

  // DL holds depths below the top, so the thicknesses are first differences: DL = 10, 30 gives THK
  // = 10, 20.
  ls.THK(1) = ls.DL(1);
  for (int i = 2; i <= nlay - 1; ++i) ls.THK(i) = ls.DL(i) - ls.DL(i - 1);

  for (int i = 1; i <= nlay - 1; ++i) {
    const double thk = ls.THK(i);
    // The real part of AT, -THK*Im KW, is the layer's decay exponent that is tested against both
    // limits.
    ls.AT(i) = cdouble(-thk * ls.KW(i).imag(), thk * ls.KW(i).real());
    const double a = ls.AT(i).real();
    ls.EXL(i) = a <= EXP_LIMIT ? std::exp(-ls.AT(i)) : cdouble(0.0, 0.0);
    // While a <= TANH_LIMIT, EXL is nonzero and 1/EXL cannot overflow. Above that limit tanh is
    // taken as 1.
    if (a <= TANH_LIMIT) {
      const cdouble inv = 1.0 / ls.EXL(i);
      ls.THL(i) = (inv - ls.EXL(i)) / (inv + ls.EXL(i));
    } else {
      ls.THL(i) = cdouble(1.0, 0.0);
    }
    ls.EXL2(i) = ls.EXL(i) * ls.EXL(i);
  }

  // Impedance from the basement upwards; RC(i) is the ratio of the upgoing
  // to the downgoing wave at the bottom of layer i.
  const double omu = OMU;
  // zb starts as the basement impedance. Each step records RC(i) at the bottom of layer i and then
  // carries zb up through that layer.
  cdouble zb = omu / ls.KW(nlay);
  for (int i = nlay - 1; i >= 1; --i) {
    const cdouble eta = omu / ls.KW(i);
    ls.RC(i) = (zb - eta) / (zb + eta);
    zb = eta * (zb + eta * ls.THL(i)) / (eta + zb * ls.THL(i));
  }

  const cdouble eta0 = omu / ls.KW(0);
  // The field at the top of layer 1 is TC(1)*(1 + EXL2(1)*RC(1)). Setting it equal to 1 + RC(0) in
  // the air, for a unit incident wave, gives RC(0).
  ls.TC(1) = (2.0 * zb / (eta0 + zb)) / (1.0 + ls.EXL2(1) * ls.RC(1));
  ls.RC(0) = ls.TC(1) * (1.0 + ls.EXL2(1) * ls.RC(1)) - 1.0;
  // TC(i) is the field at the bottom of layer i-1, EXL*(1 + RC)*TC, divided by the top factor of
  // layer i.
  for (int i = 2; i <= nlay - 1; ++i)
    ls.TC(i) = ls.EXL(i - 1) * (1.0 + ls.RC(i - 1)) * ls.TC(i - 1) / (1.0 + ls.EXL2(i) * ls.RC(i));
  // The basement has no upgoing wave, so its amplitude is simply the field at the last interface.
  ls.TC(nlay) = (1.0 + ls.RC(nlay - 1)) * ls.EXL(nlay - 1) * ls.TC(nlay - 1);
}

cdouble layered_field(const LayeredSolution& ls, float OMU, float z, int kind) {
  const double omu = OMU;
  const int nlay = ls.NLAY;
  // Above the surface the field is the unit downgoing wave plus RC(0) times its reflection. For H
  // the reflected term changes sign.
  if (z < 0.0f) {
    const cdouble p = I * ls.KW(0) * static_cast<double>(z);
    const cdouble r = ls.RC(0) * std::exp(2.0 * p);
    if (kind == E_KIND) return std::exp(-p) * (1.0 + r);
    return (ls.KW(0) / omu) * std::exp(-p) * (1.0 - r);
  }

  if (nlay == 1) {
    const cdouble p = I * ls.KW(1) * static_cast<double>(z);
    if (p.real() > EXP_LIMIT) return cdouble(0.0, 0.0);
    if (kind == E_KIND) return std::exp(-p) * ls.TC(1);
    return std::exp(-p) * ls.TC(1) * ls.KW(1) / omu;
  }

  // L is the layer containing z, and a depth exactly on an interface belongs to the upper layer:
  // DL = 10, 30 with z = 30 gives L = 2.
  int L = 1;
  for (int i = 1; i <= nlay - 1; ++i)
    if (ls.DL(i) < z) L = i + 1;
  const cdouble kw = ls.KW(L);
  const cdouble g = ls.TC(L) * kw / omu;

  if (L == nlay) {
    const float dz = z - ls.DL(nlay - 1);
    const cdouble p = I * kw * static_cast<double>(dz);
    if (p.real() > EXP_LIMIT) return cdouble(0.0, 0.0);
    return kind == E_KIND ? std::exp(-p) * ls.TC(L) : std::exp(-p) * g;
  }

  // Here q measures phase from the layer bottom, so EXL*TC*q is the downgoing wave and EXL*TC*RC/q
  // the upgoing one.
  if (ls.AT(L).real() <= TANH_LIMIT) {
    const float dz = z - ls.DL(L);
    const cdouble q = std::exp(-I * kw * static_cast<double>(dz));
    if (kind == E_KIND) return ls.EXL(L) * ls.TC(L) * (q + ls.RC(L) / q);
    return ls.EXL(L) * g * (q - ls.RC(L) / q);
  }

  // Thick layer: both waves measured from points where they are small, so
  // that no exponential overflows.
  const float top = L == 1 ? 0.0f : ls.DL(L - 1);
  const float u = z - top;
  // EXL is folded into the exponents, giving q1 = EXL*q and q2 = EXL/q: L = 1, DL(1) = 500, z =
  // 100 gives u = 100 and v = -900.
  const float v = L == 1 ? z - 2.0f * ls.DL(1) : ls.DL(L - 1) + (z - 2.0f * ls.DL(L));
  cdouble q1(0.0, 0.0);
  cdouble q2(0.0, 0.0);
  // q2 is formed only when q1 is, and only while its exponent stays above -EXP_LIMIT.
  if (-static_cast<double>(u) * kw.imag() <= EXP_LIMIT) {
    q1 = std::exp(-I * kw * static_cast<double>(u));
    if (-static_cast<double>(v) * kw.imag() >= -EXP_LIMIT) q2 = std::exp(I * kw * static_cast<double>(v));
  }
  if (kind == E_KIND) return ls.TC(L) * (q1 + ls.RC(L) * q2);
  return g * (q1 - ls.RC(L) * q2);
}

double scaled_modulus(cdouble z) {
  const double re = std::fabs(z.real());
  const double im = std::fabs(z.imag());
  const double m = std::max(re, im);
  const double n = std::min(re, im);
  if (m == 0.0) return 0.0;
  // Dividing by the larger part keeps r <= 1, so squaring never overflows where re*re + im*im
  // could.
  const double r = n / m;
  return m * std::sqrt(1.0 + r * r);
}

// Side 1 takes the first element column and its left sub-triangle 2. Side 2 takes column NODEY-1
// and its right sub-triangle 4.
int edge_column(const MeshModel& m, int s) { return s == 1 ? 1 : m.NODEY - 1; }
int outer_subtriangle(int s) { return s == 1 ? 2 : 4; }

namespace {

// One plus the deepest element row r in NSURF..NODEZ-2 whose top
// sub-triangle in column jc has code `code`; NSURF if there is none.
int below_deepest_top_code(const MeshModel& m, int jc, int code) {
  int row = m.NSURF;
  // Every row is scanned, so the deepest match decides: a code at rows NSURF..NSURF+2 gives
  // NSURF+3.
  for (int r = m.NSURF; r <= m.NODEZ - 2; ++r)
    if (m.ICODE(r, 1, jc) == code) row = r + 1;
  return row;
}

}  // namespace

void build_edge_layerings(const MeshModel& m, EdgeLayerings& edges) {
  const int maxlay = std::max(m.NODEZ - 1, 1);
  edges.ISURF.resize({Extent{1, 2}}, 0);
  edges.ISEA.resize({Extent{1, 2}}, 0);
  edges.NLAY.resize({Extent{1, 2}}, 0);
  edges.RHOL.resize({Extent{1, maxlay}, Extent{1, 2}}, 0.0f);
  edges.DL.resize({Extent{1, maxlay}, Extent{1, 2}}, 0.0f);
  for (int s = 1; s <= 2; ++s) {
    const int jc = edge_column(m, s);
    const int isurf = below_deepest_top_code(m, jc, AIR_CODE);
    edges.ISURF(s) = isurf;
    edges.ISEA(s) = below_deepest_top_code(m, jc, SEA_CODE);
    // Each element row from isurf to NODEZ-1 becomes one layer, with depths measured from node row
    // isurf: Z(isurf) = 0 and Z(isurf+1) = 50 give DL(1) = 50.
    edges.NLAY(s) = m.NODEZ - isurf;
    for (int i = 1; i <= edges.NLAY(s) - 1; ++i) edges.DL(i, s) = m.Z(isurf + i) - m.Z(isurf);
  }
  refresh_edge_resistivities(m, edges);
}

void refresh_edge_resistivities(const MeshModel& m, EdgeLayerings& edges) {
  for (int s = 1; s <= 2; ++s) {
    const int jc = edge_column(m, s);
    const int t = outer_subtriangle(s);
    for (int i = 1; i <= edges.NLAY(s); ++i)
      edges.RHOL(i, s) = 1.0f / m.SIGE(edges.ISURF(s) + i - 1, t, jc);
  }
}

EdgeResponse edge_response(const MeshModel& m, const EdgeLayerings& edges, int s,
                           const FrequencyConstants& fc, LayeredSolution& work) {
  load_layering(edges, s, work);
  layered_solution(fc.OMU, fc.OEPS, work);
  float zr = 0.0f;
  const int isurf = edges.ISURF(s);
  const int above = edges.ISEA(s) - isurf;  // sea layers above the sea floor
  // With a sea top element, the response is taken at the bottom of the sea layers. ISURF 3 and
  // ISEA 5 give two sea layers and zr = DL(2).
  if (m.ICODE(isurf, 1, edge_column(m, s)) == SEA_CODE && above >= 1 && above <= work.NLAY - 1)
    zr = work.DL(above);
  const cdouble e = layered_field(work, fc.OMU, zr, E_KIND);
  const cdouble h = layered_field(work, fc.OMU, zr, H_KIND);
  const cdouble zs = e / h;
  const double mod = scaled_modulus(zs);
  EdgeResponse r;
  // The apparent resistivity is |E/H|^2/OMU, and the phase is the impedance's argument in degrees.
  r.RHA = static_cast<float>(mod * mod / static_cast<double>(fc.OMU));
  r.PHA = static_cast<float>(std::atan2(zs.imag(), zs.real()) * RAD_TO_DEG);
  return r;
}

}  // namespace kf2d
