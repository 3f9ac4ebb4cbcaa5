// Importing hostile self-crossing Gerber regions, as File > Import does: the element sink's
// self-intersection check and the repair of the region (merging of coincident edges, splitting at
// the crossings, tracing). The inputs are generated once per size; no large file is kept.
//   BM_ImportCoincidentCircles/N  one region of N coincident full circles, each starting at one of four
//                                 points of the circle in turn and joined by chords, N = 1000, 4000,
//                                 16000: about N log N (the edges along each stretch are merged before
//                                 anything is split; the square of N before)
//   BM_RefuseCrossingCircles/N    one region of N circles, each shifted one unit from the last, so that
//                                 every two cross: refused with error 43, N = 1000, 4000, 16000: about
//                                 N (the repair stops at its bound on the pieces it would make)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_folder.h"
#include "formats/import_dispatcher.h"
#include "model/element_db.h"
#include "utility/messages.h"

namespace {

const char* const HEADER = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nG75*\nG36*\n";

std::string coincident_circles(int n) {
  std::string text = HEADER;
  const long r = 10000;
  const long starts[4][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
  char line[96];
  for (int k = 0; k < n; ++k) {
    const long* s = starts[k % 4];
    const long* t = starts[(k + 1) % 4];
    if (k == 0) std::snprintf(line, sizeof line, "X%ldY%ldD02*\n", s[0], s[1]), text += line;
    std::snprintf(line, sizeof line, "G03X%ldY%ldI%ldJ%ldD01*\nG01X%ldY%ldD01*\n", s[0], s[1], -s[0], -s[1], t[0],
                  t[1]);
    text += line;
  }
  return text + "G37*\nM02*\n";
}

std::string crossing_circles(int n) {
  std::string text = HEADER;
  const long r = 10000;
  char line[96];
  for (int k = 0; k < n; ++k) {
    std::snprintf(line, sizeof line, k == 0 ? "X%ldY0D02*\n" : "G01X%ldY0D01*\n", r + k);
    text += line;
    std::snprintf(line, sizeof line, "G03X%ldY0I%ldJ0D01*\n", r + k, -r);
    text += line;
  }
  return text + "G37*\nM02*\n";
}

const std::string& layer_file(const char* kind, int n, std::string (*generate)(int)) {
  static BENCH_FOLDER folder;
  static std::map<std::string, std::string> paths;
  const std::string key = std::string(kind) + "-" + std::to_string(n);
  std::string& path = paths[key];
  if (path.empty()) {
    path = folder.path + "/" + key + ".gbr";
    std::ofstream(path, std::ios::binary) << generate(n);
  }
  return path;
}

void run_import(benchmark::State& state, const std::string& path, bool imports) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  CFile_List list;
  list.names = {path};
  for (auto _ : state) {
    clear_database(true, false);
    if (import_file_list_guessed(list) != imports)
      state.SkipWithError(imports ? "the region did not import" : "the region was not refused");
  }
  clear_database(true, false);
  state.SetComplexityN(state.range(0));
}

void BM_ImportCoincidentCircles(benchmark::State& state) {
  run_import(state, layer_file("coincident", static_cast<int>(state.range(0)), coincident_circles), true);
}
BENCHMARK(BM_ImportCoincidentCircles)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_RefuseCrossingCircles(benchmark::State& state) {
  run_import(state, layer_file("crossing", static_cast<int>(state.range(0)), crossing_circles), false);
}
BENCHMARK(BM_RefuseCrossingCircles)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
