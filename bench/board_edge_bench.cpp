// The design-rules check's board edge rule (outline to copper area) beside its spacing rules, on the
// real four-layer board (bench/board_panel.h) laid out 1, 2 and 4 times side by side inside a frame
// drawn round the copies (layer 6, the board outline).
//
// BM_BoardEdgeCheck/copies/inset: the edge rule at 0.15 mm (the check's options 0x0200, rule 3 =
//   15000), the frame on the boards' edges (inset 0) or 2 mm inside them (inset 2: copper of every
//   layer crosses it, every layer is merged and its pieces measured).
// BM_BoardSpacingCheck/copies: trace to trace, trace to pad and pad to pad at 0.15 mm, no error
//   limit, every layer merged.
// Expected growth linear in the copies for both, the edge check costing no more than the spacing
// check. The edge check merged every copper layer whole and measured every piece to the outline
// without a bound: 310, 611 and 1407 ms of CPU for 1, 2 and 4 copies with the frame on the boards'
// edges (294, 483, 1090 ms with it inset), against 301, 606 and 1280 ms for the spacing check. Now a
// layer whose elements all keep away from the outline passes without being merged (4, 7, 10 ms),
// and a piece inside is measured only as far as the rule (inset: 217, 459, 1025 ms).

#include <benchmark/benchmark.h>

#include "analysis/analysis_support.h"
#include "analysis/drc_run.h"
#include "analysis/drc_violations.h"
#include "bench/board_panel.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/settings_block.h"
#include "platform/pellworth/vector_drc.h"
#include "utility/messages.h"

namespace {

using board_panel::MM;
using board_panel::OUTLINE_LAYER;

// The panel in its frame, the copper and the outline marked for the check.
bool panel_in_frame(int copies, int32_t inset) {
  if (!board_panel::build_in_frame(copies, inset)) return false;
  for (int layer : {1, 2, 3, 4, OUTLINE_LAYER}) layer_attrs[layer].cfg.state |= LAYER_MARKED;
  return true;
}

void run_check(benchmark::State& state, int32_t options, std::initializer_list<int> rule_words) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_pellworth_port(pellworth_vector_port());
  if (!panel_in_frame(static_cast<int>(state.range(0)), static_cast<int32_t>(state.range(1)) * MM)) {
    state.SkipWithError("the panel was not built");
    return;
  }
  // Set in the job's metric units (the import of the board switched them).
  settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS) = options;
  for (int word : rule_words) settings_block.word(uint16_t(SB_DRC_RULES + 4 * word)) = 15 * MM / 100;
  settings_block.word(SB_DRC_RULES + 4 * DRC_W_MAX_ERRORS) = 0;
  size_t violations = 0;
  bool ran = true;
  for (auto _ : state) {
    state.PauseTiming();
    clear_layer_poly_cache();
    state.ResumeTiming();
    ran = run_design_rules_check(1) && ran;
    violations = drc_violations.records.size();
  }
  state.counters["ran"] = ran;
  state.counters["violations"] = double(violations);
  clear_drc_violations();
  clear_layer_poly_cache();
  settings_block.reset_defaults();
  clear_database(true, false);
}

void BM_BoardEdgeCheck(benchmark::State& state) { run_check(state, DRC_OUTLINE, {DRC_W_OUTLINE}); }
BENCHMARK(BM_BoardEdgeCheck)->ArgsProduct({{1, 2, 4}, {0, 2}})->Unit(benchmark::kMillisecond);

void BM_BoardSpacingCheck(benchmark::State& state) {
  run_check(state, DRC_TRACE_TRACE | DRC_TRACE_PAD | DRC_PAD_PAD, {DRC_W_TRACE_TRACE, DRC_W_TRACE_PAD, DRC_W_PAD_PAD});
}
BENCHMARK(BM_BoardSpacingCheck)->ArgsProduct({{1, 2, 4}, {0}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
