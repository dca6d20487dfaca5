#pragma once
// Builds kf2d models in memory the way the driver does from a deck (air
// rows, kilometres to metres, geometry, code table, edge layerings), for
// the tests and the benchmarks.

#include <functional>
#include <vector>

#include "kf2d/driver/mesh_build.h"
#include "kf2d/numerics/forward.h"
#include "kf2d/numerics/layered.h"
#include "kf2d/numerics/model.h"

namespace kf2d::test {

// Code of sub-triangle t of the element whose centre lies yc metres right
// of the mesh's left edge and zc metres below the surface.
using CodeFunction = std::function<char(double yc, double zc, int t)>;

struct TestDeck {
  int idx = 1;
  std::vector<float> dy_km;   // element column widths
  std::vector<float> dz_km;   // earth element row heights
  std::vector<float> res;     // RES(1..NRES), ohm-m
  std::vector<float> freq;    // Hz
  std::vector<int> irc;       // receiver node columns
  int nref = 1;
  CodeFunction code = [](double, double, int) { return '1'; };
};

inline MeshModel build_model(const TestDeck& d) {
  MeshModel m;
  m.IDX = d.idx;
  m.NAIR = (d.idx == 1 || d.idx == 2) ? NAIR_TE : 0;
  m.NSURF = m.NAIR + 1;
  m.NODEY = static_cast<int>(d.dy_km.size()) + 1;
  m.NODEZ = static_cast<int>(d.dz_km.size()) + 1 + m.NAIR;
  m.NRES = static_cast<int>(d.res.size());
  m.NREF = d.nref;
  size_mesh_tables(m);
  size_frequencies(m, static_cast<int>(d.freq.size()));
  size_receivers(m, static_cast<int>(d.irc.size()));
  for (int i = 1; i <= m.NRES; ++i) m.RES(i) = d.res[i - 1];
  for (int i = 1; i <= m.NFREQ; ++i) m.FREQ(i) = d.freq[i - 1];
  for (int i = 1; i <= m.NRC; ++i) m.IRC(i) = d.irc[i - 1];
  for (int j = 1; j <= m.NODEY - 1; ++j) m.DY(j) = d.dy_km[j - 1] * 1000.0f;
  for (int r = 1; r <= static_cast<int>(d.dz_km.size()); ++r) m.DZ(m.NAIR + r) = d.dz_km[r - 1] * 1000.0f;
  double zt = 0.0;
  for (int k = m.NSURF; k <= m.NODEZ - 1; ++k) {
    double yl = 0.0;
    for (int j = 1; j <= m.NODEY - 1; ++j) {
      for (int t = 1; t <= 4; ++t)
        m.CODE(k, t, j) = d.code(yl + 0.5 * m.DY(j), zt + 0.5 * m.DZ(k), t);
      yl += m.DY(j);
    }
    zt += m.DZ(k);
  }
  mesh_geometry(m);
  code_table(m);
  return m;
}

inline EdgeLayerings build_edges(const MeshModel& m) {
  EdgeLayerings e;
  build_edge_layerings(m, e);
  return e;
}

// A model ready for forward passes: mesh, edge layerings, working state and
// response tables of all its frequencies and receivers.
struct ForwardCase {
  MeshModel m;
  EdgeLayerings e;
  ForwardWork work;
  Responses r;

  explicit ForwardCase(const TestDeck& d) : ForwardCase(build_model(d)) {}
  explicit ForwardCase(MeshModel model) : m(std::move(model)), e(build_edges(m)) {
    size_responses(r, m.NFREQ, m.NRC);
  }
  // Pass ipass of frequency IF, in the deck's mode.
  void pass(int ipass, int IF = 1) { forward_pass(m, e, m.IDX, ipass, IF, work, r); }
  // Every pass of every frequency.
  void all() { forward_model(m, e, work, r); }
};

// n values starting at `first`, each `ratio` times the previous.
inline std::vector<float> graded(int n, float first, float ratio) {
  std::vector<float> v;
  float x = first;
  for (int i = 0; i < n; ++i, x *= ratio) v.push_back(x);
  return v;
}

// The sizes of `v` with every element split into two halves.
inline std::vector<float> halved(const std::vector<float>& v) {
  std::vector<float> out;
  for (float x : v) {
    out.push_back(0.5f * x);
    out.push_back(0.5f * x);
  }
  return out;
}

// Concatenation of size lists.
inline std::vector<float> join(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<float> reversed(std::vector<float> v) {
  return std::vector<float>(v.rbegin(), v.rend());
}

}  // namespace kf2d::test
