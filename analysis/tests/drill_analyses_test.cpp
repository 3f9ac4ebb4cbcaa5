#include "analysis/drill_analyses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"

namespace {

class Holes : public JobTest {
 protected:
  void TearDown() override {
    nc_tool_table.reset();
    insert_sr_stack.clear();
    JobTest::TearDown();
  }
  static uint32_t tool_aperture(int32_t dcode, int tool, uint8_t type, int32_t size) {
    nc_tool_table.size[tool] = static_cast<uint32_t>(size);
    nc_tool_table.type[tool] = type;
    APERTURE_SHAPE s(SHAPE_NC_TOOL, size);
    s.second_size = tool;
    set_dcode_shape(dcode, s);
    return dcode_index(dcode);
  }
  struct HOLE {
    int32_t x, y, size;
  };
  // All holes of the groups in collection order.
  static std::vector<HOLE> flat(const std::vector<HOLE_GROUP>& groups) {
    std::vector<std::pair<uint32_t, HOLE>> v;
    for (const HOLE_GROUP& g : groups)
      for (const HOLE_RECORD& h : g.holes) v.push_back({h.order, {h.x, h.y, static_cast<int32_t>(g.size)}});
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HOLE> out;
    for (auto& [o, h] : v) out.push_back(h);
    return out;
  }
  // A seeded drill layer on layer 3 with three tool sizes.
  static void seeded_drills(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> coord(0, 300000), pick(0, 2);
    const uint32_t aps[3] = {tool_aperture(20, 1, TOOL_PLATED, 8000), tool_aperture(21, 2, TOOL_NON_PLATED, 20000),
                             tool_aperture(22, 3, TOOL_VIA, 13000)};
    for (int i = 0; i < count; ++i) add_pad(0, 3, 1, aps[pick(rng)], coord(rng), coord(rng));
  }
  using PAIR_KEY = std::tuple<int32_t, int32_t, int32_t, int32_t>;
  static PAIR_KEY key(const HOLE& a, const HOLE& b) {
    return std::min(PAIR_KEY{a.x, a.y, b.x, b.y}, PAIR_KEY{b.x, b.y, a.x, a.y});
  }
};

}  // namespace

