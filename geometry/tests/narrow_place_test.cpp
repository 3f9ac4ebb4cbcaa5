#include <gtest/gtest.h>

#include <cmath>

#include "geometry/distance.h"
#include "geometry/narrow_place.h"
#include "geometry/tests/geometry_test_support.h"

namespace {
// A counter-clockwise U: two arms 40 wide either side of a slot 20 wide and 250 deep.
lPOLY* u_shape() {
  return shapes::from_points({{0, 0}, {100, 0}, {100, 300}, {60, 300}, {60, 50}, {40, 50}, {40, 300}, {0, 300}});
}
// A square with its lower right corner cut off by a chamfer 10 x 10.
lPOLY* chamfered() { return shapes::from_points({{0, 0}, {1000, 0}, {1010, 10}, {1010, 1000}, {0, 1000}}); }
// A block with a V notch whose tip (500, 40) points at the bottom edge.
lPOLY* notched() {
  return shapes::from_points({{0, 0}, {1000, 0}, {1000, 100}, {600, 100}, {500, 40}, {400, 100}, {0, 100}});
}
}  // namespace

TEST(NarrowPlace, FacingAndCornerArtifacts) {
  std::unique_ptr<lPOLY> u(u_shape()), c(chamfered()), v(notched()), o(shapes::circle(0, 0, 1000));
  const struct {
    const char* what;
    lPOLY* poly;
    int32_t e, f;
    POINT_PAIR gap;
    bool facing, artifact;
  } cases[] = {
      {"across the left arm", u.get(), 14, 10, {0, 150, 40, 150}, true, false},
      {"across the slot, outside the copper", u.get(), 10, 6, {40, 150, 60, 150}, true, true},
      {"chamfer ends, corner to corner", c.get(), 0, 4, {1000, 0, 1010, 10}, false, false},
      {"notch tip to the edge below", v.get(), 8, 0, {500, 40, 500, 0}, true, false},
      {"notch tip up into the notch", v.get(), 8, 4, {500, 40, 500, 90}, true, true},
      {"notch tip through the copper to a corner", v.get(), 8, 4, {500, 40, 1000, 100}, false, false},
  };
  for (const auto& t : cases) {
    const POLY_EDGE_REF e{t.poly, t.e}, f{t.poly, t.f};
    EXPECT_EQ(facing(t.gap, e, f), t.facing) << t.what;
    EXPECT_EQ(corner_artifact(t.gap, e, f), t.artifact) << t.what;
  }
  // An arc faces the points in its own quadrant, within 1 unit of its ends, and no others.
  const POLY_EDGE_REF first_quarter{o.get(), 0};
  EXPECT_TRUE(point_faces_edge(first_quarter, {300, 300}, 1));
  EXPECT_TRUE(point_faces_edge(first_quarter, {2000, -1}, 1));
  EXPECT_FALSE(point_faces_edge(first_quarter, {2000, -30}, 1));
  EXPECT_FALSE(point_faces_edge(first_quarter, {-300, -300}, 1));
}

TEST(NarrowPlace, GapInsideAndShortBoundary) {
  pkPOLY u{lPOLYGROUP(*std::unique_ptr<lPOLY>(u_shape()))};
  u.prepare();
  EXPECT_TRUE(gap_inside(u, {0, 150, 40, 150}));
  EXPECT_FALSE(gap_inside(u, {40, 150, 60, 150}));
  pkPOLY ring{*std::unique_ptr<lPOLYGROUP>(geometry_test::box_ring(0, 0, 1000, 1000, 10))};
  ring.prepare();
  EXPECT_TRUE(gap_inside(ring, {0, 500, 10, 500}));
  EXPECT_FALSE(gap_inside(ring, {10, 500, 990, 500}));

  std::unique_ptr<lPOLY> c(chamfered());
  // Round the chamfer the boundary is 14 long: short against 14 times the gap, not against 10.
  EXPECT_TRUE(short_boundary(*c, {1000, 0}, 0, {1010, 10}, 4, 14 * 14.0));
  EXPECT_FALSE(short_boundary(*c, {1000, 0}, 0, {1010, 10}, 4, 10));
  // From the bottom to the top of the block either way round is long.
  EXPECT_FALSE(short_boundary(*c, {500, 0}, 0, {500, 1000}, 6, 1500));
  EXPECT_TRUE(short_boundary(*c, {500, 0}, 0, {500, 1000}, 6, 2100));
}

TEST(NarrowPlace, NearStraightCornersTurnWithTheOutline) {
  const struct {
    double degrees;
    bool near_straight;
  } cases[] = {{0.005, false}, {0.5, true}, {0.99, true}, {2.0, false}, {-0.5, false}};
  for (const auto& t : cases) {
    const int32_t rise = static_cast<int32_t>(std::lround(100000 * std::tan(t.degrees * M_PI / 180)));
    std::unique_ptr<lPOLY> p(shapes::from_points({{0, 0}, {100000, 0}, {200000, rise}, {200000, 50000}, {0, 50000}}));
    EXPECT_EQ(near_straight_corner({p.get(), 0}, {100000, 1}), t.near_straight) << t.degrees;
    EXPECT_EQ(near_straight_corner({p.get(), 2}, {100000, 0}), t.near_straight) << t.degrees;
    EXPECT_FALSE(near_straight_corner({p.get(), 0}, {50000, 0})) << "away from a vertex";
    // Reversed, the outline turns the other way at the same corner: the turn still follows it.
    p->reverse();
    EXPECT_EQ(near_straight_corner({p.get(), p->find_vertex(100000, 0)}, {100000, 0}), t.near_straight) << t.degrees;
  }
}

TEST(NarrowPlace, NarrowestPlaceOfAList) {
  POLYGROUP_LIST list =
      geometry_test::list_of({geometry_test::box_group(0, 0, 1000, 300), geometry_test::box_group(5000, 0, 5070, 900),
                              geometry_test::box_group(9000, 0, 9900, 900)});
  POINT_PAIR s;
  ASSERT_TRUE(narrowest_place(list, s));
  EXPECT_EQ(segment_length(s), 70);
  EXPECT_GE(std::min(s.x1, s.x2), 5000);
  POINT_PAIR estimate;
  EXPECT_EQ(min_width(*list.first, estimate), 300u);
  EXPECT_EQ(segment_length(estimate), 300);
  POLYGROUP_LIST none;
  EXPECT_FALSE(narrowest_place(none, s));
  EXPECT_EQ(s, (POINT_PAIR{0, 0, 0, 0}));
}
