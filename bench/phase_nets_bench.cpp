// The plane net a feature reaches on a plane layer's contours (the phase test data), N features per
// iteration:
// BM_PlaneNetReachedAmongSlivers/1000..8000: N long slivers of plane nets 6 units apart (2 high),
//   each across the tree's centre line so that all of them stay in its root, one feature between
//   every two. The root's slivers are searched through its index, only those within the largest
//   allowed gap: N log N (a scan of the root per feature grew as N^2).
// BM_PlaneNetReachedInClearances/1000..8000: a plane with N square clearance holes on a grid and a
//   feature in each, reaching the plane across the hole. The holes near the feature are found
//   through the plane's hole index: N log N (a walk of every hole per feature grew as N^2).
// BM_PlaneNetReachedAlongARow/1000..8000: a plane with a row of N square clearance holes along its
//   middle (a row of pins through a plane), a feature in each: every hole crosses the centre line
//   of the hole index's root and stays in its list. That list is searched through its side index:
//   N log N (each feature tested every hole of the row: N^2).
// Instructions (callgrind, the searches alone) at 1000, 2000, 4000, 8000, before -> after:
//   AmongSlivers:  0.94, 3.76, 15.0, 60.1 G  ->  0.011, 0.021, 0.043, 0.086 G
//   InClearances:  0.023, 0.074, 0.224, 0.753 G  ->  0.0068, 0.017, 0.033, 0.076 G
//   AlongARow:     0.016, 0.052, 0.190, 0.715 G  ->  0.0078, 0.016, 0.035, 0.071 G
// Times along the row: 2.7, 10.3, 38.0, 167 ms -> 0.52, 1.07, 2.25, 4.79 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/phase_nets.h"
#include "netlist_engine/run_state.h"

namespace {

struct PLANES {
  std::vector<pkPOLY> contours;
  KRX_POLY_TREE tree;
  std::vector<lPOINT> features;
  void build() {
    for (pkPOLY& p : contours) p.prepare();
    tree.build(contours.data(), static_cast<int>(contours.size()));
  }
};

void run(benchmark::State& state, PLANES& planes, int32_t size) {
  reset_run_state();
  int64_t reached = 0;
  for (auto _ : state) {
    reached = 0;
    for (const lPOINT& p : planes.features) reached += plane_net_reached(planes.tree, p.x, p.y, size, size) != 0;
  }
  state.counters["reached"] = double(reached);
  state.SetComplexityN(state.range(0));
}

void BM_PlaneNetReachedAmongSlivers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  constexpr int32_t PITCH = 6000, LENGTH = 50000000;
  PLANES planes;
  for (int k = 0; k < n; ++k) {
    lPOLYGROUP sliver(lPOLY(lRECT{0, k * PITCH, LENGTH, k * PITCH + 2000}));
    sliver.net = (k % 150 + 10) * 64;
    planes.contours.emplace_back(sliver);
    planes.features.push_back({static_cast<int32_t>(int64_t{LENGTH} * k / n), k * PITCH + 3000});
  }
  planes.build();
  run(state, planes, 3000);
}
BENCHMARK(BM_PlaneNetReachedAmongSlivers)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity();

void BM_PlaneNetReachedInClearances(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
  constexpr int32_t HOLE = 20000, PITCH = 50000;
  PLANES planes;
  lPOLYGROUP plane(lPOLY(lRECT{0, 0, side * PITCH + PITCH, side * PITCH + PITCH}));
  for (int i = 0; i < n; ++i) {
    const int32_t x = PITCH + (i % side) * PITCH, y = PITCH + (i / side) * PITCH;
    plane.add_copy(lPOLY(lRECT{x, y, x + HOLE, y + HOLE}));
    planes.features.push_back({x + HOLE / 2 + 1000, y + HOLE / 2});
  }
  plane.net = 5 * 64;
  planes.contours.emplace_back(plane);
  planes.build();
  run(state, planes, 20000);
}
BENCHMARK(BM_PlaneNetReachedInClearances)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity();

void BM_PlaneNetReachedAlongARow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  constexpr int32_t HOLE = 20000, PITCH = 50000, HEIGHT = 200000;
  PLANES planes;
  lPOLYGROUP plane(lPOLY(lRECT{0, 0, n * PITCH + PITCH, HEIGHT}));
  for (int i = 0; i < n; ++i) {
    const int32_t x = PITCH + i * PITCH;
    plane.add_copy(lPOLY(lRECT{x, (HEIGHT - HOLE) / 2, x + HOLE, (HEIGHT + HOLE) / 2}));
    planes.features.push_back({x + HOLE / 2, HEIGHT / 2});
  }
  plane.net = 5 * 64;
  planes.contours.emplace_back(plane);
  planes.build();
  run(state, planes, 30000);
}
BENCHMARK(BM_PlaneNetReachedAlongARow)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
