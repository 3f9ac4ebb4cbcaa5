// camtool as scripts and CI run it: a new process per command, so its start counts in every call.
//   BM_CamtoolStart                  camtool message error 25 read x: the start, one message, the exit
//   BM_CamtoolImportExport/K         camtool export --layers 1 --format extended of the real copper
//                                    layer K (0 the haskell badge's top copper, 60 KB, 1 its bottom
//                                    copper, 56 KB): start + import + export, about the file's size
//   BM_ImportExportInProcess/K       the same import and export without the start (camtool::run in
//                                    this process), the part that grows with the file
// A start that loads the graphical libraries shows as BM_CamtoolStart near the whole of
// BM_CamtoolImportExport; a headless start is a few milliseconds.

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "bench/bench_folder.h"
#include "tools/camtool.h"

namespace {

const char* const copper_layers[] = {"haskell-badge-copper-top.gbr", "haskell-badge-copper-bottom.gbr"};

std::string copper(int k) { return std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/" + copper_layers[k]; }

void run_or_fail(benchmark::State& state, const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError(command.c_str());
}

void BM_CamtoolStart(benchmark::State& state) {
  const std::string command = std::string("'") + CAMTOOL_BINARY + "' message error 25 read x >/dev/null";
  for (auto _ : state) run_or_fail(state, command);
}
BENCHMARK(BM_CamtoolStart)->Unit(benchmark::kMillisecond);

void BM_CamtoolImportExport(benchmark::State& state) {
  static BENCH_FOLDER folder;
  const std::string out = folder.path + "/out.gbr";
  const std::string command = std::string("'") + CAMTOOL_BINARY + "' export --layers 1 --format extended --out '" +
                              out + "' '" + copper(static_cast<int>(state.range(0))) + "' >/dev/null 2>&1";
  for (auto _ : state) run_or_fail(state, command);
}
BENCHMARK(BM_CamtoolImportExport)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_ImportExportInProcess(benchmark::State& state) {
  static BENCH_FOLDER folder;
  const camtool::ARGS args{"export",
                           "--layers",
                           "1",
                           "--format",
                           "extended",
                           "--out",
                           folder.path + "/in.gbr",
                           copper(static_cast<int>(state.range(0)))};
  for (auto _ : state) {
    std::ostringstream out, err;
    if (camtool::run(args, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
}
BENCHMARK(BM_ImportExportInProcess)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
