// Booleans of real copper layers, as camtool geom union / intersect and camtool outline --area run
// them. Inputs: the four-layer board in tools/tests/data (ESP32-PoE, 9,000-10,000 vertices a
// layer) and, where the public test data sits beside the worktree, the two-layer Neo6502 board.
//   BM_OuterLayerUnion/board         the union of the top and the bottom copper (board 0 the
//                                    four-layer board, 1 the two-layer one): both hold the same
//                                    through-hole pads, so the union meets thousands of coincident
//                                    arcs, and almost all of it joins one group of 12,000 to 20,000
//                                    vertices in up to 1,800 holes that the sweep grows by one part
//                                    at a time. Growth: about the parts joined times that group's
//                                    outline and its count of holes.
//   BM_OuterLayerIntersection/board  the intersection of the same pair (each group meets only the
//                                    other layer's groups in its box): about n log n.
//   BM_InnerCopperPreparation/layer  preparing the copper of an inner plane layer from its elements
//                                    (layer 0 In1_Cu, 1 In2_Cu of the four-layer board): about
//                                    n log n in the elements. Each layer holds one pour of 4,600
//                                    to 6,100 vertices whose outline touches itself, repaired in
//                                    full. Before -> after its repair walked the edge tree against
//                                    itself, numbered points by one sort and ordered edges only
//                                    round junctions: best CPU time of 20 preparations 30 -> 23 ms
//                                    (layer 0), 31 -> 22 ms (layer 1); callgrind, one preparation
//                                    2.31e8 -> 1.98e8 and 2.23e8 -> 1.80e8 instructions, two thirds
//                                    of what is left the union of the elements.
// Fixed inputs, so no complexity fit; each run states its inputs' groups and vertices as counters.
// Measured on a busy 8-core machine, medians of three runs of three, before -> after the pair tests
// of the checks after each union settled pairs by their geometry and kept their answers: union 249 ->
// 200 ms (board 0), 287 -> 258 ms (board 1); inner copper 33 -> 30 ms, 34 -> 32 ms. Counted by
// callgrind, camtool geom union of board 0's outer layers takes 1.82e9 -> 1.52e9 instructions, of
// board 1's 2.07e9 -> 1.87e9. What is left grows with the unions times the growing group's size:
// each union traces, cleans, indexes and checks the whole group again.
// A union now keeps the hole index of the operand that brings most of its holes (the sweep entered
// 156,000 and 412,000 holes into new indexes over the two unions, now 3,200 each), and the sweep
// its list of the groups in the growing group's box while the box stays: counted by callgrind,
// camtool geom union of board 0's outer layers 1.52e9 -> 1.30e9 instructions, of board 1's 1.87e9
// -> 1.33e9; on a machine loaded past its cores, best CPU time of the whole command 0.28 -> 0.25 s
// and 0.32 -> 0.23 s, where GEOS's union alone of the same pair (arcs to chords within a unit) took
// 0.20 and 0.21 s; the bench's union 202 and 226 ms CPU beside the intersection's 59 and 121 ms.
// Left: the growing group's outline is traced, cleaned, indexed and checked whole at each union,
// and each union still walks the group's chain of holes.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "formats/gerber_reader.h"
#include "formats/import_options.h"
#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/layer_outlines.h"
#include "utility/messages.h"

namespace {

struct BOARD {
  std::string folder;
  const char* prefix;
};

const BOARD& board(int64_t k) {
  static const BOARD boards[] = {{BOARD_TEST_DATA, "ESP32-PoE_Rev_M-"},
                                 {std::string(REAL_BOARDS_DATA) + "/neo6502-rev-b1", "Neo6502_Rev_B-"}};
  return boards[k];
}

std::string layer_path(const BOARD& b, const char* layer) { return b.folder + "/" + b.prefix + layer + ".gbr"; }

// Reads one Gerber file into layer 1 of a cleared job.
bool read_layer(const std::string& path) {
  clear_database(true, false);
  current_import_file = IMPORT_FILE();
  current_import_file.path = path;
  import_layer_current = 1;
  import_polarity = 0;
  if (!ReadGerberFile(nullptr, 0, 0)) return false;
  commit_new_elements_quiet(false, true);
  return true;
}

// The copper of one layer as positive groups, as camtool outline --layer 1 writes it.
POLYGROUP_LIST layer_copper(const std::string& path) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  POLYGROUP_LIST out;
  if (read_layer(path)) {
    LAYER_POLY_SET set(1, true);
    if (prepare_from_layer(set, 1, true, 0)) {
      set.tree_to_list();
      out.take(set.groups);
      set.count = 0;
    }
  }
  clear_database(true, false);
  return out;
}

int64_t vertex_count(const POLYGROUP_LIST& list) {
  int64_t n = 0;
  for (const lPOLYGROUP* g = list.first; g; g = g->next)
    for (const lPOLY* p = g->polygons; p; p = p->next) n += p->count;
  return n;
}

// The outer pair of a board, read once for all the runs.
bool outer_pair(benchmark::State& state, POLYGROUP_LIST& top, POLYGROUP_LIST& bottom) {
  const BOARD& b = board(state.range(0));
  const std::string f = layer_path(b, "F_Cu"), back = layer_path(b, "B_Cu");
  if (!std::filesystem::exists(f) || !std::filesystem::exists(back)) {
    state.SkipWithError(("no board at " + b.folder).c_str());
    return false;
  }
  POLYGROUP_LIST a = layer_copper(f), c = layer_copper(back);
  top.take(a);
  bottom.take(c);
  state.counters["vertices"] = static_cast<double>(vertex_count(top) + vertex_count(bottom));
  return true;
}

void BM_OuterLayerUnion(benchmark::State& state) {
  POLYGROUP_LIST top, bottom;
  if (!outer_pair(state, top, bottom)) return;
  int64_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    POLYGROUP_LIST all(bottom), f(top);
    state.ResumeTiming();
    GEOMETRY_SESSION session(nullptr, false);
    all.prepend_list(f.first);
    f.first = nullptr;
    unite_overlapping_groups(all);
    groups = list_length(all.first);
  }
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_OuterLayerUnion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OuterLayerIntersection(benchmark::State& state) {
  POLYGROUP_LIST top, bottom;
  if (!outer_pair(state, top, bottom)) return;
  int64_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    POLYGROUP_LIST a(bottom), b(top);
    state.ResumeTiming();
    GEOMETRY_SESSION session(nullptr, false);
    unite_overlapping_groups(a);
    unite_overlapping_groups(b);
    intersect_polygroup_lists(a, b, true);
    groups = list_length(a.first);
  }
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_OuterLayerIntersection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_InnerCopperPreparation(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  if (!read_layer(layer_path(board(0), state.range(0) ? "In2_Cu" : "In1_Cu"))) {
    state.SkipWithError("the layer was not read");
    return;
  }
  int64_t groups = 0;
  for (auto _ : state) {
    LAYER_POLY_SET set(1, true);
    prepare_from_layer(set, 1, true, 0);
    set.tree_to_list();
    groups = set.groups.count();
  }
  clear_database(true, false);
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_InnerCopperPreparation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
