#include <gtest/gtest.h>

#include <cmath>

#include "geometry/affine.h"
#include "geometry/arc.h"
#include "geometry/fillet.h"
#include "geometry/line.h"
#include "geometry/predicates.h"

TEST(Line, HalfChordsAndNormalForm) {
  EXPECT_EQ(half_chord(5, 3), 4);
  EXPECT_EQ(half_chord(5, 6), -1);
  EXPECT_EQ(half_chord(5, -5), 0);
  EXPECT_EQ(half_chord(5, 0), 5);
  LINE_EQ l{0, -2, 0, 0};
  l.normalize();
  EXPECT_EQ(l.b, 1);
  LINE_EQ m{3, 4, 10, 0};
  m.normalize();
  EXPECT_DOUBLE_EQ(m.a, -0.6);
  EXPECT_DOUBLE_EQ(m.b, -0.8);
  EXPECT_DOUBLE_EQ(m.c, -2);
  EXPECT_DOUBLE_EQ(distance_to_line(0, 5, {0, 0, 10, 0}), 5);
  lPOINT p;
  LINE_EQ::from_points({0, 0, 10, 10}).intersect(p, LINE_EQ::from_points({0, 10, 10, 0}));
  EXPECT_EQ(p, (lPOINT{5, 5}));
  LINE_EQ::from_points({0, 0, 10, 0}).intersect(p, LINE_EQ::from_points({0, 5, 10, 5}));
  EXPECT_EQ(p.x, NO_POINT);
  EXPECT_NEAR(LINE_EQ::from_points({0, 0, 1, 1}).angle_deg(), 45, 1e-12);
}

TEST(Line, ClippingAnswersInsidePartlyOrOutside) {
  const lRECT r{0, 0, 100, 100};
  POINT_PAIR out{1, 2, 3, 4};
  EXPECT_EQ(clip_segment_to_rect(out, {10, 10, 90, 90}, r), CLIP_INSIDE);
  EXPECT_EQ(out, (POINT_PAIR{1, 2, 3, 4}));  // untouched
  EXPECT_EQ(clip_segment_to_rect(out, {200, 0, 300, 100}, r), CLIP_OUTSIDE);
  EXPECT_EQ(out, (POINT_PAIR{1, 2, 3, 4}));
  EXPECT_EQ(clip_segment_to_rect(out, {-50, 50, 150, 50}, r), CLIP_PARTIAL);
  EXPECT_EQ(out, (POINT_PAIR{0, 50, 100, 50}));
  EXPECT_EQ(clip_segment_to_rect(out, {50, 50, 50, 500}, r), CLIP_PARTIAL);
  EXPECT_EQ(out, (POINT_PAIR{50, 50, 50, 100}));
  EXPECT_EQ(clip_segment_to_rect(out, {-10, 90, 20, 120}, r), CLIP_PARTIAL);  // cuts the corner
  EXPECT_EQ(clip_segment_to_rect(out, {-10, 100, 0, 120}, r), CLIP_OUTSIDE);
  POINT_PAIR pix{-10, 5, 30, 5};
  EXPECT_TRUE(clip_to_bitmap(pix, 20, 10));
  EXPECT_EQ(pix, (POINT_PAIR{0, 5, 20, 5}));
  pix = {1, 1, 2, 2};
  EXPECT_TRUE(clip_to_bitmap(pix, 20, 10));  // inside: also true
  pix = {30, 1, 40, 2};
  EXPECT_FALSE(clip_to_bitmap(pix, 20, 10));
}

