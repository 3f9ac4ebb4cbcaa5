// What every DFM analysis pays before and while it measures.
//   BM_LayerPolygonsFromCache/N  a layer of N separate traces handed out by the polygon cache (a
//                                deep copy of N groups): linear in N
//   BM_LayerPolygonsPrepared/N   the same layer prepared from the job (the cache is invalid):
//                                N log N (the union of the element outlines)
//   BM_BlankoutOverlaps/N        1000 probes against N blank-out areas: about log N per probe
//   BM_CountedResults/N          N counted result lines formatted and appended: linear in N
// N = 1000 .. 100000 (16 .. 16384 areas for the blank-out index).

#include <benchmark/benchmark.h>

#include <random>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "view/blankouts.h"

namespace {

void add_separate_traces(int64_t n) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(10));
  for (int64_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>(i % 1000) * 5000, y = static_cast<int32_t>(i / 1000) * 5000;
    add_trace_record(x, y, x + 2000, y);
  }
}

void BM_LayerPolygonsFromCache(benchmark::State& state) {
  add_separate_traces(state.range(0));
  get_cached_layer_polygons(1);
  for (auto _ : state) {
    LAYER_POLY_SET set(1, true);
    get_layer_polygons(set);
    benchmark::DoNotOptimize(set.count);
  }
  state.SetComplexityN(state.range(0));
  clear_layer_poly_cache();
  clear_database(true, false);
}
BENCHMARK(BM_LayerPolygonsFromCache)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void BM_LayerPolygonsPrepared(benchmark::State& state) {
  add_separate_traces(state.range(0));
  for (auto _ : state) {
    layer_poly_cache_invalid = true;
    LAYER_POLY_SET set(1, true);
    get_layer_polygons(set);
    benchmark::DoNotOptimize(set.count);
  }
  state.SetComplexityN(state.range(0));
  clear_layer_poly_cache();
  clear_database(true, false);
}
BENCHMARK(BM_LayerPolygonsPrepared)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_BlankoutOverlaps(benchmark::State& state) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> pos(-10000000, 10000000), size(0, 100000);
  for (int64_t i = 0; i < state.range(0); ++i) {
    const int32_t x = pos(rng), y = pos(rng);
    add_blankout_area({x, y, x + size(rng), y + size(rng)});
  }
  set_blankouts_shown(true);
  const BLANKOUT_INDEX index;
  std::vector<lRECT> probes;
  for (int i = 0; i < 1000; ++i) {
    const int32_t x = pos(rng), y = pos(rng);
    probes.push_back({x, y, x + 5000, y + 5000});
  }
  for (auto _ : state) {
    int hits = 0;
    for (const lRECT& p : probes) hits += index.overlaps(p);
    benchmark::DoNotOptimize(hits);
  }
  state.SetComplexityN(state.range(0));
  set_blankouts_shown(false);
  remove_all_blankouts();
}
BENCHMARK(BM_BlankoutOverlaps)->RangeMultiplier(4)->Range(16, 16384)->Complexity(benchmark::oLogN);

void BM_CountedResults(benchmark::State& state) {
  QUOTE_DATA link;
  link.error_limit = UINT32_MAX;
  for (auto _ : state) {
    std::string result;
    RESULT_SCOPE scope(&result);
    link.result_count = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
      add_counted_result("%s\n", format_result_point({static_cast<int32_t>(i), 4000}).c_str());
    benchmark::DoNotOptimize(result.size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CountedResults)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
