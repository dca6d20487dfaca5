#pragma once
// Formatted reads through a layout.  Internal to the record library.

#include "textio/free_read.h"
#include "textio/layout.h"
#include "textio/values.h"

namespace textio {

// Reads `targets` through `layout` starting at the next record of `source`.
// A record shorter than the layout reads as blanks.  Throws Stop at the end
// of the file or on a numeric field that cannot be converted, and
// std::invalid_argument when a variable does not suit its descriptor.
void read_formatted(RecordSource& source, const Layout& layout, const Targets& targets);

}  // namespace textio
