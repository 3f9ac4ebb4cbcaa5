// Offset curves checked against exact distances to the input, exact areas and a sampled area.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "platform/voronoi/tests/kit_geometry.h"
#include "platform/voronoi/voronoi_kit.h"

using namespace platform;
using namespace kit_test;

namespace {

constexpr double PI = 3.14159265358979323846;

std::vector<CURVE> offsets_of(const SHAPE& shape, double t, unsigned sides) {
  VORONOI_KIT kit;
  feed(kit, shape);
  EXPECT_EQ(kit.compute_diagram(), VK_RESULT::ok);
  EXPECT_EQ(kit.compute_offsets(t, sides), VK_RESULT::ok);
  return offset_curves(kit);
}

// The elements of a kind in a curve, an arc that goes out in pieces (over a quarter turn) counted
// once: a piece that runs on from one of the same kind about the same centre is not counted again.
int count_of(const CURVE& c, int kind) {
  int n = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const VK_OFFSET_ELEMENT& prev = c[(i + c.size() - 1) % c.size()];
    n += c[i].kind == kind && !(kind != VK_LINE && prev.kind == kind && prev.centre == c[i].centre);
  }
  return n;
}

double region_area(const std::vector<CURVE>& curves) {
  double a = 0;
  for (const auto& c : curves) a += curve_area(c);
  return a;
}

// Every curve closes on itself, and every element of it lies at distance t (+-1) from the input
// and is the offset of the right kind of input: lines of segments, corners about input vertices,
// arcs about input arcs' centres at the arc's radius +- t.
void expect_offsets_of(const SHAPE& shape, const std::vector<CURVE>& curves, double t, const std::string& what) {
  std::vector<EDGE> edges;
  for (const auto& o : shape.outlines) edges.insert(edges.end(), o.begin(), o.end());
  for (const auto& c : curves) {
    ASSERT_GE(c.size(), 2u) << what;
    for (size_t i = 0; i < c.size(); ++i) {
      const VK_OFFSET_ELEMENT& e = c[i];
      ASSERT_EQ(e.end, c[(i + 1) % c.size()].start) << what << ": curve not closed at element " << i;
      for (PT p : sample(e, 16)) {
        double d = distance_to_shape(shape, p);
        ASSERT_NEAR(d, t, 1.0) << what << ": element " << i << " kind " << e.kind << " at (" << p.x << ", " << p.y
                               << ")";
      }
      if (e.kind == VK_LINE) {
        // Its middle is nearest to a straight input edge (a chord's offset would be nearest an arc).
        PT m{(e.start.x + e.end.x) / 2.0, (e.start.y + e.end.y) / 2.0};
        double best = 1e300;
        bool straight = false;
        for (const auto& in : edges) {
          double d = distance_to_edge(in, m);
          if (d < best - 1e-9) {
            best = d;
            straight = !in.arc;
          } else if (d < best + 1e-9 && !in.arc) {
            straight = true;
          }
        }
        EXPECT_TRUE(straight) << what << ": line element " << i << " is not the offset of a segment";
      } else if (e.kind == VK_CORNER) {
        bool vertex = false;
        for (const auto& in : edges) vertex = vertex || in.a == e.centre || in.b == e.centre;
        EXPECT_TRUE(vertex) << what << ": corner " << i << " about a point that is no input vertex";
      } else {
        bool found = false;
        double r_out = std::hypot(double(e.start.x - e.centre.x), double(e.start.y - e.centre.y));
        for (const auto& in : edges) {
          if (!in.arc || !(in.c == e.centre)) continue;
          double r = std::hypot(double(in.a.x - in.c.x), double(in.a.y - in.c.y));
          found = found || std::fabs(r_out - (r + t)) <= 1 || std::fabs(r_out - (r - t)) <= 1;
        }
        EXPECT_TRUE(found) << what << ": arc " << i << " is not concentric with an input arc at its offset radius";
      }
    }
  }
}

// Area of {inside and farther than t} (shrink) or {inside or within t} (grow) by sampling a grid.
double sampled_area(const SHAPE& shape, double t, bool grow, double extent) {
  const int n = 200;
  const RINGS rings = flatten(shape);
  double step = 2 * extent / n, count = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      PT p{-extent + (i + 0.5) * step, -extent + (j + 0.5) * step};
      bool inside = winding(rings, p) != 0;
      double d = distance_to_shape(shape, p);
      if (grow ? (inside || d <= t) : (inside && d > t)) ++count;
    }
  }
  return count * step * step;
}

}  // namespace

