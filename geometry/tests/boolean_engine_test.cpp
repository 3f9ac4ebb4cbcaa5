#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "geometry/boolean_assemble.h"
#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"
#include "geometry/meetings.h"
#include "geometry/poly_text.h"
#include "geometry/tests/boolean_oracle.h"
#include "geometry/tests/geometry_test_support.h"

namespace {
using namespace geometry_test;

int holes_of(const lPOLYGROUP* g) { return g ? list_length(g->polygons) - 1 : -1; }

// The union of two groups; both inputs are consumed.
struct UNION {
  pkPOLY* a;
  pkPOLY* b;
  pkPOLY* result;
  UNION(lPOLYGROUP* ga, lPOLYGROUP* gb) : a(new pkPOLY(ga)), b(new pkPOLY(gb)) {
    a->prepare(true);
    b->prepare(true);
    result = merge_pkpoly_pair(a, b);
  }
  ~UNION() {
    if (result != a) delete a;
    if (result != b) delete b;
    delete result;
  }
};

// The first stage of a run, set up by hand, to look at its records.
struct MEETINGS {
  pkPOLY a, b;
  BOOLEAN_RUN run;
  BOOLEAN_RUN* saved = current_run;
  bool crossing = false;
  MEETINGS(lPOLYGROUP* ga, lPOLYGROUP* gb) : a(ga), b(gb) {
    a.prepare(true);
    b.prepare(true);
    free_engine_arrays();
    current_run = &run;
    boolean_operation = BOOL_UNION;
    OPERAND_WALKER& w0 = operand_walkers[0];
    OPERAND_WALKER& w1 = operand_walkers[1];
    w0.own = w1.other = &a;
    w1.own = w0.other = &b;
    w0.other_walker = &w1;
    w1.other_walker = &w0;
    a.pair_walk(b, meet_items);
    crossing = prepare_meeting_arrays(false);
  }
  ~MEETINGS() {
    current_run = saved;
    free_engine_arrays();
  }
  static const INTERSECTION_RECORD* at(const RECORD_ARRAY& arr, int32_t x, int32_t y) {
    for (const INTERSECTION_RECORD& r : arr)
      if (r.point() == lPOINT{x, y}) return &r;
    return nullptr;
  }
  static int count_at(const RECORD_ARRAY& arr, int32_t x, int32_t y) {
    int n = 0;
    for (const INTERSECTION_RECORD& r : arr) n += r.point() == lPOINT{x, y};
    return n;
  }
};
}  // namespace

TEST(BooleanGuard, ThresholdAndArrays) {
  const struct {
    uint32_t given, set;
  } cases[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 5}, {0xFFFFFFFF, 0xFFFFFFFF}};
  for (const auto& c : cases) {
    BOOLEAN_ENGINE_GUARD guard(c.given);
    EXPECT_EQ(tiny_polygon_threshold, c.set);
    {
      BOOLEAN_ENGINE_GUARD inner(7);
      EXPECT_EQ(tiny_polygon_threshold, 7u);
    }
    EXPECT_EQ(tiny_polygon_threshold, c.set);
  }
  EXPECT_EQ(tiny_polygon_threshold, 0xFFFFFFFFu);
  // Also when an exception passes, and the arrays are freed on the way out.
  try {
    BOOLEAN_ENGINE_GUARD guard(9);
    operand_walkers[0].crossings.resize(10);
    throw 1;
  } catch (int) {}
  EXPECT_EQ(tiny_polygon_threshold, 0xFFFFFFFFu);
  EXPECT_EQ(operand_walkers[0].crossings.capacity(), 0u);
}

