#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "geometry/point_location.h"
#include "geometry/poly_text.h"
#include "geometry/tests/shapes.h"

namespace {
// A random star-shaped outline of straight edges about (cx, cy), counter-clockwise.
lPOLY* star(int32_t cx, int32_t cy, int n, int32_t rmin, int32_t rmax, std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> rad(rmin, rmax);
  std::vector<lPOINT> pts;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n;
    const int32_t r = rad(rng);
    pts.push_back(lPOINT(cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  return shapes::from_points(pts);
}

// A long strip about (cx, cy) whose sides zig-zag along it (n vertices a side): a ray along it meets
// every tooth of the far side.
lPOLY* zig_zag_strip(int32_t cx, int32_t cy, int n, std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> tooth(0, 150);
  std::vector<lPOINT> pts;
  for (int k = 0; k < n; ++k) pts.push_back(lPOINT(cx - 4000 + 8000 * k / n, cy - 200 - tooth(rng)));
  for (int k = n; k > 0; --k) pts.push_back(lPOINT(cx - 4000 + 8000 * k / n, cy + 200 + tooth(rng)));
  return shapes::from_points(pts);
}
}  // namespace

TEST(PointLocation, AgreesWithEvenOddOnFlattenedCopies) {
  std::mt19937 rng(20240611);
  int tested = 0;
  for (int shape = 0; shape < 14; ++shape) {
    const int32_t cx = (shape - 6) * 100000, cy = (shape % 3) * 77777;
    lPOLY* outer = shape >= 12 ? zig_zag_strip(cx, cy, 400, rng)
                   : shape % 2 ? shapes::gear(cx, cy, 5 + shape, 1500, 4000, rng)
                               : star(cx, cy, 30 + 7 * shape, 1000, 4000, rng);
    std::vector<lPOLY*> holes;
    if (shape % 3 == 0 && shape < 12) {
      holes.push_back(shapes::circle(cx - 300, cy, 250, true));
      holes.push_back(shapes::rect(cx + 100, cy - 200, cx + 500, cy + 300, true));
    }
    lPOLYGROUP* g = shapes::group(outer);
    for (lPOLY* h : holes) g->add_hole(h);
    std::vector<shapes::FLAT> flats;
    std::vector<const lPOLY*> outlines;
    for (lPOLY* p = g->polygons; p; p = p->next) flats.push_back(shapes::flatten(*p, 0.02)), outlines.push_back(p);
    pkPOLY pk(g);
    pk.prepare();
    std::uniform_int_distribution<int32_t> px(cx - 4200, cx + 4200), py(cy - 4200, cy + 4200);
    for (int k = 0; k < 9000; ++k) {
      const int32_t x = px(rng), y = py(rng);
      bool off = true;
      for (size_t f = 0; f < outlines.size() && off; ++f)
        if (shapes::outline_distance(*outlines[f], x, y) < 1.0) off = false;
      if (!off) continue;
      // Inside the outer outline and in no hole.
      bool want = shapes::even_odd(flats[0], x, y);
      for (size_t f = 1; f < flats.size(); ++f)
        if (shapes::even_odd(flats[f], x, y)) want = false;
      ASSERT_EQ(pk.contains_point(x, y), want) << "shape " << shape << " at " << x << "," << y;
      ASSERT_EQ(pk.winding_at(x, y) != 0, want) << "shape " << shape << " at " << x << "," << y;
      ++tested;
    }
  }
  EXPECT_GT(tested, 100000);
}

TEST(PointLocation, ToleranceDecidesWhatLiesOnTheBoundary) {
  pkPOLY sq(shapes::group(shapes::rect(0, 0, 100, 100)));
  sq.prepare();
  const struct {
    double x, y;
    int want;  // locate_point with on_value 7
  } cases[] = {
      {-0.6, 50, 0},                   // exactly the tolerance away: not on
      {-0.59, 50, 7},                  // just inside it
      {0.6, 50, 1},                    // inside, exactly the tolerance away
      {100.59, 50, 7}, {100, 100, 7},  // on a vertex
      {50, -0.5, 7},                   // below the bottom edge within the tolerance
      {-20, 0, 0},                     // a ray along the bottom edge
      {-20, 100, 0},                   // a ray along the top edge
      {-20, 50, 0},    {50, 50, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(sq.locate_point(c.x, c.y, 7), c.want) << c.x << "," << c.y;

  // The box test of contains_point has no tolerance.
  EXPECT_FALSE(sq.contains_point(100.3, 50.0));
  EXPECT_EQ(sq.locate_point(100.3, 50, 1), 1);

  // Left of an edge's box only vertical lines can be near.
  pkPOLY tri(shapes::group(shapes::from_points({{0, 0}, {100, -50}, {100, 50}})));
  tri.prepare();
  EXPECT_EQ(tri.locate_point(-0.2, 0, 7), 0);

  // Rays through vertices: counted once where the outline passes, not at all at an extreme.
  pkPOLY diamond(shapes::group(shapes::from_points({{0, -10}, {10, 0}, {0, 10}, {-10, 0}})));
  diamond.prepare();
  EXPECT_EQ(diamond.locate_point(-20, 0, 7), 0);
  EXPECT_EQ(diamond.locate_point(-5, 10, 7), 0);
  EXPECT_EQ(diamond.locate_point(-5, -10, 7), 0);
  EXPECT_EQ(diamond.locate_point(0, 0, 7), 1);
}

TEST(PointLocation, TieRuleDecidesBoundaryPointsOnce) {
  pkPOLY ccw(shapes::group(shapes::rect(0, 0, 100, 100)));
  ccw.prepare();
  // On a counter-clockwise outline every boundary point counts as inside.
  for (const lPOINT& p : {lPOINT{0, 0}, lPOINT{100, 0}, lPOINT{100, 100}, lPOINT{0, 100}, lPOINT{50, 0},
                          lPOINT{100, 50}, lPOINT{50, 100}, lPOINT{0, 50}})
    EXPECT_EQ(ccw.winding_at(p.x, p.y), 1) << p.x << "," << p.y;
  EXPECT_EQ(ccw.winding_at(100.3, 50), 1);  // near the right edge
  EXPECT_EQ(ccw.winding_at(101, 50), 0);

  // On a clockwise outline, as outside.
  pkPOLY_PG cw{nullptr, shapes::rect(0, 0, 100, 100, true)};
  cw.tree = build_edge_box_tree(cw.polygon);
  for (const lPOINT& p : {lPOINT{0, 0}, lPOINT{100, 100}, lPOINT{50, 0}, lPOINT{100, 50}, lPOINT{0, 50}})
    EXPECT_EQ(cw.winding_at(p.x, p.y), 0) << p.x << "," << p.y;
  EXPECT_EQ(cw.winding_at(50, 50), -1);
  cw.free_owned();
}

TEST(PointLocation, HolesArcsAndTheToleranceScope) {
  lPOLY* hole = shapes::rect(40, 40, 60, 60, true);
  pkPOLY g(shapes::group(shapes::rect(0, 0, 100, 100), {hole}));
  g.prepare();
  EXPECT_FALSE(g.contains_point(50, 50));
  EXPECT_EQ(g.locate_point(60.0, 50.0, 9), 9);
  EXPECT_FALSE(location_on_outer);
  EXPECT_EQ(g.locate_point(100.0, 50.0, 9), 9);
  EXPECT_TRUE(location_on_outer);

  pkPOLY round(shapes::group(shapes::circle(0, 0, 1000)));
  round.prepare();
  EXPECT_TRUE(round.contains_point(0, 0));
  const double c = std::cos(M_PI / 4);
  EXPECT_EQ(round.locate_point(1000.5 * c, 1000.5 * c, 9), 9);
  EXPECT_EQ(round.locate_point(1001 * c, 1001 * c, 9), 0);
  EXPECT_EQ(round.locate_point(999 * c, -999 * c, 9), 1);

  {
    POINT_TOLERANCE_SCOPE fine(true);
    EXPECT_EQ(point_tolerance, 0.3);
    EXPECT_EQ(g.locate_point(100.4, 50, 9), 0);
    EXPECT_EQ(g.locate_point(100.2, 50, 9), 9);
    {
      POINT_TOLERANCE_SCOPE coarse(false);
      EXPECT_EQ(point_tolerance, 0.74);
    }
    EXPECT_EQ(point_tolerance, 0.3);
  }
  EXPECT_EQ(point_tolerance, DEFAULT_POINT_TOLERANCE);
}

// A plate with rows of square and round holes, enough for a hole index several levels deep: every
// answer of the group, near and across the holes' left sides (the tolerance reaches there), inside
// and between them, is what its outlines asked one by one give: on one of them, or the sum of
// their windings.
TEST(PointLocation, GroupWithRowsOfHolesAnswersAsItsOutlinesDo) {
  lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 24000, 12000));
  for (int i = 0; i < 24; ++i)
    for (int j = 0; j < 12; ++j) {
      const int32_t x = 1000 * i + 500, y = 1000 * j + 500;
      g->add_hole((i + j) % 2 ? shapes::rect(x - 300, y - 300, x + 300, y + 300, true)
                              : shapes::circle(x, y, 300, true));
    }
  pkPOLY pk(g);
  pk.prepare();
  std::vector<pkPOLY_PG> outlines;
  for (lPOLY* p = pk.group->polygons; p; p = p->next) outlines.push_back({build_edge_box_tree(p), p});
  constexpr int ON = 77;
  auto by_outlines = [&](double x, double y) {
    int sum = 0;
    for (const pkPOLY_PG& o : outlines) {
      const int w = o.locate_point(x, y, ON);
      if (w == ON) return ON;
      sum += w;
    }
    return sum;
  };
  auto tie_rule_sum = [&](int32_t x, int32_t y) {
    int sum = 0;
    for (const pkPOLY_PG& o : outlines) sum += o.winding_at(x, y);
    return sum;
  };
  std::vector<dPOINT> points;
  for (int i = 0; i < 24; ++i)
    for (int j = 0; j < 12; j += 3) {
      const double left = 1000 * i + 200, y = 1000 * j + 500;
      for (double dx : {-1.0, -0.75, -0.61, -0.59, -0.3, 0.0, 0.4, 300.0, 601.0})
        for (double dy : {0.0, 150.0, 299.5, 300.0, 300.7}) points.push_back({left + dx, y + dy});
    }
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> px(-10, 24010), py(-10, 12010);
  for (int k = 0; k < 4000; ++k) points.push_back({px(rng), py(rng)});
  int on = 0;
  for (const bool coarse : {false, true}) {
    std::optional<POINT_TOLERANCE_SCOPE> scope;
    if (coarse) scope.emplace(false);
    for (const dPOINT& p : points) {
      const int want = by_outlines(p.x, p.y);
      on += want == ON;
      ASSERT_EQ(pk.locate_point(p.x, p.y, ON), want) << p.x << ", " << p.y << (coarse ? " coarse" : "");
      const int32_t x = static_cast<int32_t>(std::lround(p.x)), y = static_cast<int32_t>(std::lround(p.y));
      ASSERT_EQ(pk.winding_at(x, y), tie_rule_sum(x, y)) << x << ", " << y << (coarse ? " coarse" : "");
    }
  }
  EXPECT_GT(on, 1000);
  for (pkPOLY_PG& o : outlines) o.free_tree();
}

// A ring whose first edge is a short arc from k units off the axis through its centre to the axis:
// its ends lie at distances from the centre that differ by up to 16 units, and away from its ends
// (or near both) the arc is read at their mean. Its middle, so read, lies on it in every quarter
// turn; it lay beside the box of the arc's ends, where the walk left the arc out, and was answered
// inside or outside.
TEST(PointLocation, AnArcWithUnevenEndsHoldsItsMiddle) {
  for (const int k : {15, 60, 90, 150, 400})
    for (int quarter = 0; quarter < 4; ++quarter) {
      POLYGROUP_LIST list;
      std::string error;
      ASSERT_TRUE(read_polygon_text(
          "outline\n A 0 0 5000 ccw -5000 " + std::to_string(k) + "\n P -5000 0\n P -4000 -1000\n P -4000 1000\n", list,
          error))
          << error;
      lPOLY& ring = *list.first->polygons;
      ring.rotate_quarter(quarter);
      ring.recompute_bounds();
      lSEG arc;
      ring.get_segment(arc, 0);
      ASSERT_TRUE(arc.is_arc());
      pkPOLY pk(new lPOLYGROUP(*list.first));
      pk.prepare();
      const double a =
          (std::atan2(static_cast<double>(arc.y1), arc.x1) + std::atan2(static_cast<double>(arc.y2), arc.x2)) / 2;
      const double r =
          (std::hypot(static_cast<double>(arc.x1), arc.y1) + std::hypot(static_cast<double>(arc.x2), arc.y2)) / 2;
      const std::string what = "k " + std::to_string(k) + " quarter " + std::to_string(quarter);
      EXPECT_EQ(pk.locate_point(arc.cx + r * std::cos(a), arc.cy + r * std::sin(a), 7), 7) << what;
      // A unit beyond the tolerance either side it is off the arc, outside and inside the ring, where
      // it lies in the rows between the arc's ends (beyond them the rows of the ends decide).
      for (const double off : {1.0, -1.0}) {
        const double x = arc.cx + (r + off) * std::cos(a), y = arc.cy + (r + off) * std::sin(a);
        if (y <= arc.cy + std::min(arc.y1, arc.y2) || y >= arc.cy + std::max(arc.y1, arc.y2)) continue;
        EXPECT_EQ(pk.locate_point(x, y, 7), off > 0 ? 0 : 1) << what << " off " << off;
      }
    }
}

namespace {
// A plane of k x k holes 900 units wide at a pitch of 1000, round and square by turns: its hole
// index keeps the holes over each cell's centre lines in that cell's list, about k of them in the
// biggest cells.
pkPOLY* hole_grid(int k) {
  lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 1000 * (k + 1), 1000 * (k + 1)));
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j)
      g->add_hole((i + j) % 2 ? shapes::rect(1000 * i - 450, 1000 * j - 450, 1000 * i + 450, 1000 * j + 450, true)
                              : shapes::circle(1000 * i, 1000 * j, 450, true));
  auto* pk = new pkPOLY(g);
  pk->prepare();
  return pk;
}

