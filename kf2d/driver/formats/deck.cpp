/*
 * Reads the model deck in2dmt on unit kUnitDeck in two calls. read_deck_start reads the title,
 * sizes, resistivity and frequency tables, adds the air rows and echoes the header. It returns
 * false, after closing the deck, when the node row limit refuses the mesh. read_deck_rest reads
 * the widths, heights, receivers and code rows, closes the deck, then builds and lists the code
 * table before rejecting or warning about it. Every refusal throws InputError with the prefix
 * "in2dmt: ".
 */
#include "kf2d/driver/formats/deck.h"

#include <cctype>
#include <climits>
#include <optional>
#include <span>
#include <string>

#include "checks/ranges.h"
#include "kf2d/driver/formats/deck_listing.h"
#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/mesh_build.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "kf2d/numerics/receivers.h"
#include "textio/layout.h"

namespace kf2d {

namespace {

[[noreturn]] void reject(const std::string& what) { throw InputError("in2dmt: " + what); }

// Both bounds are inclusive.
void check_count(const char* name, int value, int lo, int hi, const char* why) {
  if (value < lo || value > hi)
    reject(std::string(name) + " = " + std::to_string(value) + " is outside " +
           std::to_string(lo) + ".." + std::to_string(hi) + " (" + why + ")");
}

// Every entry of a table read from the deck must lie in the range of its
// kind (finite, positive, and small and large enough for the numerics).
void check_table(const char* what, const FArray1<float>& table, int first, int last,
                 const checks::Range& range) {
  for (int i = first; i <= last; ++i)
    if (!range.holds(table(i)))
      reject(checks::outside(std::string(what) + " " + std::to_string(i - first + 1), table(i), range));
}

void check_column(const char* what, int column, int nodey) {
  if (column < 1 || column > nodey)
    reject(std::string(what) + " " + std::to_string(column) +
           " is not a node column of the mesh (1.." + std::to_string(nodey) + ")");
}

void read_table(textio::Units& units, FArray1<float>& table, int first, int last) {
  // An empty range reads no record at all, rather than consuming one.
  if (last < first) return;
  units.read_free(kUnitDeck,
                  textio::Targets().add(std::span<float>(table.ptr(first), last - first + 1)));
}

}  // namespace

textio::Layout code_record_layout(int NODEY) {
  static const textio::Layout standard("(400A1)");
  // Wider meshes, allowed only with large, get a record of NODEY-1 characters; for example, NODEY
  // = 501 gives "(500A1)".
  if (NODEY <= kMaxNodeY) return standard;
  return textio::Layout("(" + std::to_string(NODEY - 1) + "A1)");
}

void read_deck_header(textio::Units& units, MeshModel& m, bool large) {
  static const textio::Layout title_layout("(80A1)");
  std::string title(80, ' ');
  textio::Targets cells;
  // One target per character, so the title keeps its blanks in all 80 places.
  for (char& c : title) cells.add(textio::Target(&c));
  units.read(kUnitDeck, title_layout, cells);
  m.TITLE = title;

  units.read_free(kUnitDeck, {&m.IDX, &m.NODEY, &m.NODEZ, &m.NRES, &m.NFREQ, &m.NEXEC});
  check_count("IDX", m.IDX, 1, 3, "1 TE and TM, 2 TE only, 3 TM only");
  // With large, only the lower bound of 2 remains.
  check_count("NODEY", m.NODEY, 2, large ? INT_MAX : kMaxNodeY,
              "a code record holds at most 400 element columns; --large widens it");
  if (m.NODEZ < 2)
    reject("NODEZ = " + std::to_string(m.NODEZ) + " leaves no element row (at least 2 node rows)");
  check_count("NRES", m.NRES, 1, MAXRES, "codes 1 to Z address at most 61 resistivities");
  check_count("NFREQ", m.NFREQ, 1, kMaxFrequencies, "frequencies a deck may list");

  // The table spans 0..MAXCODE; index 0 and entries past NRES stay 0.
  m.RES.resize({Extent{0, MAXCODE}}, 0.0f);
  read_table(units, m.RES, 1, m.NRES);
  check_table("resistivity", m.RES, 1, m.NRES, checks::kResistivity);
  size_frequencies(m, m.NFREQ);
  read_table(units, m.FREQ, 1, m.NFREQ);
  check_table("frequency", m.FREQ, 1, m.NFREQ, checks::kFrequency);
}

void add_air_rows(MeshModel& m) {
  // Air rows are added only when TE is solved (IDX 1 or 2).
  m.NAIR = (m.IDX == 1 || m.IDX == 2) ? NAIR_TE : 0;
  // The sum saturates at INT_MAX instead of overflowing, so a huge NODEZ still reaches the node
  // row limit check as a large value.
  m.NODEZ = m.NODEZ > INT_MAX - m.NAIR ? INT_MAX : m.NODEZ + m.NAIR;
  // NSURF is the first earth node row; without air rows it is 1.
  m.NSURF = m.NAIR + 1;
}

void read_deck_mesh(textio::Units& units, MeshModel& m) {
  size_mesh_tables(m);
  read_table(units, m.DY, 1, m.NODEY - 1);
  check_table("element column width", m.DY, 1, m.NODEY - 1, checks::kLengthKm);
  // Heights are read only for the deck's own rows; the added air rows are not in the file.
  read_table(units, m.DZ, m.NSURF, m.NODEZ - 1);
  check_table("element row height", m.DZ, m.NSURF, m.NODEZ - 1, checks::kLengthKm);

  // NRC, IRC(1..NRC), NREF: the length of the list is its first value.  A
  // slash may end the read early: values not read stay 0 and are refused.
  int nrc = 0;
  bool sized = false;
  // The table is sized once, either on the first value after the count or after the read, when a
  // slash or the end follows the count.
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
    if (i <= static_cast<std::size_t>(nrc)) return textio::Target(&m.IRC(static_cast<int>(i)));
    if (i == static_cast<std::size_t>(nrc) + 1) return textio::Target(&m.NREF);
    return std::nullopt;
  });
  size_table();
  for (int ir = 1; ir <= m.NRC; ++ir) check_column("receiver column", m.IRC(ir), m.NODEY);
  // An NREF that was never read stays 0 and is refused here.
  check_column("reference column NREF =", m.NREF, m.NODEY);

  // Widths and heights are read in km and kept in metres from here on.
  for (int j = 1; j <= m.NODEY - 1; ++j) m.DY(j) = m.DY(j) * 1000.0f;
  for (int k = 1; k <= m.NODEZ - 1; ++k) m.DZ(k) = m.DZ(k) * 1000.0f;
}

