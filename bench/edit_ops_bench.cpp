// Layer-wide clean-ups and alignment.
// BM_RedundantElements/1000..100000: the covered-element search over N random round pads of one
//   level (every tenth a copy of another, every tenth a small pad inside a large one): each pad's
//   outline is tested only against the polygons the level's quadtree finds near it, so N log N.
// BM_CollinearMerge/1000..100000: the region-tree merge of N pieces of 100 collinear lines (pieces
//   overlap their neighbours), stored shuffled: each piece meets the tree once to be taken and once
//   per search, and merged pieces go back into the tree, so N log N.
// BM_PathOrder/random|collinear|identical/1000..100000: the nearest-neighbour tour over N flashes at
//   random places, on one line, or all at one point (one chain, hops of 0): a pruned quadtree search
//   per step, N log N.
// BM_AutoAlign/nA/nB (nA 100..1000 drill hits, nB 1000..10000 pads): the offset search with the
//   right anchor last among the candidates that pass the box test: about nB candidates rejected at
//   their first or second point, then nA nearest-point queries; nB + nA log nB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>

#include "edit/collinear_merge.h"
#include "edit/edit_engine.h"
#include "edit/layer_alignment.h"
#include "edit/path_order.h"
#include "edit/redundant.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/undo.h"
#include "utility/layer_set.h"
#include "utility/messages.h"

namespace {

void BM_RedundantElements(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    clear_database(true, false);
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 2000));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 500));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coord(0, 100000000);
    int32_t last_x = 0, last_y = 0;
    for (int64_t i = 0; i < n; ++i) {
      const bool small = i % 10 == 5;
      const bool copy = i % 10 == 9;
      find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(small ? 11 : 10));
      const int32_t x = copy || small ? last_x + (small ? 200 : 0) : coord(rng);
      const int32_t y = copy || small ? last_y : coord(rng);
      add_pad_record(x, y);
      last_x = x, last_y = y;
    }
    element_dbs[0].update_highest();
    state.ResumeTiming();
    benchmark::DoNotOptimize(remove_redundant_elements(REDUNDANT_COVERED, LAYER_SET(true), false));
  }
  clear_database(true, false);
  state.SetComplexityN(n);
}
BENCHMARK(BM_RedundantElements)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

void BM_CollinearMerge(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<MERGE_SEGMENT> pieces;
  const int64_t per_line = std::max<int64_t>(1, n / 100);
  for (int64_t i = 0; i < n; ++i) {
    const int32_t line = static_cast<int32_t>(i / per_line), k = static_cast<int32_t>(i % per_line);
    pieces.push_back({k * 1000, line * 10000, k * 1000 + 1200, line * 10000});
  }
  std::shuffle(pieces.begin(), pieces.end(), std::mt19937(3));
  for (auto _ : state) benchmark::DoNotOptimize(merge_collinear_segments(pieces));
  state.SetComplexityN(n);
}
BENCHMARK(BM_CollinearMerge)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

// Input 0 random points, 1 points on one line, 2 one point.
void BM_PathOrder(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int64_t n = state.range(1);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> coord(0, 100000000);
  std::vector<PATH_ITEM> items;
  for (int64_t i = 0; i < n; ++i) {
    PATH_ITEM item;
    if (kind == 0) item.start = {coord(rng), coord(rng)};
    else if (kind == 1) item.start = {coord(rng), 5000};
    else item.start = {777, 777};
    items.push_back(item);
  }
  for (auto _ : state) benchmark::DoNotOptimize(proximity_tour(items, false));
  state.SetLabel(kind == 0 ? "random" : kind == 1 ? "collinear" : "identical");
  state.SetComplexityN(n);
}
BENCHMARK(BM_PathOrder)->ArgsProduct({{0, 1, 2}, {1000, 10000, 100000}})->Unit(benchmark::kMillisecond);

void BM_AutoAlign(benchmark::State& state) {
  const int64_t na = state.range(0), nb = state.range(1);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> coord(0, 100000000);
  std::vector<lPOINT> pads, hits;
  for (int64_t i = 0; i < nb; ++i) pads.push_back({coord(rng), coord(rng)});
  const auto by_xy = [](const lPOINT& a, const lPOINT& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); };
  std::sort(pads.begin(), pads.end(), by_xy);
  pads.erase(std::unique(pads.begin(), pads.end()), pads.end());
  // The hits are the highest pads moved by an offset: the right anchor comes late among the candidates.
  for (int64_t i = 0; i < na; ++i) {
    const lPOINT& p = pads[pads.size() - static_cast<size_t>(na) + static_cast<size_t>(i)];
    hits.push_back({p.x - 1000, p.y + 2000});
  }
  std::string message;
  for (auto _ : state) benchmark::DoNotOptimize(find_alignment_offset(hits, pads, 50, message));
}
BENCHMARK(BM_AutoAlign)->ArgsProduct({{100, 1000}, {1000, 10000}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
