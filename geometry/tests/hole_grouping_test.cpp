// Grouping loose outlines into outer outlines with their holes, in the five containment modes, and
// the pairwise overlaps of a group list against Boost.Polygon.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "geometry/hole_grouping.h"
#include "geometry/tests/boolean_oracle.h"
#include "geometry/tests/shapes.h"
#include "platform/headless/headless_ui.h"

namespace {
// One line per group: the outer box and the boxes of its holes, sorted, so that results compare
// whatever the order of groups and holes.
std::vector<std::string> describe(const POLYGROUP_LIST& list) {
  auto box = [](const lPOLY* p) {
    return std::to_string(p->box.xmin) + "," + std::to_string(p->box.ymin) + "," + std::to_string(p->box.xmax) + "," +
           std::to_string(p->box.ymax);
  };
  std::vector<std::string> out;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) {
    std::vector<std::string> holes;
    for (const lPOLY* h = g->polygons->next; h; h = h->next) holes.push_back(box(h));
    std::sort(holes.begin(), holes.end());
    std::string line = box(g->polygons);
    for (const std::string& h : holes) line += " / " + h;
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

POLYGROUP_LIST loose(std::initializer_list<lPOLY*> outlines) {
  POLYGROUP_LIST list;
  for (lPOLY* p : outlines) list.push_front(new lPOLYGROUP(p));
  return list;
}

int warnings_70() {
  int n = 0;
  for (const auto& b : platform::headless_ui().boxes())
    n += b.text.find("Overlapping holes found.") != std::string::npos;
  return n;
}
}  // namespace

TEST(HoleGrouping, NestedSquaresInEveryMode) {
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    POLYGROUP_LIST three =
        loose({shapes::rect(0, 0, 900, 900), shapes::rect(100, 100, 800, 800), shapes::rect(200, 200, 700, 700)});
    three.group_polygons(mode, true);
    EXPECT_EQ(describe(three), (std::vector<std::string>{"0,0,900,900 / 100,100,800,800", "200,200,700,700"}));
    for (const lPOLYGROUP* g = three.first; g; g = g->next) EXPECT_EQ(g->net, NO_NET);

    POLYGROUP_LIST pairs = loose({shapes::rect(0, 0, 100, 100), shapes::rect(20, 20, 80, 80),
                                  shapes::rect(200, 0, 300, 100), shapes::rect(220, 20, 280, 80)});
    pairs.group_polygons(mode, false);
    EXPECT_EQ(describe(pairs),
              (std::vector<std::string>{"0,0,100,100 / 20,20,80,80", "200,0,300,100 / 220,20,280,80"}));
  }
}

TEST(HoleGrouping, GroupsThatAlreadyHaveHolesKeepThem) {
  POLYGROUP_LIST list = loose({shapes::rect(200, 200, 700, 700)});
  list.push_front(shapes::group(shapes::rect(0, 0, 900, 900), {shapes::rect(100, 100, 800, 800, true)}));
  list.group_polygons(2, true);
  EXPECT_EQ(describe(list), (std::vector<std::string>{"0,0,900,900 / 100,100,800,800", "200,200,700,700"}));
}

