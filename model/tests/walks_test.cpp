// Walks, step-and-repeat positions, counts, usage upkeep and the clipped enumeration.

#include "model/walks.h"
#include "model/step_repeat.h"
#include "model/tests/model_test_support.h"
#include "model/text_block.h"
#include "utility/exceptions.h"

using Walks = JobTest;

namespace {

std::vector<lPOINT> visited;

bool record_offset(void*) {
  auto* p = static_cast<PAD_REC*>(current_element.record);
  visited.push_back({p->x + repeat_offset.x, p->y + repeat_offset.y});
  return true;
}

// A text group bucket at the front of a level, with one pad inside it.
TEXT_BLOCK* add_group(int db, int layer, uint32_t ap, const char* font) {
  SUBLAYER* s = element_dbs[db].layers[layer].sublayer_for_ordinal(1);
  if (layer > element_dbs[db].highest) element_dbs[db].highest = layer;
  EL_BUCKET* g = push_new_bucket(s, EL_GROUP, ap);
  auto* t = new TEXT_BLOCK;
  t->owner = g;
  t->spec.text = "AB";
  t->spec.font = font;
  g->block = t;
  override_sublayer = t;
  add_pad(db, layer, 1, ap, 0, 0);
  add_pad(db, layer, 1, ap, 5, 0);
  override_sublayer = nullptr;
  return t;
}

}  // namespace

TEST_F(Walks, StepAndRepeatPositions) {
  SR_PARAMS p{2, 3, 10, 20, 0};
  std::vector<lPOINT> expected{{0, 0}, {0, 20}, {0, 40}, {10, 40}, {10, 20}, {10, 0}};
  EXPECT_EQ(sr_positions(p), expected);
  repeat_offset = {0, 5, 5};
  std::vector<lPOINT> seen;
  sr_for_each_position(p, [&] { seen.push_back({repeat_offset.x, repeat_offset.y}); });
  EXPECT_EQ(seen.front(), (lPOINT{5, 5}));
  EXPECT_EQ(seen.back(), (lPOINT{15, 5}));
  EXPECT_EQ(repeat_offset.x, 5);
  repeat_offset = {};

  SR_STACK stack;
  stack.push({2, 1, 100, 0, 0});
  stack.push({1, 1, 0, 0, 0});
  stack.push({1, 3, 0, 7, 0});
  EXPECT_EQ(stack.instance_count(), 6u);
  std::vector<lPOINT> all;
  stack.for_each_instance([&] { all.push_back({repeat_offset.x, repeat_offset.y}); });
  // Within each outer position the inner level starts again.
  EXPECT_EQ(all, (std::vector<lPOINT>{{0, 0}, {0, 7}, {0, 14}, {100, 0}, {100, 7}, {100, 14}}));
  stack.remove_single_levels();
  EXPECT_EQ(stack.levels.size(), 2u);
}

TEST_F(Walks, ExpandingWalkVisitsRepeatsFromTheLastAndRestoresTheOffset) {
  uint32_t ap = round_aperture(10, 100);
  insert_sr_stack.push({2, 2, 10, 1000, 0});
  add_pad(0, 1, 1, ap, 1, 1);
  insert_sr_stack.clear();
  add_group(0, 1, ap, "Roman (Hershey)");
  visited.clear();
  EXPECT_TRUE(walk_layer_elements(element_dbs[0].layers[1], nullptr, record_offset, nullptr, true));
  // The group's two pads (newest first), then the block's repeats from (1, 1) down to (0, 0).
  EXPECT_EQ(visited, (std::vector<lPOINT>{{5, 0}, {0, 0}, {11, 1001}, {11, 1}, {1, 1001}, {1, 1}}));
  EXPECT_EQ(repeat_offset.x, 0);
  EXPECT_EQ(repeat_offset.y, 0);

  visited.clear();
  walk_layer_elements(element_dbs[0].layers[1], nullptr, record_offset, nullptr, false);
  EXPECT_TRUE(visited.empty());  // without expand blocks and groups give nothing

  // A visitor's false stops the walk at once.
  int calls = 0;
  EXPECT_FALSE(walk_layer_elements(
      element_dbs[0].layers[1], nullptr, [](void* c) { return ++*static_cast<int*>(c) < 3; }, &calls, true));
  EXPECT_EQ(calls, 3);
}

