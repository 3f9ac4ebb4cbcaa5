#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/outline_distance.h"
#include "geometry/pkpoly_tree.h"
#include "geometry/tests/geometry_test_support.h"

TEST(PkpolyTree, BoundsStraddlersAndTakingGroupsBack) {
  POLYGROUP_LIST empty;
  PKPOLY_TREE none(empty);
  EXPECT_EQ(none.root, nullptr);
  EXPECT_FALSE(none.bounds.is_ordered());

  POLYGROUP_LIST l =
      geometry_test::list_of({shapes::group(shapes::rect(0, 0, 10, 10)), shapes::group(shapes::rect(90, 90, 100, 100)),
                              shapes::group(shapes::rect(40, 40, 60, 60)), shapes::group(shapes::rect(0, 90, 10, 100)),
                              shapes::group(shapes::rect(80, 0, 100, 20)), shapes::group(shapes::rect(20, 20, 30, 30)),
                              shapes::group(shapes::rect(60, 60, 70, 70)), shapes::group(shapes::rect(5, 70, 15, 80))});
  PKPOLY_TREE t(l);
  EXPECT_EQ(t.bounds, (lRECT{0, 0, 100, 100}));
  ASSERT_NE(t.root, nullptr);
  ASSERT_NE(t.root->entries, nullptr);
  EXPECT_EQ(t.root->entries->count, 1);  // (40,40)-(60,60) straddles the centre lines
  EXPECT_EQ(t.root->entries->head->item.box, (lRECT{40, 40, 60, 60}));

  std::vector<lRECT> order;
  t.for_each_entry(
      [](PKPOLY_TREE& tree, void* ctx) {
        static_cast<std::vector<lRECT>*>(ctx)->push_back(tree.current->item.box);
        return false;
      },
      &order);
  ASSERT_EQ(order.size(), 8u);
  POLYGROUP_LIST back;
  t.take_groups(back);
  std::vector<lRECT> got;
  for (lPOLYGROUP* g = back.first; g; g = g->next) got.push_back(g->polygons->box);
  EXPECT_EQ(got, std::vector<lRECT>(order.rbegin(), order.rend()));

  PKPOLY_LIST pl;
  pkpoly_list_of_groups(pl, back);
  EXPECT_EQ(pl.count, 8);
  EXPECT_TRUE(pl.head->item->has_cache());
  PKPOLY_TREE over(pl);
  EXPECT_EQ(over.bounds, (lRECT{0, 0, 100, 100}));
  free_pkpoly_list(pl);
}

TEST(LayerPolySet, FindContainingAndNearestSearches) {
  POLYGROUP_LIST l;
  // A frame that straddles the centre lines (it stays at the root), and squares inside its hole.
  l.push_front(shapes::group(shapes::rect(0, 0, 1000, 1000), {shapes::rect(50, 50, 950, 950, true)}));
  for (int k = 0; k < 12; ++k) l.push_front(shapes::group(shapes::rect(100 + 60 * k, 100, 140 + 60 * k, 140)));
  LAYER_POLY_SET set(0, true);
  set.add_chain(l.first);
  l.first = nullptr;
  set.build_tree();
  ASSERT_NE(set.root, nullptr);
  EXPECT_EQ(current_layer_poly_set, &set);

  PG_LIST_NODE* e = set.find_containing(120, 120);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(*e->item.item.outer_box(), (lRECT{100, 100, 140, 140}));
  EXPECT_EQ(*set.find_containing(20, 500)->item.item.outer_box(), (lRECT{0, 0, 1000, 1000}));
  EXPECT_EQ(set.find_containing(500, 500), nullptr);  // in the frame's hole
  EXPECT_EQ(set.find_containing(2000, 2000), nullptr);

  // Inside a group: that group at distance 0.
  e = set.nearest_to_point(165, 120);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(*e->item.item.outer_box(), (lRECT{160, 100, 200, 140}));
  e = set.nearest_to_point(1500, 500);
  EXPECT_EQ(*e->item.item.outer_box(), (lRECT{0, 0, 1000, 1000}));

  pkPOLY probe(shapes::group(shapes::rect(1100, 120, 1200, 130)));
  NEAREST_GROUP n;
  set.nearest_to_group(n, probe);
  ASSERT_NE(n.entry, nullptr);
  EXPECT_EQ(n.distance, 100u);
  EXPECT_EQ(n.pair.x1, 1000);

  POLYGROUP_PTR_LIST ptrs;
  set.group_ptr_list(ptrs);
  EXPECT_EQ(ptrs.items.size(), 13u);
  set.tree_to_list();
  EXPECT_EQ(set.root, nullptr);
  EXPECT_EQ(set.count, 13);
  EXPECT_EQ(set.groups.count(), 13);
}

