// Arc fitting checked on outlines made of chords of known circles.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/arc_fit.h"
#include "geometry/tests/outline_oracle.h"
#include "geometry/tests/shapes.h"

namespace {

using outline_oracle::PI;

// Vertices of a regular n-gon about (cx, cy), counter-clockwise from angle a0.
std::vector<lPOINT> ngon(int n, double r, double cx = 0, double cy = 0, double a0 = 0) {
  std::vector<lPOINT> v;
  for (int k = 0; k < n; ++k)
    v.emplace_back(cx + r * std::cos(a0 + 2 * PI * k / n), cy + r * std::sin(a0 + 2 * PI * k / n));
  return v;
}

struct ENTRY {
  bool arc;
  int32_t cx, cy, r;
  lPOINT v;
};

std::vector<ENTRY> entries(const lPOLY& p) {
  std::vector<ENTRY> out;
  for (int32_t i = 0;;) {
    const bool a = p.is_arc_entry(i);
    out.push_back({a, a ? p.points[i + 1] : 0, a ? p.points[i + 2] : 0, a ? p.points[i + 3] : 0, p.vertex_point(i)});
    i = p.next_index(i);
    if (i == 0) return out;
  }
}

}  // namespace

TEST(ArcFit, RegularPolygonBecomesOneCircle) {
  for (const double a0 : {0.0, 0.02}) {
    lPOLY* p = shapes::from_points(ngon(64, 10000, 500, -300, a0));
    const int32_t before = p->count;
    const int32_t removed = p->fit_arcs(20);
    EXPECT_EQ(removed, before - p->count);
    const std::vector<ENTRY> e = entries(*p);
    EXPECT_LE(e.size(), 5u) << "start angle " << a0;
    for (const ENTRY& x : e) {
      ASSERT_TRUE(x.arc);
      EXPECT_LE(std::hypot(x.cx - 500.0, x.cy + 300.0), 20.0);
      EXPECT_NEAR(x.r, 10000, 20);
    }
    // The fitted circle passes within the tolerance of every input vertex.
    for (const lPOINT& v : ngon(64, 10000, 500, -300, a0))
      EXPECT_NEAR(std::hypot(v.x - e[0].cx, v.y - e[0].cy), e[0].r, 20.0);
    delete p;
  }
}

TEST(ArcFit, MixedOutlineKeepsItsStraightRuns) {
  // A 20000 x 10000 rectangle whose top right corner is rounded (radius 2000) by eight chords.
  std::vector<lPOINT> v{{0, 0}, {20000, 0}};
  for (int k = 0; k <= 8; ++k)
    v.emplace_back(18000 + 2000 * std::cos(PI / 16 * k), 8000 + 2000 * std::sin(PI / 16 * k));
  v.push_back({0, 10000});
  lPOLY* p = shapes::from_points(v);
  EXPECT_EQ(p->fit_arcs(20), 12 - 5);
  const std::vector<ENTRY> e = entries(*p);
  ASSERT_EQ(e.size(), 5u);
  int arcs = 0;
  for (const ENTRY& x : e) {
    if (!x.arc) continue;
    ++arcs;
    EXPECT_EQ(x.v, (lPOINT{20000, 8000}));
    EXPECT_LE(std::hypot(x.cx - 18000.0, x.cy - 8000.0), 20.0);
    EXPECT_NEAR(x.r, 2000, 20);
  }
  EXPECT_EQ(arcs, 1);
  for (const lPOINT c : {lPOINT{0, 0}, lPOINT{20000, 0}, lPOINT{18000, 10000}, lPOINT{0, 10000}}) {
    bool found = false;
    for (const ENTRY& x : e) found = found || x.v == c;
    EXPECT_TRUE(found) << c.x << "," << c.y;
  }
  delete p;
}

TEST(ArcFit, LeavesAloneWhatItCannotImprove) {
  // Smaller box side at most 2 t.
  lPOLY* narrow = shapes::from_points(ngon(32, 20));
  EXPECT_EQ(narrow->fit_arcs(20), 0);
  EXPECT_EQ(narrow->count, 32);
  delete narrow;
  // Already the same arcs: nothing to report.
  lPOLY* circle = shapes::circle(0, 0, 10000);
  EXPECT_EQ(circle->fit_arcs(20), 0);
  EXPECT_EQ(circle->count, 4);
  delete circle;
  // A polygon with no run on a circle.
  lPOLY* l = shapes::from_points({{0, 0}, {6000, 0}, {6000, 2000}, {2000, 2000}, {2000, 6000}, {0, 6000}});
  EXPECT_EQ(l->fit_arcs(20), 0);
  EXPECT_EQ(l->count, 6);
  delete l;
}

