/*
 * Writes in2dbn, a deck in the in2dmt layout for the current model: header, 60 standard
 * resistivities, frequencies, widths and heights in km, receivers, and code records. Each earth
 * sub-triangle other than air or sea gets the code of the standard resistivity nearest to 1/SIGE.
 * standard_resistivity(i) reads kStandard[i - 2], and code index c - 1 in CODE_ALPHABET stands for
 * RSTD(c).
 */
#include "kf2d/driver/formats/new_deck.h"

#include <array>
#include <cmath>

#include "kf2d/driver/formats/deck.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "textio/layout.h"

namespace kf2d {

namespace {

// RSTD(2..62): ten values below 10 ohm-m, fifteen per decade from 10 to
// 8580 ohm-m, then six values from 10000 to 46400 ohm-m.
constexpr std::array<float, 61> kStandard = {
    2.15f,   2.51f,   2.93f,   3.42f,   3.98f,   4.64f,   5.41f,   6.31f,   7.36f,   8.58f,
    10.0f,   11.7f,   13.6f,   15.9f,   18.5f,   21.5f,   25.1f,   29.3f,   34.2f,   39.8f,
    46.4f,   54.1f,   63.1f,   73.6f,   85.8f,   100.0f,  117.0f,  136.0f,  159.0f,  185.0f,
    215.0f,  251.0f,  293.0f,  342.0f,  398.0f,  464.0f,  541.0f,  631.0f,  736.0f,  858.0f,
    1000.0f, 1170.0f, 1360.0f, 1590.0f, 1850.0f, 2150.0f, 2510.0f, 2930.0f, 3420.0f, 3980.0f,
    4640.0f, 5410.0f, 6310.0f, 7360.0f, 8580.0f, 10000.0f, 13600.0f, 18500.0f, 25100.0f, 34200.0f,
    46400.0f};

constexpr int kFirstStandard = 2;
constexpr int kLastCode = 61;          // codes stand for RSTD(2..61)
constexpr float kHighestResistivity = 46400.0f;

}  // namespace

// Valid i runs from 2 to 62; i = 2 reads kStandard[0].
float standard_resistivity(int i) { return kStandard[static_cast<size_t>(i - kFirstStandard)]; }

char standard_code(float rho) {
  // Values above 46400 are clamped, so they take the last code.
  if (rho > kHighestResistivity) rho = kHighestResistivity;
  // Code 61 is kept when rho lies above every boundary.
  int c = kLastCode;
  for (int i = kFirstStandard; i <= kLastCode; ++i) {
    // The boundary between RSTD(i) and RSTD(i + 1) is their geometric mean, the midpoint on a log
    // scale. For example, rho = 12 passes sqrt(10 * 11.7) = 10.82 but not sqrt(11.7 * 13.6) =
    // 12.61, so c = 13, which is RSTD(13) = 11.7.
    if (rho <= std::sqrt(standard_resistivity(i) * standard_resistivity(i + 1))) {
      c = i;
      break;
    }
  }
  return CODE_ALPHABET[static_cast<size_t>(c - 1)];
}

void write_new_deck(textio::Units& units, const MeshModel& m, int IDX0) {
  static const textio::Layout title("(80A1)");
  static const textio::Layout integers("(20I4)");
  static const textio::Layout km("(F9.3,7F10.3)");
  static const textio::Layout ohm_m("(F9.2,7F10.2)");
  static const textio::Layout frequencies("(6E12.4)");
  const textio::Layout codes = code_record_layout(m.NODEY);
  constexpr int kNres = 60;

  units.open(kUnitRows, "in2dbn", textio::Role::CreateOrReplace);
  textio::Values cells;
  // The title is padded with blanks to 80 characters, and any characters beyond 80 are cut off.
  for (size_t i = 0; i < 80; ++i) cells.add(i < m.TITLE.size() ? m.TITLE[i] : ' ');
  units.write(kUnitRows, title, cells);
  // Only the earth node rows are counted (NODEZ - NAIR), and NRES is the 60 standard values.
  units.write(kUnitRows, integers, {IDX0, m.NODEY, m.NODEZ - m.NAIR, kNres, m.NFREQ, 1});

  textio::Values low, high;
  // RSTD(2..9) go in the three-decimal record and RSTD(10..61) in the two-decimal records: 8 + 52
  // = 60 values.
  for (int i = 2; i <= 9; ++i) low.add(standard_resistivity(i));
  for (int i = 10; i <= kLastCode; ++i) high.add(standard_resistivity(i));
  units.write(kUnitRows, km, low);
  units.write(kUnitRows, ohm_m, high);

  textio::Values freq, widths, heights, receivers;
  for (int i = 1; i <= m.NFREQ; ++i) freq.add(m.FREQ(i));
  for (int j = 1; j <= m.NODEY - 1; ++j) widths.add(m.DY(j) * 0.001f);
  // Heights start at NSURF, so the air rows are left out, and both widths and heights go back from
  // metres to km.
  for (int k = m.NSURF; k <= m.NODEZ - 1; ++k) heights.add(m.DZ(k) * 0.001f);
  for (int i = 1; i <= m.NRC; ++i) receivers.add(m.IRC(i));
  units.write(kUnitRows, frequencies, freq);
  units.write(kUnitRows, km, widths);
  units.write(kUnitRows, km, heights);
  units.write(kUnitRows, integers, {m.NRC});
  units.write(kUnitRows, integers, receivers);
  units.write(kUnitRows, integers, {m.NREF});

  for (int k = m.NSURF; k <= m.NODEZ - 1; ++k) {
    for (int t = 1; t <= 4; ++t) {
      textio::Values row;
      for (int j = 1; j <= m.NODEY - 1; ++j) {
        const char c = m.CODE(k, t, j);
        // Air and sea sub-triangles keep their own characters; every other sub-triangle is recoded
        // from its conductivity.
        const bool keep = c == CODE_ALPHABET[AIR_CODE] || c == CODE_ALPHABET[SEA_CODE];
        row.add(keep ? c : standard_code(1.0f / m.SIGE(k, t, j)));
      }
      units.write(kUnitRows, codes, row);
    }
  }
  units.close(kUnitRows);
}

}  // namespace kf2d