TEST(Line, CircleIntersectionsLieOnBothCurves) {
  const CIRCLE a{0, 0, 50}, b{60, 10, 40};
  dSEG d;
  circle_circle_intersection(a, d, b);
  ASSERT_NE(d.x1, INFINITY);
  ASSERT_NE(d.x2, INFINITY);
  for (const dPOINT& p : {dPOINT{d.x1, d.y1}, dPOINT{d.x2, d.y2}}) {
    EXPECT_NEAR(std::hypot(p.x, p.y), 50, 1e-6);
    EXPECT_NEAR(std::hypot(p.x - 60, p.y - 10), 40, 1e-6);
  }
  circle_circle_intersection({0, 0, 10}, d, {100, 0, 10});
  EXPECT_EQ(d.x1, INFINITY);
  circle_circle_intersection({0, 0, 10}, d, {20, 0, 10});  // touching
  EXPECT_DOUBLE_EQ(d.x1, 10);
  EXPECT_EQ(d.x2, INFINITY);
  for (const LINE_EQ& l : {LINE_EQ::from_points({-100, 30, 100, 20}), LINE_EQ::from_points({5, -100, 6, 100}),
                           LINE_EQ::from_points({12, -100, 12, 100})}) {
    line_circle_intersection(d, l, {10, 0, 50});
    ASSERT_NE(d.x1, INFINITY);
    for (const dPOINT& p : {dPOINT{d.x1, d.y1}, dPOINT{d.x2, d.y2}}) {
      EXPECT_NEAR(std::hypot(p.x - 10, p.y), 50, 1e-6);
      LINE_EQ n = l;
      EXPECT_NEAR(n.a * p.x + n.b * p.y + n.c, 0, 1e-6);
    }
  }
  double roots[2];
  EXPECT_TRUE(solve_quadratic(roots, 1, -3, 2));
  EXPECT_DOUBLE_EQ(std::min(roots[0], roots[1]), 1);
  EXPECT_FALSE(solve_quadratic(roots, 1, 0, 1));
  EXPECT_TRUE(circle_box_overlap({0, 0, 10}, {8, -2, 20, 2}));
  EXPECT_FALSE(circle_box_overlap({0, 0, 10}, {8, 8, 20, 20}));
}

TEST(Arc, ThroughThreePoints) {
  struct CASE {
    lPOINT p1, pm, p3, centre;
    int32_t r;
    bool ccw;
  };
  const CASE cases[] = {
      {{0, 10}, {10, 0}, {0, -10}, {0, 0}, 10, false},
      {{0, 10}, {-10, 0}, {0, -10}, {0, 0}, 10, true},
      // The middle point three quarters of the way round: still the arc through it.
      {{1000, 0}, {0, -1000}, {707, -707}, {0, 0}, 1000, true},
  };
  for (const auto& c : cases) {
    lSEG s;
    s.set_arc_through(c.p1, c.pm, c.p3);
    ASSERT_TRUE(s.is_arc());
    EXPECT_EQ(s.centre(), c.centre);
    EXPECT_EQ(s.r, c.r);
    EXPECT_EQ(s.is_ccw(), c.ccw);
    POINT_PAIR ends;
    s.abs_ends(ends);
    EXPECT_EQ(ends.p1(), c.p1);
    EXPECT_EQ(ends.p2(), c.p3);
    // The middle point lies on the arc as recorded.
    EXPECT_TRUE(s.point_in_span(c.pm.x, c.pm.y)) << c.pm.x << "," << c.pm.y;
  }
  lSEG line;
  line.set_arc_through({0, 0}, {5, 5}, {10, 10});
  EXPECT_FALSE(line.is_arc());
  lSEG circle;
  circle.set_arc_through({10, 0}, {-10, 0}, {10, 0});
  EXPECT_TRUE(circle.is_full_circle());
  EXPECT_EQ(circle.r, 10);
}