// The fewest edges an arc replaces: a bend of two edges (its three vertices on a circle, as any
// three are) becomes an arc only when two are allowed; the eight chords of a rounded corner become
// one either way.
TEST(ArcFit, FewestEdgesOfAnArc) {
  std::vector<lPOINT> rounded{{0, 0}, {20000, 0}};
  for (int k = 0; k <= 8; ++k)
    rounded.emplace_back(18000 + 2000 * std::cos(PI / 16 * k), 8000 + 2000 * std::sin(PI / 16 * k));
  rounded.push_back({0, 10000});
  const struct {
    std::vector<lPOINT> ring;
    int32_t min_edges, removed;
  } cases[] = {
      {{{0, 0}, {4000, 0}, {2064, 2064}, {0, 4000}}, 2, 1},
      {{{0, 0}, {4000, 0}, {2064, 2064}, {0, 4000}}, 3, 0},
      {rounded, 3, 12 - 5},
  };
  for (const auto& c : cases) {
    lPOLY* p = shapes::from_points(c.ring);
    EXPECT_EQ(fit_arcs_to_outline(*p, 30, c.min_edges), c.removed) << c.ring.size() << " vertices, min " << c.min_edges;
    delete p;
  }
}

TEST(ArcFit, ShortEdgesMergeOnlyWhereAsked) {
  // Two consecutive straight edges of 15 and 500: merged when either may be short, not when both
  // must be.
  const auto make = [] {
    return shapes::from_points({{0, 0}, {1000, 0}, {1000, 500}, {1015, 500}, {1015, 1000}, {0, 1000}});
  };
  lPOLY* both = make();
  EXPECT_EQ(merge_short_edges(*both, 20, true, 20), 0);
  EXPECT_EQ(both->count, 6);
  lPOLY* either = make();
  EXPECT_GE(merge_short_edges(*either, 20, false, 20), 1);
  EXPECT_LT(either->count, 6);
  // A straight edge running on along an arc's circle is absorbed into the arc.
  lPOLY* along = shapes::from_words({0, 0, NO_POINT, 0, 0, 10000, 3, 10000, 0, 7071, 7071, 7000, 7141});
  EXPECT_EQ(merge_short_edges(*along, 20, true, 20), 1);
  const std::vector<ENTRY> e = entries(*along);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_TRUE(e[1].arc);
  EXPECT_EQ(e[2].v, (lPOINT{7000, 7141}));
  delete along;
  // Three edges are left alone.
  lPOLY* tri = shapes::from_points({{0, 0}, {10, 0}, {0, 10}});
  EXPECT_EQ(merge_short_edges(*tri, 20, false, 20), 0);
  delete both;
  delete either;
  delete tri;
}

TEST(ArcFit, GroupFitKeepsEveryPart) {
  // Two 64-gons touching at one vertex: a repair may split the outline into two groups; the fit
  // must hand back both, so the area stays that of both discs.
  std::vector<lPOINT> v = ngon(64, 10000, 0, 0, 0);
  std::vector<lPOINT> right = ngon(64, 10000, 20000, 0, PI);
  std::vector<lPOINT> ring{v[0]};
  for (int k = 1; k < 64; ++k) ring.push_back(right[k]);
  ring.push_back(right[0]);
  for (int k = 1; k < 64; ++k) ring.push_back(v[k]);
  lPOLYGROUP g(shapes::from_points(ring));
  const double before = std::fabs(g.area());
  POLYGROUP_LIST others;
  const int32_t removed = g.fit_arcs(20, others);
  EXPECT_GT(removed, 0);
  double after = std::fabs(g.area());
  for (const lPOLYGROUP* o = others.first; o; o = o->next) after += std::fabs(o->area());
  EXPECT_NEAR(after, before, before * 0.01);
  // Both circles are there as arcs about their centres.
  bool left_arc = false, right_arc = false;
  auto scan = [&](const lPOLYGROUP& q) {
    for (const lPOLY* p = q.polygons; p; p = p->next)
      for (const ENTRY& e : entries(*p)) {
        left_arc = left_arc || (e.arc && std::hypot(e.cx, e.cy) <= 20);
        right_arc = right_arc || (e.arc && std::hypot(e.cx - 20000.0, e.cy) <= 20);
      }
  };
  scan(g);
  for (const lPOLYGROUP* o = others.first; o; o = o->next) scan(*o);
  EXPECT_TRUE(left_arc);
  EXPECT_TRUE(right_arc);
}

