// Units: connections of unit numbers to files, the console and memory.
//
// Text files go through C stdio with a 64 KiB buffer (listings of large
// decks are tens of thousands of records); the console is flushed after
// every record so that it interleaves sensibly with other output, and so is
// a file unit set to write through (a record shorter than the buffer then
// reaches the file in one write, whole).  Scratch
// units keep their records in memory: they are never seen by the user and
// vanish with the run.  Records are written with a '\n' terminator; a '\r'
// before the terminator of a record being read is dropped, so that decks
// written on other systems read the same.

#include "textio/units.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "textio/format_read.h"
#include "textio/format_write.h"
#include "textio/free_read.h"

namespace textio {

// Backs one unit number and serves both as the source of records for reads and the sink for
// writes; Kind decides which fields are used: out for Console, in for Input, fp with the getline
// buffer for File, records and cursor for Memory.
struct UnitFile final : RecordSource, RecordSink {
  enum class Kind { Console, Input, File, Memory };
  // A scratch record; unformatted marks bytes stored by write_scratch_bytes, which text reads
  // refuse, and text records are refused by read_scratch_bytes.
  struct MemoryRecord {
    std::string bytes;
    bool unformatted = false;
  };

  UnitFile(int unit_number, Kind k, std::string file_name, std::string shown)
      : unit(unit_number), kind(k), name(std::move(file_name)), label(std::move(shown)) {}
  ~UnitFile() {
    std::free(line);
    if (fp != nullptr) std::fclose(fp);
  }
  UnitFile(const UnitFile&) = delete;
  UnitFile& operator=(const UnitFile&) = delete;

  std::string where() const override { return "unit " + std::to_string(unit) + " (" + label + ")"; }
  long record_number() const override { return position; }

  // Every failure leaves as a Stop whose message starts with where(), e.g. "unit 7 (deck.txt): end
  // of file while reading".
  [[noreturn]] void fail(const std::string& what, Stop::Cause cause, int status = 0) const {
    throw Stop(where() + ": " + what, cause, status);
  }
  // error is an errno value: its text ends the message and it also becomes the Stop status.
  [[noreturn]] void fail_system(const std::string& what, int error, Stop::Cause cause = Stop::Cause::Other) const {
    fail(what + ": " + std::strerror(error), cause, error);
  }

  // Gives the next record without its terminator and counts it in position; false at end of file.
  // The Console and Input cases of put call fail, which never returns, so no case falls through.
  bool next(std::string& record) override {
    switch (kind) {
      case Kind::Console:
        fail("standard output cannot be read", Stop::Cause::Other);
      case Kind::Input:
        if (!std::getline(*in, record)) return false;
        break;
      case Kind::Memory:
        if (cursor >= records.size()) return false;
        if (records[cursor].unformatted) fail("an unformatted record cannot be read as text", Stop::Cause::Unreadable);
        record = records[cursor++].bytes;
        break;
      case Kind::File: {
        // C stdio needs a flush or a positioning call between output and input on one stream;
        // fflush followed by fseek to the current place turns the stream to reading.
        if (writing) {
          std::fflush(fp);
          std::fseek(fp, 0, SEEK_CUR);
          writing = false;
        }
        // Cleared so that after getline fails, ferror tells a read error from end of file and
        // errno names its cause.
        errno = 0;
        ssize_t n = ::getline(&line, &capacity, fp);
        if (n < 0) {
          if (std::ferror(fp)) fail_system("error reading the file", errno);
          return false;
        }
        std::size_t len = static_cast<std::size_t>(n);
        // The last record of a file may lack its '\n' and is then taken whole.
        if (len > 0 && line[len - 1] == '\n') --len;
        record.assign(line, len);
        break;
      }
    }
    // e.g. "A,B\r\n" in a file is read as "A,B".
    if (!record.empty() && record.back() == '\r') record.pop_back();
    ++position;
    return true;
  }

