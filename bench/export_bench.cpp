// Writing one layer as Extended Gerber. Expected growth: linear in N.
//   BM_ExportFlashes/N   N flashes of one aperture on a grid
//   BM_ExportTraces/N    N traces of one aperture, each joined to the next (no moves between)
// N = 1000 .. 1000000.
//   BM_ExportCustomApertures/N   N custom apertures (a ring, two lines, a triangle and a round
//   contour whose arc edges become chords), one flash each: N = 10 .. 1000 macro definitions.
// Each run writes a real file through the data-file layer into a private folder and replaces it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_folder.h"
#include "formats/export_driver.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "utility/messages.h"

namespace {

std::string export_path() {
  static BENCH_FOLDER folder;
  return folder.path + "/export.gbr";
}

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
  export_settings.rs274x_options(0) = 0;
  export_settings.export_options() = EXPORT_TWO_DIGITS | EXPORT_LINE_ENDS;
}

void run_export(benchmark::State& state, bool traces) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  prepare(state.range(0), traces);
  const std::string path = export_path();
  for (auto _ : state) {
    if (!export_files(path, EXPORT_EXTENDED)) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::remove(path.c_str());
  clear_database(true, false);
}

// N different custom apertures, each flashed once.
void prepare_custom(int64_t n) {
  clear_database(true, false);
  for (int64_t i = 0; i < n; ++i) {
    const int32_t k = static_cast<int32_t>(i);
    PRIM_LIST_BUILDER b("BENCH", 2);
    PRIMITIVE p;
    p.type = PRIM_RING, p.width = 40000 + k, p.height = 20000;
    b.append(p);
    p = PRIMITIVE();
    p.type = PRIM_LINE_ROUND, p.width = 5000, p.x1 = -30000, p.y1 = 10000, p.x2 = 30000, p.y2 = 25000;
    b.append(p);
    p.type = PRIM_LINE_SQUARE, p.polarity = 0, p.y1 = -10000;
    b.append(p);
    p = PRIMITIVE();
    p.type = PRIM_POLYGON, p.points = {{0, -40000}, {20000, -30000}, {-20000, -30000}};
    b.append(p);
    p = PRIMITIVE();
    p.type = PRIM_CONTOURS, p.contours = new_polygroup(new lPOLY(50000, 0, 20000), NO_NET);
    b.append(p);
    APERTURE_SHAPE s;
    set_custom_from_builder(b, s);
    set_dcode_shape(10 + k, s);
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10 + k));
    add_pad_record(k * 100000, 0);
  }
  layer_attrs[1].cfg.state |= LAYER_MARKED;
  export_settings.rs274x_options(0) = 0;
  export_settings.export_options() = EXPORT_TWO_DIGITS | EXPORT_LINE_ENDS;
}

void BM_ExportCustomApertures(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  prepare_custom(state.range(0));
  const std::string path = export_path();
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
BENCHMARK(BM_ExportCustomApertures)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
