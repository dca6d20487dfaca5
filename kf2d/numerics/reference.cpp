// The reference layered field of a mode pass, sampled where the assembly
// and the receiver responses need it.
#include <array>

#include "kf2d/numerics/fem_pass.h"

namespace kf2d {

namespace {

// Layer of the reference layering at depth z: 0 in the air, otherwise 1 plus
// the number of interfaces strictly above z.
int layer_at(const LayeredSolution& ls, float z) {
  if (z < 0.0f) return 0;
  int L = 1;
  for (int i = 1; i <= ls.NLAY - 1; ++i)
    if (ls.DL(i) < z) ++L;
  return L;
}

void size_sampling(const MeshModel& m, FemPass& p) {
  const Extent rows{1, m.NODEZ};
  p.PSIG.resize({rows});
  p.PE.resize({rows, Extent{1, 4}});
  p.PEY.resize({rows, Extent{1, 4}});
  p.BP.resize({rows});
  p.BQ.resize({rows});
}

}  // namespace

void reference_sampling(const MeshModel& m, const EdgeLayerings& edges, FemPass& p) {
  const float omu = p.fc.OMU;
  const float oeps = p.fc.OEPS;
  if (p.ref.KW.empty()) size_layered_solution(p.ref, m.NODEZ);
  size_sampling(m, p);

  // The two edges: their responses are listed by the driver.
  for (int s = 1; s <= 2; ++s) p.EDGE[s] = edge_response(m, edges, s, p.fc, p.ref);

  // The reference is the edge with the more resistive top layer (left on a tie).
  p.REFSIDE = edges.RHOL(1, 1) >= edges.RHOL(1, 2) ? 1 : 2;
  LayeredSolution& ls = p.ref;
  load_layering(edges, p.REFSIDE, ls);
  layered_solution(omu, oeps, ls);
  const float z0 = m.Z(edges.ISURF(p.REFSIDE));
  const bool te = p.IDX == MODE_TE;
  auto solved = [&](float z) {
    return te ? layered_field(ls, omu, z, E_KIND) : -layered_field(ls, omu, z, H_KIND);
  };

  for (int k = p.KFIRST; k <= m.NODEZ - 1; ++k) {
    const float zt = m.Z(k) - z0;
    const float h = m.DZ(k);
    const int L = layer_at(ls, zt + 0.5f * h);
    const float c = L == 0 ? 1.0e-18f : 1.0f / ls.RHOL(L);
    p.PSIG(k) = cdouble(c, oeps);
    p.PE(k, 1) = solved(zt + h * 0.16666667f);
    p.PE(k, 2) = solved(zt + h * 0.5f);
    p.PE(k, 3) = solved(zt + h * 0.8333333f);
    p.PE(k, 4) = p.PE(k, 2);
    if (!te) {
      p.PEY(k, 1) = layered_field(ls, omu, zt, E_KIND);
      p.PEY(k, 2) = layered_field(ls, omu, zt + 0.25f * h, E_KIND);
      p.PEY(k, 3) = layered_field(ls, omu, zt + 0.75f * h, E_KIND);
      p.PEY(k, 4) = layered_field(ls, omu, zt + h, E_KIND);
    }
  }
  for (int k = p.KFIRST; k <= m.NODEZ; ++k) {
    const float z = m.Z(k) - z0;
    const cdouble e = layered_field(ls, omu, z, E_KIND);
    const cdouble h = layered_field(ls, omu, z, H_KIND);
    p.BP(k) = te ? e : -h;
    p.BQ(k) = te ? h : e;
  }
}

}  // namespace kf2d
