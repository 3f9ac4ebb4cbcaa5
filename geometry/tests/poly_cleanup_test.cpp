#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "geometry/arc_cleanup.h"
#include "geometry/line.h"
#include "geometry/poly_cleanup.h"
#include "geometry/predicates.h"
#include "geometry/simplify.h"

namespace {
lPOLY poly_of(std::initializer_list<int32_t> w) {
  lPOLY p;
  const std::vector<int32_t> v(w);
  p.set_points(v.data(), static_cast<int32_t>(v.size()), 0);
  p.flags = 0;
  p.recompute_bounds();
  return p;
}

std::vector<lPOINT> vertices(const lPOLY& p) {
  std::vector<lPOINT> out;
  for (int32_t i = 0; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) out.push_back(p.vertex_point(i));
  return out;
}

CLEAN_ENTRY pt(int32_t x, int32_t y) {
  CLEAN_ENTRY e;
  e.x = x;
  e.y = y;
  return e;
}
CLEAN_ENTRY arc_at(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t r, bool ccw) {
  CLEAN_ENTRY e = pt(x, y);
  e.arc = true;
  e.cx = cx;
  e.cy = cy;
  e.r = r;
  e.arc_flags = ccw ? 3 : 1;
  return e;
}
}  // namespace

TEST(PolyClean, SmallOutlinesAndTwoVertexRings) {
  struct CASE {
    lPOLY poly;
    bool changed;
    bool empty;
  };
  CASE cases[] = {
      {poly_of({0, 0, 12, 0, 12, 12, 0, 12}), true, true},    // side 12: too small
      {poly_of({0, 0, 13, 0, 13, 13, 0, 13}), false, false},  // side 13 stays
      {poly_of({0, 0, 100, 100}), true, true},                // two straight edges
      // A circular segment: two vertices, one arc entry, stays.
      {poly_of({NO_POINT, 0, 0, 100, 3, 100, 0, 0, 100}), false, false},
  };
  for (CASE& c : cases) {
    EXPECT_EQ(c.poly.clean(0), c.changed);
    EXPECT_EQ(c.poly.used == 0, c.empty);
    EXPECT_EQ(protected_points.count, 0);  // always freed on the way out
  }
}

TEST(PolyClean, StraightCornerRules) {
  struct CASE {
    CLEAN_ENTRY p0, p1, p2;
    CLEAN_OUTCOME expect;
  };
  // Sides of 100 from the tip, 10 and 20 degrees apart.
  const CASE cases[] = {
      {pt(0, 0), pt(50, 0), pt(100, 0), CLEAN_REMOVE},    // on the line
      {pt(0, 0), pt(50, 20), pt(100, 0), CLEAN_KEEP},     // an ordinary obtuse corner
      {pt(0, 0), pt(100, 0), pt(101, 1), CLEAN_REMOVE},   // a one-unit edge, whatever the angle
      {pt(0, 0), pt(4, 1), pt(8, 0), CLEAN_REMOVE},       // both edges together 10 or less
      {pt(0, 0), pt(51, 16), pt(101, 30), CLEAN_REMOVE},  // 0.82 from the chord
      {pt(0, 0), pt(47, 15), pt(101, 30), CLEAN_KEEP},    // 1.0 from the chord
      {pt(100, 9), pt(0, 0), pt(100, -9), CLEAN_SPLIT},   // a 10-degree spike
      {pt(98, 17), pt(0, 0), pt(98, -17), CLEAN_KEEP},    // a 20-degree corner
      {pt(0, 1), pt(100, 0), pt(0, -1), CLEAN_MOVE},      // a needle too short to split
      // Edges near the coordinate limit whose lengths together pass the 32-bit range.
      {pt(-990000000, -990000000), pt(0, 0), pt(990000000, 980000000), CLEAN_KEEP},
  };
  for (const CASE& k : cases) {
    CLEAN_ENTRY p0 = k.p0, p1 = k.p1;
    CLEAN_CORNER c{&p0, &p1, &k.p2};
    EXPECT_EQ(clean_line_corner(c), k.expect) << k.p1.x << "," << k.p1.y;
  }
  // The spike is cut where it is 7 units wide, about 39 units from the tip.
  CLEAN_ENTRY p0 = pt(100, 9), p1 = pt(0, 0);
  const CLEAN_ENTRY p2 = pt(100, -9);
  CLEAN_CORNER c{&p0, &p1, &p2};
  ASSERT_EQ(clean_line_corner(c), CLEAN_SPLIT);
  EXPECT_NEAR(std::hypot(clean_scratch.a.x - clean_scratch.b.x, clean_scratch.a.y - clean_scratch.b.y), 7.0, 1.0);
  EXPECT_NEAR(std::hypot(clean_scratch.b.x, clean_scratch.b.y), 39.1, 1.0);
  EXPECT_GT(clean_scratch.b.y, 0);  // b lies towards P0, a towards P2
  EXPECT_LT(clean_scratch.a.y, 0);
}

