#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/boolean_engine.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/poly_text.h"
#include "geometry/scan_crossings.h"
#include "geometry/seg_intersect.h"
#include "geometry/tests/shapes.h"

namespace {
lSEG arc_record(int32_t cx, int32_t cy, int32_t r, lPOINT s, lPOINT e, bool ccw) {
  lSEG a;
  a.flags = SEG_ARC | (ccw ? SEG_CCW : 0);
  a.cx = cx;
  a.cy = cy;
  a.r = r;
  a.set_pair({s.x, s.y, e.x, e.y});
  a.to_relative();
  a.complete_arc();
  return a;
}

// Distance from a point to the true curve of a record, in doubles.
double curve_distance(const lSEG& s, double px, double py) {
  if (!s.is_arc()) {
    const double dx = double(s.x2) - s.x1, dy = double(s.y2) - s.y1, l2 = dx * dx + dy * dy;
    const double t = l2 == 0 ? 0 : std::clamp(((px - s.x1) * dx + (py - s.y1) * dy) / l2, 0.0, 1.0);
    return std::hypot(px - s.x1 - t * dx, py - s.y1 - t * dy);
  }
  lSEG n = s;
  n.normalize_direction();
  double best = INFINITY;
  for (int k = 0; k <= 2000; ++k) {
    dPOINT q;
    n.clockwise_point_at(q, k / 2000.0, true);
    best = std::min(best, std::hypot(q.x - px, q.y - py));
  }
  return best;
}

bool none(const lPOINT& p) { return p.x == NO_POINT; }

// Chords of a record, dense for arcs.
std::vector<dPOINT> chords(const lSEG& s) {
  std::vector<dPOINT> v;
  if (!s.is_arc()) return {{double(s.x1), double(s.y1)}, {double(s.x2), double(s.y2)}};
  lSEG n = s;
  n.normalize_direction();
  for (int k = 0; k <= 100; ++k) {
    dPOINT q;
    n.clockwise_point_at(q, k / 100.0, true);
    v.push_back(q);
  }
  return v;
}

// The true curves cross at a steep angle more than 3 units from every end.
bool clear_crossing(const lSEG& a, const lSEG& b) {
  const auto ca = chords(a), cb = chords(b);
  for (size_t i = 0; i + 1 < ca.size(); ++i)
    for (size_t j = 0; j + 1 < cb.size(); ++j) {
      const double ux = ca[i + 1].x - ca[i].x, uy = ca[i + 1].y - ca[i].y;
      const double vx = cb[j + 1].x - cb[j].x, vy = cb[j + 1].y - cb[j].y;
      const double den = ux * vy - uy * vx;
      if (den == 0) continue;
      const double wx = cb[j].x - ca[i].x, wy = cb[j].y - ca[i].y;
      const double t = (wx * vy - wy * vx) / den, u = (wx * uy - wy * ux) / den;
      if (t < 0 || t > 1 || u < 0 || u > 1) continue;
      const double px = ca[i].x + t * ux, py = ca[i].y + t * uy;
      const double sine = std::fabs(den) / (std::hypot(ux, uy) * std::hypot(vx, vy));
      bool far = sine > 0.2;
      for (const dPOINT& e : {ca.front(), ca.back(), cb.front(), cb.back()})
        if (std::hypot(e.x - px, e.y - py) < 3) far = false;
      if (far) return true;
    }
  return false;
}
}  // namespace

TEST(SegmentIntersection, LinesTouchingCrossingAndCollinear) {
  lPOINT p;
  intersect_two_lines(p, {0, 0, 10, 10}, {0, 10, 10, 0});
  EXPECT_EQ(p, (lPOINT{5, 5}));
  intersect_two_lines(p, {0, 0, 10, 0}, {10, 0, 20, 30});
  EXPECT_EQ(p, (lPOINT{10, 0}));
  intersect_two_lines(p, {0, 0, 10, 0}, {5, 0, 20, 0});
  EXPECT_TRUE(none(p));
  intersect_carrier_lines(p, {0, 0, 10, 0}, {5, 0, 20, 0});
  EXPECT_EQ(p, (lPOINT{0, 0}));
  intersect_carrier_lines(p, {0, 0, 10, 0}, {5, 3, 20, 3});
  EXPECT_TRUE(none(p));
  intersect_two_lines(p, {0, 0, 10, 0}, {10, 1, 20, 1});
  EXPECT_TRUE(none(p));

  dPOINT d;
  segment_crossing(d, {0, 0, 10, 0}, {10, 0, 10, 10});
  EXPECT_EQ(d.x, 10.0);
  EXPECT_EQ(d.y, 0.0);
  segment_crossing(d, {0, 0, 10, 0}, {0, 5, 10, 5});
  EXPECT_TRUE(d.is_none());
}

