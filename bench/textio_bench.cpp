// Record I/O speed: formatted writes of typical listing records, free-format
// writes, and free-format reads of a numeric record of 20 reals.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "textio/layout.h"
#include "textio/units.h"

namespace {

// Builds ten reals of mixed sign and magnitude, 1.2345 * i * (i + 1) with odd i negated: i = 0
// gives 0, i = 1 gives -2.469 and i = 2 gives 7.407.
textio::Values ten_reals() {
  textio::Values v;
  for (int i = 0; i < 10; ++i) v.add(static_cast<float>(1.2345e-3 * (i + 1) * (i % 2 ? -1 : 1) * 1e3 * i));
  return v;
}

// Fourteen values, one for each value descriptor of the response layout: two integers, a real,
// eight reals, then three reals and a final integer (2X takes none).
textio::Values response_row() {
  textio::Values v{3, 12, 1234.5f};
  for (int i = 0; i < 8; ++i) v.add(0.12345f * static_cast<float>(i + 1));
  v.add(1.2345e-4f).add(45.67f).add(-8765.4f).add(7);
  return v;
}

void BM_FormatTenE12(benchmark::State& state) {
  // The ten values of ten_reals fill the ten E12.4 fields of one record.
  textio::Layout layout("(10E12.4)");
  textio::Values v = ten_reals();
  // DoNotOptimize on the returned text keeps the formatting from being dropped as unused.
  for (auto _ : state) benchmark::DoNotOptimize(textio::format_records(layout, v));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatTenE12);

void BM_FormatResponseRow(benchmark::State& state) {
  textio::Layout layout("(I3,I4,F12.1,8F10.5,2X,E11.4,F7.2,F12.1,I4)");
  textio::Values v = response_row();
  for (auto _ : state) benchmark::DoNotOptimize(textio::format_records(layout, v));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatResponseRow);

// The whole path of a listing line: values built, formatted, written to a file.
void BM_UnitWriteResponseRow(benchmark::State& state) {
  const mt2d::testing::ScratchDir dir("textio-bench");
  const std::string path = dir.file("out");
  textio::Layout layout("(I3,I4,F12.1,8F10.5,2X,E11.4,F7.2,F12.1,I4)");
  std::ostringstream console;
  textio::Units units(console);
  // Unit 9 is created or replaced, so no output from an earlier run is kept.
  units.open(9, path, textio::Role::CreateOrReplace);
  long n = 0;
  for (auto _ : state) {
    // The row is rebuilt on each iteration, so building the values is timed with the formatting
    // and the write.
    units.write(9, layout, response_row());
    // Rewinding every 100000 records keeps the file from growing with the iteration count.
    if (++n % 100000 == 0) units.rewind(9);
  }
  units.close_all();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnitWriteResponseRow);

void BM_FreeWriteTenReals(benchmark::State& state) {
  textio::Values v = ten_reals();
  for (auto _ : state) benchmark::DoNotOptimize(textio::format_free(v));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeWriteTenReals);

// Free-format read of records of 20 reals from a file.
void BM_FreeReadTwentyReals(benchmark::State& state) {
  const mt2d::testing::ScratchDir dir("textio-bench");
  const std::string path = dir.file("in");
  const int records = 10000;
  {
    std::ofstream out(path);
    for (int r = 0; r < records; ++r) {
      // Each number is streamed in default form with E+02 appended, so r = 0, i = 0 writes
      // 0.001E+02; every field carries an exponent.
      for (int i = 0; i < 20; ++i) out << (i ? " " : "") << 0.001 * (r + 1) * (i + 1) << "E+02";
      out << '\n';
    }
  }
  std::ostringstream console;
  textio::Units units(console);
  // MustExist: the file was written and closed by the block above.
  units.open(8, path, textio::Role::MustExist);
  std::vector<float> values(20);
  textio::Targets targets;
  // The targets bind the 20 floats, so each free-format read fills the same storage.
  targets.add(values);
  int r = 0;
  for (auto _ : state) {
    units.read_free(8, targets);
    // After the last of the 10000 records the unit is rewound, so reads never run past the end of
    // the file.
    if (++r == records) {
      units.rewind(8);
      r = 0;
    }
  }
  // Keeps the values read from being treated as unused.
  benchmark::DoNotOptimize(values.data());
  units.close_all();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeReadTwentyReals);

}  // namespace

BENCHMARK_MAIN();
