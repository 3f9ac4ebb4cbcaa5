/*
 * Checks how elements are found near a point and moved in and out of the selection by point, net,
 * frame or filter. The tests build small boards in database 0, call the picking functions, and
 * read the outcome from pick_state, active_element and database 1, where selected elements arrive.
 * Two random boards with fixed seeds compare the picked distance and the number of ties with
 * measures written separately in doubles. The filter, the model hooks, the insert stack and the
 * block ids are globals, so a test that changes them has to put them back.
 */
#include "model/picking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>

#include "model/custom_props.h"
#include "model/model_hooks.h"
#include "model/nets.h"
#include "model/selection_filter.h"
#include "model/step_repeat.h"
#include "model/tests/model_test_support.h"
#include "model/text_block.h"
#include "model/walks.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"

namespace {

// Adds the selection filter to the job fixture: it is installed and opened to all layers before a
// test and set back to its defaults afterwards. The base TearDown has to be called by hand, since
// this override hides it and the job would otherwise keep its elements.
class Picking : public JobTest {
 protected:
  void SetUp() override {
    install_selection_filter();
    selection_filter.all_layers = 1;
    d10 = round_aperture(10, 1000);
  }
  void TearDown() override {
    JobTest::TearDown();
    selection_filter.restore_defaults();
  }
  // The aperture index that round_aperture returned for D10, not the D code itself.
  uint32_t d10 = 0;
};

// Plain TEST without the fixture, as these functions work on coordinates alone and need no job.
TEST(PickMeasures, TracesArcsAndFlashes) {
  // Foot beyond the end: the nearer end by taxicab, not the extension.
  EXPECT_EQ(trace_distance(0, 0, 100, 0, {130, 40}), 70u);
  EXPECT_EQ(trace_distance(0, 0, 100, 0, {50, -40}), 40u);
  // A trace without length is measured straight, 3-4-5 fashion, to 50; the taxicab measure would
  // give 70.
  EXPECT_EQ(trace_distance(0, 0, 0, 0, {30, 40}), 50u);
  // The centre-line measure has no fallback to the ends: when the foot lies beyond the trace, it
  // reports NO_DISTANCE_LIMIT.
  EXPECT_EQ(trace_centre_line_distance(0, 0, 100, 0, {130, 40}), NO_DISTANCE_LIMIT);
  EXPECT_EQ(flash_distance(10, 10, {13, 6}), 7u);
  // A quarter clockwise from +x to -y of radius 100 about the origin.
  const ARC_WORDS arc{100, 0, 0, -100, 0, 0, 100, 0};
  // The distance to the centre is rounded before the radius is taken off: 127.28 becomes 127, less
  // 100 gives 27.
  EXPECT_EQ(arc_distance(arc, {90, -90}), 27u);   // inside the sweep: |127 - 100|
  EXPECT_EQ(arc_distance(arc, {-50, 50}), 200u);  // outside: taxicab to the nearer end
  ARC_WORDS circle = arc;
  // With this value the point outside the quarter above falls within the sweep: its distance to
  // the centre, 70.7, rounds to 71, and 100 - 71 is 29.
  circle.quadrants = 31;
  EXPECT_EQ(arc_distance(circle, {-50, 50}), 29u);
}

// Independent measures, written from the rules, in doubles.
double brute_trace(double x1, double y1, double x2, double y2, double px, double py) {
  const double dx = x2 - x1, dy = y2 - y1, l2 = dx * dx + dy * dy;
  // Handled first, because the perpendicular measure below divides by the length.
  if (l2 == 0) return std::rint(std::hypot(px - x1, py - y1));
  const double t = (px - x1) * dx + (py - y1) * dy;
  // t is the place of the foot along the trace, scaled by the squared length, so the test against
  // 0 and l2 needs no division. The cross product divided by the length is the perpendicular
  // distance.
  if (t >= 0 && t <= l2) return std::rint(std::fabs((px - x1) * dy - (py - y1) * dx) / std::sqrt(l2));
  return std::min(std::fabs(px - x1) + std::fabs(py - y1), std::fabs(px - x2) + std::fabs(py - y2));
}

TEST_F(Picking, CandidatesEqualBruteForceOnASeededBoard) {
  // The fixed seed gives the same board and the same points on each run, so a failure can be
  // repeated.
  std::mt19937 rng(12);
  std::uniform_int_distribution<int32_t> coord(0, 20000);
  struct ITEM {
    bool trace;
    int32_t x1, y1, x2, y2;
  };
  std::vector<ITEM> items;
  for (int i = 0; i < 300; ++i) {
    const int layer = 1 + i % 3;
    if (i % 2) {
      // Values in braces are evaluated from left to right, which keeps the order of the random
      // draws fixed. Ordinary function arguments would not guarantee that.
      ITEM t{true, coord(rng), coord(rng), coord(rng), coord(rng)};
      add_trace(0, layer, 1, d10, t.x1, t.y1, t.x2, t.y2);
      items.push_back(t);
    } else {
      ITEM p{false, coord(rng), coord(rng), 0, 0};
      add_pad(0, layer, 1, d10, p.x1, p.y1);
      items.push_back(p);
    }
  }
  for (int k = 0; k < 200; ++k) {
    const lPOINT at{coord(rng), coord(rng)};
    double best = 1e300;
    int ties = 0;
    for (const ITEM& it : items) {
      const double d = it.trace ? brute_trace(it.x1, it.y1, it.x2, it.y2, at.x, at.y)
                                : std::fabs(at.x - it.x1) + std::fabs(at.y - it.y1);
      // A smaller distance starts the tie count again at 1: distances 12, 9, 9 end with best 9 and
      // 2 ties. Comparing doubles for equality works because each measure is a rounded value or a
      // sum of whole numbers.
      if (d < best) best = d, ties = 1;
      else if (d == best) ++ties;
    }
    // Without a distance limit some element has to be found. Candidates at the same best distance
    // are all kept, so their number must equal the ties counted above.
    ASSERT_TRUE(collect_candidates(PICK_BOTH, at, NO_DISTANCE_LIMIT, false));
    EXPECT_EQ(pick_state.best_distance, static_cast<uint32_t>(best));
    EXPECT_EQ(static_cast<int>(pick_state.candidates.size()), ties);
  }
}

// A text group of two pads on level 1 of the layer.
TEXT_BLOCK* add_text_group(int layer, uint32_t ap, lPOINT a, lPOINT b) {
  SUBLAYER* s = element_dbs[0].layers[layer].sublayer_for_ordinal(1);
  // The group's bucket is pushed straight into the level instead of through find_or_create_bucket,
  // so the highest layer of the database is raised here.
  if (layer > element_dbs[0].highest) element_dbs[0].highest = layer;
  EL_BUCKET* g = push_new_bucket(s, EL_GROUP, ap);
  auto* t = new TEXT_BLOCK;
  t->owner = g;
  t->spec.text = "AB";
  t->spec.origin_x = a.x, t->spec.origin_y = a.y;
  g->block = t;
  // While this is set, added records go into the text block instead of the layer's own level. It
  // has to be null again before returning, or later elements of the test would end up in the text.
  override_sublayer = t;
  add_pad(0, layer, 1, ap, a.x, a.y);
  add_pad(0, layer, 1, ap, b.x, b.y);
  override_sublayer = nullptr;
  return t;
}

void add_box_polygon(int layer, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* g = box_group(x1, y1, x2, y2);
  add_polygon_record(g);
}

// Outside the box this is the straight distance to its nearest point; inside it is the distance to
// the nearest edge, not 0. For a box from 0 to 10, the point (13, 14) gives 5 and (2, 5) gives 2.
double brute_box(double x1, double y1, double x2, double y2, double px, double py) {
  const double dx = std::max({x1 - px, 0.0, px - x2}), dy = std::max({y1 - py, 0.0, py - y2});
  if (dx > 0 || dy > 0) return std::rint(std::hypot(dx, dy));
  return std::min({px - x1, x2 - px, py - y1, y2 - py});  // inside: no advantage, the nearest edge
}

// A quarter clockwise from (cx, cy + r) to (cx + r, cy).
double brute_quarter(double cx, double cy, double r, double px, double py) {
  // The quarter covers the directions between +y and +x as seen from the centre. As in
  // arc_distance, the distance to the centre is rounded before the radius is taken off; elsewhere
  // the nearer end counts by taxicab.
  if (px >= cx && py >= cy && (px != cx || py != cy)) return std::fabs(std::rint(std::hypot(px - cx, py - cy)) - r);
  return std::min(std::fabs(px - cx) + std::fabs(py - cy - r), std::fabs(px - cx - r) + std::fabs(py - cy));
}

TEST_F(Picking, EveryKindOfElementAgainstBruteForce) {
  // Flashes, traces, arcs, polygons, a step-and-repeat block of pads and a text group on three
  // layers; each measure written again from its rule.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> coord(0, 20000), size(200, 3000);
  std::vector<std::function<double(double, double)>> measures;
  // Three layers and four kinds have no common factor, so 120 elements put each kind on each layer
  // ten times.
  for (int i = 0; i < 120; ++i) {
    const int layer = 1 + i % 3;
    const int32_t x = coord(rng), y = coord(rng);
    switch (i % 4) {
      case 0:
        add_pad(0, layer, 1, d10, x, y);
        // The coordinates are captured by value, because the lambda is called long after x and y
        // of this turn are gone.
        measures.push_back([=](double px, double py) { return std::fabs(px - x) + std::fabs(py - y); });
        break;
      case 1: {
        const int32_t x2 = coord(rng), y2 = coord(rng);
        add_trace(0, layer, 1, d10, x, y, x2, y2);
        measures.push_back([=](double px, double py) { return brute_trace(x, y, x2, y2, px, py); });
        break;
      }
      case 2: {
        const int32_t r = size(rng);
        find_or_create_bucket({0, layer, 1}, EL_ARC, d10);
        // Start and end are relative to the centre: (0, r) is the top of the circle and (r, 0) its
        // right side, followed by the centre and the radius.
        add_arc_record(ARC_WORDS{0, r, r, 0, x, y, r, 0});
        measures.push_back([=](double px, double py) { return brute_quarter(x, y, r, px, py); });
        break;
      }
      default: {
        const int32_t w = size(rng), h = size(rng);
        add_box_polygon(layer, x, y, x + w, y + h);
        measures.push_back([=](double px, double py) { return brute_box(x, y, x + w, y + h, px, py); });
      }
    }
  }
  // One pad added under this entry stands for six, 3 across in steps of 7000 and 2 up in steps of
  // 9000, so six measures are added below. The stack is cleared at once to keep the text group out
  // of the block.
  insert_sr_stack.push({3, 2, 7000, 9000, next_sr_block_id()});
  add_pad(0, 2, 1, d10, 500, 700);
  insert_sr_stack.clear();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j)
      measures.push_back(
          [=](double px, double py) { return std::fabs(px - 500 - i * 7000) + std::fabs(py - 700 - j * 9000); });
  add_text_group(3, d10, {12000, 12000}, {12500, 12000});
  for (int32_t gx : {12000, 12500})
    measures.push_back([=](double px, double py) { return std::fabs(px - gx) + std::fabs(py - 12000); });

