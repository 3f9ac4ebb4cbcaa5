// Cut-in outlines opened at their bridges. The oracle is the general repair: the pre-pass must give
// the same rings (count and areas) for every cut-in it accepts, and refuse what it cannot settle.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "geometry/cut_in_bridges.h"
#include "geometry/intersection_tests.h"
#include "geometry/tests/shapes.h"
#include "geometry/well_formed.h"

namespace {

using GROUP_CHAIN = std::unique_ptr<lPOLYGROUP, void (*)(lPOLYGROUP*)>;
GROUP_CHAIN own(lPOLYGROUP* g) { return GROUP_CHAIN(g, free_polygroup_list); }

// The absolute ring areas of a list of groups, largest first.
std::vector<double> ring_areas(const lPOLYGROUP* first) {
  std::vector<double> areas;
  for (const lPOLYGROUP* g = first; g; g = g->next)
    for (const lPOLY* p = g->polygons; p; p = p->next) areas.push_back(std::abs(p->signed_area()));
  std::sort(areas.rbegin(), areas.rend());
  return areas;
}

// A row of rectangular holes hung on one bridge from the left edge of a square pour: the contour
// runs right over the holes' upper halves and back over their lower halves.
std::vector<lPOINT> row_of_holes(int holes) {
  std::vector<lPOINT> pts = {{0, 0}, {1000 * (holes + 1), 0}, {1000 * (holes + 1), 2000}, {0, 2000}, {0, 1000}};
  for (int k = 0; k < holes; ++k) {
    const int32_t x = 500 + 1000 * k;
    pts.insert(pts.end(), {{x, 1000}, {x, 1250}, {x + 500, 1250}, {x + 500, 1000}});
  }
  for (int k = holes - 1; k >= 0; --k) {
    const int32_t x = 500 + 1000 * k;
    pts.insert(pts.end(), {{x + 500, 1000}, {x + 500, 750}, {x, 750}, {x, 1000}});
  }
  pts.push_back({0, 1000});
  return pts;
}

struct CUT_IN_CASE {
  std::string name;
  std::vector<int32_t> words;
  size_t rings;
};

std::vector<int32_t> words_of(const std::vector<lPOINT>& pts) {
  std::vector<int32_t> w;
  for (const lPOINT& p : pts) w.insert(w.end(), {p.x, p.y});
  return w;
}

std::vector<CUT_IN_CASE> cut_in_cases() {
  // The two public cut-in regions (gerber-regions/example_cutin.gbr, example_cutin_multiple.gbr),
  // in file units: a clockwise square with a round hole (arc entries), and a rectangle with two
  // holes on one bridge.
  const int32_t cx = 80000, cy = 60000, r = 30000;
  std::vector<int32_t> round_hole = {20000, 100000, 120000, 100000, 120000, 20000, 20000, 20000, 20000, 60000};
  round_hole.insert(round_hole.end(), {NO_POINT, cx, cy, r, 3, cx - r, cy, NO_POINT, cx, cy, r, 3, cx, cy - r,
                                       NO_POINT, cx, cy, r, 3, cx + r, cy, NO_POINT, cx, cy, r, 3, cx, cy + r});
  round_hole.insert(round_hole.end(), {cx - r, cy, 20000, 60000});
  return {
      {"square_with_square_hole",
       words_of({{0, 0},
                 {400, 0},
                 {400, 400},
                 {0, 400},
                 {0, 200},
                 {100, 200},
                 {100, 300},
                 {300, 300},
                 {300, 100},
                 {100, 100},
                 {100, 200},
                 {0, 200}}),
       2},
      {"public_round_hole", round_hole, 2},
      {"public_two_holes",
       words_of({{1220000, 2570000},
                 {1220000, 2720000},
                 {1310000, 2720000},
                 {1310000, 2570000},
                 {1250000, 2570000},
                 {1250000, 2600000},
                 {1290000, 2600000},
                 {1290000, 2640000},
                 {1250000, 2640000},
                 {1250000, 2670000},
                 {1290000, 2670000},
                 {1290000, 2700000},
                 {1250000, 2700000},
                 {1250000, 2670000},
                 {1250000, 2640000},
                 {1250000, 2600000},
                 {1250000, 2570000}}),
       3},
      {"row_of_five_holes", words_of(row_of_holes(5)), 6},
  };
}

TEST(CutInBridges, OpensLikeTheGeneralRepair) {
  for (const CUT_IN_CASE& c : cut_in_cases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<lPOLY> outline(shapes::from_words(c.words));
    ASSERT_TRUE(is_self_intersecting(*outline, false));
    const lPOLYGROUP input(*outline);
    auto opened = own(open_cut_in_group(input));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->next, nullptr);
    auto repaired = own(repair_group(new lPOLYGROUP(*outline), false));
    const std::vector<double> got = ring_areas(opened.get()), want = ring_areas(repaired.get());
    ASSERT_EQ(got.size(), c.rings);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6 * want[0]) << "ring " << i;
    EXPECT_NEAR(opened->area(), std::abs(outline->signed_area()), 1e-9 * want[0]);
    // Outer first, then holes of the opposite sense.
    const double outer = opened->polygons->signed_area();
    for (const lPOLY* h = opened->polygons->next; h; h = h->next) EXPECT_LT(h->signed_area() * outer, 0);
  }
}