TEST(Arc, FlatteningStepCounts) {
  lSEG q;
  q.flags = SEG_ARC | SEG_NORMALIZED;
  q.set_pair({0, 10000, 10000, 0});
  q.r = 10000;
  q.compute_quadrant_mask();
  auto count = [&](double step, bool cw) {
    int n = 0;
    POINT_PAIR last{};
    flatten_arc_steps(
        q, cw, step,
        [&](const POINT_PAIR& c, void*, bool is_last) {
          ++n;
          if (is_last) last = c;
        },
        nullptr);
    return std::make_pair(n, last);
  };
  EXPECT_EQ(count(0, true).first, 180);
  EXPECT_EQ(count(3, true).first, 1);
  const auto cw = count(M_PI / 8, true), back = count(M_PI / 8, false);
  EXPECT_EQ(cw.first, 4);
  EXPECT_EQ(cw.second.p2(), (lPOINT{10000, 0}));  // the last point is the exact end
  EXPECT_EQ(back.second.p2(), (lPOINT{0, 10000}));
  // Mode 2 takes the coarser of the angle step and the chord step.
  CHORD_SETTINGS s{2, 2000, 1.0};
  int n = 0;
  s.flatten_arc(
      q, true, [&](const POINT_PAIR&, void*, bool) { ++n; }, nullptr);
  EXPECT_EQ(n, static_cast<int>(std::nearbyint((M_PI / 2) / (2 * std::asin(0.1)))));
  s.mode = 1;
  n = 0;
  s.flatten_arc(
      q, true, [&](const POINT_PAIR&, void*, bool) { ++n; }, nullptr);
  EXPECT_EQ(n, 90);
}

TEST(Arc, LengthenAndStretch) {
  lSEG l = lSEG::line(0, 0, 10, 0);
  EXPECT_TRUE(l.lengthen(4));
  EXPECT_EQ(l.pair(), (POINT_PAIR{-2, 0, 12, 0}));
  EXPECT_FALSE(l.lengthen(-14));
  EXPECT_EQ(l.pair(), (POINT_PAIR{-2, 0, 12, 0}));
  lSEG a;
  a.flags = SEG_ARC | SEG_NORMALIZED;
  a.set_pair({0, 1000, 1000, 0});
  a.r = 1000;
  a.compute_quadrant_mask();
  EXPECT_TRUE(a.lengthen(1000 * M_PI / 2));  // a quarter more: half a circle
  EXPECT_NEAR(a.sweep_angle(), M_PI, 0.01);
  EXPECT_TRUE(a.lengthen(1000 * M_PI * 2));
  EXPECT_TRUE(a.is_full_circle());

  lSEG arc;
  arc.flags = SEG_ARC | SEG_NORMALIZED;
  arc.set_pair({0, 1000, 1000, 0});
  arc.r = 1000;
  arc.compute_quadrant_mask();
  current_move_offset = {1000, 0};  // drag the end from (1000, 0) to (2000, 0)
  EXPECT_TRUE(arc.stretch_arc(true));
  POINT_PAIR ends;
  arc.abs_ends(ends);
  EXPECT_EQ(ends.p1(), (lPOINT{0, 1000}));
  EXPECT_EQ(ends.p2(), (lPOINT{2000, 0}));
  current_move_offset = {2000000000, 0};
  EXPECT_FALSE(arc.stretch_arc(true));  // out of range: refused, unchanged
  arc.abs_ends(ends);
  EXPECT_EQ(ends.p2(), (lPOINT{2000, 0}));
  current_move_offset = {};
}

TEST(Arc, CentreFromChord) {
  dPOINT c;
  arc_centre_from_chord(c, {-30, 0}, {30, 0}, 50, nullptr, true);
  EXPECT_NEAR(std::fabs(c.y), 40, 1e-9);
  dPOINT other;
  arc_centre_from_chord(other, {-30, 0}, {30, 0}, 50, nullptr, false);
  EXPECT_NEAR(other.y, -c.y, 1e-9);
  const lPOINT above{0, 100};
  arc_centre_from_chord(c, {-30, 0}, {30, 0}, 50, &above, false);
  EXPECT_NEAR(c.y, 40, 1e-9);
  arc_centre_from_chord(c, {0, 0}, {30, 40}, 50, &above, false);  // general direction
  EXPECT_NEAR(std::hypot(c.x, c.y), 50, 1e-6);
  EXPECT_NEAR(std::hypot(c.x - 30, c.y - 40), 50, 1e-6);
  arc_centre_from_chord(c, {0, 0}, {200, 0}, 50, nullptr, true);  // farther apart than a diameter
  EXPECT_EQ(c.x, 100);
}

