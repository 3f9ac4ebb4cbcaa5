#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <random>

#include "geometry/predicates.h"
#include "geometry/segment.h"

namespace {
using big = boost::multiprecision::cpp_int;

int oracle_orientation(const lPOINT& p, const lPOINT& a, const lPOINT& b) {
  const big v = (big(b.x) - a.x) * (big(p.y) - a.y) - (big(b.y) - a.y) * (big(p.x) - a.x);
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
}  // namespace

// A million seeded cases at the coordinate limits, most of them on or next to the line, against
// arbitrary-precision arithmetic. 32- or 64-bit products would get many of these wrong.
TEST(Predicates, OrientationAndSideMatchExactArithmetic) {
  std::mt19937_64 rng(20261214);
  std::uniform_int_distribution<int32_t> coord(-COORD_LIMIT, COORD_LIMIT);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> nudge(-1, 1);
  int mismatches = 0, zeros = 0;
  for (int i = 0; i < 1000000; ++i) {
    lPOINT a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)}, p;
    switch (i % 4) {
      case 0: p = {coord(rng), coord(rng)}; break;
      case 1: {  // on the line through a and b at an integer step, or one unit off it
        const int64_t g =
            std::gcd(std::llabs(static_cast<int64_t>(b.x) - a.x), std::llabs(static_cast<int64_t>(b.y) - a.y));
        const int64_t sx = g ? (static_cast<int64_t>(b.x) - a.x) / g : 0,
                      sy = g ? (static_cast<int64_t>(b.y) - a.y) / g : 0;
        const int64_t k = g ? static_cast<int64_t>(rng() % (g + 1)) : 0;
        p = {static_cast<int32_t>(a.x + k * sx + nudge(rng)), static_cast<int32_t>(a.y + k * sy + nudge(rng))};
        break;
      }
      case 2: p = {b.x + nudge(rng), b.y + nudge(rng)}; break;
      default:  // anything 32 bits can hold, the empty-box sentinels included
        a = {any(rng), any(rng)};
        b = {i % 8 == 3 ? INT32_MAX : any(rng), i % 8 == 3 ? INT32_MIN : any(rng)};
        p = {any(rng), any(rng)};
    }
    const int want = oracle_orientation(p, a, b);
    zeros += want == 0;
    if (orientation(p, a, b) != want || segment_side({a.x, a.y, b.x, b.y}, p.x, p.y) != want) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(zeros, 50000);  // the near-collinear half really reaches the line
}

TEST(Predicates, SignConventions) {
  EXPECT_EQ(orientation({0, 1}, {0, 0}, {1, 0}), 1);
  EXPECT_EQ(orientation({2, 0}, {0, 0}, {1, 0}), 0);
  EXPECT_EQ(cross_sign({1, 0, 0, 1}), 1);
  EXPECT_EQ(dot_sign({1, 0, -1, 1}), -1);
  EXPECT_TRUE(vector_turns_ccw({1, 0}, {0, 1}));
  EXPECT_FALSE(vector_turns_ccw({1, 0}, {2, 0}));
  EXPECT_TRUE(wedge_contains({0, 1}, {1, 0}, {1, 1}));
  EXPECT_TRUE(wedge_contains({0, 1}, {1, 0}, {0, 5}));  // ends included
  EXPECT_FALSE(wedge_contains({0, 1}, {1, 0}, {-1, 1}));
  EXPECT_TRUE(segments_straddle({0, 0, 10, 10}, {0, 10, 10, 0}));
  EXPECT_TRUE(segments_straddle({0, 0, 10, 10}, {5, 5, 10, 0}));  // a touching end counts
  EXPECT_FALSE(segments_straddle({0, 0, 10, 0}, {5, 0, 20, 0}));  // collinear
  EXPECT_TRUE(points_collinear({INT32_MIN, INT32_MIN}, {0, 0}, {INT32_MAX, INT32_MAX}));
  EXPECT_TRUE(vectors_in_adjacent_quadrants(1, 1, 0, 5));
  EXPECT_FALSE(vectors_in_adjacent_quadrants(1, 1, -1, 5));
}

