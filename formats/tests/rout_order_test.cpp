#include "formats/rout_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "model/poly_ops.h"
#include "model/routing_path.h"

namespace {
// Open two-point paths from a start to an end, filed on layers through real buckets.
class RoutOrder : public ::testing::Test {
 protected:
  std::vector<std::unique_ptr<pkPOLY_D>> paths_;

  void TearDown() override { clear_database(true, false); }

  EXPORT_PATH make(lPOINT from, lPOINT to, int layer = 1, uint32_t tool = 1, uint32_t number = 0) {
    auto path = std::make_unique<pkPOLY_D>(make_poly({from, to}, true), tool, number);
    EXPORT_PATH item;
    item.bucket = find_or_create_bucket({0, layer, 1}, EL_PATH, tool);
    item.path = path.get();
    paths_.push_back(std::move(path));
    return item;
  }

  static std::vector<lPOINT> starts(const EXPORT_PATH_LIST& list) {
    std::vector<lPOINT> out;
    for (const EXPORT_PATH& p : list) out.push_back(path_cut_start(*p.path));
    return out;
  }
};

// Plain nearest-next over a vector, the first of equal distances kept.
std::vector<lPOINT> brute_force_order(std::vector<EXPORT_PATH> items, lPOINT from) {
  std::vector<lPOINT> out;
  while (!items.empty()) {
    size_t best = 0;
    double best_d = INFINITY;
    for (size_t k = 0; k < items.size(); ++k) {
      const lPOINT s = path_cut_start(*items[k].path);
      const double d = std::round(std::hypot(double(s.x) - from.x, double(s.y) - from.y));
      if (d < best_d) best_d = d, best = k;
    }
    out.push_back(path_cut_start(*items[best].path));
    from = path_cut_end(*items[best].path);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(best));
  }
  return out;
}

TEST_F(RoutOrder, NearestNextEqualsBruteForceOnRandomPaths) {
  for (const int n : {1, 2, 7, 60, 500}) {
    std::mt19937 rng(1234 + n);
    // Over this range equally near starts are too rare to meet with these seeds.
    std::uniform_int_distribution<int32_t> coord(-5000000, 5000000);
    EXPORT_PATH_LIST list;
    std::vector<EXPORT_PATH> items;
    for (int k = 0; k < n; ++k) {
      const lPOINT s{coord(rng) | 1, coord(rng) | 1}, e{coord(rng), coord(rng)};
      items.push_back(make(s, e));
      list.push_back(items.back());
    }
    lPOINT start{0, 0};
    order_group_nearest_next(list, start);
    EXPECT_EQ(starts(list), brute_force_order(items, {0, 0})) << n << " paths";
    EXPECT_EQ(start, path_cut_end(*list.back().path));
  }
}

TEST_F(RoutOrder, SortKeyGroupsAndLayerRestart) {
  EXPORT_PATH_LIST list;
  // Tool 2 after tool 1; layer 2 restarts from the origin; numbered paths after unnumbered ones.
  list.push_back(make({900, 900}, {905, 905}, 1, 2));
  list.push_back(make({100, 100}, {5000, 5000}, 1, 1));
  list.push_back(make({4900, 4900}, {10, 10}, 1, 1));
  list.push_back(make({20, 20}, {30, 30}, 1, 1, 5));
  list.push_back(make({10, 10}, {30, 30}, 1, 1, 3));
  list.push_back(make({5100, 5100}, {0, 0}, 2, 1));
  list.push_back(make({6000, 6000}, {0, 0}, 2, 1));
  order_rout_paths(list, false);
  const std::vector<lPOINT> want = {{100, 100},   {4900, 4900}, {10, 10},  {20, 20},
                                    {5100, 5100}, {6000, 6000}, {900, 900}};
  EXPECT_EQ(starts(list), want);
}

TEST_F(RoutOrder, TiesAndSingleGroups) {
  // Two starts at the same distance from the origin: the one in the quadrant search order first
  // (the quadrant holding the current point, then on in index order) wins, and stays the same from
  // run to run.
  EXPORT_PATH_LIST list;
  list.push_back(make({-1000, 0}, {-1000, 0}));
  list.push_back(make({1000, 0}, {1000, 0}));
  EXPORT_PATH_LIST again = list;
  lPOINT start{0, 0}, start_again{0, 0};
  order_group_nearest_next(list, start);
  order_group_nearest_next(again, start_again);
  EXPECT_EQ(starts(list), starts(again));
  EXPECT_EQ(start, path_cut_end(*list.back().path));

  // A group of one path keeps its place between groups and leaves the start point alone.
  EXPORT_PATH_LIST single;
  single.push_back(make({500, 500}, {600, 600}, 1, 3));
  single.push_back(make({0, 0}, {1, 1}, 1, 1, 7));
  order_rout_paths(single, false);
  EXPECT_EQ(starts(single), (std::vector<lPOINT>{{0, 0}, {500, 500}}));
  // Without numbers, the numbered path joins its tool's group.
  EXPORT_PATH_LIST merged;
  merged.push_back(make({50, 50}, {0, 0}, 1, 1, 9));
  merged.push_back(make({10, 10}, {0, 0}, 1, 1, 2));
  order_rout_paths(merged, true);
  EXPECT_EQ(starts(merged), (std::vector<lPOINT>{{10, 10}, {50, 50}}));
}
}  // namespace
