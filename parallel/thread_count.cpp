#include "parallel/thread_count.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "cmdline/options.h"

namespace parallel {

namespace {

// The whole number at the start of `text` (blanks around it allowed, a comma
// may follow), or 0 when there is none or it lies outside 1..kMaxThreads.
int leading_count(const char* text) {
  if (text == nullptr) return 0;
  const char* c = text;
  while (*c == ' ' || *c == '\t') ++c;
  long value = 0;
  const char* digits = c;
  while (*c >= '0' && *c <= '9') {
    value = value * 10 + (*c - '0');
    if (value > cmdline::kMaxThreads) return 0;
    ++c;
  }
  if (c == digits) return 0;
  while (*c == ' ' || *c == '\t') ++c;
  if (*c != '\0' && *c != ',') return 0;
  return value >= 1 ? static_cast<int>(value) : 0;
}

}  // namespace

int thread_count(int requested, const char* omp_num_threads, unsigned cores) {
  if (requested > 0) return requested;
  if (const int omp = leading_count(omp_num_threads); omp > 0) return omp;
  const unsigned limit = static_cast<unsigned>(cmdline::kMaxThreads);
  return static_cast<int>(std::clamp(cores, 1u, limit));
}

int thread_count(int requested) {
  return thread_count(requested, std::getenv("OMP_NUM_THREADS"),
                      std::thread::hardware_concurrency());
}

}  // namespace parallel
