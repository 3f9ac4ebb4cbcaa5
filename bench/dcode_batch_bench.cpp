// Batch operations of the D-code table.
// BM_UniqueShapes/100..10000: the merge scan over N distinct round apertures (the table holds at most
//   D10..D9999, so the largest run has 9990): every aperture is compared with every later one, as the
//   operation scans, so N^2 / 2 shape comparisons; expected N^2.
// BM_TranscodeRange/100000..1000000: N pads spread over ten used D codes, all transcoded to a range:
//   one walk per source D code over the layer's buckets, each record re-filed once; expected N.
// BM_ReplaceWithPrimitives/100000..1000000: N / 2 pads of a custom aperture of a circle and a
//   rectangle replaced by N elements; expected N.
// BM_BuildShapeFromElements/10000..1000000: N round pads and N traces inside the frame collected
//   into one custom shape of 2N primitives; expected N.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "edit/custom_aperture_build.h"
#include "edit/dcode_batch.h"
#include "edit/dcode_primitives.h"
#include "edit/edit_engine.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/undo.h"
#include "utility/messages.h"

namespace {

void BM_UniqueShapes(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  const int n = static_cast<int>(std::min<int64_t>(state.range(0), 9990));
  for (auto _ : state) {
    state.PauseTiming();
    clear_database(true, false);
    for (int i = 0; i < n; ++i) set_dcode_shape(10 + i, APERTURE_SHAPE(SHAPE_ROUND, 100 + 7 * i));
    state.ResumeTiming();
    benchmark::DoNotOptimize(merge_similar_shapes(0, 3));
  }
  clear_database(true, false);
  state.SetComplexityN(n);
}
BENCHMARK(BM_UniqueShapes)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_TranscodeRange(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  const int64_t n = state.range(0);
  std::vector<int32_t> sources;
  for (int32_t d = 10; d < 20; ++d) sources.push_back(d);
  for (auto _ : state) {
    state.PauseTiming();
    clear_database(true, false);
    for (int32_t d : sources) {
      set_dcode_shape(d, APERTURE_SHAPE(SHAPE_ROUND, 100 * d));
      find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(d));
      for (int64_t i = 0; i < n / 10; ++i) add_pad_record(static_cast<int32_t>(i * 1000), d * 1000);
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(transcode_to_range(sources, {100, 199}, 0));
    state.PauseTiming();
    undo_clear();
    state.ResumeTiming();
  }
  clear_database(true, false);
  state.SetComplexityN(n);
}
BENCHMARK(BM_TranscodeRange)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ReplaceWithPrimitives(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    clear_database(true, false);
    PRIM_LIST_BUILDER builder("P", 2);
    PRIMITIVE c;
    c.type = PRIM_CIRCLE, c.width = 2000, c.x1 = 500;
    builder.append(c);
    PRIMITIVE r;
    r.type = PRIM_RECT, r.width = 3000, r.height = 1000, r.x1 = -1000;
    builder.append(r);
    APERTURE_SHAPE custom;
    set_custom_from_builder(builder, custom);
    set_dcode_shape(10, custom);
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
    for (int64_t i = 0; i < n / 2; ++i)
      add_pad_record(static_cast<int32_t>(i % 1000) * 10000, static_cast<int32_t>(i / 1000) * 10000);
    state.ResumeTiming();
    PRIMITIVE_COUNTS counts;
    benchmark::DoNotOptimize(replace_pads_with_primitives({10}, counts));
    state.PauseTiming();
    undo_clear();
    state.ResumeTiming();
  }
  clear_database(true, false);
  state.SetComplexityN(n);
}
BENCHMARK(BM_ReplaceWithPrimitives)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_BuildShapeFromElements(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  const int64_t n = state.range(0);
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 2000));
  set_dcode_shape(11, APERTURE_SHAPE(SHAPE_SQUARE, 500));
  for (int64_t i = 0; i < n; ++i) {
    const auto x = static_cast<int32_t>(i % 1000) * 10000, y = static_cast<int32_t>(i / 1000) * 10000;
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
    add_pad_record(x, y);
    find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(11));
    add_trace_record(x + 3000, y, x + 6000, y);
  }
  for (auto _ : state) {
    APERTURE_SHAPE shape;
    benchmark::DoNotOptimize(build_custom_from_elements(shape, false));
  }
  clear_database(true, false);
  state.SetComplexityN(n);
}
BENCHMARK(BM_BuildShapeFromElements)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
