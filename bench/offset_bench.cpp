// Group offsets and arc fitting. Expected growth:
//   BM_Offset/E    a whole group offset (arc fitting, diagram, curves, rebuilt polygons) of a
//                  star-shaped outline of E edges, E = 10^3 .. 10^5: about E log E. Its jittered radii
//                  made arcs of bends of two edges too: at 10^5, 7.2 s before they were left alone,
//                  3.6 s after (with the builder's sites moved away from zero).
//   BM_FitArcs/N   arc fitting of an outline of N chords, runs of 32 chords on circles of their
//                  own joined at corners, N = 10^3 .. 10^5: about N log N (no quadratic blow-up)
//   BM_DirectOffset/E  the edge offset of a routing outline (the star, shrunk with round corners),
//                  walked and checked against the exact offset, E = 10^3 .. 10^5: about E log E
//   BM_JaggedOffset/V, BM_JaggedDirectOffset/V  an outline traced from a scan: seven lobes of radius
//                  2,000,000 (1 + 0.15 sin 7a), every vertex's radius jittered by up to 0.2 %, V =
//                  10^3 .. 10^5 vertices; the group offset by d = -20000 and the routing outline's
//                  edge offset by -10000 (the same distance). The arc fitting would make the outline
//                  cross itself and is declined, the diagram takes every edge: about V log V. Counters:
//                  the vertices of the answer (0 would be an empty answer).
//   BM_NoisyOffset/shape/V  the group offset by d = -20 of a noisy outline of V = 10^3 .. 10^5 vertices,
//                  every vertex moved in x and in y by up to about twice the spacing of the vertices
//                  (1,500 units on the comb, whose teeth are 1,000 wide), so that the outline crosses
//                  itself here and there as a traced scan does (the offset repairs it
//                  into well-formed parts, then offsets each and cuts the holes' offsets out of the
//                  outlines'): shape 0 a comb (teeth 1,000 wide and 27,000 tall, 1,000 apart), 1 an
//                  L, 2 a strip 400 wide, 3 a flower of seven lobes; the outlines grow with V, the
//                  spacing of the vertices stays the same. Expected growth: about V log V for the
//                  comb and the flower; the L and the strip grow faster, about V^1.3 from 30,000 to
//                  100,000 vertices (the repair unites the long part with each small part that touches
//                  it in a run of its own, which traces, cleans and prepares the whole outline).
//                  Before, 56-62 s were measured for the comb of 50,000 vertices, 24 s for an L of 16,000,
//                  15-25 s for a strip of 20,000 (every hole's offset cut out of the whole outline one
//                  at a time, and the repair's sweep looking at every later group again after each
//                  union).
//   BM_NoisyCombOffset/jitter/V  the comb of BM_NoisyOffset with every vertex moved by +-jitter
//                  (3 or 40 units) only, so that it stays simple, shrunk by d = -300, V = 10,000 ..
//                  100,000 vertices: about V log V in time, linear in memory. The diagram's builder takes
//                  most of the time, and its exact predicates most of that, on these nearly straight
//                  chains; its cost follows the sites. At +-3 the clean-up drops the vertices within a
//                  unit of their neighbours' chord: 85,000 sites at 100,000 vertices. At +-40 the arc
//                  fitting made an arc of every other pair of edges (any three vertices lie on a
//                  circle): 12,700 arcs, each cut at an axis into two pieces of three chords, 149,000
//                  sites; it now leaves bends of two edges alone and an arc's pieces go in as one arc:
//                  3,100 arcs of three edges or more, 110,000 sites. Counters: the answer's vertices and
//                  the peak resident memory of the process during the run (peak_mb). History at
//                  100,000 vertices, +-40: 17 s and 462 MB with chords within an eighth of a unit, 7 s and
//                  200 MB with chords within a twenty-fifth of the distance (at most 2 units), 6.8 s and
//                  140 MB with the kit's compact diagram (+-3: 3.6 s, 92 MB). Measured back to back on a
//                  busy 8-core machine, before -> after the two-edge bends were left alone and the
//                  builder's sites were moved away from zero (about a tenth off the build), for V = 10k,
//                  30k, 50k, 70k, 100k:
//                    +-40 time (s):  0.65, 1.94, 3.24, 4.89, 6.38 -> 0.40, 1.19, 2.04, 2.82, 4.03
//                    +-40 peak (MB): 20, 51, 71, 118, 155 -> 18, 39, 68, 93, 129
//                    +-3 time (s):   0.35, 1.03, 1.71, 2.43, 3.44 -> 0.33, 0.91, 1.53, 2.18, 3.11
//                    +-3 peak (MB):  15, 35, 56, 72, 111 -> 14, 34, 55, 73, 105
//   BM_BoardDifferenceOffset/pair/d  every group of a real layer difference offset on its own, as
//                  camtool geom offset does: the copper of the four-layer board in tools/tests/data
//                  (pair 0: In1_Cu less In2_Cu, 334 groups, the inner pour cut by the next layer's
//                  clearances; pair 1: F_Cu less B_Cu, 986 groups, pads and traces), grown by 20001
//                  or shrunk by 5001. Expected growth: linear in the groups, each about E log E in its
//                  edges (the pour's few thousand dominate); the diagrams take 82 % of it. Measured on
//                  a busy 8-core machine, the least of three runs, before -> after the arc fitting
//                  kept every tip within its tolerance: pair 0, +20001: 583 -> 637 ms, -5001: 585 ->
//                  572 ms; pair 1: 883 -> 869 ms and 846 -> 831 ms. Counted by callgrind, the offsets of
//                  pair 0 at +20001 take 5.20e9 -> 5.32e9 instructions: the tips kept cost the diagram's
//                  exact predicates 2 % more.
//   BM_RealLayerOffset/layer/d  every group of a real inner layer's copper offset on its own, as
//                  camtool geom offset does with the output of camtool outline: layer 0 In1_Cu (173
//                  groups), 1 In2_Cu (238 groups, the larger) of the four-layer board, grown by 2001 or
//                  shrunk by 2001. Expected growth: linear in the groups, each about E log E in its
//                  edges. Most of it is the diagram's build, whose circle events had gone to
//                  multi-precision arithmetic nine times in ten (nearly parallel chords of arcs); they
//                  are now formed in a frame moved to their sites, in closed form for a point at a
//                  segment's end and for three segments two of which meet, and in long doubles or
//                  double-doubles where doubles miss. Callgrind, camtool geom offset --d 2001 In2_Cu:
//                  6.17e9 -> 0.69e9 instructions (before the closed forms). The whole command, least of
//                  three on a busy 8-core machine, before -> after (GEOS's buffer of the same groups by
//                  1000.5, arcs in chords within 2 units as the diagram takes them: 0.043-0.084 s):
//                    In1_Cu +2001: 0.61 -> 0.22 s; -2001: 0.63 -> 0.19 s
//                    In2_Cu +2001: 0.60 -> 0.20 s; -2001: 0.61 -> 0.20 s
//                  Before -> after the kit's builds kept their working memory on the thread (node
//                  pools for the beach line and circle events, the site and heap vectors, the
//                  diagram's block and the table of joints handed on to the next outline, huge pages
//                  for large tables; the same diagrams, the offsets byte for byte the same), the least
//                  of seven interleaved runs on a busy 8-core machine (GEOS 0.05-0.10 s):
//                    In1_Cu +2001: 0.22 -> 0.21 s; -2001: 0.27 -> 0.22 s
//                    In2_Cu +2001: 0.27 -> 0.22 s; -2001: 0.25 -> 0.23 s
//                  This benchmark, which offsets the layer again and again in one process (the heap
//                  already warm), moved within its noise (160-240 ms either way). Callgrind, In1_Cu
//                  +2001: 4.08e8 -> 3.78e8 instructions; 87 % of them are the builder's sweep, and
//                  58 % of that its circle events (pss 99,000, sss 75,000, pps 25,000 of them for
//                  29,000 sites; 12 % redone in long doubles): what is left to cut is the sweep itself.
//                  Outside the builder, the group fit no longer builds an edge tree and a vertex set for
//                  the vertices a repair took away where the repair left the group as it was (every
//                  group here), and the curve walk visits only the cells the level crosses: the fit's
//                  share of the samples 4.9 -> 3.6 %. The bench, least of two on a busy 8-core machine
//                  (runs spread by a fifth), before -> after: layer 0 +2001 185 -> 190 ms, -2001 192 ->
//                  186 ms; layer 1 +2001 235 -> 185 ms, -2001 212 -> 187 ms. camtool on the four-layer
//                  board's In1_Cu (173 groups) at +-2001: 0.23-0.25 s either way, GEOS's buffer with
//                  chords within a unit 0.08-0.09 s on the same machine (0.03-0.04 s idle).
//   BM_CombOffsetGrowth/V  the comb of BM_NoisyCombOffset at +-40, shrunk by d = -300, at doubling
//                  sizes V = 100,000, 200,000, 400,000 vertices; with OFFSET_BENCH_MILLION=1 in the
//                  environment also 800,000 and 1,000,000. Expected growth: about V log V in time
//                  (measured 2.1, 4.9, 10.4 s), linear in memory (peak_mb 141, 268, 476). camtool geom
//                  offset of the comb, user + system time: 100,000 vertices 2.5-2.8 -> 1.5-2.2 s (GEOS's
//                  buffer 0.23-0.26 s); 1,000,000: user 38.4 -> 20.7 s at 1.09 GB either way (GEOS 3.5 s,
//                  0.35 GB). What is left is the builder's own sweep (its beach line and queues, a
//                  third of the peak memory) and page faults. Before -> after the kit's builds kept
//                  their working memory and took huge pages for large tables (two runs each, busy
//                  machine), V = 100k, 200k, 400k: 1.59-2.30, 3.64-4.66, 10.7-12.8 s -> 1.54-2.07,
//                  2.92-3.68, 7.39-7.99 s; peak_mb 139, 281, 474 -> 152-154, 272-280, 499-507 (huge
//                  pages are resident two megabytes at a time, and the thread keeps up to 17 MB for
//                  the next build). camtool geom offset --d 2001 of the 100,000-vertex comb: 1.65 ->
//                  1.28 s, 118.6 -> 122.0 MB, 33,700 -> 14,800 page faults (GEOS 0.49 s on the same
//                  busy machine); 1,000,000: 25.7 -> 14.3 s at 0.86 -> 0.88 GB (GEOS 3.9 s, 0.34 GB).
//                  third of the peak memory) and page faults. Without the fit's tree for vertices a
//                  repair took away, the fit's share of camtool's samples on comb100k falls 8.1 -> 6.4 %;
//                  times on a busy machine, before -> after: 2.3-3.1 -> 2.2-2.9 s here, camtool --d 2001
//                  1.63 -> 1.55 s at 118 MB either way (GEOS 0.48 s on the same machine, 0.2 s idle).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "formats/gerber_reader.h"
#include "formats/import_options.h"
#include "geometry/boolean_engine.h"
#include "geometry/direct_offset.h"
#include "geometry/layer_poly_set.h"
#include "geometry/offset.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/layer_outlines.h"
#include "utility/messages.h"