// The straight corner rules as written (rounded lengths, the distance from the chord's normal form,
// the spike's cosine by the law of cosines) against the rules as the pass applies them, over corners
// of every angle drawn around every limit, near the origin and far out.
TEST(PolyClean, StraightCornersDecideAsTheirRules) {
  std::mt19937 rng(11);
  const int32_t offsets[] = {0, 1 << 20, 1 << 24, (1 << 25) - 40, 1 << 25, 1 << 28, 2000000000};
  std::uniform_real_distribution<double> turn(0, 3.14159265358979), unit(0, 1);
  int kept = 0, other = 0;
  for (int k = 0; k < 60000; ++k) {
    const int32_t o = offsets[k % 7];
    const double reach = k % 3 == 0 ? 8 : k % 3 == 1 ? 40 : 3000;
    // Near straight, near the spike limit of 19 degrees, near a right angle, or anywhere.
    const double spread[] = {3.14159265358979 - 0.03 * unit(rng), 0.3316 + 0.02 * (unit(rng) - 0.5),
                             1.5708 + 0.02 * (unit(rng) - 0.5), turn(rng)};
    const double angle = spread[(k / 7) % 4], start = 2 * turn(rng);
    const double r0 = 1 + reach * unit(rng), r2 = 1 + reach * unit(rng);
    const lPOINT P1{o, -o}, P0{P1.x + round_i32(r0 * std::cos(start)), P1.y + round_i32(r0 * std::sin(start))},
        P2{P1.x + round_i32(r2 * std::cos(start + angle)), P1.y + round_i32(r2 * std::sin(start + angle))};
    const lPOINT a = P2 - P1, b = P0 - P1;
    if (cross(a, b) == 0) continue;
    const double la = std::hypot(double(a.x), a.y), lb = std::hypot(double(b.x), b.y);
    bool keep;
    if (dot_wide(a.x, a.y, b.x, b.y) >= 0) {
      const double s = std::min(la, lb), l = std::max(la, lb);
      const double dx = double(P2.x) - P0.x, dy = double(P2.y) - P0.y;
      keep = !(s < 1.5 || s + l <= 12) && (s * s + l * l - (dx * dx + dy * dy)) / (2 * s * l) < spike_cos_limit;
    } else {
      const int32_t s = std::min(round_i32(la), round_i32(lb)), l = std::max(round_i32(la), round_i32(lb));
      keep = !(s <= 1 || int64_t{s} + l <= 10 || distance_to_line(P1.x, P1.y, {P0.x, P0.y, P2.x, P2.y}) <= 0.9);
    }
    CLEAN_ENTRY p0 = pt(P0.x, P0.y), p1 = pt(P1.x, P1.y);
    const CLEAN_ENTRY p2 = pt(P2.x, P2.y);
    CLEAN_CORNER c{&p0, &p1, &p2};
    ASSERT_EQ(clean_line_corner(c) == CLEAN_KEEP, keep)
        << P0.x << "," << P0.y << " " << P1.x << "," << P1.y << " " << P2.x << "," << P2.y;
    ++(keep ? kept : other);
  }
  // Both answers were asked for often.
  EXPECT_GT(kept, 5000);
  EXPECT_GT(other, 5000);
}

