#pragma once
// Console and run-log output of vqn2di, and the way an error ends a run.
//
// Every setting is read from the input unit; every echo and message is one
// free-format record written first on the screen unit and then on the log
// unit.  An error is reported where it is found (the message is written
// there) and then ends the run by throwing RunFailed, which the run driver
// catches to run the normal end sequence and exit with a failure status.

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "textio/units.h"
#include "textio/values.h"

namespace vqn2di {

// The units of one run: the files are owned by `units`; the three numbers
// are fixed at start-up (21, 6, 22).  `large` (the option --large) tells the
// readers to size the tables from the input instead of refusing what passes
// the standard limits.
struct RunIo {
  textio::Units& units;
  int inp = 21;
  int scr = 6;
  int log = 22;
  bool large = false;
};

// Thrown after an error message has been written: the run ends through the
// normal end sequence with a failure status.
class RunFailed : public std::runtime_error {
 public:
  explicit RunFailed(const std::string& what) : std::runtime_error(what) {}
};

// One free-format record on the screen only.
void say_screen(RunIo& io, const textio::Values& values);
// One free-format record on the log only (nothing when the log is not open).
void say_log(RunIo& io, const textio::Values& values);
// One free-format record on the screen, then the same record on the log.
void say(RunIo& io, const textio::Values& values);

// Several records on the screen, then the same records on the log.
void say_records(RunIo& io, std::initializer_list<textio::Values> records);

// Writes `values` as an error message (screen, then log) and ends the run.
[[noreturn]] void fail(RunIo& io, const textio::Values& values);

// File names are 100-character variables: a name is the first 100
// characters of its record, and echoes and messages show the variable blank
// padded.
inline constexpr std::size_t kFileNameLength = 100;

// A file name as its 100-character variable shows it in echoes and messages.
std::string padded(const std::string& name);

// The name under which a 100-character file-name variable opens its file:
// trailing blanks are not part of the name.
std::string file_name(const std::string& variable);

// Status code of a failed read, for the "*** Error" messages: -1 at the end
// of a file, positive for text that cannot be converted.
int read_status(const textio::Stop& stop);

// Opens `unit` on `name` for reading.  Returns 0, or the status code of the
// failure (the system error number: 2 for a missing file); the unit is then
// not open.
int open_for_reading(RunIo& io, int unit, const std::string& name);

}  // namespace vqn2di
