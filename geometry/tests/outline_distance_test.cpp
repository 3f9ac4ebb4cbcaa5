#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "geometry/distance.h"
#include "geometry/outline_distance.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shapes.h"

namespace {

lSEG arc_record(int32_t cx, int32_t cy, int32_t r, double a0, double a1) {
  lSEG a;
  a.flags = SEG_ARC | (a1 > a0 ? SEG_CCW : 0);
  a.cx = cx;
  a.cy = cy;
  a.set_pair({round_i32(cx + r * std::cos(a0)), round_i32(cy + r * std::sin(a0)), round_i32(cx + r * std::cos(a1)),
              round_i32(cy + r * std::sin(a1))});
  a.to_relative();
  a.complete_arc();
  return a;
}

std::vector<dPOINT> samples(const lSEG& s, int n) {
  std::vector<dPOINT> v;
  for (int k = 0; k <= n; ++k) {
    dPOINT q;
    s.point_at(q, double(k) / n);
    v.push_back(q);
  }
  return v;
}

// Minimum distance between two chains of points (segments between consecutive samples).
double chain_distance(const std::vector<dPOINT>& a, const std::vector<dPOINT>& b) {
  auto seg_point = [](const dPOINT& p, const dPOINT& u, const dPOINT& v) {
    const double dx = v.x - u.x, dy = v.y - u.y, l2 = dx * dx + dy * dy;
    const double t = l2 == 0 ? 0 : std::clamp(((p.x - u.x) * dx + (p.y - u.y) * dy) / l2, 0.0, 1.0);
    return std::hypot(p.x - u.x - t * dx, p.y - u.y - t * dy);
  };
  auto side = [](const dPOINT& p, const dPOINT& u, const dPOINT& v) {
    const double c = (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x);
    return (c > 0) - (c < 0);
  };
  double best = INFINITY;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j + 1 < b.size(); ++j) {
      best = std::min(best, seg_point(a[i], b[j], b[j + 1]));
      if (i + 1 < a.size() && side(a[i], b[j], b[j + 1]) * side(a[i + 1], b[j], b[j + 1]) < 0 &&
          side(b[j], a[i], a[i + 1]) * side(b[j + 1], a[i], a[i + 1]) < 0)
        return 0;
    }
  for (size_t j = 0; j < b.size(); ++j)
    for (size_t i = 0; i + 1 < a.size(); ++i) best = std::min(best, seg_point(b[j], a[i], a[i + 1]));
  return best;
}

std::vector<dPOINT> closed_chain(const shapes::FLAT& f) {
  std::vector<dPOINT> v;
  for (size_t k = 0; k < f.x.size(); ++k) v.push_back({f.x[k], f.y[k]});
  v.push_back(v.front());
  return v;
}
}  // namespace

TEST(OutlineDistance, SegmentRecordsAgainstDenseSampling) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> c(-2000, 2000), rad(100, 1500);
  std::uniform_real_distribution<double> ang(0, 2 * M_PI), span(0.05, 1.5);
  for (int k = 0; k < 250; ++k) {
    lSEG s[2];
    for (lSEG& x : s) {
      if (rng() % 3 == 0) x = lSEG::line(c(rng), c(rng), c(rng), c(rng));
      else {
        const double a0 = ang(rng);
        x = arc_record(c(rng), c(rng), rad(rng), a0, a0 + (rng() % 2 ? 1 : -1) * span(rng));
      }
    }
    const int32_t d = segment_distance(s[0], s[1]);
    const double want = chain_distance(samples(s[0], 300), samples(s[1], 300));
    EXPECT_LE(std::fabs(d - want), 1.0) << k << " arcs " << s[0].is_arc() << s[1].is_arc();
    // The pair is a point of each record, as far apart as the distance says.
    const POINT_PAIR p = closest_pair;
    EXPECT_LE(std::fabs(std::hypot(double(p.x2) - p.x1, double(p.y2) - p.y1) - d), 1.5) << k;
    // (An arc's end radii may differ from its radius by a unit.)
    EXPECT_LE(chain_distance({{double(p.x1), double(p.y1)}}, samples(s[0], 2000)), 2.0) << k;
    EXPECT_LE(chain_distance({{double(p.x2), double(p.y2)}}, samples(s[1], 2000)), 2.0) << k;
  }
}

