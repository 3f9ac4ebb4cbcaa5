// Rout path ordering and the rout-path builder.
//   BM_OrderRoutPaths/1000..1000000: one group of paths with random starts, ordered nearest-next
//     through the start quadtree; expected growth N log N (plus cache misses once the tree outgrows
//     the caches, from about 10^5).
//   BM_BuildRoutPaths/1000..100000: random-walk traces at constant density (the area grows with N),
//     with junctions, crossings and gaps; expected growth N log N.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "formats/rout_builder.h"
#include "formats/rout_order.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"

namespace {
void BM_OrderRoutPaths(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(7);
  const int32_t span = static_cast<int32_t>(std::sqrt(double(n)) * 20000);
  std::uniform_int_distribution<int32_t> coord(0, span), step(-5000, 5000);
  std::vector<std::unique_ptr<pkPOLY_D>> paths;
  EXPORT_PATH_LIST list;
  for (int k = 0; k < n; ++k) {
    const lPOINT a{coord(rng), coord(rng)}, b{a.x + step(rng), a.y + step(rng)};
    paths.push_back(std::make_unique<pkPOLY_D>(make_poly({a, b}, true), 1));
    list.push_back({{}, nullptr, paths.back().get()});
  }
  for (auto _ : state) {
    state.PauseTiming();
    EXPORT_PATH_LIST work = list;
    state.ResumeTiming();
    order_rout_paths(work, false);
    benchmark::DoNotOptimize(work.front().path);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_OrderRoutPaths)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oNLogN);

void BM_BuildRoutPaths(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(11);
  const int cells = static_cast<int>(std::sqrt(double(n)) * 2);
  std::uniform_int_distribution<int> cell(0, cells), dir(0, 3), coin(0, 19);
  std::vector<ROUT_EDGE> edges;
  while (static_cast<int>(edges.size()) < n) {
    lPOINT p{cell(rng) * 1000, cell(rng) * 1000};
    for (int k = 0; k < 20 && static_cast<int>(edges.size()) < n; ++k) {
      static const lPOINT steps[4] = {{1000, 0}, {0, 1000}, {-1000, 0}, {0, -1000}};
      lPOINT q = p + steps[dir(rng)];
      if (coin(rng) == 0) q = q + lPOINT{37, 0};  // a gap or a crossing
      lPOINT a = p, b = q;
      if (std::tuple(b.x, b.y) < std::tuple(a.x, a.y)) std::swap(a, b);
      edges.push_back(ROUT_EDGE::line(a, b, 50));
      p = q;
    }
  }
  for (auto _ : state) {
    size_t chains = 0;
    build_rout_chains(edges, true, [&](const ROUT_CHAIN&) {
      ++chains;
      return true;
    });
    benchmark::DoNotOptimize(chains);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_BuildRoutPaths)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);
}  // namespace

BENCHMARK_MAIN();
