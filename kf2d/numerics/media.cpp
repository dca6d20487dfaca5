/*
 * Sizes the media and normal-equation tables to their counts, and builds the lookup from medium
 * label to free parameter n.
 */
#include "kf2d/numerics/media.h"

#include <algorithm>

namespace kf2d {

void size_media_list(Media& md, int nmedt) {
  md.NMEDT = nmedt;
  const std::array<Extent, 1> ext{Extent{1, nmedt}};
  md.LABM.resize(ext, 0);
  md.ICLS.resize(ext, 0);
  md.RHOM.resize(ext, 0.0f);
}

void size_free_media(Media& md, int nmed) {
  md.NMED = nmed;
  const std::array<Extent, 1> ext{Extent{1, nmed}};
  md.IDXM.resize(ext, 0);
  md.LABF.resize(ext, 0);
  md.SIGM.resize(ext, 0.0f);
  md.WF.resize(ext, 0.0f);
  md.P.resize(ext, 0.0f);
  md.P0.resize(ext, 0.0f);
  md.PREF.resize(ext, 0.0f);
}

void size_media_labels(Media& md, int nodez, int nodey) {
  md.MEDL.resize({Extent{1, nodez - 1}, Extent{1, 4}, Extent{1, nodey - 1}}, NO_MEDIUM);
}

std::vector<int> free_media_by_label(const Media& md) {
  int top = 0;
  // top starts at 0, so the lookup always has an entry 0, even with no free media.
  for (int n = 1; n <= md.NMED; ++n) top = std::max(top, md.LABF(n));
  std::vector<int> free_of(static_cast<std::size_t>(top) + 1, 0);
  for (int n = 1; n <= md.NMED; ++n)
    if (md.LABF(n) >= 0) free_of[static_cast<std::size_t>(md.LABF(n))] = n;
  return free_of;
}

void size_normal_equations(NormalEquations& ne, int nmed) {
  ne.NMED = nmed;
  // Column 0 is the right-hand side, and columns 1..nmed are the upper triangle stored by
  // diagonals.
  ne.GNM.resize({Extent{1, nmed}, Extent{0, nmed}}, 0.0);
  ne.WD.resize({Extent{1, nmed}}, 0.0);
  ne.GNORM = 0.0f;
}

}  // namespace kf2d
