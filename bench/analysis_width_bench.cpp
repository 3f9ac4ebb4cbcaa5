// The narrow-place search and the edge clearance over generated copper.
// BM_MinimumTraceWidth/10000..100000: boundary edges of round-ended traces at random angles, half of
// them narrower than the limit; each edge meets only the edges within the limit through the edge
// tree, so the expected growth is N log N.
// BM_EdgeClearance/groups:1000..100000: copper groups (each prepared, as the command does) measured
// against a board outline of 4096 edges, for the closest one (listing:0) or for those within 0.05"
// (listing:1). Each search is bounded by the best so far or the limit, so a far group costs a walk
// down the outline's edge tree: expected growth N log(outline).

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/edge_analyses.h"
#include "analysis/trace_width.h"
#include "geometry/outline_distance.h"
#include "geometry/prepared_group.h"

namespace {

constexpr int CAP_CHORDS = 12;
constexpr int EDGES_PER_TRACE = 2 * CAP_CHORDS + 2;

lPOLY* trace_outline(double ax, double ay, double bx, double by, double width) {
  const double len = std::hypot(bx - ax, by - ay), ux = (bx - ax) / len, uy = (by - ay) / len;
  const double r = width / 2, nx = -uy, ny = ux;
  std::vector<int32_t> words;
  auto cap = [&](double cx, double cy, double sx, double sy, double fx, double fy) {
    for (int k = 0; k <= CAP_CHORDS; ++k) {
      const double t = M_PI * k / CAP_CHORDS, c = std::cos(t), s = std::sin(t);
      words.push_back(static_cast<int32_t>(std::lround(cx + r * (-c * sx + s * fx))));
      words.push_back(static_cast<int32_t>(std::lround(cy + r * (-c * sy + s * fy))));
    }
  };
  cap(bx, by, nx, ny, ux, uy);
  cap(ax, ay, -nx, -ny, -ux, -uy);
  auto* p = new lPOLY();
  p->set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p->recompute_bounds();
  return p;
}

void random_traces(POLYGROUP_LIST& list, int count) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI), length(20000, 100000);
  std::uniform_int_distribution<int> width(3000, 7000);
  const int per_row = static_cast<int>(std::sqrt(count)) + 1;
  for (int i = 0; i < count; ++i) {
    const double cx = (i % per_row) * 250000.0, cy = (i / per_row) * 250000.0, a = angle(rng), h = length(rng) / 2;
    list.push_front(new lPOLYGROUP(trace_outline(cx - h * std::cos(a), cy - h * std::sin(a), cx + h * std::cos(a),
                                                 cy + h * std::sin(a), width(rng))));
  }
}

class COUNTER : public DIM_VIOLATION_COLLECTOR {
 public:
  int64_t count = 0;
  void collect(const POINT_PAIR&, bool, int) override { ++count; }
};

void BM_MinimumTraceWidth(benchmark::State& state) {
  POLYGROUP_LIST list;
  random_traces(list, static_cast<int>(state.range(0)) / EDGES_PER_TRACE);
  COUNTER counter;
  for (auto _ : state) {
    WIDTH_REQUEST request;
    request.limit = 5000;
    request.collector = &counter;
    find_narrow_places(request, list);
  }
  benchmark::DoNotOptimize(counter.count);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MinimumTraceWidth)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_EdgeClearance(benchmark::State& state) {
  constexpr int OUTLINE_EDGES = 4096;
  const int groups = static_cast<int>(state.range(0));
  const double radius = 300000.0 * std::sqrt(groups);
  std::vector<lPOINT> corners;
  for (int k = 0; k < OUTLINE_EDGES; ++k) {
    const double t = 2 * M_PI * k / OUTLINE_EDGES;
    corners.push_back({static_cast<int32_t>(std::lround(radius * std::cos(t))),
                       static_cast<int32_t>(std::lround(radius * std::sin(t)))});
  }
  std::unique_ptr<lPOLY> outline(lPOLY::from_points(corners.data(), OUTLINE_EDGES));
  pkPOLY edge(*outline);
  edge.prepare();
  POLYGROUP_LIST list;
  random_traces(list, groups);
  lPOINT shift{static_cast<int32_t>(-radius / 2), static_cast<int32_t>(-radius / 2)};
  list.translate(shift);
  const bool listing = state.range(1) != 0;
  int64_t listed = 0;
  for (auto _ : state) {
    // The closest group (each search bounded by the best so far), or the groups within 0.05".
    uint32_t best = NO_DISTANCE;
    for (const lPOLYGROUP* g = list.first; g; g = g->next) {
      POINT_PAIR segment;
      const uint32_t d = edge_clearance(edge, *g, listing ? 50000u : best, segment);
      if (listing) listed += d != NO_DISTANCE;
      else best = std::min(best, d);
    }
    benchmark::DoNotOptimize(best);
  }
  benchmark::DoNotOptimize(listed);
  state.SetComplexityN(groups);
}
BENCHMARK(BM_EdgeClearance)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"groups", "listing"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
