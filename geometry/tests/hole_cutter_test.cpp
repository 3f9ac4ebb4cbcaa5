// The hole cutter: groups with holes become outlines without holes that cover exactly the group.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/hole_cutter.h"
#include "geometry/poly_text.h"
#include "geometry/tests/shapes.h"

namespace {
struct PROBE {
  double x, y;
  bool inside;  // inside the group's material
};

// Every outline of the result: no holes left, the area kept, and each probe point on the same side
// of the result as of the group (points in holes outside every outline).
void check_cut(POLYGROUP_LIST& list, const std::vector<PROBE>& probes, int min_outlines, const std::string& what) {
  const double want = list.area();
  const std::string input = write_polygon_text(list);
  list.cut_holes();
  double have = 0;
  int outlines = 0;
  std::vector<shapes::FLAT> flats;
  std::vector<lRECT> boxes;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) {
    ASSERT_TRUE(g->polygons) << what;
    EXPECT_EQ(g->polygons->next, nullptr) << what;
    have += std::fabs(g->polygons->signed_area());
    ++outlines;
    flats.push_back(shapes::flatten(*g->polygons));
    boxes.push_back(g->polygons->box);
  }
  EXPECT_GE(outlines, min_outlines) << what;
  EXPECT_NEAR(have, want, 1e-6 * want + 50) << what << "\n" << input;
  int wrong = 0;
  for (const PROBE& p : probes) {
    int in = 0;
    for (size_t i = 0; i < flats.size(); ++i)
      if (p.x >= boxes[i].xmin && p.x <= boxes[i].xmax && p.y >= boxes[i].ymin && p.y <= boxes[i].ymax &&
          shapes::even_odd(flats[i], p.x, p.y))
        ++in;
    if (in != (p.inside ? 1 : 0) && ++wrong <= 3)
      ADD_FAILURE() << what << ": point " << p.x << " " << p.y << " in " << in << " outlines\n" << input;
  }
}

TEST(HoleCutter, Fixtures) {
  struct CASE {
    const char* name;
    lPOLYGROUP* group;
    std::vector<PROBE> probes;
    int outlines;
  } cases[] = {
      {"square hole, cut on its middle line",
       shapes::group(shapes::rect(0, 0, 1000, 1000), {shapes::rect(400, 400, 600, 600, true)}),
       {{500, 500, false}, {200, 500.5, true}, {800, 499.5, true}, {500, 900, true}},
       2},
      {"no holes", shapes::group(shapes::rect(0, 0, 1000, 1000)), {{500, 500, true}}, 1},
      {"two holes side by side",
       shapes::group(shapes::rect(0, 0, 1000, 1000),
                     {shapes::rect(200, 400, 400, 600, true), shapes::circle(700, 500, 100, true)}),
       {{300, 500, false}, {700, 500, false}, {550, 500.5, true}, {550, 499.5, true}, {100, 500.5, true}},
       2},
      {"holes overlapping in y by less than 2 units",
       shapes::group(shapes::rect(0, 0, 1000, 1000),
                     {shapes::rect(200, 100, 400, 501, true), shapes::rect(600, 500, 800, 900, true)}),
       {{300, 300, false}, {700, 700, false}, {500, 500, true}},
       3},
      {"ring with arcs",
       shapes::group(shapes::circle(0, 0, 1000), {shapes::circle(0, 0, 500, true)}),
       {{0, 0, false}, {0, 700, true}, {0, -700, true}, {700, 0.5, true}},
       2},
  };
  for (CASE& c : cases) {
    POLYGROUP_LIST list;
    list.push_front(c.group);
    check_cut(list, c.probes, c.outlines, c.name);
  }
}

