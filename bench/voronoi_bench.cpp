// The Voronoi kit's hot paths. Expected growth: about N log N for both.
//   BM_VoronoiBuild/N   the diagram (with its checks) of a simple outline of N segments,
//                       N = 10^4 .. 10^6
//   BM_Offset/N         a whole offset run (input, diagram, curves, walk) of an outline of N edges,
//                       a fifth of them arcs of about 80 degrees, N = 10^3 .. 10^5 (the arcs enter
//                       as chords, so the sites grow with the arcs' radii as well)

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/voronoi/voronoi_kit.h"

using platform::VK_POINT;
using platform::VORONOI_KIT;

namespace {

// A star-shaped outline of n vertices at radii r + jitter (jitter up to `spread` times the spacing of
// the vertices): simple, with every kind of Voronoi edge.
std::vector<VK_POINT> star(int n, double r, double spread) {
  std::mt19937 rng(12345);
  double spacing = 2 * 3.14159265358979323846 * r / n;
  std::uniform_real_distribution<double> radius(r, r + spread * spacing);
  std::vector<VK_POINT> pts;
  for (int i = 0; i < n; ++i) {
    double a = 2 * 3.14159265358979323846 * i / n, ri = radius(rng);
    pts.push_back({std::llround(ri * std::cos(a)), std::llround(ri * std::sin(a))});
  }
  return pts;
}

struct EDGE {
  VK_POINT a, b, c;
  bool arc;
};

// The outline's edges; with `arcs` every fifth edge becomes an arc of about 80 degrees bulging
// outwards (its end moved onto the arc's circle, which the next edge then starts from).
std::vector<EDGE> edges_of(std::vector<VK_POINT> pts, bool arcs) {
  std::vector<EDGE> out;
  const size_t n = pts.size();
  for (size_t i = 0; i < n; ++i) {
    VK_POINT a = pts[i];
    VK_POINT& b = pts[(i + 1) % n];
    if (arcs && i % 5 == 0 && i + 1 < n) {
      double dx = double(b.x - a.x), dy = double(b.y - a.y);
      VK_POINT c{std::llround((a.x + b.x) / 2.0 - dy * 0.6), std::llround((a.y + b.y) / 2.0 + dx * 0.6)};
      double ra = std::hypot(double(a.x - c.x), double(a.y - c.y));
      double bx = double(b.x - c.x), by = double(b.y - c.y), rb = std::hypot(bx, by);
      b = {c.x + std::llround(bx * ra / rb), c.y + std::llround(by * ra / rb)};
      out.push_back({a, b, c, true});
    } else {
      out.push_back({a, b, {}, false});
    }
  }
  return out;
}

void feed(VORONOI_KIT& kit, const std::vector<EDGE>& edges) {
  for (const auto& e : edges) {
    if (e.arc) kit.add_arc(e.a, e.b, e.c, 1);
    else kit.add_segment(e.a, e.b);
  }
}

void BM_VoronoiBuild(benchmark::State& state) {
  const auto edges = edges_of(star(static_cast<int>(state.range(0)), 1.0e8, 10.0), false);
  VORONOI_KIT kit;
  feed(kit, edges);
  for (auto _ : state) {
    if (kit.compute_diagram() != platform::VK_RESULT::ok) state.SkipWithError("diagram failed");
    kit.release();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_VoronoiBuild)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_Offset(benchmark::State& state) {
  const auto edges = edges_of(star(static_cast<int>(state.range(0)), 1.0e7, 0.3), true);
  for (auto _ : state) {
    VORONOI_KIT kit;
    feed(kit, edges);
    if (kit.compute_diagram() != platform::VK_RESULT::ok) state.SkipWithError("diagram failed");
    kit.compute_offsets(1.0e4, platform::VK_RIGHT_SIDE);
    size_t elements = 0;
    kit.walk_offsets([](bool) {}, [&](const platform::VK_OFFSET_ELEMENT&) { ++elements; });
    benchmark::DoNotOptimize(elements);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Offset)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
