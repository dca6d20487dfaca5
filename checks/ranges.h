#pragma once
// The ranges of the numbers that kf2d and vqn2di read from their input
// files.  Every number a program uses is checked where it is read: it must
// be finite and lie in the range of its kind, wide enough for every value a
// real survey or model holds and narrow enough that the computation stays
// finite and meaningful (docs/input-checks.md gives the reasons).  A value
// outside ends the run with a message naming the file, the record and the
// value.
//
// The bounds are single-precision values, compared with the single-precision
// value read, so that a bound written in a file ("1e-4") is inside.

#include <cfloat>
#include <string>

namespace checks {

struct Range {
  float lo;
  float hi;
  const char* text;  // the range as messages show it, unit included

  // False for NaN and for infinities beyond the bounds.
  bool holds(float value) const { return value >= lo && value <= hi; }
};

// Resistivities of models and observed apparent resistivities.
inline constexpr Range kResistivity{1.0e-4f, 1.0e8f, "1e-4 .. 1e8 ohm-m"};
// Frequencies (kf2d) and periods (vqn2di).
inline constexpr Range kFrequency{1.0e-6f, 1.0e6f, "1e-6 .. 1e6 Hz"};
inline constexpr Range kPeriod{1.0e-6f, 1.0e6f, "1e-6 .. 1e6 s"};
// Element widths and heights of a kf2d deck (km), column widths and row
// thicknesses of a vqn2di model (m).
inline constexpr Range kLengthKm{1.0e-6f, 1.0e4f, "1e-6 .. 1e4 km"};
inline constexpr Range kLengthM{1.0e-3f, 1.0e7f, "1e-3 .. 1e7 m"};
// Observed phases: any quadrant, nothing beyond a half turn.
inline constexpr Range kPhase{-180.0f, 180.0f, "-180 .. 180 degrees"};
// Observed tipper components.
inline constexpr Range kTipper{-10.0f, 10.0f, "-10 .. 10"};
// Errors of the data that enter a misfit (after any noise floor).
inline constexpr Range kDataError{1.0e-6f, 1.0e6f, "1e-6 .. 1e6"};
// Static-shift factors of vqn2di sites.
inline constexpr Range kScaleFactor{1.0e-6f, 1.0e6f, "1e-6 .. 1e6"};
// Damping factors and weights of the inversions (0: no damping or weight).
inline constexpr Range kWeight{0.0f, 1.0e10f, "0 .. 1e10"};
// Noise floors of vqn2di, in percent.
inline constexpr Range kFloorPercent{0.0f, 100.0f, "0 .. 100 percent"};
// Width factor of kf2d's generated parameter rows.
inline constexpr Range kWidthFactor{1.0e-3f, 1.0e3f, "1e-3 .. 1e3"};
// Targets and thresholds (rms misfits, error thresholds): 0 or more.
inline constexpr Range kNonNegative{0.0f, FLT_MAX, "a finite number of 0 or more"};
// Values the program reads but gives no range (they are only listed).
inline constexpr Range kFinite{-FLT_MAX, FLT_MAX, "a finite number"};

// A real as messages show it: its shortest exact form (0.5, 1e+38), or
// NaN, Infinity, -Infinity.
std::string value_text(float value);

// "it must lie in <range>", or for the open-ended ranges (kFinite,
// kNonNegative) "it must be <range>".
std::string requirement(const Range& range);

// "<what> is <value>; " followed by the requirement of the range.
std::string outside(const std::string& what, float value, const Range& range);

}  // namespace checks
