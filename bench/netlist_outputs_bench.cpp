// The netlist files' record writers.
// BM_ExportIpc356A/1000..100000: n test records (a drill hit with one feature and a surface pad per
// net, n/2 nets on a grid) and n/2 conductor traces, formatted and written through the output file
// that is renamed into place. Expected growth linear: one fixed-size record per feature.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "netlist_engine/netlist_records.h"

namespace {

constexpr int32_t PITCH = 50000;

void BM_ExportIpc356A(benchmark::State& state) {
  const int64_t pads = state.range(0);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench_netlist_" + std::to_string(::getpid()) + ".ipc")).string();
  for (auto _ : state) {
    // Records go to the file's buffer as they are made, as the export writes them.
    NETLIST_OUTPUT_FILE file;
    if (!file.open(path)) state.SkipWithError("cannot create the file");
    file.write(ipc_header("bench", false));
    std::string traces;
    CONDUCTOR_WRITER trace_writer(traces, false);
    for (int64_t k = 0; k < pads / 2; ++k) {
      const int32_t net = static_cast<int32_t>(k + 1);
      const int32_t x = static_cast<int32_t>(k % 300) * PITCH, y = static_cast<int32_t>(k / 300) * PITCH;
      TEST_RECORD hit{.kind = TEST_KIND_DRILL,
                      .net = net,
                      .hole_size = 30000,
                      .plating = 'P',
                      .x = x,
                      .y = y,
                      .has_feature = true,
                      .width = 60000,
                      .height = 60000};
      TEST_RECORD pad{.net = net,
                      .access = 1,
                      .x = x + PITCH / 2,
                      .y = y,
                      .has_feature = true,
                      .feature_letter = 'R',
                      .width = 60000,
                      .height = 30000};
      file.write(format_test_record(hit, false) + '\n');
      file.write(format_test_record(pad, false) + '\n');
    }
    for (int64_t k = 0; k < pads / 2; ++k) {
      const int32_t x = static_cast<int32_t>(k % 300) * PITCH, y = static_cast<int32_t>(k / 300) * PITCH;
      trace_writer.trace(static_cast<int32_t>(k + 1), 1, 'C', 10000, 10000, x, y, x + PITCH / 2, y);
      if (traces.size() > 4096) file.write(std::exchange(traces, {}));
    }
    trace_writer.flush();
    file.write(traces + "999\n");
    if (!file.commit()) state.SkipWithError("cannot write the file");
  }
  std::remove(path.c_str());
  state.SetComplexityN(pads);
  state.SetItemsProcessed(state.iterations() * pads);
}
BENCHMARK(BM_ExportIpc356A)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
