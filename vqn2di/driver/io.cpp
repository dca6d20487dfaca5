/*
 * Writes every message as free-format records on the screen unit and then on the log unit, which
 * is skipped when the log is not open. Errors are written first and then thrown as RunFailed. The
 * helpers convert between a 100-character name variable and its file name, and open input files so
 * that a failure comes back as a status code.
 */
#include "vqn2di/driver/io.h"

#include <sys/stat.h>

#include <cerrno>

namespace vqn2di {

void say_screen(RunIo& io, const textio::Values& values) { io.units.write_free(io.scr, values); }

void say_log(RunIo& io, const textio::Values& values) {
  if (io.units.is_open(io.log)) io.units.write_free(io.log, values);
}

void say(RunIo& io, const textio::Values& values) {
  say_screen(io, values);
  say_log(io, values);
}

// Every record goes to the screen before any goes to the log, so the two are not interleaved.
void say_records(RunIo& io, std::initializer_list<textio::Values> records) {
  for (const textio::Values& record : records) say_screen(io, record);
  for (const textio::Values& record : records) say_log(io, record);
}

void fail(RunIo& io, const textio::Values& values) {
  say(io, values);
  std::string what;
  // Only Text items make the exception text, joined with nothing between them: {"*** Error ", 2, "
  // opening"} gives "*** Error  opening".
  for (const textio::Item& item : values.items())
    if (item.kind() == textio::Item::Kind::Text) what += item.text();
  throw RunFailed(what);
}

std::string padded(const std::string& name) {
  std::string text = name.substr(0, kFileNameLength);
  text.resize(kFileNameLength, ' ');
  return text;
}

std::string file_name(const std::string& variable) {
  const std::size_t last = variable.find_last_not_of(' ');
  // A name of nothing but blanks gives the empty string.
  return last == std::string::npos ? std::string() : variable.substr(0, last + 1);
}

int read_status(const textio::Stop& stop) { return stop.status(); }

int open_for_reading(RunIo& io, int unit, const std::string& name) {
  // A directory opens but cannot be read: report it as the system would.
  struct stat st {};
  // The directory check comes first, so a directory returns EISDIR and the unit is never opened on
  // it.
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  try {
    io.units.open(unit, name, textio::Role::MustExist);
  } catch (const textio::Stop& stop) {
    // The failed open's status code becomes the result, not an error of the run.
    return stop.status();
  }
  return 0;
}

}  // namespace vqn2di
