#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "geometry/element_index.h"

namespace {
// Stand-in elements: traces with two ends, and flashes at one point.
struct TEST_EL {
  int kind = 1;
  POINT_PAIR ends{};
};
struct TEST_REF {
  const TEST_EL* el = nullptr;
  bool operator==(const TEST_REF& o) const { return el == o.el; }
};
}  // namespace

template <>
struct ELEMENT_REF_TRAITS<TEST_REF> {
  static void end_points(const TEST_REF& r, POINT_PAIR& out) { out = r.el ? r.el->ends : POINT_PAIR{}; }
  static void anchor_point(const TEST_REF& r, lPOINT& out) { out = r.el->ends.p2(); }
  static void bbox(const TEST_REF& r, lRECT& out, bool) { out.set_normalized(lRECT::from_pair(r.el->ends)); }
  static int segment(const TEST_REF& r, lSEG& out) {
    out = lSEG::line(r.el->ends.x1, r.el->ends.y1, r.el->ends.x2, r.el->ends.y2);
    return r.el->kind;
  }
};

namespace {
using INDEX = END_POINT_INDEX<TEST_REF>;
using ITEM = DBP_NODE<TEST_REF>;

// The nearest item by brute force with the tie rules: the smallest distance, then the largest
// y sign of the offset, then (both level) the largest x sign.
bool acceptable_nearest(const std::vector<ITEM>& all, const lPOINT& q, const ITEM& got, uint32_t got_distance) {
  uint32_t best = 0xFFFFFFFF;
  for (const ITEM& it : all) best = std::min(best, uint32_t(q.distance_to(it.point.x, it.point.y)));
  if (got_distance != best || uint32_t(q.distance_to(got.point.x, got.point.y)) != best) return false;
  auto signs = [&](const lPOINT& p) {
    const uint32_t a = pseudo_angle(int64_t(p.x) - q.x, int64_t(p.y) - q.y);
    return std::pair{pseudo_angle_y_sign(a), pseudo_angle_x_sign(a)};
  };
  const auto g = signs(got.point);
  for (const ITEM& it : all) {
    if (uint32_t(q.distance_to(it.point.x, it.point.y)) != best) continue;
    const auto s = signs(it.point);
    if (s.first > g.first) return false;
    if (s.first == 0 && g.first == 0 && s.second > g.second) return false;
  }
  return true;
}
}  // namespace

TEST(EndPointIndex, NearestAndItemsAtAgreeWithBruteForce) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> c(0, 300);
  std::vector<TEST_EL> els(5000);
  CListE<TEST_REF> refs;
  for (TEST_EL& e : els) {
    e.ends = {c(rng), c(rng), c(rng), c(rng)};
    refs.AddTail({&e});
  }
  INDEX index(refs);
  std::vector<ITEM> all;
  for (const TEST_EL& e : els) all.push_back({{&e}, e.ends.p1()}), all.push_back({{&e}, e.ends.p2()});
  ASSERT_EQ(all.size(), 10000u);

  for (int k = 0; k < 400; ++k) {
    const lPOINT q{c(rng) - 20, c(rng) - 20};
    index.query = q;
    index.best_distance = 0xFFFFFFFF;
    index.current = nullptr;
    index.nearest(index.root, nullptr, nullptr);
    ASSERT_NE(index.current, nullptr);
    EXPECT_TRUE(acceptable_nearest(all, q, index.current->item, index.best_distance)) << q.x << "," << q.y;

    INDEX::LIST at;
    const lPOINT p = all[rng() % all.size()].point;
    index.items_at(p.x, p.y, at);
    std::multimap<const TEST_EL*, int> want, got;
    for (const ITEM& it : all)
      if (it.point == p) want.insert({it.element.el, 0});
    for (auto* n = at.head; n; n = n->next) got.insert({n->item.element.el, 0});
    EXPECT_EQ(want, got);
  }

  // Taking every element out leaves an empty index.
  for (TEST_EL& e : els) {
    ITEM it{{&e}, e.ends.p1()};
    EXPECT_TRUE(index.remove_element(it));
  }
  EXPECT_FALSE(index.has_entry());
  EXPECT_TRUE(END_POINT_NODE<TEST_REF>::subtree_is_empty(index.root));
}