TEST(KitOffsets, GrownSquareAreaIsExact) {
  // A square of side a grown by d: a^2 + 4ad + pi d^2, its corners quarter arcs about the vertices.
  struct CASE {
    int64_t a;
    double d;
  } cases[] = {{1000, 10}, {1000, 300}, {250000, 1000}, {10, 5000}, {7, 1}};
  for (const auto& c : cases) {
    SHAPE sq = polygon({{0, 0}, {c.a, 0}, {c.a, c.a}, {0, c.a}});
    auto curves = offsets_of(sq, c.d, VK_RIGHT_SIDE);
    ASSERT_EQ(curves.size(), 1u);
    double expected = double(c.a) * c.a + 4 * c.a * c.d + PI * c.d * c.d;
    // Grown curves run with the input on their right: clockwise around the square.
    EXPECT_NEAR(-region_area(curves), expected, expected * 1e-3) << "a " << c.a << " d " << c.d;
    int corners = 0;
    for (const auto& e : curves[0]) corners += e.kind == VK_CORNER;
    EXPECT_EQ(corners, 4);
    expect_offsets_of(sq, curves, c.d, "square");
  }
}

TEST(KitOffsets, ShrinkingPastHalfTheNarrowestWidthLeavesNothing) {
  // 100 x 40 in units of 10000: the region vanishes at half the width, 200000.
  SHAPE rect = polygon({{0, 0}, {100, 0}, {100, 40}, {0, 40}}, 10000);
  EXPECT_EQ(offsets_of(rect, 200001, VK_LEFT_SIDE).size(), 0u);
  EXPECT_EQ(offsets_of(rect, 250000, VK_LEFT_SIDE).size(), 0u);
  auto thin = offsets_of(rect, 199990, VK_LEFT_SIDE);
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_NEAR(region_area(thin), 600020.0 * 20.0, 600020.0 * 20.0 * 0.01);
  // A dumbbell: two squares joined by a neck 200 wide. Shrinking past the neck splits it in two.
  SHAPE bell = polygon({{0, 0},
                        {1000, 0},
                        {1000, 400},
                        {2000, 400},
                        {2000, 0},
                        {3000, 0},
                        {3000, 1000},
                        {2000, 1000},
                        {2000, 600},
                        {1000, 600},
                        {1000, 1000},
                        {0, 1000}});
  EXPECT_EQ(offsets_of(bell, 90, VK_LEFT_SIDE).size(), 1u);
  EXPECT_EQ(offsets_of(bell, 110, VK_LEFT_SIDE).size(), 2u);
  EXPECT_EQ(offsets_of(bell, 501, VK_LEFT_SIDE).size(), 0u);
}