TEST(HoleGrouping, TouchingSquareIsAHoleOnlyWhenTouchingCounts) {
  // The inner square touches the outline along part of its left edge.
  const struct {
    int mode;
    std::vector<std::string> want;
  } cases[] = {
      {0, {"0,0,100,100 / 0,20,50,80"}},  {1, {"0,0,100,100", "0,20,50,80"}}, {2, {"0,0,100,100 / 0,20,50,80"}},
      {3, {"0,0,100,100", "0,20,50,80"}}, {4, {"0,0,100,100 / 0,20,50,80"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    POLYGROUP_LIST list = loose({shapes::rect(0, 0, 100, 100), shapes::rect(0, 20, 50, 80)});
    list.group_polygons(c.mode, true);
    EXPECT_EQ(describe(list), c.want);
  }
}

TEST(HoleGrouping, OverlappingHolesByMode) {
  const struct {
    int mode;
    std::vector<std::string> want;
    int warnings;
  } cases[] = {
      // The hole visited first finds its partner and leaves; the other no longer finds one.
      {1, {"0,0,100,100 / 40,40,80,80", "20,20,60,60"}, 0},
      {2, {"0,0,100,100 / 20,20,80,80"}, 1},
      {3, {"0,0,100,100 / 20,20,80,80"}, 1},
      // Mode 4 also gives the overlap of the two holes as a group of its own.
      {4, {"0,0,100,100 / 20,20,80,80", "40,40,60,60"}, 1},
      {0, {"0,0,100,100 / 20,20,60,60 / 40,40,80,80"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    POLYGROUP_LIST list =
        loose({shapes::rect(20, 20, 60, 60), shapes::rect(0, 0, 100, 100), shapes::rect(40, 40, 80, 80)});
    list.group_polygons(c.mode, true);
    EXPECT_EQ(describe(list), c.want);
    EXPECT_EQ(warnings_70(), c.warnings);
    platform::headless_ui().reset();
  }
  double merged = 0;
  POLYGROUP_LIST list =
      loose({shapes::rect(20, 20, 60, 60), shapes::rect(0, 0, 100, 100), shapes::rect(40, 40, 80, 80)});
  list.group_polygons(2, true);
  platform::headless_ui().reset();
  for (const lPOLYGROUP* g = list.first; g; g = g->next) merged += g->area();
  EXPECT_NEAR(merged, 10000 - (1600 + 1600 - 400), 1e-6);
}

TEST(HoleGrouping, SingleOutlineAndInitFromPolygon) {
  POLYGROUP_LIST one = loose({shapes::rect(0, 0, 10, 10)});
  const lPOLYGROUP* before = one.first;
  one.group_polygons(2, true);
  EXPECT_EQ(one.first, before);

  POLYGROUP_LIST list = loose({shapes::rect(0, 0, 10, 10), shapes::rect(20, 0, 30, 10)});
  lPOLY* p = shapes::rect(5, 5, 6, 6);
  list.init_from_polygon(p);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.first->polygons, p);
  EXPECT_EQ(list.first->net, NO_NET);
}

TEST(HoleGrouping, PairwiseOverlapsMatchBoost) {
  std::mt19937 rng(31);
  for (int round = 0; round < 20; ++round) {
    POLYGROUP_LIST list;
    const int n = 2 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      const int32_t x = 100 * static_cast<int32_t>(rng() % 20), y = 100 * static_cast<int32_t>(rng() % 20);
      const int32_t w = 100 + 100 * static_cast<int32_t>(rng() % 8), h = 100 + 100 * static_cast<int32_t>(rng() % 8);
      lPOLY* outer = i % 3 == 0 ? shapes::circle(x + w / 2, y + w / 2, w / 2) : shapes::rect(x, y, x + w, y + h);
      list.push_front(i % 4 == 1 ? shapes::group(outer, {shapes::rect(x + 30, y + 30, x + 70, y + 70, true)})
                                 : new lPOLYGROUP(outer));
    }
    std::vector<oracle::SET> sets;
    for (const lPOLYGROUP* g = list.first; g; g = g->next) {
      lPOLYGROUP copy(*g);
      copy.next = nullptr;
      sets.push_back(oracle::set_of(&copy));
    }
    double want = 0;
    for (size_t i = 0; i < sets.size(); ++i)
      for (size_t j = i + 1; j < sets.size(); ++j) want += oracle::measure(oracle::intersect(sets[i], sets[j]), 0).area;
    const double err = oracle::flat_area_error(list.first);
    list.pairwise_overlaps();
    double got = 0;
    for (const lPOLYGROUP* g = list.first; g; g = g->next) got += g->area();
    EXPECT_NEAR(got, want, 2 * n * err + 1e-6 * want + 1) << "round " << round;
  }
}
