#include <gtest/gtest.h>

#include "geometry/poly_text.h"
#include "geometry/polygon_group.h"
#include "geometry/transform.h"

namespace {
POLYGROUP_LIST parse(const std::string& text) {
  POLYGROUP_LIST l;
  std::string error;
  EXPECT_TRUE(read_polygon_text(text, l, error)) << error;
  return l;
}

const char* square_with_hole =
    "outline\n P 0 0\n P 10 0\n P 10 10\n P 0 10\n"
    "hole\n P 3 3\n P 3 7\n P 7 7\n P 7 3\n";
}  // namespace

TEST(PolygonGroup, HolesGoRightBehindTheOuterOutline) {
  lPOLYGROUP g(new lPOLY(lRECT{0, 0, 100, 100}));
  lPOLY* o = g.polygons;
  auto* h1 = new lPOLY(lRECT{1, 1, 2, 2});
  auto* h2 = new lPOLY(lRECT{3, 3, 4, 4});
  auto* h3 = new lPOLY(lRECT{5, 5, 6, 6});
  g.add_hole(h2);
  g.add_hole(h1);
  g.add_hole(h3);
  ASSERT_EQ(g.polygons, o);
  EXPECT_EQ(o->next, h3);
  EXPECT_EQ(h3->next, h1);
  EXPECT_EQ(h1->next, h2);
  g.remove_holes_if([](lPOLY*, void*) { return true; }, nullptr, 1);
  EXPECT_EQ(o->next, h1);
  lPOLY* popped = g.pop_hole();
  EXPECT_EQ(popped, h1);
  EXPECT_EQ(popped->next, nullptr);
  delete popped;
  EXPECT_EQ(g.byte_size(), 12 + 2 * (44 + 32));
}

TEST(PolygonGroup, ContainsPointOnBoundariesAndInHoles) {
  POLYGROUP_LIST l = parse(square_with_hole);
  const lPOLYGROUP& g = *l.first;
  const struct {
    lPOINT p;
    bool in;
  } cases[] = {{{1, 1}, true}, {{5, 5}, false},  {{3, 5}, true}, {{5, 7}, true},   {{7, 4}, true},   {{5, 3}, true},
               {{0, 5}, true}, {{10, 10}, true}, {{5, 0}, true}, {{11, 5}, false}, {{-1, -1}, false}};
  for (const auto& c : cases) EXPECT_EQ(g.contains_point(c.p.x, c.p.y), c.in) << c.p.x << "," << c.p.y;
  EXPECT_TRUE(l.contains_point(1, 1));
}

TEST(PolygonGroup, ContainsPointWithArcsAgainstTheCircle) {
  lPOLYGROUP g(new lPOLY(0, 0, 2000));  // radius 1000
  for (int y = -1100; y <= 1100; y += 37)
    for (int x = -1100; x <= 1100; x += 41) {
      const double d = std::hypot(x, y);
      if (std::fabs(d - 1000) < 2) continue;  // the rounding band of the boundary
      EXPECT_EQ(g.contains_point(x, y), d < 1000) << x << "," << y;
    }
}

TEST(PolygonGroup, AreaWhateverTheStoredOrientation) {
  POLYGROUP_LIST l = parse(square_with_hole);
  EXPECT_EQ(l.first->area(), 84);
  l.first->polygons->reverse();
  EXPECT_EQ(l.first->area(), 84);
  l.first->set_orientation(false);  // outer clockwise, holes counter-clockwise
  EXPECT_EQ(l.first->polygons->get_orientation(), 1);
  EXPECT_EQ(l.first->area(), 84);
  POLYGROUP_LIST open = parse("outline open\n P 0 0\n P 10 5\n P 4 8\n");
  EXPECT_EQ(open.first->area(), 80);
}

TEST(PolygonGroup, ListsBoxesAndLargest) {
  POLYGROUP_LIST empty;
  lRECT b;
  empty.get_bbox(b);
  EXPECT_EQ(b, lRECT::empty());
  EXPECT_TRUE(empty.all_degenerate());
  POLYGROUP_LIST l = parse(
      "outline\n P 0 0\n P 5 0\n P 5 1\n P 0 1\n"
      "outline\n P 0 10\n P 9 10\n P 9 11\n P 0 11\n"
      "outline\n P 0 20\n P 3 20\n P 3 23\n P 0 23\n");
  l.get_bbox(b);
  EXPECT_EQ(b, (lRECT{0, 0, 9, 23}));
  EXPECT_EQ(l.count(), 3);
  const lPOLYGROUP* first_nine = l.first->next;
  keep_largest_group(l);
  EXPECT_EQ(l.count(), 1);
  EXPECT_EQ(l.first, first_nine);
  POLYGROUP_LIST copy(l);
  EXPECT_TRUE(copy.first->equals(*l.first));
  EXPECT_NE(copy.first->polygons, l.first->polygons);
}