TEST_F(Walks, CountsMultiplyByRepeatsAndTakeTextsAsOne) {
  uint32_t ap = round_aperture(10, 100);
  insert_sr_stack.push({3, 2, 10, 10, 0});
  add_pad(0, 1, 1, ap, 0, 0);
  insert_sr_stack.clear();
  EXPECT_EQ(element_dbs[0].layers[1].count_elements(UINT32_MAX), 6u);
  insert_sr_stack.push({2, 2, 10, 10, 0});
  insert_sr_stack.push({2, 2, 1, 1, 0});
  add_pad(0, 2, 1, ap, 0, 0);
  insert_sr_stack.clear();
  EXPECT_EQ(element_dbs[0].layers[2].count_elements(UINT32_MAX), 16u);
  add_group(0, 3, ap, "Roman");
  add_group(0, 4, ap, "<Unknown>");
  EXPECT_EQ(element_dbs[0].layers[3].count_elements(UINT32_MAX), 1u);
  EXPECT_EQ(element_dbs[0].layers[4].count_elements(UINT32_MAX), 2u);
  EXPECT_EQ(layer_counts[3].n[EL_PAD], 2u);  // the usage counters count a text's strokes

  // The limit is tested before each bucket.
  add_pad(1, 1, 1, ap, 0, 0);
  EXPECT_EQ(count_selected_then_unselected(LAYER_SET(true), 1), 1u);
  EXPECT_EQ(count_selected_then_unselected(LAYER_SET(true), 2), 7u);

  EL_COUNTS c;
  element_dbs[0].layers[2].count_by_type(c, false);
  EXPECT_EQ(c.n[EL_PAD], 16u);
  c.n[EL_TRACE] = 5;
  c.n[EL_POLYGON] = 100;
  c.n[EL_PATH] = 1;
  EXPECT_EQ(c.sum_by_mask(0x13), 22u);
  EXPECT_EQ(c.total(), 122u);
}

TEST_F(Walks, UsageUpkeepIsSymmetric) {
  uint32_t ap = round_aperture(10, 100);
  insert_sr_stack.push({2, 3, 10, 10, 0});
  add_pad(1, 5, 1, ap, 0, 0);
  add_trace(1, 5, 1, ap, 0, 0, 9, 9);
  insert_sr_stack.clear();
  EXPECT_EQ(apertures[ap].pad_count, 6u);
  element_dbs[1].update_usage(true);
  EXPECT_EQ(apertures[ap].pad_count, 0u);
  EXPECT_EQ(apertures[ap].trace_count, 0u);
  EXPECT_EQ(layer_counts[5].total(), 0u);
  element_dbs[1].update_usage(false);
  EXPECT_EQ(apertures[ap].trace_count, 6u);
  EXPECT_EQ(layer_counts[5].total(), 12u);
  EXPECT_TRUE(insert_sr_stack.empty());
  EL_COUNTS sel;
  count_visible_selected(sel);
  EXPECT_EQ(sel.n[EL_TRACE], 6u);
}

namespace {
std::vector<std::string> enumerated;
bool note_pad() {
  enumerated.push_back(std::to_string(current_el_handle.x1) + "," + std::to_string(current_el_handle.y1));
  return true;
}
bool note_polygon() {
  std::string s;
  for (lPOLY* p = current_el_handle.polygon->polygons; p; p = p->next) s += std::to_string(p->used) + " ";
  enumerated.push_back(s);
  return true;
}
bool abort_at_first() { throw OPERATION_ABORT{3}; }
}  // namespace

TEST_F(Walks, ClippedEnumerationOffsetsRepeatsAndSkipsOutsideRecords) {
  uint32_t ap = round_aperture(10, 10);  // half extent 5
  add_pad(0, 1, 1, ap, 0, 0);
  add_pad(0, 1, 1, ap, 500, 0);
  add_pad(0, 1, 1, ap, 104, 0);  // within the frame grown by the half extent
  insert_sr_stack.push({2, 1, 1000, 0, 0});
  add_pad(0, 2, 1, ap, 50, 50);
  insert_sr_stack.clear();
  enum_state.clip = {0, 0, 99, 99};
  const ELEMENT_FN table[5] = {note_pad, nullptr, nullptr, nullptr, nullptr};
  enumerated.clear();
  EXPECT_TRUE(enum_walk_all(table));
  EXPECT_EQ(enumerated, (std::vector<std::string>{"104,0", "0,0", "50,50"}));

  enum_state.clip = {900, 0, 1100, 100};
  enumerated.clear();
  enum_walk_all(table);
  EXPECT_EQ(enumerated, (std::vector<std::string>{"1050,50"}));  // the second repeat, offset added
  EXPECT_EQ(current_el_handle.type, EL_NONE);                    // reset at the end of each layer

  const ELEMENT_FN aborting[5] = {abort_at_first, nullptr, nullptr, nullptr, nullptr};
  EXPECT_FALSE(enum_walk_all(aborting));
}

