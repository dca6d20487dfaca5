#pragma once
// Unit numbers of kf2d's files.  The driver opens 90, 8, 9, 11 and 12 before
// anything is read; the others belong to the operations that use them.

namespace kf2d {

inline constexpr int kUnitStart = 2;       // "START" record, never opened by name
inline constexpr int kUnitDeck = 8;        // in2dmt, model deck (must exist)
inline constexpr int kUnitListing = 9;     // ot2dmt, main listing
inline constexpr int kUnitResponses = 11;  // pt2dmt, computed responses
inline constexpr int kUnitNormal = 12;     // scratch copy of the normal equations
inline constexpr int kUnitControl = 13;    // i2mtpr, inversion control (must exist)
inline constexpr int kUnitRows = 14;       // i2prts and in2dbn
inline constexpr int kUnitData = 15;       // datinmt, observed data (must exist)
inline constexpr int kUnitStopLog = 17;    // start-stop log (append)
inline constexpr int kUnitSiltwork = 33;   // siltwork.tmp (append)
inline constexpr int kUnitSnapshot = 89;   // KFITERnnn.RIT snapshots
inline constexpr int kUnitIterLog = 90;    // zhb_ITER_rms.log

}  // namespace kf2d
