#include <gtest/gtest.h>

#include <cmath>

#include "geometry/containment.h"
#include "geometry/intersection_tests.h"
#include "geometry/segment_hits.h"
#include "geometry/tests/geometry_test_support.h"

TEST(Containment, GroupsInsideEqualAndAroundHoles) {
  pkPOLY big(shapes::group(shapes::rect(0, 0, 100, 100)));
  pkPOLY same(shapes::group(shapes::rect(0, 0, 100, 100)));
  pkPOLY shrunk(shapes::group(shapes::rect(2, 2, 98, 98)));
  pkPOLY touching(shapes::group(shapes::rect(0, 20, 30, 60)));
  pkPOLY crossing(shapes::group(shapes::rect(-10, 20, 30, 60)));
  EXPECT_EQ(contains(big, same), -1);
  EXPECT_EQ(contains(big, shrunk), 1);
  EXPECT_EQ(contains(big, touching), 1);
  EXPECT_EQ(contains(big, crossing), 0);
  EXPECT_EQ(contains(shrunk, big), 0);

  pkPOLY holed(shapes::group(shapes::rect(0, 0, 100, 100), {shapes::rect(30, 30, 70, 70, true)}));
  pkPOLY in_hole(shapes::group(shapes::rect(40, 40, 60, 60)));
  pkPOLY around_hole(shapes::group(shapes::rect(20, 20, 80, 80)));
  EXPECT_EQ(contains(holed, in_hole), 0);
  EXPECT_EQ(contains(holed, around_hole), 0);
  EXPECT_EQ(contains(holed, shrunk), 0);
  pkPOLY beside_hole(shapes::group(shapes::rect(5, 5, 25, 25)));
  EXPECT_EQ(contains(holed, beside_hole), 1);
}

TEST(Containment, LocationCodesAndStrictness) {
  lPOLY* large = shapes::rect(0, 0, 100, 100);
  lPOLY* small = shapes::rect(0, 20, 30, 60);
  lPOLY* inner = shapes::rect(20, 20, 30, 30);
  lPOLY* outside = shapes::rect(100, 20, 130, 60);
  lPOLY* far = shapes::rect(300, 300, 330, 330);
  lPOLY* cross = shapes::rect(-10, 20, 30, 60);
  lPOLY* copy = shapes::rect(0, 0, 100, 100);
  const pkPOLY_PG L = geometry_test::outline_item(large), S = geometry_test::outline_item(small),
                  I = geometry_test::outline_item(inner), O = geometry_test::outline_item(outside),
                  F = geometry_test::outline_item(far), C = geometry_test::outline_item(cross),
                  Y = geometry_test::outline_item(copy);
  EXPECT_EQ(polygon_location(S, L), LOC_INSIDE_TOUCHING);
  EXPECT_EQ(polygon_location(I, L), LOC_INSIDE);
  EXPECT_EQ(polygon_location(O, L), LOC_OUTSIDE_TOUCHING);
  EXPECT_EQ(polygon_location(F, L), LOC_APART);
  EXPECT_EQ(polygon_location(C, L), LOC_CROSSING);
  EXPECT_EQ(polygon_location(Y, L), LOC_SAME);
  EXPECT_TRUE(contains_polygon(L, S, false));
  EXPECT_FALSE(contains_polygon(L, S, true));
  EXPECT_TRUE(contains_polygon(L, I, true));
  EXPECT_FALSE(contains_polygon(L, F, false));
  EXPECT_TRUE(outline_inside(L.tree, S.tree));
  EXPECT_FALSE(outline_inside(L.tree, C.tree));
  EXPECT_FALSE(outline_inside(S.tree, L.tree));
  for (pkPOLY_PG p : {L, S, I, O, F, C, Y}) p.free_owned();
}

TEST(Containment, SameShapeWithinATolerance) {
  pkPOLY a(shapes::group(shapes::rect(0, 0, 1000, 1000)));
  pkPOLY b(shapes::group(shapes::rect(3, -2, 1004, 1001)));
  pkPOLY c(shapes::group(shapes::rect(0, 0, 1000, 1020)));
  EXPECT_TRUE(same_shape(0, a, b));  // within the smallest tolerance, 5
  EXPECT_FALSE(same_shape(0, a, c));
  EXPECT_TRUE(same_shape(20, a, c));
  lPOLYGROUP* g1 = shapes::group(shapes::circle(0, 0, 500));
  lPOLYGROUP* g2 = shapes::group(shapes::from_points({{500, 0}, {0, 500}, {-500, 0}, {0, -500}}));
  EXPECT_FALSE(same_shape(5, *g1, *g2));  // a diamond in the circle's box
  EXPECT_TRUE(same_shape(150, *g1, *g2));
  delete g1;
  delete g2;
}