  for (int k = 0; k < 300; ++k) {
    const lPOINT at{coord(rng), coord(rng)};
    double best = 1e300;
    int ties = 0;
    for (const auto& m : measures) {
      const double d = m(at.x, at.y);
      if (d < best) best = d, ties = 1;
      else if (d == best) ++ties;
    }
    ASSERT_TRUE(collect_candidates(PICK_BOTH, at, NO_DISTANCE_LIMIT, false));
    EXPECT_EQ(pick_state.best_distance, static_cast<uint32_t>(best)) << at.x << "," << at.y;
    // Copies in the block and pads in the text count as candidates of their own, so ties are
    // compared member by member.
    EXPECT_EQ(static_cast<int>(pick_state.candidates.size()), ties);
  }
  reset_sr_block_ids();
}

TEST_F(Picking, BlocksAndGroupsMoveWholeAndSelectNetRefusesThem) {
  // Selecting one member moves the whole block or group, and it arrives in the selected database.
  insert_sr_stack.push({2, 1, 1000, 0, next_sr_block_id()});
  // This pad becomes two, at x 0 and x 1000. The pick at (1000, 0) hits the second copy, and both
  // arrive in database 1.
  add_pad(0, 1, 1, d10, 0, 0);
  insert_sr_stack.clear();
  add_text_group(1, d10, {0, 5000}, {300, 5000});
  add_pad(0, 1, 1, d10, 0, 9000);
  // A pick inside the block moves the whole block; one inside the group the whole group.
  EXPECT_TRUE(select_at_point(1, {1000, 0}, false));
  EXPECT_EQ(element_dbs[1].layers[1].count_elements(100), 2u);
  EXPECT_TRUE(select_at_point(1, {300, 5000}, false));
  EXPECT_EQ(element_dbs[1].layers[1].count_elements(100), 4u);
  EXPECT_EQ(active_element.type, EL_GROUP);
  // Empties the selection again: the nets below are set on elements in database 0, and the last
  // count expects nothing in database 1.
  select_all_elements(false);

  // Select-net: a text or a block member with a net is refused; elements without one are not picked.
  for (EL_BUCKET* b = element_dbs[0].layers[1].first->first; b; b = b->next)
    if (b->block && b->block->first)
      for (EL_REC* r = b->block->first->first; r; r = r->next) static_cast<PAD_REC*>(r)->net = net_word_of(3);
  auto& ui = platform::headless_ui();
  ui.reset();
  select_net_at_point(1, {300, 5000});
  select_net_at_point(1, {1000, 0});
  EXPECT_EQ(element_dbs[1].layers[1].count_elements(100), 0u);
  // Stops the test when a box is missing, since the two lines below index into the list.
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_NE(ui.boxes()[0].text.find("Text has no net information"), std::string::npos);
  EXPECT_NE(ui.boxes()[1].text.find("Cannot select inside a step and repeat block"), std::string::npos);
  ui.reset();
  reset_sr_block_ids();
}

