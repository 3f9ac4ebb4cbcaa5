// Importing Gerber layers made of regions, as File > Import does (the reader, the element sink with
// its self-intersection check and repair, the commit of the staging tables).
// Inputs, generated once per size:
//   BM_ImportSeparateRegions/N   N separate rectangular regions plus one region with a cut-in hole,
//                                N = 10000, 20000, 40000: about N log N (each region is tested on its
//                                own; nothing compares a region with every other one)
//   BM_ImportSplitPour/N         one pour outline with N holes joined to it by zero-width bridges
//                                along rows, N = 100, 1000, 10000: about N log N (the bridges are
//                                dropped in one pass; only rings that still cross go to the repair)
//   BM_ImportCoincidentCircles/N  one region of N coincident full circles, each starting at one of four
//                                 points of the circle in turn and joined by chords, N = 1000, 4000,
//                                 16000: about N log N (the edges along each stretch are merged before
//                                 anything is split; the square of N before)
//   BM_RefuseCrossingCircles/N    one region of N circles, each shifted one unit from the last, so that
//                                 every two cross: refused with error 43, N = 1000, 4000, 16000: about
//                                 N (the repair stops at its bound on the pieces it would make)
//   BM_ImportChainedArcs/N        one region of N quarter arcs chained round one circle, N = 1000,
//                                 4000, 16000: about N log N (the copies of an arc are tested for
//                                 self-intersection once; the square of N before)
//   BM_RefuseNestedArcs/N         one region of N quarter arcs on circles of one centre, each circle
//                                 joined to the next, N = 16000, 32000, 64000: refused with error 42
//                                 at the self-test's bound on the pairs it tests, about constant plus
//                                 N (the square of N before)
//   BM_RepairZigZagRegion/N       one region of N vertices zig-zagging between x = 0 and 100 inches,
//                                 10 units up each tooth, closed by one edge that crosses every tooth,
//                                 repaired into its pieces, N = 2000, 20000, 200000: about N log N (the
//                                 pieces are grouped through a static index of their boxes and united
//                                 by one sweep; the square of N before, minutes at 200000)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_folder.h"
#include "formats/import_dispatcher.h"
#include "model/element_db.h"
#include "utility/messages.h"

