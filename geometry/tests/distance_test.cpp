#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geometry/distance.h"
#include "geometry/transform.h"

namespace {
// The smallest distance from p to points sampled densely along the record.
double sampled_distance(const lSEG& s, const lPOINT& p) {
  double best = INFINITY;
  for (int k = 0; k <= 40000; ++k) {
    dPOINT q;
    s.point_at(q, k / 40000.0);
    best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
  }
  return best;
}

lSEG arc_from(int32_t cx, int32_t cy, int32_t r, double a_start, double a_end, bool ccw) {
  lSEG a;
  a.flags = SEG_ARC | (ccw ? SEG_CCW : 0);
  a.cx = cx;
  a.cy = cy;
  a.set_pair({round_i32(r * std::cos(a_start)), round_i32(r * std::sin(a_start)), round_i32(r * std::cos(a_end)),
              round_i32(r * std::sin(a_end))});
  a.complete_arc();
  return a;
}
}  // namespace

TEST(Distance, ClosestPointOnALine) {
  const lSEG s = lSEG::line(0, 0, 10, 0);
  const struct { lPOINT p, want; } cases[] = {{{5, 5}, {5, 0}}, {{-3, 4}, {0, 0}}, {{12, 1}, {10, 0}}};
  for (const auto& c : cases) {
    lPOINT out;
    s.closest_point(out, c.p.x, c.p.y);
    EXPECT_EQ(out, c.want);
  }
  EXPECT_EQ(s.distance_from_point(5, 5), 5);
}

TEST(Distance, LinesAndArcsAgainstDenseSampling) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> c(-50000, 50000);
  std::uniform_real_distribution<double> ang(-M_PI, M_PI);
  for (int k = 0; k < 60; ++k) {
    const lPOINT p{c(rng), c(rng)};
    const lSEG line = lSEG::line(c(rng), c(rng), c(rng), c(rng));
    EXPECT_LE(std::fabs(line.distance_to(p) - sampled_distance(line, p)), 1.0) << "line " << k;
    const double a0 = ang(rng);
    const lSEG arc = arc_from(c(rng), c(rng), 1000 + k * 100, a0, a0 - 0.3 - (k % 9) * 0.6, k % 2);
    // The nearest point of an arc is an integer point set on or just outside the circle.
    EXPECT_LE(std::fabs(arc.distance_to(p) - sampled_distance(arc, p)), 2.0) << "arc " << k;
    lPOINT n;
    arc.closest_point_any(n, p.x, p.y);
    EXPECT_LE(arc.distance_to(n), 2) << "nearest point lies on the arc " << k;
  }
}

TEST(Distance, ArcClosestPointOfTheCentreIsTheStart) {
  const lSEG a = arc_from(100, 100, 50, M_PI / 2, 0, false);
  lSEG n = a;
  n.normalize_direction();
  lPOINT out;
  n.arc_closest_point(out, 100, 100);
  EXPECT_EQ(out, (lPOINT{100, 150}));
}

TEST(Distance, StraightSegmentPairs) {
  EXPECT_EQ(straight_segment_distance({0, 0, 10, 0}, {5, -5, 5, 5}), 0);
  EXPECT_EQ(closest_pair, (POINT_PAIR{5, 0, 5, 0}));
  EXPECT_EQ(straight_segment_distance({0, 0, 10, 0}, {20, 3, 30, 3}), 10);
  EXPECT_EQ(closest_pair, (POINT_PAIR{10, 0, 20, 3}));  // from a to b
  // b's nearer end lies beside a, but a's end comes closer to b's middle (135.54).
  EXPECT_EQ(straight_segment_distance({-359, -378, -403, 3}, {-945, 437, -155, 27}), 136);
  // Random pairs against dense sampling; the frames never touch the global transform.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> c(-1000, 1000);
  auto to_segment = [](const POINT_PAIR& s, double x, double y) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1, l2 = dx * dx + dy * dy;
    const double t = l2 == 0 ? 0 : std::clamp(((x - s.x1) * dx + (y - s.y1) * dy) / l2, 0.0, 1.0);
    return std::hypot(x - s.x1 - t * dx, y - s.y1 - t * dy);
  };
  for (int k = 0; k < 300; ++k) {
    const POINT_PAIR a{c(rng), c(rng), c(rng), c(rng)}, b{c(rng), c(rng), c(rng), c(rng)};
    double best = INFINITY;
    for (int i = 0; i <= 4000; ++i)
      best = std::min(best, to_segment(b, a.x1 + (a.x2 - a.x1) * i / 4000.0, a.y1 + (a.y2 - a.y1) * i / 4000.0));
    EXPECT_LE(std::fabs(straight_segment_distance(a, b) - best), 1.0) << k;
    EXPECT_TRUE(is_identity_transform());
  }
}