TEST(OutlineDistance, ArcsFacingAlongTheirCentreLineAndOtherFixedCases) {
  // Rounded centre distance exceeds the radii by 10; the pair lies on the centre line.
  const lSEG a = arc_record(0, 0, 100, -M_PI / 4, M_PI / 4);
  const lSEG b = arc_record(210, 0, 100, 3 * M_PI / 4, 5 * M_PI / 4);
  EXPECT_EQ(segment_distance(a, b), 10);
  EXPECT_EQ(closest_pair, (POINT_PAIR{100, 0, 110, 0}));
  // Concentric arcs whose sweeps overlap: the difference of the radii.
  EXPECT_EQ(segment_distance(arc_record(0, 0, 100, 0, 1), arc_record(0, 0, 130, 0.5, 1.5)), 30);
  // Only the second arc's end comes near the first arc's middle.
  EXPECT_EQ(
      segment_distance(arc_record(0, 0, 1000, 0.2, 1.4), arc_record(707 + 10 + 500, 707 + 10, 500, M_PI, M_PI + 1)),
      segment_distance(arc_record(707 + 10 + 500, 707 + 10, 500, M_PI, M_PI + 1), arc_record(0, 0, 1000, 0.2, 1.4)));
  // A line and an arc lying wholly beyond the line's end.
  const lSEG line = lSEG::line(0, 0, 100, 0);
  const lSEG far = arc_record(300, 0, 50, M_PI / 2, 3 * M_PI / 2);
  EXPECT_EQ(segment_distance(line, far), 150);
  EXPECT_EQ(closest_pair, (POINT_PAIR{100, 0, 250, 0}));
  // An arc above the middle of a line, bulging towards it.
  EXPECT_EQ(segment_distance(line, arc_record(50, 200, 150, -M_PI / 2 - 0.3, -M_PI / 2 + 0.3)), 50);
}

TEST(OutlineDistance, OutlinesAgainstDenseSampling) {
  std::mt19937 rng(17);
  for (int k = 0; k < 12; ++k) {
    lPOLY* a = shapes::gear(0, 0, 5 + k % 4, 300, 900, rng);
    lPOLY* b = shapes::gear(1000 + 100 * k, 300 - 60 * k, 4 + k % 3, 200, 700, rng);
    const pkPOLY_PG ia = geometry_test::outline_item(a), ib = geometry_test::outline_item(b);
    const uint32_t d = distance_to(ia, ib);
    const double want =
        chain_distance(closed_chain(shapes::flatten(*a, 0.01)), closed_chain(shapes::flatten(*b, 0.01)));
    EXPECT_LE(std::fabs(double(d) - want), 1.0) << k;
    for (int q = 0; q < 20; ++q) {
      const int32_t x = int32_t(rng() % 3000) - 1000, y = int32_t(rng() % 3000) - 1500;
      EXPECT_LE(std::fabs(double(distance_to_point(ia, x, y)) - shapes::outline_distance(*a, x, y)), 1.0);
      EXPECT_EQ(distance_to_point(ia, x, y), distance_to_point_all(*a, x, y));
    }
    pkPOLY_PG(ia).free_owned();
    pkPOLY_PG(ib).free_owned();
  }
}

