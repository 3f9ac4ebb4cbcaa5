// Hot paths of the geometry library. Sizes and expected growth:
//   BM_SimplifyOutline/1000..100000       normaliser until stable on a square whose sides carry N
//                                         collinear vertices: linear in N
//   BM_SimplifyProtected/1000..100000     the same with the pinch points rebuilt first (a sort):
//                                         N log N
//   BM_RotateOutline/1000..100000         rotation by 30 degrees, rebuild and simplification of an
//                                         N-vertex polygon: linear in N
//   BM_PointTransform/1000..100000        N points through the current point transform (general
//                                         rotation): linear in N
//   BM_ContainsPoint/1000..100000         one crossing-parity point test on an N-vertex outline:
//                                         linear in N
//   BM_Orientation                        one exact orientation test: constant
//   BM_SelfIntersection/16..65536         the strict self-intersection test of the wavy ring
//                                         of N vertices, its pass mark cleared each time
//                                         so that the walk runs: N log N
//   BM_SelfIntersectionMarked/16..65536   the same test repeated on an unchanged outline, settled
//                                         by its mark: linear in N (the digest of the vertex words)
//   BM_RelaxedSelfTestCopies/1000..64000  the relaxed self-test of one circle traced N/4 times (N
//                                         quarter arcs, every box meets every other): N log N (the
//                                         copies of an edge are tested once; the square of N before)
//   BM_RelaxedSelfTestCircles/1000..64000 the same of a group of N identical circles: N log N

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/intersection_tests.h"
#include "geometry/poly_builder.h"
#include "geometry/polygon_group.h"
#include "geometry/predicates.h"
#include "geometry/transform.h"

namespace {

// A square of side 1e8 with n vertices spread along its sides.
lPOLY square_with_points(int n) {
  POLY_BUILDER b;
  const int per_side = std::max(1, n / 4);
  const int32_t s = 100000000;
  const lPOINT corners[4] = {{0, 0}, {s, 0}, {s, s}, {0, s}};
  for (int k = 0; k < 4; ++k) {
    const lPOINT a = corners[k], c = corners[(k + 1) % 4];
    for (int i = 0; i < per_side; ++i)
      b.add_point(static_cast<int32_t>(a.x + static_cast<int64_t>(c.x - a.x) * i / per_side),
                  static_cast<int32_t>(a.y + static_cast<int64_t>(c.y - a.y) * i / per_side));
  }
  lPOLY p;
  b.move_into(p);
  return p;
}

// A wavy ring of n vertices, far enough apart that the normaliser keeps them.
lPOLY star(int n) {
  POLY_BUILDER b;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, r = 9e8 + 5e7 * std::sin(16 * a);
    b.add_point(static_cast<int32_t>(r * std::cos(a)), static_cast<int32_t>(r * std::sin(a)));
  }
  lPOLY p;
  b.move_into(p);
  return p;
}

void BM_SimplifyOutline(benchmark::State& state) {
  const lPOLY src = square_with_points(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lPOLY p(src);
    benchmark::DoNotOptimize(p.simplify(0x04, 3));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SimplifyOutline)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void BM_SimplifyProtected(benchmark::State& state) {
  const lPOLY src = square_with_points(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lPOLY p(src);
    benchmark::DoNotOptimize(p.simplify(0x04 | 0x02, 3));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SimplifyProtected)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);

void BM_RotateOutline(benchmark::State& state) {
  const lPOLY src = star(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lPOLY p(src);
    p.rotate_by_angle(M_PI / 6);
    benchmark::DoNotOptimize(p.count);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RotateOutline)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void BM_PointTransform(benchmark::State& state) {
  std::vector<lPOINT> pts(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = {static_cast<int32_t>(i * 7919 % 1000003), static_cast<int32_t>(i)};
  XFORM_SCOPE scope;
  set_rotation_transform(33.3);
  for (auto _ : state) {
    for (lPOINT p : pts) {
      p.transform();
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PointTransform)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void BM_ContainsPoint(benchmark::State& state) {
  const lPOLY p = star(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(p.contains_point(1000, 2000));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ContainsPoint)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void BM_Orientation(benchmark::State& state) {
  lPOINT a{-999999937, 123456789}, b{999999929, -987654321}, p{12345, 67890};
  for (auto _ : state) {
    benchmark::DoNotOptimize(orientation(p, a, b));
    p.x ^= 1;
  }
}
BENCHMARK(BM_Orientation);

void BM_SelfIntersection(benchmark::State& state) {
  lPOLY p = star(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    p.flags &= ~POLY_SELF_TEST_MARKS;
    benchmark::DoNotOptimize(is_self_intersecting(p, false));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SelfIntersection)->RangeMultiplier(16)->Range(16, 65536)->Complexity(benchmark::oNLogN);

void BM_SelfIntersectionMarked(benchmark::State& state) {
  lPOLY p = star(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(is_self_intersecting(p, false));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SelfIntersectionMarked)->RangeMultiplier(16)->Range(16, 65536)->Complexity(benchmark::oN);

// Quarter arcs of radius 1e6 about the origin, four a turn.
std::vector<int32_t> circle_words(int quarters) {
  const int32_t r = 1000000;
  const lPOINT starts[4] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
  std::vector<int32_t> w;
  for (int k = 0; k < quarters; ++k) w.insert(w.end(), {NO_POINT, 0, 0, r, 3, starts[k % 4].x, starts[k % 4].y});
  return w;
}

lPOLY* polygon_of(const std::vector<int32_t>& w) {
  auto* p = new lPOLY();
  p->set_points(w.data(), static_cast<int32_t>(w.size()), 0);
  p->recompute_bounds();
  return p;
}

void BM_RelaxedSelfTestCopies(benchmark::State& state) {
  const std::unique_ptr<lPOLY> p(polygon_of(circle_words(static_cast<int>(state.range(0)))));
  for (auto _ : state) {
    p->flags &= ~POLY_SELF_TEST_MARKS;
    benchmark::DoNotOptimize(is_self_intersecting(*p, true));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RelaxedSelfTestCopies)->RangeMultiplier(4)->Range(1000, 64000)->Complexity(benchmark::oNLogN);

void BM_RelaxedSelfTestCircles(benchmark::State& state) {
  lPOLYGROUP group;
  lPOLY** tail = &group.polygons;
  for (int64_t k = 0; k < state.range(0); ++k, tail = &(*tail)->next) *tail = polygon_of(circle_words(4));
  for (auto _ : state) {
    group.polygons->flags &= ~POLY_SELF_TEST_MARKS;
    benchmark::DoNotOptimize(is_self_intersecting(group, true));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RelaxedSelfTestCircles)->RangeMultiplier(4)->Range(1000, 64000)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
