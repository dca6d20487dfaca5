#pragma once
// Warnings of the numerics.  The numeric routines write no files: they
// append notices, and the driver writes them (console, run log) in order.
//
//   MismatchedVector   csprsax: screen "mismatched vector and matrix", then a
//                      screen record with a = index(1) and b = n.
//   MismatchedStorage  sprsax: screen "mismatched storage in sprsax";
//                      log "mismatched storage in sprsax.".
//   NotConverged       csolve / pcsolve: screen, then log:
//                      "error not reduced to specified level by " a
//                      " iterations" (a = 200).

#include <vector>

namespace vqn2di {

enum class NoticeKind { MismatchedVector, MismatchedStorage, NotConverged };

struct Notice {
  NoticeKind kind;
  int a = 0;
  int b = 0;
};

using Notices = std::vector<Notice>;

}  // namespace vqn2di
