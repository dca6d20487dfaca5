#include "cmdline/memory_pools.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace cmdline {

bool pools_chosen(const std::string& tunables) {
  return tunables.find("glibc.malloc.arena_max") != std::string::npos;
}

void share_memory_pool() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (pools_chosen(tunables ? tunables : "") || std::getenv("MALLOC_ARENA_MAX")) return;
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace cmdline
