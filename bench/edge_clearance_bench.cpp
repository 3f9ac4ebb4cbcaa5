// The board edge commands of the automation interface on the real four-layer board (bench/
// board_panel.h) laid out 1, 2, 4 and 8 times side by side inside a frame drawn round the copies
// (layer 6, the board outline), from an empty polygon cache.
//
// BM_MinimumEdgeClearance/copies/inset: MinimumEdgeClearance at 0.15 mm over the copper layers, the
//   frame on the boards' edges (inset 0) or 2 mm inside them (inset 2: copper of every layer crosses
//   it).
// BM_GetMinimumEdgeClearance/copies/inset: GetMinimumEdgeClearance over the same.
// Expected growth linear in the copies: a layer is merged only when its elements come within the
// limit of the frame (listing) or nearer than the closest copper found (closest), and then whole, so
// the cost is that of the layers' element boxes plus the copper of the layers near the frame. On the
// boards' edges the listing merges nothing (the board keeps 0.15 mm) and the closest copper merges
// all four layers (each comes as near); 2 mm inside, the listing merges all four (the frame crosses
// their pours) and the closest copper one.
// Instructions (callgrind, the command alone) for 1, 2, 4, 8 copies, every layer merged whole before:
//   MinimumEdgeClearance/0:     1.33, 2.68, 5.39, 10.8 G  ->  0.0055, 0.011, 0.021, 0.043 G
//   MinimumEdgeClearance/2:     1.33, 2.68, 5.39, 10.8 G  ->  1.33, 2.68, 5.39, 10.8 G
//   GetMinimumEdgeClearance/0:  1.33, 2.68, 5.39, 10.8 G  ->  1.36, 2.71, 5.43, 10.9 G
//   GetMinimumEdgeClearance/2:  1.32, 2.67, 5.37, 10.8 G  ->  0.46, 0.91, 1.81, 3.60 G

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "analysis/analysis_support.h"
#include "analysis/tests/command_answer.h"
#include "bench/board_panel.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "utility/messages.h"

namespace {

using board_panel::MM;

void run_command(benchmark::State& state, const std::string& line) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  if (!board_panel::build_in_frame(static_cast<int>(state.range(0)), static_cast<int32_t>(state.range(1)) * MM)) {
    state.SkipWithError("the panel was not built");
    return;
  }
  int failed = 0;
  size_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clear_layer_poly_cache();
    QUOTE_DATA link;
    link.error_limit = 1000000;
    state.ResumeTiming();
    const COMMAND_ANSWER answer = send_command(link, line);
    failed += answer.status != 0;
    lines = static_cast<size_t>(std::count(answer.text.begin(), answer.text.end(), '\n'));
  }
  state.counters["failed"] = failed;
  state.counters["lines"] = double(lines);
  clear_layer_poly_cache();
  clear_database(true, false);
}

void BM_MinimumEdgeClearance(benchmark::State& state) { run_command(state, "MinimumEdgeClearance, 6, 0.15, 1-4"); }
BENCHMARK(BM_MinimumEdgeClearance)->ArgsProduct({{1, 2, 4, 8}, {0, 2}})->Unit(benchmark::kMillisecond);

void BM_GetMinimumEdgeClearance(benchmark::State& state) { run_command(state, "GetMinimumEdgeClearance, 6, 1-4"); }
BENCHMARK(BM_GetMinimumEdgeClearance)->ArgsProduct({{1, 2, 4, 8}, {0, 2}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