TEST(KitOffsets, ArcsComeBackAsConcentricArcs) {
  // A rounded rectangle: quarter arcs of radius 5000 meet the sides tangentially, so its offsets are
  // four lines and four arcs about the same centres, without corners.
  auto rounded = [](int64_t r) {
    SHAPE s;
    std::vector<EDGE> o;
    auto line = [&](VK_POINT a, VK_POINT b) { o.push_back({false, a, b, {}, 1}); };
    auto arc = [&](VK_POINT a, VK_POINT b, VK_POINT c) { o.push_back({true, a, b, c, 1}); };
    const int64_t w = 40000, h = 24000;
    line({r, 0}, {w - r, 0});
    arc({w - r, 0}, {w, r}, {w - r, r});
    line({w, r}, {w, h - r});
    arc({w, h - r}, {w - r, h}, {w - r, h - r});
    line({w - r, h}, {r, h});
    arc({r, h}, {0, h - r}, {r, h - r});
    line({0, h - r}, {0, r});
    arc({0, r}, {r, 0}, {r, r});
    s.outlines.push_back(o);
    return s;
  };
  SHAPE shape = rounded(5000);
  for (auto [t, sides] : {std::pair{1234.0, VK_RIGHT_SIDE},
                          {77777.0, VK_RIGHT_SIDE},
                          {1234.0, VK_LEFT_SIDE},
                          {4999.0, VK_LEFT_SIDE},
                          {9000.0, VK_LEFT_SIDE}}) {
    auto curves = offsets_of(shape, t, sides);
    ASSERT_EQ(curves.size(), 1u) << t;
    int lines = 0, arcs = 0, corners = 0;
    for (const auto& e : curves[0]) {
      lines += e.kind == VK_LINE;
      corners += e.kind == VK_CORNER;
      if (e.kind == VK_ARC_CW || e.kind == VK_ARC_CCW) {
        ++arcs;
        // Grown arcs turn clockwise (input on the right), shrunk ones counter-clockwise.
        EXPECT_EQ(e.kind, sides == VK_RIGHT_SIDE ? VK_ARC_CW : VK_ARC_CCW);
        double radius = sides == VK_RIGHT_SIDE ? 5000 + t : 5000 - t;
        EXPECT_NEAR(std::hypot(double(e.start.x - e.centre.x), double(e.start.y - e.centre.y)), radius, 0.71);
        EXPECT_NEAR(std::hypot(double(e.end.x - e.centre.x), double(e.end.y - e.centre.y)), radius, 0.71);
      }
    }
    EXPECT_EQ(lines, 4) << t;
    EXPECT_EQ(arcs, t < 5000 || sides == VK_RIGHT_SIDE ? 4 : 0) << t;
    EXPECT_EQ(corners, 0) << t;
    expect_offsets_of(shape, curves, t, "rounded rectangle");
  }
  // One closed arc: its offset is the concentric circle, handed out in quarter turns.
  SHAPE disc;
  disc.outlines.push_back({{true, {30000, 5000}, {30000, 5000}, {0, 5000}, 1}});
  for (auto [t, sides] : {std::pair{700.0, VK_RIGHT_SIDE}, {29000.0, VK_LEFT_SIDE}}) {
    auto curves = offsets_of(disc, t, sides);
    ASSERT_EQ(curves.size(), 1u);
    double r = sides == VK_RIGHT_SIDE ? 30000 + t : 30000 - t;
    EXPECT_NEAR(std::fabs(region_area(curves)), PI * r * r, 2 * PI * r);
    for (const auto& e : curves[0]) {
      EXPECT_EQ(e.kind, sides == VK_RIGHT_SIDE ? VK_ARC_CW : VK_ARC_CCW);
      EXPECT_EQ(e.centre, (VK_POINT{0, 5000}));
    }
    expect_offsets_of(disc, curves, t, "disc");
  }
  // A segment running into an arc that turns 0.01 rad to the left of it there: on the left, the
  // arc's convex side, the true outline is concave at (0, 0), while its first chord turns 0.016 rad
  // the other way. Far out the chords' corner would be 6000 units long; instead the segment's offset
  // meets the arc's exactly, at x = 10 - sqrt((1e6 + r)^2 - (1e6 + 1000)^2) with r = |(-10, 1000)|.
  SHAPE hook;
  hook.outlines.push_back({{false, {-5000, 0}, {0, 0}, {}, 1}, {true, {0, 0}, {1010, -990}, {10, -1000}, -1}});
  {
    VORONOI_KIT kit;
    feed(kit, hook);
    ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
    ASSERT_EQ(kit.compute_offsets(1000000, VK_BOTH_SIDES), VK_RESULT::ok);
    auto curves = offset_curves(kit);
    ASSERT_EQ(curves.size(), 1u);
    expect_offsets_of(hook, curves, 1000000, "hook");
    const double r = std::hypot(10.0, 1000.0);
    const double meet = 10 - std::sqrt((1e6 + r) * (1e6 + r) - 1001000.0 * 1001000.0);
    bool met = false;
    for (const auto& e : curves[0]) {
      EXPECT_FALSE(e.kind == VK_CORNER && e.centre == (VK_POINT{0, 0}));
      if (e.kind == VK_LINE && e.start.y == 1000000) {
        EXPECT_NEAR(double(e.end.x), meet, 1.0);
        met = true;
      }
    }
    EXPECT_TRUE(met);
  }
  // A lens of two arcs meeting at sharp points: grown, its two arcs are joined by corners at the tips.
  SHAPE lens;
  lens.outlines.push_back(
      {{true, {0, 0}, {30000, 0}, {15000, 20000}, 1}, {true, {30000, 0}, {0, 0}, {15000, -20000}, 1}});
  auto curves = offsets_of(lens, 3000, VK_RIGHT_SIDE);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(count_of(curves[0], VK_ARC_CW), 2);
  EXPECT_EQ(count_of(curves[0], VK_CORNER), 2);
  expect_offsets_of(lens, curves, 3000, "lens");
}

