// Traced contours: preparation, point and contour containment, and the tree walks.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geometry/traced_contours.h"

namespace {

TRACED_CONTOUR ring(std::vector<lPOINT> pts) {
  TRACED_CONTOUR c;
  c.set_points(pts.data(), pts.data() + pts.size());
  return c;
}

std::vector<lPOINT> points_of(const TRACED_CONTOUR& c) { return {c.points, c.points + c.count}; }

// Exact even-odd oracle with the boundary classified separately: 2 on a vertex, 1 on an edge or
// inside, 0 outside.
int classify(const std::vector<lPOINT>& p, int64_t x, int64_t y) {
  const size_t n = p.size();
  for (const lPOINT& v : p)
    if (v.x == x && v.y == y) return 2;
  bool inside = false;
  for (size_t i = 0; i < n; ++i) {
    const lPOINT a = p[i], b = p[(i + 1) % n];
    const int64_t cr = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    if (cr == 0 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) && y >= std::min(a.y, b.y) &&
        y <= std::max(a.y, b.y))
      return 1;
    if ((a.y > y) != (b.y > y)) {
      // x < crossing x, decided exactly: sign of the cross product against the edge's direction.
      const int64_t s = (b.y > a.y) ? cr : -cr;
      if (s > 0) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}

}  // namespace

TEST(TracedContour, PrepareDropsRedundantPoints) {
  struct CASE {
    int mode;
    std::vector<lPOINT> in;
    bool ok;
    size_t kept;
  };
  const CASE cases[] = {
      {0, {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 4},              // midpoint of a side
      {2, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true, 4},              // repeated closing point
      {0, {{0, 0}, {10, 0}, {10, 10}, {10, 20}, {10, 10}, {0, 10}}, true, 4},  // a spike turning straight back
      {0, {{0, 0}, {5, 5}, {10, 10}}, false, 0},                               // collinear ring
      {2, {{0, 0}, {0, 0}, {4, 4}, {4, 4}}, false, 0},
  };
  for (const CASE& c : cases) {
    TRACED_CONTOUR t = ring(c.in);
    EXPECT_EQ(t.prepare(c.mode), c.ok) << c.in.size();
    if (c.ok) {
      EXPECT_EQ(static_cast<size_t>(t.count), c.kept);
      EXPECT_EQ(t.box, (lRECT{0, 0, 10, 10}));
      EXPECT_EQ(t.points[t.count], t.points[0]) << "guards refreshed";
      EXPECT_EQ(t.points[-1], t.points[t.count - 1]);
    }
  }
}

TEST(TracedContour, PrepareCutsCrossingNeighbourEdgesInModeOne) {
  // (10,10)->(12,8)->(8,8) loops back across the edge (10,0)->(10,10): mode 1 cuts the loop off at
  // (10,8), mode 0 only drops the collinear point.
  const std::vector<lPOINT> pts{{0, 0}, {10, 0}, {10, 10}, {12, 8}, {8, 8}, {0, 8}};
  TRACED_CONTOUR cut = ring(pts), plain = ring(pts);
  ASSERT_TRUE(cut.prepare(1));
  EXPECT_EQ(points_of(cut), (std::vector<lPOINT>{{0, 0}, {10, 0}, {10, 8}, {0, 8}}));
  ASSERT_TRUE(plain.prepare(0));
  EXPECT_EQ(points_of(plain), (std::vector<lPOINT>{{0, 0}, {10, 0}, {10, 10}, {12, 8}, {0, 8}}));
}

TEST(TracedContour, OrientationAndConvexity) {
  TRACED_CONTOUR cw = ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  ASSERT_TRUE(cw.prepare(0));
  EXPECT_EQ(cw.clockwise, 1);
  EXPECT_EQ(cw.convex, 1);
  cw.reverse();
  EXPECT_EQ(cw.clockwise, 0);
  EXPECT_EQ(points_of(cw), (std::vector<lPOINT>{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  ASSERT_TRUE(cw.prepare(0));
  EXPECT_EQ(cw.clockwise, 0) << "reverse keeps the flag consistent with the ring";

  TRACED_CONTOUR ell = ring({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}});
  ASSERT_TRUE(ell.prepare(0));
  EXPECT_EQ(ell.clockwise, 0);
  EXPECT_EQ(ell.convex, 0);
}

TEST(TracedContour, PointInContourMatchesAnExactOracle) {
  // Non-convex, with horizontal edges and several vertices level with each other.
  const std::vector<lPOINT> shape{{0, 0},  {12, 0},  {12, 6}, {8, 6}, {8, 3}, {5, 3}, {5, 9},
                                  {14, 9}, {14, 12}, {2, 12}, {2, 6}, {0, 6}, {-3, 3}};
  TRACED_CONTOUR t = ring(shape);
  for (int y = -2; y <= 14; ++y)
    for (int x = -5; x <= 16; ++x) ASSERT_EQ(point_in_contour(x, y, t), classify(shape, x, y)) << x << "," << y;
}

TEST(TracedContour, ContourInside) {
  TRACED_CONTOUR outer = ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  TRACED_CONTOUR inner = ring({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
  TRACED_CONTOUR same = ring({{100, 100}, {0, 100}, {0, 0}, {100, 0}});
  TRACED_CONTOUR crossing = ring({{50, 50}, {150, 50}, {150, 60}, {50, 60}});
  // A U and a ring reaching into its notch: the corners of the ring's box lie in the U's arms.
  TRACED_CONTOUR u = ring({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}});
  TRACED_CONTOUR bar = ring({{2, 12}, {28, 12}, {28, 14}, {15, 20}, {2, 14}});
  for (TRACED_CONTOUR* c : {&outer, &inner, &same, &crossing, &u, &bar}) ASSERT_TRUE(c->prepare(2));
  EXPECT_EQ(contour_inside(&outer, &outer, false), 0);
  EXPECT_EQ(contour_inside(&inner, &outer, false), 1);
  EXPECT_EQ(contour_inside(&inner, &outer, true), 1);
  EXPECT_EQ(contour_inside(&outer, &inner, false), 0);
  EXPECT_EQ(contour_inside(&same, &outer, false), 2);
  EXPECT_EQ(contour_inside(&crossing, &outer, true), 0);
  EXPECT_EQ(contour_inside(&bar, &u, true), 0) << "the corner shortcut is for convex containers only";
  EXPECT_EQ(contour_inside(&bar, &u, false), 0);
}

TEST(TracedContour, TreeWalks) {
  // a (b (c), d), e
  auto make = [](int32_t tag) {
    TRACED_CONTOUR h;
    h.dcode = tag;
    return TRACED_CONTOUR::clone_node(h);
  };
  TRACED_CONTOUR *a = make(1), *b = make(2), *c = make(3), *d = make(4), *e = make(5);
  a->first_child = b;
  b->next = d;
  b->first_child = c;
  a->next = e;
  traced_contour_roots = a;
  std::vector<int32_t> seen;
  for_each_traced_contour([&](TRACED_CONTOUR* n) { seen.push_back(n->dcode); });
  EXPECT_EQ(seen, (std::vector<int32_t>{3, 2, 4, 1, 5}));
  seen.clear();
  for_each_outline_contour([&](TRACED_CONTOUR* n) { seen.push_back(n->dcode); });
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 5}));
  seen.clear();
  visit_node_and_children(a, [&](TRACED_CONTOUR* n) { seen.push_back(n->dcode); });
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4}));
  // The post-order walk takes each next link first, so its callback may delete the node.
  for_each_traced_contour(delete_contour_node);
  traced_contour_roots = nullptr;
}

