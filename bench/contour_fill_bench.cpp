// Stroke fill of nested contours (the plotter reader's filled polygons).
//   BM_StrokeFill/R/K   K concentric squares (outline, hole, island, ...) filled at a pitch that gives
//                       R scan lines; each line crosses 2K edges. Expected growth: linear in R x K.
// R = 100 .. 10000, K = 2 .. 64. The contours are rebuilt and the job cleared outside the timing.

#include <benchmark/benchmark.h>

#include "geometry/polygon_tracer.h"
#include "model/commit.h"
#include "model/contour_fill.h"
#include "model/dcode_table.h"
#include "model/element_db.h"

namespace {

constexpr int32_t SIZE = 10000000;

void push_squares(int k) {
  const int32_t step = SIZE / (2 * k + 2);
  for (int i = 0; i < k; ++i) {
    const int32_t lo = i * step, hi = SIZE - i * step;
    vertex_list.reset();
    for (lPOINT p : {lPOINT{lo, lo}, lPOINT{hi, lo}, lPOINT{hi, hi}, lPOINT{lo, hi}}) vertex_list.add_point(p);
    finish_vertex_list_contour();
  }
}

void BM_StrokeFill(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const int k = static_cast<int>(state.range(1));
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  current_reader_dcode = 10;
  const int32_t pitch = static_cast<int32_t>(SIZE / rows);
  for (auto _ : state) {
    state.PauseTiming();
    push_squares(k);
    state.ResumeTiming();
    run_polygon_tracing(11, 16, 0, pitch);
    state.PauseTiming();
    run_polygon_tracing(100, 0, 0, 0);
    clear_database(true, false);
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows * 2 * k);
}
BENCHMARK(BM_StrokeFill)->ArgsProduct({{100, 1000, 10000}, {2, 8, 64}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
