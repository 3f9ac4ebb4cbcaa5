// The inscribed circle against a brute-force search, and where the medial axis ends.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "platform/voronoi/tests/kit_geometry.h"
#include "platform/voronoi/voronoi_kit.h"

using namespace platform;
using namespace kit_test;

namespace {

constexpr double FIVE_DEGREES = 0.08726646259971647;

// A circle of radius r about (cx, cy) as arcs: counter-clockwise quarter arcs, or clockwise halves
// (for holes).
std::vector<EDGE> circle(int64_t cx, int64_t cy, int64_t r, bool hole) {
  if (hole) {
    return {{true, {cx + r, cy}, {cx - r, cy}, {cx, cy}, -1}, {true, {cx - r, cy}, {cx + r, cy}, {cx, cy}, -1}};
  }
  return {{true, {cx + r, cy}, {cx, cy + r}, {cx, cy}, 1},
          {true, {cx, cy + r}, {cx - r, cy}, {cx, cy}, 1},
          {true, {cx - r, cy}, {cx, cy - r}, {cx, cy}, 1},
          {true, {cx, cy - r}, {cx + r, cy}, {cx, cy}, 1}};
}

struct AXIS {
  std::vector<VK_AXIS_EDGE> edges;
  // How many pieces end at each point (rounded to the unit).
  std::map<std::pair<int64_t, int64_t>, int> degree;
  std::vector<PT> free_ends() const {
    std::vector<PT> out;
    for (const auto& [p, n] : degree)
      if (n == 1) out.push_back({double(p.first), double(p.second)});
    return out;
  }
};

AXIS axis_of(const SHAPE& shape, double angle, double distance) {
  VORONOI_KIT kit;
  feed(kit, shape);
  EXPECT_EQ(kit.compute_diagram(), VK_RESULT::ok);
  EXPECT_EQ(kit.compute_medial_axis(angle, distance), VK_RESULT::ok);
  AXIS a;
  a.edges = kit.medial_axis();
  for (const auto& e : a.edges) {
    ++a.degree[{std::llround(e.x1), std::llround(e.y1)}];
    ++a.degree[{std::llround(e.x2), std::llround(e.y2)}];
  }
  return a;
}

// Every piece lies inside, and its clearances are the distances to the input.
void expect_inside_with_clearances(const SHAPE& shape, const AXIS& axis) {
  RINGS rings = flatten(shape);
  for (const auto& e : axis.edges) {
    for (auto [x, y, r] : {std::tuple{e.x1, e.y1, e.r1}, std::tuple{e.x2, e.y2, e.r2}}) {
      EXPECT_NEAR(distance_to_shape(shape, {x, y}), r, 0.5) << x << ", " << y;
      if (r > 1) {
        EXPECT_NE(winding(rings, {(e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2}), 0) << x << ", " << y;
      }
    }
  }
}

bool near_any(PT p, const std::vector<PT>& targets, double tolerance) {
  for (PT q : targets)
    if (std::hypot(p.x - q.x, p.y - q.y) <= tolerance) return true;
  return false;
}

}  // namespace

TEST(KitInscribedCircle, MatchesABruteForceSearch) {
  std::vector<std::pair<const char*, SHAPE>> shapes;
  // Convex hexagon with a square hole.
  SHAPE hexagon = polygon({{10000, 0}, {5000, 8660}, {-5000, 8660}, {-10000, 0}, {-5000, -8660}, {5000, -8660}});
  add_outline(hexagon, {{-1000, -3000}, {-1000, 1000}, {3000, 1000}, {3000, -3000}});
  shapes.emplace_back("hexagon with a hole", hexagon);
  // Concave L with a square hole in its foot.
  SHAPE ell = polygon({{0, 0}, {9000, 0}, {9000, 3000}, {3000, 3000}, {3000, 10000}, {0, 10000}});
  add_outline(ell, {{6000, 1000}, {6000, 2000}, {7000, 2000}, {7000, 1000}});
  shapes.emplace_back("L with a hole", ell);
  // A random outline with arcs around a round hole.
  std::mt19937 rng(4242);
  SHAPE star = random_star(rng, 14, 8000, 15000, 0.5);
  star.outlines.push_back(circle(300, -200, 2500, true));
  shapes.emplace_back("star with arcs and a round hole", star);
  // A disc made of arcs.
  SHAPE disc;
  disc.outlines.push_back(circle(-777, 555, 12345, false));
  shapes.emplace_back("disc", disc);

  for (const auto& [name, shape] : shapes) {
    VORONOI_KIT kit;
    feed(kit, shape);
    ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok) << name;
    VK_CIRCLE mic;
    ASSERT_EQ(kit.maximum_inscribed_circle(mic), VK_RESULT::ok) << name;
    PT where;
    double expected = brute_force_inscribed_radius(shape, where);
    EXPECT_NEAR(mic.radius, expected, 1.0) << name;
    EXPECT_NEAR(distance_to_shape(shape, {mic.x, mic.y}), mic.radius, 1.0) << name;
    EXPECT_NE(winding(flatten(shape), {mic.x, mic.y}), 0) << name;
  }
}

