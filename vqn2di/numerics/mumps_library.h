#pragma once
// Copies of the sequential MUMPS libraries, one per worker that factors at
// the same time as another.
//
// MUMPS keeps state of its own in module variables of the library (the load
// and memory estimates of a factorisation, the pruning of a solve), shared
// by every instance in the process: two factorisations or two solves at
// once through the same copy of the library corrupt each other.  Each copy
// here is the library loaded once more into a link-map namespace of its own
// (dlmopen), with module variables of its own; a copy's calls are made one
// at a time (its lock), calls through different copies run side by side.
// Only compiled with MUMPS.

#include <mutex>

#include <cmumps_c.h>
#include <zmumps_c.h>

namespace vqn2di {

struct MumpsCopy {
  void (*zmumps)(ZMUMPS_STRUC_C*) = nullptr;  // double-precision complex entry
  void (*cmumps)(CMUMPS_STRUC_C*) = nullptr;  // single-precision complex entry
  std::mutex lock;                            // one call at a time through this copy
  int users = 0;                              // solvers holding it (under the registry's lock)
};

// A copy claimed for one solver, released when it goes: the copy with the
// fewest holders, a new one while fewer than kMaxMumpsCopies are loaded and
// every loaded one has a holder.  When no further copy can be loaded, the
// solvers share the copies there are and take turns on them.
class MumpsClaim {
 public:
  MumpsClaim();
  ~MumpsClaim();
  MumpsClaim(const MumpsClaim&) = delete;
  MumpsClaim& operator=(const MumpsClaim&) = delete;
  MumpsCopy& copy() const { return *copy_; }

 private:
  MumpsCopy* copy_;
};

// At most this many copies in the process (the namespaces of the dynamic
// loader are few, and each copy costs some megabytes).
inline constexpr int kMaxMumpsCopies = 8;

// Copies loaded so far (at least 1 once a solver has claimed one).
int mumps_copies_loaded();

}  // namespace vqn2di