TEST(Containment, RoundPolygonsFitACircle) {
  std::vector<lPOINT> pts;
  for (int k = 0; k < 64; ++k) pts.push_back(lPOINT(1000 * std::cos(k * M_PI / 32), 1000 * std::sin(k * M_PI / 32)));
  lPOLY* gon = shapes::from_points(pts);
  CIRCLE_FIT fit;
  fit_circle(*gon, fit, 3);
  EXPECT_EQ(fit.x, 0);
  EXPECT_EQ(fit.y, 0);
  EXPECT_EQ(fit.diameter, 2000);
  lPOLY* sq = shapes::rect(-1000, -1000, 1000, 1000);
  fit_circle(*sq, fit, 3);
  EXPECT_EQ(fit.x, NO_POINT);
  delete gon;
  delete sq;
}

TEST(Containment, SegmentsInsideAndInteriorPoints) {
  lPOLY* sq = shapes::rect(0, 0, 100, 100);
  const pkPOLY_PG s = geometry_test::outline_item(sq);
  EXPECT_TRUE(contains_segment(s, {0, 0, 100, 100}));    // a diagonal, vertex to vertex
  EXPECT_TRUE(contains_segment(s, {0, 0, 100, 0}));      // an edge: its midpoint lies on it
  EXPECT_FALSE(contains_segment(s, {50, 50, 150, 50}));  // leaves the square
  EXPECT_FALSE(contains_segment(s, {150, 50, 250, 50}));
  pkPOLY_PG(s).free_owned();

  // A U whose box centre lies in the slot.
  pkPOLY u(shapes::group(
      shapes::from_points({{0, 0}, {100, 0}, {100, 100}, {70, 100}, {70, 20}, {30, 20}, {30, 100}, {0, 100}})));
  u.prepare();
  lPOINT p;
  interior_point(u, p);
  EXPECT_TRUE(u.contains_point(p.x, p.y));
  EXPECT_NE(p, (lPOINT{50, 50}));
  EXPECT_FALSE(contains_segment(u, {10, 50, 90, 50}));
  EXPECT_TRUE(contains_segment(u, {10, 10, 90, 10}));
}

TEST(SegmentHits, FirstHitsAndCollectedHits) {
  lPOLY* sq = shapes::rect(0, 0, 100, 100);
  const pkPOLY_PG s = geometry_test::outline_item(sq);
  EXPECT_EQ(first_segment_hit(s, {50, 50, 150, 50}, true), (lPOINT{100, 50}));
  EXPECT_EQ(last_intersection_point, (lPOINT{100, 50}));
  EXPECT_EQ(first_segment_hit(s, {100, 50, 150, 50}, false).x, NO_POINT);  // only its own end touches
  EXPECT_EQ(first_segment_hit(s, {100, 50, 150, 50}, true), (lPOINT{100, 50}));

  HIT_LIST through_vertex;
  collect_hits(s, lSEG::line(-50, -50, 50, 50), through_vertex);
  ASSERT_EQ(through_vertex.count, 1);
  EXPECT_EQ(through_vertex.head->item.x, 0);
  EXPECT_EQ(through_vertex.head->item.index, 6);  // the edge that ends there

  HIT_LIST along;
  collect_hits(s, lSEG::line(20, 0, 60, 0), along);
  ASSERT_EQ(along.count, 2);
  HIT_LIST line_hits;
  collect_line_hits(s, LINE_EQ::from_points({0, 50, 10, 50}), line_hits);
  EXPECT_EQ(line_hits.count, 2);
  pkPOLY_PG(s).free_owned();

  pkPOLY g(shapes::group(shapes::rect(0, 0, 100, 100), {shapes::rect(40, 40, 60, 60, true)}));
  g.prepare();
  EXPECT_TRUE(segment_meets(g, lSEG::line(50, 50, 50, 55)) == false);
  EXPECT_TRUE(segment_meets(g, lSEG::line(50, 50, 50, 65)));
  EXPECT_EQ(first_segment_hit(g, {50, 50, 50, 65}), (lPOINT{50, 60}));
  EXPECT_TRUE(touch_filter(10, 0, {0, 0, 10, 0}, {10, 0, 10, 10}));
  EXPECT_FALSE(touch_filter(5, 0, {0, 0, 10, 0}, {5, 0, 5, 10}));
  EXPECT_EQ(last_intersection_point, (lPOINT{5, 0}));
}