TEST(SegmentIntersection, NearEndsAndArcs) {
  // The line's end lies 0.125 outside the circle: recorded as a near end, the single result.
  const lSEG arc = arc_record(0, 0, 100, {100, 0}, {0, 100}, true);
  POINT_PAIR out;
  intersect_segments(out, arc, lSEG::line(200, 5, 100, 5));
  EXPECT_EQ(out.p1(), (lPOINT{100, 5}));
  EXPECT_TRUE(none(out.p2()));

  // Concentric arcs of one radius: the ends of their overlap; apart or of other radius: nothing.
  const lSEG quarter = arc_record(0, 0, 1000, {1000, 0}, {0, 1000}, true);
  const lSEG right_half = arc_record(0, 0, 1000, {0, -1000}, {600, 800}, true);
  intersect_segments(out, quarter, right_half);
  EXPECT_EQ(compare_point_pairs_unordered(out, {1000, 0, 600, 800}), 0);
  intersect_segments(out, quarter, arc_record(0, 0, 1000, {-1000, 0}, {0, -1000}, true));
  EXPECT_TRUE(none(out.p1()));
  intersect_segments(out, quarter, arc_record(0, 0, 1002, {1002, 0}, {0, 1002}, true));
  EXPECT_TRUE(none(out.p1()));

  // Two arcs sharing an end whose circles meet again outside the sweeps: the shared end alone.
  const lSEG a = arc_record(0, 0, 100, {100, 0}, {0, 100}, true);
  const lSEG b = arc_record(100, 100, 100, {0, 100}, {100, 0}, false);
  intersect_segments(out, a, b);
  EXPECT_EQ(out.p1(), (lPOINT{0, 100}));
  EXPECT_TRUE(none(out.p2()) || out.p2() == (lPOINT{100, 0}));

  // A line running into an arc's start that the arc leaves almost straight back along it: the arc
  // crosses the line again 20 units before the shared end, and both meetings are found.
  const lSEG tip = arc_record(24187, 6458, 2901, {23865, 3575}, {21287, 6371}, false);
  intersect_segments(out, tip, lSEG::line(4761, 5707, 23865, 3575));
  EXPECT_EQ(compare_point_pairs_unordered(out, {23845, 3577, 23865, 3575}), 0) << out.x1 << "," << out.y1;

  // End vectors of lengths 99.50 and 100.50 both round to 100: not uneven.
  ARC_RADII r;
  lSEG uneven;
  uneven.flags = SEG_ARC;
  uneven.set_pair({10, 99, 100, 10});
  r.set(uneven);
  EXPECT_EQ(r.rounded_start, 100);
  EXPECT_EQ(r.rounded_end, 100);
  EXPECT_FALSE(r.uneven);

  NEAR_ENDS n(1.0);
  n.end[0] = {1, 1};
  n.end[1] = {2, 2};
  n.dist[0] = 0.15;
  n.dist[1] = 0.05;
  n.count = 2;
  EXPECT_TRUE(n.order_by_distance());
  EXPECT_EQ(n.end[0], (lPOINT{2, 2}));
  n.dist[0] = n.dist[1] = 0.1;
  n.order_by_distance();
  EXPECT_EQ(n.end[0], (lPOINT{2, 2}));
}