TEST(CutInBridges, MakeWellFormedOpensCutInsAndKeepsTheArea) {
  POLYGROUP_LIST list;
  list.push_front(new lPOLYGROUP(shapes::from_points(row_of_holes(40))));
  const double area = list.area();
  EXPECT_TRUE(list.make_well_formed(true, false, false));
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.polygon_count(), 41);
  EXPECT_NEAR(list.area(), area, 1e-9 * area);
  EXPECT_FALSE(is_self_intersecting(*list.first, false));
}

TEST(CutInBridges, RefusesWhatItCannotSettle) {
  struct REFUSED {
    const char* name;
    std::vector<lPOINT> pts;
  };
  const std::vector<REFUSED> cases = {
      // A bow tie has no opposite edges.
      {"bow_tie", {{0, 0}, {100, 100}, {100, 0}, {0, 100}}},
      // Two holes hang on (100, 300), one of them by way of a third: with the bridges dropped two
      // rings leave that point and the linking is not one way.
      {"two_rings_leave_one_point",
       {{0, 0},
        {600, 0},
        {600, 600},
        {0, 600},
        {0, 300},
        {100, 300},
        {100, 400},
        {200, 400},
        {100, 300},
        {300, 300},
        {300, 400},
        {400, 400},
        {300, 300},
        {100, 300},
        {200, 200},
        {100, 200},
        {100, 300},
        {0, 300}}},
      // A bridge out to a second outline that runs the same way: two outer rings.
      {"bridge_to_an_island",
       {{0, 0}, {100, 0}, {100, 100}, {200, 100}, {200, 0}, {300, 0}, {300, 100}, {200, 100}, {100, 100}, {0, 100}}},
  };
  for (const REFUSED& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<lPOLY> outline(shapes::from_points(c.pts));
    EXPECT_EQ(split_cut_in_rings(*outline), nullptr);
  }
}

}  // namespace

namespace {

TEST(CutInBridges, LeavesTouchingRingsToTheRepair) {
  // The hole's corner (0, 300) lies on the outer ring's left side: the rings touch, and only the
  // repair splits them as a well-formed group must be.
  std::unique_ptr<lPOLY> outline(shapes::from_points(
      {{0, 0}, {400, 0}, {400, 400}, {0, 400}, {0, 200}, {100, 200}, {0, 300}, {200, 300}, {100, 200}, {0, 200}}));
  auto rings = own(split_cut_in_rings(*outline));
  ASSERT_NE(rings, nullptr);
  EXPECT_EQ(rings->polygons->next->next, nullptr);
  const lPOLYGROUP input(*outline);
  EXPECT_EQ(open_cut_in_group(input), nullptr);
}

}  // namespace
