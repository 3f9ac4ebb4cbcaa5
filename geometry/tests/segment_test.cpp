#include <gtest/gtest.h>

#include <cmath>

#include "geometry/segment.h"
#include "geometry/transform.h"

namespace {
// A clockwise arc about (cx, cy) with ends relative to the centre, completed from its ends.
lSEG cw_arc(int32_t cx, int32_t cy, lPOINT s, lPOINT e) {
  lSEG a;
  a.cx = cx;
  a.cy = cy;
  a.set_pair({s.x, s.y, e.x, e.y});
  a.flags = SEG_ARC | SEG_NORMALIZED;
  a.normalize_arc(false);
  return a;
}

// The box of points sampled densely along the clockwise sweep.
lRECT sampled_box(const lSEG& a) {
  lRECT box = lRECT::empty();
  const double s = a.sweep_angle(), a0 = std::atan2(a.y1, a.x1);
  for (int k = 0; k <= 20000; ++k) {
    const double t = a0 - s * k / 20000.0;
    box.extend(round_i32(a.cx + a.r * std::cos(t)), round_i32(a.cy + a.r * std::sin(t)));
  }
  return box;
}
}  // namespace

TEST(SegmentArc, QuadrantMaskAndBox) {
  const int r = 1000;
  const struct {
    lPOINT s, e;
    uint8_t mask;
    lRECT box;
  } cases[] = {
      {{r, 0}, {0, r}, 6, {-r, -r, r, r}},        // three quarters clockwise from +x to +y
      {{0, r}, {r, 0}, 0, {0, 0, r, r}},          // a quarter within the first quadrant
      {{r, 0}, {2 * r, 0}, 0, {r, 0, 2 * r, 0}},  // both ends on one ray
      {{0, r}, {0, -r}, 1, {0, -r, r, r}},        // right half
      {{600, 800}, {800, 600}, 0, {600, 600, 800, 800}},
      {{800, 600}, {600, 800}, 15, {-r, -r, r, r}},  // the long way round
  };
  for (const auto& c : cases) {
    lSEG a;
    a.set_pair({c.s.x, c.s.y, c.e.x, c.e.y});
    a.r = r;
    a.flags = SEG_ARC;
    a.compute_quadrant_mask();
    EXPECT_EQ(a.quadrants, c.mask) << c.s.x << "," << c.s.y;
    lRECT box;
    a.arc_bbox(box);
    EXPECT_EQ(box, c.box);
  }
}

TEST(SegmentArc, BoxMatchesDenseSampling) {
  for (int k = 0; k < 48; ++k) {
    const double as = k * 0.37, ae = as - 0.2 - (k % 7) * 0.8;
    const lSEG a = cw_arc(5000 - k * 300, -2000 + k * 77, lPOINT(8000 * std::cos(as), 8000 * std::sin(as)),
                          lPOINT(8000 * std::cos(ae), 8000 * std::sin(ae)));
    lRECT box, want = sampled_box(a);
    a.arc_bbox(box);
    EXPECT_LE(std::abs(box.xmin - want.xmin), 1) << k;
    EXPECT_LE(std::abs(box.xmax - want.xmax), 1) << k;
    EXPECT_LE(std::abs(box.ymin - want.ymin), 1) << k;
    EXPECT_LE(std::abs(box.ymax - want.ymax), 1) << k;
  }
}

TEST(SegmentArc, FullCircleAndSweep) {
  lSEG a;
  a.flags = SEG_ARC;
  a.set_pair({7, 0, 7, 0});
  a.normalize_arc(false);
  EXPECT_EQ(a.quadrants, 31);
  EXPECT_TRUE(a.is_full_circle());
  EXPECT_DOUBLE_EQ(a.sweep_angle(), 2 * M_PI);
  EXPECT_NEAR(a.length(), 2 * M_PI * 7, 1e-9);
  const lPOINT* end;
  const lPOINT* b = lSEG::arc_extreme_points(a, &end, false);
  ASSERT_EQ(end - b, 4);
  EXPECT_EQ(b[0], (lPOINT{7, 0}));
  EXPECT_EQ(b[1], (lPOINT{0, -7}));
  b = lSEG::arc_extreme_points(a, &end, true);
  ASSERT_EQ(end - b, 5);
  EXPECT_EQ(b[0], b[4]);
  EXPECT_EQ(end->x, NO_POINT);  // the terminator
}

TEST(SegmentArc, PointsAlongAndMidpoints) {
  const lSEG half = cw_arc(100, 100, {50, 0}, {-50, 0});
  dPOINT p;
  half.point_at(p, 0.5);
  EXPECT_NEAR(p.x, 100, 1e-9);
  EXPECT_NEAR(p.y, 50, 1e-9);
  lPOINT m;
  half.arc_midpoint(m);
  EXPECT_EQ(m, (lPOINT{100, 50}));
  // The same arc travelled counter-clockwise is stored normalised: half-way is the same point.
  lSEG ccw = half;
  ccw.flags |= SEG_CCW;
  ccw.point_at(p, 0.25);
  lSEG cw = half;
  dPOINT q;
  cw.point_at(q, 0.75);
  EXPECT_NEAR(p.x, q.x, 1e-9);
  EXPECT_NEAR(p.y, q.y, 1e-9);
}