TEST(SegmentIntersection, SnappingLineRecords) {
  const struct {
    POINT_PAIR a, b;
    int points;
    lPOINT first;
  } cases[] = {
      {{0, 0, 100, 100}, {0, 100, 100, 0}, 1, {50, 50}},     // an interior crossing
      {{0, 0, 100, 20}, {100, 20, 150, -40}, 1, {100, 20}},  // a shared end
      {{0, 0, 100, 20}, {51, 10, 60, -50}, 1, {51, 10}},     // an end 0.2 from the other line
      {{0, 0, 100, 20}, {52, 10, 60, -50}, 0, {}},           // 0.39 away: no point
      {{0, 0, 100, 0}, {50, 0, 200, 0}, 2, {50, 0}},         // collinear overlap
      {{0, 0, 100, 0}, {0, 2, 100, 2}, 0, {}},               // parallel, 2 apart
  };
  for (const auto& c : cases) {
    const dSEG r = intersect_lines(c.a, c.b);
    const int n = r.x1 == INFINITY ? 0 : r.x2 == INFINITY ? 1 : 2;
    EXPECT_EQ(n, c.points) << c.b.x1 << "," << c.b.y1;
    if (n == 1) {
      EXPECT_EQ(result_point(r, 0), c.first);
    } else if (n == 2) {
      EXPECT_TRUE(result_point(r, 0) == c.first || result_point(r, 1) == c.first);
    }
  }

  // A line 0.31 outside an arc, the foot inside the sweep and the line's box: the foot.
  const lSEG arc = arc_record(0, 0, 1000, {1000, 0}, {0, 1000}, true);
  const dSEG r = intersect_line_arc({4, 1082, 484, 882}, arc);
  ASSERT_NE(r.x1, INFINITY);
  EXPECT_EQ(r.x2, INFINITY);
  EXPECT_TRUE(points_within(1, 385, 923, result_point(r, 0)));
}

TEST(SegmentIntersection, RandomLinesAndArcsMeetOnBothCurves) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int32_t> c(-3000, 3000), rad(200, 2500);
  std::uniform_real_distribution<double> ang(0, 2 * M_PI);
  int found = 0;
  for (int k = 0; k < 3000; ++k) {
    lSEG a, b;
    for (lSEG* s : {&a, &b}) {
      if (rng() % 2) {
        *s = lSEG::line(c(rng), c(rng), c(rng), c(rng));
      } else {
        // A polygon arc: within one quadrant of its circle.
        const int32_t r = rad(rng), cx = c(rng), cy = c(rng);
        const double q = (rng() % 4) * M_PI / 2, a0 = q + ang(rng) / 4, a1 = q + ang(rng) / 4;
        if (std::fabs(a1 - a0) < 0.05) {
          *s = lSEG::line(cx, cy, cx + r, cy);
          continue;
        }
        *s = arc_record(cx, cy, r, lPOINT(cx + r * std::cos(a0), cy + r * std::sin(a0)),
                        lPOINT(cx + r * std::cos(a1), cy + r * std::sin(a1)), a1 > a0);
      }
    }
    const dSEG r = intersect_seg_records(a, b);
    for (int w = 0; w < 2; ++w) {
      const lPOINT p = result_point(r, w);
      if (none(p)) continue;
      ++found;
      EXPECT_LE(curve_distance(a, p.x, p.y), 1.5) << k;
      EXPECT_LE(curve_distance(b, p.x, p.y), 1.5) << k;
    }
    // A transversal crossing of the true curves away from every end must be found.
    if (!has_point(r) && clear_crossing(a, b)) ADD_FAILURE() << "missed crossing " << k;
    POINT_PAIR q;
    intersect_segments(q, a, b);
    for (const lPOINT& p : {q.p1(), q.p2()}) {
      if (none(p)) continue;
      EXPECT_LE(curve_distance(a, p.x, p.y), 1.5) << k;
      EXPECT_LE(curve_distance(b, p.x, p.y), 1.5) << k;
    }
  }
  EXPECT_GT(found, 150);
}

TEST(ScanCrossings, EvenOnEveryRowAndVertexRules) {
  std::mt19937 rng(5);
  lPOLYGROUP* g = shapes::group(shapes::gear(0, 0, 9, 300, 900, rng),
                                {shapes::circle(0, 0, 120, true), shapes::rect(150, -60, 260, 40, true)});
  pkPOLY pk(g);
  pk.prepare();
  for (int32_t y = -905; y <= 905; ++y) {
    CListE<SCAN_CROSSING> out;
    scan_crossings(pk, out, y);
    EXPECT_EQ(out.count % 2, 0) << "row " << y;
  }

  auto xs = [](lPOLY* outline, int32_t y) {
    pkPOLY p(shapes::group(outline));
    p.prepare();
    CListE<SCAN_CROSSING> out;
    scan_crossings(p, out, y);
    std::vector<int32_t> v;
    for (auto* n = out.head; n; n = n->next) v.push_back(n->item.x);
    std::sort(v.begin(), v.end());
    return v;
  };
  // A local minimum vertex gives its x twice; a vertex the outline passes, once.
  EXPECT_EQ(xs(shapes::from_points({{0, 0}, {50, 50}, {0, 100}, {-50, 50}}), 0), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(xs(shapes::from_points({{0, 0}, {50, 50}, {0, 100}, {-50, 50}}), 50), (std::vector<int32_t>{-50, 50}));
  // A horizontal bottom edge: its two ends; a horizontal step of a descending side: its start.
  EXPECT_EQ(xs(shapes::rect(0, 0, 100, 100), 0), (std::vector<int32_t>{0, 100}));
  EXPECT_EQ(
      xs(shapes::from_points({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 60}, {-20, 60}, {-20, 20}, {0, 20}}), 60),
      (std::vector<int32_t>{0, 100}));
}

