// The medial-axis engine's hot path: the inscribed circle that the width measurements ask for every
// polygon group of a layer, and the end points with the whole strand processing. Expected growth:
// about N log N for both.
//   BM_InscribedCircle/N     a star-shaped outline of N vertices with a hole, N = 10^2 .. 10^4
//   BM_MedialAxisEndPoints/N the same outline, pruning length 2 d = 200, N = 10^2 .. 10^4

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "medial_axis/medial_axis.h"

namespace {

// A star-shaped outline of n vertices about the origin at radii 100000 plus up to a vertex spacing,
// with a square hole in its middle.
std::unique_ptr<lPOLYGROUP> star_group(int n) {
  std::mt19937 rng(777);
  const double r = 100000, spacing = 2 * M_PI * r / n;
  std::uniform_real_distribution<double> radius(r, r + spacing);
  std::vector<int32_t> words;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, ri = radius(rng);
    words.push_back(int32_t(std::lround(ri * std::cos(a))));
    words.push_back(int32_t(std::lround(ri * std::sin(a))));
  }
  auto* outer = new lPOLY();
  outer->set_points(words.data(), int32_t(words.size()), n);
  outer->recompute_bounds();
  auto group = std::make_unique<lPOLYGROUP>(outer);
  const int32_t hole[] = {-20000, -20000, -20000, 20000, 20000, 20000, 20000, -20000};
  auto* h = new lPOLY();
  h->set_points(hole, 8, 4);
  h->recompute_bounds();
  group->add_hole(h);
  return group;
}

void BM_InscribedCircle(benchmark::State& state) {
  auto group = star_group(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(get_maximum_inscribed_cicle(*group));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InscribedCircle)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oNLogN);

void BM_MedialAxisEndPoints(benchmark::State& state) {
  auto group = star_group(int(state.range(0)));
  for (auto _ : state) delete get_medial_axis_endpoints(*group, 100);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MedialAxisEndPoints)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
