#include "formats/rout_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {
// Edge n of a test carries the fake element record n + 1, so chains can be traced back to edges.
DBP tag(size_t n) { return {nullptr, reinterpret_cast<void*>(n + 1)}; }

// Traces as the element reader gives them: ends in ascending point order.
ROUT_EDGE trace(lPOINT a, lPOINT b, int32_t half, size_t n) {
  if (std::tuple(b.x, b.y) < std::tuple(a.x, a.y)) std::swap(a, b);
  return ROUT_EDGE::line(a, b, half, tag(n));
}

ROUT_EDGE arc_edge(lPOINT centre, int32_t radius, lPOINT from, lPOINT to, bool ccw, size_t n) {
  ROUT_EDGE e = ROUT_EDGE::line(from, to, 50, tag(n));
  e.arc = true;
  e.ccw = ccw;
  e.centre = centre;
  e.radius = radius;
  return e;
}

std::vector<ROUT_EDGE> lines(const std::vector<std::pair<lPOINT, lPOINT>>& ends, int32_t half = 50) {
  std::vector<ROUT_EDGE> out;
  for (const auto& [a, b] : ends) out.push_back(trace(a, b, half, out.size()));
  return out;
}

std::vector<ROUT_CHAIN> build(const std::vector<ROUT_EDGE>& edges, bool allow_open) {
  std::vector<ROUT_CHAIN> chains;
  EXPECT_TRUE(build_rout_chains(edges, allow_open, [&](const ROUT_CHAIN& c) {
    chains.push_back(c);
    return true;
  }));
  return chains;
}

lPOINT seg_start(const lSEG& s) {
  if (!s.is_arc()) return s.start();
  lSEG t = s;
  t.denormalize();
  return {t.x1 + t.cx, t.y1 + t.cy};
}
lPOINT seg_end(const lSEG& s) {
  if (!s.is_arc()) return s.end();
  lSEG t = s;
  t.denormalize();
  return {t.x2 + t.cx, t.y2 + t.cy};
}

TEST(RoutBuilder, RingWithDuplicateSideIsOneClosedChainFromLowestLeft) {
  const auto edges = lines({{{10000, 0}, {10000, 10000}},
                            {{0, 0}, {10000, 0}},
                            {{10000, 10000}, {0, 10000}},
                            {{0, 10000}, {0, 0}},
                            {{10000, 0}, {0, 0}}});  // the bottom side drawn twice
  const auto chains = build(edges, false);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_TRUE(chains[0].closed);
  ASSERT_EQ(chains[0].outline.size(), 4u);
  EXPECT_EQ(seg_start(chains[0].outline[0]), (lPOINT{0, 0}));
  EXPECT_EQ(seg_end(chains[0].outline[3]), (lPOINT{0, 0}));
}

TEST(RoutBuilder, JunctionsGapsAndClosingRules) {
  // T junction: the chain runs straight on; the branch is a chain of its own. An open chain is
  // turned round to grow from its first end, so it runs back to where it started.
  auto chains = build(lines({{{0, 0}, {10000, 0}}, {{10000, 0}, {20000, 0}}, {{10000, 0}, {10000, 8000}}}), true);
  ASSERT_EQ(chains.size(), 2u);
  ASSERT_EQ(chains[0].outline.size(), 2u);
  EXPECT_EQ(seg_start(chains[0].outline[0]), (lPOINT{20000, 0}));
  EXPECT_EQ(seg_end(chains[0].outline[1]), (lPOINT{0, 0}));
  EXPECT_FALSE(chains[0].closed);
  EXPECT_EQ(chains[1].outline.size(), 1u);

  // A gap within the two half apertures is bridged; a wider one is not.
  EXPECT_EQ(build(lines({{{0, 0}, {10000, 0}}, {{10090, 0}, {20000, 0}}}), true).size(), 1u);
  EXPECT_EQ(build(lines({{{0, 0}, {10000, 0}}, {{10110, 0}, {20000, 0}}}), true).size(), 2u);

  // An L whose free ends lie within reach stays open: two edges are never closed by a gap segment.
  chains = build(lines({{{0, 0}, {60, 0}}, {{60, 0}, {60, 60}}}, 100), true);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_FALSE(chains[0].closed);

  // Three edges ending near the start close with a straight segment.
  chains = build(lines({{{0, 0}, {10000, 0}}, {{10000, 0}, {10000, 10000}}, {{10000, 10000}, {0, 60}}}), false);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_TRUE(chains[0].closed);
  EXPECT_EQ(seg_end(chains[0].outline.back()), (lPOINT{0, 0}));

  // A last edge that crosses the start edge closes the chain at the crossing.
  chains = build(lines({{{0, 0}, {10000, 0}}, {{10000, 0}, {5000, 8000}}, {{5000, 8000}, {2000, -2000}}}), false);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_TRUE(chains[0].closed);
  EXPECT_EQ(seg_start(chains[0].outline.front()), (lPOINT{10000, 0}));

  // A single full circle is a closed chain of one arc.
  ROUT_EDGE circle;
  circle.arc = circle.full_circle = true;
  circle.centre = {5000, 5000};
  circle.radius = 2000;
  circle.a = circle.b = {7000, 5000};
  chains = build({circle}, false);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_TRUE(chains[0].closed);
  EXPECT_EQ(chains[0].outline.size(), 1u);
}