  void put(std::string_view record) override {
    switch (kind) {
      case Kind::Console:
        out->write(record.data(), static_cast<std::streamsize>(record.size()));
        out->put('\n');
        out->flush();
        if (!*out) fail("error writing to standard output", Stop::Cause::Other);
        break;
      case Kind::Input:
        fail("standard input cannot be written", Stop::Cause::Other);
      case Kind::Memory:
        // A write in the middle of a scratch unit, e.g. with three records and cursor 1 after a
        // rewind and one read, drops records 2 and 3, and the new record becomes record 2.
        records.resize(cursor);  // a write ends the unit after its record
        records.push_back(MemoryRecord{std::string(record), false});
        ++cursor;
        break;
      case Kind::File:
        if (!writing) prepare_write();
        if (std::fwrite(record.data(), 1, record.size(), fp) != record.size() || std::fputc('\n', fp) == EOF)
          fail_system("error writing the file", errno);
        // through is set only for File units, by write_through.
        if (through) flush();
        break;
    }
    ++position;
  }

  // Sequential files: a write after reads ends the file after the new
  // record, as a Fortran runtime does.
  void prepare_write() {
    if (role == Role::MustExist) fail("the file is open for reading only", Stop::Cause::Other);
    std::fflush(fp);
    // The positioning call turns the stream from reading to writing, as stdio requires.
    std::fseek(fp, 0, SEEK_CUR);
    // With "a+" every write goes to the end whatever the position, so nothing is cut; otherwise
    // the file is truncated where reading stopped, dropping the records after the last one read.
    if (role != Role::Append) {
      long at = std::ftell(fp);
      if (at >= 0 && ::ftruncate(::fileno(fp), at) != 0) fail_system("error writing the file", errno);
    }
    writing = true;
  }

  // Hands the buffered records of a file to the system.
  void flush() {
    if (kind == Kind::File && writing && std::fflush(fp) != 0) fail_system("error writing the file", errno);
  }

  // After this, a read starts at the first record; a write goes through prepare_write, which for
  // roles other than Append truncates the file to empty.
  void rewind() {
    position = 0;
    cursor = 0;
    if (kind == Kind::File) {
      if (writing && std::fflush(fp) != 0) fail_system("error writing the file", errno);
      std::rewind(fp);
      writing = false;
    }
  }

  // Flushes and closes the file; false (with errno) when data were lost.
  bool finish(int& error) {
    // Only the console has out set; units without fp (console, input, scratch) report success.
    if (kind == Kind::Console) out->flush();
    if (fp == nullptr) return true;
    errno = 0;
    bool ok = !std::ferror(fp);
    int e = errno;
    // fclose also hands buffered records to the system, so its failure means data were lost; its
    // errno then replaces the saved one.
    if (std::fclose(fp) != 0) {
      ok = false;
      e = errno;
    }
    fp = nullptr;
    error = e;
    return ok;
  }

