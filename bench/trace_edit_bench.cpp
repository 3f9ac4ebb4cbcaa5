// Trace edits of the edit tool.
// BM_MoveTraceAndUndo/1000..100000: one bucket of N parallel traces; Move Trace picks the trace that
//   lies last in the bucket's list, moves it and Undo puts it back. Picking scans the layer, and the
//   commit cuts the bucket up to the moved record so that Undo gives the job's bytes back: both grow
//   as N (this case, the last record, is the worst; a recent trace at the front costs O(1) to cut).
#include <benchmark/benchmark.h>

#include "edit/edit_engine.h"
#include "edit/edit_tool.h"
#include "edit/trace_edit.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/undo.h"
#include "utility/messages.h"

namespace {

lPOINT cursor;

void BM_MoveTraceAndUndo(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  const uint32_t aperture = dcode_index_or_create(10);
  for (int32_t i = 0; i < n; ++i) {
    find_or_create_bucket({0, 1, 1}, EL_TRACE, aperture);
    add_trace_record(0, i * 1000, 500, i * 1000);
  }
  element_dbs[0].highest = 1;
  const EL_BUCKET* bucket = element_dbs[0].layers[1].first->first;
  const EL_REC* last = bucket->first;
  while (last->next) last = last->next;
  const auto* trace = static_cast<const TRACE_REC*>(last);
  const lPOINT on_it{250, trace->y1};
  model_hooks::cursor_position = [] { return cursor; };
  for (auto _ : state) {
    cursor = on_it;
    edit_tool.click(TOOL_MOVE_TRACE);
    cursor = {on_it.x, on_it.y + 300};
    edit_tool.click(TOOL_MOVE_TRACE);
    undo_last();
  }
  edit_tool.reset();
  undo_clear();
  clear_database(true, false);
  model_hooks::reset_all();
  state.SetComplexityN(n);
}
BENCHMARK(BM_MoveTraceAndUndo)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
