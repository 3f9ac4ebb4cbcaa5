// Picking and global select over one layer of pads and traces.
// BM_Pick/1000..1000000: one candidate search at a point; linear in the element count (every record
// of the filter's layers is measured).
// BM_GlobalSelect/1000..1000000: select every element and deselect it again; linear.
#include <benchmark/benchmark.h>

#include <random>

#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/picking.h"
#include "model/selection_filter.h"

namespace {

void fill_board(int64_t n) {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  const uint32_t d10 = dcode_index(10);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> coord(0, 10000000);
  find_or_create_bucket({0, 1, 1}, EL_PAD, d10);
  for (int64_t i = 0; i < n / 2; ++i) add_pad_record(coord(rng), coord(rng));
  find_or_create_bucket({0, 1, 1}, EL_TRACE, d10);
  for (int64_t i = n / 2; i < n; ++i) {
    const int32_t x = coord(rng), y = coord(rng);
    add_trace_record(x, y, x + 20000, y + 5000);
  }
  element_dbs[0].update_highest();
}

void BM_Pick(benchmark::State& state) {
  fill_board(state.range(0));
  install_selection_filter();
  for (auto _ : state)
    benchmark::DoNotOptimize(collect_candidates(PICK_BOTH, {5000000, 5000000}, NO_DISTANCE_LIMIT, false));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_Pick)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_GlobalSelect(benchmark::State& state) {
  fill_board(state.range(0));
  install_selection_filter();
  for (auto _ : state) {
    benchmark::DoNotOptimize(global_select(1, nullptr, false, false));
    benchmark::DoNotOptimize(global_select(-1, nullptr, false, false));
  }
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_GlobalSelect)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
