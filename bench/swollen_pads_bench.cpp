// ValidateSwollenPads on a layer of N long slivers (2 mils high, every 6 mils, each across the
// layer's centre line, so all of them sit in the top cell of the layer's tree), with N / 4 pads of
// each list: list 0 pads on and between slivers, list 1 pads on a sliver reaching the next one. The
// layer's copper is prepared before the timing (the cache holds it); the command copies it, builds
// its tree and searches it once or twice per pad.
//
// BM_ValidateSwollenPadsAmongSlivers/2000..16000: expected growth N log N (each pad tests the few
// slivers near it through the set's index; a scan of the top cell's list per pad grew as N^2).
// Instructions (callgrind: two runs of the command, the first preparing the layer) at 2000, 4000,
// 8000 and 16000, the scan before:
//   0.135, 0.394, 1.27, 4.45 G  ->  0.080, 0.165, 0.342, 0.701 G

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "analysis/analysis_support.h"
#include "analysis/tests/command_answer.h"
#include "bench/bench_folder.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "utility/messages.h"

namespace {

constexpr int32_t MIL = 1000, PITCH = 6 * MIL;

std::string inch(int32_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v / 1e6);
  return text;
}

// The slivers in layer 1 and the pads file; the pads spread over the slivers.
std::string build(int slivers, const std::string& folder) {
  clear_database(true, false);
  clear_layer_poly_cache();
  const int32_t length = 2000 * MIL;
  for (int k = 0; k < slivers; ++k) {
    find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* g = new lPOLYGROUP(lPOLY(lRECT{0, k * PITCH, length, k * PITCH + 2 * MIL}));
    add_polygon_record(g);
  }
  const std::string path = folder + "/pads-" + std::to_string(slivers) + ".txt";
  std::ofstream out(path);
  const int pads = slivers / 4;
  for (int i = 0; i < pads; ++i) {
    const int32_t x = 20 * MIL + (i % 90) * 20 * MIL;
    const int32_t y0 = (i * 4 % slivers) * PITCH + (i % 2 ? MIL : 3 * MIL);
    const int32_t y1 = ((i * 3 + 1) % (slivers - 1)) * PITCH + 3 * MIL / 2;
    out << "Pad, No, 0.002, X" << inch(x) << ", Y" << inch(y0) << "\n";
    out << "Pad, Yes, 0.009, X" << inch(x) << ", Y" << inch(y1) << "\n";
  }
  return path;
}

void BM_ValidateSwollenPadsAmongSlivers(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  static BENCH_FOLDER folder;
  const std::string pads = build(static_cast<int>(state.range(0)), folder.path);
  const std::string line = "ValidateSwollenPads, 1, 0.0005, " + pads;
  QUOTE_DATA link;
  int failed = send_command(link, line).status != 0;  // fills the cache
  size_t lines = 0;
  for (auto _ : state) {
    const COMMAND_ANSWER answer = send_command(link, line);
    failed += answer.status != 0;
    lines = static_cast<size_t>(std::count(answer.text.begin(), answer.text.end(), '\n'));
  }
  state.counters["failed"] = failed;
  state.counters["lines"] = double(lines);
  state.SetComplexityN(state.range(0));
  clear_layer_poly_cache();
  clear_database(true, false);
}
BENCHMARK(BM_ValidateSwollenPadsAmongSlivers)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