TEST(PseudoAngle, AxesDiagonalsAndOrder) {
  const struct {
    int64_t x, y;
    uint32_t want;
  } cases[] = {{5, 0, 0},           {-5, 0, 0x80000000u}, {0, 3, 0x40000000u},  {0, -3, 0xC0000000u}, {0, 0, 0},
               {1, 1, 0x20000000u}, {-1, 1, 0x60000000u}, {1, -1, 0xE0000000u}, {-1, -1, 0xA0000000u}};
  for (const auto& c : cases) EXPECT_EQ(pseudo_angle(c.x, c.y), c.want) << c.x << "," << c.y;
  // Monotone in the true angle around the whole turn, also for 33-bit differences.
  uint32_t prev = 0;
  for (int k = 1; k < 720; ++k) {
    const double a = k * M_PI / 360;
    const uint32_t code = pseudo_angle(std::llround(4e9 * std::cos(a)), std::llround(4e9 * std::sin(a)));
    EXPECT_GT(code, prev) << k;
    prev = code;
  }
  EXPECT_EQ(pseudo_angle_x_sign(0x40000000u), 0);
  EXPECT_EQ(pseudo_angle_x_sign(0xF0000000u), 1);
  EXPECT_EQ(pseudo_angle_y_sign(0x80000000u), 0);
  EXPECT_EQ(pseudo_angle_y_sign(0x90000000u), -1);
  EXPECT_NEAR(angle_between_deg({1, 0}, {0, 1}, true), 90, 1e-6);
  EXPECT_EQ(angle_between_deg({1, 0}, {-3, 0}, true), 180);
  EXPECT_EQ(angle_between_deg({1, 0}, {1, 0}, true), 0);
}

TEST(Quadrants, StartAndEndConventions) {
  EXPECT_EQ(quadrant_of(0, 5), 0);
  EXPECT_EQ(quadrant_of_end(0, 5), 3);
  EXPECT_EQ(quadrant_of(0, 0), 2);
  EXPECT_EQ(quadrant_of_end(0, 0), 1);
  EXPECT_EQ(quadrant_of(5, 0), 1);
  EXPECT_EQ(quadrant_of_end(5, 0), 0);
  EXPECT_EQ(axis_point(1, 7), (lPOINT{0, -7}));
  lRECT cell;
  quadrant_cell(cell, {0, 0, 10, 10}, 1);
  EXPECT_EQ(cell, (lRECT{5, 0, 10, 5}));
  EXPECT_EQ(quadrant_of_rect({6, 6, 9, 9}, {0, 0, 10, 10}), 0);
  EXPECT_EQ(quadrant_of_rect({4, 6, 9, 9}, {0, 0, 10, 10}), -1);
}

TEST(Quadrants, CellDescentAndDepth) {
  QUAD_CELL t;
  t.set_cell({0, 0, 100, 100});
  EXPECT_EQ(t.centre, (lPOINT{50, 50}));
  EXPECT_EQ(t.enter_quadrant_of_point({10, 90}), 3);
  EXPECT_EQ(t.cell, (lRECT{0, 50, 50, 100}));
  EXPECT_EQ(t.child_for_rect({1, 80, 20, 90}), 3);
  EXPECT_EQ(t.child_for_rect({1, 60, 30, 90}), -1);
  const struct { int n, want; } levels[] = {{1, 1}, {2, 1}, {8, 2}, {32, 3}, {128, 4}, {8192, 7}, {1000000, 7}};
  for (const auto& l : levels) EXPECT_EQ(size_level(l.n), l.want) << l.n;
  t.set_depth(0);
  EXPECT_EQ(t.depth, 7);
}

TEST(Vectors, SetLength) {
  lPOINT v{3, 4};
  v.set_length(10, false);
  EXPECT_EQ(v, (lPOINT{6, 8}));
  lPOINT z{0, 0};
  z.set_length(10, true);
  EXPECT_EQ(z, (lPOINT{0, 0}));
  // at_least: (1, 1) at length 2 rounds to (1, 1), shorter than 2; x grows on the tie.
  lPOINT d{1, 1};
  d.set_length(2, true);
  EXPECT_EQ(d, (lPOINT{2, 1}));
  lSEG s = lSEG::line(0, 0, 3, 4);
  s.set_length(10);
  EXPECT_EQ(s.end(), (lPOINT{6, 8}));
}
