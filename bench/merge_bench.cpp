// Merging a list of overlapping groups at once. Sizes and expected growth:
//   BM_MergeGroups/1000..5000/0    by the sweep: about N log N while the unions stay small, up to N^2
//                                  where a union grows across the list (as the tall bars make it here:
//                                  20000 takes minutes)
//   BM_MergeGroups/1000..20000/1   by bands: about N log N (every union confined to one strip of one
//                                  band, the bands combined pairwise)
//   BM_PourAndPads/500..4000        a pour with a clearance for each of N pads, every pad reaching over
//                                    its clearance's edge, merged by the sweep: the pour grows by one
//                                    pad at a time. Each union entered every hole of the pour into a
//                                    new index and the sweep found and sorted every pad in the pour's
//                                    box again after it: N^2 with a large constant (59 ms at 500, 6.8 s
//                                    at 4000, CPU on a loaded machine; 3.9e8 and 1.7e9 instructions at
//                                    500 and 1024). The pour now keeps its index and the sweep its
//                                    list of pads while the box stays: 16 ms and 0.78 s (9.2e7, 2.8e8
//                                    and 9.5e8 instructions at 500, 1024, 2048). Still about N^2 with
//                                    a small constant: each union walks the pour's chain of holes a
//                                    few times.
// The list: pads, traces and a few tall bars (cut into pieces by the bands), about 30 % overlapping.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "geometry/boolean_engine.h"
#include "geometry/merge_groups.h"

namespace {

void BM_MergeGroups(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool bands = state.range(1) != 0;
  const auto side = static_cast<int32_t>(std::sqrt(n * 4.0 * 0.6e6 / 0.3));
  int64_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::mt19937 rng(42);
    POLYGROUP_LIST list;
    for (int k = 0; k < n; ++k) {
      const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(side));
      const int32_t y = static_cast<int32_t>(rng() % static_cast<uint32_t>(side));
      switch (rng() % 50) {
        case 0: list.push_front(make_polygroup(new lPOLY(lRECT{x, 0, x + 300, side}))); break;
        case 1:
        case 2:
        case 3:
        case 4: list.push_front(make_polygroup(new lPOLY(lRECT{x, y, x + 2400, y + 200}))); break;
        case 5:
        case 6:
        case 7:
        case 8: list.push_front(make_polygroup(new lPOLY(lRECT{x, y, x + 200, y + 2400}))); break;
        default:
          list.push_front(rng() % 2 ? make_polygroup(new lPOLY(lRECT{x, y, x + 600, y + 600}))
                                    : make_polygroup(new lPOLY(x + 300, y + 300, 600)));
      }
    }
    state.ResumeTiming();
    GEOMETRY_SESSION session(nullptr, false);
    groups = bands ? merge_by_bands(list) : merge_polygon_groups(list, false);
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.SetComplexityN(n);
}
BENCHMARK(BM_MergeGroups)
    ->Args({1000, 0})
    ->Args({5000, 0})
    ->Args({1000, 1})
    ->Args({5000, 1})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_PourAndPads(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), columns = 40;
  const int32_t height = 300 * (n / columns + 1);
  int64_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    POLYGROUP_LIST list;
    lPOLYGROUP* pour = make_polygroup(new lPOLY(lRECT{0, 0, 300 * columns + 100, height}));
    for (int k = 0; k < n; ++k) {
      const int32_t x = 100 + 300 * (k % columns), y = 100 + 300 * (k / columns);
      auto* hole = new lPOLY(lRECT{x, y, x + 200, y + 200});
      hole->set_orientation(true);
      pour->add_hole(hole);
      list.push_front(make_polygroup(new lPOLY(lRECT{x + 150, y + 50, x + 250, y + 150})));
    }
    list.push_front(pour);
    state.ResumeTiming();
    GEOMETRY_SESSION session(nullptr, false);
    groups = merge_polygon_groups(list, false);
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.SetComplexityN(n);
}
BENCHMARK(BM_PourAndPads)->RangeMultiplier(2)->Range(500, 4000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
