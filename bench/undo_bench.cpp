// Undo of a delete from one big bucket, the step recorded record by record as the edit engine
// deletes, then undone. Expected growth: linear in N (the bucket's places are taken in one walk
// when the step first touches it; undo merges the put-back records with those left in one pass).
//   BM_UndoDelete/all/N            every record of a bucket of N traces deleted
//   BM_UndoDelete/every_second/N   every second record: each put-back record goes between two others
//   BM_UndoTwoMoves/N              a selected bucket of N traces moved twice, each move one step (as
//                                  Move By Displacement records it), then both undone: the first undo
//                                  tells the older step where the records it put back are, the second
//                                  takes those records back. Expected growth: linear in N.
// N = 1000 .. 100000.

#include <benchmark/benchmark.h>

#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/undo.h"
#include "utility/messages.h"

namespace {

EL_BUCKET* fill_bucket(int64_t n) {
  clear_database(true, false);
  undo_clear();
  // Room for every record in the undo step, as the user sets it for large jobs.
  undo_memory.limit = 1u << 30;
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  EL_BUCKET* b = nullptr;
  for (int64_t i = 0; i < n; ++i) {
    b = find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(10));
    const auto x = static_cast<int32_t>(i * 100);
    add_trace_record(x, 0, x, 5000);
  }
  element_dbs[0].update_highest();
  return b;
}

// Deletes every step-th record, each recorded before it goes.
void delete_every(EL_BUCKET* b, int64_t step) {
  undo_group(true);
  int64_t at = 0, deleted = 0;
  for (EL_REC** link = &b->first; *link; ++at) {
    if (at % step != 0) {
      link = &(*link)->next;
      continue;
    }
    EL_REC* rec = *link;
    current_element = {b, rec};
    undo_record_current(1);
    *link = rec->next;
    free_record(b->type, rec);
    ++deleted;
  }
  current_element = {};
  set_usage(b);
  count_usage(-deleted);
  remove_bucket_if_empty(b);
  undo_group(false);
}

void BM_UndoDelete(benchmark::State& state, int64_t step) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const int64_t n = state.range(0);
  fill_bucket(n);
  for (auto _ : state) {
    delete_every(find_bucket(element_dbs[0].layers[1].first, EL_TRACE, dcode_index(10)), step);
    undo_last();
  }
  state.SetComplexityN(n);
  undo_clear();
  undo_memory = UNDO_MEMORY{};
  clear_database(true, false);
}
BENCHMARK_CAPTURE(BM_UndoDelete, all, 1)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UndoDelete, every_second, 2)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Every record of the layer's selected entry moved, recorded as removed before and as added after.
void move_recorded(LAYER_DATA& entry) {
  undo_group(true);
  undo_record_layer(entry, 1);
  entry.move_all();
  undo_record_layer(entry, 0);
  undo_group(false);
}

void BM_UndoTwoMoves(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const int64_t n = state.range(0);
  fill_bucket(n);
  select_all_elements(true);
  LAYER_DATA& entry = element_dbs[SELECTED_DATABASE].layers[1];
  move_delta = {100, 50};
  for (auto _ : state) {
    state.PauseTiming();
    move_recorded(entry);
    move_recorded(entry);
    state.ResumeTiming();
    undo_last();
    undo_last();
  }
  move_delta = {};
  state.SetComplexityN(n);
  undo_clear();
  undo_memory = UNDO_MEMORY{};
  clear_database(true, false);
}
BENCHMARK(BM_UndoTwoMoves)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