TEST(BooleanGuard, SessionSavesWhatItChanges) {
  static int calls = 0;
  auto callback = [](const char*) { ++calls; };
  LAYER_POLY_SET* before = current_layer_poly_set;
  {
    GEOMETRY_SESSION outer(callback, true);
    ASSERT_NE(outer.owned_reporter(), nullptr);
    EXPECT_EQ(current_progress_reporter, outer.owned_reporter());
    EXPECT_EQ(element_outline_options, 1u);
    EXPECT_EQ(tiny_polygon_threshold, 4u);
    {
      // The same callback: the current reporter serves; another one gets its own.
      GEOMETRY_SESSION same(callback, true);
      EXPECT_EQ(same.owned_reporter(), nullptr);
      GEOMETRY_SESSION other(nullptr, true);
      EXPECT_NE(other.owned_reporter(), nullptr);
      LAYER_POLY_SET scratch(2, true);  // becomes current; the sessions put the old one back
    }
    EXPECT_EQ(current_progress_reporter, outer.owned_reporter());
  }
  EXPECT_EQ(current_progress_reporter, nullptr);
  EXPECT_EQ(current_layer_poly_set, before);
  EXPECT_EQ(element_outline_options, 0u);
  EXPECT_EQ(element_outline_hook, nullptr);
  {
    GEOMETRY_SESSION quiet(nullptr, false);
    EXPECT_EQ(quiet.owned_reporter(), nullptr);
    EXPECT_EQ(element_outline_options, 0u);
  }
}

TEST(BooleanMeetings, RecordsFromBothSides) {
  // Two squares overlapping in a corner region: two crossings, each standing in walker 0's array
  // with edge a on the first square and in walker 1's with edge a on the second.
  MEETINGS m(box_group(0, 0, 1000, 1000), box_group(500, 500, 1500, 1500));
  ASSERT_TRUE(m.crossing);
  ASSERT_EQ(operand_walkers[0].crossings.size(), 2u);
  ASSERT_EQ(operand_walkers[1].crossings.size(), 2u);
  for (const INTERSECTION_RECORD& r : operand_walkers[0].crossings) {
    EXPECT_EQ(r.a.polygon, m.a.group->polygons);
    EXPECT_EQ(find_partner_record(operand_walkers[1], r)->a.polygon, m.b.group->polygons);
  }
}

TEST(BooleanMeetings, VerticesAndRunsTogether) {
  {
    // Where the second square's bottom edge starts to run along the first's, the meeting is an
    // event; where the first square turns away upward it is a crossing.
    MEETINGS m(box_group(0, 0, 2000, 2000), box_group(1000, 0, 3000, 1000));
    EXPECT_NE(MEETINGS::at(operand_walkers[0].events, 1000, 0), nullptr);
    EXPECT_EQ(MEETINGS::at(operand_walkers[0].crossings, 1000, 0), nullptr);
    EXPECT_NE(MEETINGS::at(operand_walkers[0].crossings, 2000, 0), nullptr);
  }
  {
    // A meeting at a vertex of the first operand belongs to the edge that ends there, and a meeting
    // found from two edges of the other operand stands once.
    MEETINGS m(box_group(0, 0, 1000, 1000),
               group_from_text("outline\n P 500 400\n P 1000 500\n P 1500 600\n P 1500 0\n"));
    const INTERSECTION_RECORD* r = MEETINGS::at(operand_walkers[0].crossings, 1000, 500);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(MEETINGS::count_at(operand_walkers[0].crossings, 1000, 500), 1);
    lSEG e = edge_segment(r->a);
    EXPECT_EQ(e.start(), (lPOINT{1000, 0}));  // the first square's right edge
    lSEG f = edge_segment(r->b);
    EXPECT_EQ(f.end(), (lPOINT{1000, 500}));  // the other's edge that ends at its vertex
  }
  {
    // Neighbouring regions sharing a stretch in opposite directions: at a vertex inside the
    // stretch each boundary arrives along the other's way out, and the meeting is an event.
    MEETINGS m(group_from_text("outline\n P 0 0\n P 1000 0\n P 1000 500\n P 1000 1000\n P 0 1000\n"),
               group_from_text("outline\n P 1000 0\n P 2000 0\n P 2000 1000\n P 1000 1000\n P 1000 500\n"));
    EXPECT_NE(MEETINGS::at(operand_walkers[0].events, 1000, 500), nullptr);
    EXPECT_EQ(MEETINGS::at(operand_walkers[0].crossings, 1000, 500), nullptr);
  }
}