TEST(KitInscribedCircle, RectangleInDatabaseUnits) {
  // 100 x 40 at 10000 units per unit: radius 20 units, centred on the long axis.
  VORONOI_KIT kit;
  feed(kit, polygon({{0, 0}, {100, 0}, {100, 40}, {0, 40}}, 10000));
  ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
  VK_CIRCLE mic;
  ASSERT_EQ(kit.maximum_inscribed_circle(mic), VK_RESULT::ok);
  EXPECT_NEAR(mic.radius, 200000, 1e-6);
  EXPECT_NEAR(mic.y, 200000, 1e-6);
  EXPECT_GE(mic.x, 200000 - 1e-6);
  EXPECT_LE(mic.x, 800000 + 1e-6);
  // The region on the left of a clockwise outline is the outside: no inner vertex there.
  kit.reset();
  feed(kit, polygon({{0, 0}, {0, 40}, {100, 40}, {100, 0}}, 10000));
  ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
  EXPECT_EQ(kit.maximum_inscribed_circle(mic), VK_RESULT::failed);
}

TEST(KitMedialAxis, RectangleAndLShapeEndWhereExpected) {
  SHAPE rect = polygon({{0, 0}, {10000, 0}, {10000, 4000}, {0, 4000}});
  AXIS a = axis_of(rect, FIVE_DEGREES, 0);
  expect_inside_with_clearances(rect, a);
  std::vector<PT> corners{{0, 0}, {10000, 0}, {10000, 4000}, {0, 4000}};
  auto ends = a.free_ends();
  EXPECT_EQ(ends.size(), 4u);
  for (PT p : ends) EXPECT_TRUE(near_any(p, corners, 1e-3)) << p.x << ", " << p.y;
  EXPECT_EQ((a.degree[{2000, 2000}]), 3);
  EXPECT_EQ((a.degree[{8000, 2000}]), 3);

  // The distance threshold trims the corner branches to where the corner is that wide: at
  // (d, d) / sqrt(2) from each right-angled corner.
  AXIS trimmed = axis_of(rect, FIVE_DEGREES, 1000);
  double k = 1000 / std::sqrt(2.0);
  std::vector<PT> trimmed_corners{{k, k}, {10000 - k, k}, {10000 - k, 4000 - k}, {k, 4000 - k}};
  ends = trimmed.free_ends();
  EXPECT_EQ(ends.size(), 4u);
  for (PT p : ends) EXPECT_TRUE(near_any(p, trimmed_corners, 1.0)) << p.x << ", " << p.y;

  // An L: free ends at its five convex corners; nothing reaches the reflex corner.
  SHAPE ell = polygon({{0, 0}, {6000, 0}, {6000, 2000}, {2000, 2000}, {2000, 6000}, {0, 6000}});
  AXIS l = axis_of(ell, FIVE_DEGREES, 0);
  expect_inside_with_clearances(ell, l);
  std::vector<PT> convex{{0, 0}, {6000, 0}, {6000, 2000}, {2000, 6000}, {0, 6000}};
  ends = l.free_ends();
  EXPECT_EQ(ends.size(), 5u);
  for (PT p : ends) EXPECT_TRUE(near_any(p, convex, 1e-3)) << p.x << ", " << p.y;
  // (The axis passes the reflex corner at the arm's half width, 1000, at its closest.)
  for (const auto& e : l.edges) {
    EXPECT_GT(std::hypot(e.x1 - 2000, e.y1 - 2000), 999);
    EXPECT_GT(std::hypot(e.x2 - 2000, e.y2 - 2000), 999);
  }
}