TEST(PolyClean, SpikeOfAPolygonIsCutAndTheRestKept) {
  lPOLY p = poly_of({0, 0, 100, 9, 100, -9});
  // A blunt triangle would be left alone; this one keeps its base and loses its 10-degree tip.
  EXPECT_TRUE(p.clean(0));
  const std::vector<lPOINT> v = vertices(p);
  ASSERT_EQ(v.size(), 4u);
  int near_tip = 0;
  for (const lPOINT& q : v) near_tip += q.x > 30 && q.x < 50;
  EXPECT_EQ(near_tip, 2);
}

TEST(PolyClean, SelfTouchingPointsAreProtectedInModeOne) {
  // Two triangles touching at (50, 0); the first pass through it runs straight on.
  const auto make = [] { return poly_of({0, 0, 50, 0, 100, 0, 100, 100, 50, 0, 0, 100}); };
  lPOLY plain = make(), kept = make();
  plain.clean(0);
  kept.clean(1);
  EXPECT_EQ(plain.count, 5);
  EXPECT_EQ(kept.count, 6);
}

TEST(PolyClean, ArcRulesOnSingleCorners) {
  // The flat test: a chord midpoint 5 from the circle is flat, 6 is not.
  EXPECT_TRUE(arc_chord_is_flat(arc_at(0, 0, 0, 0, 76, false), {100, 0}, {0, 100}));
  EXPECT_FALSE(arc_chord_is_flat(arc_at(0, 0, 0, 0, 77, false), {100, 0}, {0, 100}));

  // An outgoing arc whose chord is nearly straight becomes straight; P1 stays.
  {
    CLEAN_ENTRY p0 = pt(0, -50), p1 = arc_at(0, 0, -1000, 0, 1000, true);
    const CLEAN_ENTRY p2 = pt(-4, 89);
    CLEAN_CORNER c{&p0, &p1, &p2};
    EXPECT_EQ(clean_arc_corner(c), CLEAN_STRAIGHTEN_OUT);
    EXPECT_EQ(p1.point(), (lPOINT{0, 0}));
  }
  // A one-unit straight edge before an arc is folded into it: the centre moves by P0 - P1.
  {
    CLEAN_ENTRY p0 = pt(99, 0), p1 = arc_at(100, 0, 0, 0, 100, true);
    const CLEAN_ENTRY p2 = pt(0, 99);
    CLEAN_CORNER c{&p0, &p1, &p2};
    EXPECT_EQ(clean_arc_corner(c), CLEAN_TAKE_OVER);
    EXPECT_EQ(p1.centre(), (lPOINT{-1, 0}));
    EXPECT_EQ(p1.r, 99);
  }
  // With P1 protected the fold is refused.
  {
    lPOLY host = poly_of({100, 0, 5, 5, 100, 0, 7, 9});
    rebuild_protected_points(host);
    CLEAN_ENTRY p0 = pt(99, 0), p1 = arc_at(100, 0, 0, 0, 100, true);
    const CLEAN_ENTRY p2 = pt(0, 99);
    CLEAN_CORNER c{&p0, &p1, &p2};
    EXPECT_EQ(clean_arc_corner(c), CLEAN_KEEP);
    EXPECT_EQ(p1.centre(), (lPOINT{0, 0}));
    protected_points.release();
  }
}