TEST(ScanCrossings, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(mul_div(5, 1, 2), 3);
  EXPECT_EQ(mul_div(-5, 1, 2), -3);
  EXPECT_EQ(mul_div(7, 1, 3), 2);
  EXPECT_EQ(mul_div(2000000000, 2000000000, 3), 1333333333333333333);
  EXPECT_EQ(x_at_y({0, 0, 3, 2}, 1).x, 2);  // 1.5 rounds away from zero
  EXPECT_EQ(x_at_y({0, 0, -3, 2}, 1).x, -2);
}

TEST(ScanCrossings, JoinAtASharedCorner) {
  lPOLY* a = shapes::rect(0, 0, 10, 10);
  lPOLY* b = shapes::rect(10, 10, 20, 20);
  ASSERT_TRUE(join_at_shared_vertex(*a, *b));
  ASSERT_EQ(a->count, 8);
  const lPOINT want[8] = {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(a->vertex_point(2 * k), want[k]) << k;
  EXPECT_EQ(a->box, (lRECT{0, 0, 20, 20}));
  lPOLY* c = shapes::rect(100, 100, 120, 120);
  EXPECT_FALSE(join_at_shared_vertex(*a, *c));
  delete a;
  delete b;
  delete c;
}

TEST(IntersectionTests, SelfIntersectionStrictAndRelaxed) {
  const struct {
    std::vector<lPOINT> pts;
    bool strict, relaxed;
  } cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false, false},
      // A figure eight whose loops share one vertex entry twice.
      {{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}}, true, false},
      // A spike out and back along one edge.
      {{{0, 0}, {10, 0}, {10, 5}, {15, 5}, {10, 5}, {10, 10}, {0, 10}}, true, true},
      // A bow tie.
      {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true, true},
  };
  for (const auto& c : cases) {
    lPOLY* p = shapes::from_points(c.pts);
    EXPECT_EQ(is_self_intersecting(*p, false), c.strict) << c.pts.size();
    EXPECT_EQ(is_self_intersecting(*p, true), c.relaxed) << c.pts.size();
    delete p;
  }
}

// Outlines that go round the same edges many times (a region of a hostile file): arcs lying on each
// other meet only at the ends they share, so the relaxed rule lets them be; a line traced twice always
// breaks it. Every copy of an edge answers as the first, whatever the number of copies.
TEST(IntersectionTests, OutlinesTracedManyTimes) {
  const int32_t r = 1000;
  auto circles = [&](int turns) {
    std::vector<int32_t> w;
    const lPOINT starts[4] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
    for (int t = 0; t < turns; ++t)
      for (const lPOINT& s : starts) w.insert(w.end(), {NO_POINT, 0, 0, r, 3, s.x, s.y});
    return w;
  };
  auto squares = [&](int turns) {
    std::vector<int32_t> w;
    for (int t = 0; t < turns; ++t) w.insert(w.end(), {0, 0, r, 0, r, r, 0, r});
    return w;
  };
  auto spike_and_circles = [&](int turns) {
    std::vector<int32_t> w = {r, 0, -2 * r, 0};
    const std::vector<int32_t> c = circles(turns);
    w.insert(w.end(), c.begin(), c.end());
    return w;
  };
  const struct {
    const char* what;
    std::vector<int32_t> (*words)(int);
    bool once_strict, once_relaxed, again_strict, again_relaxed;
  } cases[] = {
      {"a circle", nullptr, false, false, true, false},
      {"a square", nullptr, false, false, true, true},
      {"a spike into circles", nullptr, true, true, true, true},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    for (const int turns : {1, 2, 3, 4000}) {
      SCOPED_TRACE(std::string(cases[c].what) + " " + std::to_string(turns));
      const std::vector<int32_t> w = c == 0 ? circles(turns) : c == 1 ? squares(turns) : spike_and_circles(turns);
      const std::unique_ptr<lPOLY> p(shapes::from_words(w));
      const bool once = turns == 1;
      EXPECT_EQ(is_self_intersecting(*p, true), once ? cases[c].once_relaxed : cases[c].again_relaxed);
      EXPECT_EQ(is_self_intersecting(*p, false), once ? cases[c].once_strict : cases[c].again_strict);
      // The relaxed answer is cached; the strict one must not be taken from it.
      EXPECT_EQ(is_self_intersecting(*p, true), once ? cases[c].once_relaxed : cases[c].again_relaxed);
    }
  }
  // A group of identical circles: they lie on each other without crossing.
  for (const int copies : {2, 3, 4000}) {
    const std::unique_ptr<lPOLYGROUP> g(new lPOLYGROUP());
    lPOLY** tail = &g->polygons;
    for (int k = 0; k < copies; ++k, tail = &(*tail)->next) *tail = shapes::from_words(circles(1));
    EXPECT_FALSE(is_self_intersecting(*g, true)) << copies;
    EXPECT_TRUE(is_self_intersecting(*g, false)) << copies;
  }
}