TEST(PolygonGroup, MakePolygroupTakesOnlyOneOutline) {
  auto* a = new lPOLY(lRECT{0, 0, 1, 1});
  auto* b = new lPOLY(lRECT{2, 2, 3, 3});
  a->next = b;
  lPOLYGROUP* g = make_polygroup(a);
  EXPECT_EQ(g->polygons, a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(g->net, NO_NET);
  delete g;
  delete b;
}

TEST(PolygonGroup, DegenerateCleanUp) {
  POLYGROUP_LIST l = parse("outline\n P 0 0\n P 10 0\n P 10 10\nhole\n P 1 1\n P 2 2\n");
  l.first->remove_degenerate();
  EXPECT_EQ(list_length(l.first->polygons), 1);
  POLYGROUP_LIST d = parse("outline\n P 0 0\n P 10 0\n");
  d.first->remove_degenerate();
  EXPECT_EQ(d.first->polygons, nullptr);
  d.remove_degenerate();
  EXPECT_EQ(d.first, nullptr);
}

TEST(PolygonGroup, TransformsOfTheWholeGroup) {
  POLYGROUP_LIST l = parse(square_with_hole);
  l.first->polygons->flags |= POLY_SIMPLIFIED;
  const std::string before = write_polygon_text(l);
  l.first->apply_transform(true);  // identity: nothing at all changes
  EXPECT_EQ(write_polygon_text(l), before);
  EXPECT_TRUE(l.first->polygons->flags & POLY_SIMPLIFIED);
  l.translate({5, -5});
  lRECT b;
  l.get_bbox(b);
  EXPECT_EQ(b, (lRECT{5, -5, 15, 5}));
  l.first->rotate_by_angle(90);
  l.get_bbox(b);
  EXPECT_EQ(b, (lRECT{-5, 5, 5, 15}));
  EXPECT_EQ(l.first->area(), 84);
  EXPECT_TRUE(is_identity_transform());
  lPOINT c;
  l.first->inner_point(c);
  EXPECT_TRUE(l.first->contains_point(c.x, c.y));
  lPOINT centre;
  l.first->get_center(centre);
  EXPECT_FALSE(l.first->polygons->next->strictly_contains_point(c.x, c.y));
}

TEST(PolygonGroup, PointerListsAndRectTests) {
  POLYGROUP_LIST l = parse(square_with_hole);
  EXPECT_EQ(point_polygroup_distance(*l.first, 5, 5), 2u);    // the hole's nearest side
  EXPECT_EQ(point_polygroup_distance(*l.first, 13, 14), 5u);  // the outer corner
  EXPECT_EQ(point_polygroup_distance(lPOLYGROUP(), 0, 0), UINT32_MAX);
  EXPECT_TRUE(polygon_meets_rect(*l.first, {4, 4, 6, 6}) == false);
  EXPECT_TRUE(polygon_meets_rect(*l.first, {6, 6, 8, 8}));
  POLYGROUP_PTR_LIST p;
  p.take_list(l);
  EXPECT_EQ(l.first, nullptr);
  ASSERT_EQ(p.items.size(), 1u);
  free_polygroup_ptr_list(p);
}

// A box stands for the pads whose copper fills nine tenths of it; the others are the largest circle
// about the centre on their copper, or nothing when the centre lies off it.
TEST(PolygonGroup, RoundFeatureOfAPadThatDoesNotFillItsBox) {
  struct CASE {
    const char* what;
    const char* outline;
    uint32_t diameter;
  };
  const CASE cases[] = {
      {"a rectangle", "outline\n P -50 -10\n P 50 -10\n P 50 10\n P -50 10\n", 0},
      {"corners cut by less than a tenth",
       "outline\n P -48 -10\n P 48 -10\n P 50 -8\n P 50 8\n P 48 10\n P -48 10\n P -50 8\n P -50 -8\n", 0},
      {"a square turned by 45 degrees", "outline\n P 0 -40\n P 40 0\n P 0 40\n P -40 0\n", 56},
      {"a corner cut off", "outline\n P -30 -30\n P 30 -30\n P 30 0\n P 0 30\n P -30 30\n", 42},
      {"an L with its centre off the copper",
       "outline\n P -30 -30\n P 30 -30\n P 30 -20\n P -20 -20\n P -20 30\n P -30 30\n", 0},
  };
  for (const CASE& c : cases) {
    POLYGROUP_LIST l = parse(c.outline);
    EXPECT_EQ(round_feature_diameter(l.first, 0, 0), c.diameter) << c.what;
  }
}