TEST(KitOffsets, OpenPolylineGetsTheCurveAroundIt) {
  // Both sides of a single segment: a stadium, two lines and two half-turn corners.
  SHAPE seg;
  seg.outlines.push_back({{false, {0, 0}, {10000, 0}, {}, 1}});
  VORONOI_KIT kit;
  kit.add_segment({0, 0}, {10000, 0});
  ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
  ASSERT_EQ(kit.compute_offsets(500, VK_BOTH_SIDES), VK_RESULT::ok);
  auto curves = offset_curves(kit);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_NEAR(-region_area(curves), 10000 * 1000 + PI * 500 * 500, 10);
  expect_offsets_of(seg, curves, 500, "segment");
  EXPECT_EQ(count_of(curves[0], VK_CORNER), 2);

  // A polyline that goes on as a half circle: at 800 the inner side of the arc (radius 500) is gone
  // and the caps about the two ends meet above it.
  SHAPE hook;
  hook.outlines.push_back({{false, {0, 0}, {1000, 0}, {}, 1}, {true, {1000, 0}, {2000, 0}, {1500, 0}, 1}});
  for (double t : {100.0, 800.0}) {
    VORONOI_KIT k2;
    feed(k2, hook);
    ASSERT_EQ(k2.compute_diagram(), VK_RESULT::ok);
    ASSERT_EQ(k2.compute_offsets(t, VK_BOTH_SIDES), VK_RESULT::ok);
    auto around = offset_curves(k2);
    ASSERT_EQ(around.size(), 1u);
    expect_offsets_of(hook, around, t, "hook");
    EXPECT_EQ(count_of(around[0], VK_ARC_CCW), t < 500 ? 1 : 0) << t;
  }
}

TEST(KitOffsets, RandomPolygonsStayAtTheDistance) {
  std::mt19937 rng(20240611);
  for (double arc_share : {0.0, 0.5}) {
    for (int round = 0; round < 30; ++round) {
      int n = 5 + static_cast<int>(rng() % 30);
      SHAPE shape = random_star(rng, n, 3000, 20000, arc_share);
      VORONOI_KIT kit;
      feed(kit, shape);
      ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
      for (double t : {13.0, 400.0, 2500.0, 9000.0}) {
        for (unsigned sides : {VK_LEFT_SIDE, VK_RIGHT_SIDE}) {
          ASSERT_EQ(kit.compute_offsets(t, sides), VK_RESULT::ok);
          auto curves = offset_curves(kit);
          std::string what = "polygon " + std::to_string(round) + (arc_share > 0 ? " with arcs" : "") + " t " +
                             std::to_string(t) + (sides == VK_LEFT_SIDE ? " shrunk" : " grown");
          expect_offsets_of(shape, curves, t, what);
          if (sides == VK_RIGHT_SIDE) {
            ASSERT_GE(curves.size(), 1u) << what;
          }
          if (::testing::Test::HasFatalFailure()) return;
          if (round % 10 == 0 && t >= 400) {
            // Area against a sampled one: missing or extra curves show here.
            double extent = 20000 + t + 100;
            double sampled = sampled_area(shape, t, sides == VK_RIGHT_SIDE, extent);
            double area = sides == VK_RIGHT_SIDE ? -region_area(curves) : region_area(curves);
            double cell = 2 * extent / 200;
            EXPECT_NEAR(area, sampled, 2e4 * cell + 0.01 * sampled) << what;
          }
        }
      }
    }
  }
}