// A bound on the pairs tested refuses an outline whose edges all lie in each other's boxes: a line
// through circles of one centre, each joined to the next.
TEST(IntersectionTests, APairLimitRefusesNestedEdges) {
  std::vector<int32_t> w;
  for (int32_t r = 2000; r > 1000; r -= 2) {
    const lPOINT starts[4] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
    for (const lPOINT& s : starts) w.insert(w.end(), {NO_POINT, 0, 0, r, 3, s.x, s.y});
    w.insert(w.end(), {r, 0});
  }
  const std::unique_ptr<lPOLY> p(shapes::from_words(w, POLY_OPEN));
  {
    const SELF_TEST_LIMIT_SCOPE limit(1000);
    EXPECT_THROW(is_self_intersecting(*p, true), SELF_TEST_LIMIT);
  }
  EXPECT_EQ(self_test_pair_limit, 0u);
  EXPECT_FALSE(is_self_intersecting(*p, true)) << "no answer was kept from the refused test";
}

namespace {
struct PAIR_SHORTCUTS_SCOPE {
  explicit PAIR_SHORTCUTS_SCOPE(bool on) : saved(pair_shortcuts) { pair_shortcuts = on; }
  ~PAIR_SHORTCUTS_SCOPE() { pair_shortcuts = saved; }
  bool saved;
};

// The self-tests of a fresh outline of the words (no marks from an earlier test), strict and
// relaxed, with the point each found.
std::string self_test_answers(const std::vector<int32_t>& words, bool shortcuts) {
  const PAIR_SHORTCUTS_SCOPE scope(shortcuts);
  std::string out;
  for (const bool relaxed : {false, true}) {
    const std::unique_ptr<lPOLY> p(shapes::from_words(words));
    const bool hit = is_self_intersecting(*p, relaxed);
    out += hit ? "hit " + std::to_string(last_intersection_point.x) + "," + std::to_string(last_intersection_point.y)
               : std::string("none");
    out += relaxed ? "" : " / ";
  }
  return out;
}

lPOINT on_circle(int32_t cx, int32_t cy, int32_t r, double a) {
  return {static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
          static_cast<int32_t>(std::lround(cy + r * std::sin(a)))};
}
}  // namespace

