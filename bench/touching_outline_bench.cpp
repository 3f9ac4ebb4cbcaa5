// Outlines and netlists of regions whose pieces touch one another, beside the same regions closed
// across themselves. Each input is one Gerber region, generated once per size and imported (not
// timed) with the import's auto-correct:
//   touching   N vertices zig-zagging between x = 0 and 100 inches, 10 units up each tooth, closed
//              along its own left side, so that the closing edge touches every second vertex: N/2
//              teeth that meet at their base corners.
//   crossing   the same zig-zag closed by one edge that crosses every tooth.
//   split      N vertices zig-zagging between y = 0 and 5 inches, 0.001 inch apart in x, closed
//              through (0.0005, 0.1) back to the start, so the closing edges cross every tooth:
//              the repair splits it into touching pieces.
//   plane      a dark square plane with N round clearances 0.03 inch across on a 0.05 inch grid,
//              each holding a dark pad 0.015 inch across.
//   plane pads the plane with, besides, a dark pad 0.015 inch across on the copper half a pitch off
//              each clearance (vias and pins joined to the plane).
// BM_Outline<Input>/N: the layer's outline as camtool outline builds it, N = 5000 .. 40000.
// BM_Netlist<Input>/N: the netlist extraction of the layer as a copper layer, N = 2500 .. 20000.
// Expected growth N log N for all. The touching teeth were joined by trying every pair of pieces,
// and every union of two was prepared and united again with the next: the square of N (outline
// 6.9 s at 20,000, netlist 93 s at 10,000; now 0.5 s and 1 s). BM_NetlistPlane/N, N = 5000 ..
// 160000: the pads, all of one area, united with the plane were each matched with every part of
// that area to find where their union arrived (5.8 s at 40,000, then 3.4 s). The board layer of the
// one layer then united the layer's combined set into the empty board and joined it again, testing
// the plane with every pad twice more: 0.22, 0.68, 1.6, 3.7, 7.5, 16.8 s at 5000 .. 160000; the
// board now takes the layer's set as it is: 0.12, 0.34, 0.85, 2.5, 5.1, 9.9 s. Each point query and
// pair walk in the plane then walked the holes over its cells' centre lines, some sqrt(N) of them;
// long hole lists now have a side index (at 20000 and 40000: 1252 and 2955 ms before, 1131 and
// 2449 ms after, measured without the board's change). Now every part of the extraction grows as
// its input: instructions (callgrind, the extraction alone) at 5000 .. 80000 are 0.65, 1.36, 2.73,
// 5.46, 11.0 G, twice the work at twice the holes; of that, the union of the pads with the plane
// (unite_merged_lists) 0.23 .. 4.0 G, the numbering of the regions' holes 0.02 .. 0.45 G, the
// netlist library's share 0.009 .. 0.15 G. Times at 5000 .. 160000: 97, 229, 559, 1532, 3618, 5474
// ms on a loaded machine (the extra above twice per doubling is memory, not work).
// BM_NetlistPlanePads/N, N = 1250 .. 10000: expected N log N. The pads on the copper all meet the
// plane's box, so they are united with the plane in one sweep (sweep_merge), one pad at a time. It
// was the square of N: 107, 455, 1983, 9354 ms. After each union the sweep asked its box index again
// for every group meeting the grown plane's box and sorted them (51 % at 5000); keeping the list
// while the box stays the same left 37, 137, 643, 2517 ms: the sweep stepped again over every pad
// it had looked at, and each pad on the copper walked every clearance of the plane
// (merge_contained_holes). Going on from the earliest group that may join and asking the plane's
// hole index: 56, 119, 235, 535 ms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "analysis/netlist_extraction.h"
#include "analysis/trellick_library.h"
#include "bench/bench_folder.h"
#include "formats/import_dispatcher.h"
#include "geometry/layer_poly_set.h"
#include "model/commit.h"
#include "model/layer_outlines.h"
#include "model/layers.h"
#include "utility/messages.h"

