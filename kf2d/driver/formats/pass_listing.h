#pragma once
// Listing records of the frequency and mode-pass loop: the frequency line,
// the apparent resistivity and phase of the two edge layerings, and the
// field-table header of a pass.

#include <vector>

#include "kf2d/numerics/receivers.h"
#include "textio/units.h"

namespace kf2d {

// "FREQUENCY  1 OF  3 IS : 0.1000E+01"
void write_frequency_line(textio::Units& units, int IF, int NFREQ, float FREQ);

// The heading and the LEFT and RIGHT lines of the edge layerings.
void write_edge_lines(textio::Units& units, float left_RHA, float left_PHA, float right_RHA,
                      float right_PHA);

// The field-table header of a pass: TE when IDX = 2, otherwise TM.
void write_field_header(textio::Units& units, int IDX);

// One field-table record per receiver: number, node column, Y, the four
// complex listing values of the mode, apparent resistivity, phase and Y.
void write_receiver_records(textio::Units& units, const std::vector<ReceiverRecord>& records);

}  // namespace kf2d