TEST(PolyClean, ArcSpikeCut) {
  lPOINT q, k;
  const CLEAN_ENTRY arc = arc_at(100, 0, 0, 0, 100, true);
  // The edge leaves the circle outwards (cosine below -0.174): no cut.
  EXPECT_EQ(arc_spike_cut(arc, {100, 0}, {200, 0}, {0, 100}, q, k), 0);
  // A long edge running back inside, nearly tangent to the arc: split where the gap is 6 wide,
  // the edge point and the arc point both about that far along.
  const int r = arc_spike_cut(arc, {100, 0}, {90, 300}, {0, 100}, q, k);
  ASSERT_EQ(r, 1);
  EXPECT_NEAR(std::hypot(k.x, k.y), 100, 1.0);
  EXPECT_GT(q.y, 0);
  EXPECT_LT(std::hypot(q.x - k.x, q.y - k.y), 12);
}

TEST(PolyClean, ShallowArcBecomesStraightInAPolygon) {
  // A square whose top edge is an arc of sagitta 2 (split at its axis point): the arc pieces
  // become straight edges.
  lPOLY p = poly_of({0,    0,        1000, 0,      NO_POINT, 500, -61499, 62501, 3, 1000,
                     1000, NO_POINT, 500,  -61499, 62501,    3,   500,    1002,  0, 1000});
  ASSERT_TRUE(p.flags & POLY_HAS_ARCS);
  EXPECT_TRUE(p.clean(0));
  EXPECT_FALSE(p.flags & POLY_HAS_ARCS);
  EXPECT_EQ(p.count, 5);
}

TEST(PolyClean, RandomOutlinesKeepOrientationAndArea) {
  // Star-shaped outlines with noise: clean-up may cut spikes and drop near-collinear points, but
  // never flips the outline or loses more than the cuts can account for.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const int n = 5 + static_cast<int>(rng() % 40);
    std::vector<int32_t> w;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      const double rad = 200 + static_cast<double>(rng() % 800);
      w.push_back(static_cast<int32_t>(std::lround(rad * std::cos(a))));
      w.push_back(static_cast<int32_t>(std::lround(rad * std::sin(a))));
    }
    lPOLY p;
    p.set_points(w.data(), static_cast<int32_t>(w.size()), 0);
    p.flags = 0;
    p.recompute_bounds();
    const double before = p.signed_area(), perimeter = p.perimeter();
    p.clean(round & 1);
    ASSERT_FALSE(p.is_degenerate());
    EXPECT_EQ(p.get_orientation(), 0);
    EXPECT_NEAR(p.signed_area(), before, 4.0 * perimeter) << round;
  }
}

TEST(PolyClean, GroupAndListDropDegenerateParts) {
  lPOLYGROUP* g = make_polygroup(new lPOLY(poly_of({0, 0, 1000, 0, 1000, 1000, 0, 1000})));
  g->add_hole(new lPOLY(poly_of({10, 10, 15, 10, 15, 15, 10, 15})));  // too small: goes
  g->add_hole(new lPOLY(poly_of({100, 100, 100, 500, 500, 500, 500, 100})));
  POLYGROUP_LIST list;
  list.push_front(g);
  list.push_front(make_polygroup(new lPOLY(poly_of({0, 0, 5, 0, 5, 5}))));  // degenerate group
  EXPECT_TRUE(list.clean());
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.polygon_count(), 2);
}

TEST(PolyOrientation, TheSignOfTheAreaDecides) {
  lPOLY ccw = poly_of({0, 0, 100, 0, 100, 100, 0, 100});
  lPOLY cw = poly_of({0, 0, 0, 100, 100, 100, 100, 0});
  lPOLY tri = poly_of({0, 0, 100, 50, 0, 100});
  lPOLY flat = poly_of({0, 0, 0, 10, 0, 20});
  lPOLY circle(0, 0, 200);  // clockwise quarter arcs
  lPOLY open = poly_of({0, 0, 0, 100, 100, 100, 100, 0});
  open.flags |= POLY_OPEN;
  // Self-touching at its rightmost point: two loops, both counter-clockwise.
  lPOLY touch = poly_of({0, 0, 100, 50, 0, 100, 0, 60, 100, 50, 0, 40});
  EXPECT_EQ(ccw.compute_orientation(), 0);
  EXPECT_EQ(cw.compute_orientation(), 1);
  EXPECT_EQ(tri.compute_orientation(), 0);
  EXPECT_EQ(flat.compute_orientation(), -1);
  EXPECT_EQ(circle.compute_orientation(), 1);
  circle.reverse();
  EXPECT_EQ(circle.compute_orientation(), 0);
  EXPECT_EQ(open.get_orientation(), 0);
  EXPECT_EQ(cw.get_orientation(), 1);
  EXPECT_TRUE(cw.flags & POLY_ORIENT_KNOWN);
  EXPECT_EQ(touch.compute_orientation(), 0);
  touch.reverse();
  EXPECT_EQ(touch.compute_orientation(), 1);
  EXPECT_TRUE(cw.orientation_at(0));
  EXPECT_FALSE(ccw.orientation_at(2));
}

