#include <gtest/gtest.h>

#include <cmath>

#include "geometry/boolean_engine.h"
#include "geometry/poly_text.h"

namespace {
lPOLYGROUP* group_of(const char* text) {
  POLYGROUP_LIST list;
  std::string error;
  EXPECT_TRUE(read_polygon_text(text, list, error)) << error;
  return list.pop_front();
}

lPOLYGROUP* rect_group(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return make_polygroup(new lPOLY(lRECT{x1, y1, x2, y2})); }

lPOLYGROUP* ring_group(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t inset) {
  lPOLYGROUP* g = rect_group(x1, y1, x2, y2);
  g->add_hole(new lPOLY(lRECT{x1 + inset, y1 + inset, x2 - inset, y2 - inset}));
  return g;
}

double list_area(lPOLYGROUP* first) {
  POLYGROUP_LIST l;
  l.first = first;
  const double a = l.area();
  l.first = nullptr;
  return a;
}

int polygons_in(const lPOLYGROUP* g) { return g ? list_length(g->polygons) : 0; }
}  // namespace

TEST(BooleanEngine, UnionOfOverlappingSquares) {
  BOOLEAN_ENGINE_GUARD guard(0);
  auto* a = new pkPOLY(rect_group(0, 0, 100, 100));
  auto* b = new pkPOLY(rect_group(50, 50, 150, 150));
  a->prepare(true);
  b->prepare(true);
  pkPOLY* u = merge_pkpoly_pair(a, b);
  ASSERT_NE(u, nullptr);
  EXPECT_NEAR(u->group->area(), 17500, 1);
  EXPECT_EQ(polygons_in(u->group), 1);
  EXPECT_TRUE(boolean_failures().empty());
  if (u != a) delete a;
  if (u != b) delete b;
  delete u;
}

TEST(BooleanEngine, IntersectionAndDifferenceOfOverlappingSquares) {
  BOOLEAN_ENGINE_GUARD guard(0);
  pkPOLY a(rect_group(0, 0, 100, 100)), b(rect_group(50, 50, 150, 150));
  lPOLYGROUP* out = nullptr;
  intersect_pkpoly_pair(&out, &a, &b);
  EXPECT_NEAR(list_area(out), 2500, 1);
  EXPECT_EQ(list_length(out), 1);
  free_polygroup_list(out);

  pkPOLY e(rect_group(0, 0, 100, 100)), c(rect_group(50, 50, 150, 150));
  c.prepare(false);
  CListE<pkPOLY> pieces;
  EXPECT_EQ(cut_pkpoly(&pieces, &e, &c), 3);
  ASSERT_EQ(pieces.count, 1);
  EXPECT_NEAR(pieces.head->item.group->area(), 7500, 1);
  EXPECT_TRUE(boolean_failures().empty());
}
