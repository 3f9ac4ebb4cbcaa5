// Writing drill layers as an NC file. Expected growth: linear in N.
//   BM_WriteNC/N/dialect   N holes over four tools on a grid, plus N / 100 slots, written as
//                          Excellon (0) or Sieb & Meyer (2) with the tool table; N = 10^4 .. 10^6.
//   BM_WriteRout/N         N closed 0.1 x 0.05 inch routing paths of one tool at random places, cut outside
//                          (G41), written as Excellon: ordered nearest-next through the start
//                          quadtree, then G00 ... M15 ... M17 each; N = 10^3 .. 10^5, N log N.
// Each run writes a real file through the data-file layer into the benchmark's own folder and
// replaces it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "bench/bench_folder.h"
#include "formats/nc_writer.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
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

// Writes layer 1 as an NC file in the state's loop (N = range 0 items), then leaves a new job.
void export_layer_1(benchmark::State& state, const char* file_name) {
  BENCH_FOLDER folder;
  const std::string path = folder.path + "/" + file_name;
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

void BM_WriteNC(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  prepare(state.range(0));
  nc_output_options = NC_FORMAT();
  nc_output_options.dialect = static_cast<int8_t>(state.range(1));
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  nc_output_options.format = COORD_FORMAT{CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE, 2, 4};
  export_layer_1(state, "bench.drl");
}

BENCHMARK(BM_WriteNC)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// 0.1 x 0.05 inch rectangles at random places over a square that grows with N (one per 0.2 x 0.2
// inch; 63 inches wide at 10^5, written as metric 4.3), in random
// record order, so that the ordering has real work to do.
void prepare_rout(int64_t n) {
  clear_database(true, false);
  const NC_TOOL tool{3, 100000, TOOL_ROUT};
  nc_tool_table.set(tool);
  APERTURE_SHAPE shape;
  tool.to_shape(shape);
  set_dcode_shape(103, shape);
  std::mt19937 rng(5);
  const int32_t span = static_cast<int32_t>(std::sqrt(static_cast<double>(n)) * 200000);
  std::uniform_int_distribution<int32_t> coord(0, span);
  EL_BUCKET* bucket = find_or_create_bucket({0, 1, 1}, EL_PATH, 3);
  for (int64_t k = 0; k < n; ++k) {
    const int32_t x = coord(rng), y = coord(rng);
    lPOLY outline(lRECT{x, y, x + 100000, y + 50000});
    outline.set_orientation(true);
    pkPOLY_D* path = path_from_polygon(outline, 3, COMPENSATION_LEFT);
    path->next = bucket->first;
    bucket->first = path;
  }
}

void BM_WriteRout(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  prepare_rout(state.range(0));
  nc_output_options = NC_FORMAT();
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  nc_output_options.format = COORD_FORMAT{CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE | CF_METRIC, 4, 3};
  export_layer_1(state, "bench_rout.drl");
}

BENCHMARK(BM_WriteRout)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
