// The automation commands that copy and discard whole layers, through the command interpreter.
//   BM_CopyLayer/N        CopyLayer of a layer of N pads into an empty layer, then DeleteData of the
//                         copy: linear in N (every record copied, committed and freed once)
// N = 1000 .. 1000000.

#include <benchmark/benchmark.h>

#include <string>

#include "analysis/automation.h"
#include "model/dcode_table.h"
#include "model/element_db.h"

namespace {

void add_pads(int64_t n) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  for (int64_t i = 0; i < n; ++i)
    add_pad_record(static_cast<int32_t>(i % 1000) * 5000, static_cast<int32_t>(i / 1000) * 5000);
}

bool send(QUOTE_DATA& link, const std::string& line) {
  DFM_RESPONSE r;
  r.command = line;
  link.process_cmd(&r);
  return r.status == 0;
}

void BM_CopyLayer(benchmark::State& state) {
  add_pads(state.range(0));
  QUOTE_DATA link;
  for (auto _ : state)
    if (!send(link, "CopyLayer, 2, 1") || !send(link, "DeleteData, 2")) state.SkipWithError("command failed");
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_CopyLayer)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
