// The worker pool: every index done once by one worker at a time, the
// combination in index order on the calling thread, the error of the lowest
// failing index surfacing after the combination of the indices below it,
// and sums that come out the same for any number of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "parallel/pool.h"
#include "parallel/thread_count.h"

namespace parallel {
namespace {

constexpr int kThreadCounts[] = {1, 2, 3, 8};

TEST(Pool, DoesEveryIndexOnceAndCombinesInIndexOrder) {
  for (int threads : kThreadCounts) {
    for (int count : {0, 1, 2, 5, 40}) {  // fewer, as many and more indices than workers
      Pool pool(threads);
      EXPECT_EQ(pool.size(), threads);
      std::vector<std::atomic<int>> done(static_cast<size_t>(count));
      std::vector<std::atomic<int>> busy(static_cast<size_t>(threads));
      std::atomic<int> overlaps{0};
      std::vector<int> order;
      const std::thread::id caller = std::this_thread::get_id();
      bool combined_on_caller = true;
      pool.run(
          count,
          [&](int index, int worker) {
            ASSERT_GE(worker, 0);
            ASSERT_LT(worker, threads);
            if (busy[static_cast<size_t>(worker)].fetch_add(1) != 0) ++overlaps;
            ++done[static_cast<size_t>(index)];
            --busy[static_cast<size_t>(worker)];
          },
          [&](int index) {
            order.push_back(index);
            combined_on_caller &= std::this_thread::get_id() == caller;
          });
      for (int i = 0; i < count; ++i) EXPECT_EQ(done[static_cast<size_t>(i)], 1) << i;
      std::vector<int> expected(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) expected[static_cast<size_t>(i)] = i;
      EXPECT_EQ(order, expected) << threads << " threads, " << count << " indices";
      EXPECT_EQ(overlaps, 0);
      EXPECT_TRUE(combined_on_caller);
    }
  }
}

// Single-precision running sums are order-sensitive: per-index terms
// combined in index order give the bits of the plain loop.
TEST(Pool, SumsOfPerIndexTermsMatchThePlainLoop) {
  const int count = 37;
  auto term = [](int index) {
    float t = 0.0f;
    for (int k = 1; k <= 2000; ++k) t += std::sin(0.001f * static_cast<float>(k * (index + 1)));
    return t;
  };
  float serial = 0.0f;
  for (int i = 0; i < count; ++i) serial += term(i);
  for (int threads : kThreadCounts) {
    Pool pool(threads);
    std::vector<float> terms(count);
    float sum = 0.0f;
    pool.run(
        count, [&](int index, int) { terms[static_cast<size_t>(index)] = term(index); },
        [&](int index) { sum += terms[static_cast<size_t>(index)]; });
    EXPECT_EQ(sum, serial) << threads << " threads";
  }
}

TEST(Pool, RethrowsTheLowestFailingIndexAfterCombiningTheOnesBelow) {
  for (int threads : kThreadCounts) {
    for (int round = 0; round < 20; ++round) {
      Pool pool(threads);
      std::vector<int> combined;
      try {
        pool.run(
            12,
            [&](int index, int) {
              // The higher index fails at once, the lower one late: the
              // lower one still wins.
              if (index == 9) throw std::runtime_error("index 9");
              if (index == 4) {
                std::this_thread::yield();
                throw std::runtime_error("index 4");
              }
            },
            [&](int index) { combined.push_back(index); });
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "index 4") << threads << " threads";
      }
      EXPECT_EQ(combined, (std::vector<int>{0, 1, 2, 3})) << threads << " threads";
      // The pool serves the next run after an error.
      std::atomic<int> n{0};
      pool.run(5, [&](int, int) { ++n; });
      EXPECT_EQ(n, 5);
    }
  }
}

TEST(Pool, ErrorsOfTheCombinationReachTheCaller) {
  Pool pool(3);
  std::vector<int> combined;
  EXPECT_THROW(pool.run(
                   6, [](int, int) {},
                   [&](int index) {
                     if (index == 2) throw std::invalid_argument("combine");
                     combined.push_back(index);
                   }),
               std::invalid_argument);
  EXPECT_EQ(combined, (std::vector<int>{0, 1}));
}

TEST(Pool, RefusesARunFromInsideATask) {
  for (int threads : {1, 2}) {
    Pool pool(threads);
    EXPECT_THROW(pool.run(3, [&](int, int) { pool.run(1, [](int, int) {}); }), std::logic_error);
  }
}

TEST(Pool, MovedPoolKeepsItsWorkersAndACopyHasItsOwn) {
  Pool a(3);
  Pool b(std::move(a));
  EXPECT_EQ(b.size(), 3);
  Pool c(2);
  c = std::move(b);
  EXPECT_EQ(c.size(), 3);
  std::atomic<int> n{0};
  c.run(10, [&](int, int) { ++n; });
  EXPECT_EQ(n, 10);
  // A copy has workers of its own, as many.
  const Pool d(c);
  EXPECT_EQ(d.size(), 3);
  Pool e;
  e = c;
  EXPECT_EQ(e.size(), 3);
  e.run(4, [&](int, int) { ++n; });
  EXPECT_EQ(n, 14);
}

TEST(ThreadCount, OptionThenEnvironmentThenCores) {
  const struct {
    int requested;
    const char* omp;
    unsigned cores;
    int expected;
  } cases[] = {
      {3, "8", 2, 3},          // --threads wins
      {0, "5", 2, 5},          // OMP_NUM_THREADS
      {0, " 4 ", 2, 4},
      {0, "6,2", 2, 6},        // a list: its first level
      {0, nullptr, 2, 2},      // the cores
      {0, "", 2, 2},           // empty, zero, negative or not a number: ignored
      {0, "0", 2, 2},
      {0, "-3", 2, 2},
      {0, "two", 4, 4},
      {0, "3x", 4, 4},
      {0, "99999", 4, 4},      // above the limit of --threads
      {0, nullptr, 0, 1},      // cores unknown
  };
  for (const auto& c : cases)
    EXPECT_EQ(thread_count(c.requested, c.omp, c.cores), c.expected)
        << c.requested << " " << (c.omp ? c.omp : "(unset)") << " " << c.cores;
}

}  // namespace
}  // namespace parallel
