/*
 * Generates parameter rows and writes them to i2prts. generate_rows first writes the settings
 * records; read_generation then reads and checks row 1, the first earth row of every other row,
 * and NERPEND. Each later row is built by generate_row from the row above and written immediately,
 * together with the running media total. Row ib keeps its NPPR start columns in ICOL(1..NPPR, ib)
 * and an end mark ICEND + 1 at position NPPR + 1; the widening routines move these node columns as
 * division edges.
 */
#include "kf2d/driver/formats/generate_rows.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/formats/parameter_rows.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "textio/layout.h"

namespace kf2d {

namespace {

std::string generated_row(int ib) { return "i2mtpr: generated parameter row " + std::to_string(ib); }

// Width threshold of a division whose inner edge is at node column `edge`:
// WFAC times the depth d0 of the row, or times the slant distance from the
// outermost receiver at yrc when the edge lies beyond it.
float width_threshold(const MeshModel& m, const RowGeneration& g, float d0, bool beyond, float yrc,
                      int edge) {
  // Beyond the outermost receiver, the depth d0 is replaced by the slant distance. For example, d0
  // = 300 and dy = 400 give 500, and with WFAC = 2 the threshold is 1000.
  float d = d0;
  if (beyond) {
    const float dy = yrc - m.Y(edge);
    d = std::sqrt(d0 * d0 + dy * dy);
  }
  return d * g.WFAC;
}

// Left of the middle division imid: divisions imid - 1 down to 1 widened
// leftwards.  Returns NLD, the number of divisions set.
int widen_left(const MeshModel& m, const RowGeneration& g, float d0, int imid, ParameterRows& rows,
               int ib) {
  // col refers to ICOL of row ib, so assignments through it change the row in place.
  auto col = [&](int i) -> int& { return rows.ICOL(i, ib); };
  const int first_rc = m.IRC(1);
  // nld counts the divisions left of the middle, including the one currently being set.
  int nld = 1;
  for (int i = imid - 1; i >= 1; --i) {
    const int c0 = std::min(col(i), col(i + 1));
    // When the edge reaches ICMIN, division i is pinned there and becomes the outermost one; the
    // divisions further left are not counted, and generate_row drops them.
    if (c0 <= g.ICMIN) {
      col(i) = g.ICMIN;
      return nld;
    }
    // The slant distance is used when this division's right edge lies left of the first receiver.
    const float w = width_threshold(m, g, d0, col(i + 1) < first_rc, m.Y(first_rc), col(i + 1));
    int klc = c0;
    for (int rep = 0; rep < c0; ++rep) {
      // While the division from klc to its right edge is narrower than w, the left edge moves one
      // node column left. The loop runs at most c0 times.
      if (m.Y(col(i + 1)) - m.Y(klc) < w) {
        klc = klc - 1;
        if (klc == g.ICMIN) {
          col(i) = g.ICMIN;
          return nld;
        }
      }
    }
    col(i) = klc;
    // Stops once all imid - 1 divisions left of the middle are set.
    if (nld == imid - 1) return nld;
    ++nld;
  }
  return nld;
}

// From the middle division (now at position nld + 1) to the right: the
// right edges widened rightwards.  Returns NRD, the number of divisions set.
int widen_right(const MeshModel& m, const RowGeneration& g, float d0, int n, int imid, int nld,
                ParameterRows& rows, int ib) {
  auto col = [&](int i) -> int& { return rows.ICOL(i, ib); };
  const int last_rc = m.IRC(m.NRC);
  int nrd = 1;
  // After the left-side shift, the middle division sits at position nld + 1.
  int i = nld + 1;
  for (int rep = 0; rep < n - imid + 1; ++rep, ++i) {
    const int c1 = std::max(col(i), col(i + 1));
    if (c1 >= g.ICMAX) {
      col(i + 1) = g.ICMAX;
      return nrd;
    }
    // The slant distance is used when the division's left edge lies right of the last receiver.
    const float w = width_threshold(m, g, d0, col(i) > last_rc, m.Y(last_rc), col(i));
    int krc = c1;
    for (int r = 0; r < m.NODEY + 1 - c1; ++r) {
      // The right edge moves one node column right while the division is still narrower than w.
      if (m.Y(krc) - m.Y(col(i)) < w) {
        krc = krc + 1;
        if (krc == g.ICMAX) {
          col(i + 1) = g.ICMAX;
          return nrd;
        }
      }
    }
    col(i + 1) = krc;
    // Stops after n + 1 - imid divisions: the middle one and those to its right.
    if (nrd == n + 1 - imid) return nrd;
    ++nrd;
  }
  return nrd;
}

void write_row(textio::Units& units, const MeshModel& m, const ParameterRows& rows, int ib, int nmedt) {
  static const textio::Layout head("(2I5,F10.1,I5,I8)");
  static const textio::Layout ints("(500I4)");
  const int nppr = rows.NPPR(ib);
  // The head record holds the row's first earth row, its media count, the depth of its top node
  // row, the row number and the media total so far.
  units.write(kUnitRows, head, {rows.NERP(ib), nppr, m.Z(rows.NERP(ib) + m.NAIR), ib, nmedt});
  textio::Values columns;
  for (int i = 1; i <= nppr; ++i) columns.add(rows.ICOL(i, ib));
  // The end column ICEND follows the start columns.
  columns.add(rows.ICEND(ib));
  units.write(kUnitRows, ints, columns);
  textio::Values classes;
  // Each medium is written with class 1.
  for (int i = 1; i <= nppr; ++i) classes.add(1);
  units.write(kUnitRows, ints, classes);
}

// Records 1 to 7 of i2prts: the settings as read, IGEN = 0, one class.
void write_settings(textio::Units& units, const InversionControl& c, int nprow) {
  static const textio::Layout ints("(500I4)");
  static const textio::Layout record2("(3F6.2,10I4)");
  static const textio::Layout record4("(10F8.2)");
  static const textio::Layout record5("(2I4,10F10.2)");
  static const textio::Layout record7("(I5,F5.1)");
  // The fourth value of the record is 0; this is IGEN = 0.
  units.write(kUnitRows, ints, {c.MAXIT, nprow, c.ISTRT, 0});
  units.write(kUnitRows, record2, {c.DESRMS, c.DAMP, c.FMRQ, c.IOUT});
  units.write(kUnitRows, ints, textio::Values().add(std::span<const int>(c.NIOP.data(), NSUBSETS)));
  units.write(kUnitRows, record4,
              textio::Values().add(std::span<const float>(c.ERRMAX.data(), NSUBSETS)));
  units.write(kUnitRows, record5, {c.IFMIN, c.IFMAX, c.PMIN, c.PMAX, c.WFAC});
  textio::Values stations{c.NSTI};
  for (int i = 1; i <= c.NSTI; ++i) stations.add(c.ISTI(i));
  units.write(kUnitRows, ints, stations);
  // The class record gives one class with weight 1.0, matching NCLS and WCLS set in generate_rows.
  units.write(kUnitRows, record7, {1, 1.0f});
}

// Records 7g to 10g: the first row, the first earth row of every other row
// and NERPEND, each checked against the mesh before it is used.
RowGeneration read_generation(textio::Units& units, const MeshModel& m, ParameterRows& rows) {
  RowGeneration g;
  int nppr = 0;
  // NPPR is read into a local and stored in NPPR(1) only after check_media_count accepts it.
  units.read_free(kUnitControl, {&rows.NERP(1), &nppr, &g.ICMIN, &g.ICMAX});
  check_row_start(m, rows, 1, "i2mtpr: parameter row 1");
  check_media_count(m, nppr, "i2mtpr: parameter row 1");
  if (g.ICMIN < 1 || g.ICMAX > m.NODEY || g.ICMIN >= g.ICMAX)
    throw InputError("i2mtpr: ICMIN = " + std::to_string(g.ICMIN) + " and ICMAX = " +
                     std::to_string(g.ICMAX) + " must satisfy 1 <= ICMIN < ICMAX <= NODEY = " +
                     std::to_string(m.NODEY));
  rows.NPPR(1) = nppr;
  // The NPPR start columns are read straight into the first column of ICOL, followed by ICEND.
  units.read_free(kUnitControl, textio::Targets()
                                    .add(std::span<int>(rows.ICOL.ptr(1, 1), nppr))
                                    .add(&rows.ICEND(1)));
  check_row_columns(m, rows, 1, "i2mtpr: parameter row 1");
  // The end mark is the node column right after ICEND; this is the right edge that the widening of
  // the next row starts from.
  rows.ICOL(nppr + 1, 1) = rows.ICEND(1) + 1;
  for (int ib = 2; ib <= rows.NPROW; ++ib) {
    units.read_free(kUnitControl, {&rows.NERP(ib)});
    check_row_start(m, rows, ib, "i2mtpr: parameter row " + std::to_string(ib));
  }
  units.read_free(kUnitControl, {&rows.NERPEND});
  check_rows_end(m, rows, "i2mtpr");
  // NERPEND is also stored after the last row's NERP.
  rows.NERP(rows.NPROW + 1) = rows.NERPEND;
  return g;
}

}  // namespace

void generate_row(const MeshModel& m, const RowGeneration& g, int sgn, ParameterRows& rows, int ib) {
  const int n = rows.NPPR(ib - 1);
  // d0 is the depth of the row's top node row; NERP counts earth rows, so NAIR is added.
  const float d0 = m.Z(rows.NERP(ib) + m.NAIR);
  // Copies the n starts and the end mark of the row above.
  for (int i = 1; i <= n + 1; ++i) rows.ICOL(i, ib) = rows.ICOL(i, ib - 1);
  int imid = 1;
  // imid becomes the last division that starts at or left of YMID. For example, starts at Y = 0,
  // 500, 1000, 1500 with YMID = 800 give imid = 2; sgn = -1 then moves it to 1, which is rejected.
  for (int i = 1; i <= n + 1; ++i)
    if (m.Y(rows.ICOL(i, ib)) <= g.YMID) imid = i;
  imid += sgn;
  if (imid < 2 || imid > n)
    throw InputError(generated_row(ib) + ": after the " + (sgn < 0 ? "left" : "right") +
                     " stagger the middle division would be number " + std::to_string(imid) +
                     " of the " + std::to_string(n) + " divisions of the row above; it must lie in 2.." +
                     std::to_string(n) +
                     " to leave a division on either side (generate fewer or shallower rows, use a "
                     "smaller WFAC, or keep the middle of the receivers away from the ends of the "
                     "first row)");

  const int nld = widen_left(m, g, d0, imid, rows, ib);
  // ndrop counts the left divisions cut off by ICMIN. For example, imid = 4 and nld = 2 drop 1.
  // The shift that follows moves the pinned division to position 1 and the middle to nld + 1.
  const int ndrop = imid - 1 - nld;
  for (int i = 1; i <= n + 1 - ndrop; ++i) rows.ICOL(i, ib) = rows.ICOL(i + ndrop, ib);
  const int nrd = widen_right(m, g, d0, n, imid, nld, rows, ib);
  // NPPR is the number of divisions left of the middle plus the middle and those to its right.
  const int nppr = nld + nrd;
  rows.NPPR(ib) = nppr;

  // Not narrower than the row above.
  if (rows.ICOL(1, ib) > rows.ICOL(1, ib - 1)) rows.ICOL(1, ib) = rows.ICOL(1, ib - 1);
  // The end mark is never moved left of the row above's end mark.
  if (rows.ICOL(nppr + 1, ib) < rows.ICOL(n + 1, ib - 1)) rows.ICOL(nppr + 1, ib) = rows.ICOL(n + 1, ib - 1);
  rows.ICEND(ib) = rows.ICOL(nppr + 1, ib) - 1;
  // The check rejects divisions that come out empty or out of order after widening and clamping.
  check_row_columns(m, rows, ib, generated_row(ib) + " (check ICMIN and ICMAX)");
}

void generate_rows(textio::Units& units, const MeshModel& m, InversionControl& c, ParameterRows& rows,
                   Media& md) {
  units.open(kUnitRows, "i2prts", textio::Role::CreateOrReplace);
  // There is a single class, with weight 1.
  c.NCLS = 1;
  c.WCLS.resize({Extent{1, 1}}, 1.0f);
  write_settings(units, c, rows.NPROW);

  RowGeneration g = read_generation(units, m, rows);
  // YMID is the midpoint between the Y of the first and the last receiver.
  g.YMID = (m.Y(m.IRC(m.NRC)) + m.Y(m.IRC(1))) * 0.5f;
  g.WFAC = c.WFAC;

  // nmedt is the running media total; each row's head record carries it.
  int nmedt = rows.NPPR(1);
  write_row(units, m, rows, 1, nmedt);
  // Row 2 is staggered left, and the direction alternates for each following row.
  int sgn = -1;
  for (int ib = 2; ib <= rows.NPROW; ++ib) {
    generate_row(m, g, sgn, rows, ib);
    sgn = -sgn;
    nmedt += rows.NPPR(ib);
    write_row(units, m, rows, ib, nmedt);
  }
  static const textio::Layout last("(3I5,500F10.1)");
  // The closing record holds NERPEND and the total number of media.
  units.write(kUnitRows, last, {rows.NERPEND, nmedt});
  units.close(kUnitRows);

  size_media_list(md, nmedt);
  // Every medium is labelled with its list number 1..nmedt and given class 1.
  for (int med = 1; med <= nmedt; ++med) {
    md.LABM(med) = med;
    md.ICLS(med) = 1;
  }
}

}  // namespace kf2d