// Points in the plane, between the holes, inside them and on and beside their left sides and tops.
std::vector<dPOINT> grid_points(int k, int random) {
  std::vector<dPOINT> points;
  for (int i = 1; i <= k; i += 3)
    for (int j = 1; j <= k; j += 3)
      for (double dx : {-451.0, -450.5, -450.0, -449.6, 0.0, 500.0})
        for (double dy : {0.0, 449.5, 450.0, 450.7}) points.push_back({1000.0 * i + dx, 1000.0 * j + dy});
  std::mt19937 rng(k);
  std::uniform_real_distribution<double> p(-10, 1000 * (k + 1) + 10);
  for (int n = 0; n < random; ++n) points.push_back({p(rng), p(rng)});
  return points;
}
}  // namespace

// Long hole lists are walked through a side index once they have been walked often: every walk
// answers as it does over a freshly laid index (laid again by a move of no distance), which walks
// every list entry by entry.
TEST(PointLocation, LongHoleListsAnswerAsWalkedEntryByEntry) {
  std::unique_ptr<pkPOLY> warm(hole_grid(31)), fresh(hole_grid(31));
  const std::vector<dPOINT> points = grid_points(31, 300);
  for (int pass = 0; pass < 2; ++pass)
    for (const dPOINT& p : points) warm->winding_at(p.x, p.y);
  struct ANSWER {
    int on, tie, touch, touches, rows;
  };
  auto ask = [](const pkPOLY& pk, const dPOINT& p) {
    ANSWER a{};
    a.on = pk.locate_point(p.x, p.y, 77);
    a.tie = pk.winding_at(std::round(p.x), std::round(p.y));
    a.touch = pk.winding_and_touches_at(p.x, p.y);
    a.touches = location_touches;
    a.rows = pk.row_winding_at(std::round(p.x), std::round(p.y));
    return a;
  };
  int on = 0, touched = 0;
  int64_t walked = 0, indexed = 0;
  for (const bool coarse : {false, true}) {
    std::optional<POINT_TOLERANCE_SCOPE> scope;
    if (coarse) scope.emplace(false);
    for (const dPOINT& p : points) {
      fresh->translate({0, 0});
      location_holes_examined = 0;
      const ANSWER want = ask(*fresh, p);
      walked += location_holes_examined;
      location_holes_examined = 0;
      const ANSWER have = ask(*warm, p);
      indexed += location_holes_examined;
      on += want.on == 77;
      touched += want.touches > 0;
      EXPECT_EQ(have.on, want.on) << p.x << ", " << p.y;
      EXPECT_EQ(have.tie, want.tie) << p.x << ", " << p.y;
      EXPECT_EQ(have.touch, want.touch) << p.x << ", " << p.y;
      EXPECT_EQ(have.touches, want.touches) << p.x << ", " << p.y;
      EXPECT_EQ(have.rows, want.rows) << p.x << ", " << p.y;
    }
  }
  EXPECT_GT(on, 100);
  EXPECT_GT(touched, 100);
  EXPECT_LT(indexed * 2, walked);
}

// A point query looks at the holes around the point, not at every hole of the big cells' lists
// (about four times the square root of their number): four times the holes, hardly more looked at.
TEST(PointLocation, HolesLookedAtGrowAsTheDepthOfThePlane) {
  auto per_query = [](int k) {
    std::unique_ptr<pkPOLY> pk(hole_grid(k));
    const std::vector<dPOINT> points = grid_points(k, 2000);
    for (const dPOINT& p : points) pk->locate_point(p.x, p.y, 1);
    location_holes_examined = 0;
    for (const dPOINT& p : points) pk->locate_point(p.x, p.y, 1);
    return static_cast<double>(location_holes_examined) / static_cast<double>(points.size());
  };
  const double small = per_query(20), big = per_query(40);
  std::printf("holes looked at per query: %.1f at 400 holes, %.1f at 1600\n", small, big);
  EXPECT_LT(big, 1.3 * small);
  EXPECT_LT(big, 40);
}