TEST(SegmentArc, ReverseTwiceRestoresButLeavesNormalisedClear) {
  lSEG a = cw_arc(0, 0, {0, 10}, {10, 0});
  const lSEG before = a;
  a.reverse();
  EXPECT_TRUE(a.is_ccw());
  a.reverse();
  EXPECT_EQ(a.pair(), before.pair());
  EXPECT_FALSE(a.is_ccw());
  EXPECT_FALSE(a.flags & SEG_NORMALIZED);
}

TEST(SegmentArc, SetEndRefitsAndKeepsTravelOrder) {
  lSEG a = cw_arc(0, 0, {0, 100}, {100, 0});
  a.set_end(1, 0, -100);  // stretch to a half circle
  EXPECT_EQ(a.end(), (lPOINT{0, -100}));
  EXPECT_EQ(a.quadrants & 15, 1);
  EXPECT_EQ(a.r, 100);
  lSEG l = lSEG::line(0, 0, 10, 0);
  l.set_end(0, 5, 5);
  EXPECT_EQ(l.start(), (lPOINT{5, 5}));
}

TEST(SegmentArc, FitCentreMovesAnUnevenCentre) {
  lSEG a;
  a.flags = SEG_ARC;
  a.cx = 3;  // the true centre is (0, 0)
  a.cy = 0;
  a.set_pair({-3, 100, 97, 0});
  EXPECT_TRUE(a.fit_centre());
  POINT_PAIR ends;
  a.to_absolute();
  ends = a.pair();
  const double r1 = std::hypot(ends.x1 - a.cx, ends.y1 - a.cy), r2 = std::hypot(ends.x2 - a.cx, ends.y2 - a.cy);
  EXPECT_LE(std::fabs(std::nearbyint(r1) - std::nearbyint(r2)), 1);
}

TEST(SegmentArc, TransformRecordKeepsTheArcWhole) {
  XFORM_SCOPE scope;
  set_rotation_transform(90);
  lSEG a = cw_arc(10, 0, {0, 5}, {5, 0});  // clockwise quarter in the first quadrant
  a.flags &= ~SEG_NORMALIZED;
  a.transform_record(true);
  EXPECT_EQ(a.centre(), (lPOINT{0, 10}));
  EXPECT_EQ(a.start(), (lPOINT{-5, 0}));
  EXPECT_EQ(a.end(), (lPOINT{0, 5}));
  EXPECT_FALSE(a.is_ccw());
  set_mirror_transform(true);
  lSEG m = cw_arc(0, 0, {0, 5}, {5, 0});
  m.flags &= ~SEG_NORMALIZED;
  m.transform_record(false);  // a mirror reverses the travel
  EXPECT_TRUE(m.is_ccw());
  EXPECT_EQ(m.start(), (lPOINT{0, 5}));
  EXPECT_EQ(m.end(), (lPOINT{-5, 0}));
  POINT_PAIR abs;
  m.abs_ends(abs);
  EXPECT_EQ(abs, (POINT_PAIR{0, 5, -5, 0}));
}

TEST(SegmentArc, ContainsPointAndCrossesRect) {
  const lSEG a = cw_arc(0, 0, {0, 100}, {100, 0});
  EXPECT_TRUE(a.contains_point(71, 71));
  EXPECT_FALSE(a.contains_point(-71, 71));
  EXPECT_FALSE(a.contains_point(60, 60));
  EXPECT_TRUE(a.arc_crosses_rect({50, 50, 200, 200}));
  EXPECT_FALSE(a.arc_crosses_rect({-200, -200, 200, 200}));  // wholly inside: meets no side
  EXPECT_TRUE(arc_meets_rect(a, {-200, -200, 200, 200}));
  EXPECT_FALSE(arc_meets_rect(a, {-50, -50, 50, 50}));
  EXPECT_TRUE(lSEG::line(-10, 5, 10, 5).crosses_rect({0, 0, 20, 20}));
  EXPECT_FALSE(lSEG::line(1, 5, 10, 5).crosses_rect({0, 0, 20, 20}));
}

TEST(Segment, EndsAndOrdering) {
  POINT_PAIR a{0, 0, 10, 0}, b{10, 0, 10, 10};
  EXPECT_EQ(shared_end_count(a, b), 1);
  EXPECT_EQ(shared_ends_mask(a, b), 2);
  POINT_PAIR c{10, 10, 0, 0}, d{5, 5, 10, 10};
  EXPECT_TRUE(orient_to_common_end(c, d));
  EXPECT_EQ(c.p2(), d.p2());
  EXPECT_TRUE(collinear_overlap({0, 0, 10, 0}, {5, 0, 20, 0}));
  EXPECT_FALSE(collinear_overlap({0, 0, 10, 0}, {10, 0, 20, 0}));  // a single shared point
  lSEG s = lSEG::line(5, 5, 1, 1);
  EXPECT_TRUE(s.order_ends());
  EXPECT_EQ(s.end_match({5, 5}), 2);
  EXPECT_EQ(s.compare_along(2, 2, 4, 4), -1);
  EXPECT_EQ(quadrant_bit_count(0x1F), 4);
}

TEST(Segment, EquidistantCentre) {
  lPOINT c;
  equidistant_centre(c, 3, 0, {0, 100}, {100, 0}, false);
  const int d1 = round_i32(std::hypot(c.x, c.y - 100)), d2 = round_i32(std::hypot(c.x - 100, c.y));
  EXPECT_EQ(d1, d2);
  equidistant_centre(c, 0.4, 0.2, {0, 100}, {100, 0}, false);
  EXPECT_EQ(c, (lPOINT{0, 0}));
}
