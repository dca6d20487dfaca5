#pragma once
// The memory check of a run with --large: the tables are sized from the
// deck without limit, so before they are allocated the memory they take is
// estimated and compared with what the machine has available.

#include "kf2d/driver/run_context.h"

namespace kf2d {

// Throws InputError with a message giving the estimate when the problem of
// the run, as far as it is known (the deck header; for an inversion also
// the free media and the receivers of the data), needs more memory than the
// machine has available.
void check_memory(const RunContext& ctx);

}  // namespace kf2d
