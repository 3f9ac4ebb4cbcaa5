// Layer outline sets and board layers: ordered paint and scratch levels, negative layers turned
// positive, board layers composed from several layers, cancel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/boolean_engine.h"
#include "geometry/intersection_tests.h"
#include "model/aperture_outlines.h"
#include "model/element_outlines.h"
#include "model/layer_outlines.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"
#include "platform/cancel_port.h"
#include "utility/messages.h"

namespace {

void add_box(int layer, int32_t ordinal, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int database = 0) {
  find_or_create_bucket({database, layer, ordinal}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* g = box_group(x1, y1, x2, y2);
  add_polygon_record(g);
}

double set_area(LAYER_POLY_SET& set) {
  set.tree_to_list();
  double a = 0;
  for (const lPOLYGROUP* g = set.groups.first; g; g = g->next) a += g->area();
  return a;
}

int hole_count(const LAYER_POLY_SET& set) {
  int n = 0;
  for (const lPOLYGROUP* g = set.groups.first; g; g = g->next) n += list_length(g->polygons) - 1;
  return n;
}

}  // namespace

class LayerOutlines : public JobTest {
 protected:
  void TearDown() override {
    for (int l = 1; l <= 4; ++l) reset_layer_attr(l);
    JobTest::TearDown();
    selection_filter.restore_defaults();
  }
};

TEST_F(LayerOutlines, LevelsCombineInOrder) {
  struct CASE {
    const char* name;
    std::vector<std::array<int32_t, 5>> boxes;  // ordinal, box
    double area;
  } cases[] = {
      // paint minus scratch, then paint inside the scratched hole again
      {"paint scratch paint",
       {{1, 0, 0, 1000, 1000}, {2, 400, 400, 600, 600}, {3, 450, 450, 550, 550}},
       1e6 - 4e4 + 1e4},
      // a scratch level below every paint level covers nothing
      {"scratch below paint", {{2, 0, 0, 1000, 1000}, {3, 0, 0, 100, 100}}, 1e4},
      // more than 3 levels: groups of later runs handed to earlier sets where they meet nothing
      {"five levels",
       {{1, 0, 0, 1000, 1000},
        {2, 100, 100, 200, 200},
        {3, 5000, 5000, 5100, 5100},
        {3, 120, 120, 180, 180},
        {4, 5020, 5000, 5080, 5100},
        {5, 3000, 3000, 3100, 3100}},
       1e6 - 1e4 + 3600 + (1e4 - 6000) + 1e4},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    clear_database(true, false);
    for (const auto& b : c.boxes) add_box(1, b[0], b[1], b[2], b[3], b[4]);
    LAYER_POLY_SET set(1, true);
    ASSERT_TRUE(prepare_from_layer(set, 1, false, 0));
    EXPECT_NEAR(set_area(set), c.area, 1);
    EXPECT_EQ(tiny_polygon_threshold, 0xFFFFFFFFu);
  }
}

// Selecting keeps an element's level: whichever of a layer's elements sit in the selected table,
// the layer's copper and its board-layer outlines are those of the layer with nothing selected. A
// hidden selected table keeps its elements out of a visible-only set.
TEST_F(LayerOutlines, SelectedElementsKeepTheirLevel) {
  // ordinal, box; paint minus scratch, paint again in the hole, a pad apart
  const std::array<int32_t, 5> boxes[] = {{1, 0, 0, 1000, 1000},
                                          {2, 400, 400, 600, 600},
                                          {3, 450, 450, 550, 550},
                                          {2, 100, 100, 200, 200},
                                          {1, 3000, 0, 3100, 100}};
  const double area = 1e6 - 4e4 + 1e4 - 1e4 + 1e4;
  const size_t n = std::size(boxes);
  for (uint32_t selected = 0; selected < (1u << n); ++selected) {
    SCOPED_TRACE(selected);
    clear_database(true, false);
    for (size_t i = 0; i < n; ++i) {
      const auto& b = boxes[i];
      add_box(1, b[0], b[1], b[2], b[3], b[4], (selected >> i) & 1);
    }
    LAYER_POLY_SET prepared(1, true), board(1, true);
    ASSERT_TRUE(prepare_from_layer(prepared, 1, false, 0));
    EXPECT_NEAR(set_area(prepared), area, 1);
    ASSERT_TRUE(outlines_of_layer_databases(board, 1, OUTLINE_ALL_KINDS));
    EXPECT_NEAR(set_area(board), area, 1);
    if (selected != 0b00001) continue;
    // The big paint box selected and its table hidden: only the rest shows.
    view_visibility_flags &= static_cast<uint8_t>(~VISIBLE_SELECTED);
    LAYER_POLY_SET visible(1, true);
    ASSERT_TRUE(prepare_from_layer(visible, 1, true, 0));
    EXPECT_NEAR(set_area(visible), 2e4, 1);  // the pad apart, and the paint in the hole
    view_visibility_flags |= VISIBLE_SELECTED;
  }
}

TEST_F(LayerOutlines, CustomRunsHandOverOnlyWhatCannotChangeTheResult) {
  // add_run joins runs of the newest set's polarity; a scratch run into an empty builder is dropped.
  OUTLINE_BUILDER builder;
  POLYGROUP_LIST scratch_first, paint, more_paint, scratch;
  scratch_first.push_front(box_group(0, 0, 10, 10));
  add_run(builder, scratch_first, false);
  EXPECT_TRUE(builder.sets.empty());
  paint.push_front(box_group(0, 0, 100, 100));
  add_run(builder, paint, true);
  more_paint.push_front(box_group(200, 0, 300, 100));
  add_run(builder, more_paint, true);
  scratch.push_front(box_group(40, 40, 60, 60));
  add_run(builder, scratch, false);
  ASSERT_EQ(builder.sets.size(), 2u);
  EXPECT_EQ(builder.sets[1].ordinal, 2);
  BOOLEAN_ENGINE_GUARD guard(0);
  finish_sets(builder);
  LAYER_POLY_SET result(0, true);
  combine_runs(builder, result);
  EXPECT_NEAR(set_area(result), 2e4 - 400, 1);
}

// Runs that cannot be folded, each box overlapping the one before, dark and clear in turn: each
// clear cuts the dark box before it in half, so n runs leave n / 2 separate halves. Each run works
// on the groups its boxes meet; combining every run with the whole set built so far tested each
// group again for every later run (the work grew four times with twice the runs).
TEST_F(LayerOutlines, AChainOfAlternatingRunsWorksOnlyWhereEachRunMeetsTheSet) {
  struct RESULT {
    uint64_t tested;
    int32_t count;
    double area;
  };
  auto combine_chain = [](int32_t runs) {
    BOOLEAN_ENGINE_GUARD guard(0);
    OUTLINE_BUILDER builder;
    for (int32_t i = 0; i < runs; ++i) {
      POLYGROUP_LIST run;
      run.push_front(box_group(i * 1000 - 1000, -1000, i * 1000 + 1000, 1000));
      add_run(builder, run, i % 2 == 0);
    }
    finish_sets(builder);
    LAYER_POLY_SET result(0, true);
    combine_runs(builder, result);
    return RESULT{result.entries_tested, result.count, set_area(result)};
  };
  const RESULT small = combine_chain(400), large = combine_chain(800);
  for (const auto& [r, runs] : {std::pair{small, 400}, std::pair{large, 800}}) {
    EXPECT_EQ(r.count, runs / 2);
    EXPECT_NEAR(r.area, runs / 2 * 2e6, 1);
  }
  EXPECT_GT(small.tested, 0u);
  EXPECT_LT(large.tested, small.tested * 5 / 2);
}

// A block's buckets come round again for every copy, their flash outlines kept between: the copies
// outline as the same flashes placed one by one do, also with two buckets taking turns, a bucket
// of another aperture between, and blocks inside blocks.
TEST_F(LayerOutlines, BlockCopiesOutlineAsTheirPlainFlashes) {
  const uint32_t ring = [] {
    set_dcode_shape(11, custom_of({circle(2000), circle(800, 0)}));
    return dcode_index(11);
  }();
  const uint32_t round = round_aperture(10, 1000);
  struct PAD {
    uint32_t aperture;
    int32_t x, y;
  };
  const struct {
    const char* name;
    std::vector<SR_PARAMS> blocks;  // outermost first
    std::vector<PAD> pads;
  } cases[] = {
      {"one macro bucket", {{3, 2, 3000, 3000, 1}}, {{ring, 0, 0}}},
      {"two buckets in turn", {{3, 2, 3000, 3000, 1}}, {{ring, 0, 0}, {round, 1500, 1500}, {ring, 0, 1500}}},
      {"blocks inside blocks", {{2, 1, 10000, 0, 1}, {2, 2, 3000, 3000, 2}}, {{ring, 0, 0}, {round, 1500, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_database(true, false);
    set_dcode_shape(11, custom_of({circle(2000), circle(800, 0)}));
    round_aperture(10, 1000);
    for (const SR_PARAMS& b : c.blocks) insert_sr_stack.push(b);
    for (const PAD& p : c.pads) add_pad(0, 1, 1, p.aperture, p.x, p.y);
    insert_sr_stack.clear();
    // The same flashes one by one on layer 2.
    std::vector<lPOINT> offsets = {{0, 0}};
    for (const SR_PARAMS& b : c.blocks) {
      std::vector<lPOINT> inner;
      for (const lPOINT& o : offsets)
        for (int32_t i = 0; i < b.nx; ++i)
          for (int32_t j = 0; j < b.ny; ++j) inner.push_back({o.x + i * b.step_x, o.y + j * b.step_y});
      offsets = inner;
    }
    for (const lPOINT& o : offsets)
      for (const PAD& p : c.pads) add_pad(0, 2, 1, p.aperture, o.x + p.x, o.y + p.y);

    LAYER_POLY_SET copies(1, true), plain(2, true);
    ASSERT_TRUE(prepare_from_layer(copies, 1, false, 0));
    ASSERT_TRUE(prepare_from_layer(plain, 2, false, 0));
    EXPECT_NEAR(set_area(copies), set_area(plain), 1e-9 * set_area(plain));
    EXPECT_EQ(copies.count, plain.count);
    EXPECT_EQ(hole_count(copies), hole_count(plain));
    const auto rings = std::count_if(c.pads.begin(), c.pads.end(), [&](const PAD& p) { return p.aperture == ring; });
    EXPECT_EQ(hole_count(plain), static_cast<int>(offsets.size() * rings));
  }
}

TEST_F(LayerOutlines, NegativeLayersTurnPositiveInTheirFrame) {
  add_box(1, 1, 0, 0, 1000, 500);
  set_layer_state_bits(1, true, LAYER_NEGATIVE);
  LAYER_POLY_SET set(1, true);
  ASSERT_TRUE(prepare_from_layer(set, 1, false, 200));
  // The box grown by the tolerance with the polygon as its hole.
  ASSERT_EQ(set.count, 1);
  EXPECT_EQ(hole_count(set), 1);
  EXPECT_NEAR(set_area(set), 1400.0 * 900 - 1000.0 * 500, 1);
  lRECT box;
  set.get_bbox(box);
  EXPECT_EQ(box.as_pair(), (POINT_PAIR{-200, -200, 1200, 700}));

  // A dark ring holding every other dark area is the frame itself: its hole is the light area, less
  // the dark pad standing in it.
  LAYER_POLY_SET ring(0, true);
  ring.groups.push_front(box_group(400, 400, 500, 500));
  lPOLYGROUP* g = box_group(0, 0, 1000, 1000);
  lPOLYGROUP* hole = box_group(300, 300, 700, 700);
  g->add_hole(hole->polygons);
  hole->polygons = nullptr;
  delete hole;
  g->set_orientation(true);
  ring.groups.push_front(g);
  BOOLEAN_ENGINE_GUARD guard(0);
  convert_negative_layer(ring, 100);
  EXPECT_NEAR(set_area(ring), 400.0 * 400 - 100.0 * 100, 1);
  EXPECT_EQ(hole_count(ring), 1);
}

TEST_F(LayerOutlines, BoardLayersRefuseAScratchFirstLayer) {
  for (uint8_t bits : {uint8_t(LAYER_SCRATCH), uint8_t(LAYER_SCRATCH | LAYER_NEGATIVE)}) {
    clear_database(true, false);
    add_box(1, 1, 0, 0, 100, 100);
    add_box(2, 1, 0, 0, 100, 100);
    layer_attrs[1].cfg.bnum = layer_attrs[2].cfg.bnum = 3;
    reset_layer_attr(1);
    layer_attrs[1].cfg.bnum = 3;
    set_layer_state_bits(1, true, bits);
    LAYER_POLY_SET set(0, true);
    EXPECT_FALSE(compose_board_layer(set, 3, nullptr, nullptr, false));
    EXPECT_TRUE(set.is_empty());
  }
}

TEST_F(LayerOutlines, BoardLayersComposeNegativeAndPositiveLayers) {
  // One negative layer alone is converted at the end with a margin of 1000.
  add_box(1, 1, 0, 0, 1000, 1000);
  layer_attrs[1].cfg.bnum = 2;
  set_layer_state_bits(1, true, LAYER_NEGATIVE);
  LAYER_POLY_SET alone(0, true);
  ASSERT_TRUE(compose_board_layer(alone, 2, nullptr, nullptr, false));
  EXPECT_NEAR(set_area(alone), 3000.0 * 3000 - 1e6, 1);

  // A positive layer then a negative one: the negative is turned positive in the union of both boxes
  // grown by 1000, then united: the frame less the part of the dark box the positive box leaves.
  clear_database(true, false);
  add_box(1, 1, 0, 0, 1000, 1000);
  add_box(2, 1, 500, 0, 1500, 1000);  // sharing edges with the positive box
  reset_layer_attr(1);
  layer_attrs[1].cfg.bnum = layer_attrs[2].cfg.bnum = 2;
  set_layer_state_bits(2, true, LAYER_NEGATIVE);
  LAYER_POLY_SET board(0, true);
  ASSERT_TRUE(compose_board_layer(board, 2, nullptr, nullptr, false));
  EXPECT_NEAR(set_area(board), 3500.0 * 3000 - 500.0 * 1000, 1);

  // A scratch layer after a paint layer is subtracted from the board set.
  clear_database(true, false);
  reset_layer_attr(2);
  add_box(1, 1, 0, 0, 1000, 1000);
  add_box(2, 1, 0, 0, 500, 1000);
  layer_attrs[1].cfg.bnum = layer_attrs[2].cfg.bnum = 2;
  set_layer_state_bits(2, true, LAYER_SCRATCH);
  LAYER_POLY_SET cut(0, true);
  ASSERT_TRUE(compose_board_layer(cut, 2, nullptr, nullptr, false));
  EXPECT_NEAR(set_area(cut), 5e5, 1);
}

// A board layer of one positive layer is that layer's outline, group for group and in its order, and
// composing it tests no pair of groups beyond what the layer's own build tests: uniting the built
// set into the empty board and joining it again tested the plane with every pad twice more.
TEST_F(LayerOutlines, ABoardLayerOfOneLayerIsItsBuildWithNoFurtherWork) {
  constexpr int32_t side = 12, pitch = 1000;
  add_box(1, 1, 0, 0, side * pitch, side * pitch);
  for (int32_t i = 0; i < side * side; ++i) {
    const int32_t x = i % side * pitch + 200, y = i / side * pitch + 200;
    add_box(1, 2, x, y, x + 600, y + 600);              // a clearance
    add_box(1, 3, x + 200, y + 200, x + 400, y + 400);  // a pad inside it
  }
  layer_attrs[1].cfg.bnum = 2;
  const uint64_t before_layer = relation_tests();
  LAYER_POLY_SET layer(0, true);
  ASSERT_TRUE(outlines_of_layer_databases(layer, 1, OUTLINE_ALL_KINDS));
  const uint64_t layer_tests = relation_tests() - before_layer;
  const uint64_t before_board = relation_tests();
  LAYER_POLY_SET board(0, true);
  ASSERT_TRUE(compose_board_layer(board, 2, nullptr, nullptr, false));
  const uint64_t board_tests = relation_tests() - before_board;
  EXPECT_EQ(board.count, 1 + side * side);
  EXPECT_NEAR(set_area(board), side * side * (1e6 - 36e4 + 4e4), 1);
  EXPECT_GT(layer_tests, 0u);
  EXPECT_EQ(board_tests, layer_tests);
  layer.tree_to_list();
  const lPOLYGROUP* a = layer.groups.first;
  for (const lPOLYGROUP* b = board.groups.first; a || b; a = a->next, b = b->next) {
    ASSERT_TRUE(a && b);
    ASSERT_EQ(list_length(a->polygons), list_length(b->polygons));
    for (const lPOLY *p = a->polygons, *q = b->polygons; p; p = p->next, q = q->next)
      EXPECT_TRUE(p->used == q->used && std::equal(p->points, p->points + p->used, q->points));
  }
}

TEST_F(LayerOutlines, EscapeInALayerBuildLeavesNothingBehind) {
  const uint32_t ap = round_aperture(10, 100);
  for (int k = 0; k < 600; ++k) add_pad(0, 1, 1, ap, k * 200, 0);
  platform::cancel_port().request_cancel();
  LAYER_POLY_SET set(1, true);
  EXPECT_FALSE(prepare_from_layer(set, 1, false, 0));
  EXPECT_TRUE(set.is_empty());
  EXPECT_EQ(tiny_polygon_threshold, 0xFFFFFFFFu);
  EXPECT_EQ(flash_outline_result.first, nullptr);
  // Uncancelled, the same layer gives every pad.
  ASSERT_TRUE(prepare_from_layer(set, 1, false, 0));
  EXPECT_EQ(set.count, 600);

  // A board-layer build sees every element whatever the filter restricts, and leaves the filter as
  // it found it, also when cancelled.
  install_selection_filter();
  round_aperture(11, 50);
  selection_filter.set_dcode(11);
  selection_filter.all_dcodes = selection_filter.all_layers = selection_filter.all_nets = 0;
  selection_filter.set_element_type_named("Traces", false);
  layer_attrs[1].cfg.bnum = 2;
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    if (cancel) platform::cancel_port().request_cancel();
    LAYER_POLY_SET board(0, true);
    EXPECT_EQ(compose_board_layer(board, 2, nullptr, nullptr, false), !cancel);
    EXPECT_EQ(board.count, cancel ? 0 : 600);
    EXPECT_EQ(selection_filter.all_dcodes + selection_filter.all_layers + selection_filter.all_nets, 0);
    EXPECT_EQ(selection_filter.all_properties, 1);
    EXPECT_STREQ(selection_filter.element_type_name(), "Traces");
    EXPECT_EQ(tiny_polygon_threshold, 0xFFFFFFFFu);
    EXPECT_EQ(board_minimum_polygon_size, 0u);
  }
}

TEST_F(LayerOutlines, SmallestFeatureOnTheFramesSide) {
  add_pad(0, 1, 1, round_aperture(10, 100), 0, 0);
  add_pad(0, 1, 1, round_aperture(11, 30), 5000, 0);
  add_box(2, 1, 0, 1000, 1000, 1020);  // a polygon without holes counts by its smaller side
  const LAYER_SET one([](int l) { return l == 1; }), both([](int l) { return l <= 2; });
  EXPECT_EQ(smallest_feature(3, one), 30u);
  EXPECT_EQ(smallest_feature(3, both), 20u);
  EXPECT_EQ(smallest_feature(2, both), 0xFFFFFFFFu);  // nothing selected
  // The frame holds the 100 pad only; outside it the other two count.
  model_hooks::selection_frame = [] { return lRECT{-200, -200, 200, 200}; };
  EXPECT_EQ(smallest_feature(3, both, true), 100u);
  model_hooks::frame_selects_inside = [] { return false; };
  EXPECT_EQ(smallest_feature(3, both, true), 20u);
  model_hooks::reset_all();
}

TEST_F(LayerOutlines, BoardsInRowsUniteIntoTheirNets) {
  // Rows of round pads, each even pad joined to its right neighbour by a trace: one group per pair.
  // The levels scratch a square out of the pads of odd rows, paint an island back into every other
  // hole, pierce every other island, and paint a row apart plus copies that cover row 0.
  constexpr int columns = 40, rows = 30, pitch = 1000;
  constexpr double r = 300, half_width = 100;
  const double pi = std::acos(-1.0);
  const double circle = pi * r * r;
  // Two pads and the part of the trace between them outside both.
  const double pair = 2 * circle + 2 * half_width * pitch -
                      2 * (half_width * std::sqrt(r * r - half_width * half_width) + r * r * std::asin(half_width / r));
  auto add_square = [](int32_t ordinal, int32_t x, int32_t y, int32_t half) {
    add_box(1, ordinal, x - half, y - half, x + half, y + half);
  };
  struct CASE {
    const char* name;
    bool levels;
    double area;
    int groups, holes;
  } cases[] = {
      {"one level", false, pair * rows * columns / 2, rows * columns / 2, 0},
      {"five levels", true,
       pair * rows * columns / 2 - 15 * columns * 1e4 + 8 * columns * 1600.0 - 4 * columns * 400.0 + columns * circle,
       rows * columns / 2 + 8 * columns + columns, 15 * columns + 4 * columns},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    clear_database(true, false);  // clears the apertures too
    const uint32_t pad = round_aperture(10, 600), trace = round_aperture(11, 200);
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column) {
        const int32_t x = column * pitch, y = row * pitch;
        add_pad(0, 1, 1, pad, x, y);
        if (column % 2 == 0) add_trace(0, 1, 1, trace, x, y, x + pitch, y);
        if (!c.levels) continue;
        if (row % 2 == 1) add_square(2, x, y, 50);
        if (row % 4 == 1) add_square(3, x, y, 20);
        if (row % 8 == 1) add_square(4, x, y, 10);
        if (row == 0) {
          add_pad(0, 1, 5, pad, x, y);
          add_pad(0, 1, 5, pad, x, -5 * pitch);
        }
      }
    LAYER_POLY_SET set(1, true);
    ASSERT_TRUE(prepare_from_layer(set, 1, false, 0));
    EXPECT_NEAR(set_area(set), c.area, c.area * 1e-4);
    EXPECT_EQ(set.count, c.groups);
    EXPECT_EQ(hole_count(set), c.holes);
  }
}

TEST_F(LayerOutlines, BoardLayersUniteLargeLayers) {
  // The pads on one layer, the traces joining them in pairs on another: one group per pair.
  constexpr int columns = 40, rows = 30, pitch = 1000;
  const uint32_t pad = round_aperture(10, 600), trace = round_aperture(11, 200);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      const int32_t x = column * pitch, y = row * pitch;
      add_pad(0, 1, 1, pad, x, y);
      if (column % 2 == 0) add_trace(0, 2, 1, trace, x, y, x + pitch, y);
    }
  layer_attrs[1].cfg.bnum = layer_attrs[2].cfg.bnum = 2;
  LAYER_POLY_SET pads_alone(1, true), board(0, true);
  ASSERT_TRUE(prepare_from_layer(pads_alone, 1, false, 0));
  ASSERT_TRUE(compose_board_layer(board, 2, nullptr, nullptr, false));
  EXPECT_EQ(board.count, rows * columns / 2);
  // Each trace adds its part between the pads: 2 * 100 wide, 1000 long less the parts inside them.
  const double r = 300, h = 100;
  const double between = 2 * h * pitch - 2 * (h * std::sqrt(r * r - h * h) + r * r * std::asin(h / r));
  EXPECT_NEAR(set_area(board), set_area(pads_alone) + between * rows * columns / 2, set_area(board) * 1e-4);
}

TEST_F(LayerOutlines, ScratchHolesStayDownToTheCleanUpFloor) {
  // Polygons no larger than 12 units across are emptied by the polygon clean-up, a scratch square
  // among them; from 13 units on the hole stays, in the layer and in its board layer, where the
  // minimum polygon size is half the smallest feature (here the hole itself or a 40 wide pad).
  struct CASE {
    int32_t side;
    int holes;
  } cases[] = {{10, 0}, {12, 0}, {13, 1}, {20, 1}, {30, 1}, {41, 1}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.side);
    clear_database(true, false);
    add_box(1, 1, 0, 0, 100000, 100000);
    add_box(1, 2, 5000, 5000, 5000 + c.side, 5000 + c.side);
    add_pad(0, 1, 1, round_aperture(10, 40), 200000, 0);
    layer_attrs[1].cfg.bnum = 2;
    LAYER_POLY_SET layer(1, true), board(0, true);
    ASSERT_TRUE(prepare_from_layer(layer, 1, false, 0));
    ASSERT_TRUE(compose_board_layer(board, 2, nullptr, nullptr, false));
    EXPECT_EQ(hole_count(layer), c.holes);
    EXPECT_EQ(hole_count(board), c.holes);
    EXPECT_NEAR(set_area(board), 1e10 - c.holes * double(c.side) * c.side + M_PI * 400, 100);
  }
}