TEST_F(Picking, SelectNetTakesEveryElementOfTheNetAndRestoresTheFilter) {
  add_pad(0, 1, 1, d10, 0, 0);
  static_cast<PAD_REC*>(element_dbs[0].layers[1].first->first->first)->net = net_word_of(5);
  add_trace(0, 2, 1, d10, 0, 0, 5000, 0);
  static_cast<TRACE_REC*>(element_dbs[0].layers[2].first->first->first)->net = net_word_of(5);
  add_trace(0, 2, 1, d10, 0, 100, 5000, 100);
  // The newest record stands first in its bucket, so net 6 goes to the second trace and the first
  // one keeps net 5.
  static_cast<TRACE_REC*>(element_dbs[0].layers[2].first->first->first)->net = net_word_of(6);
  add_pad(0, 3, 2, d10, 0, 0);  // a scratch level: select-net sees paint levels only
  static_cast<PAD_REC*>(element_dbs[0].layers[3].first->first->first)->net = net_word_of(5);
  // The point is 10 from the trace of net 5 and 90 from that of net 6. Net 5 then brings along the
  // pad on layer 1, while the other trace stays in database 0.
  select_net_at_point(1, {2500, 10});
  EXPECT_EQ(element_dbs[1].layers[1].count_elements(100) + element_dbs[1].layers[2].count_elements(100), 2u);
  EXPECT_EQ(element_dbs[0].layers[2].count_elements(100), 1u);
  // Select-net works through the filter, so afterwards the filter must again let all nets pass.
  EXPECT_EQ(selection_filter.all_nets, 1);
}

