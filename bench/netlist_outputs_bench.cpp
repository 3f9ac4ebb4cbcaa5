// The netlist files' record writers.
// BM_ExportIpc356A/1000..100000: n test records (a drill hit with one feature and a surface pad per
// net, n/2 nets on a grid) and n/2 conductor traces, formatted and written through the output file
// that is renamed into place. Expected growth linear: one fixed-size record per feature.
// BM_ExportFormat4/1000..100000: the Format 4 file of n pads: n/2 drill hits and n/2 surface pads
// with their colon extensions and soldermask records, a "C$T" trace and a "C$V" inner pad per net,
// and a five-edge copper polygon every tenth net. Expected growth linear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "netlist_engine/comment_records.h"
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