namespace {
// Each end of either segment strictly on its own side of the other (exact).
bool cross_properly(const lPOINT& a, const lPOINT& b, const lPOINT& c, const lPOINT& d) {
  auto side = [](const lPOINT& p, const lPOINT& q, const lPOINT& r) {
    const int64_t v = (int64_t(q.x) - p.x) * (int64_t(r.y) - p.y) - (int64_t(q.y) - p.y) * (int64_t(r.x) - p.x);
    return (v > 0) - (v < 0);
  };
  const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
  return s1 * s2 < 0 && s3 * s4 < 0;
}

bool ring_self_crossing(const TRACED_CONTOUR& c) {
  for (int32_t i = 0; i < c.count; ++i)
    for (int32_t j = i + 2; j < c.count; ++j) {
      if (i == 0 && j == c.count - 1) continue;
      if (cross_properly(c.points[i], c.points[i + 1], c.points[j], c.points[j + 1])) return true;
    }
  return false;
}
}  // namespace

TEST(TracedContourOffset, SquareMitresAndCollapse) {
  TRACED_CONTOUR sq = ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  ASSERT_TRUE(sq.prepare(0));
  ASSERT_EQ(sq.clockwise, 1);
  TRACED_CONTOUR in = ring(points_of(sq));
  ASSERT_TRUE(in.prepare(0));
  ASSERT_TRUE(in.offset(2));
  std::vector<lPOINT> got = points_of(in);
  std::rotate(
      got.begin(),
      std::min_element(got.begin(), got.end(), [](lPOINT a, lPOINT b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }),
      got.end());
  EXPECT_EQ(got, (std::vector<lPOINT>{{2, 2}, {8, 2}, {8, 8}, {2, 8}})) << "inward, running the other way";
  EXPECT_EQ(in.clockwise, 0);
  EXPECT_EQ(in.box, (lRECT{2, 2, 8, 8}));

  TRACED_CONTOUR out = ring(points_of(sq));
  ASSERT_TRUE(out.prepare(0));
  ASSERT_TRUE(out.offset(-3));
  EXPECT_EQ(out.box, (lRECT{-3, -3, 13, 13}));
  EXPECT_EQ(out.count, 4);

  TRACED_CONTOUR gone = ring(points_of(sq));
  ASSERT_TRUE(gone.prepare(0));
  EXPECT_FALSE(gone.offset(6)) << "the ring collapses";
  EXPECT_EQ(points_of(gone), points_of(sq)) << "and is left as it was";
}