namespace {

constexpr double PI = 3.14159265358979323846;

lPOLY* outline_of(const std::vector<lPOINT>& pts) {
  std::vector<int32_t> w;
  for (const lPOINT& p : pts) w.insert(w.end(), {p.x, p.y});
  auto* p = new lPOLY();
  p->set_points(w.data(), static_cast<int32_t>(w.size()), static_cast<int32_t>(pts.size()));
  p->recompute_bounds();
  return p;
}

// A simple star-shaped outline of n vertices: radii jittered by up to half the vertex spacing.
lPOLY* star(int n) {
  std::mt19937 rng(777);
  const double r = 200.0 * n, spacing = 2 * PI * r / n;
  std::uniform_real_distribution<double> radius(r, r + 0.5 * spacing);
  std::vector<lPOINT> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * PI * i / n, ri = radius(rng);
    pts.emplace_back(ri * std::cos(a), ri * std::sin(a));
  }
  return outline_of(pts);
}

// Scallops around a circle: n / 32 outward bumps, each a 60 degree arc drawn with 32 chords.
lPOLY* scallops(int n) {
  const int bumps = n / 32;
  const double big = 40.0 * n;
  std::vector<lPOINT> pts;
  for (int k = 0; k < bumps; ++k) {
    const double a0 = 2 * PI * k / bumps, a1 = 2 * PI * (k + 1) / bumps;
    const double x0 = big * std::cos(a0), y0 = big * std::sin(a0), x1 = big * std::cos(a1), y1 = big * std::sin(a1);
    const double c = std::hypot(x1 - x0, y1 - y0), rho = c;  // a 60 degree arc over the chord
    const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2, h = rho * std::cos(PI / 6);
    const double cx = mx - (y1 - y0) / c * -h, cy = my + (x1 - x0) / c * -h;  // centre inside
    const double s0 = std::atan2(y0 - cy, x0 - cx);
    for (int j = 0; j < 32; ++j) {
      const double a = s0 + PI / 3 * j / 32;
      pts.emplace_back(cx + rho * std::cos(a), cy + rho * std::sin(a));
    }
  }
  return outline_of(pts);
}