void read_code_rows(textio::Units& units, MeshModel& m) {
  const textio::Layout code_record = code_record_layout(m.NODEY);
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
  // A nonzero result is the number of the first receiver without ground.
  if (const int ir = receiver_without_ground(m))
    reject("receiver " + std::to_string(ir) + " on node column " + std::to_string(m.IRC(ir)) +
           " has no ground under its air or sea rows");
}

namespace {

// A code character as a warning shows it.
std::string shown_code(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (std::isprint(u)) return std::string("'") + c + "'";
  static const char* const digits = "0123456789ABCDEF";
  // An unprintable byte is shown as two hex digits from its high and low halves.
  return std::string("byte 0x") + digits[u >> 4] + digits[u & 15];
}

bool is_ground(int index) { return index != AIR_CODE && index != SEA_CODE; }

}  // namespace

int warn_air_below_ground(textio::Units& units, const MeshModel& m) {
  int warned = 0;
  for (int j = 1; j <= m.NODEY - 1; ++j) {
    bool ground_above = false;  // a ground sub-triangle in an earlier row
    int count = 0;
    int first_k = 0, first_t = 0;
    for (int k = m.NSURF; k <= m.NODEZ - 1; ++k) {
      for (int t = 1; t <= 4; ++t) {
        // A sub-triangle is below ground once any earlier row of the column holds ground, or when
        // it is sub-triangle 3 under a ground sub-triangle 1 in the same row.
        const bool below = ground_above || (t == 3 && is_ground(m.ICODE(k, 1, j)));
        if (!below || CODE_ALPHABET.find(m.CODE(k, t, j)) != std::string_view::npos) continue;
        if (count++ == 0) {
          first_k = k;
          first_t = t;
        }
      }
      // Ground found in a row counts only for the rows below it, so it is added after the row has
      // been scanned.
      for (int t = 1; t <= 4; ++t) ground_above = ground_above || is_ground(m.ICODE(k, t, j));
    }
    if (count == 0) continue;
    ++warned;
    units.write_record(textio::kConsole,
                       " WARNING: in2dmt: element column " + std::to_string(j) + ": " +
                           std::to_string(count) + " sub-triangle" + (count > 1 ? "s" : "") +
                           " below ground with a code outside the code alphabet, taken as air;"
                           " the first is " + shown_code(m.CODE(first_k, first_t, j)) +
                           " of sub-triangle " + std::to_string(first_t) + " in element row " +
                           std::to_string(first_k - m.NAIR));
  }
  // Returns the number of columns warned about.
  return warned;
}

bool read_deck_start(textio::Units& units, MeshModel& m, bool large) {
  read_deck_header(units, m, large);
  add_air_rows(m);
  echo_deck_header(units, m);
  if (nodez_within_limit(units, m, large)) return true;
  units.close(kUnitDeck);
  return false;
}

void read_deck_rest(textio::Units& units, MeshModel& m) {
  read_deck_mesh(units, m);
  mesh_geometry(m);
  echo_geometry(units, m);
  read_code_rows(units, m);
  units.close(kUnitDeck);
  // The map is written before the check, so the listing shows the codes even when the deck is then
  // refused.
  const auto unset = code_table(m);
  write_code_map(units, m);
  check_code_table(m, unset);
  // Warnings do not stop the run, and the count they return is not used.
  warn_air_below_ground(units, m);
}

}  // namespace kf2d
