/*
 * Checks the search for gaps between copper pieces, and the search for the closest pair, against
 * plain measurement of every pair of outlines. Seeded boards of separate squares and diamonds are
 * kept as point rings, turned into a polygon set for the search, and measured again with the
 * simple helpers here. A group number in a result is used directly as an index into the board's
 * rings, so the set must list its groups in ring order. Small hand-made boards then cover bridged
 * gaps, the limit, blank-outs, ties and sets with too few pieces.
 */
#include "analysis/spacing_analyses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "geometry/outline_distance.h"
#include "model/poly_ops.h"

namespace {

using RING = std::vector<lPOINT>;

// Independent measures on straight-edged outlines, in doubles.
double point_segment(double px, double py, const lPOINT& a, const lPOINT& b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double len2 = dx * dx + dy * dy;
  // A segment of no length has no direction to divide by, so t is 0 and the distance is taken to
  // its one point.
  double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
  // Keeps the nearest point on the segment itself: for a point beyond b, t comes out above 1 and
  // is cut to 1, which measures to b.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Where two outlines do not meet, their shortest distance has a vertex of one of them at an end,
// so four point-to-edge distances for each pair of edges are enough. Crossing or nested outlines
// are not noticed, so the pieces must be separate.
double ring_distance(const RING& p, const RING& q) {
  double best = INFINITY;
  for (size_t i = 0; i < p.size(); ++i)
    for (size_t j = 0; j < q.size(); ++j) {
      const lPOINT &a = p[i], &b = p[(i + 1) % p.size()], &c = q[j], &d = q[(j + 1) % q.size()];
      best = std::min({best, point_segment(a.x, a.y, c, d), point_segment(b.x, b.y, c, d),
                       point_segment(c.x, c.y, a, b), point_segment(d.x, d.y, a, b)});
    }
  return best;
}

// Gives the sign of the cross product: 1 with c to the left of the line from a to b, -1 to the
// right, 0 on it. Two differences of 32-bit coordinates can multiply to more than 64 bits hold,
// hence the wider product.
int orient(const lPOINT& a, const lPOINT& b, const lPOINT& c) {
  const __int128 v =
      __int128(int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) - __int128(int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
  return (v > 0) - (v < 0);
}

// Does the segment cross the outline properly or pass through one of its vertices?
bool segment_crosses_ring(const POINT_PAIR& s, const RING& r) {
  for (size_t i = 0; i < r.size(); ++i) {
    const lPOINT &a = r[i], &b = r[(i + 1) % r.size()];
    const int o1 = orient(s.p1(), s.p2(), a), o2 = orient(s.p1(), s.p2(), b);
    const int o3 = orient(a, b, s.p1()), o4 = orient(a, b, s.p2());
    // The first test accepts a zero, so passing exactly through a vertex counts. The second is
    // strict: a segment that merely ends on the outline does not cross it.
    if (o1 * o2 <= 0 && o3 * o4 < 0) return true;
  }
  return false;
}

// A set of separate copper pieces, added so that the set's list holds them in the order given.
struct BOARD {
  std::vector<RING> rings;

  std::unique_ptr<LAYER_POLY_SET> set() const {
    auto s = std::make_unique<LAYER_POLY_SET>(1, true);
    // Added from last to first because a new group goes to the front of the set's list; rings[i]
    // then becomes group i.
    for (auto it = rings.rbegin(); it != rings.rend(); ++it) s->add_group(make_polygroup(make_poly(*it)));
    return s;
  }
};

RING square(int32_t x, int32_t y, int32_t side) { return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}; }

RING diamond(int32_t cx, int32_t cy, int32_t r) { return {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}}; }

// Pieces of random size and shape, one per cell of a jittered grid, so no two overlap.
BOARD seeded_board(uint32_t seed, int cells) {
  std::mt19937 rng(seed);
  // A piece starts at most 2500 into its 10000-unit cell and is at most 7000 wide, so it ends by
  // 9500 and at least 500 stays free before the next cell.
  std::uniform_int_distribution<int32_t> size(500, 7000), jitter(0, 2500), kind(0, 1);
  BOARD b;
  for (int i = 0; i < cells; ++i)
    for (int j = 0; j < cells; ++j) {
      const int32_t x = i * 10000 + jitter(rng), y = j * 10000 + jitter(rng), s = size(rng);
      b.rings.push_back(kind(rng) ? square(x, y, s) : diamond(x + s / 2, y + s / 2, s / 2));
    }
  // Shuffled so that a piece's place in the list says nothing about its place on the board.
  std::shuffle(b.rings.begin(), b.rings.end(), rng);
  return b;
}

std::vector<SPACING_GAP> gaps_of(const BOARD& b, int32_t limit, const BLANKED_TEST& blanked = {}) {
  auto set = b.set();
  std::vector<SPACING_GAP> out;
  for_each_spacing_gap(*set, limit, blanked, [&](const SPACING_GAP& g) { out.push_back(g); });
  return out;
}

}  // namespace

