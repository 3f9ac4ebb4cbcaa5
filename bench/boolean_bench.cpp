// Merging the copper of a layer. Sizes and expected growth:
//   BM_MergeLayer/1000..100000   N pads (squares and circles) and traces (thin bars) at random places,
//                                about 30 % of them overlapping another, added to a layer polygon
//                                set one element at a time, overlapping ones united by the boolean
//                                engine: about N log N (each add searches the set's quadtree; the
//                                unions themselves stay small)

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"

namespace {

// One element outline: a square pad, a round pad or a trace, oriented for the set.
lPOLYGROUP* element(std::mt19937& rng, int32_t area_side) {
  const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(area_side));
  const int32_t y = static_cast<int32_t>(rng() % static_cast<uint32_t>(area_side));
  lPOLYGROUP* g = nullptr;
  switch (rng() % 3) {
    case 0: g = make_polygroup(new lPOLY(lRECT{x, y, x + 600, y + 600})); break;
    case 1: g = make_polygroup(new lPOLY(x + 300, y + 300, 600)); break;
    default:
      g = rng() % 2 ? make_polygroup(new lPOLY(lRECT{x, y, x + 2400, y + 200}))
                    : make_polygroup(new lPOLY(lRECT{x, y, x + 200, y + 2400}));
      break;
  }
  g->set_orientation(true);
  return g;
}

void BM_MergeLayer(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Elements cover about 0.6 million square units each; spread so that about 30 % overlap another.
  const auto side = static_cast<int32_t>(std::sqrt(n * 4.0 * 0.6e6 / 0.3));
  int64_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::mt19937 rng(42);
    std::vector<lPOLYGROUP*> elements;
    for (int k = 0; k < n; ++k) elements.push_back(element(rng, side));
    state.ResumeTiming();
    GEOMETRY_SESSION session(nullptr, false);
    LAYER_POLY_SET set(1, true);
    for (lPOLYGROUP* g : elements) {
      POLYGROUP_LIST single_group;
      single_group.push_front(g);
      set.add_groups(single_group);
    }
    set.tree_to_list();
    groups = set.groups.count();
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.SetComplexityN(n);
}
BENCHMARK(BM_MergeLayer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
