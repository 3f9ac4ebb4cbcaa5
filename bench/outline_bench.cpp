// Layer outline sets. Expected growth: N log N in the number of elements.
//   BM_LayerOutline/N        one layer of N/2 pads and N/2 traces on a grid (touching traces and pads
//                            merge into nets), one paint level
//   BM_LayerOutlineLevels/N  the same elements spread over 6 alternating paint and scratch levels
//                            (more than 3 levels: runs handed over through the sets' quadtrees)
// N = 1000 .. 100000. Each run is united into the layer's set one group at a time through its
// quadtree, so the constant stays near BM_MergeLayer's (bench_boolean).
//   BM_HeavyMacroBlockOutline/C  one flash of a macro of 1000 circles spread over an inch, in a
//                            step-and-repeat block of C copies 0.1 inch apart (each copy overlaps
//                            its neighbours): C = 10 .. 1000 makes 10,000 .. 1,000,000 element
//                            outlines, up to the build's bound, growing N log N in the outlines;
//                            C = 2000 lies beyond the bound and is refused after the count alone
//                            (counter built = 0), in microseconds.
//   BM_OutlineAtTheBound/0   a step-and-repeat block of 1000 x 1000 copies of one round flash 0.002
//                            inch across, 0.003 inch apart: the most outlines a build takes (the
//                            bound itself); /1 the same million flashes as plain records of one
//                            bucket. Expected: seconds, not minutes; counter groups = 10^6.
//   BM_MacroOutline/N        one flash of a macro of N circles 0.002 inch across on a grid 0.003 inch
//                            apart (none overlaps another): N = 12500 .. 200000, growing N log N (each
//                            primitive's outline was appended by walking the list: N^2, minutes at
//                            200000).
//   BM_MacroOutlineHoles/N   the same macro with every other circle a clear one punching a hole into
//                            the dark one before it: N runs of alternating polarity, which the build
//                            folds into two (a run per primitive was combined with all before it:
//                            N^2, minutes at 50000); N log N.
//   BM_MacroChainOutline/N   one flash of a macro of N circles 0.002 inch across in a row 0.001 inch
//                            apart, dark and clear in turn, each overlapping the one before: N runs
//                            that cannot be folded, N = 2000 .. 128000, growing N log N: each run
//                            takes out of the combined set only the groups its boxes meet (0.02,
//                            0.05, 0.11, 0.21, 0.56, 1.2, 2.5 s at 2000 .. 128000). Before, each
//                            run was united into or cut from the whole set, listed, sorted and
//                            re-entered every time: N^2 (0.11, 0.42, 2.0, 10.7 s at 2000 .. 16000).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "bench/bench_jobs.h"
#include "geometry/layer_poly_set.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layer_outlines.h"
#include "model/step_repeat.h"
#include "utility/messages.h"

namespace {

// Pads on a grid with traces joining each pad to its right neighbour in pairs, so the union has
// work to do; with levels, the elements go round the levels in rows.
void add_board(int64_t n, int levels) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 600));
  set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 200));
  const uint32_t pad = dcode_index(10), trace = dcode_index(11);
  const int64_t pads = n / 2, columns = 300;
  for (int64_t i = 0; i < pads; ++i) {
    const int32_t x = static_cast<int32_t>((i % columns) * 1000), y = static_cast<int32_t>((i / columns) * 1000);
    const int32_t level = levels > 1 ? static_cast<int32_t>(1 + (i / columns) % levels) : 1;
    find_or_create_bucket({0, 1, level}, EL_PAD, pad);
    add_pad_record(x, y);
    find_or_create_bucket({0, 1, level}, EL_TRACE, trace);
    add_trace_record(x, y, x + (i % 2 ? 400 : 1000), y + 300);
  }
}

void run_layer_outline(benchmark::State& state, int levels) {
  add_board(state.range(0), levels);
  int32_t groups = 0;
  for (auto _ : state) {
    LAYER_POLY_SET set(1, true);
    prepare_from_layer(set, 1, false, 0);
    groups = set.count;
  }
  clear_database(true, false);
  state.counters["groups"] = groups;
  state.SetComplexityN(state.range(0));
}

void BM_LayerOutline(benchmark::State& state) { run_layer_outline(state, 1); }
void BM_LayerOutlineLevels(benchmark::State& state) { run_layer_outline(state, 6); }

