// The netlist extraction (NETLIST_EXTRACTOR::extract, the host's regions and numbering and the
// engine's passes) on inputs that double, where it must grow as its input does.
//
// BM_ExtractSliverRegion/20000..160000: one region of N vertices zig-zagging between x = 0 and 100
//   inches, 10 units up each tooth, closed by one edge that crosses every tooth (as in bench/
//   region_import_bench.cpp), repaired at the import (not timed) into N long slivers that all cross
//   the middle of the layer. Expected growth N log N. Every search for an element's region scanned
//   the slivers the quadtree keeps in its top cell: camtool netlist extract took 1.4 and 4.7 s at
//   20,000 and 40,000 (the square of N); now 0.34, 0.86, 1.9 and 4.3 s at 20,000 .. 160,000.
// BM_ExtractPanel/1..8: the real four-layer board (bench/board_panel.h) laid out 1, 2, 4 and 8
//   times side by side. Expected growth linear in the copies: eight copies cost about eight boards
//   (0.34, 0.75, 1.5, 3.6 s; 14.35 G instructions for 8 copies against 1.75 G for one). The
//   elements of every copy that cross the quadtree's centre lines share the upper cells' lists,
//   which every search scanned whole: a term in the square of the copies, small on this board.
// BM_ExtractPanelMidpoints/1..4: the same with the midpoints of the mask (ExtractNetlist, True):
//   linear in the copies (4.4, 7.2, 13.4 s). The cut of every pad out of its contour dominates:
//   each cut takes the contour whole, so a contour of P pads and V vertices costs P times V.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "analysis/netlist_extraction.h"
#include "analysis/trellick_library.h"
#include "bench/bench_folder.h"
#include "bench/board_panel.h"
#include "formats/import_dispatcher.h"
#include "model/commit.h"
#include "model/layers.h"
#include "utility/messages.h"

namespace {

std::string zig_zag(int n) {
  std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0080*%\nD10*\nG36*\nX0Y0D02*\n";
  char line[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "X%dY%dD01*\n", 1000000 * (i % 2), 10 * i);
    text += line;
  }
  return text + "G37*\nM02*\n";
}

bool import_zig_zag(int n) {
  static BENCH_FOLDER folder;
  static std::map<int, std::string> paths;
  std::string& path = paths[n];
  if (path.empty()) {
    path = folder.path + "/zigzag-" + std::to_string(n) + ".gbr";
    std::ofstream(path, std::ios::binary) << zig_zag(n);
  }
  clear_database(true, false);
  CFile_List list;
  list.names = {path};
  if (!import_file_list_guessed(list)) return false;
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  return true;
}

void run_extraction(benchmark::State& state, bool midpoints) {
  std::string error;
  auto library = TRELLICK_LIBRARY::open(trellick_library_path(), error);
  if (!library) {
    state.SkipWithError(error.c_str());
    return;
  }
  bool extracted = true;
  for (auto _ : state) {
    NETLIST_EXTRACTOR extractor(library->api(), 0);
    extractor.set_title("/tmp/bench_netlist_growth");
    extracted = extractor.extract(true, midpoints) && extracted;
  }
  state.counters["extracted"] = extracted;
  state.SetComplexityN(state.range(0));
}

void BM_ExtractSliverRegion(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  if (!import_zig_zag(static_cast<int>(state.range(0)))) {
    state.SkipWithError("the zig-zag region did not import");
    return;
  }
  netlist_drill_layer = 0;
  run_extraction(state, false);
  clear_database(true, false);
}
BENCHMARK(BM_ExtractSliverRegion)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void extract_panel(benchmark::State& state, bool midpoints) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  if (!board_panel::build(static_cast<int>(state.range(0)))) {
    state.SkipWithError("the panel was not built");
    return;
  }
  netlist_drill_layer = board_panel::DRILL_LAYER;
  run_extraction(state, midpoints);
  netlist_drill_layer = 0;
  clear_database(true, false);
}

void BM_ExtractPanel(benchmark::State& state) { extract_panel(state, false); }
BENCHMARK(BM_ExtractPanel)->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ExtractPanelMidpoints(benchmark::State& state) { extract_panel(state, true); }
BENCHMARK(BM_ExtractPanelMidpoints)
    ->RangeMultiplier(2)
    ->Range(1, 4)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
