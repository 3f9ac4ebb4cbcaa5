// Benchmark of the vector design-rules check.
//
// BM_DrcGaps/1000..100000: a full check run (exchange files written to a private folder, the trace,
// pad and gap checks on one marked layer, the violations converted and sorted) on a generated layer
// of N elements: 0.008" traces, each with a 0.020" pad 0.006" past its end, in rows 0.030" apart;
// every fourth row lies 0.006" lower, so its pads come 0.004" from the row below (under the 0.005"
// rules). Expected growth N log N (the gap search's quadtree queries); building the job is not timed.
// The layer's copper is merged group by group into a quadtree whose inner cells keep the groups that
// cross their centre lines (whole rows and columns here); their lists are skipped by strip boxes.

// BM_DrcCopiesRefused/10..1000: a check of a block of N x N copies of one flash of a macro of 1000
// circles, refused when the copies' primitives pass the check's bound (N >= 100 here; N = 10 is
// checked). Expected growth: flat once refused (the copies are counted, not walked).
// BM_DrcOverlappingRings/1000..100000: a check of N full circles drawn with a 0.001" pen, 0.015"
// across and 0.01" apart in rows of 100, each overlapping its neighbours: the layer's copper is one
// piece with holes in and between the rings. BM_DrcRandomRings/1000..30000: N such circles at random
// in a square holding one per 0.01" x 0.01" on average: one large piece with holes, and islands.
// Expected growth N log N for both (the tree of unions has log N levels; each union prepares and
// walks the holes along its seam and carries the others, and a point query walks the holes around
// its point). About 30 s at 100,000 in rows, and 45 s at 100,000 at random (left out here); each
// ring's 28 crossings with its neighbours are decided by the boolean engine one by one. The N log N
// of BM_DrcGaps holds for copper of separate pieces.

#include <benchmark/benchmark.h>

#include <cmath>

#include "analysis/analysis_support.h"
#include "analysis/drc_run.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/step_repeat.h"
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

void run_check(benchmark::State& state, void (*build)(int64_t)) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_pellworth_port(pellworth_vector_port());
  settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS) = DRC_TRACE_TRACE | DRC_TRACE_PAD | DRC_PAD_PAD;
  settings_block.word(SB_DRC_RULES + 4 * DRC_W_MAX_ERRORS) = 0;
  for (auto _ : state) {
    state.PauseTiming();
    build(state.range(0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(run_design_rules_check(1));
  }
  state.SetComplexityN(state.range(0));
  clear_drc_violations();
  clear_database(true, false);
}

void macro_copies(int64_t n) {
  clear_database(true, false);
  clear_layer_poly_cache();
  PRIM_LIST_BUILDER builder("bench", 2);
  for (int i = 0; i < 1000; ++i) {
    PRIMITIVE circle;
    circle.type = PRIM_CIRCLE;
    circle.polarity = 1;
    circle.width = 10 * MIL;
    circle.x1 = (i % 40) * 25 * MIL, circle.y1 = (i / 40) * 40 * MIL;
    builder.append(circle);
  }
  APERTURE_SHAPE macro;
  set_custom_from_builder(builder, macro);
  set_dcode_shape(10, macro);
  insert_sr_stack.push({int32_t(n), int32_t(n), 100 * MIL, 100 * MIL, next_sr_block_id()});
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  add_pad_record(0, 0);
  insert_sr_stack.clear();
  // A pad beside the block: the exchange job file leaves blocks out.
  find_or_create_bucket({0, 1, 1}, EL_PAD, round_dcode(11, 10 * MIL));
  add_pad_record(-2000 * MIL, 0);
  layer_attrs[1].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
}

void BM_DrcCopiesRefused(benchmark::State& state) { run_check(state, macro_copies); }
BENCHMARK(BM_DrcCopiesRefused)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void overlapping_rings(int64_t n) {
  clear_database(true, false);
  clear_layer_poly_cache();
  const uint32_t pen = round_dcode(10, MIL);
  find_or_create_bucket({0, 1, 1}, EL_ARC, pen);
  for (int64_t i = 0; i < n; ++i) {
    ARC_WORDS arc;
    arc.cx = int32_t(i % 100 * 10 * MIL), arc.cy = int32_t(i / 100 * 10 * MIL);
    arc.x1 = arc.x2 = 7500, arc.y1 = arc.y2 = 0;
    arc.radius = 7500;
    arc.quadrants = 31;
    add_arc_record(arc);
  }
  layer_attrs[1].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
}

void random_rings(int64_t n) {
  clear_database(true, false);
  clear_layer_poly_cache();
  const uint32_t pen = round_dcode(10, MIL);
  find_or_create_bucket({0, 1, 1}, EL_ARC, pen);
  const int64_t side = int64_t(std::sqrt(double(n))) * 10 * MIL;
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return int32_t((seed >> 33) % uint64_t(side));
  };
  for (int64_t i = 0; i < n; ++i) {
    ARC_WORDS arc;
    arc.cx = next(), arc.cy = next();
    arc.x1 = arc.x2 = 7500, arc.y1 = arc.y2 = 0;
    arc.radius = 7500;
    arc.quadrants = 31;
    add_arc_record(arc);
  }
  layer_attrs[1].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
}

void BM_DrcOverlappingRings(benchmark::State& state) { run_check(state, overlapping_rings); }
void BM_DrcRandomRings(benchmark::State& state) { run_check(state, random_rings); }
BENCHMARK(BM_DrcOverlappingRings)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_DrcRandomRings)->Arg(1000)->Arg(4000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
