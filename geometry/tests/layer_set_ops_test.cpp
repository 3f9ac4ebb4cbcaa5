#include <gtest/gtest.h>

#include <random>

#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"
#include "geometry/tests/boolean_oracle.h"
#include "geometry/tests/geometry_test_support.h"

namespace {
using namespace geometry_test;

// The set's groups as a list (the set keeps them).
struct SNAPSHOT {
  double area = 0;
  int groups = 0;
  int holes = 0;
  explicit SNAPSHOT(LAYER_POLY_SET& set) {
    set.tree_to_list();
    area = set.groups.area();
    groups = set.groups.count();
    holes = set.groups.polygon_count() - groups;
  }
};
}  // namespace

TEST(LayerSetOps, AddingGroups) {
  GEOMETRY_SESSION session(nullptr, false);
  LAYER_POLY_SET set(1, true);
  POLYGROUP_LIST first = list_of({box_group(0, 0, 1000, 1000), box_group(3000, 0, 4000, 1000)});
  set.add_groups(first);  // an empty set takes the list as it is
  EXPECT_EQ(first.first, nullptr);
  EXPECT_EQ(SNAPSHOT(set).groups, 2);

  POLYGROUP_LIST inside = list_of({box_group(100, 100, 200, 200)});
  set.add_groups(inside);  // covered by one group: dropped
  SNAPSHOT s1(set);
  EXPECT_EQ(s1.groups, 2);
  EXPECT_DOUBLE_EQ(s1.area, 2e6);

  POLYGROUP_LIST apart = list_of({box_group(6000, 0, 7000, 1000)});
  set.add_groups(apart);
  EXPECT_EQ(SNAPSHOT(set).groups, 3);

  // One bridge over the first two: they become one group.
  POLYGROUP_LIST bridge = list_of({box_group(500, 400, 3500, 600)});
  set.add_groups(bridge);
  SNAPSHOT s2(set);
  EXPECT_EQ(s2.groups, 2);
  EXPECT_NEAR(s2.area, 3e6 + 2000.0 * 200, 1);
  EXPECT_TRUE(boolean_failures().empty());
}

TEST(LayerSetOps, SubtractingGroups) {
  GEOMETRY_SESSION session(nullptr, false);
  LAYER_POLY_SET set(1, true);
  POLYGROUP_LIST base = list_of({box_group(0, 0, 1000, 1000), box_group(2000, 0, 3000, 1000)});
  set.add_groups(base);

  POLYGROUP_LIST hole = list_of({box_group(400, 400, 600, 600)});  // inside one group, clear of its edges
  set.subtract_groups(hole);
  SNAPSHOT s1(set);
  EXPECT_EQ(s1.groups, 2);
  EXPECT_EQ(s1.holes, 1);
  EXPECT_NEAR(s1.area, 2e6 - 40000, 1);

  POLYGROUP_LIST outside = list_of({box_group(5000, 5000, 6000, 6000)});
  set.subtract_groups(outside);
  EXPECT_NEAR(SNAPSHOT(set).area, 2e6 - 40000, 1);

  // A band across both groups cuts each in two.
  POLYGROUP_LIST band = list_of({box_group(-100, 700, 3100, 800)});
  set.subtract_groups(band);
  SNAPSHOT s2(set);
  EXPECT_EQ(s2.groups, 4);
  EXPECT_NEAR(s2.area, 2e6 - 40000 - 2 * 1000.0 * 100, 1);
  EXPECT_TRUE(boolean_failures().empty());
}

