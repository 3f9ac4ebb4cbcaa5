// The engine's three functions: the inscribed circle against a brute-force search, the end points of
// simple shapes, the form of the axis pieces, and clean-up when the user cancels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "geometry/tests/shapes.h"
#include "medial_axis/medial_axis.h"
#include "medial_axis/medial_axis_job.h"
#include "platform/headless/headless_cancel.h"
#include "utility/exceptions.h"

namespace {

using GROUP = std::unique_ptr<lPOLYGROUP>;

GROUP make(lPOLY* outer, std::initializer_list<lPOLY*> holes = {}) { return GROUP(shapes::group(outer, holes)); }

// Inside the group (even-odd over every outline) and the distance to its nearest boundary.
struct ORACLE {
  std::vector<shapes::FLAT> rings;
  const lPOLYGROUP& group;
  explicit ORACLE(const lPOLYGROUP& g) : group(g) {
    for (const lPOLY* p = g.polygons; p; p = p->next) rings.push_back(shapes::flatten(*p));
  }
  double clearance(double x, double y) const {
    int inside = 0;
    for (const auto& r : rings) inside += shapes::even_odd(r, x, y);
    if (inside % 2 == 0) return -1;
    double best = INFINITY;
    for (const lPOLY* p = group.polygons; p; p = p->next) best = std::min(best, shapes::outline_distance(*p, x, y));
    return best;
  }
};

// The largest clearance by a grid search refined around the most promising points: the clearance
// changes by at most the distance moved, so a point's cell can beat it by half the cell's diagonal.
double brute_force_radius(const lPOLYGROUP& g) {
  ORACLE o(g);
  const lRECT& b = g.polygons->box;
  double step = std::max(b.xmax - b.xmin, b.ymax - b.ymin) / 100.0;
  std::vector<std::pair<double, double>> cells;
  for (double x = b.xmin; x <= b.xmax; x += step)
    for (double y = b.ymin; y <= b.ymax; y += step) cells.emplace_back(x, y);
  double best = 0;
  for (;;) {
    std::vector<std::pair<double, std::pair<double, double>>> scored;
    for (auto [x, y] : cells) {
      const double c = o.clearance(x, y);
      best = std::max(best, c);
      if (c >= 0) scored.push_back({c, {x, y}});
    }
    if (step < 0.1) return best;
    std::sort(scored.begin(), scored.end(), std::greater<>());
    scored.resize(std::min<size_t>(scored.size(), 300));
    std::vector<std::pair<double, double>> next;
    const double fine = step / 4;
    for (auto& [c, p] : scored) {
      if (c + step * 0.75 < best) break;
      for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) next.emplace_back(p.first + i * fine, p.second + j * fine);
    }
    cells.swap(next);
    step = fine;
  }
}

std::vector<lPOINT> points_of(AXIS_POINT_LIST* list) {
  std::vector<lPOINT> out;
  for (auto* n = list->head; n; n = n->next) out.push_back(n->item);
  delete list;
  return out;
}

std::vector<END_PTS> pieces_of(AXIS_EDGE_LIST* list) {
  std::vector<END_PTS> out;
  for (auto* n = list->head; n; n = n->next) out.push_back(n->item);
  delete list;
  return out;
}

// Every expected point has exactly one end point within the tolerance, and there are no others.
void expect_points_near(const std::vector<lPOINT>& got, const std::vector<lPOINT>& expected, double tolerance) {
  EXPECT_EQ(got.size(), expected.size());
  for (const lPOINT& e : expected) {
    int n = 0;
    for (const lPOINT& g : got) n += std::hypot(double(g.x) - e.x, double(g.y) - e.y) <= tolerance;
    EXPECT_EQ(n, 1) << "near " << e.x << ", " << e.y;
  }
}

// A counter-clockwise stadium 1000 wide whose straight sides run from x = 0 to x = length.
lPOLY* stadium(int32_t length) {
  return shapes::from_words({0,   0,   NO_POINT, length,       500, 500,    3,    length,   0,    NO_POINT, length,
                             500, 500, 3,        length + 500, 500, length, 1000, NO_POINT, 0,    500,      500,
                             3,   0,   1000,     NO_POINT,     0,   500,    500,  3,        -500, 500});
}

}  // namespace

