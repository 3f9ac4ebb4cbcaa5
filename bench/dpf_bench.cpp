// Writing one layer as a DPF file and as a geometry file. Expected growth: linear in N.
//   BM_WriteDpf/N       N elements: a third pads, a third traces joined in chains of ten, a third
//                       polygons of four vertices; netlist on, every element on a net
//   BM_GeometryFile/N   the same N elements listed in the geometry file
// N = 10^4 .. 10^6. Each run writes a real file into a private folder and replaces it.
//   BM_WriteDpfTurnedTexts/N   N text blocks of eight characters turned by 30 degrees, each
//                              stroked again upright for its record; N = 10^2 .. 10^4, linear.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_folder.h"
#include "formats/dpf_writer.h"
#include "formats/export_driver.h"
#include "formats/geometry_file.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nets.h"
#include "model/poly_ops.h"
#include "model/stroke_text.h"
#include "utility/messages.h"

namespace {

std::string bench_path(const char* name) {
  static BENCH_FOLDER folder;
  return folder.path + "/" + name;
}

void prepare(int64_t n) {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  const int64_t per_kind = n / 3;
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  for (int64_t i = 0; i < per_kind; ++i) {
    add_pad_record(static_cast<int32_t>((i % 1000) * 5000), static_cast<int32_t>((i / 1000) * 5000));
    static_cast<PAD_REC*>(current_element.record)->net = net_word_of(static_cast<int32_t>(i % 500));
  }
  find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(10));
  for (int64_t i = 0; i < per_kind; ++i) {
    const int32_t x = static_cast<int32_t>((i % 10) * 5000), y = static_cast<int32_t>((i / 10) * 5000);
    add_trace_record(x + 5000, y, x, y);
  }
  current_el_handle.layer = 1;
  current_el_handle.ordinal = 1;
  target_database = 0;
  for (int64_t i = n - 2 * per_kind; i > 0; --i) {
    const int32_t x = static_cast<int32_t>((i % 1000) * 5000), y = static_cast<int32_t>((i / 1000) * 5000);
    add_polygon_element(
        new_polygroup(make_poly({{x, y}, {x + 3000, y}, {x + 3000, y + 3000}, {x, y + 3000}}), net_word_of(-4)),
        nullptr);
  }
  target_database = 2;
  layer_attrs[1].cfg.state |= LAYER_MARKED;
}

void BM_WriteDpf(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  prepare(state.range(0));
  dpf_options.dpf_flags = DPF_NETLIST;
  const std::string path = bench_path("board.dpf");
  for (auto _ : state) {
    if (!export_files(path, EXPORT_DPF)) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  std::remove(path.c_str());
  dpf_options = DPF_OPTIONS();
  clear_database(true, false);
}

void BM_GeometryFile(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  prepare(state.range(0));
  const std::string path = bench_path("geometry.txt");
  for (auto _ : state) {
    if (!write_geometry_file(LAYER_SET(true), path, true)) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  std::remove(path.c_str());
  clear_database(true, false);
}

void BM_WriteDpfTurnedTexts(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  for (int64_t i = 0; i < state.range(0); ++i) {
    TEXT_BLOCK* text = make_text_group(target_sublayer(0, 1, 1), dcode_index(10));
    text->spec.text = "R" + std::to_string(1000000 + i);
    text->spec.font = "Roman (Hershey)";
    text->spec.height = 100000;
    text->spec.angle = 30;
    text->spec.origin_x = static_cast<int32_t>((i % 100) * 1000000);
    text->spec.origin_y = static_cast<int32_t>((i / 100) * 200000);
    if (!text->stroke()) {
      state.SkipWithError("no font");
      return;
    }
  }
  layer_attrs[1].cfg.state |= LAYER_MARKED;
  const std::string path = bench_path("texts.dpf");
  for (auto _ : state) {
    if (!export_files(path, EXPORT_DPF)) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  std::remove(path.c_str());
  clear_database(true, false);
}

}  // namespace

BENCHMARK(BM_WriteDpfTurnedTexts)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_WriteDpf)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_GeometryFile)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
