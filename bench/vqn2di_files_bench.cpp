// Reading the largest TE model file (160 columns, 132 earth rows, values
// form) and writing an iteration file of the largest model with 16 stations
// and 34 periods.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/files.h"
#include "vqn2di/driver/model_file.h"
#include "vqn2di/driver/outputs.h"

namespace {

constexpr int kNy = 160;
constexpr int kNz = 132;

// Writes the model as text: dimensions, 160 widths of 1000, 132 thicknesses of 50, a line holding
// 1, the cell values, three lines a, b and c, then 160 ones; returns the file's path.
std::string write_model(const std::filesystem::path& dir) {
  std::ostringstream m;
  m << kNy << " " << kNz << "\n";
  for (int i = 0; i < kNy; ++i) m << "1000.0 ";
  m << "\n";
  for (int j = 0; j < kNz; ++j) m << "50.0 ";
  m << "\n1\n";
  // Values go in blocks of at most 15 columns, each block one line per row: 11 blocks starting at
  // columns 1, 16, ..., 151, the last holding 10 columns.
  for (int first = 1; first <= kNy; first += 15)
    for (int j = 0; j < kNz; ++j) {
      for (int i = first; i < first + 15 && i <= kNy; ++i) m << "2.301 ";
      m << "\n";
    }
  m << "a\nb\nc\n";
  for (int i = 0; i < kNy; ++i) m << "1 ";
  m << "\n";
  const std::string name = (dir / "big.mod").string();
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is read.
  std::ofstream(name) << m.str();
  return name;
}

void BM_ReadTeModel(benchmark::State& state) {
  const mt2d::testing::ScratchDir dir("vqn2di-bench");
  vqn2di::Settings s;
  s.mode = 'e';
  s.modfil = write_model(dir.path());
  std::ostringstream console;
  for (auto _ : state) {
    // New units on each iteration, so each read opens the file afresh.
    textio::Units units(console);
    vqn2di::RunIo io{units};
    vqn2di::Grid grid;
    vqn2di::Model model;
    vqn2di::read_te_model(io, s, grid, model);
    benchmark::DoNotOptimize(model.rho.data());
    // Clearing the console keeps its text from growing over the iterations.
    console.str("");
  }
}
BENCHMARK(BM_ReadTeModel)->Unit(benchmark::kMillisecond);

void BM_WriteIterationFile(benchmark::State& state) {
  const mt2d::testing::ScratchDir dir("vqn2di-bench");
  vqn2di::Settings s;
  s.mode = 'b';
  // Names a file in the scratch directory; nothing is written there before the loop.
  s.modfil = dir.file("big.mod");
  vqn2di::Grid grid;
  grid.ny = kNy;
  grid.nz = kNz;
  grid.dy.assign(kNy, 1000.0f);
  grid.dz.assign(kNz, 50.0f);
  vqn2di::Model model;
  model.rho.assign(kNz, kNy, 200.0f);
  vqn2di::DataTables data;
  data.nsta = 16;
  data.nper = 34;
  // Stations 10, 20, ..., 160 and periods 0.01 s to 0.34 s.
  for (int p = 1; p <= 16; ++p) data.stalst.vec().push_back(p * 10);
  for (int q = 1; q <= 34; ++q) data.perlst.vec().push_back(0.01f * float(q));
  data.tm.resize(34, 16);
  data.te.resize(34, 16);
  // Only TM data are marked present; the TE table is sized but left unmarked.
  data.tm.present.fill(1);
  vqn2di::Evaluation eval;
  eval.tmcalc.assign(34, 16, {100.0f, 45.0f});
  vqn2di::AcceptedIteration it;
  std::ostringstream console;
  for (auto _ : state) {
    // Fresh units on each iteration, as in the read benchmark.
    textio::Units units(console);
    vqn2di::RunIo io{units};
    benchmark::DoNotOptimize(vqn2di::write_iteration_file(io, s, grid, model, data, eval, it));
  }
}
BENCHMARK(BM_WriteIterationFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