TEST(Arc, CurveIntersection) {
  SEG_CURVE a, b;
  a.from_lSEG(lSEG::line(-100, 0, 100, 0));
  lSEG circle;
  circle.flags = SEG_ARC;
  circle.set_circle({0, 0}, 50);
  b.from_lSEG(circle);
  POINT_PAIR out;
  curve_intersection(a, out, b);
  EXPECT_EQ(std::abs(out.x1), 50);
  EXPECT_EQ(out.x1, -out.x2);
}

TEST(Fillet, SideTestAndArc) {
  EXPECT_FALSE(strictly_opposite_sides({5, 0}, {5, -5}, {0, 0}, {10, 0}));
  EXPECT_TRUE(strictly_opposite_sides({5, 5}, {5, -5}, {0, 0}, {10, 0}));
  lSEG out;
  out.r = 123;
  EXPECT_FALSE(FilletArc(10, {100, 0}, {0, 0}, {200, 0}, out));  // both on one ray
  EXPECT_EQ(out.r, 123);
  ASSERT_TRUE(FilletArc(100, {1000, 0}, {0, 0}, {0, 1000}, out));
  EXPECT_EQ(out.centre(), (lPOINT{100, 100}));
  EXPECT_EQ(out.r, 100);
  POINT_PAIR ends;
  out.abs_ends(ends);
  EXPECT_EQ(ends.p1(), (lPOINT{100, 0}));
  EXPECT_EQ(ends.p2(), (lPOINT{0, 100}));
  EXPECT_FALSE(FilletArc(5000, {1000, 0}, {0, 0}, {0, 1000}, out));  // does not fit the segments
}

// Legs longer than a 32-bit point holds once the shorter is stretched to the longer (corners at the
// edges of the coordinate range): the fillet keeps its radius, its centre on the bisector inside the
// angle and its ends on the legs.
TEST(Fillet, ArcBetweenLegsAcrossTheWholeRange) {
  const struct {
    lPOINT a, corner, b;
  } cases[] = {
      {{1000000000, 0}, {-1000000000, -1000000000}, {-1000000000, 0}},
      {{-1000000000, 1000000000}, {1000000000, -1000000000}, {1000000000, 1000000000}},
      {{1000000000, 1000000000}, {-1000000000, -1000000000}, {1000000000, -1000000000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.corner.x << "," << c.corner.y);
    lSEG out;
    ASSERT_TRUE(FilletArc(1000000, c.a, c.corner, c.b, out));
    EXPECT_NEAR(out.r, 1000000, 1);
    POINT_PAIR ends;
    out.abs_ends(ends);
    for (const auto& [end, leg] : {std::pair{ends.p1(), c.a}, std::pair{ends.p2(), c.b}}) {
      // On the leg from the corner, a radius from the centre.
      const lPOINT along = leg - c.corner, at = end - c.corner;
      EXPECT_LE(std::fabs(static_cast<double>(along.x) * at.y - static_cast<double>(along.y) * at.x) /
                    std::hypot(static_cast<double>(along.x), static_cast<double>(along.y)),
                1.5);
      EXPECT_NEAR(std::hypot(static_cast<double>(end.x) - out.centre().x, static_cast<double>(end.y) - out.centre().y),
                  1000000, 2);
    }
  }
  lPOINT b;
  angle_bisector(b, {2000000000, 1000000000}, {0, 10});
  EXPECT_GT(b.x, 0);
  EXPECT_GT(b.y, b.x);  // half way between the legs' directions, past the diagonal
}