TEST(EndPointIndex, TiesDescentAndRemoval) {
  // Equal distances: straight above beats right; left and right on the level: right.
  TEST_EL above{1, {50, 60, 0, 0}}, right{1, {60, 50, 0, 0}}, left{1, {40, 50, 0, 0}};
  INDEX::LIST items;
  items.AddTail({{&right}, {60, 50}});
  items.AddTail({{&above}, {50, 60}});
  items.AddTail({{&left}, {40, 50}});
  INDEX index(items);
  index.query = {50, 50};
  index.nearest(index.root, nullptr, nullptr);
  EXPECT_EQ(index.current->item.element.el, &above);
  index.remove_item(index.root, {{&above}, {50, 60}});
  index.best_distance = 0xFFFFFFFF;
  index.current = nullptr;
  index.nearest(index.root, nullptr, nullptr);
  EXPECT_EQ(index.current->item.element.el, &right);

  // Depth 2 over (0,0)-(100,100): (50, 80) goes into quadrant 0, then (centre (75, 75)) quadrant 3.
  INDEX d2;
  d2.init({0, 0, 100, 100}, 0);
  d2.depth = 2;
  TEST_EL t{1, {50, 80, 90, 90}};
  d2.insert_point({{&t}, {50, 80}});
  ASSERT_NE(d2.root->children, nullptr);
  auto* q0 = d2.root->children[0];
  ASSERT_NE(q0, nullptr);
  ASSERT_NE(q0->children, nullptr);
  auto* q3 = q0->children[3];
  ASSERT_NE(q3, nullptr);
  EXPECT_EQ(q3->children, nullptr);
  ASSERT_NE(q3->items, nullptr);
  EXPECT_EQ(q3->cell, (lRECT{50, 75, 75, 100}));

  // A trace whose two ends coincide is filed twice; remove_element takes both copies.
  TEST_EL dot{1, {30, 30, 30, 30}};
  CListE<TEST_REF> one;
  one.AddTail({&dot});
  INDEX both(one);
  INDEX::LIST at;
  both.items_at(30, 30, at);
  EXPECT_EQ(at.count, 2);
  ITEM it{{&dot}, {30, 30}};
  EXPECT_TRUE(both.remove_element(it));
  EXPECT_FALSE(both.has_entry());

  // Only the keyed end still filed: removed, and the answer is false.
  TEST_EL tr{1, {0, 0, 100, 0}};
  CListE<TEST_REF> lone;
  lone.AddTail({&tr});
  INDEX part(lone);
  part.remove_item(part.root, {{&tr}, {100, 0}});
  ITEM keyed{{&tr}, {0, 0}};
  EXPECT_FALSE(part.remove_element(keyed));
  EXPECT_EQ(keyed.point, (lPOINT{100, 0}));
  EXPECT_FALSE(part.has_entry());
  // The emptied nodes are pruned down to an empty root.
  EXPECT_EQ(part.root->children, nullptr);
}

TEST(EndPointIndex, RekeyToOtherEnds) {
  TEST_EL a{1, {0, 0, 10, 0}}, b{1, {20, 0, 30, 0}};
  INDEX::LIST list;
  list.AddTail({{&a}, {0, 0}});
  list.AddTail({{&b}, {20, 0}});
  rekey_to_other_ends(list);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.head->item.element.el, &b);
  EXPECT_EQ(list.head->item.point, (lPOINT{30, 0}));
  EXPECT_EQ(list.tail->item.point, (lPOINT{10, 0}));
}

TEST(EdgeTree, StraddlingEntriesStayAtTheRoot) {
  TEST_EL across{1, {20, 20, 30, 30}}, corner{1, {50, 50, 60, 60}}, flash{0, {5, 5, 5, 5}};
  CListE<TEST_REF> refs;
  for (TEST_EL* e : {&across, &corner, &flash}) refs.AddTail({e});
  EDGE_TREE<TEST_REF> tree(refs);
  EXPECT_EQ(tree.depth, 1);  // three entries: the root alone
  // With room for more levels, the entry whose box spans the centre lines stays at the root.
  EDGE_TREE<TEST_REF> deep;
  deep.init({-10, -10, 60, 60}, 100);  // centre (25, 25)
  for (TEST_EL* e : {&across, &corner, &flash}) {
    lRECT b;
    b.set_normalized(lRECT::from_pair(e->ends));
    deep.insert({EDGE<TEST_REF>({e}), b});
  }
  ASSERT_NE(deep.root->entries, nullptr);
  EXPECT_EQ(deep.root->entries->count, 1);
  EXPECT_EQ(deep.root->entries->head->item.item.element.el, &across);
  std::vector<EDGE_TREE<TEST_REF>::ENTRY*> all;
  EDGE_TREE<TEST_REF>::collect_entries(tree.root, all);
  EXPECT_EQ(all.size(), 3u);
  int no_segment = 0;
  tree.for_each([&](EDGE_TREE<TEST_REF>::ENTRY* e, EDGE_TREE<TEST_REF>&,
                    void*) { no_segment += e->item.item.segment.x1 == NO_POINT; },
                nullptr);
  EXPECT_EQ(no_segment, 1);
}
