// Chamfers dragged between two rails: the arc is tangent to both rails (checked by the distances
// from its centre), a drag onto the vertex's cross line gives a chamfer of zero size, positions that
// give none fall back to the last good one, a far centre is no construction, and a straight cut that
// is no true chamfer (between parallel rails, say) still slides along the rails' lines.

#include "edit/trace_edit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double distance_to_line(const lPOINT& p, const lPOINT& a, const lPOINT& b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return std::fabs((static_cast<double>(p.x) - a.x) * dy - (static_cast<double>(p.y) - a.y) * dx) / std::hypot(dx, dy);
}

double distance(const lPOINT& p, const lPOINT& q) {
  return std::hypot(static_cast<double>(p.x) - q.x, static_cast<double>(p.y) - q.y);
}

struct CORNER {
  lPOINT far0, near0, far1, near1;
};

}  // namespace

TEST(ChamferDrag, ArcIsTangentToBothRailsThroughTheDragPosition) {
  const CORNER corners[] = {
      {{0, 0}, {9000, 0}, {10000, 10000}, {10000, 1000}},     // right angle, vertex (10000, 0)
      {{-20000, 0}, {-1000, 0}, {10000, 17320}, {500, 866}},  // 60 degrees at the origin
      {{0, 0}, {40000, 0}, {100000, 50000}, {70000, 20000}},  // 135 degrees at (50000, 0)
      {{-123457, 4000}, {0, 1}, {3000, 98765}, {1, 3}},       // skewed, vertex off the grid
  };
  for (const CORNER& c : corners) {
    CHAMFER_DRAG drag;
    ASSERT_TRUE(drag.setup(c.far0, c.near0, c.far1, c.near1, true));
    const lPOINT v = drag.vertex();
    // Points along the bisector and beside it, between the rails.
    const double mx = (c.far0.x + c.far1.x) / 2.0, my = (c.far0.y + c.far1.y) / 2.0;
    for (const double f : {0.05, 0.2, 0.5}) {
      for (const double side : {-0.1, 0.0, 0.1}) {
        const lPOINT p{static_cast<int32_t>(std::lround(v.x + (mx - v.x) * f + (c.far0.x - c.far1.x) * side * f)),
                       static_cast<int32_t>(std::lround(v.y + (my - v.y) * f + (c.far0.y - c.far1.y) * side * f))};
        SCOPED_TRACE(testing::Message() << "p " << p.x << "," << p.y);
        CHAMFER_SHAPE s;
        ASSERT_TRUE(drag.drag(p, s));
        ASSERT_TRUE(s.is_arc);
        EXPECT_NEAR(distance_to_line(s.centre, c.far0, c.near0), s.radius, 1.0);
        EXPECT_NEAR(distance_to_line(s.centre, c.far1, c.near1), s.radius, 1.0);
        EXPECT_NEAR(distance(s.centre, s.e0), s.radius, 1.5);
        EXPECT_NEAR(distance(s.centre, s.e1), s.radius, 1.5);
        EXPECT_LE(distance_to_line(s.e0, c.far0, c.near0), 1.0);
        EXPECT_LE(distance_to_line(s.e1, c.far1, c.near1), 1.0);
        // An accepted position lies on the arc's circle; a rejected one left the last good arc.
        if (drag.last_good_cursor() == p) {
          EXPECT_NEAR(distance(s.centre, p), s.radius, 1.5);
        }
      }
    }
  }
}

TEST(ChamferDrag, ZeroSizeAtTheVertexAndFallbackToTheLastGoodCursor) {
  for (const bool arc : {true, false}) {
    SCOPED_TRACE(arc);
    CHAMFER_DRAG drag;
    ASSERT_TRUE(drag.setup({0, 0}, {9000, 0}, {10000, 10000}, {10000, 1000}, arc));
    CHAMFER_SHAPE s;
    EXPECT_FALSE(drag.drag({20000, -5000}, s)) << "no good position yet: no chamfer";
    // The cross line through the vertex (10000, 0) perpendicular to the bisector: zero size.
    ASSERT_TRUE(drag.drag({10500, 500}, s));
    EXPECT_EQ(s.e0, drag.vertex());
    EXPECT_EQ(s.e1, drag.vertex());
    ASSERT_TRUE(drag.drag({8000, 2000}, s));
    const CHAMFER_SHAPE good = s;
    EXPECT_GT(distance(good.e0, drag.vertex()), 0);
    // Past the vertex, and beyond the rails' far ends: the last good chamfer stays.
    for (const lPOINT beyond : {lPOINT{12000, -2000}, lPOINT{-5000, 15000}}) {
      ASSERT_TRUE(drag.drag(beyond, s));
      EXPECT_EQ(s.e0, good.e0);
      EXPECT_EQ(s.e1, good.e1);
    }
    EXPECT_EQ(drag.last_good_cursor(), (lPOINT{8000, 2000}));
  }
}

TEST(ChamferDrag, ParallelRailsAndFarCentresGiveNoConstruction) {
  CHAMFER_DRAG drag;
  EXPECT_FALSE(drag.setup({0, 0}, {1000, 0}, {0, 500}, {1000, 500}, true)) << "parallel rails have no vertex";
  // Rails meeting at nearly a straight angle: the circle tangent to both through a point 100000
  // above the vertex would have its centre far beyond +-1,000,000,000.
  ASSERT_TRUE(drag.setup({-900000000, 0}, {-1, 0}, {900000000, 1000}, {900000, 1}, true));
  CHAMFER_SHAPE s;
  EXPECT_FALSE(drag.drag({0, 100000}, s));
}

TEST(ChamferDrag, StraightCutBetweenRailsThatMeetNoVertexOnItsFarSideSlidesAlongTheirLines) {
  struct CASE {
    const char* what;
    CORNER rails;  // the cut runs from near0 to near1
    lPOINT to;
    lPOINT e0, e1;
  };
  const CASE cases[] = {
      {"a U: parallel rails, the far ends on one side",
       {{-100000, 0}, {0, 0}, {-100000, 50000}, {0, 50000}},
       {30000, 25000},
       {30000, 0},
       {30000, 50000}},
      {"a Z: parallel rails, the far ends on either side",
       {{-100000, 0}, {0, 0}, {100000, 50000}, {0, 50000}},
       {-50000, 10000},
       {-50000, 0},
       {-50000, 50000}},
      {"rails meeting on the side of rail 0's far end",
       {{-100000, 0}, {0, 0}, {100000, 60000}, {0, 50000}},
       {20000, 25000},
       {20000, 0},
       {20000, 52000}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const CORNER& r = c.rails;
    CHAMFER_DRAG drag;
    EXPECT_FALSE(drag.setup(r.far0, r.near0, r.far1, r.near1, true)) << "an arc there is no chamfer";
    ASSERT_TRUE(drag.setup(r.far0, r.near0, r.far1, r.near1, false));
    CHAMFER_SHAPE s;
    ASSERT_TRUE(drag.drag(c.to, s));
    EXPECT_FALSE(s.is_arc);
    EXPECT_EQ(s.e0, c.e0);
    EXPECT_EQ(s.e1, c.e1);
    // Back past rail 0's far end the rail would vanish: the last good cut stays.
    ASSERT_TRUE(drag.drag({r.far0.x - 10000, c.to.y}, s));
    EXPECT_EQ(s.e0, c.e0);
    EXPECT_EQ(drag.last_good_cursor(), c.to);
  }
}
