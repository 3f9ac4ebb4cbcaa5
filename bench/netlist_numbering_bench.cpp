// Contour intake of the netlist engine: renumbering a board layer, building its contour tree and
// finding every drill hole's contour.
// BM_TakeLayerContours/1000..100000: n square contours on a regular grid, one pad on each and one
// drill hole in each, one board layer taken per iteration: N sqrt N (one point query per hole).
// BM_JoinNets/1000..100000: n nets (half plane nets, half signal nets, one element each), n holes
// joining three random nets each, then the compaction: N alpha(N), at most N log N.
// BM_ContourAt/1000..100000: one point query in a tree of n contours on a regular grid: sqrt N, since
// the contours crossing a node's centre lines stay in that node (whole grid rows and columns);
// log N where contours do not line up.
// BM_CoveringPads/1000..100000: n plated holes at random points of a board, each with a top and a
// bottom pad of its net and a smaller pad inside it, plus n/2 lone test pads per side; the marking
// walk finds every hole's covering pads: N log N (sorting the holes, building the two pad trees, one
// tree search per hole).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "netlist_engine/contour_tree.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/net_merging.h"
#include "netlist_engine/net_numbering.h"
#include "netlist_engine/outer_pad_walk.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_fixture.h"

namespace {

constexpr int32_t PITCH = 1000;
constexpr int32_t SIDE = 600;
constexpr uint32_t PAD_DCODE = 1;
constexpr uint32_t HOLE_DCODE = 2;
constexpr uint32_t LARGE_PAD_DCODE = 3;

struct BOARD {
  TEST_JOB job;
  CONTOURS contours;
  std::vector<PAD_REC*> pads;
  TLK_PARAM_BLOCK block{TLK_OPT_INDIVIDUAL_LAYERS, 0, 500, 1};

  explicit BOARD(int64_t n) {
    job.set_layer(1, LT_CPU, 1);
    job.set_layer(2, LT_DRI, 0);
    const int64_t columns = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int64_t i = 0; i < n; ++i) {
      const int32_t x = static_cast<int32_t>(i % columns) * PITCH, y = static_cast<int32_t>(i / columns) * PITCH;
      contours.add_rect(x, y, x + SIDE, y + SIDE, static_cast<int32_t>(i) + 1);
      pads.push_back(&job.add_pad(1, PAD_DCODE, x + SIDE / 2, y + SIDE / 2, static_cast<int32_t>(i + 1) * 64));
      job.add_pad(2, HOLE_DCODE, x + SIDE / 2, y + SIDE / 2, NO_NET);
    }
  }

  // A fresh run with the caller's numbers back in place.
  void restart() {
    reset_run_state();
    for (size_t i = 0; i < pads.size(); ++i) {
      pads[i]->net = static_cast<int32_t>(i + 1) * 64;
      contours.polys[i].group->net = static_cast<int32_t>(i + 1) * 64;
    }
    copy_params(job.params());
    run.block = &block;
    run.dcodes = std::make_unique<TLK_DCODE_TABLE>();
    KRX_DCODE_DATA pad, tool;
    pad.index = PAD_DCODE;
    pad.kind = DCODE_APERTURE;
    tool.index = HOLE_DCODE;
    tool.kind = DCODE_PLATED;
    tool.shape = SHAPE_NC_TOOL;
    run.dcodes->put(pad, false);
    run.dcodes->put(tool, false);
    run.stack.build(run.params, block.options);
    prepare_drill_data();
  }
};

void BM_TakeLayerContours(benchmark::State& state) {
  BOARD board(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    board.restart();
    state.ResumeTiming();
    take_layer_contours(1, board.contours.data(), board.contours.count());
  }
  state.SetComplexityN(state.range(0));
  reset_run_state();
}
BENCHMARK(BM_TakeLayerContours)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity([](benchmark::IterationCount n) { return static_cast<double>(n) * std::sqrt(static_cast<double>(n)); })
    ->Unit(benchmark::kMillisecond);

