#pragma once
// The tipper data file of vqn2di (option --tipper): the TE tipper Tzy of
// some of the stations of the TE and TM data files, at some of their
// periods, with its absolute errors; read after the station and period
// tables are built, and moved to the tipper table.

#include <string>

#include "vqn2di/driver/io.h"
#include "vqn2di/numerics/data_tables.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

// Reads the tipper file `name` into data.tipfile and fills data.tip on the
// periods and stations of the tables; sets data.tipper.  The mode must
// select TE, every site's column must be a station whose surface lies above
// the basement, every period a period of the tables; the values must be
// finite and in range, the errors positive.  Any other input ends the run
// with a message naming the tipper file, the site and the value.
void read_tipper_file(RunIo& io, const Settings& settings, const std::string& name,
                      const Grid& grid, DataTables& data);

}  // namespace vqn2di