// Ordered by ymin, the first three holes start at 100; the flat one (100 to 101) stops their common
// range at [100, 200], so the line is y = 150, which the flat one does not reach while the fourth
// hole (from 120) crosses it. Taking the first holes in ymin order as many as the line crosses would
// take the flat one without a cut (and lose it); the line takes exactly the holes it reaches.
TEST(HoleCutter, LineTakesTheHolesItReaches) {
  lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 2000, 1000),
                                {shapes::rect(100, 100, 200, 900, true), shapes::rect(300, 100, 400, 200, true),
                                 shapes::rect(500, 100, 900, 101, true), shapes::rect(1000, 120, 1100, 300, true)});
  pkPOLY group(g);
  group.prepare(true);
  CListE<lPOLY*> holes;
  for (lPOLY* h = g->polygons->next; h; h = h->next) holes.AddTail(h);
  lPOLY* flat = nullptr;
  for (lPOLY* h = g->polygons->next; h; h = h->next)
    if (h->box.ymax == 101) flat = h;
  std::vector<CUT_SEG> cuts;
  cut_holes_at_y(150, group, holes, cuts);
  ASSERT_EQ(holes.count, 1);
  EXPECT_EQ(holes.head->item, flat);
  // Outline - hole - hole - hole - outline: four cuts, each taken hole reached from both sides.
  ASSERT_EQ(cuts.size(), 4u);
  for (lPOLY* h = g->polygons->next; h; h = h->next) {
    int ends = 0;
    for (const CUT_SEG& c : cuts) ends += (c.a == h) + (c.b == h);
    EXPECT_EQ(ends, h == flat ? 0 : 2);
  }
  for (const CUT_SEG& c : cuts) EXPECT_TRUE(c.py == 150 && c.qy == 150 && c.px < c.qx);
}

TEST(HoleCutter, TraceThatCannotCloseGivesNothing) {
  lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 1000, 1000), {shapes::rect(400, 400, 600, 600, true)});
  pkPOLY group(g);
  group.prepare(true);
  CListE<lPOLY*> holes;
  holes.AddTail(g->polygons->next);
  std::vector<CUT_SEG> collected;
  cut_holes_at_y(500, group, holes, collected);
  ASSERT_EQ(collected.size(), 2u);
  auto sorted = [](CUT_SEG_ARRAY cuts) {
    std::sort(cuts.begin(), cuts.end(), [](const CUT_SEG& x, const CUT_SEG& y) { return compare_cut_seg(x, y) < 0; });
    return cuts;
  };
  CUT_SEG_ARRAY whole = sorted({collected[0], collected[0].reversed(), collected[1], collected[1].reversed()});
  POLYGROUP_LIST made;
  EXPECT_TRUE(build_cut_outlines(whole, 4, made));
  EXPECT_NEAR(made.area(), 1e6 - 40000, 1);
  // One cut without its way back: no outline is half traced, and the caller is told.
  CUT_SEG_ARRAY broken = sorted({collected[0], collected[0].reversed(), collected[1]});
  POLYGROUP_LIST none;
  EXPECT_FALSE(build_cut_outlines(broken, 3, none));
  EXPECT_EQ(none.first, nullptr);
}

// A plane with n holes (squares and circles on a jittered grid, some sharing rows) and probes at
// every hole's centre and between holes.
void plane(POLYGROUP_LIST& list, std::vector<PROBE>& probes, int n, uint32_t seed) {
  std::mt19937 rng(seed);
  const int side = static_cast<int>(std::ceil(std::sqrt(n)));
  const int32_t cell = 400;
  lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, side * cell + 200, side * cell + 200));
  for (int k = 0; k < n; ++k) {
    const int32_t cx = 100 + cell * (k % side) + 200 + static_cast<int32_t>(rng() % 61) - 30;
    const int32_t cy = 100 + cell * (k / side) + 200 + (rng() % 3 == 0 ? 0 : static_cast<int32_t>(rng() % 61) - 30);
    const int32_t r = 40 + static_cast<int32_t>(rng() % 100);
    g->add_hole(rng() % 2 ? shapes::rect(cx - r, cy - r, cx + r, cy + r, true) : shapes::circle(cx, cy, r, true));
    probes.push_back({static_cast<double>(cx), static_cast<double>(cy) + 0.5, false});
    probes.push_back({static_cast<double>(cx) + 195.5, static_cast<double>(cy) + 0.5, true});
  }
  list.push_front(g);
}

TEST(HoleCutter, PlanesStayCovered) {
  for (const int n : {100, 1000}) {
    POLYGROUP_LIST list;
    std::vector<PROBE> probes;
    plane(list, probes, n, static_cast<uint32_t>(n));
    check_cut(list, probes, 2, "plane with " + std::to_string(n) + " holes");
  }
}
}  // namespace
