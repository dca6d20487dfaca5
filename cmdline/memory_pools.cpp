#include "cmdline/memory_pools.h"

#include <unistd.h>

#include <cstdlib>

namespace cmdline {

// One pool; blocks up to 32 MB (glibc's upper limit) from it; up to 512 MB
// of free memory kept at its top.
const char* const kAllocatorTunables =
    "glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=33554432:"
    "glibc.malloc.trim_threshold=536870912";

bool allocator_tuned(const std::string& tunables) {
  return tunables.find("glibc.malloc.") != std::string::npos;
}

std::string with_allocator_tunables(const std::string& tunables) {
  return tunables.empty() ? kAllocatorTunables : tunables + ":" + kAllocatorTunables;
}

void keep_freed_memory(char** argv) {
#if defined(__GLIBC__) && defined(__linux__)
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  const std::string now = tunables ? tunables : "";
  if (allocator_tuned(now) || argv == nullptr || argv[0] == nullptr) return;
  for (const char* name : {"MALLOC_ARENA_MAX", "MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_"})
    if (std::getenv(name)) return;
  // The program's own file by its name (not /proc/self/exe, which would
  // show the process as "exe" to ps and to scripts that look for it).
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0 || len >= static_cast<ssize_t>(sizeof self - 1)) return;
  self[len] = '\0';
  if (setenv("GLIBC_TUNABLES", with_allocator_tunables(now).c_str(), 1) != 0) return;
  execv(self, argv);
  // Not started again: run on as before.
  if (tunables)
    setenv("GLIBC_TUNABLES", tunables, 1);
  else
    unsetenv("GLIBC_TUNABLES");
#else
  (void)argv;
#endif
}

}  // namespace cmdline