TEST(SpacingGaps, SeededBoardsMatchAllPairs) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    const BOARD b = seeded_board(seed, 9);
    const int32_t limit = 6000;
    const auto gaps = gaps_of(b, limit);
    EXPECT_FALSE(gaps.empty());
    std::set<std::pair<uint32_t, uint32_t>> listed;
    for (const SPACING_GAP& g : gaps) {
      // The lower index comes first, so a pair has only one form and the set below catches a
      // repeat.
      ASSERT_LT(g.first, g.second);
      EXPECT_TRUE(listed.insert({g.first, g.second}).second) << "pair listed twice";
      const double exact = ring_distance(b.rings[g.first], b.rings[g.second]);
      EXPECT_NEAR(g.distance, exact, 1.0) << "seed " << seed;
      // Rounding both ends to whole units can change the length by up to about 1.41, so the
      // tolerance is wider than for the distance.
      EXPECT_NEAR(std::hypot(double(g.segment.x2) - g.segment.x1, double(g.segment.y2) - g.segment.y1), exact, 1.5);
      for (uint32_t k = 0; k < b.rings.size(); ++k)
        if (k != g.first && k != g.second) {
          // A listed gap has to be open: no third piece may lie across its segment.
          EXPECT_FALSE(segment_crosses_ring(g.segment, b.rings[k]));
        }
    }
    // In list order, by the first group and then the second.
    EXPECT_TRUE(std::is_sorted(gaps.begin(), gaps.end(), [](const SPACING_GAP& x, const SPACING_GAP& y) {
      return std::pair(x.first, x.second) < std::pair(y.first, y.second);
    }));
    // Every close pair not listed is bridged: its closest connection crosses a third piece.
    int bridged = 0;
    for (uint32_t i = 0; i < b.rings.size(); ++i)
      for (uint32_t j = i + 1; j < b.rings.size(); ++j) {
        const double exact = ring_distance(b.rings[i], b.rings[j]);
        // Pairs less than one unit under the limit are passed over too, since rounding may put
        // them on either side of it.
        if (exact >= limit - 1 || listed.count({i, j})) continue;
        pkPOLY a(make_polygroup(make_poly(b.rings[i]))), c(make_polygroup(make_poly(b.rings[j])));
        a.prepare(true), c.prepare(true);
        ASSERT_NEAR(distance_to(a, c), exact, 1.0);
        // distance_to leaves the two closest points in this global, so they are copied right after
        // the call.
        const POINT_PAIR s = distance_best_pair;
        bool crossed = false;
        for (uint32_t k = 0; k < b.rings.size(); ++k)
          if (k != i && k != j) crossed = crossed || segment_crosses_ring(s, b.rings[k]);
        EXPECT_TRUE(crossed) << "seed " << seed << " pair " << i << "," << j << " at " << exact;
        ++bridged;
      }
    // Same answers on every run.
    const auto again = gaps_of(b, limit);
    ASSERT_EQ(again.size(), gaps.size());
    // The segments are compared too, so a choice between equally short connections must also come
    // out the same.
    for (size_t k = 0; k < gaps.size(); ++k) EXPECT_EQ(again[k].segment, gaps[k].segment);
  }
}

