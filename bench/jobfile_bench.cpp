// Saving and loading whole jobs, and undoing single edits.
// Inputs: jobs of 10^4, 10^5 and 10^6 elements (half flashes, half traces, over 8 layers and 16
// apertures); 10^3, 10^4 and 10^5 single-element edits, each its own undo step.
// Expected growth: linear in the element count and in the number of edits.
//   BM_SaveJob/10000..1000000       save_job_file of the whole job (version 12, nets, blocks kept)
//   BM_LoadJob/10000..1000000       clear_database + load_job_file of that file
//   BM_UndoSingleEdits/1000..100000 N commands that each add one flash, then N times Edit > Undo

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "bench/bench_jobs.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/undo.h"
#include "utility/layer_set.h"
#include "utility/messages.h"

namespace {

BENCH_FOLDER folder;

void build_job(int64_t elements) { build_mixed_job(elements, UNSELECTED_DATABASE); }

std::string file_for(int64_t elements) { return folder.path + "/job-" + std::to_string(elements) + ".bin"; }

void BM_SaveJob(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  build_job(state.range(0));
  const std::string path = file_for(state.range(0));
  for (auto _ : state) {
    if (!save_job_file(path, 12, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1)) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}

void BM_LoadJob(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  build_job(state.range(0));
  const std::string path = file_for(state.range(0));
  save_job_file(path, 12, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1);
  for (auto _ : state) {
    clear_database(true, false);
    if (!load_job_file(path, false)) state.SkipWithError("load failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}

void BM_UndoSingleEdits(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  const uint32_t ap = dcode_index(10);
  const uint32_t saved_limit = undo_memory.limit;
  undo_memory.limit = 0xFFFFFFFF;
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      undo_group(true);
      // Edits land anywhere on the board, as a user's do.
      find_or_create_bucket({2, 1, 1}, EL_PAD, ap);
      add_pad_record(static_cast<int32_t>((i * 7919) % 1000003), static_cast<int32_t>((i * 104729) % 999983));
      commit_new_elements(false, true, false);
      undo_group(false);
    }
    while (undo_available()) undo_last();
  }
  undo_memory.limit = saved_limit;
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}

}  // namespace

BENCHMARK(BM_SaveJob)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LoadJob)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_UndoSingleEdits)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