TEST_F(Picking, FrameSelectionInsideOutsideAndCrossing) {
  add_pad(0, 1, 1, d10, 100, 100);               // inside
  add_trace(0, 1, 1, d10, 100, 200, 900, 200);   // inside
  add_trace(0, 1, 1, d10, 500, 500, 5000, 500);  // crosses the edge
  add_pad(0, 1, 1, d10, 3000, 3000);             // outside
  const lRECT frame{0, 0, 1000, 1000};
  struct CASE {
    // Two elements lie inside the frame, one outside and one across its edge. The crossing flag
    // adds the last one to either side: 2 becomes 3 inside, and 1 becomes 2 outside.
    bool inside, crossing;
    uint32_t selected;
  } cases[] = {{true, false, 2}, {true, true, 3}, {false, false, 1}, {false, true, 2}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inside << c.crossing);
    model_hooks::frame_selects_inside = c.inside ? [] { return true; } : [] { return false; };
    // With 0 as the first argument the new selection replaces the old one, so the cases can follow
    // each other without clearing; otherwise the count after the third case would exceed 1.
    EXPECT_EQ(global_select(0, &frame, c.crossing, false), c.selected);
    EXPECT_EQ(element_dbs[1].layers[1].count_elements(100), c.selected);
  }
  model_hooks::reset_all();
  // The message names a single element and the filter's restrictions.
  select_all_elements(false);
  selection_filter.set_element_type_named("Pads", false);
  EXPECT_EQ(global_select(0, &frame, false, true), 1u);
  std::string message;
  format_selection_message(message, 0, 1, false, true);
  // rfind from position 0 tests only whether the message begins with this text.
  EXPECT_EQ(message.rfind("One element selected (Pad: ", 0), 0u) << message;
  EXPECT_NE(message.find(") (Only Pads)"), std::string::npos) << message;
}