void BM_ContourAt(benchmark::State& state) {
  BOARD board(state.range(0));
  KRX_POLY_TREE tree;
  tree.build(board.contours.data(), board.contours.count());
  size_t i = 0;
  for (auto _ : state) {
    const PAD_REC& pad = *board.pads[i++ % board.pads.size()];
    benchmark::DoNotOptimize(tree.contour_at(pad.x, pad.y));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ContourAt)->RangeMultiplier(10)->Range(1000, 100000)->Complexity([](benchmark::IterationCount n) {
  return std::sqrt(static_cast<double>(n));
});

void BM_JoinNets(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t first_non_plane = std::max(FIRST_SIGNAL_NET, n / 2);
  const int32_t count = first_non_plane + n / 2;
  std::mt19937 random(7);
  std::vector<std::array<int32_t, 3>> holes(static_cast<size_t>(n));
  for (auto& hole : holes)
    for (int32_t& net : hole) net = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(count - 1));
  std::vector<int32_t> map(static_cast<size_t>(count));
  std::vector<uint8_t> counts;
  std::vector<int32_t> survivors;
  for (auto _ : state) {
    for (int32_t v = 0; v < count; ++v) map[v] = v;
    counts.assign(static_cast<size_t>(count), 1);
    NET_TABLE table{map, counts};
    for (const auto& hole : holes) {
      survivors.clear();
      for (int32_t net : hole) survivors.push_back(table.survivor(net));
      std::sort(survivors.begin(), survivors.end());
      survivors.erase(std::unique(survivors.begin(), survivors.end()), survivors.end());
      table.join(survivors);
    }
    benchmark::DoNotOptimize(compact_nets(table, {true, first_non_plane, true}));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JoinNets)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMicrosecond);

struct PAD_STACKS {
  TEST_JOB job;
  std::vector<PAD_REC*> flashes;
  TLK_PARAM_BLOCK block{0, 0, 500, 1};

  explicit PAD_STACKS(int64_t n) {
    job.set_layer(1, LT_CPU, 1);
    job.set_layer(2, LT_CPL, 2);
    job.set_layer(3, LT_DRI, 0);
    std::mt19937 random(11);
    const auto side = static_cast<uint32_t>(std::sqrt(static_cast<double>(n)) * PITCH);
    auto coordinate = [&] { return static_cast<int32_t>(random() % side); };
    for (int64_t i = 0; i < n; ++i) {
      const int32_t x = coordinate(), y = coordinate(), net = static_cast<int32_t>(i + 1) * 64;
      flashes.push_back(&job.add_pad(3, HOLE_DCODE, x, y, net));
      for (int layer = 1; layer <= 2; ++layer) {
        flashes.push_back(&job.add_pad(layer, LARGE_PAD_DCODE, x, y, net));
        flashes.push_back(&job.add_pad(layer, PAD_DCODE, x, y, net));
        if (i % 2 == 0) flashes.push_back(&job.add_pad(layer, PAD_DCODE, coordinate(), coordinate(), net));
      }
    }
  }

  void restart() {
    reset_run_state();
    for (PAD_REC* flash : flashes) flash->net &= ~WALK_MARK_FLAG;
    copy_params(job.params());
    run.block = &block;
    run.dcodes = std::make_unique<TLK_DCODE_TABLE>();
    const struct {
      uint32_t index;
      int32_t kind;
      uint8_t shape;
      int32_t size;
    } dcodes[] = {{PAD_DCODE, DCODE_APERTURE, SHAPE_CIRCLE, 30},
                  {LARGE_PAD_DCODE, DCODE_APERTURE, SHAPE_CIRCLE, 60},
                  {HOLE_DCODE, DCODE_PLATED, SHAPE_NC_TOOL, 40}};
    for (const auto& d : dcodes) {
      KRX_DCODE_DATA data;
      data.index = static_cast<int32_t>(d.index);
      data.kind = d.kind;
      data.shape = d.shape;
      data.size_x = data.size_y = d.size;
      run.dcodes->put(data, false);
    }
    run.stack.build(run.params, block.options);
  }
};

void BM_CoveringPads(benchmark::State& state) {
  PAD_STACKS board(state.range(0));
  OUTER_PAD_ACTIONS marking_only;
  for (auto _ : state) {
    state.PauseTiming();
    board.restart();
    state.ResumeTiming();
    outer_pad_walk(WALK_MARK, marking_only);
  }
  state.SetComplexityN(state.range(0));
  reset_run_state();
}
BENCHMARK(BM_CoveringPads)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