void BM_Offset(benchmark::State& state) {
  const lPOLYGROUP g(star(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    lPOLYGROUP* r = offset_polygroup(-200, g, false, nullptr, false);
    benchmark::DoNotOptimize(r);
    free_polygroup_list(r);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Offset)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_FitArcs(benchmark::State& state) {
  const lPOLY* input = scallops(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    lPOLY p(*input);
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.fit_arcs(20));
  }
  delete input;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FitArcs)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_DirectOffset(benchmark::State& state) {
  const lPOLY* input = star(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    lPOLY p(*input);
    state.ResumeTiming();
    offset_by_edges(p, -100, true, 200);
    benchmark::DoNotOptimize(p.used);
  }
  delete input;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DirectOffset)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// The seven-lobed outline with jittered radii (a plain generator: the same outline everywhere).
lPOLY* jagged(int n) {
  uint32_t state = 7;
  std::vector<lPOINT> pts;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const double a = 2 * PI * i / n, jitter = 0.002 * (2 * (state / 4294967296.0) - 1);
    const double r = 2e6 * (1 + 0.15 * std::sin(7 * a)) * (1 + jitter);
    pts.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  return outline_of(pts);
}

void BM_JaggedOffset(benchmark::State& state) {
  const lPOLYGROUP g(jagged(static_cast<int>(state.range(0))));
  int32_t vertices = 0;
  for (auto _ : state) {
    lPOLYGROUP* r = offset_polygroup(-20000, g, false, nullptr, false);
    vertices = r && r->polygons ? r->polygons->count : 0;
    free_polygroup_list(r);
  }
  state.counters["answer_vertices"] = vertices;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JaggedOffset)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_JaggedDirectOffset(benchmark::State& state) {
  const lPOLY* input = jagged(static_cast<int>(state.range(0)));
  int32_t vertices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lPOLY p(*input);
    state.ResumeTiming();
    offset_by_edges(p, -10000, true, 200);
    vertices = p.count;
  }
  delete input;
  state.counters["answer_vertices"] = vertices;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JaggedDirectOffset)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// A path through the corners, sampled into about n vertices, each moved by up to `noise` in x and y.