TEST(ArcApproximation, TolerancesFollowTheRoundness) {
  struct CASE {
    const char* name;
    lPOLY* outline;
    double absolute, relative;
    bool use_default;
  } cases[] = {
      {"no arcs", shapes::rect(0, 0, 5000, 5000), 0, 0, false},
      {"large circle", shapes::circle(0, 0, 5000), 500, 0, false},
      {"very large circle", shapes::circle(0, 0, 100000), 3000, 0, false},
      {"small circle", shapes::circle(0, 0, 1000), 0, 0.01, false},
      {"short stadium (0.48)", stadium(4000), 0, 0.004, false},
      {"long stadium (0.031)", stadium(99000), 0, 0.002, false},
      {"very long stadium (0.008)", stadium(400000), 0, 0, true},
  };
  for (auto& c : cases) {
    GROUP g = make(c.outline);
    const ARC_APPROXIMATION a = arc_approximation_for(*g);
    EXPECT_EQ(a.absolute_tolerance, c.absolute) << c.name;
    EXPECT_EQ(a.relative_tolerance, c.relative) << c.name;
    EXPECT_EQ(a.use_default, c.use_default) << c.name;
  }
}

TEST(InscribedCircle, RectanglesAndCirclesAreExactWithoutTheKit) {
  struct CASE {
    const char* name;
    lPOLY* outline;
    int32_t x, y;
    double r;
  } cases[] = {
      {"1000 x 600", shapes::rect(0, 0, 1000, 600), 500, 300, 300.0},
      {"100 x 40 scaled", shapes::rect(0, 0, 100 * 10000, 40 * 10000), 500000, 200000, 200000.0},
      {"odd sides, negative", shapes::rect(-7, -3, 0, 0, true), -3, -1, 1.5},
      {"circle of four arcs", shapes::circle(100, -50, 2000), 100, -50, 2000.0},
  };
  for (auto& c : cases) {
    GROUP g = make(c.outline);
    const CIRCLE m = get_maximum_inscribed_cicle(*g);
    EXPECT_EQ(m.x, c.x) << c.name;
    EXPECT_EQ(m.y, c.y) << c.name;
    EXPECT_EQ(m.r, c.r) << c.name;
  }
}

TEST(InscribedCircle, KitPathMatchesABruteForceSearch) {
  struct CASE {
    const char* name;
    GROUP group;
  };
  std::vector<CASE> cases;
  cases.push_back({"triangle", make(shapes::from_points({{0, 0}, {4000, 0}, {0, 3000}}))});
  cases.push_back(
      {"convex hexagon with a square hole",
       make(shapes::from_points({{10000, 0}, {5000, 8660}, {-5000, 8660}, {-10000, 0}, {-5000, -8660}, {5000, -8660}}),
            {shapes::rect(-1000, -3000, 3000, 1000, true)})});
  cases.push_back({"concave L with a hole in its foot",
                   make(shapes::from_points({{0, 0}, {9000, 0}, {9000, 3000}, {3000, 3000}, {3000, 10000}, {0, 10000}}),
                        {shapes::rect(6000, 1000, 7000, 2000)})});
  cases.push_back({"rectangle with a round hole (clockwise input)",
                   make(shapes::rect(0, 0, 12000, 7000, true), {shapes::circle(4000, 3500, 1500)})});
  cases.push_back({"square with a hole: never the shortcut",
                   make(shapes::rect(0, 0, 1000, 1000), {shapes::rect(400, 400, 401, 401)})});
  // A tip whose clockwise arc leaves almost straight back and passes a third of a unit across the
  // edge it left, 55 units from the tip: the arc's chords would cross that edge.
  cases.push_back(
      {"arc back across its edge at a tip",
       make(shapes::from_words({9323, 7294, 10612, -2378, NO_POINT, 12968, 3566, 873, 1, 13739, 3157, 13572, 2935}))});
  for (auto& c : cases) {
    const CIRCLE m = get_maximum_inscribed_cicle(*c.group);
    const double expected = brute_force_radius(*c.group);
    EXPECT_NEAR(m.r, expected, 1.0) << c.name;
    // The centre is a rounded point whose clearance is the radius.
    EXPECT_NEAR(ORACLE(*c.group).clearance(m.x, m.y), m.r, 1.0) << c.name;
  }
  // The 100 x 40 rectangle with an extra vertex on its side takes the kit path: radius 20 scaled,
  // centred on the long axis.
  GROUP five = make(shapes::from_points({{0, 0}, {500000, 0}, {1000000, 0}, {1000000, 400000}, {0, 400000}}));
  const CIRCLE m = get_maximum_inscribed_cicle(*five);
  EXPECT_NEAR(m.r, 200000.0, 1e-6);
  EXPECT_EQ(m.y, 200000);
  EXPECT_TRUE(m.x >= 200000 && m.x <= 800000) << m.x;
}