TEST_F(Picking, GoToActiveElementWrapsBothWays) {
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 1, 1, d10, 100, 0);
  add_pad(0, 2, 1, d10, 200, 0);
  // The pads have different x values, 0, 100 and 200, so x alone tells which element was reached.
  std::vector<int32_t> xs;
  ASSERT_TRUE(go_to_active_element(0));
  xs.push_back(active_element.x1);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(go_to_active_element(1));
    xs.push_back(active_element.x1);
  }
  ASSERT_TRUE(go_to_active_element(-1));
  xs.push_back(active_element.x1);
  // First, two nexts, a wrap to the first, a previous that wraps to the last.
  EXPECT_EQ(xs[0], xs[3]);
  EXPECT_EQ(xs[4], xs[2]);
  EXPECT_EQ(std::set<int32_t>(xs.begin(), xs.end()).size(), 3u);
  // Next from a pick continues after the picked element.
  ASSERT_TRUE(collect_candidates(PICK_BOTH, {xs[1], 0}, NO_DISTANCE_LIMIT, false));
  // The chosen candidate is written to active_element, and the next step goes on from there, not
  // from where the earlier steps stopped.
  choose_candidate(active_element, nullptr, false);
  ASSERT_TRUE(go_to_active_element(1));
  EXPECT_EQ(active_element.x1, xs[2]);
  selection_filter.set_element_type_named("Traces", false);
  EXPECT_FALSE(go_to_active_element(0));  // error 110
}

TEST_F(Picking, SnappingAndContainingElement) {
  // At this width the outline reaches 200 to each side of the centre line, so the two traces, 150
  // apart, overlap.
  const uint32_t wide = round_aperture(11, 400);
  add_trace(0, 1, 1, wide, 0, 0, 1000, 0);
  add_trace(0, 1, 1, wide, 0, 150, 1000, 150);
  add_pad(0, 1, 1, wide, 3000, 0);
  // An end under the cursor wins; elsewhere the nearer centre line.
  EL_HANDLE h;
  lPOINT at;
  model_hooks::cursor_position = [] { return lPOINT{1000, 0}; };
  ASSERT_TRUE(nearest_element(h, at));
  EXPECT_EQ(at, (lPOINT{1000, 0}));
  // The point is 130 from the first centre line and 20 from the second, and not at an end of
  // either, so the trace at y 150 is chosen.
  model_hooks::cursor_position = [] { return lPOINT{500, 130}; };
  ASSERT_TRUE(nearest_element(h, at));
  EXPECT_EQ(h.y1, 150);
  model_hooks::cursor_position = [] { return lPOINT{2000, 0}; };
  ASSERT_TRUE(nearest_pad(h, true));
  EXPECT_EQ(h.x1, 3000);
  model_hooks::reset_all();

  // Containing: the outline must hold the point; the nearer centre line wins the overlap.
  EL_HANDLE c;
  const LAYER_SET one([](int l) { return l == 1; });
  // Both outlines hold this point, 120 and 30 from their centre lines, so the second trace wins.
  // Further down, (3100, 100) is about 141 from the pad's centre and inside its radius of 200,
  // while (2000, 0) is 1000 from the nearest outline's centre line or pad centre.
  ASSERT_TRUE(pick_containing_element(500, 120, one, false, c));
  EXPECT_EQ(c.y1, 150);
  ASSERT_TRUE(pick_containing_element(3100, 100, one, false, c));
  EXPECT_EQ(c.type, EL_PAD);
  EXPECT_FALSE(pick_containing_element(2000, 0, one, false, c));

  // Totals of a bucket: lengths add, the common layer and net stay.
  SELECTION_TOTALS totals;
  // Traces and pads lie in separate buckets; this takes the trace bucket whichever of the two
  // comes first.
  selection_totals(element_dbs[0].layers[1].first->first->type == EL_TRACE
                       ? element_dbs[0].layers[1].first->first
                       : element_dbs[0].layers[1].first->first->next,
                   totals);
  EXPECT_EQ(totals.count, 2u);
  EXPECT_EQ(totals.length, 2000.0);
  EXPECT_EQ(totals.layer, 1);
}

