// Queries on prepared groups and element indexes. Sizes and expected growth:
//   BM_PointLocation/1000..1000000        one contains_point on a prepared star outline of N edges:
//                                         about log N per query (the tree is built once)
//   BM_PointLocationInPlane/2500..160000  one contains_point on a plane with N square clearance holes
//                                         on a grid (the netlist's point location in a plane),
//                                         sizes doubling: about log N per query. The holes over the
//                                         big cells' centre lines, some sqrt(N) of them, were walked
//                                         one by one; holes_per_query counts the holes looked at:
//                                         70..954 before (ns 1204, 2945, 3405, 8148, 12519, 28452,
//                                         48851), 9..23 after (ns 595, 670, 1229, 1930, 2139, 5252,
//                                         4112; what grows is cache misses of random points)
//   BM_DistanceInPlane/2500..160000       one distance_to_point on the same plane, sizes doubling:
//                                         about log N per query. The long hole lists were walked
//                                         one by one: holes_per_query 92, 243, 197, 410, 409, 984,
//                                         879 before (ns 3896, 7134, 10455, 13385, 27527, 74031,
//                                         93938); the side index searched in rings round the point,
//                                         nearest cells first: 7, 9, 9, 10, 12, 20, 12 after (ns
//                                         1726, 3637, 3703, 6288, 5659, 5651, 5287, a loaded machine)
//   BM_GroupDistance/1000..100000         distance_to between two prepared star outlines of N edges
//                                         each, 50 units apart: about log N
//   BM_NearestEnd/100000                  one nearest search among the 2 x 10^5 ends of 10^5 traces:
//                                         about log N
//   BM_RasterFill/10000                   10^4 small polygons (squares, triangles, circles) filled
//                                         into a 4000 x 3000 raster: linear in the filled rows
//   BM_SelfIntersection{Snake,Comb,Star}/100000
//                                         relaxed self-intersection test of an N-edge outline; the
//                                         edge box tree halves the outline in order, so it is
//                                         near N log N when nearby edges are near in the outline
//                                         (snake, star) and shows how much worse a comb with long
//                                         teeth is (nearby teeth are far apart in the outline)

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/end_point_index.h"
#include "geometry/intersection_tests.h"
#include "geometry/outline_distance.h"
#include "geometry/point_location.h"
#include "geometry/prepared_group.h"
#include "geometry/scanline_fill.h"

namespace {

lPOLY* outline_of(const std::vector<lPOINT>& pts) {
  std::vector<int32_t> w;
  for (const lPOINT& p : pts) w.insert(w.end(), {p.x, p.y});
  auto* p = new lPOLY();
  p->set_points(w.data(), static_cast<int32_t>(w.size()), 0);
  p->recompute_bounds();
  return p;
}

// A star of n vertices about (cx, 0) with radii alternating between depth r and r (depth 1: a
// regular polygon).
lPOLY* star(int n, int32_t cx, int32_t r, double depth = 1.0) {
  std::vector<lPOINT> pts;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n, rr = (k % 2 ? depth : 1.0) * r;
    pts.push_back(lPOINT(cx + rr * std::cos(a), rr * std::sin(a)));
  }
  return outline_of(pts);
}

void BM_PointLocation(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Slight teeth: a ray crosses few edges, as on real copper.
  pkPOLY pk(new lPOLYGROUP(star(n, 0, 100000000, 0.999)));
  pk.prepare(true);
  std::mt19937 rng(1);
  std::uniform_int_distribution<int32_t> c(-100000000, 100000000);
  int inside = 0;
  for (auto _ : state) inside += pk.contains_point(c(rng), c(rng));
  benchmark::DoNotOptimize(inside);
  state.SetComplexityN(n);
}
BENCHMARK(BM_PointLocation)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oLogN);

