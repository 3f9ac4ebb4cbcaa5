// F-trace contours of one level (the tracer of F To Polygons and of the layer contour builder).
// BM_ContoursInSublayer/1000..100000: N squares of four F strokes on a grid, every fourth with a
//   stray stroke from a corner into the square (the smallest turn takes the stray first, so the
//   path meets a dead end and is taken back one stroke). Continuations are found in an ordered map
//   of stroke ends and each stroke enters a path once per start: N log N.
// BM_OpenContoursInSublayer/1000..100000: the same grid with one stroke end of every square moved
//   off its corner, so that every square stays open; the smallest open gap is the closest pair of
//   the free ends left, found by one sweep over them: N log N.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "edit/contours_to_polygons.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "utility/messages.h"

namespace {

void run_contours(benchmark::State& state, bool open_squares) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  clear_database(true, false);
  polygon_dcode(10, 1, 0);
  const uint32_t f = polygon_aperture_cache[0];
  const int64_t n = state.range(0);
  const int64_t row = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  find_or_create_bucket({0, 1, 1}, EL_TRACE, f);
  for (int64_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>(i % row) * 3000, y = static_cast<int32_t>(i / row) * 3000;
    add_trace_record(x, y, x + 1000, y);
    add_trace_record(x + 1000, y, x + 1000, y + 1000);
    add_trace_record(x + 1000, y + 1000, x, y + 1000);
    add_trace_record(x, y + 1000, x, y + (open_squares ? 30 : 0));
    if (!open_squares && i % 4 == 0) add_trace_record(x + 1000, y, x + 500, y + 500);
  }
  element_dbs[0].highest = 1;
  const SUBLAYER* level = element_dbs[0].layers[1].first;
  int32_t polygons = 0;
  for (auto _ : state) {
    POLYGROUP_LIST out;
    OPEN_GAP open;
    contours_in_sublayer(level, out, 0, false, 0, open, false, nullptr, nullptr);
    polygons = out.count();
    benchmark::DoNotOptimize(open.gap);
  }
  state.counters["polygons"] = polygons;
  state.SetComplexityN(n);
  clear_database(true, false);
}

void BM_ContoursInSublayer(benchmark::State& state) { run_contours(state, false); }
void BM_OpenContoursInSublayer(benchmark::State& state) { run_contours(state, true); }
BENCHMARK(BM_ContoursInSublayer)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_OpenContoursInSublayer)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