TEST(BooleanMeetings, RunningTogetherTests) {
  // Collinear lines run together; a line 0.6 off does not at the strict limit of 0.3.
  EXPECT_TRUE(lines_run_together({0, 0, 1000, 0}, {500, 0, 1500, 0}, 0.3, true));
  EXPECT_FALSE(lines_run_together({0, 0, 1000, 0}, {500, 1, 1500, 1}, 0.3, true));
  EXPECT_FALSE(lines_run_together({0, 0, 1000, 0}, {1500, 0, 2500, 0}, 0.3, true));  // no overlap
  EXPECT_FALSE(lines_run_together({0, -500, 1000, 500}, {0, 500, 1000, -500}, 0.3, true));
  // Lines that only meet end to end do not run together.
  EXPECT_FALSE(lines_run_together({0, 0, 1000, 0}, {1000, 0, 2000, 0}, 0.3, true));
  // Arcs on one circle agree by their end radii.
  lSEG a1, a2;
  a1.flags = a2.flags = SEG_ARC;
  a1.cx = a1.cy = a2.cx = a2.cy = 0;
  a1.r = a2.r = 100;
  a1.set_pair({100, 0, 0, 100});
  a2.set_pair({0, 100, -100, 0});
  EXPECT_EQ(arc_radius_agreement(a1, a2), 3);
  a2.set_pair({0, 101, -100, 0});
  EXPECT_EQ(arc_radius_agreement(a1, a2), 1);
  EXPECT_FALSE(arcs_share_circle(a1, a2, 2));
}

TEST(BooleanEntries, GroupsApart) {
  BOOLEAN_ENGINE_GUARD guard(0);
  UNION u(box_group(0, 0, 100, 100), box_group(200, 0, 300, 100));
  EXPECT_EQ(u.result, nullptr);
  EXPECT_DOUBLE_EQ(u.a->group->area(), 10000);
  EXPECT_DOUBLE_EQ(u.b->group->area(), 10000);

  pkPOLY a(box_group(0, 0, 100, 100)), b(box_group(200, 0, 300, 100));
  lPOLYGROUP* out = nullptr;
  intersect_pkpoly_pair(&out, &a, &b);
  EXPECT_EQ(out, nullptr);

  pkPOLY e(box_group(0, 0, 100, 100)), c(box_group(200, 0, 300, 100));
  c.prepare(false);
  CListE<pkPOLY> pieces;
  EXPECT_EQ(cut_pkpoly(&pieces, &e, &c), 0);
  EXPECT_EQ(pieces.count, 0);
}

TEST(BooleanEntries, OneGroupInsideTheOther) {
  BOOLEAN_ENGINE_GUARD guard(0);
  {
    UNION u(box_group(400, 400, 600, 600), box_group(0, 0, 1000, 1000));
    ASSERT_NE(u.result, nullptr);
    EXPECT_EQ(u.result, u.b);  // the container itself
    EXPECT_DOUBLE_EQ(u.result->group->area(), 1e6);
  }
  {
    // The contained group covers the container's hole: the hole goes.
    UNION u(box_group(300, 300, 700, 700), box_ring(0, 0, 1000, 1000, 400));
    ASSERT_NE(u.result, nullptr);
    EXPECT_EQ(holes_of(u.result->group), 0);
    EXPECT_DOUBLE_EQ(u.result->group->area(), 1e6);
  }
  {
    pkPOLY outer(box_group(0, 0, 1000, 1000)), inner(box_group(400, 400, 600, 600));
    lPOLYGROUP* out = nullptr;
    intersect_pkpoly_pair(&out, &outer, &inner);
    ASSERT_NE(out, nullptr);
    EXPECT_DOUBLE_EQ(total_area(out), 40000);
    free_polygroup_list(out);
  }
  {
    // Outer minus inner: the inner outline becomes a hole (code 2).
    pkPOLY e(box_group(0, 0, 1000, 1000)), c(box_group(400, 400, 600, 600));
    c.release();
    c.prepare(false);
    CListE<pkPOLY> pieces;
    EXPECT_EQ(cut_pkpoly(&pieces, &e, &c), 2);
    EXPECT_EQ(holes_of(e.group), 1);
    EXPECT_DOUBLE_EQ(e.group->area(), 1e6 - 40000);
  }
  {
    // Minus a ring inside it: the ring's outline becomes a hole and the ring's hole an island
    // (code 3, the entry itself the first piece).
    pkPOLY e(box_group(0, 0, 1000, 1000)), c(box_ring(200, 200, 800, 800, 200));
    c.prepare(false);
    CListE<pkPOLY> pieces;
    EXPECT_EQ(cut_pkpoly(&pieces, &e, &c), 3);
    ASSERT_EQ(pieces.count, 2);
    EXPECT_DOUBLE_EQ(pieces.head->item.group->area(), 1e6 - 360000);
    EXPECT_DOUBLE_EQ(pieces.tail->item.group->area(), 40000);
  }
  {
    // An entry in the cutter's hole is untouched; a cutter over the whole entry leaves nothing.
    pkPOLY e(box_group(400, 400, 600, 600)), c(box_ring(0, 0, 1000, 1000, 300));
    c.prepare(false);
    CListE<pkPOLY> pieces;
    EXPECT_EQ(cut_pkpoly(&pieces, &e, &c), 0);
    pkPOLY e2(box_group(400, 400, 600, 600)), c2(box_group(0, 0, 1000, 1000));
    c2.prepare(false);
    EXPECT_EQ(cut_pkpoly(&pieces, &e2, &c2), 1);
    EXPECT_TRUE(e2.is_empty());
  }
  EXPECT_TRUE(boolean_failures().empty());
}