TEST_F(LayerOutlines, StubsInsideTraceEndsJoinTheirTraces) {
  // A short stub lying wholly inside the round ends of the traces it joins, or along a trace: the
  // prepared copper holds one group per connected piece, and no two groups touch or overlap (a
  // spacing check would answer a gap of 0 between them).
  struct SEGMENT {
    int32_t width, x1, y1, x2, y2;
  };
  struct CASE {
    const char* name;
    std::vector<SEGMENT> traces;  // the stub last
    int groups;
  } cases[] = {
      {"inside two ends, diagonal",
       {{8000, 1600000, 2267900, 1646100, 2267900},
        {10000, 1648100, 2269900, 1700000, 2269900},
        {2800, 1646100, 2267900, 1648100, 2269900}},
       1},
      {"inside two ends, ends apart",
       {{6000, 1646100, 2200000, 1646100, 2267900},
        {6000, 1648100, 2269900, 1648100, 2330000},
        {2800, 1646100, 2267900, 1648100, 2269900}},
       1},
      {"inside two ends, one trace a dot",
       {{8000, 1646100, 2267900, 1646100, 2267900},
        {10000, 1648100, 2269900, 1700000, 2300000},
        {2800, 1646100, 2267900, 1648100, 2269900}},
       1},
      {"inside one end", {{10000, 1600000, 2267900, 1646100, 2267900}, {2800, 1646100, 2267900, 1647100, 2268900}}, 1},
      {"inside one end, a second trace apart",
       {{10000, 1600000, 2267900, 1646100, 2267900},
        {10000, 1600000, 2300000, 1646100, 2300000},
        {2800, 1646100, 2267900, 1647100, 2268900}},
       2},
      {"along a trace", {{10000, 1600000, 2267900, 1700000, 2267900}, {2800, 1620000, 2267900, 1640000, 2267900}}, 1},
      {"along a trace to its end",
       {{10000, 1600000, 2267900, 1700000, 2267900}, {2800, 1690000, 2267900, 1700000, 2267900}},
       1},
  };
  for (const CASE& c : cases) {
    for (bool stub_first : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (stub_first ? ", stub first" : ""));
      clear_database(true, false);
      std::vector<SEGMENT> order = c.traces;
      if (stub_first) std::rotate(order.rbegin(), order.rbegin() + 1, order.rend());
      int32_t dcode = 10;
      for (const SEGMENT& s : order) add_trace(0, 1, 1, round_aperture(dcode++, s.width), s.x1, s.y1, s.x2, s.y2);
      LAYER_POLY_SET set(1, true);
      ASSERT_TRUE(prepare_from_layer(set, 1, false, 0));
      set.tree_to_list();
      EXPECT_EQ(set.count, c.groups);
      // Exact: no group's outline meets another's.
      BOOLEAN_ENGINE_GUARD guard(0);
      for (lPOLYGROUP* g = set.groups.first; g; g = g->next)
        for (lPOLYGROUP* h = g->next; h; h = h->next) {
          pkPOLY a(*g), b(*h);
          a.prepare(true);
          b.prepare(true);
          EXPECT_EQ(relation(a, b), 0);
        }
    }
  }
}

