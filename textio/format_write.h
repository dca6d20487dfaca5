#pragma once
// Formatted write engine shared by format_records, write_to_string and the
// units.  Internal to the record library.

#include <string>
#include <string_view>

#include "textio/layout.h"
#include "textio/values.h"

namespace textio {

// Receives the records of one write, one call per record.
class RecordSink {
 public:
  virtual void put(std::string_view record) = 0;

 protected:
  ~RecordSink() = default;
};

// Formats `values` through `layout`; `buffer` is working space reused across
// calls.  Throws std::invalid_argument when a value does not suit its
// descriptor (text for a number field, a real for Iw, ...).
void format_write(const Layout& layout, const Values& values, std::string& buffer, RecordSink& sink);

}  // namespace textio