TEST(KitMedialAxis, NearlyStraightVerticesGrowNoBranches) {
  // The angle threshold: a side made of many vertices that turn by 2.3 degrees grows a branch from
  // each vertex without it, and none with 5 degrees.
  std::vector<VK_POINT> bumpy{{0, 0}};
  for (int i = 1; i < 20; ++i) bumpy.push_back({i * 1000, i % 2 ? 20 : 0});
  for (VK_POINT p : {VK_POINT{20000, 0}, VK_POINT{20000, 6000}, VK_POINT{0, 6000}}) bumpy.push_back(p);
  SHAPE shape = polygon(bumpy);
  std::vector<PT> corners{{0, 0}, {20000, 0}, {20000, 6000}, {0, 6000}};
  AXIS with = axis_of(shape, FIVE_DEGREES, 0);
  auto ends = with.free_ends();
  EXPECT_EQ(ends.size(), 4u);
  for (PT p : ends) EXPECT_TRUE(near_any(p, corners, 1e-3)) << p.x << ", " << p.y;
  EXPECT_GT(axis_of(shape, 0, 0).free_ends().size(), 4u);

  // Arcs enter as chords; neither their chord vertices nor the fan between their chords leaves a
  // branch. A rectangle with one rounded corner: the branch to that corner ends at the arc's centre.
  SHAPE rounded;
  rounded.outlines.push_back({{false, {0, 0}, {8000, 0}, {}, 1},
                              {true, {8000, 0}, {10000, 2000}, {8000, 2000}, 1},
                              {false, {10000, 2000}, {10000, 6000}, {}, 1},
                              {false, {10000, 6000}, {0, 6000}, {}, 1},
                              {false, {0, 6000}, {0, 0}, {}, 1}});
  AXIS r = axis_of(rounded, FIVE_DEGREES, 0);
  expect_inside_with_clearances(rounded, r);
  std::vector<PT> expected_ends{{0, 0}, {10000, 6000}, {0, 6000}, {8000, 2000}};
  for (PT p : r.free_ends()) EXPECT_TRUE(near_any(p, expected_ends, 1.0)) << p.x << ", " << p.y;
  const EDGE& arc = rounded.outlines[0][1];
  for (const auto& e : r.edges) {
    for (PT p : {PT{e.x1, e.y1}, PT{e.x2, e.y2}})
      EXPECT_GT(distance_to_edge(arc, p), 1999) << "a branch towards the arc at " << p.x << ", " << p.y;
  }

  // An annulus of arcs: its axis is the middle circle, without spokes.
  SHAPE ring;
  ring.outlines.push_back(circle(0, 0, 10000, false));
  ring.outlines.push_back(circle(0, 0, 4000, true));
  AXIS m = axis_of(ring, FIVE_DEGREES, 0);
  ASSERT_FALSE(m.edges.empty());
  for (const auto& e : m.edges) {
    EXPECT_NEAR(std::hypot(e.x1, e.y1), 7000, 1.0);
    EXPECT_NEAR(e.r1, 3000, 1.0);
    EXPECT_NEAR(std::hypot(e.x2, e.y2), 7000, 1.0);
  }
}
