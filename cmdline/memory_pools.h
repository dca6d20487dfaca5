#pragma once
// How the C library's allocator serves the solvers.  By default glibc
// serves a block above a threshold (128 kB at first, adjusted as blocks are
// freed, at most 32 MB) from pages of its own that go back to the kernel
// when the block is freed, trims the top of its pool back to the kernel when
// more than a threshold is free there, and gives a thread that finds the
// pools busy a pool (arena) of its own.  A sparse factorisation allocates
// and frees blocks of megabytes for every period: each time the kernel
// handed them out again and the process faulted every page in afresh (on a
// 120 x 60 grid with the direct solver on two threads about 8500 page
// faults an evaluation).  With one pool shared by all threads, blocks up to
// 32 MB from the pool and freed memory kept there for the next
// factorisation, about 900.  The peak memory stays what it was: freed
// memory is kept, not added.
//
// The C library reads these settings (GLIBC_TUNABLES) once, as the process
// starts.  Set later through mallopt() they did not hold for the solver's
// threads (a second pool was still made and the faults stayed), so the
// program starts itself again with them in its environment.

#include <string>

namespace cmdline {

// The allocator settings above, as GLIBC_TUNABLES entries.
extern const char* const kAllocatorTunables;

// Whether the allocator's tunables (GLIBC_TUNABLES, as the environment
// gives it; empty when not set) already set any malloc parameter: then the
// user's settings hold and none is changed.
bool allocator_tuned(const std::string& tunables);

// GLIBC_TUNABLES with the allocator settings added to what it holds.
std::string with_allocator_tunables(const std::string& tunables);

// Unless the environment sets the allocator's parameters (GLIBC_TUNABLES
// glibc.malloc.*, MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_,
// MALLOC_TRIM_THRESHOLD_): adds the settings to GLIBC_TUNABLES and starts
// the program's file (as /proc/self/exe names it) again with the same words.  Returns only when
// nothing was to be done or the program could not be started again (then
// it runs on with the library's defaults).  The first thing main() does:
// nothing is open or started yet.  No effect on the results.
void keep_freed_memory(char** argv);

}  // namespace cmdline
