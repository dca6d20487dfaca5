#pragma once
// The parameter dialogue of vqn2di: the settings read from vqn2di_params and
// their echo on the screen and the run log.

#include <string>

#include "vqn2di/driver/io.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

// Reads records 1-14 of the parameter file on the input unit and echoes them
// (screen, then log).  The noise floors become fractions after their echo.
// A mode letter that selects neither TM nor TE ends the run (RunFailed).
void read_settings(RunIo& io, Settings& settings);

}  // namespace vqn2di
