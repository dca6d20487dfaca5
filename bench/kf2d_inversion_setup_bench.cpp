// Speed of the inversion set-up on the largest tested mesh (125 node
// columns, 139 earth rows under the 10 air rows): the control file read and
// the media built (control_and_media) with 1768 listed media and with 30
// generated rows, from i2mtpr in a scratch directory, the model copied
// afresh for every run.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "kf2d/driver/inversion/inversion_setup.h"
#include "tests/kf2d/model_builder.h"
#include "tests/support/files.h"

namespace {

kf2d::MeshModel big_mesh() {
  kf2d::test::TestDeck d;
  d.idx = 1;
  d.dy_km.assign(124, 0.5f);
  d.dz_km = kf2d::test::graded(139, 0.02f, 1.05f);
  d.res = {100, 5, 1000, 30};
  d.freq = {1};
  for (int j = 10; j <= 115; j += 15) d.irc.push_back(j);
  d.code = [](double yc, double zc, int t) {
    if (zc < 100.0 && yc < 5000.0) return t == 1 ? '0' : 'Z';  // sea and topography at the left
    return zc < 2000.0 ? '4' : yc < 31000.0 ? '1' : '3';
  };
  return kf2d::test::build_model(d);
}

const std::string kSettings =
    "5 ROWS 0 IGEN\n1.0 0.5 2.0 3\n1 1 1 1 0 0\n0.5 10 0.5 10 0.1 0.1\n1 10 1.0 10000 1.0\n"
    "3 1 4 7\n";

std::string with(std::string text, const std::string& key, int value) {
  text.replace(text.find(key), key.size(), std::to_string(value));
  return text;
}

// 1768 media: 17 rows of 104 one-column media (columns 11 to 114), classes 1.
std::string listed_control() {
  std::ostringstream s;
  s << with(with(kSettings, "ROWS", 17), "IGEN", 0) << "1 1.0\n";
  for (int ib = 1; ib <= 17; ++ib) {
    s << 1 + 8 * (ib - 1) << " 104\n";
    for (int c = 11; c <= 114; ++c) s << c << " ";
    s << "114\n104*1\n";
  }
  s << 139 << "\n";
  return s.str();
}

// 30 generated rows from a first row of 2-column media.
std::string generated_control() {
  std::ostringstream s;
  s << with(with(kSettings, "ROWS", 30), "IGEN", 1) << "1 60 1 125\n";
  for (int c = 3; c <= 121; c += 2) s << c << " ";
  s << "122\n";
  for (int ib = 2; ib <= 30; ++ib) s << 1 + 2 * (ib - 1) << "\n";
  s << 139 << "\n";
  return s.str();
}

void run_control(benchmark::State& state, const std::string& text) {
  const mt2d::testing::ScratchWorkingDir dir("kf2d-bench");
  mt2d::testing::write_file("i2mtpr", text);
  const kf2d::MeshModel deck = big_mesh();
  std::ostringstream console;
  for (auto _ : state) {
    kf2d::MeshModel m = deck;
    kf2d::InversionControl c;
    kf2d::ParameterRows rows;
    kf2d::Media md;
    textio::Units units(console);
    kf2d::control_and_media(units, m, c, rows, md);
    benchmark::DoNotOptimize(md.PREF.data());
    state.counters["NMED"] = md.NMED;
  }
}

void BM_ReadControlListed(benchmark::State& state) { run_control(state, listed_control()); }
void BM_ReadControlGenerated(benchmark::State& state) { run_control(state, generated_control()); }

BENCHMARK(BM_ReadControlListed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadControlGenerated)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
