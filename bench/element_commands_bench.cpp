// The file-driven element commands of the automation link, through process_cmd as the control sends
// them.
//   BM_InsertElementsFile/N  a command file of N lines (pads, holes, traces and arcs in turn, one
//                            layer each) read, staged and committed: linear in N
//   BM_DeleteHoles/N         N listed positions against N holes of one size on one layer, half of
//                            them listed: sorting the positions and looking each hole up,
//                            N log N
// N = 1000 .. 100000.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "analysis/automation.h"
#include "bench/bench_folder.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/nc_tools.h"

namespace {

BENCH_FOLDER folder;

int run(QUOTE_DATA& link, const std::string& line) {
  DFM_RESPONSE r;
  r.command = line;
  link.process_cmd(&r);
  return r.status;
}

// Grid positions in inch, 1000 to a row, 0.005" apart.
std::string position(int64_t i) {
  return "X" + std::to_string(static_cast<double>(i % 1000) * 0.005) + ", Y" +
         std::to_string(static_cast<double>(i / 1000) * 0.005);
}

void write_insert_file(const std::string& path, int64_t lines) {
  std::ofstream out(path, std::ios::binary);
  for (int64_t i = 0; i < lines; ++i) {
    const std::string p = position(i);
    switch (i % 4) {
      case 0: out << "Pad, False, 0.003, " << p << ", 1\r\n"; break;
      case 1: out << "Hole, False, 0.002, Plated, " << p << ", 1\r\n"; break;
      case 2: out << "Straight, False, 0.001, " << p << ", X-1, Y-1, 1\r\n"; break;
      default: out << "Arc, False, 0.001, X0.001, Y0, X0, Y0.001, X0, Y0, 1\r\n"; break;
    }
  }
}

void BM_InsertElementsFile(benchmark::State& state) {
  const std::string path = folder.path + "/insert.txt";
  write_insert_file(path, state.range(0));
  QUOTE_DATA link;
  link.temp_folder = folder.path;
  for (auto _ : state) {
    if (run(link, "InsertElements, insert.txt") != 0) state.SkipWithError("InsertElements failed");
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  nc_tool_table.reset();
}
BENCHMARK(BM_InsertElementsFile)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void add_holes(int64_t n) {
  nc_tool_table.size[1] = 10000;
  nc_tool_table.type[1] = TOOL_PLATED;
  APERTURE_SHAPE shape(SHAPE_NC_TOOL, 10000);
  shape.second_size = 1;
  set_dcode_shape(20, shape);
  find_or_create_bucket({0, 3, 1}, EL_PAD, dcode_index(20));
  for (int64_t i = 0; i < n; ++i)
    add_pad_record(static_cast<int32_t>(i % 1000) * 5000, static_cast<int32_t>(i / 1000) * 5000);
}

void BM_DeleteHoles(benchmark::State& state) {
  const int64_t n = state.range(0);
  {
    // Every other hole, listed from the last to the first, plus as many positions off the grid.
    std::ofstream out(folder.path + "/holes.txt", std::ios::binary);
    for (int64_t i = n - 1; i >= 0; --i) {
      if (i % 2 == 0) out << position(i) << "\r\n";
      else out << "X-" << static_cast<double>(i) * 0.001 << ", Y-1\r\n";
    }
  }
  QUOTE_DATA link;
  link.temp_folder = folder.path;
  for (auto _ : state) {
    state.PauseTiming();
    add_holes(n);
    state.ResumeTiming();
    if (run(link, "DeleteHoles, 0.01, 3, holes.txt") != 0) state.SkipWithError("DeleteHoles failed");
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  nc_tool_table.reset();
}
BENCHMARK(BM_DeleteHoles)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
