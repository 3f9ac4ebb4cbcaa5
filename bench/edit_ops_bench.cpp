// Editing operations of the selection.
// BM_SplitCrossings/4..256: a k x k grid of traces (k horizontal, k vertical, every pair crossing)
//   cut at their crossings: k^2 crossing points and 2k(k + 1) pieces; the sweep over boxes sorted by
//   x visits every crossing pair once, so the work grows as k^2 (linear in the output).
#include <benchmark/benchmark.h>

#include <vector>

#include "edit/contours_to_polygons.h"

namespace {

void BM_SplitCrossings(benchmark::State& state) {
  const int32_t k = static_cast<int32_t>(state.range(0));
  const int32_t step = 1000, length = (k + 1) * step;
  std::vector<int> records(2 * k);
  std::vector<SPLIT_PIECE> traces;
  for (int32_t i = 0; i < k; ++i) {
    const int32_t at = (i + 1) * step;
    traces.push_back({{nullptr, &records[2 * i]}, {0, at, length, at}});
    traces.push_back({{nullptr, &records[2 * i + 1]}, {at, 0, at, length}});
  }
  std::vector<SPLIT_PIECE> pieces;
  std::vector<DBP> cut;
  for (auto _ : state) {
    split_traces_at_crossings(traces, pieces, cut);
    benchmark::DoNotOptimize(pieces.data());
  }
  state.counters["pieces"] = static_cast<double>(pieces.size());
  state.SetComplexityN(static_cast<int64_t>(k) * k);
}
BENCHMARK(BM_SplitCrossings)->RangeMultiplier(4)->Range(4, 256)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