namespace {

enum INPUT { TOUCHING, CROSSING, SPLIT, PLANE, PLANE_PADS };

std::string plane(int n, bool pads_on_copper) {
  int side = 1;
  while ((side + 1) * (side + 1) <= n) ++side;
  const int w = side * 500 + 500;
  std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0300*%\n%ADD11C,0.0150*%\n%LPD*%\nG36*\nX0Y0D02*\n";
  char line[96];
  std::snprintf(line, sizeof line, "X%dY0D01*\nX%dY%dD01*\nX0Y%dD01*\nX0Y0D01*\nG37*\n", w, w, w, w);
  text += line;
  for (const char* polarity : {"%LPC*%\nD10*\n", "%LPD*%\nD11*\n"}) {
    text += polarity;
    for (int i = 0; i < side * side; ++i) {
      std::snprintf(line, sizeof line, "X%dY%dD03*\n", 500 + 500 * (i % side), 500 + 500 * (i / side));
      text += line;
    }
  }
  // Pads on the copper between the clearances, half a pitch off each.
  for (int i = 0; pads_on_copper && i < side * side; ++i) {
    std::snprintf(line, sizeof line, "X%dY%dD03*\n", 750 + 500 * (i % side), 750 + 500 * (i / side));
    text += line;
  }
  return text + "M02*\n";
}

std::string region(INPUT input, int n) {
  if (input == PLANE || input == PLANE_PADS) return plane(n, input == PLANE_PADS);
  std::string text = input == SPLIT ? "%FSLAX46Y46*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nG36*\nX0Y0D02*\n"
                                    : "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nG36*\nX0Y0D02*\n";
  char line[64];
  for (int i = input == SPLIT ? 1 : 0; i < n; ++i) {
    if (input == SPLIT) std::snprintf(line, sizeof line, "X%dY%dD01*\n", 1000 * i, i % 2 ? 5000000 : 0);
    else std::snprintf(line, sizeof line, "X%dY%dD01*\n", 1000000 * (i % 2), 10 * i);
    text += line;
  }
  if (input == TOUCHING) {
    std::snprintf(line, sizeof line, "X0Y%dD01*\nX0Y0D01*\n", 10 * n);
    text += line;
  }
  if (input == SPLIT) text += "X500Y100000D01*\nX0Y0D01*\n";
  return text + "G37*\nM02*\n";
}

bool import_region(INPUT input, int n) {
  static BENCH_FOLDER folder;
  static std::map<std::pair<int, int>, std::string> paths;
  std::string& path = paths[{input, n}];
  if (path.empty()) {
    path = folder.path + "/region-" + std::to_string(input) + "-" + std::to_string(n) + ".gbr";
    std::ofstream(path, std::ios::binary) << region(input, n);
  }
  clear_database(true, false);
  CFile_List list;
  list.names = {path};
  if (!import_file_list_guessed(list)) return false;
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  return true;
}

void run_outline(benchmark::State& state, INPUT input) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  if (!import_region(input, static_cast<int>(state.range(0)))) {
    state.SkipWithError("the region did not import");
    return;
  }
  int32_t groups = 0;
  for (auto _ : state) {
    LAYER_POLY_SET set(1, true);
    prepare_from_layer(set, 1, true, 0);
    set.tree_to_list();
    groups = set.groups.count();
  }
  clear_database(true, false);
  state.counters["groups"] = groups;
  state.SetComplexityN(state.range(0));
}

void run_netlist(benchmark::State& state, INPUT input) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  std::string error;
  auto library = TRELLICK_LIBRARY::open(trellick_library_path(), error);
  if (!library) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!import_region(input, static_cast<int>(state.range(0)))) {
    state.SkipWithError("the region did not import");
    return;
  }
  netlist_drill_layer = 0;
  bool extracted = true;
  for (auto _ : state) {
    NETLIST_EXTRACTOR extractor(library->api(), 0);
    extractor.set_title("/tmp/bench_touching_outline");
    extracted = extractor.extract(true, false) && extracted;
  }
  clear_database(true, false);
  state.counters["extracted"] = extracted;
  state.SetComplexityN(state.range(0));
}

void BM_OutlineTouching(benchmark::State& state) { run_outline(state, TOUCHING); }
void BM_OutlineCrossing(benchmark::State& state) { run_outline(state, CROSSING); }
void BM_OutlineSplit(benchmark::State& state) { run_outline(state, SPLIT); }
void BM_NetlistTouching(benchmark::State& state) { run_netlist(state, TOUCHING); }
void BM_NetlistCrossing(benchmark::State& state) { run_netlist(state, CROSSING); }
void BM_NetlistSplit(benchmark::State& state) { run_netlist(state, SPLIT); }
void BM_NetlistPlane(benchmark::State& state) { run_netlist(state, PLANE); }
void BM_NetlistPlanePads(benchmark::State& state) { run_netlist(state, PLANE_PADS); }

void outline_sizes(benchmark::internal::Benchmark* b) {
  for (int n : {5000, 10000, 20000, 40000, 80000, 160000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
}
void netlist_sizes(benchmark::internal::Benchmark* b) {
  for (int n : {2500, 5000, 10000, 20000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
}
BENCHMARK(BM_OutlineTouching)->Apply(outline_sizes);
BENCHMARK(BM_OutlineCrossing)->Apply(outline_sizes);
BENCHMARK(BM_OutlineSplit)->Apply(outline_sizes);
BENCHMARK(BM_NetlistTouching)->Apply(netlist_sizes);
BENCHMARK(BM_NetlistCrossing)->Apply(netlist_sizes);
BENCHMARK(BM_NetlistSplit)->Apply(netlist_sizes);
BENCHMARK(BM_NetlistPlane)->Apply(outline_sizes);
BENCHMARK(BM_NetlistPlanePads)->Apply([](benchmark::internal::Benchmark* b) {
  for (int n : {1250, 2500, 5000, 10000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
});

}  // namespace

BENCHMARK_MAIN();
