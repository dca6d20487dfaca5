// Speed of whole kf2d runs through the driver, in a scratch directory: the
// input listing (NEXEC = 0) of a deck of the largest tested size (125 node
// columns, 149 node rows with the air), and a forward run (NEXEC = 1) of a
// moderate deck with its field tables.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kf2d/driver/run.h"
#include "tests/support/files.h"

namespace {

// A deck of ny node columns and nz deck node rows: a conductive block and a
// contact under a resistive cover, widths 0.5 km, heights growing by 7 %.
std::string make_deck(int ny, int nz, int nexec, int nfreq) {
  std::string deck = "DRIVER BENCHMARK DECK\n1 " + std::to_string(ny) + " " + std::to_string(nz) +
                     " 4 " + std::to_string(nfreq) + " " + std::to_string(nexec) + "\n";
  deck += "100. 5. 1000. 30.\n";
  for (int f = 0; f < nfreq; ++f) deck += std::to_string(10.0 / (1 << f)) + " ";
  deck += "\n" + std::to_string(ny - 1) + "*0.5\n";
  float h = 0.02f;
  for (int r = 1; r < nz; ++r, h *= 1.07f) deck += std::to_string(h) + (r % 8 ? " " : "\n");
  deck += "\n";
  std::vector<int> irc;
  for (int j = 2; j < ny; j += std::max(1, ny / 12)) irc.push_back(j);
  deck += std::to_string(irc.size());
  for (int j : irc) deck += " " + std::to_string(j);
  deck += " " + std::to_string(ny / 2) + "\n";
  for (int r = 1; r < nz; ++r)
    for (int t = 1; t <= 4; ++t) {
      std::string row;
      for (int j = 1; j < ny; ++j)
        row += r <= 3 ? '4' : (r > nz / 3 && r < nz / 2 && j > ny / 3 && j < ny / 2) ? '2'
                               : j < ny / 2                                        ? '1'
                                                                                   : '3';
      deck += row + "\n";
    }
  return deck;
}

// Runs kf2d on `deck` in a scratch directory, once per benchmark iteration.
void run_deck(benchmark::State& state, const std::string& deck) {
  const mt2d::testing::ScratchWorkingDir dir("kf2d-bench");
  mt2d::testing::write_file("in2dmt", deck);
  char name[] = "kf2d";
  char* argv[] = {name, nullptr};
  for (auto _ : state)
    if (kf2d::run(1, argv) != 0) state.SkipWithError("kf2d run failed");
  state.counters["listing_bytes"] = static_cast<double>(std::filesystem::file_size("ot2dmt"));
}

void BM_InputListingLargestDeck(benchmark::State& state) {
  run_deck(state, make_deck(125, 139, 0, 1));
}
BENCHMARK(BM_InputListingLargestDeck)->Unit(benchmark::kMillisecond);

void BM_ForwardRunModerateDeck(benchmark::State& state) {
  run_deck(state, make_deck(41, 40, 1, 4));
}
BENCHMARK(BM_ForwardRunModerateDeck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
