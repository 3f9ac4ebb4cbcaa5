// Cutting the holes of a plane open. Sizes and expected growth:
//   BM_CutHoles/100..20000   one plane with N clearance holes (squares and circles on a jittered
//                            grid, a third of each row at the same height): about N log N (the holes
//                            are sorted, one line serves a row of holes, cuts are found by binary
//                            search in one sorted array)

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "geometry/hole_cutter.h"

namespace {

lPOLY* ring(const std::vector<int32_t>& words) {
  auto* p = new lPOLY();
  p->set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p->recompute_bounds();
  return p;
}

lPOLYGROUP* plane(int n) {
  std::mt19937 rng(7);
  const int side = static_cast<int>(std::ceil(std::sqrt(n)));
  const int32_t cell = 400, extent = side * cell + 200;
  auto* g = new lPOLYGROUP(ring({0, 0, extent, 0, extent, extent, 0, extent}));
  for (int k = 0; k < n; ++k) {
    const int32_t cx = 300 + cell * (k % side) + static_cast<int32_t>(rng() % 61) - 30;
    const int32_t cy = 300 + cell * (k / side) + (rng() % 3 == 0 ? 0 : static_cast<int32_t>(rng() % 61) - 30);
    const int32_t r = 40 + static_cast<int32_t>(rng() % 100);
    if (rng() % 2) g->add_hole(ring({cx - r, cy - r, cx - r, cy + r, cx + r, cy + r, cx + r, cy - r}));
    else
      g->add_hole(ring({NO_POINT, cx, cy, r, 1, cx + r, cy, NO_POINT, cx, cy, r, 1, cx, cy - r,
                        NO_POINT, cx, cy, r, 1, cx - r, cy, NO_POINT, cx, cy, r, 1, cx, cy + r}));
  }
  return g;
}

void BM_CutHoles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  int64_t outlines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    POLYGROUP_LIST list;
    list.push_front(plane(n));
    state.ResumeTiming();
    list.cut_holes();
    outlines = list.count();
  }
  state.counters["outlines"] = static_cast<double>(outlines);
  state.SetComplexityN(n);
}
BENCHMARK(BM_CutHoles)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
