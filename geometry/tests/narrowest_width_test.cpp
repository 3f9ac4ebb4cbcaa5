#include <gtest/gtest.h>

#include "geometry/narrowest_width.h"
#include "geometry/tests/shapes.h"

TEST(NarrowestWidth, CirclesAndRectanglesAreExact) {
  const struct {
    lPOLY* poly;
    uint32_t width;
    POINT_PAIR chord;
  } cases[] = {
      {shapes::circle(0, 0, 50), 100, {0, 50, 0, -50}},
      {shapes::rect(0, 0, 200, 30), 30, {100, 30, 100, 0}},
      {shapes::rect(0, 0, 30, 200), 30, {30, 100, 0, 100}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(narrowest_width(*c.poly), c.width);
    EXPECT_EQ(distance_best_pair, c.chord);
    delete c.poly;
  }
}

TEST(NarrowestWidth, ConcaveCornersAndDetours) {
  // Two squares joined by a neck 10 wide.
  lPOLY* dumbbell = shapes::from_points({{0, 0},
                                         {100, 0},
                                         {100, 45},
                                         {200, 45},
                                         {200, 0},
                                         {300, 0},
                                         {300, 100},
                                         {200, 100},
                                         {200, 55},
                                         {100, 55},
                                         {100, 100},
                                         {0, 100}});
  EXPECT_EQ(narrowest_width(*dumbbell), 10u);
  const POINT_PAIR c = distance_best_pair;
  EXPECT_EQ(std::abs(c.y2 - c.y1), 10) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  delete dumbbell;

  // A U with a slot 5 wide: across the slot the way round is shorter than four times the gap, so the
  // width is that of the arms.
  lPOLY* u = shapes::from_points({{0, 0}, {85, 0}, {85, 300}, {45, 300}, {45, 50}, {40, 50}, {40, 300}, {0, 300}});
  EXPECT_EQ(narrowest_width(*u), 40u);
  delete u;

  // A convex polygon has no concave vertex.
  lPOLY* tri = shapes::from_points({{0, 0}, {4000, 0}, {0, 3000}});
  EXPECT_EQ(narrowest_width(*tri), NO_WIDTH);
  lPOLYGROUP g(*tri);
  const uint32_t w = narrowest_width(g, true);
  EXPECT_TRUE(width_from_inscribed_circle);
  EXPECT_GE(w, 1700u);  // a chord through the inscribed circle (radius 1000)
  EXPECT_LE(w, 2600u);
  delete tri;
}

TEST(NarrowestWidth, GapsBetweenOutlinesComeFirst) {
  lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 1000, 1000), {shapes::rect(3, 400, 200, 600, true)});
  EXPECT_EQ(narrowest_width(*g, true), 3u);
  EXPECT_FALSE(width_from_inscribed_circle);
  EXPECT_EQ(narrowest_width(*g, false), 3u);
  EXPECT_EQ(distance_best_pair.x2 - distance_best_pair.x1, 3);

  POLYGROUP_LIST list;
  list.push_front(g);
  list.push_front(shapes::group(shapes::rect(5000, 0, 5100, 50)));
  int32_t pts[4];
  narrowest_width_points(list, pts, true);
  EXPECT_EQ(std::abs(pts[2] - pts[0]), 3);
  POLYGROUP_LIST none;
  narrowest_width_points(none, pts, true);
  EXPECT_EQ(pts[0], 0);
}
