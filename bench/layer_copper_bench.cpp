// Preparing a layer's copper as a real inner layer has it: 7 pours with wavy outlines, each outline
// also stroked edge by edge with a 6-mil round aperture (as CAD tools write filled zones), and
// routed traces (6 mil, chains with 45-degree turns) on a square that keeps the density of a
// 22,610-trace layer on 8 inches. Half of the N traces are the strokes, half the routes.
//   BM_PrepareLayerCopper/1000..100000   wanted growth N log N: thousands of traces join each
//                                        pour, whose outline grows with N; united in a balanced
//                                        tree of unions it is prepared about log N times, not once
//                                        for every trace that joins it. 100000 runs long (its dense
//                                        pour strokes make many unions fail and be retried): pass
//                                        --benchmark_filter to choose.
// camtool outline --layer 1 --area times a layer built like it from a Gerber file
// (bench/copper_layer_gerber.py).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layer_outlines.h"
#include "model/poly_ops.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int32_t INCH = 1000000;

int32_t at(double inches) { return static_cast<int32_t>(std::lround(inches * INCH)); }

// One pour: a rectangle whose sides wave 4 mil either way, steps vertices a side.
std::vector<lPOINT> wavy_pour(double x0, double y0, double w, double h, int STEPS) {
  auto wave = [](double t) { return 0.004 * std::sin(PI * t * 40); };
  std::vector<lPOINT> points;
  for (int i = 0; i < STEPS; ++i) points.push_back({at(x0 + w * i / STEPS), at(y0 + wave(1.0 * i / STEPS))});
  for (int i = 0; i < STEPS; ++i) points.push_back({at(x0 + w + wave(1.0 * i / STEPS)), at(y0 + h * i / STEPS)});
  for (int i = 0; i < STEPS; ++i)
    points.push_back({at(x0 + w * (STEPS - i) / STEPS), at(y0 + h + wave(1.0 * i / STEPS))});
  for (int i = 0; i < STEPS; ++i) points.push_back({at(x0 + wave(1.0 * i / STEPS)), at(y0 + h * (STEPS - i) / STEPS)});
  return points;
}

void add_inner_layer(int64_t n) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double side = std::sqrt(static_cast<double>(n) / 22610.0) * 8.0;
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 6000));
  const int steps = std::max(4, static_cast<int>(n / 56));
  int64_t made = 0;
  for (int k = 0; k < 7; ++k) {
    const double x0 = unit(rng) * side * 0.75, y0 = unit(rng) * side * 0.75;
    const double w = side * (0.1 + 0.15 * unit(rng)), h = side * (0.1 + 0.15 * unit(rng));
    const std::vector<lPOINT> outline = wavy_pour(x0, y0, w, h, steps);
    find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* pour = make_polygroup(make_poly(outline));
    add_polygon_record(pour);
    find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(10));
    for (size_t i = 0; i < outline.size(); ++i, ++made) {
      const lPOINT &a = outline[i], &b = outline[(i + 1) % outline.size()];
      add_trace_record(a.x, a.y, b.x, b.y);
    }
  }
  static const double dirs[8][2] = {
      {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0.7071, 0.7071}, {-0.7071, 0.7071}, {0.7071, -0.7071}, {-0.7071, -0.7071}};
  while (made < n) {
    double x = unit(rng) * side, y = unit(rng) * side;
    int d = static_cast<int>(rng() % 8);
    const int segments = 4 + static_cast<int>(rng() % 13);
    for (int s = 0; s < segments && made < n; ++s, ++made) {
      if (unit(rng) < 0.4) d = static_cast<int>(rng() % 8);
      const double length = 0.005 + 0.045 * unit(rng);
      const double nx = std::clamp(x + dirs[d][0] * length, 0.0, side),
                   ny = std::clamp(y + dirs[d][1] * length, 0.0, side);
      add_trace_record(at(x), at(y), at(nx), at(ny));
      x = nx;
      y = ny;
    }
  }
  current_element = {};
}

void BM_PrepareLayerCopper(benchmark::State& state) {
  clear_database(true, false);
  add_inner_layer(state.range(0));
  int32_t groups = 0;
  clear_boolean_failures();
  for (auto _ : state) {
    LAYER_POLY_SET set(1, true);
    prepare_from_layer(set, 1, false, 0);
    groups = set.count;
  }
  clear_database(true, false);
  state.counters["groups"] = groups;
  state.counters["failed_runs"] = static_cast<double>(boolean_failures().size());
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_PrepareLayerCopper)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK_MAIN();