TEST(ArcFit, SeededChordRunsStayWithinTheTolerance) {
  // Star-shaped outlines whose edges are partly drawn as runs of chords of arcs bulging in or out:
  // the fitted outline stays within the tolerance of the input both ways, and runs become arcs.
  using namespace outline_oracle;
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> count(6, 14), chords(6, 24);
  std::uniform_real_distribution<double> radius(20000, 40000), unit(0, 1), bulge(0.03, 0.1);
  const uint32_t t = 20;
  int arcs = 0;
  double worst = 0;
  for (int round = 0; round < 300; ++round) {
    const int n = count(rng);
    std::vector<lPOINT> corners, pts;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * PI * k / n, r = radius(rng);
      corners.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    for (int k = 0; k < n; ++k) {
      const lPOINT p = corners[k], q = corners[(k + 1) % n];
      pts.push_back(p);
      if (unit(rng) < 0.5) continue;
      // Chords of the arc through p and q with the given sagitta, on either side.
      const double dx = q.x - p.x, dy = q.y - p.y, c = std::hypot(dx, dy),
                   sag = bulge(rng) * c * (unit(rng) < 0.5 ? 1 : -1);
      const double rho = (c * c / 4 + sag * sag) / (2 * std::fabs(sag));
      const double mx = (p.x + q.x) / 2.0, my = (p.y + q.y) / 2.0, nx = dy / c, ny = -dx / c;  // right normal
      const double off = rho - std::fabs(sag), side = sag > 0 ? -1 : 1;
      const double cx = mx + side * nx * off, cy = my + side * ny * off;
      const double a0 = std::atan2(p.y - cy, p.x - cx), a1 = std::atan2(q.y - cy, q.x - cx);
      double sweep = a1 - a0;
      while (sweep > PI) sweep -= 2 * PI;
      while (sweep < -PI) sweep += 2 * PI;
      const int m = chords(rng);
      for (int j = 1; j < m; ++j)
        pts.emplace_back(cx + rho * std::cos(a0 + sweep * j / m), cy + rho * std::sin(a0 + sweep * j / m));
    }
    lPOLYGROUP input(shapes::from_points(pts));
    lPOLYGROUP fitted(input);
    const int32_t before = fitted.polygons->count;
    EXPECT_GE(fitted.polygons->fit_arcs(t), 0);
    EXPECT_LE(fitted.polygons->count, before);
    const std::vector<EDGE> in = edges_of(input), out = edges_of(fitted);
    for (const EDGE& e : out) {
      arcs += e.arc;
      for (const auto& [x, y] : sample(e, 8)) worst = std::max(worst, distance_to(in, x, y));
    }
    for (const EDGE& e : in) worst = std::max(worst, distance_to(out, e.x1, e.y1));
    ASSERT_LE(worst, t + 1.0) << "round " << round;
  }
  EXPECT_GT(arcs, 300);
}

TEST(ArcFit, AnEdgeSpanningMostOfTheArcMustHugTheCircle) {
  // Open runs A B C D on a circle of radius 20000 (t = 100, so r >= 20 t): edges of 2 degrees
  // around a middle edge of `mid` degrees that covers more than half the arc. Such an edge may
  // bulge from the circle by at most 0.25 % of the radius (50), however large t is.
  const auto run = [](double mid) {
    const double a = 80 * PI / 180, s = PI / 90, m = mid * PI / 180;
    std::vector<lPOINT> v;
    for (const double ang : {a, a + s, a + s + m, a + 2 * s + m})
      v.emplace_back(20000 * std::cos(ang), 20000 * std::sin(ang));
    lPOLY* p = shapes::from_points(v);
    p->flags |= POLY_OPEN;
    return p;
  };
  lPOLY* hugging = run(5);  // the middle edge bulges by 19
  EXPECT_GT(fit_arcs_to_runs(*hugging, 100, false), 0);
  EXPECT_TRUE(hugging->is_arc_entry(0));
  lPOLY* bulging = run(9.9);  // by 75: within t but beyond the share rule
  EXPECT_EQ(fit_arcs_to_runs(*bulging, 100, false), 0);
  EXPECT_EQ(bulging->count, 4);
  delete hugging;
  delete bulging;
}