namespace {

using POINTS = std::vector<std::pair<long, long>>;

void add_region(std::string& text, const POINTS& pts) {
  char line[64];
  text += "G36*\n";
  std::snprintf(line, sizeof line, "X%ldY%ldD02*\n", pts[0].first, pts[0].second);
  text += line;
  for (size_t i = 1; i <= pts.size(); ++i) {
    const auto& p = pts[i % pts.size()];
    std::snprintf(line, sizeof line, "X%ldY%ldD01*\n", p.first, p.second);
    text += line;
  }
  text += "G37*\n";
}

std::string layer_header() { return "%FSLAX36Y36*%\n%MOMM*%\n%ADD10C,0.150*%\nG01*\n%LPD*%\n"; }

int grid_side(int n) {
  int side = 1;
  while (side * side < n) ++side;
  return side;
}

// Rectangles on a grid, then a square with a square hole joined to its outline by a cut-in.
std::string separate_regions(int n) {
  std::string text = layer_header();
  const int side = grid_side(n);
  const long pitch = 3000000;
  for (int k = 0; k < n; ++k) {
    const long x = (k % side) * pitch, y = (k / side) * pitch;
    add_region(text, {{x, y}, {x + 2000000, y}, {x + 2000000, y + 1500000}, {x, y + 1500000}});
  }
  const long x = side * pitch + 1000000, m = 1000000;
  add_region(text, {{x, 0},
                    {x + 4 * m, 0},
                    {x + 4 * m, 4 * m},
                    {x, 4 * m},
                    {x, 2 * m},
                    {x + m, 2 * m},
                    {x + m, 3 * m},
                    {x + 3 * m, 3 * m},
                    {x + 3 * m, m},
                    {x + m, m},
                    {x + m, 2 * m},
                    {x, 2 * m}});
  text += "M02*\n";
  return text;
}

// One counter-clockwise square pour; each row of holes hangs on one bridge from the left edge: the
// contour runs right along the row over the holes' upper halves and back over their lower halves.
std::string split_pour(int n) {
  std::string text = layer_header();
  const int side = grid_side(n);
  const long cell = 1000000, size = (side + 1) * cell, half_w = cell / 2, quarter_h = cell / 4;
  POINTS pts = {{0, 0}, {size, 0}, {size, size}, {0, size}};
  for (int row = 0; row < side; ++row) {
    const long y = size - (row + 1) * cell + cell / 2;
    std::vector<long> xs;
    for (int c = 0; c < side && row * side + c < n; ++c) xs.push_back(cell / 2 + c * cell);
    if (xs.empty()) break;
    pts.push_back({0, y});
    for (long hx : xs) {
      pts.insert(pts.end(), {{hx, y}, {hx, y + quarter_h}, {hx + half_w, y + quarter_h}, {hx + half_w, y}});
    }
    for (auto it = xs.rbegin(); it != xs.rend(); ++it) {
      const long hx = *it;
      pts.insert(pts.end(), {{hx + half_w, y}, {hx + half_w, y - quarter_h}, {hx, y - quarter_h}, {hx, y}});
    }
    pts.push_back({0, y});
  }
  add_region(text, pts);
  text += "M02*\n";
  return text;
}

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

std::string chained_arcs(int n) {
  std::string text = HEADER;
  const long r = 10000;
  const long starts[4][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
  char line[96];
  text += "X10000Y0D02*\n";
  for (int k = 0; k < n; ++k) {
    const long* s = starts[k % 4];
    const long* t = starts[(k + 1) % 4];
    std::snprintf(line, sizeof line, "G03X%ldY%ldI%ldJ%ldD01*\n", t[0], t[1], -s[0], -s[1]);
    text += line;
  }
  return text + "G37*\nM02*\n";
}

std::string nested_arcs(int n) {
  std::string text = HEADER;
  long r = 10000 + 2L * (n / 4);
  char line[320];
  std::snprintf(line, sizeof line, "X%ldY0D02*\n", r);
  text += line;
  for (int turn = 0; turn < n / 4; ++turn, r -= 2) {
    std::snprintf(line, sizeof line,
                  "G03X0Y%ldI-%ldJ0D01*\nG03X-%ldY0I0J-%ldD01*\nG03X0Y-%ldI%ldJ0D01*\nG03X%ldY0I0J%ldD01*\n"
                  "G01X%ldY0D01*\n",
                  r, r, r, r, r, r, r, r, r - 2);
    text += line;
  }
  return text + "G37*\nM02*\n";
}

std::string zig_zag(int n) {
  std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0080*%\nD10*\nG36*\nX0Y0D02*\n";
  char line[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "X%dY%dD01*\n", 1000000 * (i % 2), 10 * i);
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

// imports: whether the layer is to import (else it is to be refused).
void run_import(benchmark::State& state, const std::string& path, bool imports = true) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  CFile_List list;
  list.names = {path};
  for (auto _ : state) {
    clear_database(true, false);
    if (import_file_list_guessed(list) != imports)
      state.SkipWithError(imports ? "the generated layer did not import" : "the generated layer was not refused");
  }
  clear_database(true, false);
  state.SetComplexityN(state.range(0));
}

void BM_ImportSeparateRegions(benchmark::State& state) {
  run_import(state, layer_file("separate", static_cast<int>(state.range(0)), separate_regions));
}
BENCHMARK(BM_ImportSeparateRegions)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_ImportSplitPour(benchmark::State& state) {
  run_import(state, layer_file("split", static_cast<int>(state.range(0)), split_pour));
}
BENCHMARK(BM_ImportSplitPour)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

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

void BM_ImportChainedArcs(benchmark::State& state) {
  run_import(state, layer_file("chained", static_cast<int>(state.range(0)), chained_arcs));
}
BENCHMARK(BM_ImportChainedArcs)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_RefuseNestedArcs(benchmark::State& state) {
  run_import(state, layer_file("nested", static_cast<int>(state.range(0)), nested_arcs), false);
}
BENCHMARK(BM_RefuseNestedArcs)
    ->Arg(16000)
    ->Arg(32000)
    ->Arg(64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::o1);

void BM_RepairZigZagRegion(benchmark::State& state) {
  run_import(state, layer_file("zigzag", static_cast<int>(state.range(0)), zig_zag));
}
BENCHMARK(BM_RepairZigZagRegion)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
