// Nesting traced contours into outlines, holes and islands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "geometry/contour_nesting.h"
#include "geometry/polygon_tracer.h"
#include "geometry/predicates.h"

namespace {

void push(std::vector<lPOINT> pts, int32_t dcode = 0) {
  vertex_list.reset();
  for (const lPOINT& p : pts) vertex_list.add_point(p);
  push_vertex_list_contour(dcode);
  vertex_list.reset();
}

std::vector<lPOINT> square(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool cw = false) {
  if (cw) return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

int count_list(const TRACED_CONTOUR* c) {
  int n = 0;
  for (; c != nullptr; c = c->next) ++n;
  return n;
}

// Twice the signed area (shoelace, exact).
int64_t area2(const TRACED_CONTOUR& c) {
  int64_t a = 0;
  for (int32_t i = 0; i < c.count; ++i)
    a += int64_t(c.points[i].x) * c.points[i + 1].y - int64_t(c.points[i + 1].x) * c.points[i].y;
  return a;
}

class ContourNesting : public ::testing::Test {
 protected:
  void TearDown() override { free_traced_contours(); }
};

std::map<int32_t, int> kinds;
int kind_of(int32_t dcode) { return kinds.count(dcode) ? kinds[dcode] : 0; }

}  // namespace

TEST_F(ContourNesting, NestedSquaresGetOutlineHoleAndIslandFlags) {
  // Pushed smallest first and with mixed directions; a duplicate of the middle ring is dropped.
  push(square(40, 40, 60, 60));
  push(square(20, 20, 80, 80, true));
  push(square(0, 0, 100, 100));
  push(square(20, 20, 80, 80));
  push(square(200, 0, 210, 10));
  group_traced_contours(2, nullptr);
  ASSERT_EQ(count_list(traced_contour_roots), 2);
  const TRACED_CONTOUR* outer = traced_contour_roots->box.xmin == 0 ? traced_contour_roots : traced_contour_roots->next;
  EXPECT_EQ(outer->outline, 1);
  ASSERT_EQ(count_list(outer->first_child), 1) << "one of the two equal rings is dropped";
  const TRACED_CONTOUR* hole = outer->first_child;
  EXPECT_EQ(hole->outline, 0);
  EXPECT_EQ(hole->box, (lRECT{20, 20, 80, 80}));
  ASSERT_EQ(count_list(hole->first_child), 1);
  EXPECT_EQ(hole->first_child->outline, 1);
  EXPECT_EQ(hole->first_child->box, (lRECT{40, 40, 60, 60}));
  EXPECT_EQ(hole->first_child->first_child, nullptr);
}

TEST_F(ContourNesting, RingsOfTheSameNonzeroKindNeverNest) {
  kinds = {{11, 1}, {12, 1}, {13, 2}};
  push(square(0, 0, 100, 100), 11);
  push(square(10, 10, 90, 90), 12);  // exterior inside exterior: stays a root
  push(square(20, 20, 30, 30), 13);  // interior: a hole of the smallest exterior around it
  group_traced_contours(2, kind_of);
  ASSERT_EQ(count_list(traced_contour_roots), 2);
  int holes = 0;
  for (TRACED_CONTOUR* r = traced_contour_roots; r != nullptr; r = r->next) {
    EXPECT_EQ(r->outline, 1);
    for (TRACED_CONTOUR* h = r->first_child; h != nullptr; h = h->next) {
      ++holes;
      EXPECT_EQ(h->dcode, 13);
      EXPECT_EQ(r->dcode, 12);
      EXPECT_EQ(h->outline, 0);
    }
  }
  EXPECT_EQ(holes, 1);
  kinds.clear();
}

TEST_F(ContourNesting, FigureEightOutlineSplitsIntoTwoOutlines) {
  push({{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}});
  group_traced_contours(2, nullptr);
  ASSERT_EQ(count_list(traced_contour_roots), 2);
  for (TRACED_CONTOUR* r = traced_contour_roots; r != nullptr; r = r->next) {
    EXPECT_EQ(r->count, 4);
    EXPECT_EQ(r->outline, 1);
    EXPECT_EQ(r->first_child, nullptr);
  }
}

TEST_F(ContourNesting, SelfCrossingHoleIsUncrossedIntoOneRing) {
  push(square(0, 0, 100, 100));
  // Two lobes (areas 150 and 100) crossing each other at (50,50): they turn opposite ways, so the
  // ring's area is their difference; uncrossed, both turn the same way and it is their sum.
  push({{50, 50}, {60, 60}, {65, 50}, {60, 40}, {50, 50}, {40, 60}, {40, 40}});
  EXPECT_EQ(std::abs(area2(*traced_contour_roots)), 100);
  group_traced_contours(2, nullptr);
  ASSERT_EQ(count_list(traced_contour_roots), 1);
  const TRACED_CONTOUR* hole = traced_contour_roots->first_child;
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(hole->next, nullptr);
  EXPECT_EQ(hole->outline, 0);
  EXPECT_EQ(hole->count, 7);
  EXPECT_EQ(std::abs(area2(*hole)), 500);
}

TEST_F(ContourNesting, RingsOfFewerThanSevenPointsAreNeverSplit) {
  // Two triangles touching at (10,10): six points.
  push({{0, 0}, {10, 10}, {20, 0}, {20, 20}, {10, 10}, {0, 20}});
  group_traced_contours(2, nullptr);
  ASSERT_EQ(count_list(traced_contour_roots), 1);
  EXPECT_EQ(traced_contour_roots->count, 6);
}

TEST_F(ContourNesting, ModeZeroOnlyNormalises) {
  push(square(0, 0, 100, 100));
  push({{10, 10}, {20, 10}, {20, 10}, {20, 20}, {10, 20}});
  push({{0, 0}, {5, 5}, {0, 0}});
  group_traced_contours(0, nullptr);
  ASSERT_EQ(count_list(traced_contour_roots), 2) << "the degenerate ring is deleted, nothing nests";
  EXPECT_EQ(traced_contour_roots->count, 4) << "the repeated point is gone";
}
