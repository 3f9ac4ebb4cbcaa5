#include <gtest/gtest.h>

#include <cmath>

#include "geometry/direct_offset.h"
#include "geometry/tests/shapes.h"

namespace {
// The outline's vertices and arc centres as text, for exact comparison.
std::string describe(const lPOLY& p) {
  std::string s;
  if (p.used <= 0) return s;
  int32_t i = 0;
  do {
    const lPOINT v = p.vertex_point(i);
    if (p.is_arc_entry(i)) s += "A(" + std::to_string(p.points[i + 1]) + "," + std::to_string(p.points[i + 2]) + ")";
    s += std::to_string(v.x) + "," + std::to_string(v.y) + " ";
    i = p.next_index(i);
  } while (i != 0);
  return s;
}

lSEG arc(int32_t r, bool ccw) {
  lSEG a;
  a.flags = SEG_ARC | (ccw ? SEG_CCW : 0);
  a.set_pair(ccw ? POINT_PAIR{r, 0, 0, r} : POINT_PAIR{0, r, r, 0});
  a.r = r;
  a.complete_arc();
  return a;
}
}  // namespace

TEST(DirectOffset, SquareGrowsWithRoundOrMitredCorners) {
  lPOLY* sq = shapes::rect(0, 0, 100, 100);
  offset_by_edges(*sq, 10, true, 0);
  // Four edges moved out by 10, four quarter arcs of radius 10 about the old corners.
  EXPECT_EQ(sq->box, (lRECT{-10, -10, 110, 110}));
  int arcs = 0;
  int32_t i = 0;
  do {
    if (sq->is_arc_entry(i)) {
      ++arcs;
      EXPECT_EQ(sq->points[i + 3], 10);
      const lPOINT c{sq->points[i + 1], sq->points[i + 2]};
      EXPECT_TRUE(c == (lPOINT{0, 0}) || c == (lPOINT{100, 0}) || c == (lPOINT{100, 100}) || c == (lPOINT{0, 100}));
    }
    i = sq->next_index(i);
  } while (i != 0);
  EXPECT_EQ(arcs, 4);
  EXPECT_NEAR(sq->signed_area(), 100 * 100 + 4 * 100 * 10 + M_PI * 100, 5);
  delete sq;

  for (const auto& [round, tolerance] : {std::pair{false, 0}, std::pair{true, 10}, std::pair{true, 1000}}) {
    lPOLY* s = shapes::rect(0, 0, 100, 100);
    offset_by_edges(*s, 10, round, tolerance);
    EXPECT_EQ(s->count, 4) << describe(*s);
    EXPECT_EQ(s->box, (lRECT{-10, -10, 110, 110}));
    EXPECT_FALSE(s->flags & POLY_HAS_ARCS);
    delete s;
  }
}

TEST(DirectOffset, ShrinkingVanishesOnlyBelowTwiceTheDistance) {
  lPOLY* s = shapes::rect(0, 0, 100, 100);
  offset_by_edges(*s, -51, true, 0);
  EXPECT_EQ(s->used, 0);
  delete s;
  s = shapes::rect(0, 0, 100, 100);
  offset_by_edges(*s, -49, true, 0);
  EXPECT_EQ(s->box, (lRECT{49, 49, 51, 51})) << describe(*s);
  delete s;
  // A clockwise outline shrinks with a positive distance.
  s = shapes::rect(0, 0, 100, 100, true);
  offset_by_edges(*s, 10, true, 0);
  EXPECT_EQ(s->box, (lRECT{10, 10, 90, 90})) << describe(*s);
  delete s;
}