TEST(LayerSetOps, CuttersBecomingHolesOfOneGroup) {
  GEOMETRY_SESSION session(nullptr, false);
  LAYER_POLY_SET set(1, true);
  POLYGROUP_LIST base = list_of({box_group(0, 0, 3000, 3000), box_group(5000, 0, 6000, 1000)});
  set.add_groups(base);

  // Two cutters fall inside the first group and one inside the second, each clear of every edge:
  // the first group takes two new holes and its cache must know both.
  POLYGROUP_LIST cutters =
      list_of({box_group(500, 500, 700, 700), box_group(5200, 200, 5400, 400), box_group(1500, 1500, 1700, 1700)});
  set.subtract_groups(cutters);
  EXPECT_EQ(cutters.first, nullptr);
  EXPECT_EQ(set.find_containing(600, 600), nullptr);
  EXPECT_EQ(set.find_containing(1600, 1600), nullptr);
  EXPECT_EQ(set.find_containing(5300, 300), nullptr);
  PG_LIST_NODE* big = set.find_containing(100, 100);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(set.find_containing(2900, 2900), big);
  SNAPSHOT s1(set);
  EXPECT_EQ(s1.groups, 2);
  EXPECT_EQ(s1.holes, 3);
  EXPECT_NEAR(s1.area, 9e6 + 1e6 - 3 * 40000.0, 1);

  // Two cutters that overlap each other inside the group: their union is cut out, as one hole.
  POLYGROUP_LIST overlapping = list_of({box_group(2000, 200, 2400, 600), box_group(2200, 400, 2600, 800)});
  set.subtract_groups(overlapping);
  EXPECT_EQ(set.find_containing(2300, 500), nullptr);
  EXPECT_EQ(set.find_containing(2500, 700), nullptr);
  EXPECT_EQ(set.find_containing(2100, 300), nullptr);
  SNAPSHOT s2(set);
  EXPECT_EQ(s2.groups, 2);
  EXPECT_EQ(s2.holes, 4);
  EXPECT_NEAR(s2.area, 9e6 + 1e6 - 3 * 40000.0 - (2 * 160000.0 - 40000), 1);
  EXPECT_TRUE(boolean_failures().empty());
}

TEST(LayerSetOps, CutterCrossingAnEdgeMeetsAWaitingHole) {
  GEOMETRY_SESSION session(nullptr, false);
  LAYER_POLY_SET set(1, true);
  POLYGROUP_LIST base = list_of({box_group(0, 0, 3000, 3000)});
  set.add_groups(base);
  // The first cutter waits to become a hole; the second crosses the group's edge and overlaps it:
  // their union is cut out once.
  POLYGROUP_LIST cutters = list_of({box_group(2500, 1000, 2800, 1300), box_group(2600, 1100, 3500, 1200)});
  set.subtract_groups(cutters);
  EXPECT_EQ(set.find_containing(2700, 1150), nullptr);
  EXPECT_EQ(set.find_containing(2550, 1050), nullptr);
  EXPECT_EQ(set.find_containing(2900, 1150), nullptr);
  EXPECT_NE(set.find_containing(2900, 1250), nullptr);
  SNAPSHOT s(set);
  EXPECT_EQ(s.groups, 1);
  EXPECT_NEAR(s.area, 9e6 - (90000.0 + 40000 - 20000), 1);
  EXPECT_TRUE(boolean_failures().empty());
}

TEST(LayerSetOps, ListDifferenceAgreesWithBoost) {
  // Random rectangles on a coarse grid (shared edges and corners) minus random rectangles.
  std::mt19937 rng(5);
  auto coord = [&] { return static_cast<int32_t>(rng() % 20) * 500; };
  auto random_list = [&](int n) {
    POLYGROUP_LIST l;
    for (int k = 0; k < n; ++k) {
      const int32_t x = coord(), y = coord();
      l.push_front(box_group(x, y, x + 500 + coord() / 2, y + 500 + coord() / 2));
    }
    return l;
  };
  for (int round = 0; round < 20; ++round) {
    POLYGROUP_LIST a = random_list(12), b = random_list(6);
    const oracle::SET want = oracle::subtract(oracle::set_of(a.first), oracle::set_of(b.first));
    subtract_polygroup_lists(a, b, false);
    EXPECT_EQ(b.first, nullptr);
    EXPECT_NEAR(oracle::measure(a.first, 1).area, oracle::measure(want, 1).area, 1) << round;

    // Adding rectangles one at a time to the pieces gives the union (a list added at once is not
    // merged within itself, only with what it touches in the set).
    POLYGROUP_LIST c = random_list(10);
    const oracle::SET union_want = oracle::unite(oracle::set_of(a.first), oracle::set_of(c.first));
    {
      GEOMETRY_SESSION session(nullptr, false);
      LAYER_POLY_SET set(1, true);
      set.add_groups(a);
      while (lPOLYGROUP* g = c.pop_front()) {
        POLYGROUP_LIST single_group;
        single_group.push_front(g);
        set.add_groups(single_group);
      }
      set.tree_to_list();
      // Corners where pieces touch are blunted by a few units.
      EXPECT_NEAR(oracle::measure(set.groups.first, 1).area, oracle::measure(union_want, 1).area, 200) << round;
    }
  }
  EXPECT_TRUE(boolean_failures().empty());
}
