// Trim, chains and connected elements over random traces and pads.
// BM_TrimCore/1000..100000: the three trim passes (clip pairs, connect, one-sided clip) over N short
//   random traces with ends on a coarse grid, so that many meet, cross or stop short. Expected about
//   N^1.5 on this input: a trace that straddles a cell border stays in the upper node's list, and a
//   query crossing that border walks the whole list (O(sqrt N) traces along each border line).
// BM_ChainBranching/1000..100000: collecting the chain entries of N traces (2N entries, sorted) and
//   following the branching chain from one end through its whole end-point component; N log N.
// BM_Connected/1000..100000: Select > Connected from one pad over N pads and traces of one level laid
//   in touching rows, so the closure reaches a large part of them; each candidate leaves the quadtree
//   when judged, about N log N (outlines prepared once per taken element).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "edit/chains.h"
#include "edit/edit_engine.h"
#include "edit/trim.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"

namespace {

constexpr int32_t GRID = 10000;

std::vector<TRIM_EDGE> random_trim_edges(int64_t n) {
  std::mt19937 rng(11);
  const int32_t span = static_cast<int32_t>(std::sqrt(static_cast<double>(n))) * 4;
  std::uniform_int_distribution<int32_t> cell(0, span), jitter(-800, 800), dir(0, 3);
  std::vector<TRIM_EDGE> edges(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    TRIM_EDGE& e = edges[static_cast<size_t>(i)];
    const lPOINT a{cell(rng) * GRID + jitter(rng), cell(rng) * GRID + jitter(rng)};
    const int d = dir(rng);
    e.a = a;
    e.b = {a.x +
               (d == 0   ? GRID
                : d == 1 ? -GRID
                         : 0) +
               jitter(rng),
           a.y +
               (d == 2   ? GRID
                : d == 3 ? -GRID
                         : 0) +
               jitter(rng)};
    e.order = static_cast<uintptr_t>(i + 1);
    e.min_size = 200;
  }
  return edges;
}

void BM_TrimCore(benchmark::State& state) {
  const std::vector<TRIM_EDGE> input = random_trim_edges(state.range(0));
  for (auto _ : state) {
    std::vector<TRIM_EDGE> edges = input;
    TRIM_RESULT result;
    trim_core(edges, 1500, 1000, 0.2, result);
    benchmark::DoNotOptimize(result.changed.size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TrimCore)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void build_grid_traces(int64_t n) {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 200));
  const uint32_t d10 = dcode_index(10);
  std::mt19937 rng(5);
  const int32_t span = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
  std::uniform_int_distribution<int32_t> cell(0, span), dir(0, 1);
  find_or_create_bucket({0, 1, 1}, EL_TRACE, d10);
  for (int64_t i = 0; i < n; ++i) {
    const int32_t x = cell(rng) * GRID, y = cell(rng) * GRID;
    if (dir(rng) == 0) add_trace_record(x, y, x + GRID, y);
    else add_trace_record(x, y, x, y + GRID);
  }
  element_dbs[0].highest = 1;
  layer_attrs[1].cfg.state |= LAYER_VISIBLE;
}

void BM_ChainBranching(benchmark::State& state) {
  build_grid_traces(state.range(0));
  const auto* first = static_cast<const TRACE_REC*>(element_dbs[0].layers[1].first->first->first);
  const lPOINT start{first->x1, first->y1};
  for (auto _ : state) {
    std::vector<CHAIN_EDGE> edges = collect_chain_edges(0);
    benchmark::DoNotOptimize(follow_chain_from(edges, start, true));
  }
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_ChainBranching)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);

void BM_Connected(benchmark::State& state) {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 600));
  const uint32_t d10 = dcode_index(10);
  const int64_t n = state.range(0);
  const int64_t row = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  // Pads on a grid, every other one tied to its right neighbour by a trace: rows of touching pairs.
  for (int64_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>(i % row) * 1000, y = static_cast<int32_t>(i / row) * 1000;
    if (i % 3 == 2) {
      find_or_create_bucket({0, 1, 1}, EL_TRACE, d10);
      add_trace_record(x - 1000, y, x + 1000, y);
    } else {
      find_or_create_bucket({0, 1, 1}, EL_PAD, d10);
      add_pad_record(x, y);
    }
  }
  element_dbs[0].highest = 1;
  std::vector<DBP> all;
  for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next) all.push_back({b, r});
  for (auto _ : state) {
    CListE<DBP> list;
    for (const DBP& d : all) list.AddTail(d);
    select_connected(list, all.front());
    benchmark::DoNotOptimize(list.count);
  }
  state.SetComplexityN(n);
  clear_database(true, false);
}
BENCHMARK(BM_Connected)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
