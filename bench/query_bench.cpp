// Benchmarks of the query commands.
//
// BM_GetDrillInfo/10000..1000000: "GetDrillInfo, All" through the automation link on a drill layer of
// N holes of 16 NC tools, a quarter of them inside a 2 x 2 step-and-repeat block. Expected growth
// linear (one walk over the records, the tool table written once).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "analysis/automation.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/nc_tools.h"

namespace {

constexpr int TOOLS = 16;

void build_drill_layer(int64_t holes) {
  for (int tool = 1; tool <= TOOLS; ++tool) {
    nc_tool_table.size[tool] = static_cast<uint32_t>(10000 + 1000 * tool);
    nc_tool_table.type[tool] = TOOL_PLATED;
    APERTURE_SHAPE shape(SHAPE_NC_TOOL, 10000 + 1000 * tool);
    shape.second_size = tool;
    set_dcode_shape(100 + tool, shape);
  }
  const int64_t repeated = holes / 4;
  for (int64_t i = 0; i < holes; ++i) {
    if (i == holes - repeated) insert_sr_stack.push({2, 2, 50000000, 50000000, 0});
    const int tool = 1 + static_cast<int>(i % TOOLS);
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(100 + tool));
    add_pad_record(static_cast<int32_t>((i % 1000) * 40000), static_cast<int32_t>((i / 1000) * 40000));
  }
  insert_sr_stack.clear();
}

void BM_GetDrillInfo(benchmark::State& state) {
  build_drill_layer(state.range(0));
  QUOTE_DATA link;
  for (auto _ : state) {
    DFM_RESPONSE r;
    r.command = "GetDrillInfo, All";
    link.process_cmd(&r);
    if (r.status != 0) state.SkipWithError("GetDrillInfo failed");
    benchmark::DoNotOptimize(r.result);
  }
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
  nc_tool_table.reset();
}
BENCHMARK(BM_GetDrillInfo)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
