// Arc fitting checked on outlines made of chords of known circles.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/arc_fit.h"
#include "geometry/tests/shapes.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Vertices of a regular n-gon about (cx, cy), counter-clockwise from angle a0.
std::vector<lPOINT> ngon(int n, double r, double cx = 0, double cy = 0, double a0 = 0) {
  std::vector<lPOINT> v;
  for (int k = 0; k < n; ++k) v.emplace_back(cx + r * std::cos(a0 + 2 * PI * k / n), cy + r * std::sin(a0 + 2 * PI * k / n));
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
  for (int k = 0; k <= 8; ++k) v.emplace_back(18000 + 2000 * std::cos(PI / 16 * k), 8000 + 2000 * std::sin(PI / 16 * k));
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