TEST(DirectOffset, ConcaveCornersTrimAndNotchesCollapse) {
  // An L shrunk by 10: the concave corner is trimmed to the meeting of its two offset edges.
  lPOLY* l = shapes::from_points({{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}});
  offset_by_edges(*l, -10, false, 0);
  EXPECT_EQ(describe(*l), "10,10 190,10 190,90 90,90 90,190 10,190 ") << describe(*l);
  delete l;

  // A V notch 8 wide is narrower than twice the distance: it is cut off before the offset.
  lPOLY* n = shapes::from_points({{0, 0}, {100, 0}, {100, 100}, {54, 100}, {50, 60}, {46, 100}, {0, 100}});
  offset_by_edges(*n, 10, false, 0);
  EXPECT_EQ(n->box, (lRECT{-10, -10, 110, 110})) << describe(*n);
  for (int32_t i = 0;;) {
    const lPOINT v = n->vertex_point(i);
    if (v.x > 20 && v.x < 80) {
      EXPECT_GE(v.y, 105) << describe(*n);
    }
    i = n->next_index(i);
    if (i == 0) break;
  }
  delete n;

  // A corner that turns by less than a degree gets no join.
  lPOLY* f = shapes::from_points({{0, 0}, {1000, 0}, {2000, 5}, {2000, 1000}, {0, 1000}});
  offset_by_edges(*f, 10, true, 0);
  int arcs = 0;
  for (int32_t i = 0;;) {
    arcs += f->is_arc_entry(i);
    i = f->next_index(i);
    if (i == 0) break;
  }
  EXPECT_EQ(arcs, 4 * 1);  // the four real corners only (each a quarter or less)
  delete f;
}

TEST(DirectOffset, SingleRecordsAndVertices) {
  lSEG a = arc(5, false);
  EXPECT_FALSE(offset(a, 10));
  EXPECT_EQ(a.r, 5);
  a = arc(5, false);
  EXPECT_TRUE(offset(a, 5));
  EXPECT_FALSE(a.is_arc());
  EXPECT_TRUE(a.ends_equal());
  a = arc(5, true);
  EXPECT_TRUE(offset(a, 10));
  EXPECT_EQ(a.r, 15);
  lSEG line = lSEG::line(0, 0, 100, 0);
  EXPECT_TRUE(offset(line, 10));
  EXPECT_EQ(line.pair(), (POINT_PAIR{0, -10, 100, -10}));

  double deg;
  EXPECT_EQ(corner_turn(lSEG::line(0, 0, 10, 0), deg, lSEG::line(10, 0, 10, 10)), 1);
  EXPECT_NEAR(deg, 90, 1e-9);

  lPOLY* l = shapes::from_points({{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}});
  lPOINT v;
  offset_vertex(*l, v, 6, 10);  // the concave corner (100, 100) moves out to (110, 110)
  EXPECT_EQ(v, (lPOINT{110, 110}));
  offset_vertex(*l, v, 6, -10);
  EXPECT_EQ(v.x, NO_POINT);  // inwards the two offset edges leave a gap there
  offset_vertex(*l, v, 2, 10);
  EXPECT_EQ(v.x, NO_POINT);  // a convex corner: the grown edges do not meet
  offset_vertex(*l, v, 0, -10);
  EXPECT_EQ(v, (lPOINT{10, 10}));
  delete l;
}

TEST(DirectOffset, ArcsKeepTheirCentres) {
  const struct {
    lPOLY* poly;
    int32_t d;
    std::string want;
  } cases[] = {
      {shapes::circle(0, 0, 100), 10, "A(0,0)110,0 A(0,0)0,110 A(0,0)-110,0 A(0,0)0,-110 "},
      {shapes::circle(0, 0, 100), -10, "A(0,0)90,0 A(0,0)0,90 A(0,0)-90,0 A(0,0)0,-90 "},
      {shapes::circle(0, 0, 100, true), 10, "A(0,0)90,0 A(0,0)0,-90 A(0,0)-90,0 A(0,0)0,90 "},
      // A rounded rectangle grows by 5: straight sides move, corner arcs keep their centres.
      {shapes::from_words({0,   -10, NO_POINT, 100, 0,  10, 3, 100, -10, 110, 0,  NO_POINT, 100, 50, 10, 3, 110, 50,
                           100, 60,  NO_POINT, 0,   50, 10, 3, 0,   60,  -10, 50, NO_POINT, 0,   0,  10, 3, -10, 0}),
       5, "0,-15 A(100,0)100,-15 115,0 A(100,50)115,50 100,65 A(0,50)0,65 -15,50 A(0,0)-15,0 "},
  };
  for (const auto& c : cases) {
    offset_by_edges(*c.poly, c.d, true, 0);
    EXPECT_EQ(describe(*c.poly), c.want);
    delete c.poly;
  }
}