TEST(SpacingGaps, BridgingCopperAndBlankOuts) {
  // Two pads 4000 apart in x, and a strip across the whole gap that makes gaps of its own.
  const RING left = square(0, 0, 10000), right = square(14000, 0, 10000);
  // Leaves 1500 units on either side, from 10000 to 11500 and from 12500 to 14000, and reaches
  // 2000 past the pads at both ends, so no straight line between their facing edges gets around
  // it.
  const RING middle{{11500, -2000}, {12500, -2000}, {12500, 12000}, {11500, 12000}};
  struct CASE {
    const char* name;
    std::vector<RING> rings;
    // These are places in the list, so the same two gaps get other numbers as the strip moves:
    // with the strip first, they are (0, 1) and (0, 2).
    std::vector<std::pair<uint32_t, uint32_t>> expected;
  };
  const std::vector<CASE> cases = {
      {"two pads", {left, right}, {{0, 1}}},
      // Whatever place the middle piece has in the list, it bridges the outer gap.
      {"bridge last", {left, right, middle}, {{0, 2}, {1, 2}}},
      {"bridge first", {middle, left, right}, {{0, 1}, {0, 2}}},
      {"bridge between", {left, middle, right}, {{0, 1}, {1, 2}}},
  };
  for (const CASE& c : cases) {
    // The limit is above the 4000 between the pads, so when that gap is not listed the strip is
    // the reason.
    const auto gaps = gaps_of(BOARD{c.rings}, 4998);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const auto& g : gaps) got.emplace_back(g.first, g.second);
    EXPECT_EQ(got, c.expected) << c.name;
  }
  const auto two = gaps_of(BOARD{{left, right}}, 4998);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].distance, 4000u);
  // The facing edges are parallel and equally near at every height, so only the extent in x is
  // fixed.
  EXPECT_EQ(std::abs(two[0].segment.x2 - two[0].segment.x1), 4000);
  // At or above the limit: nothing.
  EXPECT_TRUE(gaps_of(BOARD{{left, right}}, 4000).empty());
  // A gap in a blank-out area is dropped; one elsewhere is kept.
  const lRECT gap_area{10000, 0, 14000, 10000};
  // The callback is given a rectangle for the gap and returns true to drop it.
  EXPECT_TRUE(gaps_of(BOARD{{left, right}}, 4998, [&](const lRECT& r) { return !r.disjoint(gap_area); }).empty());
  EXPECT_EQ(gaps_of(BOARD{{left, right}}, 4998,
                    [](const lRECT& r) {
                      return !r.disjoint({50000, 0, 60000, 10});
                    })
                .size(),
            1u);
}

TEST(ClosestGroups, SeededBoardsMatchAllPairs) {
  for (uint32_t seed : {5u, 6u, 7u}) {
    const BOARD b = seeded_board(seed, 12);
    double exact = INFINITY;
    for (size_t i = 0; i < b.rings.size(); ++i)
      for (size_t j = i + 1; j < b.rings.size(); ++j) exact = std::min(exact, ring_distance(b.rings[i], b.rings[j]));
    auto set = b.set();
    const SPACING_GAP best = closest_groups(*set);
    EXPECT_NEAR(best.distance, exact, 1.0) << "seed " << seed;
    // The reported pair is measured again instead of being compared by index, because another pair
    // could be equally close.
    EXPECT_NEAR(ring_distance(b.rings[best.first], b.rings[best.second]), exact, 1.0);
  }
}

TEST(ClosestGroups, FewGroupsAndTies) {
  auto one = BOARD{{square(0, 0, 100)}}.set();
  // With fewer than two groups there is no pair to measure, and the distance stays at NO_DISTANCE.
  EXPECT_EQ(closest_groups(*one).distance, NO_DISTANCE);
  auto none = BOARD{}.set();
  EXPECT_EQ(closest_groups(*none).distance, NO_DISTANCE);
  // Equal gaps: the pair first in list order.
  auto tie = BOARD{{square(0, 0, 100), square(300, 0, 100), square(600, 0, 100), square(900, 0, 100)}}.set();
  // Three neighbouring pairs are each 200 apart (100 to 300, 400 to 600, 700 to 900), so the
  // distance alone cannot settle which one is returned.
  const SPACING_GAP best = closest_groups(*tie);
  EXPECT_EQ(best.distance, 200u);
  EXPECT_EQ(best.first, 0u);
  EXPECT_EQ(best.second, 1u);
}