TEST(OutlineDistance, GroupsMeasureBoundariesOnly) {
  pkPOLY ring(shapes::group(shapes::rect(0, 0, 1000, 1000), {shapes::rect(400, 400, 600, 600, true)}));
  pkPOLY inner(shapes::group(shapes::rect(450, 450, 550, 500)));
  pkPOLY beside(shapes::group(shapes::rect(1000, 0, 1200, 100)));
  pkPOLY across(shapes::group(shapes::rect(900, 900, 1100, 1100)));
  for (pkPOLY* p : {&ring, &inner, &beside, &across}) p->prepare();
  EXPECT_EQ(distance_to(ring, inner), 50u);            // inside the hole, 50 from its edges
  EXPECT_EQ(distance_to(ring, beside), 0u);            // touching
  EXPECT_EQ(distance_to(ring, across), 0u);            // crossing
  EXPECT_EQ(distance_to_point(ring, 500, 500), 100u);  // inside the hole
  EXPECT_EQ(distance_to_point(ring, 100, 500), 100u);  // inside the area: to the nearest edge
  lPOINT n;
  nearest_point(ring, n, 1000, 300);
  EXPECT_EQ(n, (lPOINT{1000, 300}));  // on an edge: the point itself
  nearest_point(ring, n, 1300, 300);
  EXPECT_EQ(n, (lPOINT{1000, 300}));

  // An open polyline has no closing edge.
  lPOLY* open = shapes::from_points({{0, 0}, {100, 0}, {100, 100}}, POLY_OPEN);
  EXPECT_EQ(distance_to_point_all(*open, 0, 100), 100u);
  delete open;
}

// A bound only drops what is not below it: the same distance and pair, or none at all.
TEST(OutlineDistance, BoundedSearchAgreesWithTheFullOne) {
  std::mt19937 rng(23);
  for (int k = 0; k < 10; ++k) {
    // A gear in a frame with a window, against a gear beside it, inside the window or crossing it.
    pkPOLY frame(shapes::group(shapes::rect(-3000, -3000, 3000, 3000), {shapes::rect(-1200, -1200, 1200, 1200, true)}));
    const int32_t at[3] = {4000 + 150 * k, 0, 2200 + 60 * k};
    pkPOLY gear(shapes::group(shapes::gear(at[k % 3], 100 * (k % 4), 4 + k % 4, 200, 700, rng)));
    frame.prepare();
    gear.prepare();
    const uint32_t d = distance_to(frame, gear);
    const POINT_PAIR pair = distance_best_pair;
    for (uint32_t bound : {0u, d, d + 1, d + 700, NO_DISTANCE}) {
      const uint32_t got = distance_below(frame, gear, bound);
      if (d < bound) {
        EXPECT_EQ(got, d) << k << " " << bound;
        EXPECT_EQ(distance_best_pair, pair) << k << " " << bound;
      } else {
        EXPECT_EQ(got, NO_DISTANCE) << k << " " << bound;
        EXPECT_EQ(distance_best_pair.x1, NO_POINT) << k << " " << bound;
      }
    }
  }
}

TEST(OutlineDistance, NarrowestGapAcrossTheOutside) {
  // A U: two legs 40 wide with a slot 20 wide between them.
  lPOLY* u = shapes::from_points({{0, 0}, {100, 0}, {100, 200}, {60, 200}, {60, 50}, {40, 50}, {40, 200}, {0, 200}});
  const pkPOLY_PG iu = geometry_test::outline_item(u);
  EXPECT_EQ(narrowest_gap(iu, NO_DISTANCE), 20u);
  EXPECT_EQ(narrowest_gap(iu, 20), NO_DISTANCE);
  pkPOLY_PG(iu).free_owned();
  lPOLY* sq = shapes::rect(0, 0, 100, 100);
  const pkPOLY_PG is = geometry_test::outline_item(sq);
  EXPECT_EQ(narrowest_gap(is, NO_DISTANCE), NO_DISTANCE);
  pkPOLY_PG(is).free_owned();
}

TEST(OutlineDistance, InscribedCircles) {
  CIRCLE c;
  lPOLY* r = shapes::rect(0, 0, 100, 40);
  maximum_inscribed_circle(c, *r);
  EXPECT_EQ(c.x, 50);
  EXPECT_EQ(c.y, 20);
  EXPECT_EQ(c.r, 20.0);
  delete r;
  // A right triangle with legs 3000 and 4000 has an inscribed circle of radius 1000 at (1000, 1000).
  lPOLY* t = shapes::from_points({{0, 0}, {4000, 0}, {0, 3000}});
  maximum_inscribed_circle(c, *t);
  EXPECT_NEAR(c.r, 1000, 2);
  EXPECT_NEAR(c.x, 1000, 4);
  EXPECT_NEAR(c.y, 1000, 4);
  delete t;
  // A group with a hole: the circle avoids it.
  lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 1000, 1000), {shapes::rect(0, 0, 1, 1)});
  g->polygons->next->translate({400, 400});
  maximum_inscribed_circle(c, *g);
  EXPECT_GT(c.r, 300);
  delete g;
}