  int unit;
  Kind kind;
  std::string name;   // file name as opened; "" for console and scratch units
  std::string label;  // how messages name the connection
  // Decides the fopen mode, whether writes are refused and whether a write after reads truncates.
  Role role = Role::CreateOrReplace;
  std::FILE* fp = nullptr;
  std::ostream* out = nullptr;
  std::istream* in = nullptr;
  std::vector<MemoryRecord> records;
  // Index of the next scratch record to read, and where the next write is placed.
  std::size_t cursor = 0;
  // Direction of the last use of fp; a change of direction goes through a flush and positioning
  // first.
  bool writing = false;
  bool through = false;  // every record is flushed as it is written
  long position = 0;  // records read or written since the open or last rewind
  // Buffer owned and grown by POSIX getline, freed in the destructor; capacity is its size.
  char* line = nullptr;
  std::size_t capacity = 0;
};

namespace {

// Drops trailing blanks only, e.g. "deck.txt   " gives "deck.txt"; an all-blank name gives "",
// which open rejects.
std::string trim_right(const std::string& s) {
  std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

Units::Units() : Units(std::cout, std::cin) {}
Units::Units(std::ostream& console) : Units(console, std::cin) {}
Units::Units(std::ostream& console, std::istream& input) : console_(&console), input_(&input) {}

Units::~Units() { close_all(); }

std::ostream& Units::console() { return *console_; }

void Units::open(int unit, const std::string& name, Role role) {
  // An existing connection is flushed and closed first, and a lost write throws before the new
  // file is opened; erase then removes the console or standard-input connection, which close
  // leaves in place.
  close(unit);
  units_.erase(unit);
  if (role == Role::Scratch) {
    auto f = std::make_unique<UnitFile>(unit, UnitFile::Kind::Memory, "", "scratch");
    f->role = role;
    units_[unit] = std::move(f);
    return;
  }
  std::string file = trim_right(name);
  auto f = std::make_unique<UnitFile>(unit, UnitFile::Kind::File, file, file);
  f->role = role;
  // fail throws before f is stored in units_, so the unit stays unconnected; the same holds for
  // the failures below.
  if (file.empty()) f->fail("no file name given", Stop::Cause::MissingFile, ENOENT);
  // "w+" creates or empties the file and still allows reading it back; "a+" keeps its content and
  // appends; "r" only reads.
  const char* mode = role == Role::MustExist ? "r" : role == Role::Append ? "a+" : "w+";
  errno = 0;
  f->fp = std::fopen(file.c_str(), mode);
  if (f->fp == nullptr) {
    int e = errno;
    f->fail_system(role == Role::MustExist ? "cannot open the file for reading" : "cannot open the file for writing",
                   e, Stop::Cause::MissingFile);
  }
  struct stat info {};
  if (::fstat(::fileno(f->fp), &info) == 0 && S_ISDIR(info.st_mode))  // fopen accepts a directory for reading
    f->fail_system("cannot open the file for reading", EISDIR, Stop::Cause::MissingFile);
  // The buffer must be set before any input or output on the stream, hence right after the checks.
  std::setvbuf(f->fp, nullptr, _IOFBF, 1 << 16);
  // A new file starts in the writing direction, so its first put skips prepare_write and its
  // truncation.
  f->writing = role != Role::MustExist;
  units_[unit] = std::move(f);
}

void Units::close(int unit) {
  auto it = units_.find(unit);
  if (it == units_.end()) return;
  UnitFile& f = *it->second;
  // Console and standard input stay connected; close only flushes the console.
  if (f.kind == UnitFile::Kind::Console || f.kind == UnitFile::Kind::Input) {
    int ignored = 0;
    f.finish(ignored);
    return;
  }
  int error = 0;
  bool ok = f.finish(error);
  // Taken before erase destroys the connection that where() describes.
  std::string where = f.where();
  units_.erase(it);
  if (!ok) throw Stop(where + ": error writing the file: " + std::strerror(error), Stop::Cause::Other, error);
}

// Closes every unit without throwing: each lost write is reported on the console instead, and the
// result is false if any unit lost data. The destructor relies on this.
bool Units::close_all() {
  bool all_ok = true;
  while (!units_.empty()) {
    auto it = units_.begin();
    int error = 0;
    if (!it->second->finish(error)) {
      all_ok = false;
      // An exception from the console stream is swallowed so that the remaining units are still
      // closed.
      try {
        *console_ << " " << it->second->where() << ": error writing the file: " << std::strerror(error) << std::endl;
      } catch (...) {
      }
    }
    units_.erase(it);
  }
  return all_ok;
}

void Units::rewind(int unit) {
  auto it = units_.find(unit);
  if (it != units_.end()) it->second->rewind();
}

bool Units::is_open(int unit) const {
  // Console and standard input count as open before first use because connection creates them on
  // demand.
  return unit == kConsole || unit == kStdin || units_.count(unit) > 0;
}

void Units::write_through(int unit) {
  auto it = units_.find(unit);
  if (it != units_.end() && it->second->kind == UnitFile::Kind::File) it->second->through = true;
}

void Units::flush(int unit) {
  auto it = units_.find(unit);
  if (it != units_.end()) it->second->flush();
}

long Units::record_number(int unit) const {
  auto it = units_.find(unit);
  // 0 for a unit that is not connected.
  return it == units_.end() ? 0 : it->second->position;
}

const std::string& Units::file_name(int unit) const {
  static const std::string none;
  auto it = units_.find(unit);
  return it == units_.end() ? none : it->second->name;
}

// First use of an unconnected unit: the console and standard input wrap the streams given to the
// constructor; any other number opens "fort.N" in the current directory, e.g. unit 12 gives
// "fort.12", created for a write and required to exist for a read.
UnitFile& Units::open_default(int unit, bool for_write) {
  if (unit == kConsole) {
    auto f = std::make_unique<UnitFile>(unit, UnitFile::Kind::Console, "", "standard output");
    f->out = console_;
    return *(units_[unit] = std::move(f));
  }
  if (unit == kStdin) {
    auto f = std::make_unique<UnitFile>(unit, UnitFile::Kind::Input, "", "standard input");
    f->in = input_;
    return *(units_[unit] = std::move(f));
  }
  open(unit, "fort." + std::to_string(unit), for_write ? Role::CreateOrReplace : Role::MustExist);
  return *units_[unit];
}

UnitFile& Units::connection(int unit, bool for_write) {
  auto it = units_.find(unit);
  if (it != units_.end()) return *it->second;
  return open_default(unit, for_write);
}

void Units::write(int unit, const Layout& layout, const Values& values) {
  UnitFile& f = connection(unit, true);
  try {
    format_write(layout, values, buffer_, f);
  } catch (const std::invalid_argument& e) {
    throw Stop(f.where() + ": " + e.what());
  }
}

void Units::write_free(int unit, const Values& values) { connection(unit, true).put(format_free(values)); }

void Units::write_record(int unit, std::string_view record) { connection(unit, true).put(record); }

void Units::read(int unit, const Layout& layout, const Targets& targets) {
  UnitFile& f = connection(unit, false);
  try {
    read_formatted(f, layout, targets);
  } catch (const std::invalid_argument& e) {
    throw Stop(f.where() + ": " + e.what());
  }
}

void Units::read_free(int unit, const Targets& targets) {
  textio::read_free(connection(unit, false), targets, *console_);
}

void Units::read_free_source(int unit, const TargetSource& next) {
  textio::read_free(connection(unit, false), next, *console_);
}

std::string Units::read_record(int unit) {
  UnitFile& f = connection(unit, false);
  std::string record;
  // Unlike next, which returns false, reading past the last record stops the run here.
  if (!f.next(record)) f.fail("end of file while reading", Stop::Cause::EndOfFile);
  return record;
}

void Units::write_scratch_bytes(int unit, const void* data, std::size_t bytes) {
  auto it = units_.find(unit);
  // Unformatted records exist only on scratch units; no connection is made on demand here.
  if (it == units_.end() || it->second->kind != UnitFile::Kind::Memory)
    throw Stop("unit " + std::to_string(unit) + ": unformatted records need a unit opened as scratch");
  UnitFile& f = *it->second;
  // Same rule as a text write to a scratch unit: records after the cursor are dropped.
  f.records.resize(f.cursor);  // a write ends the unit after its record
  const char* p = static_cast<const char*>(data);
  f.records.push_back(UnitFile::MemoryRecord{std::string(p, p + bytes), true});
  ++f.cursor;
  ++f.position;
}

void Units::read_scratch_bytes(int unit, void* data, std::size_t bytes) {
  auto it = units_.find(unit);
  if (it == units_.end() || it->second->kind != UnitFile::Kind::Memory)
    throw Stop("unit " + std::to_string(unit) + ": unformatted records need a unit opened as scratch");
  UnitFile& f = *it->second;
  if (f.cursor >= f.records.size()) f.fail("end of file while reading", Stop::Cause::EndOfFile);
  const UnitFile::MemoryRecord& r = f.records[f.cursor];
  if (!r.unformatted) f.fail("a text record cannot be read as an unformatted record", Stop::Cause::Unreadable);
  // Sizes must match exactly, e.g. a record of 80 bytes read into 40 fails; the number in the
  // message is 1-based.
  if (r.bytes.size() != bytes)
    f.fail("record " + std::to_string(f.cursor + 1) + " holds " + std::to_string(r.bytes.size()) +
               " bytes but the read asks for " + std::to_string(bytes),
           Stop::Cause::Unreadable);
  if (bytes > 0) std::memcpy(data, r.bytes.data(), bytes);
  ++f.cursor;
  ++f.position;
}

}  // namespace textio