TEST(MedialAxisEndPoints, RectangleAndLShape) {
  // d = 10: the corner branches stop where the corner is 20 wide, 20 / sqrt(2) from each corner.
  GROUP rect = make(shapes::rect(0, 0, 10000, 4000));
  expect_points_near(points_of(get_medial_axis_endpoints(*rect, 10)), {{14, 14}, {9986, 14}, {9986, 3986}, {14, 3986}},
                     2.0);
  GROUP ell = make(shapes::from_points({{0, 0}, {6000, 0}, {6000, 2000}, {2000, 2000}, {2000, 6000}, {0, 6000}}));
  expect_points_near(points_of(get_medial_axis_endpoints(*ell, 10)),
                     {{14, 14}, {5986, 14}, {5986, 1986}, {1986, 5986}, {14, 5986}}, 2.0);
  // d = 1000: the four branches of the rectangle are 2000 sqrt(2) - 1414 long, no longer than 2000 and
  // equal at each junction, so they go; the middle strand's two ends remain.
  expect_points_near(points_of(get_medial_axis_endpoints(*rect, 1000)), {{2000, 2000}, {8000, 2000}}, 2.0);
  // Arcs: the axis of a stadium ends at the centres of its round ends (clockwise input as well).
  for (bool cw : {false, true}) {
    GROUP slot = make(stadium(4000));
    if (cw) slot->polygons->reverse();
    expect_points_near(points_of(get_medial_axis_endpoints(*slot, 10)), {{0, 500}, {4000, 500}}, 2.0);
  }
}

TEST(MedialAxisEndPoints, WithoutFreeEndsTheBoxCentre) {
  // An annulus: its axis is a ring with no free end.
  GROUP ring = make(shapes::circle(1000, 2000, 10000), {shapes::circle(1000, 2000, 4000, true)});
  const std::vector<lPOINT> ends = points_of(get_medial_axis_endpoints(*ring, 10));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], lPOINT(1000, 2000));
}

TEST(MedialAxis, PiecesAreEvenOrderedAndRawIgnoresD) {
  GROUP ell = make(shapes::from_points({{1, 1}, {6001, 1}, {6001, 2001}, {2001, 2001}, {2001, 6001}, {1, 6001}}));
  for (bool raw : {true, false}) {
    const std::vector<END_PTS> pieces = pieces_of(generate_medial_axis(*ell, raw, 10));
    ASSERT_FALSE(pieces.empty());
    for (const END_PTS& p : pieces) {
      for (int32_t v : {p.x1, p.y1, p.x2, p.y2}) EXPECT_EQ(v % 2, 0) << v;
      EXPECT_TRUE(p.x1 < p.x2 || (p.x1 == p.x2 && p.y1 <= p.y2) || !raw) << p.x1 << "," << p.y1;
    }
  }
  std::vector<END_PTS> a = pieces_of(generate_medial_axis(*ell, true, 0));
  std::vector<END_PTS> b = pieces_of(generate_medial_axis(*ell, true, 1500));
  EXPECT_EQ(a, b);
}

TEST(MedialAxis, RingAxisComesBackClosed) {
  GROUP ring = make(shapes::circle(0, 0, 10000), {shapes::circle(0, 0, 4000, true)});
  const std::vector<END_PTS> pieces = pieces_of(generate_medial_axis(*ring, false, 10));
  ASSERT_GT(pieces.size(), 8u);
  // Every point is the end of exactly two pieces (the closing piece included), on the middle circle.
  std::multiset<std::pair<int32_t, int32_t>> ends;
  for (const END_PTS& p : pieces) {
    ends.insert({p.x1, p.y1});
    ends.insert({p.x2, p.y2});
    EXPECT_NEAR(std::hypot(p.x1, p.y1), 7000, 2.0);
  }
  for (const auto& e : ends) EXPECT_EQ(ends.count(e), 2u) << e.first << ", " << e.second;
}

TEST(MedialAxis, EscapeEndsTheCallAndLeavesNoJobObject) {
  GROUP rect = make(shapes::rect(0, 0, 10000, 4000));
  platform::headless_cancel().queue_key(platform::KEY_ESCAPE);
  EXPECT_THROW(generate_medial_axis(*rect, false, 10), USER_CANCEL_EXCEPTION);
  EXPECT_TRUE(!axis_edges && !end_points && !edge_index && !strands);
  platform::headless_cancel().queue_key(platform::KEY_ESCAPE);
  EXPECT_THROW(get_medial_axis_endpoints(*rect, 10), USER_CANCEL_EXCEPTION);
  EXPECT_TRUE(!axis_edges && !end_points && !edge_index && !strands);
}
