// Renumbering NC tools.
//   BM_TranscodeTools/1000..1000000: N routing paths on one layer spread over 200 used tools of
//     distinct sizes; each run renumbers every tool (the size order reversed each time), which moves
//     every path bucket and renumbers every path; expected growth N (the tool table itself is fixed).
#include <benchmark/benchmark.h>

#include "edit/nc_tools_setup.h"
#include "model/element_db.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "utility/messages.h"

namespace {

constexpr int USED_TOOLS = 200;

void BM_TranscodeTools(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MESSAGES_MODE_SCOPE quiet(MESSAGES_BATCH);
  for (int t = 1; t <= USED_TOOLS; ++t) nc_tool_table.set({t, 10000 + 100 * t, TOOL_ROUT});
  for (int k = 0; k < n; ++k) {
    const int tool = 1 + k % USED_TOOLS;
    const int32_t x = (k / USED_TOOLS) * 1000;
    find_or_create_bucket({0, 1, 1}, EL_PATH, static_cast<uint32_t>(tool));
    add_path_record(
        new pkPOLY_D(make_poly({{x, 0}, {x + 500, 0}, {x + 500, 500}}, false), static_cast<uint32_t>(tool)));
  }
  int order = ORDER_DESCENDING;
  for (auto _ : state) {
    benchmark::DoNotOptimize(transcode_all(order));
    order = order == ORDER_DESCENDING ? ORDER_ASCENDING : ORDER_DESCENDING;
  }
  state.SetComplexityN(n);
  clear_database(true, false);
  nc_tool_table.reset();
}
BENCHMARK(BM_TranscodeTools)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
