#pragma once
// The standard limits of vqn2di's tables, what a run is told when its input
// passes one of them, and the memory check of a run with --large, which
// sizes every table from the input instead.

#include <string>

#include "vqn2di/driver/io.h"
#include "vqn2di/numerics/data_tables.h"
#include "vqn2di/numerics/memory_estimate.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

// A standard limit that the input passes: what the limit is ("16 sites per
// data file"), the value found and where it was found ("in tm data file
// \"et_tm.dat\"").
struct LimitPassed {
  std::string limit;
  long found = 0;
  std::string where;
};

// Writes `message` (the limit's own message) and then the line that names
// the limit, the value found, the file and the option, each on the screen
// and then on the log, and ends the run.
[[noreturn]] void fail_limit(RunIo& io, const textio::Values& message, const LimitPassed& passed);

// `what` and a file name as the limit lines show them: tm data file "a.dat".
std::string named_file(const std::string& what, const std::string& name);

// The files of the selected modes, as the limit lines show them.
std::string data_files(const Settings& settings);

// Ends the run with a message giving the estimate when `bytes` are more
// than the machine has available.
void check_memory(RunIo& io, double bytes);

// The sizes of the problem held by the run so far, its periods shared among
// `workers`.
ProblemSize problem_size(const Settings& settings, const Grid& grid, const Model& model,
                         const DataTables& data, int workers = 1);

}  // namespace vqn2di