TEST(BooleanEntries, UntangleAndOutline) {
  BOOLEAN_ENGINE_GUARD guard(0);
  lPOLYGROUP* square = box_group(0, 0, 1000, 1000);
  lPOLYGROUP* out = nullptr;
  EXPECT_FALSE(untangle_polygon(&out, square->polygons));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(polygon_outline(square->polygons), nullptr);
  delete square;

  // A bow tie: two triangles meeting where the edges cross.
  lPOLYGROUP* bow = group_from_text("outline\n P 0 0\n P 1000 1000\n P 1000 0\n P 0 1000\n");
  ASSERT_TRUE(untangle_polygon(&out, bow->polygons));
  EXPECT_EQ(list_length(out), 2);
  EXPECT_NEAR(total_area(out), 500000, 2000);
  EXPECT_TRUE(bow->polygons->flags & POLY_CROSSED);
  free_polygroup_list(out);
  delete bow;
}

// An outline that crosses itself next to small twisted loops (a noisy outline's raw offset): the
// decisions taken at its crossings leave a meeting with more kept pieces arriving than leaving, and
// the untangling gave up. The pieces that settle the balance are taken; the region is the one the
// outline winds round, as Boost.Polygon gives it.
TEST(BooleanEntries, UntangleSettlesCrossingsNextToTwistedLoops) {
  BOOLEAN_ENGINE_GUARD guard(0);
  std::ifstream in(std::string(GEOMETRY_TEST_DATA) + "/twisted_loops_outline.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::unique_ptr<lPOLYGROUP> g(group_from_text(text.str()));
  ASSERT_TRUE(g && g->polygons);
  // Wound either way round: the outline and its reverse, each by the positive rule.
  lPOLYGROUP reversed(*g);
  reversed.polygons->reverse();
  const double want = oracle::measure(oracle::unite(oracle::set_of(g.get()), oracle::set_of(&reversed)), 0).area;
  lPOLYGROUP* out = nullptr;
  ASSERT_TRUE(untangle_polygon(&out, g->polygons));
  EXPECT_NEAR(oracle::measure(out, 0).area, want, 0.5 * oracle::perimeter(g.get()));
  free_polygroup_list(out);
}

TEST(BooleanAssembly, HolesAndSlivers) {
  BOOLEAN_ENGINE_GUARD guard(0);
  {
    // A ring and a square that crosses the ring's outline and covers its hole: the hole, untouched,
    // becomes a hole of the traced outline.
    pkPOLY r(box_ring(0, 0, 1000, 1000, 300)), s(box_group(200, 200, 1500, 800));
    lPOLYGROUP* out = nullptr;
    intersect_pkpoly_pair(&out, &r, &s);
    ASSERT_EQ(list_length(out), 1);
    EXPECT_EQ(holes_of(out), 1);
    EXPECT_DOUBLE_EQ(total_area(out), 800.0 * 600 - 400.0 * 400);
    free_polygroup_list(out);
  }
  {
    UNION u(box_group(0, 0, 1000, 1000), box_group(500, 500, 1500, 1500));
    ASSERT_NE(u.result, nullptr);
    EXPECT_EQ(holes_of(u.result->group), 0);
    EXPECT_DOUBLE_EQ(u.result->group->area(), 1750000);
  }
  {
    // A bar closing an arch leaves a slot: as a traced hole 9 wide it is dropped (the limit for holes
    // is at least 10), 11 wide it stays.
    for (const int32_t w : {9, 11}) {
      const std::string y = std::to_string(300 + w);
      UNION u(box_group(0, 0, 1000, 300), group_from_text(("outline\n P -100 0\n P 0 0\n P 0 " + y + "\n P 1000 " + y +
                                                           "\n P 1000 0\n P 1100 0\n P 1100 600\n P -100 600\n")
                                                              .c_str()));
      ASSERT_NE(u.result, nullptr);
      EXPECT_EQ(holes_of(u.result->group), w == 9 ? 0 : 1) << w;
    }
  }
}

// A hole both operands have, untouched by any meeting: the intersection keeps it once. The middle
// of a slanted edge, rounded, lies beside the edge, inside the other operand's copy of the hole:
// the hole was taken for one in the open and dropped (a via clearance on two copper layers).
TEST(BooleanAssembly, AHoleBothOperandsShareStaysInTheIntersection) {
  BOOLEAN_ENGINE_GUARD guard(0);
  const std::string hole[] = {
      "hole\n P 790146 768697\n P 797043 759276\n P 753976 784315\n",
      "hole\n P 400000 400000\n P 400000 600000\n P 600000 600000\n P 600000 400000\n",
      "hole\n A 500000 500000 100000 cw 600000 500000\n A 500000 500000 100000 cw 500000 400000\n"
      " A 500000 500000 100000 cw 400000 500000\n A 500000 500000 100000 cw 500000 600000\n",
  };
  for (const std::string& h : hole) {
    for (const char* other :
         {"outline\n P 0 0\n P 1000000 0\n P 1000000 1000000\n P 0 1000000\n",
          "outline\n P 100000 -100000\n P 1100000 -100000\n P 1100000 900000\n P 100000 900000\n"}) {
      pkPOLY a(group_from_text(("outline\n P 0 0\n P 1000000 0\n P 1000000 1000000\n P 0 1000000\n" + h).c_str()));
      pkPOLY b(group_from_text((other + h).c_str()));
      const std::unique_ptr<lPOLYGROUP> alone(group_from_text("outline" + h.substr(4)));
      const double want = -std::fabs(alone->polygons->signed_area());
      lPOLYGROUP* out = nullptr;
      intersect_pkpoly_pair(&out, &a, &b);
      ASSERT_EQ(list_length(out), 1) << h;
      EXPECT_EQ(holes_of(out), 1) << h << other;
      const double outline = out->polygons->signed_area();
      EXPECT_NEAR(total_area(out), outline + want, 1) << h << other;
      free_polygroup_list(out);
    }
  }
}

TEST(BooleanEntries, SingleMeetingAtVerticesOfBoth) {
  BOOLEAN_ENGINE_GUARD guard(0);
  // Two squares meeting at one corner, both pieces kept there: the corners are blunted instead of
  // uniting, and the union gives null.
  UNION u(box_group(0, 0, 1000, 1000), box_group(1000, 1000, 2000, 2000));
  EXPECT_EQ(u.result, nullptr);
  EXPECT_LT(u.a->group->area(), 1e6);
  EXPECT_GT(u.a->group->area(), 1e6 - 100);

  // The same where each corner is made by two arcs: two lenses tip to tip.
  const char* left =
      "outline\n A 250 -600 650 ccw 500 0\n A 250 -600 650 ccw 250 50\n"
      " A 250 600 650 ccw 0 0\n A 250 600 650 ccw 250 -50\n";
  const char* right =
      "outline\n A 750 -600 650 ccw 1000 0\n A 750 -600 650 ccw 750 50\n"
      " A 750 600 650 ccw 500 0\n A 750 600 650 ccw 750 -50\n";
  lPOLYGROUP* probe = group_from_text(left);
  const double lens = probe->area();
  delete probe;
  UNION tips(group_from_text(left), group_from_text(right));
  EXPECT_EQ(tips.result, nullptr);
  for (pkPOLY* p : {tips.a, tips.b}) {
    ASSERT_NE(p->group, nullptr);
    const lPOLY& o = *p->group->polygons;
    for (int32_t i = 0; i < o.used; i += o.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2)
      EXPECT_NE(o.vertex_point(i), (lPOINT{500, 0}));
    EXPECT_LT(p->group->area(), lens);
    EXPECT_GT(p->group->area(), lens - 100);
  }
  // Now apart, they stay apart.
  EXPECT_EQ(merge_pkpoly_pair(tips.a, tips.b), nullptr);
}

TEST(BooleanAssembly, UnionResultKeepsTheTreesOfWhatMoved) {
  BOOLEAN_ENGINE_GUARD guard(0);
  lPOLYGROUP* plate = box_group(0, 0, 3000, 1000);
  plate->add_hole(new lPOLY(lRECT{200, 200, 800, 800}));
  plate->add_hole(new lPOLY(lRECT{2200, 200, 2800, 800}));
  // A patch over part of the first hole: the plate's outline and its second hole move over untouched.
  UNION u(plate, box_group(100, 400, 500, 600));
  ASSERT_NE(u.result, nullptr);
  pkPOLY* first = u.result;
  u.result = nullptr;
  EXPECT_EQ(holes_of(first->group), 2);
  EXPECT_DOUBLE_EQ(first->group->area(), 3e6 - 2 * 360000.0 + 300 * 200);
  const struct {
    int32_t x, y;
    bool inside;
  } probes[] = {{2500, 500, false}, {300, 500, true}, {600, 500, false}, {1500, 500, true}, {3100, 500, false}};
  for (const auto& p : probes) EXPECT_EQ(first->contains_point(p.x, p.y), p.inside) << p.x << "," << p.y;

  // The result's own caches serve the next union: a bar across the outline and the second hole.
  auto* bar = new pkPOLY(box_group(2400, -100, 2600, 1100));
  bar->prepare(true);
  pkPOLY* second = merge_pkpoly_pair(first, bar);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(holes_of(second->group), 3);
  EXPECT_DOUBLE_EQ(second->group->area(), 3e6 - 2 * 360000.0 + 300 * 200 + 2 * 200 * 100 + 200 * 600);
  if (second != first) delete first;
  if (second != bar) delete bar;
  delete second;

  // A group inside the plate: the holes it covers go, a hole of its own inside one of them is
  // carried over, and the plate's caches stay in step with its holes.
  lPOLYGROUP* plate2 = box_group(0, 0, 3000, 1000);
  for (const int32_t x : {200, 1200, 2200}) plate2->add_hole(new lPOLY(lRECT{x, 200, x + 600, 800}));
  auto* container = new pkPOLY(plate2);
  container->prepare(true);
  auto* pad = new pkPOLY(box_ring(100, 100, 900, 900, 350));  // covers the first hole, keeps a 100-wide one
  pad->prepare(true);
  pkPOLY* merged = merge_pkpoly_pair(pad, container);
  ASSERT_NE(merged, nullptr);
  ASSERT_NE(merged, container);  // a hole was carried over: a new object takes the container's group
  EXPECT_EQ(holes_of(merged->group), 3);
  EXPECT_DOUBLE_EQ(merged->group->area(), 3e6 - 2 * 360000.0 - 10000);
  const struct {
    int32_t x, y;
    bool inside;
  } after[] = {{500, 500, false}, {300, 300, true}, {1500, 500, false}, {2500, 500, false}, {1000, 500, true}};
  for (const auto& p : after) EXPECT_EQ(merged->contains_point(p.x, p.y), p.inside) << p.x << "," << p.y;
  auto* cover = new pkPOLY(box_group(1100, 100, 1900, 900));  // no holes: the middle hole goes
  cover->prepare(true);
  pkPOLY* merged2 = merge_pkpoly_pair(cover, merged);
  ASSERT_NE(merged2, nullptr);
  EXPECT_EQ(holes_of(merged2->group), 2);
  EXPECT_FALSE(merged2->contains_point(2500, 500));
  EXPECT_TRUE(merged2->contains_point(1500, 500));
  for (pkPOLY* p : {pad, container, merged, cover})
    if (p != merged2) delete p;
  delete merged2;
  EXPECT_TRUE(boolean_failures().empty());
}