TEST(Distance, RectanglesAndGaps) {
  const lRECT r{0, 0, 10, 10};
  EXPECT_EQ(r.distance_to_point(13, 14), 5);
  EXPECT_EQ(r.distance_to_point(5, -4), 4);
  EXPECT_EQ(r.distance_to_point(5, 5), 0);
  POINT_PAIR g;
  rect_gap_pair(r, g, {20, 20, 30, 30});
  EXPECT_EQ(g, (POINT_PAIR{10, 10, 20, 20}));
  EXPECT_EQ(r.distance_to_rect({20, 0, 30, 10}), 10);
  EXPECT_EQ(r.distance_to_rect({5, 5, 30, 10}), 0);
}

TEST(Distance, FeetAndTouches) {
  EXPECT_TRUE(segment_touches_point({0, 0, 100, 100}, 50, 51));
  EXPECT_FALSE(segment_touches_point({0, 0, 100, 100}, 50, 53));
  EXPECT_FALSE(segment_touches_point({0, 0, 100, 0}, 50, 1));   // outside the ends' box
  EXPECT_TRUE(segment_foot_inside({0, 0, 100, 0}, {100, 50}));  // on the end perpendicular
  EXPECT_FALSE(segment_foot_inside({0, 0, 100, 0}, {101, 50}));
  const lSEG a = arc_from(0, 0, 100, M_PI / 2, 0, false);
  lPOINT f;
  a.perpendicular_foot(f, -50, -50);  // the opposite direction lies in the sweep
  EXPECT_EQ(f, (lPOINT{71, 71}));
  lPOINT out;
  lSEG::line(0, 0, 100, 50).point_at_coordinate(out, 0, 50, 999);
  EXPECT_EQ(out, (lPOINT{50, 25}));
  lSEG::line(0, 0, 100, 50).point_at_coordinate(out, 0, 150, 999);
  EXPECT_EQ(out.x, NO_POINT);
  a.point_at_coordinate(out, 1, 0, 60);
  EXPECT_EQ(out, (lPOINT{80, 60}));
}

TEST(Distance, DimensionMarks) {
  DIMENSION_MARKS m;
  dimension_marks(m, {0, 0, 100, 0}, false, 0);  // w = 25000, the arrows do not fit
  EXPECT_EQ(m.words[12], NO_POINT);
  EXPECT_EQ(m.words[14], NO_POINT);
  EXPECT_EQ((POINT_PAIR{m.words[4], m.words[5], m.words[6], m.words[7]}), (POINT_PAIR{0, 12500, 0, -12500}));
  dimension_marks(m, {0, 0, 1000000, 0}, true, 200);  // w = 100, h = 50, k = 135
  EXPECT_EQ((POINT_PAIR{m.words[4], m.words[5], m.words[6], m.words[7]}), (POINT_PAIR{0, 0, 135, 50}));
  EXPECT_EQ((POINT_PAIR{m.words[16], m.words[17], m.words[18], m.words[19]}), (POINT_PAIR{1000000, 0, 999865, 50}));
}
