#pragma once
// Units: the open files of one run, addressed by small integers.
//
// Unit 6 is the console (standard output) and unit 5 standard input; both are
// always connected.  Every other unit is connected by open() in one of four
// roles.  A unit that is written without having been opened is connected to
// the file "fort.<unit>" in the working directory (create or replace), the
// usual convention of Fortran runtimes.
//
// A missing must-exist file, an end of file inside a read, or text that
// cannot be converted throws textio::Stop with a message naming the unit and
// the file; the program's driver catches it, runs its normal end sequence and
// exits with a non-zero status.  All files are closed (and scratch files
// removed) by close_all() or by the destructor.

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "textio/layout.h"
#include "textio/values.h"

namespace textio {

inline constexpr int kStdin = 5;
inline constexpr int kConsole = 6;

enum class Role { MustExist, CreateOrReplace, Append, Scratch };

// Ends a run: the message is complete and names the unit and file.
// cause() tells what went wrong, so that a driver that reports a status code
// of its own (an open or read of a file it checks itself) can tell an end of
// file from text that cannot be converted.
class Stop : public std::runtime_error {
 public:
  enum class Cause { Other, MissingFile, EndOfFile, Unreadable };
  explicit Stop(const std::string& message, Cause cause = Cause::Other)
      : std::runtime_error(message), cause_(cause) {}
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

struct UnitFile;  // one connection (implementation detail)

class Units {
 public:
  // `console` receives unit 6; tests pass a string stream.
  Units();
  explicit Units(std::ostream& console);
  ~Units();
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  void open(int unit, const std::string& name, Role role);
  void close(int unit);      // no effect on a unit that is not open
  void rewind(int unit);
  void close_all();
  bool is_open(int unit) const;
  const std::string& file_name(int unit) const;  // "" when not open

  // Formatted write of the records `layout` produces for `values`.
  void write(int unit, const Layout& layout, const Values& values = {});
  // Free-format write: one record.
  void write_free(int unit, const Values& values);
  // Writes `record` as it stands, as one record.
  void write_record(int unit, std::string_view record);

  // Formatted read through a character layout ("(A)", "(A12)", "(80A1)",
  // "(400A1)", "(A100)"): a record shorter than the layout reads as blanks.
  void read(int unit, const Layout& layout, const Targets& targets);
  // Free-format read starting at the next record.
  void read_free(int unit, const Targets& targets);
  // Reads the next record whole (without its terminator).
  std::string read_record(int unit);

  // Unformatted scratch records: one call, one record holding the raw
  // bytes of the values.  Reading a record into a list of a different size
  // (or past the last record) throws Stop.
  template <class T>
  void write_scratch(int unit, std::span<const T> values) {
    write_scratch_bytes(unit, values.data(), values.size_bytes());
  }
  template <class T>
  void read_scratch(int unit, std::span<T> values) {
    read_scratch_bytes(unit, values.data(), values.size_bytes());
  }
  void write_scratch_bytes(int unit, const void* data, std::size_t bytes);
  void read_scratch_bytes(int unit, void* data, std::size_t bytes);

  std::ostream& console();

 private:
  UnitFile& connection(int unit, bool for_write);
  std::ostream* console_;
  std::map<int, std::unique_ptr<UnitFile>> units_;
};

}  // namespace textio