void BM_HeavyMacroBlockOutline(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  add_heavy_macro_block(state.range(0));
  bool built = false;
  for (auto _ : state) {
    LAYER_POLY_SET set(1, true);
    built = prepare_from_layer(set, 1, false, 0);
  }
  clear_database(true, false);
  state.counters["outlines"] = static_cast<double>(state.range(0) * 1000);
  state.counters["built"] = built;
  state.SetComplexityN(state.range(0));
}

// D10: the macro, flashed once at the origin of layer 1.
void flash_macro_at_origin(PRIM_LIST_BUILDER& macro) {
  APERTURE_SHAPE shape;
  set_custom_from_builder(macro, shape);
  set_dcode_shape(10, shape);
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  add_pad_record(0, 0);
}

// D10: a macro of n circles on a square grid (with holes, every odd one a clear circle of half the
// diameter on the dark one before it), flashed once on layer 1.
void add_macro_flash(int64_t n, bool holes) {
  PRIM_LIST_BUILDER macro("MANY", 2);
  const int64_t side = static_cast<int64_t>(std::sqrt(static_cast<double>(n))) + 1;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t k = holes ? i / 2 : i;
    const bool clear = holes && i % 2 == 1;
    PRIMITIVE circle;
    circle.polarity = clear ? 0 : 1, circle.type = PRIM_CIRCLE, circle.width = clear ? 1000 : 2000;
    circle.x1 = static_cast<int32_t>(k % side * 3000), circle.y1 = static_cast<int32_t>(k / side * 3000);
    macro.append(circle);
  }
  flash_macro_at_origin(macro);
}

// D10: a macro of n circles in a row, each overlapping the one before, dark and clear in turn.
void add_macro_chain(int64_t n) {
  PRIM_LIST_BUILDER macro("CHAIN", 2);
  for (int64_t i = 0; i < n; ++i) {
    PRIMITIVE circle;
    circle.polarity = i % 2 ? 0 : 1, circle.type = PRIM_CIRCLE, circle.width = 2000;
    circle.x1 = static_cast<int32_t>(i * 1000), circle.y1 = 0;
    macro.append(circle);
  }
  flash_macro_at_origin(macro);
}

void run_macro_outline(benchmark::State& state, bool holes, bool chain = false) {
  if (chain) add_macro_chain(state.range(0));
  else add_macro_flash(state.range(0), holes);
  int32_t groups = 0, holes_made = 0;
  for (auto _ : state) {
    LAYER_POLY_SET set(1, true);
    prepare_from_layer(set, 1, false, 0);
    set.tree_to_list();
    groups = set.count;
    holes_made = set.groups.polygon_count() - set.count;
  }
  clear_database(true, false);
  state.counters["groups"] = groups;
  state.counters["holes"] = holes_made;
  state.SetComplexityN(state.range(0));
}

void BM_OutlineAtTheBound(benchmark::State& state) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 2000));
  constexpr int32_t side = 1000, pitch = 3000;
  if (state.range(0) == 0) {
    insert_sr_stack.push({side, side, pitch, pitch, next_sr_block_id()});
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
    add_pad_record(0, 0);
    insert_sr_stack.clear();
  } else {
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
    for (int32_t i = 0; i < side * side; ++i) add_pad_record(i % side * pitch, i / side * pitch);
  }
  int32_t groups = 0;
  for (auto _ : state) {
    LAYER_POLY_SET set(1, true);
    prepare_from_layer(set, 1, false, 0);
    groups = set.count;
  }
  clear_database(true, false);
  state.counters["groups"] = groups;
}

void BM_MacroOutline(benchmark::State& state) { run_macro_outline(state, false); }
void BM_MacroOutlineHoles(benchmark::State& state) { run_macro_outline(state, true); }
void BM_MacroChainOutline(benchmark::State& state) { run_macro_outline(state, false, true); }

}  // namespace

BENCHMARK(BM_OutlineAtTheBound)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacroOutline)
    ->RangeMultiplier(2)
    ->Range(12500, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_MacroOutlineHoles)
    ->RangeMultiplier(2)
    ->Range(12500, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_MacroChainOutline)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Arg(32000)
    ->Arg(64000)
    ->Arg(128000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_LayerOutline)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_LayerOutlineLevels)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_HeavyMacroBlockOutline)->Arg(10)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
