// Benchmarks of the DFM analyses' searches.
//
// BM_MinimumSpacing/1000..100000: the gaps below 0.008" between N separate pads (squares and
// diamonds on a jittered 0.03" grid, a quarter of them close to a neighbour) of a prepared layer.
// Expected growth N log N (quadtree queries); building the set is not timed.
// BM_ClosestGroups/1000..100000: the smallest gap of the same layers; N log N.
// BM_HoleSpacing/10000..100000: collecting N holes of three tool sizes from a drill layer and listing
// the pairs closer than 0.005"; N log N (a point index per tool size).
// BM_ClosestHoles/10000..100000: the closest pair of the same holes (plane sweep); N log N.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "analysis/drill_analyses.h"
#include "analysis/spacing_analyses.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"

namespace {

std::unique_ptr<LAYER_POLY_SET> pad_layer(int64_t n) {
  auto set = std::make_unique<LAYER_POLY_SET>(1, true);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> jitter(0, 12000), size(4000, 14000);
  const int64_t side = static_cast<int64_t>(std::ceil(std::sqrt(double(n))));
  for (int64_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>((i % side) * 30000) + jitter(rng);
    const int32_t y = static_cast<int32_t>((i / side) * 30000) + jitter(rng);
    const int32_t s = size(rng);
    std::vector<lPOINT> ring =
        (i & 1) ? std::vector<lPOINT>{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}
                : std::vector<lPOINT>{{x + s, y + s / 2}, {x + s / 2, y + s}, {x, y + s / 2}, {x + s / 2, y}};
    set->add_group(make_polygroup(make_poly(ring)));
  }
  return set;
}

void BM_MinimumSpacing(benchmark::State& state) {
  int64_t gaps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto set = pad_layer(state.range(0));
    state.ResumeTiming();
    for_each_spacing_gap(*set, 8000, {}, [&](const SPACING_GAP&) { ++gaps; });
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(gaps);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MinimumSpacing)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_ClosestGroups(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto set = pad_layer(state.range(0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(closest_groups(*set));
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ClosestGroups)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void drill_layer(int64_t n) {
  clear_database(true, false);
  uint32_t aps[3];
  const int32_t sizes[3] = {8000, 13000, 20000};
  for (int t = 0; t < 3; ++t) {
    nc_tool_table.size[t + 1] = static_cast<uint32_t>(sizes[t]);
    nc_tool_table.type[t + 1] = TOOL_PLATED;
    APERTURE_SHAPE s(SHAPE_NC_TOOL, sizes[t]);
    s.second_size = t + 1;
    set_dcode_shape(20 + t, s);
    aps[t] = dcode_index(20 + t);
  }
  std::mt19937 rng(11);
  const int32_t extent = static_cast<int32_t>(std::sqrt(double(n)) * 60000);
  std::uniform_int_distribution<int32_t> coord(0, extent);
  for (int64_t i = 0; i < n; ++i) {
    find_or_create_bucket({0, 3, 1}, EL_PAD, aps[i % 3]);
    add_pad_record(coord(rng), coord(rng));
  }
  current_element = {};
}

void BM_HoleSpacing(benchmark::State& state) {
  drill_layer(state.range(0));
  int64_t pairs = 0;
  for (auto _ : state) {
    std::vector<HOLE_GROUP> groups;
    collect_holes(3, groups);
    for_each_close_hole_pairs(groups, 15000, 5000, [&](const std::vector<HOLE_PAIR>& p) {
      pairs += static_cast<int64_t>(p.size());
      return true;
    });
  }
  benchmark::DoNotOptimize(pairs);
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
  nc_tool_table.reset();
}
BENCHMARK(BM_HoleSpacing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_ClosestHoles(benchmark::State& state) {
  drill_layer(state.range(0));
  for (auto _ : state) {
    std::vector<HOLE_GROUP> groups;
    collect_holes(3, groups);
    HOLE_REF a, b;
    benchmark::DoNotOptimize(closest_hole_pair(groups, a, b));
  }
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
  nc_tool_table.reset();
}
BENCHMARK(BM_ClosestHoles)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
