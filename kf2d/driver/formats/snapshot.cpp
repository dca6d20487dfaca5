/*
 * Builds the snapshot file name of an iteration and writes one snapshot: the row and medium
 * counts, then for each parameter row its start, media count, scaled depth, column starts and end,
 * and media values, then the scaled end depth and the response tables. The media values are taken
 * from a per-medium table in which the free media overwrite the list values.
 */
#include "kf2d/driver/formats/snapshot.h"

#include <vector>

#include "kf2d/driver/formats/unit_numbers.h"
#include "textio/layout.h"

namespace kf2d {

std::string snapshot_name(int ITER) {
  static const textio::Layout three("(I3)");
  // For example, ITER 1 gives number 0, which I3 writes as "  0"; blanks then become zeros, so the
  // name is "KFITER000.RIT". ITER 13 gives "KFITER012.RIT".
  const int number = ITER - 1;
  std::string digits = number <= 999 ? textio::write_to_string(three, {number}) : std::to_string(number);
  for (char& c : digits)
    if (c == ' ') c = '0';
  return "KFITER" + digits + ".RIT";
}

void write_snapshot(textio::Units& units, int ITER, const ParameterRows& rows, const Media& md,
                    const TableView& tables) {
  const MeshModel& m = tables.m;
  // A snapshot left by an earlier run for the same iteration is replaced.
  units.open(kUnitSnapshot, snapshot_name(ITER), textio::Role::CreateOrReplace);

  // Conductivity of every medium: the list's value, the current one for
  // the free media.
  std::vector<float> sigma(static_cast<size_t>(md.NMEDT) + 1, 0.0f);
  for (int mm = 1; mm <= md.NMEDT; ++mm) sigma[static_cast<size_t>(mm)] = md.RHOM(mm);
  // IDXM maps free medium n to its list number, so this pass must come after the fill from RHOM.
  for (int n = 1; n <= md.NMED; ++n) sigma[static_cast<size_t>(md.IDXM(n))] = md.SIGM(n);

  units.write_free(kUnitSnapshot, {rows.NPROW, md.NMEDT});
  // The media of each row take consecutive list numbers, so this counter advances by the row's
  // NPPR after each row.
  int first = 1;  // list number of the row's first medium
  for (int ib = 1; ib <= rows.NPROW; ++ib) {
    const int nppr = rows.NPPR(ib);
    units.write_free(kUnitSnapshot, {rows.NERP(ib), nppr, m.Z(rows.NERP(ib) + m.NAIR) * 0.001f});
    textio::Values columns;
    for (int i = 1; i <= nppr; ++i) columns.add(rows.ICOL(i, ib));
    columns.add(rows.ICEND(ib));
    units.write_free(kUnitSnapshot, columns);
    textio::Values resistivities;
    for (int i = 0; i < nppr; ++i) resistivities.add(1.0f / sigma[static_cast<size_t>(first + i)]);
    units.write_free(kUnitSnapshot, resistivities);
    first += nppr;
  }
  // NERPEND is shifted by NAIR in the same way as each row start above.
  units.write_free(kUnitSnapshot, {m.Z(rows.NERPEND + m.NAIR) * 0.001f});
  write_tables(units, kUnitSnapshot, tables);
  units.close(kUnitSnapshot);
}

}  // namespace kf2d