// Chords far coarser than the default (a twenty-fifth of the distance, up to 4 units, coarser than
// the offsets of groups ask for) change only which pieces meet: every element still lies at the
// distance, and the curves enclose the area of those from the finest chords. Where two offsets met
// at a flat angle, the coarse chords' meeting lay farther along them from the exact one than the
// joint's reach, and the exact meeting was refused (5.8 units off at t = 100).
TEST(KitOffsets, CoarseChordsGiveTheSameOffsets) {
  std::mt19937 rng(20261217);
  for (int round = 0; round < 40; ++round) {
    SHAPE shape = random_star(rng, 5 + static_cast<int>(rng() % 30), 3000, 20000, 0.7);
    VORONOI_KIT fine, coarse;
    feed(fine, shape);
    feed(coarse, shape);
    ASSERT_EQ(fine.compute_diagram(), VK_RESULT::ok);
    for (double t : {100.0, 400.0, 2500.0, 9000.0}) {
      const double chords = std::min(4.0, t / 25);
      ASSERT_EQ(coarse.compute_diagram(chords), VK_RESULT::ok);
      for (unsigned sides : {VK_LEFT_SIDE, VK_RIGHT_SIDE}) {
        const std::string what = "polygon " + std::to_string(round) + " t " + std::to_string(t) +
                                 (sides == VK_LEFT_SIDE ? " shrunk" : " grown");
        ASSERT_EQ(fine.compute_offsets(t, sides), VK_RESULT::ok);
        ASSERT_EQ(coarse.compute_offsets(t, sides), VK_RESULT::ok);
        const auto want = offset_curves(fine), got = offset_curves(coarse);
        expect_offsets_of(shape, got, t, what);
        ASSERT_EQ(got.size(), want.size()) << what;
        double perimeter = 0;
        for (const auto& c : want)
          for (const auto& e : c) perimeter += std::hypot(double(e.end.x - e.start.x), double(e.end.y - e.start.y));
        EXPECT_NEAR(region_area(got), region_area(want), perimeter) << what;
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Walked outlines after arc fitting, shrunk with chords within 4 units. The first has an arc of
// radius 7,600 shrunk by 8,934, past its centre: its chords lie inside it, nearer than its ends,
// and took the whole of one end's corner, so the curve cut that corner 14 units too close. In the
// second an arc shrinks to a radius of 53 and turns backwards; its neighbours meet 200 units from
// where it was, farther than they were let go, and met off both their curves, 123 units too close.
TEST(KitOffsets, CoarseChordsKeepTheCornersOfArcsShrunkAway) {
  struct PIECE {
    int sense;  // 0 a segment, else an arc's sense
    int64_t x1, y1, x2, y2, cx, cy;
  };
  struct CASE {
    double t;
    std::vector<PIECE> outline;
  };
  const std::vector<CASE> cases = {
      {8934,
       {{1, 22119, -30586, 34319, -22161, 20808, -15642},
        {0, 34319, -22161, 41781, -6689, 0, 0},
        {0, 41781, -6689, 15603, 16142, 0, 0},
        {0, 15603, 16142, 14044, 15291, 0, 0},
        {0, 14044, 15291, 12482, 14445, 0, 0},
        {0, 12482, 14445, 10900, 13637, 0, 0},
        {0, 10900, 13637, 9334, 12798, 0, 0},
        {0, 9334, 12798, 7779, 11939, 0, 0},
        {0, 7779, 11939, 6220, 11089, 0, 0},
        {0, 6220, 11089, 4650, 10259, 0, 0},
        {0, 4650, 10259, 3090, 9409, 0, 0},
        {0, 3090, 9409, 1533, 8555, 0, 0},
        {0, 1533, 8555, -18, 7689, 0, 0},
        {0, -18, 7689, -1579, 6842, 0, 0},
        {0, -1579, 6842, -3149, 6010, 0, 0},
        {0, -3149, 6010, -4697, 5138, 0, 0},
        {0, -4697, 5138, -6266, 4306, 0, 0},
        {1, -6266, 4306, -22145, -13872, 185032, -178823},
        {1, -22145, -13872, -23392, -18617, -13741, -18617},
        {1, -23392, -18617, -22941, -21532, -13741, -18617},
        {-1, -22941, -21532, -22773, -22910, -36851, -23927},
        {0, -22773, -22910, -22704, -23368, 0, 0},
        {0, -22704, -23368, -22638, -23826, 0, 0},
        {-1, -22638, -23826, -22434, -25200, -36547, -26593},
        {1, -22434, -25200, -22324, -26120, -14850, -24760},
        {0, -22324, -26120, -22289, -26582, 0, 0},
        {-1, -22289, -26582, -22172, -27500, -26056, -27529},
        {1, -22172, -27500, -21677, -31637, -2138, -27201},
        {-1, -21677, -31637, -21318, -34391, -38318, -35207},
        {0, -21318, -34391, 22119, -30586, 0, 0}}},
      {15459,
       {{1, 4022, 25928, 3486, 26244, 3486, 25632},
        {1, 3486, 26244, 3178, 26161, 3486, 25632},
        {1, 3178, 26161, 2817, 25694, 3865, 25257},
        {-1, 2817, 25694, 2118, 24518, -3175, 28460},
        {0, 2118, 24518, 1850, 24042, 0, 0},
        {0, 1850, 24042, 1605, 23552, 0, 0},
        {1, 1605, 23552, 541, 21640, 17154, 13647},
        {1, 541, 21640, -647, 19485, 31534, 3149},
        {0, -647, 19485, -914, 19007, 0, 0},
        {0, -914, 19007, -1057, 18774, 0, 0},
        {1, -1057, 18774, -1586, 17816, 1075, 16972},
        {0, -1586, 17816, -1721, 17579, 0, 0},
        {0, -1721, 17579, -1862, 17344, 0, 0},
        {0, -1862, 17344, -1999, 17107, 0, 0},
        {0, -1999, 17107, -2143, 16875, 0, 0},
        {0, -2143, 16875, -3601, 14366, 0, 0},
        {0, -3601, 14366, -5128, 11899, 0, 0},
        {0, -5128, 11899, -6722, 9475, 0, 0},
        {0, -6722, 9475, -29020, -23411, 0, 0},
        {1, -29020, -23411, -2314, -27433, 36623, 321785},
        {1, -2314, -27433, 7480, -23642, -2688, -11921},
        {0, 7480, -23642, 8472, -23024, 0, 0},
        {0, 8472, -23024, 9472, -22421, 0, 0},
        {0, 9472, -22421, 11459, -21191, 0, 0},
        {0, 11459, -21191, 12447, -20567, 0, 0},
        {0, 12447, -20567, 13438, -19949, 0, 0},
        {0, 13438, -19949, 15426, -18721, 0, 0},
        {0, 15426, -18721, 16422, -18110, 0, 0},
        {0, 16422, -18110, 17416, -17495, 0, 0},
        {0, 17416, -17495, 18407, -16877, 0, 0},
        {0, 18407, -16877, 19402, -16264, 0, 0},
        {0, 19402, -16264, 20399, -15655, 0, 0},
        {0, 20399, -15655, 21400, -15053, 0, 0},
        {0, 21400, -15053, 22391, -14433, 0, 0},
        {0, 22391, -14433, 23389, -13825, 0, 0},
        {0, 23389, -13825, 24382, -13211, 0, 0},
        {0, 24382, -13211, 25377, -12598, 0, 0},
        {0, 25377, -12598, 23857, -9843, 0, 0},
        {0, 23857, -9843, 22332, -7091, 0, 0},
        {0, 22332, -7091, 20778, -4355, 0, 0},
        {0, 20778, -4355, 19254, -1602, 0, 0},
        {0, 19254, -1602, 17739, 1155, 0, 0},
        {0, 17739, 1155, 16209, 3905, 0, 0},
        {0, 16209, 3905, 14688, 6659, 0, 0},
        {0, 14688, 6659, 13184, 9423, 0, 0},
        {0, 13184, 9423, 11659, 12175, 0, 0},
        {0, 11659, 12175, 10113, 14915, 0, 0},
        {0, 10113, 14915, 8606, 17677, 0, 0},
        {0, 8606, 17677, 7070, 20423, 0, 0},
        {0, 7070, 20423, 4022, 25928, 0, 0}}},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    SHAPE shape;
    shape.outlines.emplace_back();
    for (const PIECE& p : cases[n].outline)
      shape.outlines.back().push_back({p.sense != 0, {p.x1, p.y1}, {p.x2, p.y2}, {p.cx, p.cy}, p.sense});
    VORONOI_KIT fine, coarse;
    feed(fine, shape);
    feed(coarse, shape);
    ASSERT_EQ(fine.compute_diagram(), VK_RESULT::ok);
    ASSERT_EQ(coarse.compute_diagram(4.0), VK_RESULT::ok);
    ASSERT_EQ(fine.compute_offsets(cases[n].t, VK_LEFT_SIDE), VK_RESULT::ok);
    ASSERT_EQ(coarse.compute_offsets(cases[n].t, VK_LEFT_SIDE), VK_RESULT::ok);
    const auto want = offset_curves(fine), got = offset_curves(coarse);
    const std::string what = "outline " + std::to_string(n);
    expect_offsets_of(shape, want, cases[n].t, what + " fine");
    expect_offsets_of(shape, got, cases[n].t, what);
    ASSERT_EQ(got.size(), want.size()) << what;
    EXPECT_NEAR(region_area(got), region_area(want), 0.001 * region_area(want)) << what;
  }
}

TEST(KitOffsets, ShrinkingPastTheInscribedCircleLeavesNothing) {
  std::mt19937 rng(77);
  for (int round = 0; round < 20; ++round) {
    SHAPE shape = random_star(rng, 6 + static_cast<int>(rng() % 20), 3000, 20000, round % 2 ? 0.5 : 0.0);
    VORONOI_KIT kit;
    feed(kit, shape);
    ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
    VK_CIRCLE mic;
    ASSERT_EQ(kit.maximum_inscribed_circle(mic), VK_RESULT::ok);
    ASSERT_EQ(kit.compute_offsets(mic.radius + 1, VK_LEFT_SIDE), VK_RESULT::ok);
    EXPECT_EQ(kit.offset_curve_count(), 0) << round;
    ASSERT_EQ(kit.compute_offsets(mic.radius - 3, VK_LEFT_SIDE), VK_RESULT::ok);
    EXPECT_GE(kit.offset_curve_count(), 1) << round;
  }
}

// A piece of a real layer's difference: a notch beside two arcs of almost one circle (their centres
// and radii a unit apart, as rounding leaves an arc cut in two). The two offset circles cross far
// from the arcs' joint, at a flat angle; the joint was let go that far, the arc between turned
// backwards and went, and the notch's corner with it: the curve ran 843 units from the notch's
// vertex at t = 2500.
TEST(KitOffsets, ArcsOfAlmostOneCircleMeetAtTheirJoint) {
  auto seg = [](VK_POINT a, VK_POINT b) { return EDGE{false, a, b, {}, 1}; };
  auto arc = [](VK_POINT a, VK_POINT b, VK_POINT c, int sense) { return EDGE{true, a, b, c, sense}; };
  SHAPE piece;
  piece.outlines.push_back({
      seg({448837, 2364911}, {452827, 2360921}),
      arc({452827, 2360921}, {455787, 2353819}, {445787, 2353819}, -1),
      seg({455787, 2353819}, {458287, 2353819}),
      seg({458287, 2353819}, {458287, 2352082}),
      arc({458287, 2352082}, {460787, 2351819}, {460787, 2363818}, 1),
      arc({460787, 2351819}, {469272, 2355334}, {460787, 2363819}, 1),
      seg({469272, 2355334}, {484203, 2370265}),
      arc({484203, 2370265}, {485787, 2372186}, {475787, 2378819}, 1),
      seg({485787, 2372186}, {485787, 2403819}),
      seg({485787, 2403819}, {483874, 2403819}),
      seg({483874, 2403819}, {476104, 2401553}),
      seg({476104, 2401553}, {468053, 2393503}),
      seg({468053, 2393503}, {465787, 2385732}),
      seg({465787, 2385732}, {465787, 2376935}),
      seg({465787, 2376935}, {462887, 2372423}),
      seg({462887, 2372423}, {457578, 2373186}),
      seg({457578, 2373186}, {455372, 2375374}),
      seg({455372, 2375374}, {452302, 2372304}),
      arc({452302, 2372304}, {448837, 2364911}, {460787, 2363819}, 1),
  });
  for (const double t : {1250.0, 2500.0, 3500.0})
    expect_offsets_of(piece, offsets_of(piece, t, VK_LEFT_SIDE), t, "t " + std::to_string(t));
}
