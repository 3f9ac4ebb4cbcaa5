// The netlist engine's test-data passes over a kept run.
// BM_Midpoints/1000..10000: a top copper pour 100 x 100 mm holding n round pads on a grid, with n/4
// clearance holes between them, and a bottom layer with one contour; one endpoints and midpoints
// pass per iteration. Each pad's cut copies only the clearance holes near it, and the pads are
// found through the pad tree: N log N.
// BM_Adjacency/1000..100000: n square contours of distinct signal nets on a regular grid of the two
// outer layers, the separation reaching the four nearest neighbours; one adjacency search per
// iteration: N log N (one tree search per contour, a few exact distances each; the whole grid rows
// and columns that stay in the nodes whose centre lines they cross are searched through the
// node's index along the line, not scanned).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "netlist_engine/adjacency.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/midpoints.h"
#include "netlist_engine/net_numbering.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_fixture.h"

namespace {

constexpr uint32_t PAD_DCODE = 1;
constexpr int32_t BOARD_SIDE = 10000000;  // 100 mm in database units

void start_run(TEST_JOB& job, TLK_PARAM_BLOCK& block, int32_t pad_size) {
  reset_run_state();
  copy_params(job.params());
  run.block = &block;
  run.dcodes = std::make_unique<TLK_DCODE_TABLE>();
  KRX_DCODE_DATA pad;
  pad.index = PAD_DCODE;
  pad.kind = DCODE_APERTURE;
  pad.shape = 0;
  pad.size_x = pad.size_y = pad_size;
  run.dcodes->put(pad, false);
  run.stack.build(run.params, block.options);
  prepare_drill_data();
}

int32_t grid_columns(int64_t n) { return static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n)))); }

void BM_Midpoints(benchmark::State& state) {
  const int64_t n = state.range(0);
  const int32_t columns = grid_columns(n);
  const int32_t pitch = BOARD_SIDE / (columns + 1);
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_CPL, 2);
  for (int64_t i = 0; i < n; ++i)
    job.add_pad(1, PAD_DCODE, pitch * (1 + static_cast<int32_t>(i % columns)),
                pitch * (1 + static_cast<int32_t>(i / columns)), 64 | 1);
  job.add_pad(2, PAD_DCODE, BOARD_SIDE / 2, BOARD_SIDE / 2, 64 | 1);
  lPOLYGROUP pour(lPOLY(lRECT{0, 0, BOARD_SIDE, BOARD_SIDE}));
  for (int64_t i = 0; i < n / 4; ++i) {
    const int32_t x = pitch * (1 + static_cast<int32_t>(2 * i % columns)) + pitch / 2;
    const int32_t y = pitch * (1 + static_cast<int32_t>(2 * i / columns)) + pitch / 2;
    pour.add_copy(lPOLY(lRECT{x - pitch / 8, y - pitch / 8, x + pitch / 8, y + pitch / 8}));
  }
  pour.net = 64;
  std::vector<pkPOLY> top, bottom;
  top.emplace_back(pour);
  lPOLYGROUP bottom_copper(lPOLY(lRECT{0, 0, BOARD_SIDE, BOARD_SIDE}));
  bottom_copper.net = 64;
  bottom.emplace_back(bottom_copper);
  TLK_PARAM_BLOCK block{TLK_OPT_MIDPOINTS, 0, 500, 1};
  start_run(job, block, pitch / 4);
  take_layer_contours(1, top.data(), 1);
  take_layer_contours(2, bottom.data(), 1);
  for (auto _ : state) find_midpoints();
  state.SetComplexityN(n);
  reset_run_state();
}
BENCHMARK(BM_Midpoints)
    ->RangeMultiplier(10)
    ->Range(1000, 10000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

void BM_Adjacency(benchmark::State& state) {
  const int64_t n = state.range(0);
  const int32_t columns = grid_columns(n);
  constexpr int32_t PITCH = 1000, SIDE = 800;
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_CPL, 2);
  job.add_pad(1, PAD_DCODE, 0, 0, 64);
  job.add_pad(2, PAD_DCODE, 0, 0, 64);
  TLK_PARAM_BLOCK block{TLK_OPT_ADJACENCY, 0, 3, 1};
  start_run(job, block, 10);
  std::vector<std::vector<pkPOLY>> contours(2);
  for (int side = 0; side < 2; ++side) {
    for (int64_t i = 0; i < n; ++i) {
      const int32_t x = PITCH * static_cast<int32_t>(i % columns), y = PITCH * static_cast<int32_t>(i / columns);
      lPOLYGROUP square(lPOLY(lRECT{x, y, x + SIDE, y + SIDE}));
      square.net = static_cast<int32_t>(200 + i) * 64;
      contours[side].emplace_back(square);
    }
    BOARD_NODE* node = run.stack.conductive_node(side + 1);
    node->tree = std::make_unique<KRX_POLY_TREE>();
    node->tree->build(contours[side].data(), static_cast<int>(n));
  }
  for (auto _ : state) benchmark::DoNotOptimize(find_adjacent_nets(300));
  state.SetComplexityN(n);
  reset_run_state();
}
BENCHMARK(BM_Adjacency)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
