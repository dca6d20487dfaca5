/*
 * Writes the listing records of the frequency and mode-pass loop to the listing unit. Each record
 * goes through a Fortran-style edit layout that is built once, on the first call, and kept as a
 * function-local static. The functions share no state. The evaluation loop calls them for each
 * frequency in this order: frequency line, edge lines, field header, receiver records.
 */
#include "kf2d/driver/formats/pass_listing.h"

#include "kf2d/driver/formats/unit_numbers.h"
#include "textio/layout.h"

namespace kf2d {

void write_frequency_line(textio::Units& units, int IF, int NFREQ, float FREQ) {
  // The frequency number and the count each get two digits (I2), and the frequency is written in
  // E11.4.
  static const textio::Layout line("(/,8X,'FREQUENCY ',I2,' OF ',I2,' IS :',E11.4)");
  units.write(kUnitListing, line, {IF, NFREQ, FREQ});
}

void write_edge_lines(textio::Units& units, float left_RHA, float left_PHA, float right_RHA,
                      float right_PHA) {
  static const textio::Layout heading("(/,8X,'LAYERING APPARENT RESISTIVITIES AND PHASES')");
  static const textio::Layout left("(8X,'LEFT:    RHA = ',E11.4,3X,'PHA = ',F7.2)");
  static const textio::Layout right("(8X,'RIGHT:   RHA = ',E11.4,3X,'PHA = ',F7.2)");
  units.write(kUnitListing, heading);
  units.write(kUnitListing, left, {left_RHA, left_PHA});
  units.write(kUnitListing, right, {right_RHA, right_PHA});
}

void write_field_header(textio::Units& units, int IDX) {
  static const textio::Layout te(
      "(/,'NRC',' NRN',6X,'Y (M)',5X,'RE(EXN)',3X,'IM(EXN)',3X,'RE(HYN)',3X,'IM(HYN)',3X,"
      "'RE(HZN)',3X,'IM(HZN)',3X,'RE(TIP)',3X,'IM(TIP)',4X,'APP RES',3X,'PHASE',6X,'Y (M)',/)");
  static const textio::Layout tm(
      "(/,'NRC',' NRN',6X,'Y (M)',5X,'RE(HXN)',3X,'IM(HXN)',3X,'RE(EYN)',3X,'IM(EYN)',3X,"
      "'RE(EZN)',3X,'IM(EZN)',3X,'RE(TPE)',3X,'IM(TPE)',4X,'APP RES',2X,'PHASE(-)',4X,'Y (M)',/)");
  // Any IDX other than 2 selects the TM header, so the two headers label the four complex columns
  // differently for the same record layout.
  units.write(kUnitListing, IDX == 2 ? te : tm);
}

void write_receiver_records(textio::Units& units, const std::vector<ReceiverRecord>& records) {
  // The eight F10.5 fields hold the real and imaginary parts of the four complex listing values.
  static const textio::Layout record("(I3,I4,F12.1,8F10.5,2X,E11.4,F7.2,F12.1,I4)");
  for (const ReceiverRecord& r : records) {
    textio::Values v{r.ir, r.J, r.Y};
    for (const cfloat& c : r.values) v.add(c);
    // Y is added a second time so that it fills the F12.1 field after the phase.
    v.add(r.RHO).add(r.PHASE).add(r.Y);
    units.write(kUnitListing, record, v);
  }
}

}  // namespace kf2d
