/*
 * Turns the parameter rows into media over the mesh, in the order control_and_media calls these
 * functions. assign_labels writes MEDL. scan_media reads MEDL and the deck's SIGE to get each
 * medium's mean log resistivity and its RHOM. fix_media_without_ground and select_free_media read
 * that MediumScan. release_air_and_sea clears the air and sea labels. apply_media then writes RHOM
 * back into SIGE through MEDL.
 */
#include "kf2d/driver/inversion/media_build.h"

#include <cmath>

namespace kf2d {

namespace {

bool is_air_or_sea(int code) { return code == AIR_CODE || code == SEA_CODE; }

// Last earth row of parameter row ib and last column of its medium i.
int last_row(const ParameterRows& rows, int ib) {
  // A row ends one row before the next row starts, and the last row ends at NERPEND; columns
  // follow the same rule with ICOL and ICEND.
  return ib < rows.NPROW ? rows.NERP(ib + 1) - 1 : rows.NERPEND;
}
int last_column(const ParameterRows& rows, int i, int ib) {
  return i < rows.NPPR(ib) ? rows.ICOL(i + 1, ib) - 1 : rows.ICEND(ib);
}

}  // namespace

int assign_labels(const MeshModel& m, const ParameterRows& rows, Media& md) {
  size_media_labels(md, m.NODEZ, m.NODEY);
  int label = 1;
  for (int ib = 1; ib <= rows.NPROW; ++ib)
    for (int i = 1; i <= rows.NPPR(ib); ++i) {
      // Earth rows are shifted by NAIR into mesh rows, and all four sub-triangles of an element
      // take the label.
      for (int r = rows.NERP(ib); r <= last_row(rows, ib); ++r)
        for (int j = rows.ICOL(i, ib); j <= last_column(rows, i, ib); ++j)
          for (int t = 1; t <= 4; ++t) md.MEDL(r + m.NAIR, t, j) = label;
      ++label;
    }
  // Labels run on across rows; for example, rows of 3 and 2 media give labels 1 to 5 and a return
  // of 5.
  return label - 1;
}

MediumScan scan_media(const MeshModel& m, Media& md) {
  const int nmedt = md.NMEDT;
  const std::array<Extent, 1> ext{Extent{1, nmedt}};
  MediumScan scan;
  scan.LOGRES.resize(ext, 0.0f);
  scan.NGROUND.resize(ext, 0);
  scan.NTRI.resize(ext, 0);
  scan.LASTCODE.resize(ext, AIR_CODE);
  FArray1<float> area(ext, 0.0f);
  // One sweep in the order element row, sub-triangle, element column: each
  // medium's sums take its sub-triangles in that order.
  for (int k = m.NSURF; k <= m.NODEZ - 1; ++k)
    for (int t = 1; t <= 4; ++t)
      for (int j = 1; j <= m.NODEY - 1; ++j) {
        const int label = md.MEDL(k, t, j);
        // Sub-triangles with no valid label belong to no medium and are skipped.
        if (label < 1 || label > nmedt) continue;
        const int code = m.ICODE(k, t, j);
        // NTRI and LASTCODE also count air and sea, so fix_media_without_ground can tell an empty
        // medium from one made only of air or sea.
        ++scan.NTRI(label);
        scan.LASTCODE(label) = code;
        if (is_air_or_sea(code)) continue;
        const float a = m.DY(j) * 0.25f * m.DZ(k);
        area(label) = area(label) + a;
        // Minus log10 of the conductivity is log10 of the resistivity; for example, SIGE 0.01 over
        // area 10 adds 20.
        scan.LOGRES(label) = scan.LOGRES(label) - a * std::log10(m.SIGE(k, t, j));
        ++scan.NGROUND(label);
      }
  for (int med = 1; med <= nmedt; ++med) {
    // A medium without ground keeps LOGRES 0, so its RHOM is 1. A mean of 2 gives RHOM 0.01.
    if (scan.NGROUND(med) > 0) scan.LOGRES(med) = scan.LOGRES(med) / area(med);
    md.RHOM(med) = std::pow(10.0f, -scan.LOGRES(med));
  }
  return scan;
}

void fix_media_without_ground(const MediumScan& scan, Media& md) {
  for (int med = 1; med <= md.NMEDT; ++med) {
    if (scan.NTRI(med) == 0 || scan.NGROUND(med) > 0) continue;
    md.ICLS(med) = 0;
    md.RHOM(med) = scan.LASTCODE(med) == SEA_CODE ? SIGSEA : SIGAIR;
  }
}

void release_air_and_sea(const MeshModel& m, Media& md) {
  for (int k = 1; k <= m.NODEZ - 1; ++k)
    for (int t = 1; t <= 4; ++t)
      for (int j = 1; j <= m.NODEY - 1; ++j)
        if (is_air_or_sea(m.ICODE(k, t, j))) md.MEDL(k, t, j) = NO_MEDIUM;
}

void select_free_media(const MediumScan& scan, const InversionControl& c, Media& md) {
  int nmed = 0;
  // A first pass counts the media with a nonzero class so the free-media tables can be sized. The
  // second pass fills positions 1..nmed in medium order.
  for (int med = 1; med <= md.NMEDT; ++med)
    if (md.ICLS(med) != 0) ++nmed;
  size_free_media(md, nmed);
  int n = 0;
  for (int med = 1; med <= md.NMEDT; ++med) {
    if (md.ICLS(med) == 0) continue;
    ++n;
    md.IDXM(n) = med;
    md.LABF(n) = md.LABM(med);
    md.SIGM(n) = md.RHOM(med);
    md.WF(n) = c.WCLS(md.ICLS(med));
    md.PREF(n) = scan.LOGRES(med);
  }
}

void apply_media(MeshModel& m, const Media& md) {
  for (int k = 1; k <= m.NODEZ - 1; ++k)
    for (int t = 1; t <= 4; ++t)
      for (int j = 1; j <= m.NODEY - 1; ++j) {
        const int label = md.MEDL(k, t, j);
        // Only sub-triangles with a valid label change, and all others keep their deck SIGE.
        if (label >= 1 && label <= md.NMEDT) m.SIGE(k, t, j) = md.RHOM(label);
      }
}

}  // namespace kf2d
