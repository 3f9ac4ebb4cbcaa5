// Merging a list of overlapping groups at once. Sizes and expected growth:
//   BM_MergeGroups/1000..5000/0    by the sweep: about N log N while the unions stay small, up to N^2
//                                  where a union grows across the list (as the tall bars make it here:
//                                  20000 takes minutes)
//   BM_MergeGroups/1000..20000/1   by bands: about N log N (every union confined to one strip of one
//                                  band, the bands combined pairwise)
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

}  // namespace

BENCHMARK_MAIN();