TEST_F(Holes, CollectsToolFlashesByToolSizeWithRepeats) {
  const uint32_t small = tool_aperture(20, 1, TOOL_PLATED, 1000);
  const uint32_t same_size = tool_aperture(21, 2, TOOL_NON_PLATED, 1000);
  const uint32_t large = tool_aperture(22, 3, TOOL_PLATED, 3000);
  add_pad(0, 3, 1, small, 0, 0);
  add_pad(1, 3, 1, large, 50, 50);  // selected holes count too
  add_pad(0, 3, 1, same_size, 10, 10);
  add_pad(0, 3, 1, round_aperture(10, 1000), 90, 90);  // not a tool flash
  insert_sr_stack.push({2, 1, 1000, 0, 0});
  add_pad(0, 3, 1, large, 7, 7);
  insert_sr_stack.clear();
  std::vector<HOLE_GROUP> groups;
  ASSERT_TRUE(collect_holes(3, groups));
  ASSERT_EQ(groups.size(), 2u);
  std::multiset<std::tuple<uint32_t, int32_t, int32_t>> got;
  for (const HOLE_GROUP& g : groups)
    for (const HOLE_RECORD& h : g.holes) got.insert({g.size, h.x, h.y});
  const std::multiset<std::tuple<uint32_t, int32_t, int32_t>> expected = {
      {1000, 0, 0}, {1000, 10, 10}, {3000, 50, 50}, {3000, 7, 7}, {3000, 1007, 7}};
  EXPECT_EQ(got, expected);
  std::set<uint32_t> orders;
  for (const HOLE_GROUP& g : groups)
    for (const HOLE_RECORD& h : g.holes) orders.insert(h.order);
  EXPECT_EQ(orders, (std::set<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(collect_holes(4, groups));
  EXPECT_TRUE(groups.empty());
}

TEST_F(Holes, ClosePairsMatchAllPairsOnSeededLayers) {
  for (uint32_t seed : {11u, 12u, 13u}) {
    seeded_drills(seed, 400);
    std::vector<HOLE_GROUP> groups;
    ASSERT_TRUE(collect_holes(3, groups));
    const std::vector<HOLE> all = flat(groups);
    struct CASE {
      uint32_t max_size;
      int32_t spacing;
    };
    // HoleSpacing with small holes only, with two sizes, and IntersectingHoles (every size, spacing 0).
    for (const CASE& c : {CASE{10000, 6000}, CASE{15000, 3000}, CASE{UINT32_MAX, 0}}) {
      std::multiset<PAIR_KEY> expected, got;
      for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
          const HOLE &a = all[i], &b = all[j];
          if (uint32_t(a.size) >= c.max_size && uint32_t(b.size) >= c.max_size) continue;
          const double d = std::round(std::hypot(double(a.x) - b.x, double(a.y) - b.y));
          if (d <= ((int64_t{a.size} + b.size + 1) >> 1) + c.spacing) expected.insert(key(a, b));
        }
      for_each_close_hole_pairs(groups, c.max_size, c.spacing, [&](const std::vector<HOLE_PAIR>& pairs) {
        for (const HOLE_PAIR& p : pairs) {
          const HOLE_RECORD &a = groups[p.a.group].holes[p.a.index], &b = groups[p.b.group].holes[p.b.index];
          EXPECT_LT(groups[p.a.group].size, c.max_size);
          got.insert(key({a.x, a.y, 0}, {b.x, b.y, 0}));
        }
        return true;
      });
      EXPECT_EQ(got, expected) << "seed " << seed << " max " << c.max_size;
      EXPECT_FALSE(expected.empty());
    }
    clear_database(true, false);
  }
}

TEST_F(Holes, SmallAndLargeHoleListedOnceWhicheverCameFirst) {
  for (bool small_first : {true, false}) {
    const uint32_t small = tool_aperture(20, 1, TOOL_PLATED, 1000);
    const uint32_t large = tool_aperture(21, 2, TOOL_PLATED, 5000);
    if (small_first) add_pad(0, 3, 1, small, 0, 0);
    add_pad(0, 3, 1, large, 3500, 0);  // edges 500 apart
    if (!small_first) add_pad(0, 3, 1, small, 0, 0);
    std::vector<HOLE_GROUP> groups;
    ASSERT_TRUE(collect_holes(3, groups));
    int lines = 0;
    for_each_close_hole_pairs(groups, 2000, 600, [&](const std::vector<HOLE_PAIR>& pairs) {
      for (const HOLE_PAIR& p : pairs) {
        EXPECT_EQ(groups[p.a.group].size, 1000u);  // the small hole leads its line
        EXPECT_EQ(p.distance, 3500u);
      }
      lines += static_cast<int>(pairs.size());
      return true;
    });
    EXPECT_EQ(lines, 1) << small_first;
    // 0.0005 apart is beyond a spacing of 0.0004.
    for_each_close_hole_pairs(groups, 2000, 400, [](const std::vector<HOLE_PAIR>&) {
      ADD_FAILURE();
      return false;
    });
    clear_database(true, false);
  }
}

TEST_F(Holes, ClosestPairMatchesAllPairs) {
  seeded_drills(21, 3000);
  std::vector<HOLE_GROUP> groups;
  ASSERT_TRUE(collect_holes(3, groups));
  const std::vector<HOLE> all = flat(groups);
  int64_t best = INT64_MAX;
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) {
      const int64_t dx = all[i].x - all[j].x, dy = all[i].y - all[j].y;
      best = std::min(best, dx * dx + dy * dy);
    }
  HOLE_REF first, second;
  ASSERT_TRUE(closest_hole_pair(groups, first, second));
  const HOLE_RECORD &a = groups[first.group].holes[first.index], &b = groups[second.group].holes[second.index];
  EXPECT_EQ((int64_t{a.x} - b.x) * (a.x - b.x) + (int64_t{a.y} - b.y) * (a.y - b.y), best);
  EXPECT_LT(a.order, b.order);
}

TEST_F(Holes, ClosestPairNeedsTwoHolesAndBreaksTiesByCollectionOrder) {
  const uint32_t ap = tool_aperture(20, 1, TOOL_PLATED, 1000);
  std::vector<HOLE_GROUP> groups;
  HOLE_REF first, second;
  add_pad(0, 3, 1, ap, 0, 0);
  ASSERT_TRUE(collect_holes(3, groups));
  EXPECT_FALSE(closest_hole_pair(groups, first, second));
  add_pad(0, 3, 1, ap, 5000, 0);
  add_pad(0, 3, 1, ap, 10000, 0);
  add_pad(0, 3, 1, ap, 15000, 0);
  ASSERT_TRUE(collect_holes(3, groups));
  ASSERT_TRUE(closest_hole_pair(groups, first, second));
  EXPECT_EQ(groups[first.group].holes[first.index].order, 0u);
  EXPECT_EQ(groups[second.group].holes[second.index].order, 1u);
}
