#pragma once
// Free-format (list-directed) reading and the field conversions shared with
// formatted reads.  Internal to the record library.

#include <iosfwd>
#include <string>
#include <string_view>

#include "textio/values.h"

namespace textio {

// Supplies the records of one unit in order.
class RecordSource {
 public:
  // The next record (terminator removed); false at the end of the file.
  virtual bool next(std::string& record) = 0;
  // "unit 8 (in2dmt)": how messages name the unit.
  virtual std::string where() const = 0;
  // Number of records taken so far (the current record's number).
  virtual long record_number() const = 0;

 protected:
  ~RecordSource() = default;
};

// Reads `targets` free-format, starting at the next record of `source`;
// the rest of the last record used is skipped.  Warnings go to `console`.
// Throws Stop at the end of the file or on text that cannot be converted.
void read_free(RecordSource& source, const Targets& targets, std::ostream& console);
void read_free(RecordSource& source, const TargetSource& next, std::ostream& console);

// Conversions of one field of text; false when the text is not a valid
// number of that kind.  Fortran forms are accepted: optional sign, digits
// with or without a decimal point, exponent letter E, D or Q (either case)
// or a bare signed exponent ("1.5+3"), Inf, Infinity and NaN.
bool parse_integer(std::string_view text, int& value);
bool parse_real(std::string_view text, float& value);
bool parse_real(std::string_view text, double& value);

// Stores `text` in a character variable: blank padded or cut to its length
// (length 0: the text as it stands).
void store_text(const Target& target, std::string_view text);

}  // namespace textio