std::vector<lPOINT> noisy_path(const std::vector<dPOINT>& corners, int n, int32_t noise) {
  double perimeter = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const dPOINT& a = corners[i];
    const dPOINT& b = corners[(i + 1) % corners.size()];
    perimeter += std::hypot(b.x - a.x, b.y - a.y);
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> jitter(-noise, noise);
  std::vector<lPOINT> pts;
  for (size_t i = 0; i < corners.size(); ++i) {
    const dPOINT& a = corners[i];
    const dPOINT& b = corners[(i + 1) % corners.size()];
    const int m = std::max(1, static_cast<int>(std::lround(n * std::hypot(b.x - a.x, b.y - a.y) / perimeter)));
    for (int j = 0; j < m; ++j) {
      const double t = static_cast<double>(j) / m;
      pts.emplace_back(static_cast<int32_t>(std::lround(a.x + (b.x - a.x) * t)) + jitter(rng),
                       static_cast<int32_t>(std::lround(a.y + (b.y - a.y) * t)) + jitter(rng));
    }
  }
  return pts;
}

// jitter: how far each vertex moves in x and y; 0 takes the shape's own.
lPOLY* noisy_outline(int shape, int n, int32_t jitter = 0) {
  std::vector<dPOINT> c;
  int32_t noise = 0;
  switch (shape) {
    case 0: {  // a comb: the spine, then the teeth from right to left
      const int teeth = std::max(2, n / 40);
      c = {{0, 0}, {teeth * 2000.0, 0}};
      for (int k = teeth - 1; k >= 0; --k) {
        const double x = k * 2000.0;
        c.insert(c.end(), {{x + 1000, 3000}, {x + 1000, 30000}, {x, 30000}, {x, 3000}});
      }
      c.back() = {0, 3000};
      noise = 1500;
      break;
    }
    case 1: {  // an L whose perimeter is 25 units a vertex
      const double side = 25.0 * n / 4;
      c = {{0, 0}, {side, 0}, {side, 0.3 * side}, {0.3 * side, 0.3 * side}, {0.3 * side, side}, {0, side}};
      noise = 60;
      break;
    }
    case 2:  // a strip 400 wide, 50 units a vertex along each side
      c = {{0, 0}, {25.0 * n, 0}, {25.0 * n, 400}, {0, 400}};
      noise = 100;
      break;
    default: {  // a flower of seven lobes, about 125 units a vertex
      const double r = 20.0 * n;
      for (int i = 0; i < 512; ++i) {
        const double a = 2 * PI * i / 512, ri = r * (1 + 0.15 * std::sin(7 * a));
        c.push_back({ri * std::cos(a), ri * std::sin(a)});
      }
      noise = 250;
      break;
    }
  }
  return outline_of(noisy_path(c, n, jitter > 0 ? jitter : noise));
}

