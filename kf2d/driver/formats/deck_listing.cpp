/*
 * Writes the input listing to the listing unit using fixed textio layouts. Each function builds a
 * textio::Values list from MeshModel fields and hands it to units.write, so what appears is
 * exactly what the model holds when the function is called. echo_deck_header and
 * nodez_within_limit need only records 1 to 4 and the air rows. echo_geometry needs the mesh
 * tables read, and write_code_map needs CODE filled. Every layout is a function-local static,
 * built on the first call and reused after that.
 */
#include "kf2d/driver/formats/deck_listing.h"

#include <algorithm>
#include <span>
#include <string>

#include "kf2d/driver/formats/unit_numbers.h"
#include "textio/layout.h"

namespace kf2d {

namespace {

// Element rows of the code map: at most this many earth rows are shown.
constexpr int kMapRows = 43;

// Collects table(first) to table(last) inclusive, in index order. When last is below first the
// list is empty, so a count of zero gives an empty record.
textio::Values section(const FArray1<float>& table, int first, int last) {
  textio::Values v;
  for (int i = first; i <= last; ++i) v.add(table(i));
  return v;
}

}  // namespace

void echo_deck_header(textio::Units& units, const MeshModel& m) {
  static const textio::Layout title("(80A1)");
  static const textio::Layout mode_line[3] = {
      textio::Layout("(/,'TE AND TM MODES BEING SOLVED (IDX = 1)',/)"),
      textio::Layout("(/,'TE MODE BEING SOLVED (IDX = 2)',/)"),
      textio::Layout("(/,'TM MODE BEING SOLVED (IDX = 3)',/)")};
  static const textio::Layout counts(
      "('NODES HORIZONTALLY =',I4,'   NODES VERTICALLY =',I4,/,'NRES IN MESH =',I3,"
      "'   NFREQ =',I3)");
  static const textio::Layout nexec_line[3] = {
      textio::Layout("('INPUT PRINTOUT ONLY: NEXEC =',I3)"),
      textio::Layout("('FORWARD PROBLEM CALCULATION: NEXEC =',I3)"),
      textio::Layout("('PARAMETER INVERSION SELECTED: NEXEC =',I3)")};

  textio::Values cells;
  // Each character of TITLE becomes one A1 cell of the title record.
  for (char c : m.TITLE) cells.add(c);
  units.write(kUnitListing, title, cells);
  // IDX selects its mode line as mode_line[IDX - 1]; for example, IDX = 2 gives the TE line. A
  // value outside 1..3 writes no mode line at all.
  if (m.IDX >= 1 && m.IDX <= 3) units.write(kUnitListing, mode_line[m.IDX - 1]);
  units.write(kUnitListing, counts, {m.NODEY, m.NODEZ, m.NRES, m.NFREQ});
  // NEXEC indexes nexec_line directly (0, 1 or 2) and is also printed in it; any other value
  // leaves the line out.
  if (m.NEXEC >= 0 && m.NEXEC <= 2) units.write(kUnitListing, nexec_line[m.NEXEC], {m.NEXEC});
}

bool nodez_within_limit(textio::Units& units, const MeshModel& m, bool large) {
  static const textio::Layout error("(/,'  ERROR: NODEZ = ',I3,'  EXCEEDS IPZ = ',I3)");
  static const textio::Layout note("(1X,A)");
  // The check passes when NODEZ, which already includes the air rows, is at most IPZ, or whenever
  // large is set. In both cases nothing is written.
  if (m.NODEZ <= IPZ || large) return true;
  const std::string limit = "*** limit: at most " + std::to_string(IPZ) +
                            " node rows (air rows included); found " + std::to_string(m.NODEZ) +
                            " in model deck \"in2dmt\"; run with --large to size the tables from "
                            "the input";
  // The same error record and explanatory line go first to the listing and then to the console.
  for (int unit : {kUnitListing, textio::kConsole}) {
    units.write(unit, error, {m.NODEZ, IPZ});
    units.write(unit, note, {limit});
  }
  return false;
}

void echo_geometry(textio::Units& units, const MeshModel& m) {
  static const textio::Layout resistivities("('MESH RESISTIVITIES (INITIAL FOR INVERSION)')");
  static const textio::Layout frequencies("('FREQUENCIES')");
  static const textio::Layout widths("('WIDTH OF EACH ELEMENT COLUMN (M)')");
  static const textio::Layout heights("('HEIGHT OF EACH ELEMENT ROW, INCLUDING THE AIR (M)')");
  static const textio::Layout receivers("('RECEIVER NODAL COLUMN LOCATIONS')");
  static const textio::Layout reals("(10E12.4)");
  static const textio::Layout columns("(20I4)");

  units.write(kUnitListing, resistivities);
  units.write(kUnitListing, reals, section(m.RES, 1, m.NRES));
  units.write(kUnitListing, frequencies);
  units.write(kUnitListing, reals, section(m.FREQ, 1, m.NFREQ));
  units.write(kUnitListing, widths);
  // DY holds one width per element column and DZ one height per element row, so NODEY - 1 and
  // NODEZ - 1 values are written. The heights include the air rows.
  units.write(kUnitListing, reals, section(m.DY, 1, m.NODEY - 1));
  units.write(kUnitListing, heights);
  units.write(kUnitListing, reals, section(m.DZ, 1, m.NODEZ - 1));
  units.write(kUnitListing, receivers);
  textio::Values irc;
  for (int ir = 1; ir <= m.NRC; ++ir) irc.add(m.IRC(ir));
  units.write(kUnitListing, columns, irc);
}

void write_code_map(textio::Units& units, const MeshModel& m) {
  static const textio::Layout heading(
      "(/,'FINITE ELEMENT MESH RESISTIVITY CODE; MESH TOP TO ','RIGHT',/)");
  static const textio::Layout single("(43(2X,A1))");
  static const textio::Layout pairs("(1X,43(A1,1X,A1))");

  units.write(kUnitListing, heading);
  // KE is the deepest row shown: NAIR air rows plus at most kMapRows earth rows, or the last
  // element row if the mesh is shallower. For example, NAIR = 10 and NODEZ = 100 give min(99, 53)
  // = 53.
  const int KE = std::min(m.NODEZ - 1, m.NAIR + kMapRows);
  // Each element column becomes three printed lines, and each line runs along depth, so the map is
  // the mesh turned a quarter turn.
  for (int j = 1; j <= m.NODEY - 1; ++j) {
    textio::Values left, bottom_top, right;
    // Rows run from KE up to NSURF, so each printed line goes from the deepest shown row to the
    // top row.
    for (int k = KE; k >= m.NSURF; --k) {
      left.add(m.CODE(k, 2, j));
      // Sub-triangle 2 is on its own line and 4 on the third line. Sub-triangles 3 and 1 share the
      // middle line as pairs, in the same three-character cells the single layout uses.
      bottom_top.add(m.CODE(k, 3, j)).add(m.CODE(k, 1, j));
      right.add(m.CODE(k, 4, j));
    }
    units.write(kUnitListing, single, left);
    units.write(kUnitListing, pairs, bottom_top);
    units.write(kUnitListing, single, right);
  }
}

void write_edge_layerings(textio::Units& units, const EdgeLayerings& e) {
  static const textio::Layout heading[2] = {
      textio::Layout("(/,'LEFT LAYERING INTERFACE DEPTHS(M) AND RESISTIVITIES')"),
      textio::Layout("('RIGHT LAYERING INTERFACE DEPTHS(M) AND RESISTIVITIES')")};
  static const textio::Layout values("(10E13.4)");
  for (int s = 1; s <= 2; ++s) {
    // Side s = 1 is the left layering and s = 2 the right. NLAY layers have NLAY - 1 interface
    // depths, so with one layer the depth record is skipped and only its resistivity is written.
    const int nlay = e.NLAY(s);
    units.write(kUnitListing, heading[s - 1]);
    textio::Values depths, resistivities;
    for (int l = 1; l <= nlay - 1; ++l) depths.add(e.DL(l, s));
    for (int l = 1; l <= nlay; ++l) resistivities.add(e.RHOL(l, s));
    if (nlay > 1) units.write(kUnitListing, values, depths);
    units.write(kUnitListing, values, resistivities);
  }
}

}  // namespace kf2d
