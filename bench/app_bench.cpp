// The statistics walk of File > Properties: every bucket of every layer, step-and-repeat contents
// counted once per copy.
// Inputs: jobs of 10^4, 10^5 and 10^6 stored elements over 8 layers and 16 apertures; a quarter of
// them inside 3 x 2 step-and-repeat blocks of 100 elements each.
// Expected growth: linear in the stored element count (the copies of a block are multiplied, not
// walked).
//   BM_JobStatistics/10000..1000000     job_statistics over both databases
//   BM_JobPropertiesText/10000..1000000 the whole "Job properties" text (statistics, boxes, apertures)

#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/document/job_statistics.h"
#include "model/dcode_table.h"
#include "model/element_db.h"

namespace {

constexpr int LAYERS = 8;
constexpr int64_t BLOCK_ELEMENTS = 100;

void build_job(int64_t elements) {
  clear_database(true, false);
  uint32_t apertures[16];
  for (int i = 0; i < 16; ++i) {
    set_dcode_shape(10 + i, APERTURE_SHAPE(SHAPE_ROUND, 1000 + 100 * i));
    apertures[i] = dcode_index(10 + i);
  }
  const int64_t in_blocks = elements / 4;
  for (int64_t i = 0; i < elements; ++i) {
    const bool blocked = i < in_blocks;
    if (blocked && i % BLOCK_ELEMENTS == 0) {
      insert_sr_stack.clear();
      insert_sr_stack.push({3, 2, 2000000, 1500000, 0});
    }
    if (!blocked && i == in_blocks) insert_sr_stack.clear();
    const int layer = 1 + static_cast<int>(i % LAYERS);
    const uint32_t ap = apertures[(i / LAYERS) % 16];
    const int32_t x = static_cast<int32_t>((i * 7919) % 10000000), y = static_cast<int32_t>((i * 104729) % 10000000);
    if (i % 2 == 0) {
      find_or_create_bucket({0, layer, 1}, EL_PAD, ap);
      add_pad_record(x, y);
    } else {
      find_or_create_bucket({0, layer, 1}, EL_TRACE, ap);
      add_trace_record(x, y, x + 5000, y);
    }
  }
  insert_sr_stack.clear();
}

void BM_JobStatistics(benchmark::State& state) {
  build_job(state.range(0));
  int layers = 0;
  const int64_t copies = state.range(0) - state.range(0) / 4 + state.range(0) / 4 * 6;
  if (job_statistics(layers).total() != copies) state.SkipWithError("the job is not the one described");
  for (auto _ : state) benchmark::DoNotOptimize(job_statistics(layers));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_JobStatistics)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_JobPropertiesText(benchmark::State& state) {
  build_job(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(job_properties_text("/jobs/bench.bin"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_JobPropertiesText)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
