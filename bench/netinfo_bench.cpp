// Mapping IPC-D-356 net information onto loaded copper.
// BM_MapNetInfo/1000..100000: n feature points on a grid and one pad on each of them (one layer);
// every pad's outline is looked up in the point quadtree: N log N.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "formats/ipc_netinfo.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nets.h"

namespace {

constexpr int32_t PITCH = 50000;  // 50 mil between pads of 20 mil

std::vector<UNET_EL> make_board(int64_t n) {
  clear_database(true, false);
  layer_attrs[1].cfg.type = 5;  // component-side copper
  layer_attrs[1].cfg.bnum = 1;
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 20000));
  const int64_t side = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  std::vector<UNET_EL> entries;
  entries.reserve(static_cast<size_t>(n));
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  for (int64_t i = 0; i < n; ++i) {
    UNET_EL e;
    e.x1 = e.x2 = static_cast<int32_t>(i % side) * PITCH;
    e.y1 = e.y2 = static_cast<int32_t>(i / side) * PITCH;
    e.net = static_cast<int32_t>(i % 1000);
    e.layer = 1;
    e.mapped_layer = 1;
    entries.push_back(e);
    add_pad_record(e.x1, e.y1);
  }
  element_dbs[0].update_highest();
  return entries;
}

void BM_MapNetInfo(benchmark::State& state) {
  const std::vector<UNET_EL> entries = make_board(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(map_net_info(entries, 1, 1));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_MapNetInfo)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
