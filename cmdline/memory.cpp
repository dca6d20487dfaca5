/*
 * Estimates how much memory the process may still take, and formats and parses memory amounts for
 * messages and options. available_memory starts from MemAvailable in /proc/meminfo, or from
 * sysconf's free physical pages when that is missing. It then narrows the figure by the room under
 * the cgroup v2 memory.max and under RLIMIT_AS, keeping the smallest figure that is known. Each
 * reader returns empty when its source is missing, unreadable or unlimited, so that source simply
 * drops out of the minimum. memory_refusal compares a problem's estimate against this figure.
 */
#include "cmdline/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace cmdline {

namespace {

std::string file_text(const std::string& name) {
  std::ifstream in(name);
  std::ostringstream text;
  // A missing or unreadable file yields an empty text, which every caller reads as nothing found.
  text << in.rdbuf();
  return text.str();
}

// The value after "key" on its line of a /proc text ("VmSize:  1234 kB"),
// times 1024 when the line gives kB.
std::optional<std::uint64_t> proc_value(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // rfind at position 0 is a prefix test: the key matches only at the start of a line.
    if (line.rfind(key, 0) != 0) continue;
    std::istringstream fields(line.substr(key.size()));
    std::uint64_t value = 0;
    std::string unit;
    if (!(fields >> value)) return std::nullopt;
    fields >> unit;
    // Example: "MemAvailable:  2048 kB" gives 2048 * 1024 = 2097152 bytes; a line with no unit is
    // taken as bytes.
    return unit == "kB" ? value * 1024 : value;
  }
  return std::nullopt;
}

// One number in a control-group file; empty for "max" or nothing.
std::optional<std::uint64_t> number_in(const std::string& file) {
  std::istringstream in(file_text(file));
  std::uint64_t value = 0;
  // "max" fails the extraction, so an unlimited group gives empty and drops out of the minimum.
  if (in >> value) return value;
  return std::nullopt;
}

// Room left under the memory limit of the process's control group (v2).
std::optional<std::uint64_t> cgroup_room() {
  std::istringstream in(file_text("/proc/self/cgroup"));
  for (std::string line; std::getline(in, line);) {
    // The v2 entry has hierarchy 0 and no controllers; its path, e.g. "0::/user.slice", is
    // appended to /sys/fs/cgroup.
    if (line.rfind("0::", 0) != 0) continue;
    const std::string dir = "/sys/fs/cgroup" + line.substr(3);
    const auto limit = number_in(dir + "/memory.max");
    if (!limit) return std::nullopt;
    const std::uint64_t used = number_in(dir + "/memory.current").value_or(0);
    // Usage at or above the limit gives 0 instead of wrapping around in unsigned arithmetic.
    return *limit > used ? *limit - used : 0;
  }
  return std::nullopt;
}

// Room left under the address-space limit of the process.
std::optional<std::uint64_t> address_space_room() {
  rlimit limit{};
  // A failed call or an unlimited address space leaves this source out.
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::uint64_t used = proc_value(file_text("/proc/self/status"), "VmSize:").value_or(0);
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::optional<std::uint64_t> meminfo_available(const std::string& meminfo) {
  return proc_value(meminfo, "MemAvailable:");
}

std::optional<std::uint64_t> available_memory() {
  std::optional<std::uint64_t> room = meminfo_available(file_text("/proc/meminfo"));
  if (!room) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) room = std::uint64_t(pages) * std::uint64_t(size);
  }
  // Each known limit narrows room; when meminfo and sysconf both failed, the first known limit
  // becomes room.
  for (const auto& other : {cgroup_room(), address_space_room()})
    if (other) room = room ? std::min(*room, *other) : *other;
  return room;
}

std::string memory_text(double bytes) {
  static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  int u = 0;
  // Stepping at 999.5 keeps a value that would round up to 1000 from printing as "1000 kB": 999600
  // bytes steps twice to 0.9996 and prints "1.00 MB".
  while (bytes >= 999.5 && u < 6) {
    bytes /= 1000.0;
    ++u;
  }
  char text[32];
  if (u == 0)
    std::snprintf(text, sizeof text, "%.0f %s", bytes, units[u]);
  else
    std::snprintf(text, sizeof text, "%.*f %s", bytes < 9.995 ? 2 : bytes < 99.95 ? 1 : 0, bytes,
                  units[u]);
  return text;
}

std::optional<double> memory_amount(const std::string& text) {
  static const struct {
    const char* unit;
    double bytes;
  } units[] = {{"", 1.0},       {"B", 1.0},         {"k", 1e3},  {"kB", 1e3},  {"M", 1e6},
               {"MB", 1e6},     {"G", 1e9},         {"GB", 1e9}, {"T", 1e12},  {"TB", 1e12},
               {"KiB", 1024.0}, {"MiB", 1048576.0}, {"GiB", 1073741824.0}, {"TiB", 1099511627776.0}};
  std::size_t end = 0;
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
  if (end == 0) return std::nullopt;
  double value = 0.0;
  std::istringstream number(text.substr(0, end));
  // The eof test refuses text the stream reads only partly, such as "1.2.3"; zero is refused too.
  if (!(number >> value) || !number.eof() || !std::isfinite(value) || value <= 0.0) return std::nullopt;
  std::string unit = text.substr(end);
  // Both sides are upper-cased before comparing, so "gib" matches GiB and "1.5g" gives 1.5e9
  // bytes.
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& u : units) {
    std::string known = u.unit;
    for (char& c : known) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (unit == known) return value * u.bytes;
  }
  return std::nullopt;
}

std::string memory_refusal(double needed) {
  const auto room = available_memory();
  // When no figure is known there is no refusal and the run goes ahead.
  if (!room || needed <= double(*room)) return "";
  return "the problem needs about " + memory_text(needed) + " of memory, more than the " +
         memory_text(double(*room)) + " this machine has available";
}

}  // namespace cmdline
