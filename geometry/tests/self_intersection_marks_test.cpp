// The self-intersection test remembers what passed: the marks must never hide a crossing made after
// the test, must carry into copies, and must keep the two rules apart. Adjacent edges are settled by
// an exact orientation test, so thin spikes and back-tracking edges are told apart exactly.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geometry/intersection_tests.h"
#include "geometry/tests/shapes.h"

namespace {

std::unique_ptr<lPOLY> outline(std::initializer_list<lPOINT> pts) {
  return std::unique_ptr<lPOLY>(shapes::from_points(pts));
}

TEST(SelfIntersectionMarks, AChangedVertexIsTestedAgain) {
  auto square = outline({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  EXPECT_FALSE(is_self_intersecting(*square, false));
  EXPECT_EQ(square->flags & POLY_SELF_TEST_MARKS, POLY_SELF_TEST_MARKS);
  // Written straight into the array, as some callers do: (100, 0) and (100, 100) swap into a bow tie.
  square->points[3] = 100;
  square->points[5] = 0;
  EXPECT_TRUE(is_self_intersecting(*square, true));
  EXPECT_TRUE(is_self_intersecting(*square, false));
  EXPECT_EQ(square->flags & POLY_SELF_TEST_MARKS, 0u);
}

TEST(SelfIntersectionMarks, CopiesCarryThemAndFilesDoNot) {
  auto square = outline({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  EXPECT_FALSE(is_self_intersecting(*square, false));
  const lPOLY copy(*square);
  EXPECT_EQ(copy.flags & POLY_SELF_TEST_MARKS, POLY_SELF_TEST_MARKS);
  EXPECT_EQ(copy.self_test_key, square->self_test_key);
  EXPECT_EQ(POLY_SELF_TEST_MARKS & POLY_COPY_MASK, 0u);
}

TEST(SelfIntersectionMarks, TheRulesStayApart) {
  // Two squares touching at (100, 100): the relaxed rule lets them touch, the strict one does not.
  auto touching = outline({{0, 0}, {100, 0}, {100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}, {0, 100}});
  EXPECT_FALSE(is_self_intersecting(*touching, true));
  EXPECT_EQ(touching->flags & POLY_SELF_TEST_MARKS, POLY_PASSED_RELAXED);
  EXPECT_TRUE(is_self_intersecting(*touching, false));
  EXPECT_EQ(last_intersection_point, (lPOINT{100, 100}));
  EXPECT_FALSE(is_self_intersecting(*touching, true));
}

TEST(SelfIntersectionMarks, GroupMarksCoverTheHoles) {
  lPOLYGROUP group(shapes::rect(0, 0, 100, 100));
  group.add_hole(shapes::rect(20, 20, 40, 40, true));
  EXPECT_FALSE(is_self_intersecting(group, false));
  // A hole moved across the outline after the test.
  group.polygons->next->translate({70, 0});
  EXPECT_TRUE(is_self_intersecting(group, false));
  // The outline alone is still simple.
  EXPECT_FALSE(is_self_intersecting(*group.polygons, false));
}

TEST(SelfIntersectionAdjacentEdges, SettledExactly) {
  struct CASE {
    const char* name;
    std::vector<lPOINT> pts;
    bool crosses;
  };
  const std::vector<CASE> cases = {
      // A spike one unit wide and a billion long: its edges meet only at the tip.
      {"thin_spike", {{0, 0}, {1000000000, 1}, {0, 2}}, false},
      // The edge after (100, 0) runs back over the one before it.
      {"back_tracking", {{0, 0}, {100, 0}, {50, 0}, {50, 50}}, true},
      // Collinear and going on: the common vertex is the only meeting.
      {"straight_on", {{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool relaxed : {false, true}) {
      std::unique_ptr<lPOLY> p(shapes::from_points(c.pts));
      EXPECT_EQ(is_self_intersecting(*p, relaxed), c.crosses) << (relaxed ? "relaxed" : "strict");
    }
  }
}

}  // namespace
