/*
 * Sizes every observed-data table to used frequencies by stations, filled with zeros, sizes the
 * per-station frequency counts, and sets NSD to the station count.
 */
#include "kf2d/numerics/observed.h"

namespace kf2d {

void size_observed(ObservedData& obs, int nfreq, int nsta) {
  obs.NSD = nsta;
  obs.NFS.resize({Extent{1, nsta}}, 0);
  const std::array<Extent, 2> ext{Extent{1, nfreq}, Extent{1, nsta}};
  for (FArray2<float>* table : {&obs.RXYO, &obs.SRXY, &obs.PXYO, &obs.SPXY, &obs.RYXO, &obs.SRYX,
                                &obs.PYXO, &obs.SPYX, &obs.SKZY, &obs.PER})
    table->resize(ext, 0.0f);
  obs.KZYO.resize(ext, std::complex<float>{});
}

}  // namespace kf2d