// The pads are equally far from the origin, and the one on layer 2 is added first, so the result
// shows the order of layers and not of insertion.
TEST_F(Picking, TiesCycleInLayerOrder) {
  add_pad(0, 2, 1, d10, 100, 0);
  add_pad(0, 1, 1, d10, -100, 0);
  std::vector<int> layers;
  EL_HANDLE previous;
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(collect_candidates(PICK_BOTH, {0, 0}, NO_DISTANCE_LIMIT, false));
    EL_HANDLE chosen;
    // The handle of the last choice moves the pick on to the next tie and, after the last one,
    // back to the first. On the first turn it is still empty and layer 1 is taken.
    ASSERT_NE(choose_candidate(chosen, &previous, false), nullptr);
    layers.push_back(chosen.layer);
    previous = chosen;
  }
  EXPECT_EQ(layers, (std::vector<int>{1, 2, 1, 2}));
}

// From (10, 0) the trace is 10 away and the pad 990. Once the filter lets only pads through, the
// pad is found despite its distance; a limit of 0 then accepts nothing but an exact hit.
TEST_F(Picking, FilterRowAndTolerance) {
  add_pad(0, 1, 1, d10, 1000, 0);
  add_trace(0, 1, 1, d10, 0, -50, 0, 50);
  ASSERT_TRUE(collect_candidates(PICK_BOTH, {10, 0}, NO_DISTANCE_LIMIT, false));
  EXPECT_EQ(pick_state.candidates.front().bucket->type, EL_TRACE);
  selection_filter.set_element_type_named("Pads", false);
  ASSERT_TRUE(collect_candidates(PICK_BOTH, {10, 0}, NO_DISTANCE_LIMIT, false));
  EXPECT_EQ(pick_state.candidates.front().bucket->type, EL_PAD);
  EXPECT_FALSE(collect_candidates(PICK_BOTH, {10, 0}, 0, false));
  EXPECT_TRUE(collect_candidates(PICK_BOTH, {1000, 0}, 0, false));
}

TEST_F(Picking, GlobalSelectMovesWhatPassesAndBack) {
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 1, 1, d10, 10, 0);
  add_trace(0, 1, 1, d10, 0, 0, 10, 10);
  selection_filter.set_element_type_named("Pads", false);
  // A first argument of 1 moves what passes the filter into database 1, and -1 moves it back; the
  // trace stays in database 0 throughout.
  EXPECT_EQ(global_select(1, nullptr, false, false), 2u);
  EXPECT_EQ(element_dbs[1].layers[1].count_elements(100), 2u);
  EXPECT_EQ(element_dbs[0].layers[1].count_elements(100), 1u);
  selection_filter.set_element_type(0, false);
  EXPECT_EQ(global_select(-1, nullptr, false, false), 2u);
  EXPECT_EQ(element_dbs[0].layers[1].count_elements(100), 3u);
}

TEST_F(Picking, SelectAtPointAndMissMessage) {
  add_pad(0, 1, 1, d10, 0, 0);
  auto& ui = platform::headless_ui();
  EXPECT_TRUE(select_at_point(1, {5, 5}, false));
  EXPECT_EQ(element_dbs[1].layers[1].count_elements(10), 1u);
  EXPECT_EQ(status_line_text.rfind("One element added to selection (Pad: ", 0), 0u) << status_line_text;
  // The same point now misses, because the pad has moved to database 1 and adding looks for
  // elements in database 0.
  EXPECT_FALSE(select_at_point(1, {5, 5}, false));
  EXPECT_EQ(status_line_text, "Could not select anything");
  EXPECT_TRUE(select_at_point(-1, {5, 5}, false));
  EXPECT_EQ(element_dbs[0].layers[1].count_elements(10), 1u);
  EXPECT_EQ(status_line_text, "One element removed from selection");
  ui.reset();
  current_el_handle.reset();
}

