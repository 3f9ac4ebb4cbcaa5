// Select > Select All, Clear Selection and Invert Selection of the main frame.
// Inputs: jobs of 10^5 and 10^6 pads and traces over 8 layers, half of them selected, 256 records to
// a bucket: the apertures (and so the buckets) grow with the job, as in real imports.
// Expected growth: linear in the element count: both relink whole buckets and count the records they
// moved; the record walk of the count misses the cache at 10^6, so the time per element grows there.
//   BM_SelectAll/100000..1000000        select_all_command(true), half the job selected before
//   BM_InvertSelection/100000..1000000  invert_selection, half the job selected

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/frame_commands.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "utility/messages.h"

namespace {

constexpr int LAYERS = 8;
constexpr int64_t RECORDS_PER_BUCKET = 256;
// Runs of 256 records cycle through layer, element type and database before the aperture changes.
constexpr int64_t RUNS_PER_APERTURE = LAYERS * 2 * 2;

void build_job(int64_t elements) {
  clear_database(true, false);
  const int64_t aperture_count = std::max<int64_t>(1, elements / (RECORDS_PER_BUCKET * RUNS_PER_APERTURE));
  std::vector<uint32_t> apertures;
  for (int64_t i = 0; i < aperture_count; ++i) {
    const auto dcode = static_cast<int32_t>(10 + i);
    set_dcode_shape(dcode, APERTURE_SHAPE(SHAPE_ROUND, static_cast<int32_t>(1000 + 10 * i)));
    apertures.push_back(dcode_index(dcode));
  }
  for (int64_t i = 0; i < elements; ++i) {
    const int64_t run = i / RECORDS_PER_BUCKET;
    const int layer = 1 + static_cast<int>(run % LAYERS);
    const bool pad = (run / LAYERS) % 2 == 0;
    const int database = static_cast<int>((run / (LAYERS * 2)) % 2);
    const uint32_t aperture = apertures[static_cast<size_t>((run / RUNS_PER_APERTURE) % aperture_count)];
    const int32_t x = static_cast<int32_t>((i * 7919) % 10000000), y = static_cast<int32_t>((i * 104729) % 10000000);
    find_or_create_bucket({database, layer, 1}, pad ? EL_PAD : EL_TRACE, aperture);
    if (pad) add_pad_record(x, y);
    else add_trace_record(x, y, x + 5000, y);
  }
}

void BM_SelectAll(benchmark::State& state) {
  const MESSAGES_MODE_SCOPE batch(0);
  for (auto _ : state) {
    state.PauseTiming();
    build_job(state.range(0));
    state.ResumeTiming();
    select_all_command(true);
  }
  if (element_dbs[UNSELECTED_DATABASE].highest != 0) state.SkipWithError("Select All left elements unselected");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_SelectAll)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_InvertSelection(benchmark::State& state) {
  const MESSAGES_MODE_SCOPE batch(0);
  build_job(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(invert_selection());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_InvertSelection)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