// A plane of k x k square clearance holes on a grid.
constexpr int32_t PLANE_PITCH = 1000;
lPOLYGROUP* plane_of_clearances(int k) {
  constexpr int32_t PITCH = PLANE_PITCH, SIDE = 600;
  auto* g = new lPOLYGROUP(
      outline_of({{0, 0}, {PITCH * (k + 1), 0}, {PITCH * (k + 1), PITCH * (k + 1)}, {0, PITCH * (k + 1)}}));
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) {
      const int32_t x = PITCH * i - SIDE / 2, y = PITCH * j - SIDE / 2;
      g->add_hole(outline_of({{x, y}, {x, y + SIDE}, {x + SIDE, y + SIDE}, {x + SIDE, y}}));
    }
  return g;
}

// Random points over a plane of about N clearances, each asked of the prepared plane; states the
// holes each query looked at.
template <class QUERY>
void run_plane_queries(benchmark::State& state, int64_t& holes_examined, QUERY&& query) {
  const int k = static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
  pkPOLY pk(plane_of_clearances(k));
  pk.prepare(true);
  std::mt19937 rng(1);
  std::uniform_int_distribution<int32_t> c(0, PLANE_PITCH * (k + 1));
  uint64_t sum = 0;
  holes_examined = 0;
  for (auto _ : state) sum += static_cast<uint64_t>(query(pk, c(rng), c(rng)));
  benchmark::DoNotOptimize(sum);
  state.counters["holes_per_query"] = static_cast<double>(holes_examined) / static_cast<double>(state.iterations());
  state.SetComplexityN(static_cast<int64_t>(k) * k);
}

// 2,500 to 160,000 clearances; a query grows as the log of their number.
void plane_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n = 2500; n <= 160000; n *= 2) b->Arg(n);
  b->Complexity(benchmark::oLogN);
}

void BM_PointLocationInPlane(benchmark::State& state) {
  run_plane_queries(state, location_holes_examined,
                    [](const pkPOLY& pk, int32_t x, int32_t y) { return pk.contains_point(x, y); });
}
BENCHMARK(BM_PointLocationInPlane)->Apply(plane_sizes);

void BM_DistanceInPlane(benchmark::State& state) {
  run_plane_queries(state, distance_holes_examined,
                    [](const pkPOLY& pk, int32_t x, int32_t y) { return distance_to_point(pk, x, y); });
}
BENCHMARK(BM_DistanceInPlane)->Apply(plane_sizes);

void BM_GroupDistance(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  pkPOLY a(new lPOLYGROUP(star(n, 0, 10000000, 0.99)));
  pkPOLY b(new lPOLYGROUP(star(n, 20000050, 10000000, 0.99)));
  a.prepare(true);
  b.prepare(true);
  for (auto _ : state) benchmark::DoNotOptimize(distance_to(a, b));
  state.SetComplexityN(n);
}
BENCHMARK(BM_GroupDistance)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oLogN);

struct BENCH_TRACE {
  POINT_PAIR ends;
};
struct BENCH_REF {
  const BENCH_TRACE* t = nullptr;
  bool operator==(const BENCH_REF& o) const { return t == o.t; }
};
}  // namespace

template <>
struct ELEMENT_REF_TRAITS<BENCH_REF> {
  static void end_points(const BENCH_REF& r, POINT_PAIR& out) { out = r.t->ends; }
  static void anchor_point(const BENCH_REF& r, lPOINT& out) { out = r.t->ends.p1(); }
  static void bbox(const BENCH_REF& r, lRECT& out, bool) { out.set_normalized(lRECT::from_pair(r.t->ends)); }
  static int segment(const BENCH_REF& r, lSEG& out) {
    out = lSEG::line(r.t->ends.x1, r.t->ends.y1, r.t->ends.x2, r.t->ends.y2);
    return 1;
  }
};

