// Benchmark of the whole-board analyses on a generated 6-layer board (platform/pellworth/tests/
// generated_board.h: four signal layers of N traces with a pad at each end and two pours each, two
// planes with clearances, plated vias at every fourth trace, a board outline).
//
// BM_BoardAnalyses/2000..32000: every DFM analysis command over layers 1-6 in one script, from an
//   empty polygon cache: the spacing, drill, edge, width and swollen-pad commands. N traces per
//   signal layer (6N elements per layer with pads and vias).
// BM_BoardDrc/2000..32000: the design-rules check with every rule on (no error limit) over the
//   same board.
// Expected growth N log N: each layer's copper is prepared once (cached between commands) and every
// search goes through box trees; the preparation dominates.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/drc_run.h"
#include "analysis/tests/command_answer.h"
#include "model/element_db.h"
#include "model/settings_block.h"
#include "platform/pellworth/tests/generated_board.h"
#include "platform/pellworth/vector_drc.h"
#include "utility/messages.h"
#include "utility/temp_files.h"

namespace {

const char* const SCRIPT[] = {
    "MinimumSpacing, 0.004, 0.005, 1-6",
    "GetMinimumSpacing, 1-6",
    "MinimumDrillRegions, 7, 0.004, 0.004, 1-6",
    "GetMinimumDrillRegions, 7, 1-6",
    "HoleSpacing, 7, 0.05, 0.001",
    "IntersectingHoles, 7",
    "GetHoleSpacing, 7",
    "OutlineIsUnbrokenPath, 8",
    "MinimumEdgeClearance, 8, 0.015, 1-6",
    "GetMinimumEdgeClearance, 8, 1-6",
    "MinimumTraceWidth, 0.006, 0.009, 1-6",
    "GetMinimumTraceWidth, 0.01, 1-6",
};

void fresh_board(int64_t traces) {
  generated_board::build(traces);
  clear_layer_poly_cache();
}

void BM_BoardAnalyses(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const std::string folder = make_temp_folder("boardbench");
  const std::string pads = folder + "/pads.txt";
  if (FILE* f = std::fopen(pads.c_str(), "w")) {
    std::fputs("Pad, No, 0.024, X0.1, Y0.1\n", f);
    std::fclose(f);
  }
  int failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_board(state.range(0));
    QUOTE_DATA link;
    state.ResumeTiming();
    for (const char* line : SCRIPT) failed += send_command(link, line).status != 0;
    failed += send_command(link, "ValidateSwollenPads, 1, 0.002, " + pads).status != 0;
  }
  state.counters["failed"] = failed;
  state.SetComplexityN(state.range(0));
  delete_temp_folder(folder.c_str());
  clear_layer_poly_cache();
  clear_database(true, false);
}
BENCHMARK(BM_BoardAnalyses)->RangeMultiplier(2)->Range(2000, 32000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_BoardDrc(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_pellworth_port(pellworth_vector_port());
  settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS) =
      int32_t(DRC_UNTERMINATED | DRC_TRACE_TRACE | DRC_TRACE_PAD | DRC_PAD_PAD | DRC_CENTERLINE | DRC_PAD_CONTACT |
              DRC_ANNULAR_RING | DRC_INTERSECTIONS | DRC_OUTLINE);
  settings_block.word(SB_DRC_RULES + 4 * DRC_W_MAX_ERRORS) = 0;
  size_t violations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_board(state.range(0));
    state.ResumeTiming();
    run_design_rules_check(1);
    violations = drc_violations.records.size();
  }
  state.counters["violations"] = double(violations);
  state.SetComplexityN(state.range(0));
  clear_drc_violations();
  settings_block.reset_defaults();
  clear_database(true, false);
}
BENCHMARK(BM_BoardDrc)->RangeMultiplier(2)->Range(2000, 32000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
