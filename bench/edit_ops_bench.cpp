// Editing operations of the selection and of whole layers.
// BM_TrimCore/1000..100000: the three trim passes (clip pairs, connect, one-sided clip) over N short
//   random traces with ends on a coarse grid, so that many meet, cross or stop short; every fifth is
//   a quarter arc. Each edge's box sits under at most four cells of the grid level of its size, so a
//   probe meets only its neighbours: expected N log N (the index's sort and binary searches).
// BM_ChainBranching/1000..100000: collecting the chain entries of N traces (2N entries, sorted) and
//   following the branching chain from one end through its whole end-point component; N log N.
// BM_Connected/1000..100000: Select > Connected from one pad over N pads and traces of one level laid
//   in touching rows, so the closure reaches a large part of them; each candidate leaves the quadtree
//   when judged, about N log N (outlines prepared once per taken element).
// BM_SplitCrossings/4..256: a k x k grid of traces (k horizontal, k vertical, every pair crossing)
//   cut at their crossings: k^2 crossing points and 2k(k + 1) pieces; the sweep over boxes sorted by
//   x visits every crossing pair once, so the work grows as k^2 (linear in the output).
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
// BM_OptimizeDiagonals/250..16000: Optimize over N levels of one selected layer, each dark level one
//   long diagonal trace through the board's centre (the traces fan out over a quarter turn), each
//   clear level one pad inside that trace's box but on no trace (half way to the box's far corner).
//   Each pad lies in the boxes of about half the traces. The outlines of each polarity lie in a tree
//   of nested squares cut in four only where a query of the other polarity comes through a crowded
//   cell, so a trace stays in a few big cells away from the pads instead of in the root of N small
//   cells along its length, and each element goes straight to the highest level below that meets
//   it: expected N log N. Sizes doubling: 20, 40, 166, 326, 1532 ms at 250 .. 4000 before (every
//   trace in the finest cells along it, N^1.5), 4.2, 8.1, 17.6, 33.5, 75, 170, 354 ms at
//   250 .. 16000 after (a loaded machine); the work counted in the index grows as N (56,333 and
//   112,975 steps at 400 and 800 levels, 327,241 and 1,358,391 before), the pair tests as N.
// BM_OptimizeAlternating/5000..40000: Optimize over N levels of random pads and short traces,
//   dark and clear in turn, on a square that the pads cover about one and a half times over. Each
//   element finds the few outlines near it through the cells, and filing it on its level starts
//   from the nearer end of the layer's list of levels: N log N (106, 239, 605, 1428 ms with every
//   outline in the finest cells, 51, 171, 531, 1249 ms with the cells cut where queries need them,
//   on the same loaded machine).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "edit/chains.h"
#include "edit/collinear_merge.h"
#include "edit/contours_to_polygons.h"
#include "edit/edit_engine.h"
#include "edit/layer_alignment.h"
#include "edit/optimize.h"
#include "edit/path_order.h"
#include "edit/redundant.h"
#include "edit/trim.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/undo.h"
#include "utility/layer_set.h"
#include "utility/messages.h"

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
    e.min_size = 200;
    if (i % 5 == 4) {
      // A quarter circle about the start, a grid step across.
      const lPOINT start{a.x + GRID / 2, a.y}, end{a.x, a.y + GRID / 2};
      e.arc = true;
      e.arc_words = arc_words_from(start, end, a, true);
      e.a = {a.x + e.arc_words.x1, a.y + e.arc_words.y1};
      e.b = {a.x + e.arc_words.x2, a.y + e.arc_words.y2};
    }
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

namespace {

void BM_SplitCrossings(benchmark::State& state) {
  const int32_t k = static_cast<int32_t>(state.range(0));
  const int32_t step = 1000, length = (k + 1) * step;
  std::vector<int> records(2 * k);
  std::vector<SPLIT_PIECE> traces;
  for (int32_t i = 0; i < k; ++i) {
    const int32_t at = (i + 1) * step;
    traces.push_back({{nullptr, &records[2 * i]}, {0, at, length, at}});
    traces.push_back({{nullptr, &records[2 * i + 1]}, {at, 0, at, length}});
  }
  std::vector<SPLIT_PIECE> pieces;
  std::vector<DBP> cut;
  for (auto _ : state) {
    split_traces_at_crossings(traces, pieces, cut);
    benchmark::DoNotOptimize(pieces.data());
  }
  state.counters["pieces"] = static_cast<double>(pieces.size());
  state.SetComplexityN(static_cast<int64_t>(k) * k);
}
BENCHMARK(BM_SplitCrossings)->RangeMultiplier(4)->Range(4, 256)->Complexity(benchmark::oN);

}  // namespace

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

// Optimize over the N levels `build` lays out on layer 1 (built again, untimed, for each run).
template <class BUILD>
void run_optimize(benchmark::State& state, BUILD&& build) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  const int64_t n = state.range(0);
  int result = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clear_database(true, false);
    build(n);
    state.ResumeTiming();
    result = optimize_selection_command();
  }
  clear_database(true, false);
  state.counters["result"] = result;
  state.SetComplexityN(n);
}

void BM_OptimizeDiagonals(benchmark::State& state) {
  run_optimize(state, [](int64_t n) {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 500));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 2000));
    constexpr double centre = 5000000, reach = 4500000;
    for (int64_t k = 0; k < n; ++k) {
      const double angle = (static_cast<double>(k) + 0.5) / static_cast<double>(n) * std::numbers::pi / 2;
      const auto dx = static_cast<int32_t>(std::lround(reach * std::cos(angle)));
      const auto dy = static_cast<int32_t>(std::lround(reach * std::sin(angle)));
      const auto c = static_cast<int32_t>(centre);
      const int32_t level = static_cast<int32_t>(2 * k + 1);
      find_or_create_bucket({SELECTED_DATABASE, 1, level}, EL_TRACE, dcode_index(10));
      add_trace_record(c - dx, c - dy, c + dx, c + dy);
      find_or_create_bucket({SELECTED_DATABASE, 1, level + 1}, EL_PAD, dcode_index(11));
      add_pad_record(c + dx / 2, c - dy / 2);
    }
  });
}
BENCHMARK(BM_OptimizeDiagonals)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_OptimizeAlternating(benchmark::State& state) {
  run_optimize(state, [](int64_t n) {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 200));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 500));
    std::mt19937 rng(11);
    const auto field = static_cast<uint32_t>(std::sqrt(static_cast<double>(n)) * 350);
    for (int64_t k = 0; k < n; ++k) {
      const auto x = static_cast<int32_t>(rng() % field), y = static_cast<int32_t>(rng() % field);
      const auto level = static_cast<int32_t>(k + 1);
      if (k % 3 == 0) {
        find_or_create_bucket({SELECTED_DATABASE, 1, level}, EL_TRACE, dcode_index(10));
        add_trace_record(x, y, x + static_cast<int32_t>(rng() % 600) - 300,
                         y + static_cast<int32_t>(rng() % 600) - 300);
      } else {
        find_or_create_bucket({SELECTED_DATABASE, 1, level}, EL_PAD, dcode_index(11));
        add_pad_record(x, y);
      }
    }
  });
}
BENCHMARK(BM_OptimizeAlternating)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