// Contours whose rightmost vertex turns the other way than the contour: a clockwise arc leaving a
// tip almost straight back, with a self-crossing of under a unit beside it, and a straight contour
// with a sub-unit loop at its tip. Every quarter turn and mirror, both directions.
TEST(PolyOrientation, ALoopAtTheTipDoesNotDecide) {
  const std::vector<std::vector<int32_t>> shapes = {
      {7180000, -2250000, 7194233, -2236170, NO_POINT, 7191330, -2232000, 5000, 1, 7194881, -2235520, 7191330, -2237000,
       7180000, -2240000},
      {0, 0, 100000, 4997, 100000, 4998, 100001, 4997, 0, 10000},
  };
  for (const std::vector<int32_t>& w : shapes) {
    for (int turn = 0; turn < 8; ++turn) {
      std::vector<int32_t> t = w;
      for (size_t i = 0; i < t.size();) {
        const size_t at = t[i] == NO_POINT ? i + 5 : i;
        auto move = [&](size_t k) {
          int32_t x = t[k], y = t[k + 1];
          for (int q = 0; q < (turn & 3); ++q) std::tie(x, y) = std::pair(-y, x);
          if (turn & 4) x = -x;
          t[k] = x;
          t[k + 1] = y;
        };
        if (t[i] == NO_POINT) {
          move(i + 1);
          if (turn & 4) t[i + 4] ^= SEG_CCW;
        }
        move(at);
        i = at + 2;
      }
      lPOLY p;
      p.set_points(t.data(), static_cast<int32_t>(t.size()), 0);
      p.recompute_bounds();
      const int want = (turn & 4) ? 1 : 0;
      EXPECT_GT(std::fabs(p.signed_area()), 1e6);
      EXPECT_EQ(p.compute_orientation(), want) << "turn " << turn;
      EXPECT_EQ(p.signed_area() < 0, want == 1) << "turn " << turn;
      p.reverse();
      EXPECT_EQ(p.compute_orientation(), 1 - want) << "turn " << turn << " reversed";
    }
  }
}

TEST(PolyBlunt, ConvexCornersAtTheGivenPointsAreCut) {
  lPOLY p = poly_of({0, 0, 100, 0, 100, 100, 0, 100});
  lPOINT_LIST at;
  at.points = {{100, 0}, {50, 50}};
  lPOINT_ARRAY set;
  set.sorted_from_list(at);
  EXPECT_TRUE(blunt_corners(set, p));
  const std::vector<lPOINT> v = vertices(p);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_NE(std::find(v.begin(), v.end(), lPOINT{96, 0}), v.end());
  EXPECT_NE(std::find(v.begin(), v.end(), lPOINT{100, 4}), v.end());

  // A concave corner of the same outline is not a corner to cut.
  lPOLY notch = poly_of({0, 0, 100, 0, 100, 100, 50, 50, 0, 100});
  lPOINT_LIST inner;
  inner.points = {{50, 50}};
  lPOINT_ARRAY inner_set;
  inner_set.sorted_from_list(inner);
  EXPECT_FALSE(blunt_corners(inner_set, notch));
}

