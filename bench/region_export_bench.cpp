// Writing layers of regions as Extended Gerber: the hole batching, the dependency of islands on the
// holes around them and the region blocks.
//   BM_ExportSeparateRegions/N/strips   N separate square regions on a grid plus one region with a
//       hole: N = 10^4, 2.10^4, 4.10^4. Expected growth: N log N.
//   BM_ExportSplitPour/H/strips         one pour joined to H square holes by zero-width bridges, the
//       way split pours are written, read once through the import command: H = 10^2, 10^3, 10^4.
//       Expected growth: H log H.
// strips 0 writes holes as clear levels, 1 cuts them open. Each run writes a real file through the
// data-file layer into a private folder and replaces it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/bench_folder.h"
#include "formats/export_driver.h"
#include "formats/import_dispatcher.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "utility/messages.h"

namespace {

BENCH_FOLDER& folder() {
  static BENCH_FOLDER f;
  return f;
}

void add_polygon(std::vector<std::vector<lPOINT>> outlines) {
  lPOLY* chain = nullptr;
  lPOLY** tail = &chain;
  for (const auto& o : outlines) {
    *tail = make_poly(o);
    tail = &(*tail)->next;
  }
  current_el_handle.layer = 1;
  current_el_handle.ordinal = 1;
  target_database = 0;
  add_polygon_element(new_polygroup(chain, NO_NET), nullptr);
  target_database = 2;
}

std::vector<lPOINT> square(int32_t x, int32_t y, int32_t side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// N squares of 0.5 mm on a 1 mm grid, and beside them one square with a square hole.
void prepare_separate_regions(int64_t n) {
  clear_database(true, false);
  const int64_t columns = 200;
  for (int64_t i = 0; i < n; ++i)
    add_polygon(
        {square(static_cast<int32_t>(i % columns) * 100000, static_cast<int32_t>(i / columns) * 100000, 50000)});
  const int32_t x = static_cast<int32_t>(columns + 10) * 100000;
  add_polygon({square(x, 0, 3000000), square(x + 1000000, 1000000, 1000000)});
}

// Gerber text of one region: a frame with H square holes on a grid, each joined to the bottom edge of
// the frame by a bridge that goes up and comes back on the same line.
std::string split_pour_text(int64_t holes) {
  const int64_t columns = 100, rows = (holes + columns - 1) / columns;
  const int64_t pitch = 1000000, side = 500000;
  const int64_t width = columns * pitch + pitch, height = rows * pitch + pitch;
  std::string text = "%FSLAX36Y36*%\n%MOMM*%\n%LPD*%\nG36*\nX0Y0D02*\n";
  char line[120];
  int64_t k = 0;
  for (int64_t c = 0; c < columns && k < holes; ++c) {
    const int64_t x = pitch + c * pitch;
    std::snprintf(line, sizeof line, "X%lldY0D01*\n", static_cast<long long>(x));
    text += line;
    // Up the bridge, round every hole of this column clockwise, and back down the same line.
    for (int64_t r = 0; r < rows && k < holes; ++r, ++k) {
      const int64_t y = pitch + r * pitch;
      std::snprintf(line, sizeof line, "X%lldY%lldD01*\nY%lldD01*\nX%lldD01*\nY%lldD01*\nX%lldD01*\n",
                    static_cast<long long>(x), static_cast<long long>(y), static_cast<long long>(y + side),
                    static_cast<long long>(x + side), static_cast<long long>(y), static_cast<long long>(x));
      text += line;
    }
    std::snprintf(line, sizeof line, "X%lldY0D01*\n", static_cast<long long>(x));
    text += line;
  }
  std::snprintf(line, sizeof line, "X%lldY0D01*\nY%lldD01*\nX0D01*\nY0D01*\nG37*\nM02*\n",
                static_cast<long long>(width), static_cast<long long>(height));
  text += line;
  return text;
}

// Read through the import command, so the job holds what a user's import leaves: the pour as one
// outline with its holes.
bool prepare_split_pour(int64_t holes) {
  clear_database(true, false);
  const std::string path = folder().path + "/split-pour-" + std::to_string(holes) + ".gbr";
  std::ofstream(path, std::ios::binary) << split_pour_text(holes);
  CFile_List list;
  list.names = {path};
  return import_file_list_guessed(list);
}

void run_export(benchmark::State& state, int64_t items) {
  layer_attrs[1].cfg.state |= LAYER_MARKED;
  export_settings.rs274x_options(0) = 0;
  export_settings.export_options() = EXPORT_TWO_DIGITS | EXPORT_LINE_ENDS | (state.range(1) ? EXPORT_STRIPS : 0);
  const std::string path = folder().path + "/regions.gbr";
  for (auto _ : state) {
    if (!export_files(path, EXPORT_EXTENDED)) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * items);
  std::remove(path.c_str());
  layer_attrs[1].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
  clear_database(true, false);
}

void BM_ExportSeparateRegions(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  prepare_separate_regions(state.range(0));
  run_export(state, state.range(0));
}

void BM_ExportSplitPour(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  if (!prepare_split_pour(state.range(0))) {
    state.SkipWithError("the generated split pour did not read");
    for (auto _ : state) {}
    return;
  }
  run_export(state, state.range(0));
}

}  // namespace

BENCHMARK(BM_ExportSeparateRegions)
    ->ArgsProduct({{10000, 20000, 40000}, {0, 1}})
    ->ArgNames({"regions", "strips"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSplitPour)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->ArgNames({"holes", "strips"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
