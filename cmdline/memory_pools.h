#pragma once
// How the C library's allocator serves the worker threads.  By default
// glibc gives every thread that allocates its own pool (arena).  A worker's
// pool trims the large blocks a factorisation frees straight back to the
// kernel, and the next factorisation of that worker faults them in again:
// with two workers the direct solver spent more CPU time in page faults and
// system calls than the second thread saved.  One pool shared by all
// threads keeps those blocks for reuse.

#include <string>

namespace cmdline {

// Whether the allocator's tunables (GLIBC_TUNABLES, as the environment
// gives it; empty when not set) already choose the number of pools: then
// the user's choice holds.
bool pools_chosen(const std::string& tunables);

// One memory pool for every thread, unless the environment chooses the
// number of pools (GLIBC_TUNABLES=glibc.malloc.arena_max=N, MALLOC_ARENA_MAX).
// Called once at start-up, before the worker threads start.  No effect on
// the results, only on where freed memory goes.
void share_memory_pool();

}  // namespace cmdline
