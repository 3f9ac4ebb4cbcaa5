// Writing drill layers as an NC file. Expected growth: linear in N.
//   BM_WriteNC/N/dialect   N holes over four tools on a grid, plus N / 100 slots, written as
//                          Excellon (0) or Sieb & Meyer (2) with the tool table; N = 10^4 .. 10^6.
// Each run writes a real file through the data-file layer into the benchmark's own folder and
// replaces it.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_folder.h"
#include "formats/nc_writer.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/nc_tools.h"
#include "utility/messages.h"

namespace {

constexpr int TOOLS = 4;

void prepare(int64_t n) {
  clear_database(true, false);
  for (int t = 0; t < TOOLS; ++t) {
    const NC_TOOL tool{t + 1, 30000 + 10000 * t, TOOL_PLATED};
    nc_tool_table.set(tool);
    APERTURE_SHAPE shape;
    tool.to_shape(shape);
    set_dcode_shape(100 + t, shape);
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(100 + t));
    for (int64_t i = t; i < n; i += TOOLS)
      add_pad_record(static_cast<int32_t>((i % 1000) * 5000), static_cast<int32_t>((i / 1000) * 5000));
  }
  find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(100));
  for (int64_t i = 0; i < n / 100; ++i) {
    const int32_t y = static_cast<int32_t>(i * 5000) + 2500;
    add_trace_record(0, y, 20000, y);
  }
}

void BM_WriteNC(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  prepare(state.range(0));
  nc_output_options = NC_FORMAT();
  nc_output_options.dialect = static_cast<int8_t>(state.range(1));
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  nc_output_options.format = COORD_FORMAT{CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE, 2, 4};
  BENCH_FOLDER folder;
  const std::string path = folder.path + "/bench.drl";
  LAYER_SET set;
  set.set(1, true);
  for (auto _ : state) {
    if (!export_nc_file(path, set)) state.SkipWithError("NC export failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
  nc_output_options = NC_FORMAT();
}

BENCHMARK(BM_WriteNC)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
