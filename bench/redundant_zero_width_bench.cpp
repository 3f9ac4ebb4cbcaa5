// The redundant zero-width search of one level.
// BM_RedundantZeroWidth/1000..100000: zero-width traces 1000 to 6000 units long at random places of a
// board whose area grows with the count, one in four repeating
// (or lying on) another, and as many zero-width pads with one in four repeats. Each trace is looked up
// in the level's quadtree and each pad is compared after one sort, so the expected growth is N log N.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "analysis/redundant_zero_width.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"

namespace {

void build_level(int n) {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 0));
  std::mt19937 random(7);
  // The board grows with the count, so the density of strokes stays that of a real layer.
  std::uniform_int_distribution<int32_t> grid(0, static_cast<int32_t>(3300 * std::sqrt(double(n))));
  std::uniform_int_distribution<int32_t> length(1000, 6000);
  find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(10));
  int32_t last[4] = {0, 0, 1000, 0};
  for (int i = 0; i < n; ++i) {
    if (i % 4 == 3) {
      add_trace_record(last[0] + 10, last[1], last[2] - 10, last[3]);
      continue;
    }
    const int32_t x = grid(random), y = grid(random);
    last[0] = x, last[1] = y, last[2] = x + length(random), last[3] = y;
    add_trace_record(last[0], last[1], last[2], last[3]);
  }
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  for (int i = 0; i < n; ++i) {
    const int32_t x = grid(random), y = grid(random);
    add_pad_record(x, y);
    if (i % 4 == 3) add_pad_record(x, y);
  }
}

void BM_RedundantZeroWidth(benchmark::State& state) {
  build_level(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<DBP> found;
    find_redundant_zero_width(element_dbs[0].layers[1].first, found);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_RedundantZeroWidth)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
