/*
 * Writes what an inversion reports of its final model. The listing gets one header line per
 * parameter row (its number, first earth row, media count, number of its last medium and depth in
 * km), followed by the reciprocal of RHOM for each of that row's media, and closes with the depth
 * below NERPEND. The response file gets one block per receiver, with one record per frequency.
 */
#include "kf2d/driver/formats/final_report.h"

#include "kf2d/driver/formats/unit_numbers.h"
#include "textio/layout.h"

namespace kf2d {

void write_final_report(textio::Units& units, const MeshModel& m, const ParameterRows& rows,
                        const Media& md) {
  static const textio::Layout heading("(/,'FINAL RESISTIVITIES OF ALL MEDIA, EXCEPT AIR',/,/)");
  static const textio::Layout row_line("(4I10,3F10.3)");
  static const textio::Layout values("(8F10.3)");
  units.write(kUnitListing, heading);
  units.write(kUnitListing, row_line, {rows.NPROW, md.NMEDT});
  int last = 0;  // list number of the last medium of the rows so far
  for (int ib = 1; ib <= rows.NPROW; ++ib) {
    const int first = last + 1;
    // Media are numbered row after row, so row ib covers media first..last. For example, NPPR = 3
    // and 4 give media 1..3 and then 4..7.
    last += rows.NPPR(ib);
    units.write(kUnitListing, row_line,
                {ib, rows.NERP(ib), rows.NPPR(ib), last, m.Z(rows.NERP(ib) + m.NAIR) * 0.001f});
    textio::Values rho;
    // Each value written is 1 / RHOM of a medium of this row.
    for (int mm = first; mm <= last; ++mm) rho.add(1.0f / md.RHOM(mm));
    units.write(kUnitListing, values, rho);
  }
  // The depth of the node row just below earth row NERPEND closes the last parameter row.
  units.write(kUnitListing, values, {m.Z(rows.NERPEND + m.NAIR + 1) * 0.001f});
}

void write_response_file(textio::Units& units, const MeshModel& m, const Responses& resp) {
  static const textio::Layout integers("(20I4)");
  static const textio::Layout station("(I4,F10.3)");
  static const textio::Layout record("(2(E12.4,F8.3),1X,2F8.4,E12.4)");
  units.write(kUnitResponses, integers, {m.NRC, m.NFREQ});
  for (int ir = 1; ir <= m.NRC; ++ir) {
    units.write(kUnitResponses, integers, {ir});
    // The receiver's horizontal position is the Y of its node column IRC(ir), in km.
    units.write(kUnitResponses, station, {m.NFREQ, m.Y(m.IRC(ir)) * 0.001f});
    for (int IF = 1; IF <= m.NFREQ; ++IF)
      units.write(kUnitResponses, record,
                  {resp.RXY(IF, ir), resp.PXY(IF, ir), resp.RYX(IF, ir), resp.PYX(IF, ir),
                   resp.KZY(IF, ir).real(), resp.KZY(IF, ir).imag(), m.FREQ(IF)});
  }
}

}  // namespace kf2d