namespace {
void BM_NearestEnd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(2);
  std::uniform_int_distribution<int32_t> c(0, 10000000), d(-20000, 20000);
  std::vector<BENCH_TRACE> traces(static_cast<size_t>(n));
  CListE<BENCH_REF> refs;
  for (BENCH_TRACE& t : traces) {
    const int32_t x = c(rng), y = c(rng);
    t.ends = {x, y, x + d(rng), y + d(rng)};
    refs.AddTail({&t});
  }
  END_POINT_INDEX<BENCH_REF> index(refs);
  for (auto _ : state) {
    index.query = {c(rng), c(rng)};
    index.best_distance = 0xFFFFFFFF;
    index.current = nullptr;
    benchmark::DoNotOptimize(index.nearest(index.root, nullptr, nullptr));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_NearestEnd)->Arg(100000);

uint64_t filled_pixels = 0;
void count_span(int32_t, int32_t x1, int32_t x2) { filled_pixels += static_cast<uint64_t>(x2 - x1 + 1); }

void BM_RasterFill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> px(-50, 4050), py(-50, 3050), sz(4, 60);
  std::vector<lPOLY*> polys;
  for (int k = 0; k < n; ++k) {
    const int32_t x = px(rng), y = py(rng), s = sz(rng);
    switch (k % 3) {
      case 0: polys.push_back(outline_of({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}})); break;
      case 1: polys.push_back(outline_of({{x, y}, {x + s, y + s / 2}, {x, y + s}})); break;
      default: {
        const int32_t r = s / 2;
        std::vector<int32_t> w = {NO_POINT, x, y, r, 3, x + r, y, NO_POINT, x, y, r, 3, x, y + r,
                                  NO_POINT, x, y, r, 3, x - r, y, NO_POINT, x, y, r, 3, x, y - r};
        auto* p = new lPOLY();
        p->set_points(w.data(), static_cast<int32_t>(w.size()), 0);
        p->recompute_bounds();
        polys.push_back(p);
      }
    }
  }
  raster_last_column = 3999;
  raster_last_row = 2999;
  raster_span_drawer = count_span;
  for (auto _ : state)
    for (const lPOLY* p : polys) raster_fill_polygon(*p);
  raster_span_drawer = nullptr;
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(filled_pixels), benchmark::Counter::kAvgIterations);
  for (lPOLY* p : polys) delete p;
}
BENCHMARK(BM_RasterFill)->Arg(10000);

// A zigzag band: n vertices going right along the bottom, then back along the top.
lPOLY* snake(int n) {
  std::vector<lPOINT> pts;
  const int half = n / 2;
  for (int k = 0; k < half; ++k) pts.push_back({k * 100, (k % 2) * 40});
  for (int k = half - 1; k >= 0; --k) pts.push_back({k * 100, 1000 + (k % 2) * 40});
  return outline_of(pts);
}

// A comb: n / 4 teeth 10^6 long, 100 wide, 100 apart, on a spine.
lPOLY* comb(int n) {
  std::vector<lPOINT> pts;
  const int teeth = n / 4;
  pts.push_back({0, -1000});
  pts.push_back({teeth * 200, -1000});
  for (int k = teeth - 1; k >= 0; --k) {
    const int32_t x = k * 200;
    pts.push_back({x + 100, 0});
    pts.push_back({x + 100, 1000000});
    pts.push_back({x, 1000000});
    pts.push_back({x, 0});
  }
  return outline_of(pts);
}

void self_intersection(benchmark::State& state, lPOLY* (*make)(int)) {
  const int n = static_cast<int>(state.range(0));
  lPOLY* p = make(n);
  for (auto _ : state) benchmark::DoNotOptimize(is_self_intersecting(*p, true));
  state.counters["edges"] = p->count;
  delete p;
}
void BM_SelfIntersectionSnake(benchmark::State& s) { self_intersection(s, snake); }
void BM_SelfIntersectionComb(benchmark::State& s) { self_intersection(s, comb); }
void BM_SelfIntersectionStar(benchmark::State& s) {
  self_intersection(s, [](int n) { return star(n, 0, 100000000, 0.9); });
}
// Spikes 40 % deep: long diagonal edges whose boxes overlap those of many neighbours.
void BM_SelfIntersectionDeepStar(benchmark::State& s) {
  self_intersection(s, [](int n) { return star(n, 0, 100000000, 0.6); });
}
BENCHMARK(BM_SelfIntersectionSnake)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelfIntersectionComb)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelfIntersectionStar)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelfIntersectionDeepStar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
