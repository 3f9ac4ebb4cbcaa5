// The whole netlist extraction of a job as the program runs it: regions of every board layer built
// and numbered, elements numbered, the engine's passes.
// BM_ExtractNets/1000..100000: n pads on a regular grid on each of two signal layers (top, bottom),
// two plane layers covering the board, one plated hole through every pad: 4 layers, 5n elements.
// Expected growth N log N (the region builds and the point queries of the element numbering).
// BM_ExtractTenLayerBoard/1000..16000: the generated 10-layer board (platform/pellworth/tests/
// generated_board.h): N traces with their pads on each of six signal layers with pours, two positive
// and two negative planes with clearances and thermals, vias at every fourth trace and non-plated
// holes in plane clearances. Expected growth N log N, as above.
// BM_PrepareBoardLayers/1000..100000: the same board with an engine that accepts everything and does
// nothing: the host's share (regions built and numbered, elements numbered); N log N. Its executed
// instructions grow linearly (about 129 M at 1000, 1.34 G at 10000 under callgrind); the time grows
// faster because the outlines and their edge caches outgrow the processor caches.
// BM_PrepareHeavyMacroBlock/C: the host's share (as above) for a top copper layer holding one flash
// of a macro of 1000 circles in a step-and-repeat block of C copies that overlap their neighbours:
// C = 10 .. 1000 makes 10,000 .. 1,000,000 element outlines, up to the outline builds' bound, growing
// N log N; C = 2000 lies beyond it and is refused after the count alone (counter extracted = 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/netlist_extraction.h"
#include "analysis/trellick_library.h"
#include "bench/bench_jobs.h"
#include "geometry/polygon_group.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "platform/pellworth/tests/generated_board.h"
#include "utility/messages.h"

namespace {

constexpr int32_t PITCH = 10000;

void build_board(int64_t n) {
  clear_database(true, false);
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_GD1};
  layer_attrs[3].cfg = {LAYER_VISIBLE, 3, LAYER_TYPE_PW1};
  layer_attrs[4].cfg = {LAYER_VISIBLE, 4, LAYER_TYPE_CPL};
  layer_attrs[5].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_DRI};
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 6000));
  nc_tool_table.size[1] = 3000;
  nc_tool_table.type[1] = TOOL_PLATED;
  APERTURE_SHAPE tool(SHAPE_NC_TOOL, 3000);
  tool.second_size = 1;
  set_dcode_shape(20, tool);
  const int64_t columns = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  const int32_t side = static_cast<int32_t>(columns) * PITCH;
  for (int plane = 2; plane <= 3; ++plane) {
    find_or_create_bucket({0, plane, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* g = new lPOLYGROUP(lPOLY(lRECT{-PITCH, -PITCH, side, side}));
    add_polygon_record(g);
  }
  for (int64_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>(i % columns) * PITCH, y = static_cast<int32_t>(i / columns) * PITCH;
    for (int layer : {1, 4}) {
      find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(10));
      add_pad_record(x, y);
    }
    find_or_create_bucket({0, 5, 1}, EL_PAD, dcode_index(20));
    add_pad_record(x, y);
  }
  netlist_drill_layer = 5;
}

void BM_ExtractNets(benchmark::State& state) {
  std::string error;
  auto library = TRELLICK_LIBRARY::open(trellick_library_path(), error);
  if (!library) {
    state.SkipWithError(error.c_str());
    return;
  }
  build_board(state.range(0));
  for (auto _ : state) {
    NETLIST_EXTRACTOR extractor(library->api(), 0);
    extractor.set_title("/tmp/bench_extract_nets");
    benchmark::DoNotOptimize(extractor.extract(true, false));
  }
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_ExtractNets)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ExtractTenLayerBoard(benchmark::State& state) {
  std::string error;
  auto library = TRELLICK_LIBRARY::open(trellick_library_path(), error);
  if (!library) {
    state.SkipWithError(error.c_str());
    return;
  }
  generated_board::build(state.range(0), generated_board::TEN_LAYERS);
  netlist_drill_layer = generated_board::TEN_LAYERS.drill;
  for (auto _ : state) {
    NETLIST_EXTRACTOR extractor(library->api(), 0);
    extractor.set_title("/tmp/bench_extract_ten_layers");
    benchmark::DoNotOptimize(extractor.extract(true, false));
  }
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_ExtractTenLayerBoard)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

// An engine that takes every call and does nothing: what is left is the host's own work.
TRELLICK_API host_only_api() {
  TRELLICK_API a;
  a.init = [](KRX_APP_PARAMS*, TLK_PARAM_BLOCK*) { return 0; };
  a.start = [](KRX_APP_PARAMS*, TLK_PARAM_BLOCK*) { return 0; };
  a.put_dcode_data = [](const KRX_DCODE_DATA* d) { return free_polygroup_list(d->outline), 0; };
  a.put_NC_data = [](const NC_TOOL_TABLE*) {};
  a.ready_for_board_data = [] { return 0; };
  a.build_layer_data = [](int, pkPOLY*, int) { return 0; };
  a.extract_nets = [](KRX_APP_PARAMS*) { return 0; };
  a.progress_message = [](const char*) { return true; };
  a.export_net_list = [] { return 0; };
  return a;
}

void BM_PrepareBoardLayers(benchmark::State& state) {
  build_board(state.range(0));
  const TRELLICK_API api = host_only_api();
  for (auto _ : state) {
    NETLIST_EXTRACTOR extractor(api, 0);
    benchmark::DoNotOptimize(extractor.extract(true, false));
  }
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_PrepareBoardLayers)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_PrepareHeavyMacroBlock(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  clear_database(true, false);
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  const int64_t copies = state.range(0);
  add_heavy_macro_block(copies);
  netlist_drill_layer = 0;
  const TRELLICK_API api = host_only_api();
  bool extracted = false;
  for (auto _ : state) {
    NETLIST_EXTRACTOR extractor(api, 0);
    extracted = extractor.extract(true, false);
  }
  state.counters["outlines"] = static_cast<double>(copies * 1000);
  state.counters["extracted"] = extracted;
  clear_database(true, false);
}
BENCHMARK(BM_PrepareHeavyMacroBlock)->Arg(10)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
