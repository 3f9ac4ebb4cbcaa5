// Tracing chains of outline edges into closed contours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "geometry/polygon_tracer.h"

namespace {

struct TRACE_RESULT {
  std::vector<std::vector<lPOINT>> contours;  // in root-list order
};

TRACE_RESULT trace(const std::vector<POINT_PAIR>& segs, int8_t gap_mode) {
  begin_tracing(gap_mode);
  tracer.found = false;
  poly_edges.guard(true);
  uint32_t key = 0;
  for (const POINT_PAIR& s : segs) poly_edges.add_pair(s, key++, 0);
  poly_edges.guard(false);
  trace_collected_edges();
  poly_edges.free_all();
  TRACE_RESULT r;
  for (TRACED_CONTOUR* c = traced_contour_roots; c != nullptr; c = c->next)
    r.contours.emplace_back(c->points, c->points + c->count);
  free_traced_contours();
  return r;
}

// The ring starting at its smallest point, in the direction of its smaller neighbour.
std::vector<lPOINT> canonical(std::vector<lPOINT> r) {
  auto less = [](const lPOINT& a, const lPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
  std::rotate(r.begin(), std::min_element(r.begin(), r.end(), less), r.end());
  if (r.size() > 2 && less(r.back(), r[1])) std::reverse(r.begin() + 1, r.end());
  return r;
}

}  // namespace

TEST(PolygonTracer, FourSidesOfASquareInAnyOrderAndDirection) {
  std::vector<POINT_PAIR> sides{{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
  const std::vector<lPOINT> square{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  std::vector<int> order{0, 1, 2, 3};
  do {
    for (int flips = 0; flips < 16; ++flips) {
      std::vector<POINT_PAIR> segs;
      for (int k = 0; k < 4; ++k) {
        POINT_PAIR s = sides[order[k]];
        if (flips & (1 << k)) s = {s.x2, s.y2, s.x1, s.y1};
        segs.push_back(s);
      }
      const TRACE_RESULT r = trace(segs, 1);
      ASSERT_EQ(r.contours.size(), 1u);
      ASSERT_EQ(canonical(r.contours[0]), square);
    }
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(tracer.open_state, 0);
}

TEST(PolygonTracer, SquaresSharingACornerGoStraightOnThroughIt) {
  const std::vector<POINT_PAIR> segs{{0, 0, 10, 0},    {10, 0, 10, 10},  {10, 10, 0, 10},  {0, 10, 0, 0},
                                     {10, 10, 20, 10}, {20, 10, 20, 20}, {20, 20, 10, 20}, {10, 20, 10, 10}};
  for (int8_t mode : {0, 1, 2}) {
    const TRACE_RESULT r = trace(segs, mode);
    ASSERT_EQ(r.contours.size(), 1u) << int(mode);
    const std::vector<lPOINT>& c = r.contours[0];
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(std::count(c.begin(), c.end(), lPOINT{10, 10}), 2);
    // Straight on at the shared corner: the edge into it and the edge out of it are collinear.
    for (size_t i = 0; i < c.size(); ++i) {
      if (c[i] != lPOINT{10, 10}) continue;
      const lPOINT a = c[(i + 7) % 8], b = c[(i + 1) % 8];
      EXPECT_EQ((int64_t(c[i].x) - a.x) * (int64_t(b.y) - c[i].y) - (int64_t(c[i].y) - a.y) * (int64_t(b.x) - c[i].x),
                0);
    }
  }
}

TEST(PolygonTracer, GapModes) {
  // An open chain of three traces.
  const std::vector<POINT_PAIR> open{{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}};
  TRACE_RESULT r = trace(open, 1);
  EXPECT_TRUE(r.contours.empty()) << "mode 1 drops the open chain";
  EXPECT_NE(tracer.open_state, 0);
  const std::set<std::pair<int32_t, int32_t>> chain{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(chain.count({tracer.open_point.x, tracer.open_point.y}));

  r = trace(open, 2);
  ASSERT_EQ(r.contours.size(), 1u);
  EXPECT_EQ(canonical(r.contours[0]), (std::vector<lPOINT>{{0, 0}, {0, 10}, {10, 10}, {10, 0}}));

  // Mode 0 bridges two chains across their gaps and closes on the extended first edge.
  const std::vector<POINT_PAIR> halves{{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 11, 0, 11}, {0, 11, 0, 1}};
  r = trace(halves, 0);
  ASSERT_EQ(r.contours.size(), 1u);
  EXPECT_EQ(canonical(r.contours[0]), (std::vector<lPOINT>{{0, 0}, {0, 11}, {10, 11}, {10, 0}}));
  EXPECT_EQ(trace(halves, 1).contours.size(), 0u);

  // A closed square with a tail: mode 1 keeps the square and drops the tail back to where the chain
  // passed its first point again; the tail's end is the open point.
  const std::vector<POINT_PAIR> lollipop{
      {0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {10, 10, 20, 20}};
  r = trace(lollipop, 1);
  ASSERT_EQ(r.contours.size(), 1u);
  EXPECT_EQ(canonical(r.contours[0]), (std::vector<lPOINT>{{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
  EXPECT_EQ(tracer.open_state, 1);
  EXPECT_EQ(tracer.open_point, lPOINT(20, 20));
}

TEST(PolygonTracer, ArcEdgesAreFlattenedInTheirTravelDirection) {
  // The upper half of a circle of radius 1000 (stored clockwise from (-1000,0) to (1000,0)) and its
  // diameter.
  lSEG arc;
  arc.x1 = -1000;
  arc.y1 = 0;
  arc.x2 = 1000;
  arc.y2 = 0;
  arc.r = 1000;
  arc.quadrants = 8;
  arc.flags = SEG_ARC | SEG_NORMALIZED;
  std::vector<lPOINT> pts;
  flatten_arc_edge(arc, true, [&](const lPOINT& p) { pts.push_back(p); });
  ASSERT_EQ(pts.size(), 120u) << "1.5-degree steps over half a turn";
  EXPECT_EQ(pts.front(), lPOINT(-1000, 0));
  for (const lPOINT& p : pts) {
    EXPECT_GE(p.y, 0);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1000, 1);
  }
  std::vector<lPOINT> back;
  flatten_arc_edge(arc, false, [&](const lPOINT& p) { back.push_back(p); });
  EXPECT_EQ(back.front(), lPOINT(1000, 0));

  begin_tracing(1);
  tracer.found = false;
  poly_edges.guard(true);
  poly_edges.add_pair({1000, 0, -1000, 0}, 0, 0);
  poly_edges.add_pair({-1000, 0, 1000, 0}, 1, PE_ARC, &arc);
  poly_edges.guard(false);
  EXPECT_TRUE(trace_collected_edges());
  ASSERT_NE(traced_contour_roots, nullptr);
  EXPECT_EQ(traced_contour_roots->count, 121);
  EXPECT_EQ(traced_contour_roots->next, nullptr);
  free_traced_contours();
  poly_edges.free_all();
}

TEST(PolygonTracer, VertexListMakesContoursOfThreePointsOrMore) {
  vertex_list.reset();
  vertex_list.add_point({0, 0});
  vertex_list.add_point({5, 0});
  finish_vertex_list_contour();
  EXPECT_EQ(traced_contour_roots, nullptr);
  for (lPOINT p : {lPOINT{0, 0}, lPOINT{5, 0}, lPOINT{5, 5}}) vertex_list.add_point(p);
  finish_vertex_list_contour();
  ASSERT_NE(traced_contour_roots, nullptr);
  EXPECT_EQ(traced_contour_roots->count, 3);
  EXPECT_EQ(traced_contour_roots->outline, 1);
  EXPECT_EQ(traced_contour_roots->dcode, 0);
  EXPECT_EQ(traced_contour_roots->points[3], lPOINT(0, 0)) << "guard copy of the first point";
  free_traced_contours();
}
