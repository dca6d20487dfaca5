/*
 * Sizes the mesh, frequency, receiver and response tables from the deck's counts; the frequency
 * and receiver lists keep the values already read.
 */
#include "kf2d/numerics/model.h"

namespace kf2d {

namespace {

// Resizes a 1-based table to n entries keeping the values that exist.
template <class T>
void resize_keep(FArray1<T>& a, int n) {
  FArray1<T> b({Extent{1, n}});
  // Copies only indices in both ranges: growing from 3 to 5 copies 1..3, and shrinking to 2 copies
  // 1..2.
  for (int i = 1; i <= n && i <= a.hi() && i >= a.lo(); ++i) b(i) = a(i);
  a = std::move(b);
}

}  // namespace

void size_mesh_tables(MeshModel& m) {
  const int ny = m.NODEY;
  const int nz = m.NODEZ;
  // Sized only when empty, so resistivities already in RES survive a repeated call.
  if (m.RES.empty()) m.RES.resize({Extent{0, MAXCODE}}, 0.0f);
  m.DY.resize({Extent{1, ny - 1}}, 0.0f);
  m.DZ.resize({Extent{1, nz - 1}}, 0.0f);
  const std::array<Extent, 3> elements{Extent{1, nz - 1}, Extent{1, 4}, Extent{1, ny - 1}};
  // Element tables are element rows by four sub-triangles by element columns; codes start blank.
  m.CODE.resize(elements, ' ');
  m.ICODE.resize(elements, 0);
  m.SIGE.resize(elements, 0.0f);
  m.Y.resize({Extent{1, ny}}, 0.0f);
  m.Z.resize({Extent{1, nz}}, 0.0f);
  m.KTOP.resize({Extent{1, ny}}, 0);
}

void size_frequencies(MeshModel& m, int nfreq) {
  resize_keep(m.FREQ, nfreq);
  m.NFREQ = nfreq;
}

void size_receivers(MeshModel& m, int nrc) {
  resize_keep(m.IRC, nrc);
  m.NRC = nrc;
}

void size_responses(Responses& r, int nfreq, int nrc) {
  const std::array<Extent, 2> ext{Extent{1, nfreq}, Extent{1, nrc}};
  r.RXY.resize(ext, 0.0f);
  r.PXY.resize(ext, 0.0f);
  r.RYX.resize(ext, 0.0f);
  r.PYX.resize(ext, 0.0f);
  r.KZY.resize(ext, cfloat{});
  r.KTM.resize(ext, cfloat{});
}

}  // namespace kf2d
