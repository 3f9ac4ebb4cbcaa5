// Point navigation over large lists (a netlist extraction can report tens of thousands of short
// circuits): the marks drawn after every render, the sort when the list arrives, and Closest.
//   BM_NavigationOverlay/100..100000      linear in the points (half of them on screen)
//   BM_SortNavigationPoints/100..100000   n log n
//   BM_ClosestNavigationPoint/100..100000 linear

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "view/point_navigation.h"
#include "view/transform.h"

namespace {

std::vector<lPOINT> scattered_points(int64_t n) {
  std::mt19937 random(7);
  // About half of them fall inside the 1001 x 801 view at zoom 1 (roughly +-5.2 by +-4.2 inches).
  std::uniform_int_distribution<int32_t> x(-10000000, 10000000), y(-8000000, 8000000);
  std::vector<lPOINT> points(static_cast<size_t>(n));
  for (lPOINT& p : points) p = {x(random), y(random)};
  return points;
}

void use_view() {
  set_screen_size(1000, 800);
  view_window.update_pixel_scale();
  view_window.set_centre(0, 0);
}

void BM_NavigationOverlay(benchmark::State& state) {
  use_view();
  nav_points.points = scattered_points(state.range(0));
  nav_state.mode = NAV_SHORT_CIRCUITS;
  for (auto _ : state) {
    NAV_OVERLAY overlay;
    build_navigation_overlay(overlay);
    benchmark::DoNotOptimize(overlay.lines.data());
  }
  state.SetComplexityN(state.range(0));
  nav_state = NAV_STATE{};
  nav_points = NAV_POINT_LIST{};
}
BENCHMARK(BM_NavigationOverlay)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

void BM_SortNavigationPoints(benchmark::State& state) {
  const std::vector<lPOINT> points = scattered_points(state.range(0));
  for (auto _ : state) {
    std::vector<lPOINT> copy = points;
    sort_navigation_points(copy);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SortNavigationPoints)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oNLogN);

void BM_ClosestNavigationPoint(benchmark::State& state) {
  const std::vector<lPOINT> points = scattered_points(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(closest_index(points, {12345, -6789}));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ClosestNavigationPoint)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
