#include <gtest/gtest.h>

#include <cmath>

#include "geometry/poly_text.h"

TEST(PolyText, RoundTripKeepsTheExactWords) {
  const std::string text =
      "# a pad with a round hole\n"
      "group net 128\n"
      "outline\n"
      "  P 0 0\n  P 1000 0\n  P 1000 1000\n  P 0 1000\n"
      "hole\n"
      "  A 500 500 100 cw 600 500\n  A 500 500 100 cw 500 400\n  A 500 500 100 cw 400 500\n"
      "  A 500 500 100 cw 500 600\n"
      "group\n"
      "outline open\r\n"
      "  P -5 -5\n  A 0 0 7 ccw 5 -5\n  P 5 5\n";
  POLYGROUP_LIST l;
  std::string error;
  ASSERT_TRUE(read_polygon_text(text, l, error)) << error;
  ASSERT_EQ(l.count(), 2);
  EXPECT_EQ(l.first->net, 128);
  EXPECT_EQ(l.polygon_count(), 3);
  const lPOLY& hole = *l.first->polygons->next;
  EXPECT_EQ(hole.count, 4);
  EXPECT_TRUE(hole.flags & POLY_HAS_ARCS);
  const lPOLY& open = *l.first->next->polygons;
  EXPECT_TRUE(open.flags & POLY_OPEN);
  EXPECT_EQ(open.points[6], 3);
  const std::string written = write_polygon_text(l);
  POLYGROUP_LIST again;
  ASSERT_TRUE(read_polygon_text(written, again, error)) << error;
  EXPECT_EQ(write_polygon_text(again), written);
  EXPECT_TRUE(again.first->equals(*l.first));
}

TEST(PolyText, RejectsBadInputWithTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"P 1 2\n", "line 1: a vertex needs an outline or hole before it"},
      {"outline\n P 1\n", "line 2: expected 'P x y'"},
      {"outline\n P 1 2x\n", "line 2: coordinate not an integer within +-1000000000"},
      {"outline\n P 1000000001 0\n", "line 2: coordinate not an integer within +-1000000000"},
      {"outline\n A 0 0 -5 cw 1 1\n", "line 2: radius not an integer from 0 to 1000000000"},
      {"outline\n A 0 0 5 left 1 1\n", "line 2: arc direction must be 'cw' or 'ccw'"},
      {"hole\n", "line 1: a hole needs an outline before it"},
      {"outline\n P 0 0\n\nsquare\n", "line 4: unknown keyword 'square'"},
      {"group\noutline\nhole\n P 1 1\n", "line 2: outline without vertices"},
      {"group net x\n", "line 1: bad net number 'x'"},
      // An arc ending 30 units inside its radius: its union with itself answered a hole outside it.
      {"outline\n P 110490 103307\n A 100000 100000 5030 cw 104120 102885\n P 105000 99998\n",
       "line 3: arc end 30 units off its radius (at most 20)"},
      {"outline\n A 0 0 100 ccw 79 0\n P -100 0\n", "line 2: arc end 21 units off its radius (at most 20)"},
  };
  for (const auto& c : cases) {
    POLYGROUP_LIST l;
    std::string error;
    EXPECT_FALSE(read_polygon_text(c.text, l, error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(l.first, nullptr);
  }
}

// An arc written across an axis through its centre is split there, as every outline the kernel
// builds has it: a half disc as one arc, three quarters of a ring, a counter-clockwise arc.
TEST(PolyText, ArcsAcrossAnAxisAreSplitIntoQuarters) {
  const struct {
    const char* text;
    int vertices;
    double area;
  } cases[] = {
      {"outline\n A 0 0 500 cw -500 0\n P 500 0\n", 3, -M_PI * 500 * 500 / 2},
      {"outline\n A 0 0 500 ccw 500 0\n P -500 0\n", 3, M_PI * 500 * 500 / 2},
      {"outline\n P 100 100\n A 100 100 1000 ccw 100 1100\n P 1100 100\n", 5, M_PI * 1000 * 1000 * 3 / 4},
      {"outline\n P 0 0\n A 0 0 1000 ccw 707 707\n P 1000 0\n", 6, M_PI * 1000 * 1000 * 7 / 8},
      // A ring of one arc back to its start is the whole circle (it read as an outline of no area).
      {"outline\n A 0 0 1000 ccw 1000 0\n", 4, M_PI * 1000 * 1000},
      {"outline\n A 5 5 1000 cw 712 712\n", 5, -M_PI * 1000 * 1000},
  };
  for (const auto& c : cases) {
    POLYGROUP_LIST l;
    std::string error;
    ASSERT_TRUE(read_polygon_text(c.text, l, error)) << error;
    const lPOLY& p = *l.first->polygons;
    EXPECT_EQ(p.count, c.vertices) << c.text;
    EXPECT_NEAR(p.signed_area(), c.area, 2e-3 * std::fabs(c.area)) << c.text;
    // Both ends of each arc piece in one closed quadrant of its centre.
    for (int32_t i = 0; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) {
      if (p.points[i] != NO_POINT) continue;
      const lPOINT a = p.vertex_point(i) - lPOINT{p.points[i + 1], p.points[i + 2]};
      const lPOINT b = p.vertex_point(p.next_index(i)) - lPOINT{p.points[i + 1], p.points[i + 2]};
      EXPECT_TRUE((a.x >= 0 && b.x >= 0) || (a.x <= 0 && b.x <= 0)) << c.text;
      EXPECT_TRUE((a.y >= 0 && b.y >= 0) || (a.y <= 0 && b.y <= 0)) << c.text;
    }
  }
}
