// Step And Repeat of one selected pad as plain copies, and the undo of it.
//   BM_StepRepeatCopies/N      N = k x k images made as plain copies with their undo records, then
//                              committed; N = 10^4 .. 10^6. Expected growth: linear in N.
//   BM_StepRepeatCopiesUndo/N  the same array made, then Edit > Undo deletes the N - 1 copies and
//                              gives the pad back (only the undo is timed). Expected growth: linear.
//   BM_DeselectionUndo/N       N selected buckets of one kind, one pad each (as plain copies leave
//                              them), deselected in one step into an unselected table that holds a
//                              pad of that kind; Edit > Undo selects them again (only the undo is
//                              timed). N = 10^4 .. 10^6. Expected growth: linear.
//   BM_UngroupStepRepeat/N     a block of N = k x k images of a selection of three kinds (pads of two
//                              D codes and a trace), ungrouped into plain copies with their undo
//                              records (Edit > Edit Selection > Step And Repeat > Ungroup; only the
//                              ungroup is timed). N = 10^4 .. 10^6. Expected growth: linear.
#include <benchmark/benchmark.h>

#include <cmath>

#include "edit/step_repeat.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/undo.h"
#include "utility/messages.h"

namespace {

void one_selected_pad() {
  clear_database(true, false);
  undo_clear();
  // Room for every copy in the undo step, as the user sets it for large jobs.
  undo_memory.limit = UINT32_MAX;
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  target_database = SELECTED_DATABASE;
  find_or_create_bucket({SELECTED_DATABASE, 1, 1}, EL_PAD, dcode_index(10));
  add_pad_record(10661417, 7078740);  // a pad of a real board, away from the origin
  target_database = 0;
  element_dbs[SELECTED_DATABASE].update_highest();
}

SR_DEFAULTS square_array(int64_t images) {
  const auto side = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(images))));
  SR_DEFAULTS p;
  p.nx = p.ny = side;
  p.step_x = p.step_y = 5000;
  return p;
}

void finish(benchmark::State& state, int64_t images) {
  state.SetComplexityN(images);
  undo_clear();
  undo_memory = UNDO_MEMORY{};
  clear_database(true, false);
}

void BM_StepRepeatCopies(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const SR_DEFAULTS p = square_array(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    one_selected_pad();
    state.ResumeTiming();
    benchmark::DoNotOptimize(step_and_repeat_selection(p, SR_DISTANCE_STEPS, true));
  }
  finish(state, int64_t{p.nx} * p.ny);
}
BENCHMARK(BM_StepRepeatCopies)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_StepRepeatCopiesUndo(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const SR_DEFAULTS p = square_array(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    one_selected_pad();
    step_and_repeat_selection(p, SR_DISTANCE_STEPS, true);
    state.ResumeTiming();
    undo_last();
  }
  finish(state, int64_t{p.nx} * p.ny);
}
BENCHMARK(BM_StepRepeatCopiesUndo)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void selected_buckets_of_one_kind(int64_t buckets) {
  clear_database(true, false);
  undo_clear();
  undo_memory.limit = UINT32_MAX;
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  find_or_create_bucket({UNSELECTED_DATABASE, 1, 1}, EL_PAD, dcode_index(10));
  add_pad_record(0, -5000);
  SUBLAYER* level = element_dbs[SELECTED_DATABASE].layers[1].sublayer_for_ordinal(1);
  for (int64_t i = 0; i < buckets; ++i) {
    current_element.bucket = push_new_bucket(level, EL_PAD, dcode_index(10));
    set_usage(current_element.bucket);
    add_pad_record(static_cast<int32_t>(i % 1000) * 5000, static_cast<int32_t>(i / 1000) * 5000);
  }
  update_highest_layers(3);
}

void BM_DeselectionUndo(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  for (auto _ : state) {
    state.PauseTiming();
    selected_buckets_of_one_kind(state.range(0));
    undo_group(true);
    deselect_all_recorded();
    undo_group(false);
    state.ResumeTiming();
    undo_last();
  }
  finish(state, state.range(0));
}
BENCHMARK(BM_DeselectionUndo)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The images of an ungrouped block alternate between the kinds: each kind's undo copy grows in turn.
void selection_of_three_kinds() {
  one_selected_pad();
  set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 2000));
  find_or_create_bucket({SELECTED_DATABASE, 1, 1}, EL_PAD, dcode_index(11));
  add_pad_record(10661417, 7080740);
  find_or_create_bucket({SELECTED_DATABASE, 1, 1}, EL_TRACE, dcode_index(10));
  add_trace_record(10661417, 7078740, 10661417, 7080740);
}

void BM_UngroupStepRepeat(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const SR_DEFAULTS p = square_array(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    selection_of_three_kinds();
    step_and_repeat_selection(p, SR_DISTANCE_STEPS, false);
    undo_clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(ungroup_step_repeat(-1));
  }
  finish(state, int64_t{p.nx} * p.ny);
}
BENCHMARK(BM_UngroupStepRepeat)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