TEST_F(Walks, ChooserCopiesLeaveOutTinyHoles) {
  lPOLYGROUP* g = box_group(0, 0, 100, 100);
  g->add_hole(make_poly({{10, 10}, {11, 10}, {11, 11}, {10, 11}}));  // spans 1 unit: left out
  g->add_hole(make_poly({{20, 20}, {40, 20}, {40, 40}, {20, 40}}));
  current_el_handle.layer = 1;
  current_el_handle.ordinal = 1;
  target_database = 0;
  add_polygon_element(g, nullptr);
  add_polygon_element(new_polygroup(make_poly({{500, 500}}), NO_NET), nullptr);  // degenerate: not stored
  // A flat outline is kept, and enumerated as a box-only dot.
  add_polygon_element(new_polygroup(make_poly({{500, 500}, {600, 500}, {700, 500}}), NO_NET), nullptr);
  target_database = 2;
  enum_state.clip = {-10, -10, 1000, 1000};
  enumerated.clear();
  enum_walk_with_chooser(element_dbs[0].layers[1].first,
                         [](uint8_t type) -> ELEMENT_FN { return type == EL_POLYGON ? note_polygon : nullptr; });
  ASSERT_EQ(enumerated.size(), 2u);
  EXPECT_EQ(enumerated[0], "0 ");    // the flat outline, newest first
  EXPECT_EQ(enumerated[1], "8 8 ");  // outline and the larger hole
  enum_state.flags = ENUM_KEEP_SMALL_POLYGONS;
  enumerated.clear();
  enum_walk_with_chooser(element_dbs[0].layers[1].first,
                         [](uint8_t type) -> ELEMENT_FN { return type == EL_POLYGON ? note_polygon : nullptr; });
  EXPECT_EQ(enumerated[1], "8 8 8 ");
  current_el_handle.reset();
}

namespace {
struct RECORDING_DEVICE : PATH_DEVICE {
  std::string calls;
  void begin_path() override { calls += "B "; }
  void end_path() override { calls += "E "; }
  void close_figure() override { calls += "C "; }
  void move_to(int32_t x, int32_t y) override { calls += "M" + std::to_string(x) + "," + std::to_string(y) + " "; }
  void line_to(int32_t x, int32_t y) override { calls += "L" + std::to_string(x) + "," + std::to_string(y) + " "; }
  void set_arc_direction(bool cw) override { calls += cw ? "cw " : "ccw "; }
  void arc_to(const lRECT& sq, int32_t x, int32_t y) override {
    calls += "A" + std::to_string(sq.xmax - sq.xmin) + ">" + std::to_string(x) + "," + std::to_string(y) + " ";
  }
  void stroke_path() override { calls += "S"; }
  void fill_path() override { calls += "F"; }
};
}  // namespace

TEST_F(Walks, OutlinesAsDevicePaths) {
  RECORDING_DEVICE d;
  lPOLYGROUP* open = new_polygroup(make_poly({{0, 0}, {10, 0}, {10, 10}}, true), NO_NET);
  draw_group_path(*open, d, false, false);
  EXPECT_EQ(d.calls, "B M0,0 L10,0 L10,10 C E S");  // no closing edge for an open outline
  delete open;

  lSEG arc;  // clockwise from (100, 0) to (0, -100) about the origin
  arc.x1 = 100, arc.x2 = 0, arc.y2 = -100, arc.r = 100;
  arc.flags = SEG_ARC | SEG_NORMALIZED;
  arc.compute_quadrant_mask();
  for (bool reversed : {false, true}) {
    RECORDING_DEVICE a;
    draw_segment_path(arc, a, reversed);
    EXPECT_EQ(a.calls, std::string(reversed ? "cw " : "ccw ") + "A200>0,-100 ");
  }
}