// The peak resident memory of the process since the last reset, in MB; the reset (where the
// kernel offers it) makes the peak that of the benchmark that follows.
void reset_peak_memory() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}
double peak_memory_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

void BM_NoisyOffset(benchmark::State& state) {
  const lPOLYGROUP g(noisy_outline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  int32_t groups = 0, refused = 0;
  for (auto _ : state) {
    try {
      lPOLYGROUP* r = offset_polygroup(-20, g, false, nullptr, false);
      groups = list_length(r);
      free_polygroup_list(r);
    } catch (const OFFSET_FAILURE&) {
      ++refused;  // a part whose offset curves the kit could not compute (error 42)
    }
  }
  state.counters["answer_groups"] = groups;
  state.counters["refused"] = refused;
  state.SetComplexityN(state.range(1));
}
BENCHMARK(BM_NoisyOffset)
    ->ArgNames({"shape", "V"})
    ->ArgsProduct({{0, 1, 2, 3}, {1000, 10000, 30000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_NoisyCombOffset(benchmark::State& state) {
  const lPOLYGROUP g(noisy_outline(0, static_cast<int>(state.range(1)), static_cast<int32_t>(state.range(0))));
  int32_t groups = 0, vertices = 0;
  reset_peak_memory();
  for (auto _ : state) {
    lPOLYGROUP* r = offset_polygroup(-300, g, false, nullptr, false);
    groups = list_length(r);
    vertices = 0;
    for (const lPOLYGROUP* q = r; q; q = q->next)
      for (const lPOLY* p = q->polygons; p; p = p->next) vertices += p->count;
    free_polygroup_list(r);
  }
  state.counters["answer_groups"] = groups;
  state.counters["answer_vertices"] = vertices;
  state.counters["peak_mb"] = peak_memory_mb();
  state.SetComplexityN(state.range(1));
}
BENCHMARK(BM_NoisyCombOffset)
    ->ArgNames({"jitter", "V"})
    ->ArgsProduct({{3, 40}, {10000, 30000, 50000, 70000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The copper of one layer of the four-layer board read into layer 1, as positive polygon groups.
POLYGROUP_LIST board_copper(const char* name) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  clear_database(true, false);
  current_import_file = IMPORT_FILE();
  current_import_file.path = std::string(BOARD_TEST_DATA) + "/ESP32-PoE_Rev_M-" + name + ".gbr";
  import_layer_current = 1;
  import_polarity = 0;
  POLYGROUP_LIST out;
  if (ReadGerberFile(nullptr, 0, 0)) {
    commit_new_elements_quiet(false, true);
    LAYER_POLY_SET set(1, true);
    if (prepare_from_layer(set, 1, false, 0)) {
      set.tree_to_list();
      out.take(set.groups);
      set.count = 0;
    }
  }
  clear_database(true, false);
  return out;
}

// Each group of the list offset by d, as the offset command takes them one by one.
void offset_each_group(benchmark::State& state, const POLYGROUP_LIST& list, int32_t d) {
  int32_t groups = 0, refused = 0;
  for (auto _ : state) {
    groups = refused = 0;
    for (const lPOLYGROUP* g = list.first; g; g = g->next) {
      try {
        lPOLYGROUP* r = offset_polygroup(d, *g, false, nullptr, false);
        groups += list_length(r);
        free_polygroup_list(r);
      } catch (const OFFSET_FAILURE&) {
        ++refused;
      }
    }
  }
  state.counters["input_groups"] = list_length(list.first);
  state.counters["answer_groups"] = groups;
  state.counters["refused"] = refused;
}

void BM_BoardDifferenceOffset(benchmark::State& state) {
  static const char* pairs[][2] = {{"In1_Cu", "In2_Cu"}, {"F_Cu", "B_Cu"}};
  const char* const* pair = pairs[state.range(0)];
  POLYGROUP_LIST a = board_copper(pair[0]), b = board_copper(pair[1]);
  {
    GEOMETRY_SESSION session(nullptr, false);
    subtract_polygroup_lists(a, b, false);
  }
  const int32_t d = static_cast<int32_t>(state.range(1));
  offset_each_group(state, a, d);
}
BENCHMARK(BM_BoardDifferenceOffset)
    ->ArgNames({"pair", "d"})
    ->ArgsProduct({{0, 1}, {20001, -5001}})
    ->Unit(benchmark::kMillisecond);

// The copper of one real layer offset group by group.
void BM_RealLayerOffset(benchmark::State& state) {
  static const char* layers[] = {"In1_Cu", "In2_Cu"};
  POLYGROUP_LIST copper = board_copper(layers[state.range(0)]);
  const int32_t d = static_cast<int32_t>(state.range(1));
  offset_each_group(state, copper, d);
}
BENCHMARK(BM_RealLayerOffset)
    ->ArgNames({"layer", "d"})
    ->ArgsProduct({{0, 1}, {2001, -2001}})
    ->Unit(benchmark::kMillisecond);

void BM_CombOffsetGrowth(benchmark::State& state) {
  const lPOLYGROUP g(noisy_outline(0, static_cast<int>(state.range(0)), 40));
  int32_t vertices = 0;
  reset_peak_memory();
  for (auto _ : state) {
    lPOLYGROUP* r = offset_polygroup(-300, g, false, nullptr, false);
    vertices = 0;
    for (const lPOLYGROUP* q = r; q; q = q->next)
      for (const lPOLY* p = q->polygons; p; p = p->next) vertices += p->count;
    free_polygroup_list(r);
  }
  state.counters["answer_vertices"] = vertices;
  state.counters["peak_mb"] = peak_memory_mb();
  state.SetComplexityN(state.range(0));
}
// A million vertices take tens of seconds: the two largest sizes only on request.
const bool comb_growth_registered = [] {
  auto* b = benchmark::RegisterBenchmark("BM_CombOffsetGrowth", BM_CombOffsetGrowth);
  b->ArgName("V")->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int v : {100000, 200000, 400000}) b->Arg(v);
  if (std::getenv("OFFSET_BENCH_MILLION")) b->Arg(800000)->Arg(1000000);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
