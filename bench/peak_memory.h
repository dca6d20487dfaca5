#pragma once
// Peak resident memory of the benchmark process over a stretch of work:
// the high-water mark is reset to the present resident size (Linux: "5"
// written to /proc/self/clear_refs) and read back afterwards (VmHWM of
// /proc/self/status).  What is resident before the reset counts in the peak.

#include <fstream>
#include <sstream>
#include <string>

namespace mt2d::bench {

inline void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// VmHWM in bytes; 0 when the system does not give it.
inline double peak_memory_bytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    double kb = 0.0;
    fields >> kb;
    return kb * 1024.0;
  }
  return 0.0;
}

}  // namespace mt2d::bench