TEST_F(LayerOutlines, GeneratedRoutesUniteWithoutFailedRuns) {
  // Chains of 6-mil traces with 45-degree turns at the density of a dense inner layer: many end in
  // one round end with another, or run along one diagonal with sides rounded a unit apart. Every
  // union succeeds on its first run, and no two groups left touch or overlap.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr int traces = 10000;
  const double side = std::sqrt(traces / 22610.0) * 8e6;
  static const double dirs[8][2] = {
      {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0.7071, 0.7071}, {-0.7071, 0.7071}, {0.7071, -0.7071}, {-0.7071, -0.7071}};
  auto at = [](double v) { return static_cast<int32_t>(std::lround(v)); };
  const uint32_t aperture = round_aperture(10, 6000);
  for (int made = 0; made < traces;) {
    double x = unit(rng) * side, y = unit(rng) * side;
    int d = static_cast<int>(rng() % 8);
    const int segments = 4 + static_cast<int>(rng() % 13);
    for (int s = 0; s < segments && made < traces; ++s, ++made) {
      if (unit(rng) < 0.4) d = static_cast<int>(rng() % 8);
      const double length = 5000 + 45000 * unit(rng);
      const double nx = std::clamp(x + dirs[d][0] * length, 0.0, side),
                   ny = std::clamp(y + dirs[d][1] * length, 0.0, side);
      add_trace(0, 1, 1, aperture, at(x), at(y), at(nx), at(ny));
      x = nx;
      y = ny;
    }
  }
  clear_boolean_failures();
  LAYER_POLY_SET set(1, true);
  ASSERT_TRUE(prepare_from_layer(set, 1, false, 0));
  EXPECT_TRUE(boolean_failures().empty()) << boolean_failures().size() << " failed runs";
  set.tree_to_list();
  BOOLEAN_ENGINE_GUARD guard(0);
  int meeting = 0;
  for (lPOLYGROUP* g = set.groups.first; g; g = g->next)
    for (lPOLYGROUP* h = g->next; h; h = h->next) {
      if (g->polygons->box.disjoint(h->polygons->box)) continue;
      pkPOLY a(*g), b(*h);
      a.prepare(true);
      b.prepare(true);
      if (relation(a, b) != 0) ++meeting;
    }
  EXPECT_EQ(meeting, 0);
  clear_boolean_failures();
}