TEST(RoutBuilder, CrossingNearTheEndCutsTheChain) {
  // The second edge crosses the first at 9000 of 10000 (beyond 7/8): the chain turns onto it.
  const auto chains = build(lines({{{0, 0}, {10000, 0}}, {{9000, -3000}, {9000, 5000}}}), true);
  ASSERT_GE(chains.size(), 1u);
  ASSERT_EQ(chains[0].outline.size(), 2u);
  EXPECT_EQ(seg_start(chains[0].outline[0]), (lPOINT{9000, 5000}));
  EXPECT_EQ(seg_end(chains[0].outline[0]), (lPOINT{9000, 0}));
  EXPECT_EQ(seg_end(chains[0].outline[1]), (lPOINT{0, 0}));
}

// Arcs cross too: the chain turns onto whichever edge crosses its last edge beyond 7/8 of its length.
TEST(RoutBuilder, CrossingsOfArcsAndLines) {
  const lPOINT at80{1736, 9848};  // 80 degrees on the circle of radius 10000 about the origin
  const ROUT_EDGE quarter = arc_edge({0, 0}, 10000, {10000, 0}, {0, 10000}, true, 0);
  struct CASE {
    const char* what;
    std::vector<ROUT_EDGE> edges;
    lPOINT first, joint, last;
  } cases[] = {
      {"an arc crosses a line at 9/10",
       {trace({0, 0}, {10000, 0}, 50, 0), arc_edge({12000, 0}, 3000, {12000, 3000}, {12000, -3000}, true, 1)},
       {12000, -3000},
       {9000, 0},
       {0, 0}},
      {"a line crosses an arc at 8/9",
       {quarter, trace({1216, 6894}, {2084, 11818}, 50, 1)},
       {1216, 6894},
       at80,
       {10000, 0}},
      {"an arc crosses an arc at 8/9",
       {quarter, arc_edge({4736, 9848}, 3000, {4736, 12848}, {4736, 6848}, true, 1)},
       {4736, 6848},
       at80,
       {10000, 0}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const auto chains = build(c.edges, true);
    ASSERT_EQ(chains.size(), 1u);
    ASSERT_EQ(chains[0].outline.size(), 2u);
    EXPECT_FALSE(chains[0].closed);
    EXPECT_EQ(seg_start(chains[0].outline[0]), c.first);
    const lPOINT joint = seg_end(chains[0].outline[0]);
    EXPECT_NEAR(joint.x, c.joint.x, 2);
    EXPECT_NEAR(joint.y, c.joint.y, 2);
    EXPECT_EQ(seg_start(chains[0].outline[1]), joint);
    EXPECT_EQ(seg_end(chains[0].outline[1]), c.last);
  }
}

// A closed square whose corner (10000, 0) has a spur: the ring goes round first (the bottom side is
// closer to straight on than the spur); with allow_open the closed outline then starts at that
// junction and runs on along the spur.
TEST(RoutBuilder, ClosedChainGrowsFromItsLastJunction) {
  const auto edges = lines({{{0, 0}, {0, 10000}},
                            {{0, 10000}, {10000, 10000}},
                            {{10000, 10000}, {10000, 0}},
                            {{10000, 0}, {0, 0}},
                            {{10000, 0}, {15000, 5000}}});
  auto chains = build(edges, false);
  ASSERT_EQ(chains.size(), 1u);  // the spur alone is open and not reported
  ASSERT_EQ(chains[0].outline.size(), 4u);
  EXPECT_EQ(seg_start(chains[0].outline[0]), (lPOINT{0, 0}));

  chains = build(edges, true);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_TRUE(chains[0].closed);
  ASSERT_EQ(chains[0].outline.size(), 5u);
  EXPECT_EQ(chains[0].elements.size(), 5u);
  EXPECT_EQ(seg_start(chains[0].outline[0]), (lPOINT{10000, 0}));
  EXPECT_EQ(seg_end(chains[0].outline[0]), (lPOINT{0, 0}));
  EXPECT_EQ(seg_end(chains[0].outline[3]), (lPOINT{10000, 0}));
  EXPECT_EQ(seg_end(chains[0].outline[4]), (lPOINT{15000, 5000}));
  for (size_t k = 1; k < 5; ++k) EXPECT_EQ(seg_start(chains[0].outline[k]), seg_end(chains[0].outline[k - 1]));
}

TEST(RoutBuilder, StopsWhenTheCallbackRefuses) {
  int calls = 0;
  EXPECT_FALSE(build_rout_chains(lines({{{0, 0}, {10, 0}}, {{500, 0}, {600, 0}}}), true, [&](const ROUT_CHAIN&) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

// Seeded random traces and quarter arcs on a coarse grid (so ends meet, T junctions and crossings
// occur), with some duplicates and some ends nudged to leave gaps.
TEST(RoutBuilder, RandomTracesAllEndOnContinuousChains) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grid(0, 12), nudge(-40, 40), coin(0, 9);
    std::vector<ROUT_EDGE> edges;
    for (int k = 0; k < 300; ++k) {
      lPOINT a{grid(rng) * 1000, grid(rng) * 1000}, b{grid(rng) * 1000, grid(rng) * 1000};
      if (a == b) continue;
      if (coin(rng) == 0) b = b + lPOINT{nudge(rng), nudge(rng)};
      edges.push_back(trace(a, b, 30 + coin(rng) * 5, edges.size()));
      if (coin(rng) == 0) edges.push_back(trace(b, a, 30, edges.size()));
      if (coin(rng) < 2) {
        // A quarter circle about a, from one grid direction to the next.
        static const lPOINT axes[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        const int32_t r = 1000 * (1 + coin(rng) % 4);
        const int q = coin(rng) % 4;
        const lPOINT from = a + lPOINT{axes[q].x * r, axes[q].y * r};
        const lPOINT to = a + lPOINT{axes[(q + 1) % 4].x * r, axes[(q + 1) % 4].y * r};
        edges.push_back(arc_edge(a, r, from, to, true, edges.size()));
      }
    }
    std::set<size_t> used;
    int chains = 0;
    build_rout_chains(edges, true, [&](const ROUT_CHAIN& c) {
      ++chains;
      for (const DBP& e : c.elements)
        if (e.record) used.insert(reinterpret_cast<size_t>(e.record) - 1);
      for (size_t k = 1; k < c.outline.size(); ++k) {
        const lPOINT end = seg_end(c.outline[k - 1]), start = seg_start(c.outline[k]);
        // Consecutive segments meet, or bridge a gap within the largest reach of two apertures.
        EXPECT_LE(std::hypot(double(end.x) - start.x, double(end.y) - start.y), 2 * 75.5) << "seed " << seed;
      }
      return true;
    });
    EXPECT_GT(chains, 0);
    // Every edge is on a chain, itself or through a duplicate that is.
    for (size_t k = 0; k < edges.size(); ++k) {
      if (used.count(k)) continue;
      bool twin = false;
      for (size_t j : used)
        twin |= (edges[j].a == edges[k].a && edges[j].b == edges[k].b) ||
                (edges[j].a == edges[k].b && edges[j].b == edges[k].a);
      EXPECT_TRUE(twin) << "edge " << k << " of seed " << seed << " is on no chain";
    }
  }
}
}  // namespace

#include <sstream>

#include "edit/step_repeat.h"
#include "edit/tests/edit_test_support.h"
#include "formats/routing_path_commands.h"
#include "model/commit.h"
#include "model/dump.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "platform/headless/headless_ui.h"

namespace {
using RoutCommands = EditTest;

// Records of one type in one table, over every layer and level.
int elements_of(int db, uint8_t type) {
  int n = 0;
  for (int l = 1; l <= MAX_LAYER; ++l)
    for (SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next) n += b->type == type ? records_in(b) : 0;
  return n;
}

std::vector<pkPOLY_D*> paths_of(int db) {
  std::vector<pkPOLY_D*> out;
  for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == EL_PATH)
        for (EL_REC* r = b->first; r; r = r->next) out.push_back(static_cast<pkPOLY_D*>(r));
  return out;
}

void add_selected_polygon(lPOLYGROUP* group) {
  find_or_create_bucket({1, 1, 1}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(group);
}

void add_path(int db, pkPOLY_D* path) {
  find_or_create_bucket({db, 1, 1}, EL_PATH, path->tool);
  add_path_record(path);
}

// The job's elements and tools as the canonical listing gives them (apertures an edit made may stay).
std::string elements_listing() {
  std::string out, line;
  std::istringstream in(dump_job());
  while (std::getline(in, line))
    if (line.rfind("APERTURE", 0) != 0) out += line + "\n";
  return out;
}

// Each segment of the path's centre line lies between two of the points, in any direction.
bool traces_follow(int db, const std::vector<lPOINT>& corners) {
  int found = 0;
  for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == EL_TRACE)
        for (EL_REC* r = b->first; r; r = r->next, ++found) {
          auto* t = static_cast<TRACE_REC*>(r);
          const auto is_corner = [&](lPOINT p) {
            return std::find(corners.begin(), corners.end(), p) != corners.end();
          };
          if (!is_corner({t->x1, t->y1}) || !is_corner({t->x2, t->y2})) return false;
        }
  return found > 0;
}
}  // namespace

TEST_F(RoutCommands, SelectedPolygonsAndChainsBecomePathsAndTheShortChainStays) {
  const uint32_t d10 = round_aperture(10, 500);
  add_selected_polygon(box_group(0, 0, 20000, 20000));
  // An L of two traces makes one open 20000 path; a lone 2000 trace far off is too short.
  add_trace(1, 1, 1, d10, 50000, 0, 60000, 0);
  add_trace(1, 1, 1, d10, 60000, 0, 60000, 10000);
  add_trace(1, 1, 1, d10, 90000, 0, 92000, 0);
  add_trace(0, 1, 1, d10, 0, 50000, 30000, 50000);
  update_highest_layers(0xF);
  const std::string before = elements_listing();

  std::string message;
  EXPECT_EQ(convert_selection_to_paths(message), 2);
  EXPECT_EQ(message, "3 elements converted to 2 paths");
  EXPECT_EQ(status_line_text, message);
  EXPECT_EQ(elements_of(1, EL_POLYGON), 0);
  EXPECT_EQ(elements_of(1, EL_TRACE), 1) << "the short trace is kept, not lost";
  EXPECT_EQ(elements_of(0, EL_TRACE), 1) << "unselected elements are left alone";
  const std::vector<pkPOLY_D*> paths = paths_of(1);
  ASSERT_EQ(paths.size(), 2u);
  int open = 0;
  for (pkPOLY_D* p : paths) {
    open += p->is_open();
    EXPECT_NEAR(p->length(), p->is_open() ? 20000 : 80000, 1) << p->direction_text();
  }
  EXPECT_EQ(open, 1);

  undo_last();
  EXPECT_EQ(elements_listing(), before) << "one undo step gives the job back";
}

TEST_F(RoutCommands, ConversionsThatHaveNothingToDoOrAreDeclinedChangeNothing) {
  const uint32_t d10 = round_aperture(10, 500);
  add_trace(0, 1, 1, d10, 0, 0, 30000, 0);
  add_trace(1, 1, 1, d10, 90000, 0, 92000, 0);
  update_highest_layers(0xF);
  std::string message;
  int paths = -1;
  const std::string short_only = elements_listing();
  EXPECT_EQ(convert_selection_to_paths(message), 0);
  EXPECT_EQ(status_line_text, "No new routing paths found in selection");
  EXPECT_EQ(ungroup_paths_to_traces(false, "ungrouped", message, paths), 0);
  EXPECT_EQ(message, "No paths ungrouped");
  EXPECT_EQ(elements_listing(), short_only);
  EXPECT_FALSE(undo_available());

  // A selected step-and-repeat block: warning 36 answers No in the Batch mode.
  add_selected_polygon(box_group(0, 0, 20000, 20000));
  add_path(1, new pkPOLY_D(make_poly({{0, 0}, {20000, 0}, {20000, 20000}}, true), 3));
  update_highest_layers(0xF);
  ASSERT_GE(step_and_repeat_selection({2, 1, 100000, 0}, SR_DISTANCE_STEPS, false), 0);
  step_repeat_defaults = {};
  undo_clear();
  const std::string with_block = elements_listing();
  EXPECT_EQ(convert_selection_to_paths(message), -1);
  EXPECT_EQ(ungroup_paths_to_traces(false, nullptr, message, paths), -1);
  EXPECT_EQ(elements_listing(), with_block);
  EXPECT_FALSE(undo_available());
}

TEST_F(RoutCommands, PathsBecomeTracesWithTheirToolApertureAndUndoGivesThemBack) {
  nc_tool_table.set_size(3, 2000);
  nc_tool_table.type[3] = TOOL_ROUT;
  const std::vector<lPOINT> square{{0, 0}, {20000, 0}, {20000, 20000}, {0, 20000}};
  auto* closed = new pkPOLY_D(make_poly(square), 3);
  closed->net = 7 << 6;
  add_path(1, closed);
  add_path(1, new pkPOLY_D(make_poly({{0, 50000}, {30000, 50000}}, true), 3));
  add_path(0, new pkPOLY_D(make_poly({{0, 90000}, {30000, 90000}}, true), 3));
  update_highest_layers(0xF);
  const std::string before = elements_listing();

  std::string message;
  int paths = 0;
  EXPECT_EQ(ungroup_paths_to_traces(false, "ungrouped", message, paths), 5);
  EXPECT_EQ(paths, 2);
  EXPECT_EQ(message, "2 paths ungrouped");
  EXPECT_EQ(status_line_text, message);
  EXPECT_EQ(elements_of(1, EL_PATH), 0);
  EXPECT_EQ(elements_of(0, EL_PATH), 1) << "an unselected path stays";
  EXPECT_EQ(elements_of(1, EL_TRACE), 5) << "the new traces are selected";
  const uint32_t aperture = path_tool_aperture(3);
  ASSERT_NE(aperture, NO_APERTURE);
  EXPECT_EQ(aperture_at(aperture).shape.type, SHAPE_NC_TOOL);
  EXPECT_EQ(NC_TOOL::from_shape(aperture_at(aperture).shape).tool, 3);
  int on_tool = 0, with_net = 0;
  for (SUBLAYER* s = element_dbs[1].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next) {
        on_tool += b->aperture == aperture;
        with_net += static_cast<TRACE_REC*>(r)->net == (7 << 6);
      }
  EXPECT_EQ(on_tool, 5);
  EXPECT_EQ(with_net, 4) << "the closed path's net goes with its traces";

  undo_last();
  EXPECT_EQ(elements_listing(), before);
}

TEST_F(RoutCommands, DisplacedPathsAskWhichLineToConvert) {
  nc_tool_table.set_size(3, 2000);
  nc_tool_table.type[3] = TOOL_ROUT;
  const std::vector<lPOINT> square{{0, 0}, {20000, 0}, {20000, 20000}, {0, 20000}};
  auto* path = new pkPOLY_D(make_poly(square), 3);
  ASSERT_TRUE(path->set_compensation(COMPENSATION_LEFT));
  add_path(1, path);
  update_highest_layers(0xF);
  ASSERT_TRUE(selection_has_compensated_paths());
  const std::string before = elements_listing();

  // The Batch mode takes the default, No: the centre line.
  EXPECT_EQ(convert_paths_to_traces_command(), 4);
  EXPECT_EQ(status_line_text, "One path converted to 4 traces");
  EXPECT_TRUE(traces_follow(1, square));
  undo_last();
  ASSERT_EQ(elements_listing(), before);

  MESSAGES_MODE_SCOPE interactive{MESSAGES_INTERACTIVE};
  platform::HEADLESS_UI& ui = platform::headless_ui();
  ui.queue_answer(platform::BoxAnswer::cancel);
  EXPECT_EQ(convert_paths_to_traces_command(), -1);
  EXPECT_EQ(elements_listing(), before);
  ui.queue_answer(platform::BoxAnswer::yes);
  EXPECT_GE(convert_paths_to_traces_command(), 4);
  EXPECT_EQ(elements_of(1, EL_PATH), 0);
  EXPECT_FALSE(traces_follow(1, square)) << "the displaced outline, not the centre line";
  undo_last();
  EXPECT_EQ(elements_listing(), before);
}