namespace {
// Every arc of the outline starts and ends within a unit of its circle.
bool arcs_keep_their_circles(const lPOLY& p) {
  for (int32_t i = 0; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) {
    if (p.points[i] != NO_POINT) continue;
    const double cx = p.points[i + 1], cy = p.points[i + 2], r = p.points[i + 3];
    for (const lPOINT v : {p.vertex_point(i), p.vertex_point(p.next_index(i))})
      if (std::fabs(std::hypot(v.x - cx, v.y - cy) - r) > 1.0) return false;
  }
  return true;
}
}  // namespace

TEST(PolyBlunt, CornersAtArcs) {
  constexpr int32_t A = NO_POINT;
  struct CASE {
    const char* what;
    lPOLY poly;
    lPOINT at;
    bool cut;
  };
  CASE cases[] = {
      // A lens (two arcs) whose tip is a 45-degree corner.
      {"lens tip",
       poly_of({A, 250, -600, 650, 3, 500, 0, A, 250, -600, 650, 3, 250, 50,
                A, 250, 600,  650, 3, 0,   0, A, 250, 600,  650, 3, 250, -50}),
       {500, 0},
       true},
      // A quarter disc: a straight edge meets the arc at a right angle.
      {"quarter disc", poly_of({0, 0, A, 0, 0, 500, 3, 500, 0, 0, 500}), {500, 0}, true},
      // The hole between two circles that touch, closed by a bar: the arcs fold back on each other.
      {"cusp", poly_of({A, 0, 0, 500, 3, 500, 0, 400, 300, A, 1000, 0, 500, 3, 600, 300}), {500, 0}, true},
      // The same two circles seen from the material around them: the cusp points into the material.
      {"reflex cusp",
       poly_of({-600, -500, 0, -500, A, 0,    0,    500,  3,    0,    -500, A,    1000,
                0,    500,  3, 500,  0, 1000, -500, 1600, -500, 1600, 600,  -600, 600}),
       {500, 0},
       false},
      // An axis point of a circle is no corner.
      {"smooth",
       poly_of({A, 0, 0, 500, 3, 500, 0, A, 0, 0, 500, 3, 0, 500, A, 0, 0, 500, 3, -500, 0, A, 0, 0, 500, 3, 0, -500}),
       {500, 0},
       false},
  };
  for (CASE& c : cases) {
    lPOLY& p = c.poly;
    const double area0 = std::fabs(p.signed_area());
    const int32_t n0 = p.count;
    const int o0 = p.get_orientation();
    lPOINT_LIST at;
    at.points = {c.at};
    lPOINT_ARRAY set;
    set.sorted_from_list(at);
    EXPECT_EQ(blunt_corners(set, p), c.cut) << c.what;
    const std::vector<lPOINT> v = vertices(p);
    if (!c.cut) {
      EXPECT_EQ(p.count, n0) << c.what;
      continue;
    }
    // The corner point is replaced by two points about 5 apart on either side, each near the corner.
    ASSERT_EQ(static_cast<int32_t>(v.size()), n0 + 1) << c.what;
    EXPECT_EQ(std::find(v.begin(), v.end(), c.at), v.end()) << c.what;
    std::vector<lPOINT> near;
    for (const lPOINT& q : v)
      if (std::hypot(q.x - c.at.x, q.y - c.at.y) < 60) near.push_back(q);
    ASSERT_EQ(near.size(), 2u) << c.what;
    const double gap = std::hypot(near[0].x - near[1].x, near[0].y - near[1].y);
    EXPECT_GE(gap, 4.0) << c.what;
    EXPECT_LE(gap, 7.0) << c.what;
    EXPECT_TRUE(arcs_keep_their_circles(p)) << c.what;
    EXPECT_TRUE(p.flags & POLY_HAS_ARCS) << c.what;
    EXPECT_EQ(p.compute_orientation(), o0) << c.what;
    const double lost = area0 - std::fabs(p.signed_area());
    EXPECT_GT(lost, 0) << c.what;
    EXPECT_LT(lost, 200) << c.what;
  }
}
