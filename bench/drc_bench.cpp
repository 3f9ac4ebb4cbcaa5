// Benchmark of the vector design-rules check.
//
// BM_DrcGaps/1000..100000: a full check run (exchange files written to a private folder, the trace,
// pad and gap checks on one marked layer, the violations converted and sorted) on a generated layer
// of N elements: 0.008" traces, each with a 0.020" pad 0.006" past its end, in rows 0.030" apart;
// every fourth row lies 0.006" lower, so its pads come 0.004" from the row below (under the 0.005"
// rules). Expected growth N log N (the gap search's quadtree queries); building the job is not timed.
// The layer's copper is merged group by group into a quadtree whose inner cells keep the groups that
// cross their centre lines (whole rows and columns here); their lists are skipped by strip boxes.

#include <benchmark/benchmark.h>

#include <cmath>

#include "analysis/analysis_support.h"
#include "analysis/drc_run.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "platform/pellworth/vector_drc.h"
#include "utility/messages.h"

namespace {

constexpr int32_t MIL = 1000;

uint32_t round_dcode(int32_t dcode, int32_t size) {
  set_dcode_shape(dcode, APERTURE_SHAPE(SHAPE_ROUND, size));
  return dcode_index(dcode);
}

void drc_board(int64_t n) {
  clear_database(true, false);
  clear_layer_poly_cache();
  const uint32_t trace = round_dcode(10, 8 * MIL), pad = round_dcode(11, 20 * MIL);
  const int64_t per_row = std::max<int64_t>(1, int64_t(std::sqrt(double(n) / 2)));
  for (int64_t i = 0; i < n / 2; ++i) {
    const int64_t row = i / per_row, column = i % per_row;
    const int32_t x = int32_t(column * 120 * MIL);
    const int32_t y = int32_t(row * 30 * MIL - (row % 4 == 3 ? 6 * MIL : 0));
    find_or_create_bucket({0, 1, 1}, EL_TRACE, trace);
    add_trace_record(x, y, x + 80 * MIL, y);
    find_or_create_bucket({0, 1, 1}, EL_PAD, pad);
    add_pad_record(x + 100 * MIL, y);
  }
  layer_attrs[1].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
}

void BM_DrcGaps(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_pellworth_port(pellworth_vector_port());
  settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS) = DRC_TRACE_TRACE | DRC_TRACE_PAD | DRC_PAD_PAD;
  settings_block.word(SB_DRC_RULES + 4 * DRC_W_MAX_ERRORS) = 0;
  // One untimed run first: at 10^5 elements a single timed iteration is all the run makes, and the
  // first check on a fresh heap spends about as long faulting in memory as checking.
  drc_board(state.range(0));
  run_design_rules_check(1);
  size_t violations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    drc_board(state.range(0));
    state.ResumeTiming();
    run_design_rules_check(1);
    violations = drc_violations.records.size();
  }
  state.counters["violations"] = double(violations);
  state.SetComplexityN(state.range(0));
  clear_drc_violations();
  clear_database(true, false);
}
BENCHMARK(BM_DrcGaps)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
