#pragma once
// The start-stop log: working-directory change, siltwork.tmp, start banner,
// time and dimension records at start; end time and end banner at the end.

#include <ostream>
#include <string>
#include <vector>

#include "textio/units.h"

namespace kf2d {

struct StartStopLog {
  int LOGU = textio::kConsole;  // unit of the dimension records
  std::string PNAME;            // invocation name (command word 0)
  bool dimensions = false;      // the dimension records were written
};

// Handles the command words (word 0 = invocation name).  With exactly two or
// three words after the name: changes to the working directory of word 1
// (when not empty; InputError, before any file is touched, when it cannot be
// entered), touches siltwork.tmp twice, opens the log of word 2 (when
// not empty) for appending with the start banner and time, and writes the
// dimension records IPY, IPZ to the log or to the console.  Any other count
// does nothing.
void log_start(textio::Units& units, StartStopLog& log, const std::vector<std::string>& words,
               int IPY, int IPZ);

// When the dimension records were written: one line on `err` with the
// deck's own NODEY and NODEZ (NAIR air rows included), which those records
// (the standard sizes of the tables, IPY and IPZ) do not give.
void note_deck_size(std::ostream& err, const StartStopLog& log, int NODEY, int NODEZ, int NAIR, int IPY,
                    int IPZ);

// Writes the end time and banner to the log and closes it, if it is open.
void log_end(textio::Units& units);

// The 16-character time text of a time of day: hour blank-padded, minute and
// second zero-padded, eight trailing blanks (" 9:05:07        ").
std::string time_text(int hour, int minute, int second);

// time_text of the local time of day now.
std::string time_stamp();

}  // namespace kf2d
