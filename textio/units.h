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
//
// Text files are buffered; a unit set to write through hands every record
// to the file as it is written (logs that someone follows with tail -f, and
// that a killed run must leave complete up to its last record), and flush()
// hands over what a unit holds at a chosen point (the end of an iteration).
//
// Text files are read and written sequentially: a write after reads ends the
// file after the written record, as in Fortran.  A '\r' ending a record that
// is read is dropped.  Scratch units keep their records in memory.  Records
// written to the console are flushed one by one.

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "textio/layout.h"
#include "textio/values.h"

namespace textio {

inline constexpr int kStdin = 5;
inline constexpr int kConsole = 6;

enum class Role { MustExist, CreateOrReplace, Append, Scratch };

// Status codes carried by Stop, in the style of a Fortran IOSTAT value:
// negative for an end of file, the system's error number (errno) when a file
// cannot be opened, read or written, and kStatusBadRecord for a record that
// cannot be converted or does not suit the read.
inline constexpr int kStatusEndOfFile = -1;
inline constexpr int kStatusBadRecord = 5010;

// Ends a run: the message is complete and names the unit and file.
// cause() tells what went wrong, so that a driver that reports a status code
// of its own (an open or read of a file it checks itself) can tell an end of
// file from text that cannot be converted; status() gives that code.
class Stop : public std::runtime_error {
 public:
  // MissingFile: a file that cannot be opened (missing, or not permitted);
  // EndOfFile: a read past the last record; Unreadable: text that cannot be
  // converted, or a scratch record of the wrong size; Other: anything else
  // (a file that cannot be written, a layout that does not suit its values).
  enum class Cause { Other, MissingFile, EndOfFile, Unreadable };
  explicit Stop(const std::string& message, Cause cause = Cause::Other, int status = 0)
      : std::runtime_error(message), cause_(cause), status_(status != 0 ? status : default_status(cause)) {}
  Cause cause() const { return cause_; }
  // Non-zero; see the kStatus... codes above.
  int status() const { return status_; }

 private:
  static int default_status(Cause cause) {
    return cause == Cause::EndOfFile ? kStatusEndOfFile : cause == Cause::MissingFile ? 2 : kStatusBadRecord;
  }
  Cause cause_;
  int status_;
};

struct UnitFile;  // one connection (implementation detail)

class Units {
 public:
  // `console` receives unit 6 and `input` feeds unit 5 (standard output and
  // standard input by default); tests pass string streams.
  Units();
  explicit Units(std::ostream& console);
  Units(std::ostream& console, std::istream& input);
  ~Units();
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  // Trailing blanks of `name` are not part of the file name (names often
  // come from fixed-length character fields); the name of a scratch unit is
  // ignored.  A unit that is already open is closed first.  Throws Stop when
  // the file cannot be opened (status: the system's error number).
  void open(int unit, const std::string& name, Role role);
  // No effect on a unit that is not open, nor on the console units.  Throws
  // Stop when buffered records cannot be written out.
  void close(int unit);
  void rewind(int unit);
  // Closes every unit; never throws.  Returns false when some file could not
  // be written out completely, after a message on the console for each.
  bool close_all();
  bool is_open(int unit) const;
  // From now on every record written to the open text unit `unit` reaches
  // its file when it is written: a run killed at any moment leaves every
  // whole record written before, and no part of a later one.  No effect on
  // a unit that is not open, the console units or scratch units.
  void write_through(int unit);
  // Hands the records written so far to the file of `unit`.  Throws Stop
  // when they cannot be written; no effect on a unit that is not open, the
  // console units or scratch units.
  void flush(int unit);
  const std::string& file_name(int unit) const;  // "" when not open
  // Records read or written on `unit` since its open or last rewind: after a
  // read, the number of the last record it took (0 when not open).
  long record_number(int unit) const;

  // Formatted write of the records `layout` produces for `values`.  A
  // value that does not suit its field (text for I, a real for I, ...) is a
  // program error: Stop naming the unit, the layout and the field.
  void write(int unit, const Layout& layout, const Values& values = {});
  // Free-format write: one record.
  void write_free(int unit, const Values& values);
  // Writes `record` as it stands, as one record.
  void write_record(int unit, std::string_view record);

  // Formatted read through a character layout ("(A)", "(A12)", "(80A1)",
  // "(400A1)", "(A100)"): a record shorter than the layout reads as blanks.
  // Iw, Fw.d and Ew.d fields are read too (blanks ignored).  A unit read
  // without having been opened is connected to "fort.<unit>" (must exist).
  void read(int unit, const Layout& layout, const Targets& targets);
  // Free-format read starting at the next record; the rest of the last
  // record used is skipped.  A complex variable given one plain number takes
  // it as its real part (imaginary part 0) with a warning on the console,
  // unless it is Target::pair_only.
  void read_free(int unit, const Targets& targets);
  // Free-format read of a list that `next` gives one variable at a time
  // (a callable taking the value's position and returning
  // std::optional<Target>; see TargetSource).
  template <class Next>
    requires std::is_invocable_r_v<std::optional<Target>, Next&, std::size_t>
  void read_free(int unit, Next&& next) {
    read_free_source(unit, TargetSource(std::forward<Next>(next)));
  }
  void read_free_source(int unit, const TargetSource& next);
  // Reads the next record whole (without its terminator).
  std::string read_record(int unit);

  // Unformatted scratch records (units opened with Role::Scratch only): one
  // call, one record holding the raw bytes of the values; a write after a
  // rewind ends the unit after the new record.  Reading a record into a list
  // of a different size (or past the last record) throws Stop.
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
  UnitFile& open_default(int unit, bool for_write);
  std::ostream* console_;
  std::istream* input_;
  std::map<int, std::unique_ptr<UnitFile>> units_;
  std::string buffer_;  // working space of formatted writes
};

}  // namespace textio
