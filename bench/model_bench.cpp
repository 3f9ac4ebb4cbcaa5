// The job model's hot paths. Expected growth: linear in N for every benchmark below.
//   BM_AddFlashes/N        N flashes added to one bucket the way a reader flushes a D code
//   BM_AddTraces/N         N traces, the same way
//   BM_InsertElements/N    N flashes inserted through the element handle (bucket found per element)
//   BM_WalkElements/N      one expanding walk over N stored flashes
//   BM_CommitElements/N    N staged flashes on 8 layers committed into the unselected table
//   BM_FindOrMakeDcode/N   one find-or-generate search through a table of N D codes
// N = 1000 .. 1000000 (100 .. 9900 for the D-code search: the table holds at most 9996 D codes).
// The adders' largest sizes include the first touch of fresh record memory (page faults), which
// dominates on machines where faults are dear.

#include <benchmark/benchmark.h>

#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/walks.h"

namespace {

uint32_t bench_aperture() {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  return dcode_index(10);
}

void add_flashes(int64_t n, int db, int layers) {
  uint32_t ap = bench_aperture();
  for (int64_t i = 0; i < n; ++i) {
    if (i % (n / layers + 1) == 0) find_or_create_bucket({db, static_cast<int>(1 + i % layers), 1}, EL_PAD, ap);
    add_pad_record(static_cast<int32_t>(i), static_cast<int32_t>(i & 1023));
  }
}

void BM_AddFlashes(benchmark::State& state) {
  for (auto _ : state) {
    add_flashes(state.range(0), 2, 1);
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddFlashes)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_AddTraces(benchmark::State& state) {
  for (auto _ : state) {
    find_or_create_bucket({2, 1, 1}, EL_TRACE, bench_aperture());
    for (int64_t i = 0; i < state.range(0); ++i)
      add_trace_record(static_cast<int32_t>(i), 0, static_cast<int32_t>(i), 1000);
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddTraces)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_InsertElements(benchmark::State& state) {
  for (auto _ : state) {
    EL_HANDLE h(EL_PAD);
    h.aperture = bench_aperture();
    h.layer = 1;
    target_database = 2;
    for (int64_t i = 0; i < state.range(0); ++i) {
      h.x1 = static_cast<int32_t>(i);
      insert_element(h, true);
    }
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InsertElements)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_WalkElements(benchmark::State& state) {
  add_flashes(state.range(0), 0, 1);
  int64_t sum = 0;
  for (auto _ : state) {
    walk_layer_elements(
        element_dbs[0].layers[1], nullptr,
        [](void* s) {
          *static_cast<int64_t*>(s) += static_cast<PAD_REC*>(current_element.record)->x;
          return true;
        },
        &sum, true);
  }
  benchmark::DoNotOptimize(sum);
  clear_database(true, false);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WalkElements)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_CommitElements(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    add_flashes(state.range(0) / 2, 0, 8);
    add_flashes(state.range(0) / 2, 2, 8);
    state.ResumeTiming();
    benchmark::DoNotOptimize(commit_new_elements_quiet(false, true));
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CommitElements)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_FindOrMakeDcode(benchmark::State& state) {
  for (int64_t i = 0; i < state.range(0); ++i)
    find_or_make_dcode(APERTURE_SHAPE(SHAPE_ROUND, static_cast<int32_t>(1000 + 10 * i)), 3, 10, 0, 0, true);
  // The last one made: the search compares every D code before it finds it.
  APERTURE_SHAPE last(SHAPE_ROUND, static_cast<int32_t>(1000 + 10 * (state.range(0) - 1)));
  for (auto _ : state) benchmark::DoNotOptimize(find_or_make_dcode(last, 3, 10, 0, 0, true));
  clear_database(true, false);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindOrMakeDcode)->RangeMultiplier(10)->Range(100, 9900)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