TEST(LayerPolySet, EmptinessAndSharedIndexes) {
  LAYER_POLY_SET set(3, true);
  EXPECT_TRUE(set.is_empty());
  for (int k = 0; k < 20; ++k) set.add_group(shapes::group(shapes::rect(10 * k, 0, 10 * k + 5, 5)));
  set.add_group(shapes::group(shapes::rect(0, 0, 300, 300)));
  EXPECT_FALSE(set.is_empty());
  set.build_tree();
  EXPECT_FALSE(set.tree_is_empty());
  // Everything picked out: the root keeps an array of four empty slots, and counts as empty.
  pg_node::remove_if(set.root,
                     [](PG_ENTRY& e) {
                       e.item.free_group();
                       return true;
                     },
                     {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  EXPECT_TRUE(set.tree_is_empty());
  EXPECT_TRUE(set.is_empty());

  // A set whose tree shares its list's groups frees each of them once, and hands the list back
  // intact.
  auto* shared = new LAYER_POLY_SET(0, true);
  for (int k = 0; k < 9; ++k) shared->add_group(shapes::group(shapes::rect(10 * k, 0, 10 * k + 5, 5)));
  shared->index_list();
  ASSERT_NE(shared->root, nullptr);
  EXPECT_EQ(shared->groups.count(), 9);
  EXPECT_NE(shared->find_containing(42, 2), nullptr);
  shared->tree_to_list();
  EXPECT_EQ(shared->groups.count(), 9);
  shared->index_list();
  delete shared;  // each group freed once
  EXPECT_EQ(current_layer_poly_set, nullptr);
}

namespace {

// Sliver i of a set of slanted slivers across the whole set: from (0, 10 i) to (10^6, 10 i + 20), 6
// high, every fourth one 14 high and over the next one. They all cross the root's centre line and
// stay in its one list; their boxes overlap their neighbours'.
lPOLYGROUP* sliver(int i) {
  const int32_t y = 10 * i, h = i % 4 == 0 ? 14 : 6;
  return shapes::group(shapes::from_points({{0, y}, {1000000, y + 20}, {1000000, y + 20 + h}, {0, y + h}}));
}

// The answers of scans over every entry, in the orders of the set's two walks: a node's children
// before its list for the point search, its list before its children for the others.
struct SCAN {
  std::vector<PG_LIST_NODE*> point_order, box_order;
  explicit SCAN(LAYER_POLY_SET& set) {
    auto walk = [&](auto& self, PG_QUAD_NODE* node) -> void {
      if (!node) return;
      if (node->entries)
        for (PG_LIST_NODE* e = node->entries->head; e; e = e->next) box_order.push_back(e);
      const size_t mine = point_order.size();
      if (node->children)
        for (int q = 3; q >= 0; --q) self(self, node->children[q]);
      if (node->entries)
        for (PG_LIST_NODE* e = node->entries->head; e; e = e->next) point_order.push_back(e);
      std::rotate(point_order.begin() + mine, point_order.end() - (node->entries ? node->entries->count : 0),
                  point_order.end());
    };
    walk(walk, set.root);
  }
  PG_LIST_NODE* containing(int32_t x, int32_t y) const {
    for (PG_LIST_NODE* e : point_order) {
      if (!e->item.box.contains(x, y)) continue;
      e->item.item.prepare(true);
      if (e->item.item.contains_point(x, y)) return e;
    }
    return nullptr;
  }
  // The first of the nearest, as the searches break ties. No entry is nearer than the larger gap
  // between its box and the query's along x or y: the entry of the least gap gives a distance, the
  // entries with gaps below it the least distance, and the first so near is the answer.
  std::pair<PG_LIST_NODE*, uint32_t> nearest(const lRECT& from,
                                             const std::function<uint32_t(pkPOLY&)>& distance) const {
    std::vector<int64_t> gaps;
    for (PG_LIST_NODE* e : box_order) {
      const lRECT& b = e->item.box;
      gaps.push_back(std::max({int64_t{0}, int64_t{b.xmin} - from.xmax, int64_t{from.xmin} - b.xmax,
                               int64_t{b.ymin} - from.ymax, int64_t{from.ymin} - b.ymax}));
    }
    auto exact = [&](size_t k) {
      pkPOLY& pk = box_order[k]->item.item;
      pk.prepare(true);
      return pk.is_empty() ? NO_DISTANCE : distance(pk);
    };
    if (gaps.empty()) return {nullptr, NO_DISTANCE};
    uint32_t least = exact(size_t(std::min_element(gaps.begin(), gaps.end()) - gaps.begin()));
    for (size_t k = 0; k < gaps.size(); ++k)
      if (gaps[k] < int64_t{least}) least = std::min(least, exact(k));
    for (size_t k = 0; k < gaps.size(); ++k)
      if (gaps[k] <= int64_t{least} && exact(k) == least) return {box_order[k], least};
    return {nullptr, NO_DISTANCE};
  }
};

// Every search of the set at points on, between, beside and beyond the slivers (every one near the
// ends, a hundred or so between), against the scans; counts the searches.
void expect_searches_agree(LAYER_POLY_SET& set, int n, int& searches) {
  const SCAN scan(set);
  for (int i = -2; i < n + 2; i += (i < 2 || i >= n - 2) ? 1 : std::max(1, n / 100)) {
    searches += 5;
    const int32_t x = 50000 * ((i + 40) % 21), rise = x / 50000;
    for (int32_t dy : {3, 8, 12}) {
      const int32_t y = 10 * i + rise + dy;
      ASSERT_EQ(set.find_containing(x, y), scan.containing(x, y)) << i << " " << dy;
      const auto near = scan.nearest(
          {x, y, x, y}, [&](pkPOLY& pk) { return pk.contains_point(x, y) ? 0 : distance_to_point(pk, x, y); });
      ASSERT_EQ(set.nearest_to_point(x, y), near.first) << i << " " << dy;
    }
    // A small square between two slivers, and one reaching onto sliver i.
    for (int32_t dy : {7, 4}) {
      const int32_t y = 10 * i + rise + dy;
      lPOLYGROUP* square = shapes::group(shapes::rect(x, y, x + 2, y + 2));
      const bool meets = std::any_of(scan.box_order.begin(), scan.box_order.end(), [&](PG_LIST_NODE* e) {
        if (e->item.box.disjoint(square->polygons->box)) return false;
        pkPOLY probe(square);
        probe.prepare(true);
        const bool r = relation(probe, e->item.item) != 0;
        probe.take_group();
        return r;
      });
      ASSERT_EQ(group_meets_set(set, square), meets) << i << " " << dy;
      pkPOLY probe(square);
      probe.prepare(true);
      NEAREST_GROUP found;
      set.nearest_to_group(found, probe);
      const auto near = scan.nearest(*probe.outer_box(), [&](pkPOLY& pk) { return distance_to(pk, probe); });
      ASSERT_EQ(found.entry, near.first) << i << " " << dy;
      ASSERT_EQ(found.distance, near.second) << i << " " << dy;
    }
  }
}

}  // namespace

// A set whose groups all sit in one list (long slivers, or rows across a cell's centre line): every
// search answers what a scan of all entries answers, also after the set changes, and tests a few
// entries near its point or box, not the whole list.
TEST(LayerPolySet, SearchesAmongManySliversInOneList) {
  for (int n : {500, 1000, 2000, 4000}) {
    SCOPED_TRACE(n);
    LAYER_POLY_SET set(0, true);
    for (int i = 0; i < n; ++i) set.add_group(sliver(i));
    set.build_tree();
    ASSERT_EQ(set.root->entries->count, n);
    int searches = 0;
    expect_searches_agree(set, n, searches);

    // Entries taken out by a walk of the caller's own, then some put back through the set.
    pg_node::remove_if(set.root,
                       [](PG_ENTRY& e) {
                         e.item.free_group();
                         return true;
                       },
                       {0, 0, 1000000, 10 * n / 3});
    expect_searches_agree(set, n, searches);
    for (int i = 0; i < n / 10; ++i) set.insert_group(sliver(i));
    expect_searches_agree(set, n, searches);
    // A list is scanned whole until an index pays (about log n scans after each change); a search
    // through the index tests about log n of its boxes.
    EXPECT_LT(set.entries_tested, uint64_t(100) * (searches + n)) << searches;

    // The set emptied and built again over other groups (its nodes may come back at the same
    // places): no index of the old tree answers.
    set.clear(true);
    for (int i = 0; i < n; ++i) set.add_group(sliver(n - 1 - i));
    set.build_tree();
    expect_searches_agree(set, n, searches);
  }
}