namespace {
// A plane of k x k clearances 900 units wide at a pitch of 1000, round and square by turns: its hole
// index keeps the holes over each cell's centre lines in that cell's list, about k of them in the
// biggest cells.
std::unique_ptr<pkPOLY> clearance_plane(int k) {
  lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 1000 * (k + 1), 1000 * (k + 1)));
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j)
      g->add_hole((i + j) % 2 ? shapes::rect(1000 * i - 450, 1000 * j - 450, 1000 * i + 450, 1000 * j + 450, true)
                              : shapes::circle(1000 * i, 1000 * j, 450, true));
  auto pk = std::make_unique<pkPOLY>(g);
  pk->prepare();
  return pk;
}

// Random points over the plane and a little beyond, and points half way between two holes and
// between four, which lie as far from several holes at once.
std::vector<lPOINT> plane_points(int k, int random) {
  std::vector<lPOINT> points;
  for (int i = 1; i <= k; i += 2)
    for (int j = 1; j <= k; j += 2)
      points.insert(points.end(), {{1000 * i + 500, 1000 * j}, {1000 * i + 500, 1000 * j + 500}});
  std::mt19937 rng(static_cast<uint32_t>(k));
  std::uniform_int_distribution<int32_t> c(-2000, 1000 * (k + 1) + 2000);
  for (int n = 0; n < random; ++n) points.push_back({c(rng), c(rng)});
  return points;
}
}  // namespace

// A plane's long hole lists are searched through their side index once walked often: the distance
// and the nearest point are those of a freshly laid index (laid again by a move of no distance),
// which walks every list entry by entry, ties between holes as far away included.
TEST(OutlineDistance, PointDistanceInAPlaneAnswersAsTheListsWalkedOneByOne) {
  std::unique_ptr<pkPOLY> warm = clearance_plane(31), fresh = clearance_plane(31);
  const std::vector<lPOINT> points = plane_points(31, 600);
  for (int pass = 0; pass < 2; ++pass)
    for (const lPOINT& p : points) distance_to_point(*warm, p.x, p.y);
  int64_t walked = 0, indexed = 0;
  for (const lPOINT& p : points) {
    fresh->translate({0, 0});
    lPOINT want_at, have_at;
    distance_holes_examined = 0;
    const uint32_t want = distance_to_point(*fresh, p.x, p.y);
    nearest_point(*fresh, want_at, p.x, p.y);
    walked += distance_holes_examined;
    distance_holes_examined = 0;
    const uint32_t have = distance_to_point(*warm, p.x, p.y);
    nearest_point(*warm, have_at, p.x, p.y);
    indexed += distance_holes_examined;
    EXPECT_EQ(have, want) << p.x << ", " << p.y;
    EXPECT_EQ(have_at, want_at) << p.x << ", " << p.y;
  }
  EXPECT_LT(indexed * 2, walked);
}

// A distance from a point looks at the holes around it, not at every hole of the big cells' lists
// (some four times the square root of their number): four times the holes, hardly more looked at.
TEST(OutlineDistance, HolesLookedAtFromAPointGrowAsTheDepthOfThePlane) {
  auto per_query = [](int k) {
    std::unique_ptr<pkPOLY> pk = clearance_plane(k);
    const std::vector<lPOINT> points = plane_points(k, 2000);
    for (const lPOINT& p : points) distance_to_point(*pk, p.x, p.y);
    distance_holes_examined = 0;
    for (const lPOINT& p : points) distance_to_point(*pk, p.x, p.y);
    return static_cast<double>(distance_holes_examined) / static_cast<double>(points.size());
  };
  const double small = per_query(20), big = per_query(40);
  std::printf("holes looked at per distance: %.1f at 400 holes, %.1f at 1600\n", small, big);
  EXPECT_LT(big, 1.3 * small);
  EXPECT_LT(big, 40);
}
