// Stroke text. Expected growth: linear in N.
//   BM_StrokeText/N        N text blocks of 16 characters (a file font, turned 30 degrees) made in one
//                          layer and stroked into their groups
//   BM_StrokeDotText/N     the same in the built-in 5X7 dot font (one flash per dot)
//   BM_TextExtent/N        the extents of N such texts (the measuring pass of insertion and labels)
// N = 100 .. 10000 text blocks.

#include <benchmark/benchmark.h>

#include <string>

#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/stroke_text.h"

namespace {

TEXT_SPEC bench_spec(const char* font, int64_t i) {
  TEXT_SPEC s;
  s.font = font;
  s.text = "R" + std::to_string(100000 + i) + " Net_GND-7";
  s.height = 60000;
  s.angle = 30;
  s.spacing_x = 5000;
  s.origin_x = static_cast<int32_t>(i % 100) * 1000000;
  s.origin_y = static_cast<int32_t>(i / 100) * 100000;
  return s;
}

void stroke_blocks(benchmark::State& state, const char* font) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 4000));
  const uint32_t aperture = dcode_index(10);
  for (auto _ : state) {
    BUCKET_HEAD* level = target_sublayer(0, 1, 1);
    for (int64_t i = 0; i < state.range(0); ++i) {
      TEXT_BLOCK* t = make_text_group(level, aperture);
      t->spec = bench_spec(font, i);
      if (!t->stroke()) state.SkipWithError("the font did not load");
    }
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

void BM_StrokeText(benchmark::State& state) { stroke_blocks(state, "Roman (Hershey)"); }
BENCHMARK(BM_StrokeText)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

void BM_StrokeDotText(benchmark::State& state) { stroke_blocks(state, "5X7"); }
BENCHMARK(BM_StrokeDotText)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

void BM_TextExtent(benchmark::State& state) {
  for (auto _ : state) {
    lRECT box;
    for (int64_t i = 0; i < state.range(0); ++i) {
      text_extent(box, bench_spec("ODB Standard", i));
      benchmark::DoNotOptimize(box);
    }
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextExtent)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
