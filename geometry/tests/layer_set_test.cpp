#include <gtest/gtest.h>

#include <vector>

#include "geometry/layer_poly_set.h"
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
