// The cancel poll sits in the inner loops of readers, writers and polygon operations: it must cost
// well under a microsecond. Expected: constant per call, independent of the loop length.
//   BM_CheckUserCancel          one poll with no key pending
//   BM_ThrottledProgress/N      N throttled notes under a status-line reporter (linear in N)

#include <benchmark/benchmark.h>

#include "utility/progress.h"

static void BM_CheckUserCancel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(check_user_cancel());
}
BENCHMARK(BM_CheckUserCancel);

static void BM_ThrottledProgress(benchmark::State& state) {
  PROGRESS_REPORTER reporter(progress_to_status_line);
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) progress_count_throttled(static_cast<int>(i));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ThrottledProgress)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
