/*
 * Reads the inversion control file i2mtpr on unit 13 in a fixed order. read_control takes the
 * settings (records 1 to 6), then either generates the parameter rows or reads them as listed,
 * building the media list from the rows' classes. read_starting_values then reads the explicit
 * starting values from the same open unit, and close_control ends the reading. Counted lists are
 * read through read_counted, so a count is checked before any table is sized or filled from it.
 * check_subsets and write_inversion_settings only look at the filled InversionControl.
 */
#include "kf2d/driver/formats/control.h"

#include <cmath>
#include <deque>
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checks/ranges.h"
#include "kf2d/driver/formats/generate_rows.h"
#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/formats/parameter_rows.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "textio/layout.h"

namespace kf2d {

namespace {

std::string row_name(int ib) { return "i2mtpr: parameter row " + std::to_string(ib); }

// A setting of records 1 to 7 outside the range of its kind.
void check_setting(const std::string& name, int record, float value, const checks::Range& range) {
  if (!range.holds(value))
    throw InputError("i2mtpr: " + name + " = " + checks::value_text(value) + " (record " +
                     std::to_string(record) + "); " + checks::requirement(range));
}

// Records 2, 4 and 5: every real setting finite and in its range.  The
// width factor matters only when rows are generated.
void check_settings(const InversionControl& c) {
  check_setting("DESRMS", 2, c.DESRMS, checks::kNonNegative);
  check_setting("DAMP", 2, c.DAMP, checks::kWeight);
  check_setting("FMRQ", 2, c.FMRQ, checks::kWeight);
  // ERRMAX is indexed by subset, 1 to NSUBSETS.
  for (int s = 1; s <= NSUBSETS; ++s)
    check_setting("ERRMAX(" + std::to_string(s) + ")", 4, c.ERRMAX(s), checks::kNonNegative);
  check_setting("PMIN", 5, c.PMIN, checks::kResistivity);
  check_setting("PMAX", 5, c.PMAX, checks::kResistivity);
  check_setting("WFAC", 5, c.WFAC, c.IGEN != 0 ? checks::kWidthFactor : checks::kFinite);
}

// Reads `n` values with one free-format read of unit 13.  The table grows
// with the values the file holds, so a count larger than the file stops at
// its end instead of sizing a table from it.
template <class T>
std::deque<T> read_values(textio::Units& units, int n) {
  // A deque keeps earlier elements in place when emplace_back adds one, so every pointer handed to
  // the reader stays valid while the list grows.
  std::deque<T> values;
  units.read_free(kUnitControl, [&](std::size_t i) -> std::optional<textio::Target> {
    // Indices count from 0, so the values taken are those with i = 0..n-1; with n = 0 nothing is
    // taken.
    if (i >= static_cast<std::size_t>(n)) return std::nullopt;
    values.emplace_back();
    return textio::Target(&values.back());
  });
  values.resize(static_cast<std::size_t>(n));  // a slash leaves the rest zero
  return values;
}

// Reads "count, v(1..count)" with one free-format read of unit 13; `check`
// sees the count before any value is taken.
template <class T, class Check>
std::deque<T> read_counted(textio::Units& units, int& count, Check check) {
  std::deque<T> values;
  bool checked = false;
  units.read_free(kUnitControl, [&](std::size_t i) -> std::optional<textio::Target> {
    // Index 0 of the record is the count itself.
    if (i == 0) return textio::Target(&count);
    if (!checked) {
      // The check runs when the first value arrives, so a count it refuses throws before the table
      // grows.
      check(count);
      checked = true;
    }
    // The values are indices 1..count: with count = 3, i = 1, 2, 3 are stored and i = 4 ends the
    // read.
    if (i > static_cast<std::size_t>(count)) return std::nullopt;
    values.emplace_back();
    return textio::Target(&values.back());
  });
  if (!checked) check(count);  // the read ended before the list (slash)
  // Both callers' checks refuse negative counts, so the size given here is never negative.
  values.resize(static_cast<std::size_t>(count));
  return values;
}

// Records 1 to 6.
void read_settings(textio::Units& units, const MeshModel& m, InversionControl& c, ParameterRows& rows) {
  // NPROW is held locally until its range is checked, and only then sizes the row tables.
  int nprow = 0;
  // Record 1.
  units.read_free(kUnitControl, {&c.MAXIT, &nprow, &c.ISTRT, &c.IGEN});
  if (nprow < 1 || nprow > earth_rows(m))
    throw InputError("i2mtpr: NPROW = " + std::to_string(nprow) + " parameter rows; the mesh has " +
                     std::to_string(earth_rows(m)) +
                     " earth element rows and a row covers at least one of them");
  // The row tables must exist before records 7 and 8 index them.
  size_parameter_rows(rows, nprow, m.NODEY);
  units.read_free(kUnitControl, {&c.DESRMS, &c.DAMP, &c.FMRQ, &c.IOUT});
  units.read_free(kUnitControl, textio::Targets().add(std::span<int>(c.NIOP.data(), NSUBSETS)));
  units.read_free(kUnitControl, textio::Targets().add(std::span<float>(c.ERRMAX.data(), NSUBSETS)));
  // Record 5; the settings are checked only after it, once every value they involve has been read.
  units.read_free(kUnitControl, {&c.IFMIN, &c.IFMAX, &c.PMIN, &c.PMAX, &c.WFAC});
  check_settings(c);

  // Record 6: NSTI with the station numbers, each a receiver index of the model deck.
  const std::deque<int> isti = read_counted<int>(units, c.NSTI, [&](int nsti) {
    if (nsti < 1 || nsti > m.NRC)
      throw InputError("i2mtpr: NSTI = " + std::to_string(nsti) +
                       " stations; the model deck has " + std::to_string(m.NRC) +
                       " receivers and at least one must be inverted");
  });
  c.ISTI.resize({Extent{1, c.NSTI}}, 0);
  for (int i = 1; i <= c.NSTI; ++i) {
    const int s = isti[static_cast<std::size_t>(i - 1)];
    if (s < 1 || s > m.NRC)
      throw InputError("i2mtpr: station ISTI(" + std::to_string(i) + ") = " + std::to_string(s) +
                       " is not a receiver of the model deck (1.." + std::to_string(m.NRC) + ")");
    // Strictly increasing order rules out duplicates and makes ISTI(NSTI) the largest station.
    if (i > 1 && s <= c.ISTI(i - 1))
      throw InputError("i2mtpr: stations must be listed in increasing order: ISTI(" +
                       std::to_string(i) + ") = " + std::to_string(s) + " follows ISTI(" +
                       std::to_string(i - 1) + ") = " + std::to_string(c.ISTI(i - 1)));
    c.ISTI(i) = s;
  }
}

// Records 7 to 9: class weights, the listed rows with their media's classes,
// NERPEND.  Fills the media list.
void read_rows(textio::Units& units, const MeshModel& m, InversionControl& c, ParameterRows& rows,
               Media& md) {
  // A class serves at least one medium, and a medium covers at least one
  // element: more classes than elements could never be used.
  const int most_media = (m.NODEY - 1) * earth_rows(m);
  // NCLS = 0 is allowed: every medium then has class 0 and stays fixed.
  const std::deque<float> wcls = read_counted<float>(units, c.NCLS, [&](int ncls) {
    if (ncls < 0 || ncls > most_media)
      throw InputError("i2mtpr: NCLS = " + std::to_string(ncls) +
                       " class weights; it must lie in 0.." + std::to_string(most_media) +
                       " (the mesh holds at most that many media)");
  });
  c.WCLS.resize({Extent{1, c.NCLS}}, 0.0f);
  for (int i = 1; i <= c.NCLS; ++i) {
    c.WCLS(i) = wcls[static_cast<std::size_t>(i - 1)];
    // Each weight is checked as it is stored, so the message names the first bad one.
    check_setting("class weight WCLS(" + std::to_string(i) + ")", 7, c.WCLS(i), checks::kWeight);
  }

  // Classes are collected in row order, and a class's position in this list becomes the number of
  // its medium.
  std::deque<int> classes;
  for (int ib = 1; ib <= rows.NPROW; ++ib) {
    const std::string where = row_name(ib);
    int nppr = 0;
    // Record 7 of row ib.
    units.read_free(kUnitControl, {&rows.NERP(ib), &nppr});
    // The row start and the media count are checked before nppr is used as the length of the
    // column read.
    check_row_start(m, rows, ib, where);
    check_media_count(m, nppr, where);
    rows.NPPR(ib) = nppr;
    // The media's starting columns and the row's last column come in one record.
    units.read_free(kUnitControl, textio::Targets()
                                      .add(std::span<int>(rows.ICOL.ptr(1, ib), nppr))
                                      .add(&rows.ICEND(ib)));
    check_row_columns(m, rows, ib, where);
    // The column list ends with a start one past ICEND; for example, ICEND = 7 gives ICOL(nppr+1,
    // ib) = 8.
    rows.ICOL(nppr + 1, ib) = rows.ICEND(ib) + 1;
    std::vector<int> row_classes(static_cast<std::size_t>(nppr), 0);
    // Record 8: one class per medium of the row.
    units.read_free(kUnitControl, textio::Targets().add(row_classes));
    for (int i = 1; i <= nppr; ++i) {
      const int cls = row_classes[static_cast<std::size_t>(i - 1)];
      if (cls < 0 || cls > c.NCLS)
        throw InputError(where + ": medium " + std::to_string(i) + " has class " +
                         std::to_string(cls) + "; classes are 0 (fixed) to NCLS = " +
                         std::to_string(c.NCLS));
      classes.push_back(cls);
    }
  }
  // Record 9.
  units.read_free(kUnitControl, {&rows.NERPEND});
  check_rows_end(m, rows, "i2mtpr");
  // NERPEND is also stored as the start of row NPROW+1, so the last row has an end just like the
  // others.
  rows.NERP(rows.NPROW + 1) = rows.NERPEND;

  // For example, rows with 3 and 2 media give 5 media, and medium 4 is the first medium of row 2.
  const int nmedt = static_cast<int>(classes.size());
  size_media_list(md, nmedt);
  for (int med = 1; med <= nmedt; ++med) {
    md.LABM(med) = med;
    md.ICLS(med) = classes[static_cast<std::size_t>(med - 1)];
  }
}

}  // namespace

ControlOutcome read_control(textio::Units& units, MeshModel& m, InversionControl& c,
                            ParameterRows& rows, Media& md) {
  ControlOutcome out;
  units.open(kUnitControl, "i2mtpr", textio::Role::MustExist);
  read_settings(units, m, c, rows);
  if (c.IGEN != 0)
    generate_rows(units, m, c, rows, md);
  else
    read_rows(units, m, c, rows, md);
  // IFAIL is never set here; only read_starting_values reports mismatches.
  out.IGEN = c.IGEN;
  // With IGEN = 2 the run ends after generating rows, so PMIN and PMAX are left in ohm-m.
  if (c.IGEN == 2) return out;

  // read_settings has checked both bounds against kResistivity before they are turned into log10;
  // for example, 100 becomes 2.
  c.PMIN = std::log10(c.PMIN);
  c.PMAX = std::log10(c.PMAX);
  return out;
}

// Records 10 and 11: explicit starting resistivities, pair i matched to
// parameter row i.  A pair that does not match its row writes its message
// and sets IFAIL; the reading goes on.  Returns IFAIL.
int read_starting_values(textio::Units& units, const MeshModel& m, const ParameterRows& rows,
                         Media& md) {
  static const textio::Layout nerp_mismatch("(' AT PARAMETER ROW',I3,' NERP MISMATCH: ',2I4)");
  static const textio::Layout nppr_mismatch("(' AT PARAMETER ROW',I3,' NPPR MISMATCH: ',2I4)");
  int nchg = 0;
  units.read_free(kUnitControl, {&nchg});
  // Record 10: NCHG may be 0, which leaves every starting value as it was.
  if (nchg < 0 || nchg > rows.NPROW)
    throw InputError("i2mtpr: NCHG = " + std::to_string(nchg) +
                     " rows of starting values; the file has " + std::to_string(rows.NPROW) +
                     " parameter rows");
  int ifail = 0;
  int filled = 0;
  std::string bad;  // the first unusable resistivity, reported when the pairs match
  // Pair i is always compared with row i; the row number read from the file is used only in a
  // message.
  for (int i = 1; i <= nchg; ++i) {
    int irow = 0, nerp = 0, nppr = 0;
    units.read_free(kUnitControl, {&irow, &nerp, &nppr});
    if (nerp != rows.NERP(i)) {
      units.write(textio::kConsole, nerp_mismatch, {irow, nerp, rows.NERP(i)});
      ifail = 1;
    }
    if (nppr != rows.NPPR(i)) {
      units.write(textio::kConsole, nppr_mismatch, {i, nppr, rows.NPPR(i)});
      ifail = 1;
    }
    // This bound holds even after a mismatch, because nppr still sets how many values the next
    // record gives.
    if (nppr < 0 || nppr > m.NODEY - 1)
      throw InputError("i2mtpr: starting values for row " + std::to_string(irow) + ": NPPR = " +
                       std::to_string(nppr) + " must lie in 0.." + std::to_string(m.NODEY - 1) +
                       " (a row holds at most one medium per element column)");
    const std::deque<float> res = read_values<float>(units, nppr);
    for (float r : res) {
      // filled counts media across all the pairs and is the RHOM index of the value just read.
      ++filled;
      if (filled > md.NMEDT) continue;  // only after a mismatch: the run ends
      // Only the first unusable value is kept, so the message names the earliest one.
      if (!checks::kResistivity.holds(r) && bad.empty())
        bad = "i2mtpr: starting resistivity " + checks::value_text(r) + " of medium " +
              std::to_string(filled) + " (row " + std::to_string(i) + "); " +
              checks::requirement(checks::kResistivity);
      md.RHOM(filled) = r;
    }
  }
  // After a mismatch, IFAIL is returned instead, and the bad value is not reported.
  if (ifail == 0 && !bad.empty()) throw InputError(bad);
  // Each stored resistivity becomes a conductivity, for example 100 ohm-m gives 0.01.
  for (int med = 1; med <= std::min(filled, md.NMEDT); ++med) md.RHOM(med) = 1.0f / md.RHOM(med);
  return ifail;
}

void close_control(textio::Units& units) { units.close(kUnitControl); }

int check_subsets(textio::Units& units, int IDX, const InversionControl& c) {
  static const textio::Layout no_data("(/,'  ALL NIOP ARE ZERO: NO DATA BEING INVERTED!')");
  static const textio::Layout te_but_tm("(/,'  TE MODE CALCULATIONS BUT TM MODE DATA!')");
  static const textio::Layout te_no_te("(/,'  TE MODE CALCULATIONS BUT NO TE DATA!')");
  static const textio::Layout tm_but_te("(/,'  TM MODE CALCULATIONS BUT TE MODE DATA!')");
  static const textio::Layout tm_no_tm("(/,'  TM MODE CALCULATIONS BUT NO TM DATA!')");
  auto used = [&](int s) { return c.NIOP(s) == 1; };
  // Subsets 1, 2, 5 and 6 are counted as TE data and subsets 3 and 4 as TM data.
  const bool te = used(1) || used(2) || used(5) || used(6);
  const bool tm = used(3) || used(4);
  const textio::Layout* message = nullptr;
  // With IDX = 1 both modes are solved, so the only complaint is that no subset is inverted at
  // all.
  if (IDX == 1 && !te && !tm) message = &no_data;
  if (IDX == 2) message = tm ? &te_but_tm : (!te ? &te_no_te : nullptr);
  // For example, IDX = 3 with subset 5 inverted gives te = true and selects tm_but_te.
  if (IDX == 3) message = te ? &tm_but_te : (!tm ? &tm_no_tm : nullptr);
  if (message == nullptr) return 0;
  units.write(kUnitListing, *message);
  units.write(textio::kConsole, *message);
  return 1;
}

void write_inversion_settings(textio::Units& units, const InversionControl& c, int NMED) {
  static const textio::Layout media("(/,/,'NUMBER OF MEDIA FOR INVERSION =',I6)");
  static const textio::Layout iterations(
      "(/,'MAX. ITERATIONS = ',I2,', DESIRED RMSERR = ',F5.1,/,/,'A PRIORI DAMPING =',F10.4,"
      "', STEP LIMIT (LOG10) =',F10.4)");
  static const textio::Layout subsets("(/,'DATA SUBSETS INCLUDED (TE,TM,HZ):',6I2)");
  static const textio::Layout stations("(/,'STATIONS INCLUDED IN INVERSION:',/)");
  static const textio::Layout list("(20I4)");
  // The media count is always written; the remaining settings are written only for an iterating
  // run.
  units.write(kUnitListing, media, {NMED});
  if (c.MAXIT <= 1) return;
  units.write(kUnitListing, iterations, {c.MAXIT, c.DESRMS, c.DAMP, STEPLIM});
  units.write(kUnitListing, subsets, textio::Values().add(std::span<const int>(c.NIOP.data(), NSUBSETS)));
  units.write(kUnitListing, stations);
  units.write(kUnitListing, list, textio::Values().add(std::span<const int>(c.ISTI.data(), c.NSTI)));
}

}  // namespace kf2d
