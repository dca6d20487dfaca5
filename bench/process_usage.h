#pragma once
// What the benchmark process has used so far, all threads together: CPU
// time (user and system) and the page faults served without input.

#include <sys/resource.h>

namespace mt2d::bench {

struct Usage {
  double user_s = 0.0;
  double system_s = 0.0;
  double minor_faults = 0.0;
  double cpu_s() const { return user_s + system_s; }
};

inline Usage process_usage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {double(u.ru_utime.tv_sec) + 1.0e-6 * double(u.ru_utime.tv_usec),
          double(u.ru_stime.tv_sec) + 1.0e-6 * double(u.ru_stime.tv_usec), double(u.ru_minflt)};
}

inline double cpu_seconds() { return process_usage().cpu_s(); }

}  // namespace mt2d::bench