TEST_F(Picking, HighlightedSelectionMessageAsksForARepaint) {
  add_pad(0, 1, 1, d10, 0, 0);
  global_select(0, nullptr, false, false);
  std::string message;
  struct CASE {
    const char* what;
    bool select, highlight, redraw;
    // The rows build on each other: the third takes away the mark that the second has set, and the
    // fourth starts without one. Their order has to stay.
    uint8_t current;
  } cases[] = {{"without highlight nothing changes", true, false, false, EL_NONE},
               {"a single element becomes the marked one", true, true, true, EL_PAD},
               {"the mark is taken away again", false, true, true, EL_NONE},
               {"nothing marked before or after", false, true, false, EL_NONE}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.select) select_all_elements(false);
    // Cleared before each call, so that a repaint asked for by an earlier row is not counted
    // again.
    full_redraw = false;
    format_selection_message(message, 0, c.select ? 1 : 0, c.highlight, false);
    EXPECT_EQ(full_redraw, c.redraw);
    EXPECT_EQ(current_el_handle.type, c.current);
  }
  full_redraw = false;
}

TEST_F(Picking, GoToActiveElementStartsAPolygonAtItsFirstSegment) {
  // The first edge lies far from the origin, so the segment nearest to it is another one.
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* g = make_polygroup(make_poly({{6000, 6000}, {5000, 6000}, {5000, 5000}, {6000, 5000}}));
  add_polygon_record(g);
  // The expected points are read from the stored polygon, so the test doesn't depend on storing
  // keeping the order of the points given above.
  const lPOLY* stored = static_cast<POLY_REC*>(element_dbs[0].layers[1].first->first->first)->group.polygons;
  // Static, because the hook's lambda captures nothing and can reach only variables with static
  // storage.
  static lPOINT went;
  model_hooks::go_to_point = [](const lPOINT& p) { went = p; };
  ASSERT_TRUE(go_to_active_element(0));
  model_hooks::reset_all();
  const lPOINT first = stored->vertex_point(0), second = stored->vertex_point(stored->next_index(0));
  EXPECT_EQ(active_element.picked_index, 0);
  EXPECT_EQ((lPOINT{active_element.x1, active_element.y1}), first);
  EXPECT_EQ((lPOINT{active_element.x2, active_element.y2}), second);
  EXPECT_EQ(went, first);
}

TEST_F(Picking, SelectionTotalsShareTheFirstProperty) {
  const NAME* side = name_table.get("Side", PROP_NUMBER);
  const NAME* keep = name_table.get("Keep", PROP_BOOLEAN);
  // A marker in the table of values, as is 99, which stands for a property with the other name,
  // Keep.
  constexpr double NONE = -1;  // the pad carries no property
  struct CASE {
    const char* what;
    std::vector<double> values;
    int32_t state;
  } cases[] = {{"all alike", {2, 2, 2}, SELECTION_TOTALS::PROPERTY_COMMON},
               {"one value differs", {2, 3, 2}, SELECTION_TOTALS::PROPERTY_SEVERAL},
               {"one pad without", {2, NONE, 2}, SELECTION_TOTALS::PROPERTY_SEVERAL},
               {"the first pad without", {NONE, 2}, SELECTION_TOTALS::PROPERTY_SEVERAL},
               {"another name", {2, 99}, SELECTION_TOTALS::PROPERTY_SEVERAL},
               {"none carries one", {NONE, NONE}, SELECTION_TOTALS::PROPERTY_NONE}};
  // Each case gets a layer of its own, so its bucket holds just the pads of that case.
  int layer = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    ++layer;
    int32_t x = 0;
    for (double v : c.values) {
      add_pad(0, layer, 1, d10, x += 100, 0);
      if (v == NONE) continue;
      // The pad just added is the first record of the first bucket. The records therefore stand in
      // reverse order of the values.
      EL_BUCKET* b = element_dbs[0].layers[layer].first->first;
      auto* p = v == 99 ? new CUST_PROP(keep, 0) : new CUST_PROP(side, 0);
      if (v != 99) p->set_number(v);
      *element_properties_field(EL_PAD, b->first) = p;
    }
    SELECTION_TOTALS totals;
    selection_totals(element_dbs[0].layers[layer].first->first, totals);
    EXPECT_EQ(totals.property_state, c.state);
    if (c.state == SELECTION_TOTALS::PROPERTY_COMMON) {
      // Set through set_number like the pads' own properties, so that the two stored values can be
      // compared directly.
      CUST_PROP expected(side, 0);
      expected.set_number(2);
      EXPECT_EQ(totals.property_name, side);
      EXPECT_EQ(totals.property_value, expected.value);
    }
  }
}

}  // namespace
