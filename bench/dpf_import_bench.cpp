// Reading a DPF file. Expected growth: linear in N.
//   BM_ConvertDpf/N   the conversion of the file's text into extended Gerber text alone
//   BM_ImportDpf/N    the whole import into an empty job: conversion, the Gerber read of the
//                     converted file with its marker records, and the job's layer
// N features = 10^4 .. 10^6: a third pads on 500 named nets, a third traces in chains of ten, a
// third contours of four vertices. The file is made once per size, in inch.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_folder.h"
#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "model/element_db.h"
#include "platform/converter/dpf_to_gerber.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

std::string dpf_text(int64_t n) {
  const int64_t per_kind = n / 3;
  std::string text = "U=INCH X0,10Y0,10\r\n;bench\r\n";
  for (int net = 1; net <= 500; ++net)
    text += "N" + std::to_string(net) + ",name=\"NET" + std::to_string(net) + "\"\r\n";
  auto at = [](int64_t i, int64_t per_row) {
    return std::to_string((i % per_row) * 5) + "e-3," + std::to_string((i / per_row) * 5) + "e-3";
  };
  text += "A10=C,0.01\r\n";
  for (int64_t i = 0; i < per_kind; ++i) text += " N" + std::to_string(i % 500 + 1) + " F" + at(i, 1000) + "\r\n";
  text += "A11=R,0.01,0.005\r\n";
  for (int64_t i = 0; i < per_kind; ++i) {
    if (i % 10 == 0) text += " M" + at(i, 10);
    text += " D" + at(i + 1, 10);
    if (i % 10 == 9) text += "\r\n";
  }
  text += "\r\n";
  for (int64_t i = n - 2 * per_kind; i > 0; --i) {
    const double x = (i % 1000) * 0.005, y = (i / 1000) * 0.005;
    char line[160];
    std::snprintf(line, sizeof line, "A10000=CONTOUR M%.3f,%.3f D%.3f,%.3f D%.3f,%.3f D%.3f,%.3f D%.3f,%.3f\r\n", x, y,
                  x + 0.003, y, x + 0.003, y + 0.003, x, y + 0.003, x, y);
    text += line;
  }
  return text;
}

void BM_ConvertDpf(benchmark::State& state) {
  const std::string dpf = dpf_text(state.range(0));
  std::string gerber, error;
  for (auto _ : state) {
    if (!dpf_to_gerber_text(dpf, gerber, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(gerber.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_ImportDpf(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  static BENCH_FOLDER folder;
  const std::string path = folder.path + "/board.dpf";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string dpf = dpf_text(state.range(0));
    if (!f || std::fwrite(dpf.data(), 1, dpf.size(), f) != dpf.size()) state.SkipWithError("no input file");
    if (f) std::fclose(f);
  }
  const int32_t saved_kind = import_kind;
  import_kind = IMPORT_DPF;
  for (auto _ : state) {
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
    if (!import_selected_files({path})) state.SkipWithError("import failed");
  }
  import_kind = saved_kind;
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
  last_error_number = 0;
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_ConvertDpf)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ImportDpf)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
