// Benchmarks of the DFM analyses' searches.
//
// BM_MinimumSpacing/1000..100000: the gaps below 0.008" between N separate pads (squares and
// diamonds on a jittered 0.03" grid, a quarter of them close to a neighbour) of a prepared layer.
// Expected growth N log N (quadtree queries); building the set is not timed.
// BM_ClosestGroups/1000..100000: the smallest gap of the same layers; N log N.
// BM_HoleSpacing/10000..100000: collecting N holes of three tool sizes from a drill layer and listing
// the pairs closer than 0.005"; N log N (a point index per tool size).
// BM_ClosestHoles/10000..100000: the closest pair of the same holes (plane sweep); N log N.
// BM_MinimumSpacingCommand/pads:100000/cached:0|1: the whole command path (below).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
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

// A job of n round pads (0.008", 0.010" or 0.014") on layer 1, on the jittered grid of pad_layer.
void pad_job(int64_t n) {
  clear_database(true, false);
  const int32_t sizes[3] = {8000, 10000, 14000};
  uint32_t aps[3];
  for (int k = 0; k < 3; ++k) {
    set_dcode_shape(10 + k, APERTURE_SHAPE(SHAPE_ROUND, sizes[k]));
    aps[k] = dcode_index(10 + k);
  }
  std::mt19937 rng(9);
  std::uniform_int_distribution<int32_t> jitter(0, 12000), pick(0, 2);
  const int64_t side = static_cast<int64_t>(std::ceil(std::sqrt(double(n))));
  for (int64_t i = 0; i < n; ++i) {
    find_or_create_bucket({0, 1, 1}, EL_PAD, aps[pick(rng)]);
    add_pad_record(static_cast<int32_t>((i % side) * 30000) + jitter(rng),
                   static_cast<int32_t>((i / side) * 30000) + jitter(rng));
  }
  current_element = {};
}

// The whole command: "MinimumSpacing" through the automation link on a job of N pads, the layer's
// copper prepared from the job first (cached:0, the cache made stale before each run) or handed out
// by the polygon cache (cached:1), then searched. N = 10^5; the union of the pads dominates the
// first run (N log N), the deep copy and the search the cached one (N log N).
void BM_MinimumSpacingCommand(benchmark::State& state) {
  pad_job(state.range(0));
  const bool cached = state.range(1) != 0;
  QUOTE_DATA link;
  link.error_limit = UINT32_MAX;
  link.continue_at_limit = 1;
  int64_t lines = 0;
  for (auto _ : state) {
    if (!cached) layer_poly_cache_invalid = true;
    DFM_RESPONSE r;
    r.command = "MinimumSpacing, 0.008, 0.008, 1";
    link.process_cmd(&r);
    if (r.status != 0) state.SkipWithError("MinimumSpacing failed");
    lines = std::count(r.result.begin(), r.result.end(), '\n');
  }
  state.counters["lines"] = static_cast<double>(lines);
  clear_layer_poly_cache();
  clear_database(true, false);
}
BENCHMARK(BM_MinimumSpacingCommand)
    ->ArgsProduct({{100000}, {0, 1}})
    ->ArgNames({"pads", "cached"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
