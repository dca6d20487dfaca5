#pragma once
// The observed data file datinmt: one block per receiver of the model deck;
// the blocks of the inverted stations are read within the frequency window
// of the control file.  Reading the data narrows the run to those stations:
// the receiver list becomes the inverted stations and the frequency list
// that of the data.

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/model.h"
#include "kf2d/numerics/observed.h"
#include "textio/units.h"

namespace kf2d {

// Largest relative difference between the periods of two inverted stations
// at the same used frequency: the forward calculation uses one frequency
// list for every station.
inline constexpr float kPeriodTolerance = 0.01f;

// Reads datinmt (unit 15) into `obs` and replaces NRC, IRC, NFREQ and FREQ
// of `m`.  Stations ISTI (increasing, inside the deck's receiver list) and
// frequencies IFMIN..IFMAX are taken from `c`.  Throws InputError, naming
// the station, when the file cannot give every inverted station the same
// list of used frequencies.
void read_data(textio::Units& units, const InversionControl& c, MeshModel& m, ObservedData& obs);

}  // namespace kf2d