TEST(TracedContourOffset, AcuteCornerMitreInsideChamferOutside) {
  // A clockwise triangle with a sharp apex at (100,0) (half turn about 3 degrees).
  const std::vector<lPOINT> tri{{0, -5}, {0, 5}, {100, 0}};
  TRACED_CONTOUR in = ring(tri);
  ASSERT_TRUE(in.prepare(0));
  ASSERT_EQ(in.clockwise, 1);
  ASSERT_TRUE(in.offset(1));
  EXPECT_EQ(in.count, 3) << "one far mitre point at the apex";
  EXPECT_GT(in.box.xmax, 75);
  EXPECT_LT(in.box.xmax, 82);

  TRACED_CONTOUR out = ring(tri);
  ASSERT_TRUE(out.prepare(0));
  ASSERT_TRUE(out.offset(-1));
  EXPECT_EQ(out.count, 4) << "two chamfer points at the apex";
  EXPECT_EQ(out.box.xmax, 101);
  EXPECT_FALSE(ring_self_crossing(out));
  for (const lPOINT& p : tri) EXPECT_EQ(point_in_contour(p.x, p.y, out), 1);
}

TEST(TracedContourOffset, InwardOffsetOfNarrowFeaturesStaysSimple) {
  // A square with a small bump and a V notch on its top edge, moved inward further than the bump is
  // wide: the result is one simple ring inside the moved square.
  TRACED_CONTOUR c = ring({{0, 0},
                           {0, 100},
                           {20, 100},
                           {20, 104},
                           {24, 104},
                           {24, 100},
                           {40, 100},
                           {50, 93},
                           {60, 100},
                           {100, 100},
                           {100, 0}});
  ASSERT_TRUE(c.prepare(0));
  ASSERT_TRUE(c.offset(10));
  EXPECT_FALSE(ring_self_crossing(c));
  EXPECT_EQ(c.box.xmin, 10);
  EXPECT_EQ(c.box.xmax, 90);
  EXPECT_EQ(c.box.ymin, 10);
  EXPECT_LE(c.box.ymax, 94);
  for (int32_t i = 0; i < c.count; ++i) {
    EXPECT_GE(c.points[i].y, 10);
    EXPECT_EQ(point_in_contour(c.points[i].x, c.points[i].y, ring({{10, 10}, {10, 94}, {90, 94}, {90, 10}})) != 0, true)
        << c.points[i].x << "," << c.points[i].y;
  }
}
