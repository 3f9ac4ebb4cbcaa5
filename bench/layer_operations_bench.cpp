// Layer operations over large layers.
// BM_MoveLayerTo/10000..1000000: a layer of N pads (one level, one bucket) moved one layer up and
//   back with shift_layer_range: the levels are relinked and the records stay where they are, so the
//   time is independent of N (flat).
// BM_DeleteLayersContents/10000..1000000: the contents of four layers holding N pads in all deleted
//   in one undo group, every record copied for undo and freed: linear in N.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "edit/layer_operations.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/undo.h"
#include "utility/layer_set.h"
#include "utility/messages.h"

namespace {

// N pads over the layers first..first + layers - 1, one bucket per layer.
void add_pads(int64_t n, int first, int layers) {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 200));
  const uint32_t aperture = dcode_index(10);
  for (int k = 0; k < layers; ++k) {
    find_or_create_bucket({UNSELECTED_DATABASE, first + k, 1}, EL_PAD, aperture);
    for (int64_t i = k; i < n; i += layers)
      add_pad_record(static_cast<int32_t>(i % 1000) * 100, static_cast<int32_t>(i / 1000) * 100);
  }
  element_dbs[UNSELECTED_DATABASE].update_highest();
}

void BM_MoveLayerTo(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  add_pads(state.range(0), 5, 1);
  for (auto _ : state) {
    shift_layer_range({5, 5}, 1);
    shift_layer_range({6, 6}, -1);
  }
  if (!layer_has_elements(5)) state.SkipWithError("the layer did not come back");
  clear_database(true, false);
}
BENCHMARK(BM_MoveLayerTo)->RangeMultiplier(10)->Range(10000, 1000000);

void BM_DeleteLayersContents(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const uint32_t saved_limit = undo_memory.limit;
  undo_memory.limit = 0x7FFFFFFF;
  const LAYER_SET layers = LAYER_SET::from_range({1, 4});
  for (auto _ : state) {
    state.PauseTiming();
    add_pads(state.range(0), 1, 4);
    state.ResumeTiming();
    undo_group(true);
    const int deleted = delete_elements_by_kind(layers, DELETE_ALL_KINDS, true, false);
    undo_group(false);
    state.PauseTiming();
    if (deleted != state.range(0)) state.SkipWithError("not every pad was deleted");
    undo_clear();
    state.ResumeTiming();
  }
  undo_memory.limit = saved_limit;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DeleteLayersContents)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
