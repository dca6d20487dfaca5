// The tipper data of a TE period: their computed values and adjoint sources
// from the forward field, and their Jp from the perturbation of the field.
//
// A tipper datum depends on the TE field at rows k and k+1 of the station's
// column and its neighbours (tipper_response.h); its misfit on the model
// only through the field, so it adds sources to the TE adjoint and nothing
// else to the gradient.
#include "vqn2di/numerics/passes.h"
#include "vqn2di/numerics/tipper_response.h"

namespace vqn2di {

namespace {

// Calls fn(p, i, k) for every station p with a tipper datum at period q, in
// ascending p, i being the station's column and k its row above the surface.
template <class Fn>
void for_each_tipper_site(const Problem& pb, int q, Fn fn) {
  const TipperTable& t = pb.data.tip;
  for (int p = 1; p <= pb.data.nsta; ++p) {
    if (t.present(q, p) != 1) continue;
    const int i = pb.data.stalst(p);
    fn(p, i, te_site_row(pb.grid, i));
  }
}

}  // namespace

void tipper_period(const Problem& pb, int q, const PeriodTask& pt,
                   Array2<std::complex<float>>& tipcalc) {
  PeriodWork& w = pt.w;
  for_each_tipper_site(pb, q, [&](int p, int i, int k) {
    // The tipper file's reader refuses a site on the basement (k = nrt).
    if (k >= pb.grid.nrt()) return;
    const TipperResponse r = tipper_response(pb.grid, i, k, w.fld);
    const std::complex<float> calc = kf2d_tipper(r.tzy);
    tipcalc(q, p) = calc;
    const cdouble half = 0.5 * tipper_weighted_residual(pb.data.tip, q, p, calc);
    for (int n = 0; n < r.d.count; ++n) w.tsrc.push_back({r.d.u[n], half * r.d.w[n]});
  });
}

void tipper_jp_period(const Problem& pb, int q, const PeriodTask& pt, RVector& jp) {
  const PeriodWork& w = pt.w;
  int n = pt.out.tip_first;
  for_each_tipper_site(pb, q, [&](int, int i, int k) {
    cdouble dt = 0.0;
    if (k < pb.grid.nrt()) {
      const TipperResponse r = tipper_response(pb.grid, i, k, w.fld);
      for (int m = 0; m < r.d.count; ++m) dt -= r.d.w[m] * w.dfld(r.d.u[m]);
    }
    tipper_linearised(dt, jp(n), jp(n + 1));
    n += 2;
  });
}

}  // namespace vqn2di
