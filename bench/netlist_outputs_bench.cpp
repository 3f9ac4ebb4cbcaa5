// The netlist files' record writers.
// BM_ExportIpc356A/1000..100000: n test records (a drill hit with one feature and a surface pad per
// net, n/2 nets on a grid) and n/2 conductor traces, formatted and written through the output file
// that is renamed into place. Expected growth linear: one fixed-size record per feature.
// BM_NetCountReport/1000..100000: a kept run with n top pads and n top traces of n/2 nets on a grid
// and one bottom pad; one Net Count Report (counting walk, tables, file) per iteration. Expected
// growth N log N: the outer side's pad tree is built once per walk, every other step is linear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "netlist_engine/layer_stack.h"
#include "netlist_engine/net_count_report.h"
#include "netlist_engine/netlist_records.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_fixture.h"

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

void BM_NetCountReport(benchmark::State& state) {
  const int64_t pads = state.range(0);
  constexpr uint32_t PAD_DCODE = 1;
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_CPL, 2);
  const int32_t nets = static_cast<int32_t>(pads / 2);
  for (int64_t k = 0; k < pads; ++k) {
    const int32_t x = static_cast<int32_t>(k % 300) * PITCH, y = static_cast<int32_t>(k / 300) * PITCH;
    const int32_t word = (200 + static_cast<int32_t>(k % nets)) * 64 | 1;
    job.add_pad(1, PAD_DCODE, x, y, word);
    job.add_trace(1, PAD_DCODE, x, y, x + PITCH / 2, y, word);
  }
  job.add_pad(2, PAD_DCODE, 0, 0, 64 | 0x20 | 1);
  TLK_PARAM_BLOCK block{TLK_OPT_NET_COUNT_REPORT, 0, 500, 1};
  reset_run_state();
  copy_params(job.params());
  run.block = &block;
  run.dcodes = std::make_unique<TLK_DCODE_TABLE>();
  KRX_DCODE_DATA pad;
  pad.index = PAD_DCODE;
  pad.kind = DCODE_APERTURE;
  pad.shape = 0;
  pad.size_x = pad.size_y = PITCH / 4;
  run.dcodes->put(pad, false);
  run.stack.build(run.params, block.options);
  run.last_plane_net = 0;
  run.first_after_plane_nets = 200;
  run.last_net = 200 + nets - 1;
  run.base_filename =
      (std::filesystem::temp_directory_path() / ("bench_net_count_" + std::to_string(::getpid()))).string();
  for (auto _ : state) write_net_count_report();
  std::remove((run.base_filename + ".rep").c_str());
  reset_run_state();
  state.SetComplexityN(pads);
  state.SetItemsProcessed(state.iterations() * pads);
}
BENCHMARK(BM_NetCountReport)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
