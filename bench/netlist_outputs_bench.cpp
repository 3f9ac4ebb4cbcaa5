// The netlist files' record writers.
// BM_ExportIpc356A/1000..100000: n test records (a drill hit with one feature and a surface pad per
// net, n/2 nets on a grid) and n/2 conductor traces, formatted and written through the output file
// that is renamed into place. Expected growth linear: one fixed-size record per feature.
// BM_NetCountReport/1000..100000: a kept run with n top pads and n top traces of n/2 nets on a grid
// and one bottom pad; one Net Count Report (counting walk, tables, file) per iteration. Expected
// growth N log N: the outer side's pad tree is built once per walk, every other step is linear.
// BM_ExportFormat4/1000..100000: the Format 4 file of n pads: n/2 drill hits and n/2 surface pads
// with their colon extensions and soldermask records, a "C$T" trace and a "C$V" inner pad per net,
// and a five-edge copper polygon every tenth net. Expected growth linear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "netlist_engine/comment_records.h"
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
std::string bench_path(const char* extension) {
  return (std::filesystem::temp_directory_path() / ("bench_netlist_" + std::to_string(::getpid()) + "." + extension))
      .string();
}

void BM_ExportFormat4(benchmark::State& state) {
  const int64_t pads = state.range(0);
  const std::string path = bench_path("f04");
  const int32_t outline[] = {0, 0, 20000, 0, 30000, 10000, 20000, 20000, 0, 20000};
  lPOLY polygon;
  polygon.set_points(outline, 10, 5);
  const lPOLYGROUP copper(polygon);
  for (auto _ : state) {
    NETLIST_OUTPUT_FILE file;
    if (!file.open(path)) state.SkipWithError("cannot create the file");
    std::string text = "C$4\nP  UNITS CUST\n";
    for (int64_t k = 0; k < pads / 2; ++k) {
      const int32_t net = static_cast<int32_t>(k + 200);
      const int32_t x = static_cast<int32_t>(k % 300) * PITCH, y = static_cast<int32_t>(k / 300) * PITCH;
      TEST_RECORD hit{.kind = TEST_KIND_DRILL, .net = net, .hole_size = 30000, .plating = 'P', .x = x, .y = y};
      TEST_RECORD pad{.net = net, .access = 1, .x = x + PITCH / 2, .y = y, .has_feature = true, .width = 60000};
      text += format_test_record(hit, false) + format_colon_extension({true, 1, 'C', 0, 16, 0, ""}) + '\n';
      text += format_test_record(pad, false) + format_colon_extension({false, 10, 'C', 1, 1, 1, ""}) + '\n';
      text += soldermask_record(80000, 80000, true, 13, true);
      if (text.size() > 16384) file.write(std::exchange(text, {}));
    }
    for (int64_t k = 0; k < pads / 2; ++k) {
      const int32_t x = static_cast<int32_t>(k % 300) * PITCH, y = static_cast<int32_t>(k / 300) * PITCH;
      const int32_t net = static_cast<int32_t>(k + 200);
      text += trace_comment({net, 1, 11, 'C', x, y, x + PITCH / 2, y, 10000, 10000, 1, 1}, false);
      text += pad_comment({net, 2, 10, 'C', x, y, 0, 0, 60000, 60000, 27, 2}, false);
      if (k % 10 == 0) text += polygon_contour_records(copper, net, 2, false);
      if (text.size() > 16384) file.write(std::exchange(text, {}));
    }
    file.write(text);
    if (!file.commit()) state.SkipWithError("cannot write the file");
  }
  std::remove(path.c_str());
  state.SetComplexityN(pads);
  state.SetItemsProcessed(state.iterations() * pads);
}
BENCHMARK(BM_ExportFormat4)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
