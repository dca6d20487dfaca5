#pragma once
// The observed-data files of vqn2di (one per mode), the error floors and
// transformation applied on reading, and the station mapping of each file's
// sites to model columns.

#include <string>

#include "vqn2di/driver/io.h"
#include "vqn2di/numerics/data_tables.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

// Limits of the data tables.
inline constexpr int kMaxSites = 16;     // sites per data file
inline constexpr int kMaxPeriods = 34;   // periods per site, and distinct periods (nfm)
inline constexpr int kMaxStations = 16;  // distinct station columns over both files

// The single-precision value of 1/57.296 that turns degrees into radians in
// the transformed phase (not the single-precision pi/180).
inline constexpr float kDegToRad = 0.017453225f;

// Which data file: names its messages ("tm data file", "TM station mapping").
struct DataMode {
  const char* lower;  // "tm" or "te"
  const char* upper;  // "TM" or "TE"
};
inline constexpr DataMode kTM{"tm", "TM"};
inline constexpr DataMode kTE{"te", "TE"};

// Reads the data file `name` of one mode with the noise floor `floor` (a
// fraction) into `file`: the floored variances, the factor sfac applied to
// every apparent resistivity, the raw and transformed pairs.
void read_data_file(RunIo& io, const DataMode& mode, const std::string& name, float floor,
                    ModeFile& file);

// Maps the sites of `file` to model columns: the identity when the file has
// as many sites as the model has columns, otherwise one record per site from
// the parameter file.  Echoes the list (screen, then log).
void map_stations(RunIo& io, const DataMode& mode, int ny, ModeFile& file);

}  // namespace vqn2di
