/*
 * Reads and checks the in2dmt model deck in stages that share one MeshModel: the header with
 * counts, resistivities and frequencies, then add_air_rows, then mesh sizes and receivers, then
 * code rows, then check_code_table. add_air_rows sets the NSURF and NODEZ that read_deck_mesh and
 * read_code_rows index by, so it must come before them. Every refusal throws InputError with a
 * message starting with in2dmt.
 */
#include "kf2d/driver/deck.h"

#include <climits>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "kf2d/driver/input_error.h"
#include "kf2d/driver/mesh_build.h"
#include "kf2d/driver/unit_numbers.h"
#include "kf2d/numerics/receivers.h"
#include "textio/layout.h"

namespace kf2d {

namespace {

[[noreturn]] void reject(const std::string& what) { throw InputError("in2dmt: " + what); }

// Formats the value as free output would and strips its leading blanks for use in messages; an
// all-blank result is returned unchanged.
std::string text_of(float value) {
  std::string s = textio::format_free({value});
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? s : s.substr(first);
}

// Inclusive bounds: with lo 1 and hi 3, the values 0 and 4 are refused and the message names the
// range 1..3.
void check_count(const char* name, int value, int lo, int hi, const char* why) {
  if (value < lo || value > hi)
    reject(std::string(name) + " = " + std::to_string(value) + " is outside " +
           std::to_string(lo) + ".." + std::to_string(hi) + " (" + why + ")");
}

// Every entry of a table read from the deck must be a positive, finite number.
void check_positive(const char* what, const FArray1<float>& table, int first, int last,
                    const char* unit) {
  // The negated comparison also catches NaN, which fails every comparison, and isfinite catches
  // infinity. Positions count from 1 at first, so DZ(NSURF) is reported as entry 1.
  for (int i = first; i <= last; ++i)
    if (!(table(i) > 0.0f) || !std::isfinite(table(i)))
      reject(std::string(what) + " " + std::to_string(i - first + 1) + " is " + text_of(table(i)) +
             " " + unit + "; it must be a positive number");
}

void check_column(const char* what, int column, int nodey) {
  if (column < 1 || column > nodey)
    reject(std::string(what) + " " + std::to_string(column) +
           " is not a node column of the mesh (1.." + std::to_string(nodey) + ")");
}

// Reads last-first+1 values in one free-format read, straight into the table from index first; an
// empty range makes no read at all.
void read_table(textio::Units& units, FArray1<float>& table, int first, int last) {
  if (last < first) return;
  units.read_free(kUnitDeck,
                  textio::Targets().add(std::span<float>(table.ptr(first), last - first + 1)));
}

}  // namespace

// Above kMaxNodeY a layout with NODEY-1 one-character cells is built on each call, so NODEY 501
// gives (500A1); otherwise the shared 400-cell layout is used.
textio::Layout code_record_layout(int NODEY) {
  static const textio::Layout standard("(400A1)");
  if (NODEY <= kMaxNodeY) return standard;
  return textio::Layout("(" + std::to_string(NODEY - 1) + "A1)");
}

void read_deck_header(textio::Units& units, MeshModel& m, bool large) {
  static const textio::Layout title_layout("(80A1)");
  std::string title(80, ' ');
  textio::Targets cells;
  for (char& c : title) cells.add(textio::Target(&c));
  units.read(kUnitDeck, title_layout, cells);
  m.TITLE = title;

  units.read_free(kUnitDeck, {&m.IDX, &m.NODEY, &m.NODEZ, &m.NRES, &m.NFREQ, &m.NEXEC});
  check_count("IDX", m.IDX, 1, 3, "1 TE and TM, 2 TE only, 3 TM only");
  check_count("NODEY", m.NODEY, 2, large ? INT_MAX : kMaxNodeY,
              "a code record holds at most 400 element columns; --large widens it");
  if (m.NODEZ < 2)
    reject("NODEZ = " + std::to_string(m.NODEZ) + " leaves no element row (at least 2 node rows)");
  check_count("NRES", m.NRES, 1, MAXRES, "codes 1 to Z address at most 61 resistivities");
  check_count("NFREQ", m.NFREQ, 1, kMaxFrequencies, "frequencies a deck may list");

  m.RES.resize({Extent{0, MAXCODE}}, 0.0f);
  read_table(units, m.RES, 1, m.NRES);
  check_positive("resistivity", m.RES, 1, m.NRES, "ohm-m");
  size_frequencies(m, m.NFREQ);
  read_table(units, m.FREQ, 1, m.NFREQ);
  check_positive("frequency", m.FREQ, 1, m.NFREQ, "Hz");
}

void add_air_rows(MeshModel& m) {
  m.NAIR = (m.IDX == 1 || m.IDX == 2) ? NAIR_TE : 0;
  // Saturates at INT_MAX instead of overflowing when a huge NODEZ is combined with air rows.
  m.NODEZ = m.NODEZ > INT_MAX - m.NAIR ? INT_MAX : m.NODEZ + m.NAIR;
  m.NSURF = m.NAIR + 1;
}

void read_deck_mesh(textio::Units& units, MeshModel& m) {
  size_mesh_tables(m);
  read_table(units, m.DY, 1, m.NODEY - 1);
  check_positive("element column width", m.DY, 1, m.NODEY - 1, "km");
  read_table(units, m.DZ, m.NSURF, m.NODEZ - 1);
  check_positive("element row height", m.DZ, m.NSURF, m.NODEZ - 1, "km");

  // NRC, IRC(1..NRC), NREF: the length of the list is its first value.  A
  // slash may end the read early: values not read stay 0 and are refused.
  int nrc = 0;
  // The receiver table is sized once, either when the reader asks past the count or after the read
  // ends, so a list cut short by a slash still has its NRC checked.
  bool sized = false;
  const auto size_table = [&] {
    if (sized) return;
    check_count("NRC", nrc, 1, kMaxReceivers, "receivers a deck may list");
    size_receivers(m, nrc);
    sized = true;
  };
  m.NREF = 0;
  units.read_free(kUnitDeck, [&](std::size_t i) -> std::optional<textio::Target> {
    if (i == 0) return textio::Target(&nrc);
    size_table();
    // Indices 1..nrc fill IRC, nrc+1 fills NREF, and any further index ends the list; with nrc 2
    // the reader fills IRC(1), IRC(2) and then NREF.
    if (i <= static_cast<std::size_t>(nrc)) return textio::Target(&m.IRC(static_cast<int>(i)));
    if (i == static_cast<std::size_t>(nrc) + 1) return textio::Target(&m.NREF);
    return std::nullopt;
  });
  size_table();
  for (int ir = 1; ir <= m.NRC; ++ir) check_column("receiver column", m.IRC(ir), m.NODEY);
  check_column("reference column NREF =", m.NREF, m.NODEY);

  // Sizes are read in kilometres and stored in metres; this runs after the positivity checks, so
  // refusal messages show the values as given.
  for (int j = 1; j <= m.NODEY - 1; ++j) m.DY(j) = m.DY(j) * 1000.0f;
  for (int k = 1; k <= m.NODEZ - 1; ++k) m.DZ(k) = m.DZ(k) * 1000.0f;
}

void read_code_rows(textio::Units& units, MeshModel& m) {
  const textio::Layout code_record = code_record_layout(m.NODEY);
  // Each element row from NSURF to NODEZ-1 takes four records, one per sub-triangle t, and each
  // record holds NODEY-1 code cells.
  for (int k = m.NSURF; k <= m.NODEZ - 1; ++k)
    for (int t = 1; t <= 4; ++t) {
      textio::Targets cells;
      for (int j = 1; j <= m.NODEY - 1; ++j) cells.add(textio::Target(&m.CODE(k, t, j)));
      units.read(kUnitDeck, code_record, cells);
    }
}

void check_code_table(const MeshModel& m, const std::optional<UnsetCode>& unset) {
  if (unset)
    reject("code " + std::string(1, unset->code) + " (index " + std::to_string(unset->index) +
           ") of sub-triangle " + std::to_string(unset->t) + " in element row " +
           std::to_string(unset->k - m.NAIR) + ", column " + std::to_string(unset->j) +
           " refers to no resistivity of the table (NRES = " + std::to_string(m.NRES) + ")");
  // receiver_without_ground gives 0 when every receiver has ground, so a nonzero result is the
  // offending receiver's number.
  if (const int ir = receiver_without_ground(m))
    reject("receiver " + std::to_string(ir) + " on node column " + std::to_string(m.IRC(ir)) +
           " has no ground under its air or sea rows");
}

}  // namespace kf2d
