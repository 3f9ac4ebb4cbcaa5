// Union, difference and intersection of the copper of two real layers, as camtool geom runs them
// (the overlapping groups of each layer united first). The operands are the public files of
// formats/tests/data/gerber-format-examples:
//   BM_LayerBoolean/op/0   the badge board's top and bottom copper (37 and 92 groups, large pours)
//   BM_LayerBoolean/op/1   the panelised sample-2 top copper and the same layer moved by (5000, 3000)
//                          (1,985 groups each)
//   BM_LayerBoolean/op/2   the badge board's two layers each laid out 4 x 4 times side by side (592 and
//                          1,472 groups, 16 pours crossed by the other layer's copper)
// op: 0 union, 1 difference, 2 intersection. Expected growth: about (N + M) log(N + M) plus the work
// of the pairs of groups whose boxes overlap, the same for the three operations; intersection meets
// no other pair (it prepared and ran every one of the N x M pairs: minutes on the panel where the
// union takes a second), and the difference cuts each group by all the groups of the other layer
// that meet it in one run (it cut by one at a time, tracing the whole pour again for every pad over
// its edge: 6.0 s were measured for the difference of two inner layers of a real board whose
// union took 0.8 s). The union of the badge's layers took seconds: their two pours have the same
// outline, which the engine could not unite and gave up on (the union then listed both pours).

#include <benchmark/benchmark.h>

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

// The copper of one Gerber file read into layer 1, as positive polygon groups.
POLYGROUP_LIST* copper_of(const char* name) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  clear_database(true, false);
  current_import_file = IMPORT_FILE();
  current_import_file.path = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/" + name;
  import_layer_current = 1;
  import_polarity = 0;
  auto* out = new POLYGROUP_LIST();
  if (ReadGerberFile(nullptr, 0, 0)) {
    commit_new_elements_quiet(false, true);
    LAYER_POLY_SET set(1, true);
    if (prepare_from_layer(set, 1, false, 0)) {
      set.tree_to_list();
      out->take(set.groups);
      set.count = 0;
    }
  }
  clear_database(true, false);
  return out;
}

// The layer laid out n x n times, each copy moved by the layer's box and a margin.
POLYGROUP_LIST* tiled(const POLYGROUP_LIST& layer, int n, const lRECT& box) {
  auto* out = new POLYGROUP_LIST();
  const int32_t w = box.xmax - box.xmin + 100000, h = box.ymax - box.ymin + 100000;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      POLYGROUP_LIST copy(layer);
      copy.translate({i * w, j * h});
      out->prepend_list(copy.first);
      copy.first = nullptr;
    }
  return out;
}

const POLYGROUP_LIST& operand(int pair, int which) {
  static POLYGROUP_LIST* top = copper_of("haskell-badge-copper-top.gbr");
  static POLYGROUP_LIST* bottom = copper_of("haskell-badge-copper-bottom.gbr");
  static lRECT badge_box = [] {
    lRECT a, b;
    top->get_bbox(a);
    bottom->get_bbox(b);
    a.add(b);
    return a;
  }();
  static POLYGROUP_LIST* top_tiles = tiled(*top, 4, badge_box);
  static POLYGROUP_LIST* bottom_tiles = tiled(*bottom, 4, badge_box);
  if (pair == 2) return which ? *bottom_tiles : *top_tiles;
  static POLYGROUP_LIST* panel = copper_of("sample-2-copper-top-panelised.gbr");
  static POLYGROUP_LIST* moved = [] {
    auto* m = new POLYGROUP_LIST(*panel);
    m->translate({5000, 3000});
    return m;
  }();
  if (pair == 0) return which ? *bottom : *top;
  return which ? *moved : *panel;
}

void BM_LayerBoolean(benchmark::State& state) {
  const int op = static_cast<int>(state.range(0)), pair = static_cast<int>(state.range(1));
  const POLYGROUP_LIST &first = operand(pair, 0), &second = operand(pair, 1);
  if (!first.first || !second.first) state.SkipWithError("the layers did not read");
  int32_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    POLYGROUP_LIST a(first), b(second);
    state.ResumeTiming();
    GEOMETRY_SESSION session(nullptr, false);
    if (op == 0) {
      a.prepend_list(b.first);
      b.first = nullptr;
      unite_overlapping_groups(a);
    } else if (op == 1) {
      subtract_polygroup_lists(a, b, false);
    } else {
      unite_overlapping_groups(a);
      unite_overlapping_groups(b);
      intersect_polygroup_lists(a, b, true);
    }
    groups = a.count();
  }
  state.counters["groups"] = groups;
  state.counters["operand_groups"] = first.count() + second.count();
}
BENCHMARK(BM_LayerBoolean)
    ->ArgNames({"op", "pair"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