// The pairs settled without the intersection (an arc and the edge after it meeting at their vertex
// only, edges lying apart) and the pairs answered from earlier tests answer as the intersection
// does: the same answers and the same points, strict and relaxed, on outlines made to sit at the
// limits of those rules (lines leaving an arc at every angle, ends within a few units of the other
// edge, arcs of one circle that reach over each other, gears of arcs and radial lines).
TEST(IntersectionTests, SettledPairsAnswerAsTheIntersection) {
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int cases = 0, hits = 0;
  uint64_t full_with = 0, full_without = 0;
  auto compare = [&](const std::vector<int32_t>& w) {
    uint64_t before = pair_intersections;
    const std::string with = self_test_answers(w, true);
    full_with += pair_intersections - before;
    before = pair_intersections;
    const std::string without = self_test_answers(w, false);
    full_without += pair_intersections - before;
    ASSERT_EQ(with, without) << write_polygon_text(*std::unique_ptr<lPOLY>(shapes::from_words(w)), "outline");
    ++cases;
    if (with.find("hit") != std::string::npos) ++hits;
  };
  for (int k = 0; k < 3000; ++k) {
    const int32_t r =
        k % 3 == 0 ? 20 + static_cast<int32_t>(unit(rng) * 40) : 20 + static_cast<int32_t>(unit(rng) * 5000);
    const int q = static_cast<int>(unit(rng) * 4);
    const double a0 = (q + 0.02 + 0.5 * unit(rng)) * M_PI / 2, a1 = a0 + (0.02 + 0.45 * unit(rng)) * M_PI / 2;
    const bool ccw = unit(rng) < 0.5;
    const lPOINT s = on_circle(0, 0, r, ccw ? a0 : a1), e = on_circle(0, 0, r, ccw ? a1 : a0);
    // The line leaves the arc's end at a random angle, at a random length; some ends are placed a
    // few units off the arc or the circle, where the near ends of the intersection reach.
    const double turn = unit(rng) * 2 * M_PI, len = (k % 5 == 0 ? 2 + unit(rng) * 8 : unit(rng) * 3 * r);
    lPOINT p{static_cast<int32_t>(std::lround(e.x + len * std::cos(turn))),
             static_cast<int32_t>(std::lround(e.y + len * std::sin(turn)))};
    if (k % 7 == 0) {
      const double b = std::atan2(double(p.y), double(p.x));
      const double rr = r + (unit(rng) * 10 - 5);
      p = {static_cast<int32_t>(std::lround(rr * std::cos(b))), static_cast<int32_t>(std::lround(rr * std::sin(b)))};
    }
    if (p == e || p == s) continue;
    compare({NO_POINT, 0, 0, r, ccw ? 3 : 1, s.x, s.y, e.x, e.y, p.x, p.y});
    // Two arcs of one circle meeting at e, the second one going on or turning back over the first.
    const bool back = unit(rng) < 0.3;
    const double a2 =
        ccw != back ? a1 + (0.01 + 0.4 * unit(rng)) * (a1 - a0) : a1 - (0.01 + 1.5 * unit(rng)) * (a1 - a0);
    const lPOINT f = on_circle(0, 0, r, a2);
    if (f == e || f == s) continue;
    std::vector<int32_t> w = {NO_POINT, 0,   0,   r,  ccw ? 3 : 1, s.x, s.y, NO_POINT, 0, 0, r, (ccw != back) ? 3 : 1,
                              e.x,      e.y, f.x, f.y};
    compare(w);
  }
  // Gears: arcs about one centre joined by radial lines, sectors narrow enough for many boxes to
  // overlap.
  for (int k = 0; k < 40; ++k) {
    const std::unique_ptr<lPOLY> g(shapes::gear(0, 0, 20 + k * 5, 1000, 1000 + 40 * k, rng));
    compare(std::vector<int32_t>(g->points, g->points + g->used));
  }
  EXPECT_GT(hits, cases / 10);
  EXPECT_LT(hits, cases * 9 / 10);
  // The rules settle most pairs of these outlines.
  EXPECT_LT(full_with, full_without / 2) << full_with << " of " << full_without;
}

