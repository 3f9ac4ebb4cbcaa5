// Writing one layer as Extended Gerber. Expected growth: linear in N.
//   BM_ExportFlashes/N   N flashes of one aperture on a grid
//   BM_ExportTraces/N    N traces of one aperture, each joined to the next (no moves between)
// N = 1000 .. 1000000. Each run writes a real file through the data-file layer into the system's
// temporary folder and replaces it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/export_driver.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "utility/messages.h"

namespace {

void prepare(int64_t n, bool traces) {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  find_or_create_bucket({0, 1, 1}, traces ? EL_TRACE : EL_PAD, dcode_index(10));
  for (int64_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>((i % 1000) * 5000), y = static_cast<int32_t>((i / 1000) * 5000);
    if (traces) add_trace_record(x, y, x + 5000, y);
    else add_pad_record(x, y);
  }
  layer_attrs[1].cfg.state |= LAYER_MARKED;
  export_settings.rs274x_options[0] = 0;
  export_settings.export_options = EXPORT_TWO_DIGITS | EXPORT_LINE_ENDS;
}

void run_export(benchmark::State& state, bool traces) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  prepare(state.range(0), traces);
  const std::string path = (std::filesystem::temp_directory_path() / "lumora-export-bench.gbr").string();
  for (auto _ : state) {
    if (!export_files(path, EXPORT_EXTENDED)) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::remove(path.c_str());
  clear_database(true, false);
}

void BM_ExportFlashes(benchmark::State& state) { run_export(state, false); }
void BM_ExportTraces(benchmark::State& state) { run_export(state, true); }

}  // namespace

BENCHMARK(BM_ExportFlashes)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportTraces)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
