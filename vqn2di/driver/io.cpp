#include "vqn2di/driver/io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vqn2di {

namespace {

// Status codes of the usual Fortran runtime: an operating-system error
// without a more precise number, and text that cannot be converted.
constexpr int kOsError = 5000;
constexpr int kBadValue = 5010;

}  // namespace

void say_screen(RunIo& io, const textio::Values& values) { io.units.write_free(io.scr, values); }

void say_log(RunIo& io, const textio::Values& values) {
  if (io.units.is_open(io.log)) io.units.write_free(io.log, values);
}

void say(RunIo& io, const textio::Values& values) {
  say_screen(io, values);
  say_log(io, values);
}

void fail(RunIo& io, const textio::Values& values) {
  say(io, values);
  std::string what;
  for (const textio::Item& item : values.items())
    if (item.kind() == textio::Item::Kind::Text) what += item.text();
  throw RunFailed(what);
}

std::string fixed_text(const std::string& text, std::size_t length) {
  std::string out = text.substr(0, length);
  out.resize(length, ' ');
  return out;
}

std::string padded(const std::string& name) { return fixed_text(name, 100); }

std::string file_name(const std::string& variable) {
  const std::size_t last = variable.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : variable.substr(0, last + 1);
}

int open_status(const std::string& name) {
  if (::access(name.c_str(), R_OK) != 0) return errno != 0 ? errno : ENOENT;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  return 0;
}

int read_status(const textio::Stop& stop) {
  switch (stop.cause()) {
    case textio::Stop::Cause::EndOfFile: return -1;
    case textio::Stop::Cause::Unreadable: return kBadValue;
    case textio::Stop::Cause::MissingFile: return ENOENT;
    case textio::Stop::Cause::Other: break;
  }
  return kOsError;
}

int open_for_reading(RunIo& io, int unit, const std::string& name) {
  const int status = open_status(name);
  if (status != 0) return status;
  try {
    io.units.open(unit, name, textio::Role::MustExist);
  } catch (const textio::Stop& stop) {
    return stop.cause() == textio::Stop::Cause::MissingFile ? ENOENT : kOsError;
  }
  return 0;
}

}  // namespace vqn2di