// A pour that takes in the pads on its edge one union at a time has its whole outline checked after
// each: the pairs met before are answered without the intersection, so the pairs intersected in full
// grow with the pads, not with the pads times the outline (about 4 times for twice the pads without).
TEST(IntersectionTests, AGrowingUnionIntersectsEachPairOnce) {
  // A rectangle under y = 0 and n obround pads across its upper edge: lines that leave the pads'
  // arcs along their tangents, which the intersection alone can settle.
  auto pads_on_a_pour = [](int n) {
    POLYGROUP_LIST list;
    const int32_t pitch = 10000, half = 1500, r = 1000;
    list.prepend_list(new lPOLYGROUP(shapes::rect(0, -200000, pitch * (n + 1), 0)));
    for (int k = 1; k <= n; ++k) {
      const int32_t x = k * pitch, y = 0;
      list.prepend_list(new lPOLYGROUP(shapes::from_words({x - half,
                                                           y - r,
                                                           NO_POINT,
                                                           x + half,
                                                           y,
                                                           r,
                                                           3,
                                                           x + half,
                                                           y - r,
                                                           NO_POINT,
                                                           x + half,
                                                           y,
                                                           r,
                                                           3,
                                                           x + half + r,
                                                           y,
                                                           x + half,
                                                           y + r,
                                                           NO_POINT,
                                                           x - half,
                                                           y,
                                                           r,
                                                           3,
                                                           x - half,
                                                           y + r,
                                                           NO_POINT,
                                                           x - half,
                                                           y,
                                                           r,
                                                           3,
                                                           x - half - r,
                                                           y})));
    }
    return list;
  };
  auto work = [&](int n, bool shortcuts, std::string* text) {
    const PAIR_SHORTCUTS_SCOPE scope(shortcuts);
    POLYGROUP_LIST list = pads_on_a_pour(n);
    const uint64_t before = pair_intersections;
    {
      GEOMETRY_SESSION session(nullptr, false);
      unite_overlapping_groups(list);
    }
    EXPECT_EQ(list.count(), 1);
    if (text) *text = write_polygon_text(list);
    return static_cast<double>(pair_intersections - before);
  };
  std::string with, without;
  const double at40 = work(40, true, &with), at80 = work(80, true, nullptr);
  const double old40 = work(40, false, &without), old80 = work(80, false, nullptr);
  EXPECT_EQ(with, without) << "the answer does not depend on how the pairs were settled";
  EXPECT_LT(at80, 2.5 * at40) << at40 << " -> " << at80;
  EXPECT_GT(old80, 3.5 * old40) << "every pair intersected again after each union: " << old40 << " -> " << old80;
  EXPECT_LT(at80, old80 / 4);
}

TEST(IntersectionTests, RelationContactAndDisjointness) {
  pkPOLY left(shapes::group(shapes::rect(0, 0, 10, 10)));
  pkPOLY right(shapes::group(shapes::rect(10, 0, 20, 10)));
  EXPECT_TRUE(boundaries_intersect(left, right));
  EXPECT_EQ(relation(left, right), 3);
  const int touch = contact_state(left.outer->tree, right.outer->tree);
  EXPECT_TRUE(touch == 1 || touch == 2);

  pkPOLY big(shapes::group(shapes::rect(0, 0, 100, 100)));
  pkPOLY small(shapes::group(shapes::rect(40, 40, 60, 60)));
  pkPOLY far(shapes::group(shapes::rect(200, 200, 260, 260)));
  EXPECT_EQ(relation(small, big), 1);
  EXPECT_EQ(relation(big, small), 2);
  EXPECT_EQ(relation(big, far), 0);
  EXPECT_FALSE(is_disjoint(big, small));
  EXPECT_TRUE(is_disjoint(big, far));
  EXPECT_TRUE(is_disjoint(left, right));  // they share an edge but no area

  pkPOLY c1(shapes::group(shapes::circle(0, 0, 100)));
  pkPOLY c2(shapes::group(shapes::circle(120, 160, 100)));
  c1.prepare();
  c2.prepare();
  const int tangent = contact_state(c1.outer->tree, c2.outer->tree);
  EXPECT_TRUE(tangent == 1 || tangent == 2) << tangent;
  pkPOLY c3(shapes::group(shapes::circle(50, 50, 100)));
  c3.prepare();
  EXPECT_EQ(contact_state(c1.outer->tree, c3.outer->tree), 3);
}

TEST(IntersectionTests, ArcSagittaDecidesTouchOrCross) {
  // Chord 54 on radius 45: sagitta 9, a touch; chord 60 on radius 50: sagitta 10, a crossing.
  const lSEG a45 = arc_record(0, 0, 45, {-45, 0}, {45, 0}, false);
  EXPECT_FALSE(edges_cross(a45, lSEG::line(-100, 36, 100, 36), {-27, 36}, {27, 36}));
  const lSEG a50 = arc_record(0, 0, 50, {-50, 0}, {50, 0}, false);
  EXPECT_TRUE(edges_cross(a50, lSEG::line(-100, 40, 100, 40), {-30, 40}, {30, 40}));
  // One point inside both: the arc's ends on opposite sides of the line cross it.
  EXPECT_TRUE(edges_cross(a50, lSEG::line(0, -100, 0, 100), {0, 50}, lPOINT::none()));
  EXPECT_FALSE(edges_cross(lSEG::line(0, 0, 10, 0), lSEG::line(10, 0, 10, 10), {10, 0}, lPOINT::none()));
}
