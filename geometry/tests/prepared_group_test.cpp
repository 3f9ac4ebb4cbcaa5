#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "geometry/hole_index.h"
#include "geometry/point_location.h"
#include "geometry/prepared_group.h"
#include "geometry/tests/shapes.h"

namespace {
// The edge indices of the leaves in tree order, and the shape as nested ranges "(l r)".
void leaves(const EDGE_BOX_NODE* n, std::vector<int32_t>& out) {
  if (!n) return;
  if (n->is_leaf()) {
    out.push_back(n->index);
    return;
  }
  leaves(n->left, out);
  leaves(n->right, out);
}
int leaf_count(const EDGE_BOX_NODE* n) {
  std::vector<int32_t> v;
  leaves(n, v);
  return static_cast<int>(v.size());
}

int count_entries(const QUAD_NODE<pkPOLY_PG>* n) {
  if (!n) return 0;
  int c = n->entries ? n->entries->count : 0;
  if (n->children)
    for (int q = 0; q < 4; ++q) c += count_entries(n->children[q]);
  return c;
}

int pair_calls = 0;
lPOLY* marked_hole = nullptr;
int mark_answer = 0;
int count_pairs(pkPOLY_PG*, pkPOLY_PG*) {
  ++pair_calls;
  return PAIR_GO_ON;
}
int stop_at_outers(pkPOLY_PG*, pkPOLY_PG*) {
  ++pair_calls;
  return PAIR_STOP;
}
int mark_one_hole(pkPOLY_PG*, pkPOLY_PG* b) { return b->polygon == marked_hole ? mark_answer : PAIR_GO_ON; }
}  // namespace

TEST(EdgeBoxTree, BalancedHalvesInOutlineOrder) {
  lPOLY* p = shapes::from_points({{0, 0}, {10, 0}, {20, 5}, {10, 10}, {0, 10}});
  EDGE_BOX_TREE t(p);
  std::vector<int32_t> order;
  leaves(t.root, order);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 2, 4, 6, 8}));
  EXPECT_EQ(leaf_count(t.root->left), 3);
  EXPECT_EQ(leaf_count(t.root->right), 2);
  EXPECT_EQ(t.root->box, (lRECT{0, 0, 20, 10}));

  // An open polyline has no closing edge: 4 edges, split 2 + 2.
  lPOLY* open = shapes::from_points({{0, 0}, {10, 0}, {20, 5}, {10, 10}, {0, 10}}, POLY_OPEN);
  EDGE_BOX_TREE t2(open);
  order.clear();
  leaves(t2.root, order);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 2, 4, 6}));
  EXPECT_EQ(leaf_count(t2.root->left), 2);
  lPOINT v;
  ASSERT_TRUE(t2.root->any_vertex(v));
  EXPECT_EQ(v, (lPOINT{10, 0}));
  delete p;
  delete open;
}

TEST(PreparedGroup, PrepareOrientsOnceAndDropsDegenerateOutlines) {
  pkPOLY pk(shapes::group(shapes::rect(0, 0, 100, 100, true), {shapes::rect(10, 10, 20, 20)}));
  pk.prepare(true);
  ASSERT_TRUE(pk.has_cache());
  EXPECT_EQ(pk.group->polygons->get_orientation(), 0);
  EXPECT_EQ(pk.group->polygons->next->get_orientation(), 1);
  pk.prepare(false);  // a built cache is kept, and so is the orientation
  EXPECT_EQ(pk.group->polygons->get_orientation(), 0);
  ASSERT_NE(pk.holes, nullptr);
  EXPECT_EQ(count_entries(pk.holes->root), 1);

  pkPOLY flat(shapes::group(shapes::from_points({{0, 0}, {50, 0}})));
  flat.prepare(true);
  EXPECT_TRUE(flat.is_empty());
  EXPECT_FALSE(flat.has_cache());
}

TEST(PreparedGroup, PairWalkStopsAtOutersAndMarksHoles) {
  lPOLY* h1 = shapes::rect(10, 10, 20, 20);
  lPOLY* h2 = shapes::rect(60, 60, 70, 70);
  pkPOLY a(shapes::group(shapes::rect(0, 0, 100, 100), {shapes::rect(30, 30, 40, 40)}));
  pkPOLY b(shapes::group(shapes::rect(5, 5, 105, 105), {h1, h2}));
  a.prepare();
  b.prepare();

  pair_calls = 0;
  EXPECT_TRUE(a.pair_walk(b, stop_at_outers));
  EXPECT_EQ(pair_calls, 1);

  pair_calls = 0;
  EXPECT_FALSE(a.pair_walk(b, count_pairs));
  // outer-outer, a's hole with b's outer, a's outer with b's two holes; the holes of the two groups
  // lie apart from each other.
  EXPECT_EQ(pair_calls, 4);

  // 3 takes the hole out of the index only, and clears the mark again.
  marked_hole = h2;
  mark_answer = PAIR_UNINDEX_HOLE;
  a.pair_walk(b, mark_one_hole);
  EXPECT_EQ(count_entries(b.holes->root), 1);
  EXPECT_EQ(list_length(b.group->polygons), 3);
  EXPECT_EQ(h2->flags & (POLY_REMOVE_HOLE | POLY_UNINDEX_HOLE), 0u);

  // 2 also removes it from the group.
  marked_hole = h1;
  mark_answer = PAIR_REMOVE_HOLE;
  a.pair_walk(b, mark_one_hole);
  EXPECT_EQ(count_entries(b.holes->root), 0);
  EXPECT_EQ(list_length(b.group->polygons), 2);
  EXPECT_EQ(b.group->polygons->next, h2);

  // Outer boxes that touch only at a corner are still walked.
  pkPOLY c(shapes::group(shapes::rect(100, 100, 150, 150)));
  c.prepare();
  pair_calls = 0;
  a.pair_walk(c, count_pairs);
  EXPECT_EQ(pair_calls, 1);
}

std::vector<lRECT> offered_holes;
int record_hole(pkPOLY_PG*, pkPOLY_PG* hole) {
  offered_holes.push_back(hole->polygon->box);
  return PAIR_GO_ON;
}

// A plane of 31 x 31 holes on a grid whose cells' centre lines run through rows of holes: the long
// lists of the big cells are searched through their side index once tried often, and offer the
// outline tried against them the same holes in the same order as the index of a fresh copy, which
// walks every list entry by entry.
TEST(PreparedGroup, LongHoleListsOfferTheirHolesInListOrder) {
  auto plane = [] {
    lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 32000, 32000));
    for (int i = 1; i <= 31; ++i)
      for (int j = 1; j <= 31; ++j)
        g->add_hole(shapes::rect(1000 * i - 450, 1000 * j - 450, 1000 * i + 450, 1000 * j + 450, true));
    auto pk = std::make_unique<pkPOLY>(g);
    pk->prepare();
    return pk;
  };
  std::unique_ptr<pkPOLY> warm = plane();
  std::vector<pkPOLY_PG> probes;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> at(0, 32000), size(1, 2500);
  for (int k = 0; k < 200; ++k) {
    const int32_t x = at(rng), y = at(rng);
    lPOLY* r = shapes::rect(x, y, x + size(rng), y + size(rng) / 8);
    probes.push_back(pkPOLY_PG::owning_copy(*r));
    delete r;
  }
  for (pkPOLY_PG& p : probes) warm->query_hole_index(p, record_hole, false);
  size_t offered = 0;
  for (pkPOLY_PG& p : probes) {
    std::unique_ptr<pkPOLY> fresh = plane();
    offered_holes.clear();
    fresh->query_hole_index(p, record_hole, false);
    const std::vector<lRECT> want = offered_holes;
    offered_holes.clear();
    warm->query_hole_index(p, record_hole, false);
    EXPECT_EQ(offered_holes, want) << p.polygon->box.xmin << ", " << p.polygon->box.ymin;
    offered += want.size();
  }
  EXPECT_GT(offered, 400u);
  for (pkPOLY_PG& p : probes) p.release();
}

TEST(PreparedGroup, TranslateMovesTheHoleIndexWithTheHoles) {
  pkPOLY pk(shapes::group(shapes::rect(0, 0, 1000, 1000),
                          {shapes::rect(100, 100, 200, 200), shapes::rect(700, 700, 800, 800)}));
  pk.prepare();
  pk.translate({5000, -3000});
  EXPECT_TRUE(pk.contains_point(5050, -2950));
  EXPECT_FALSE(pk.contains_point(5150, -2850));  // inside the moved first hole
  EXPECT_FALSE(pk.contains_point(5750, -2250));  // inside the moved second hole
  EXPECT_TRUE(pk.contains_point(5150, -2650));
  HOLE_ENTRY* e = hole_index::find_containing(*pk.holes, 5750, -2250);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->item.box, (lRECT{5700, -2300, 5800, -2200}));
  EXPECT_EQ(hole_index::find_containing(*pk.holes, 700, 700), nullptr);
}

TEST(PickerTree, InsertionDepthAndRemoval) {
  const std::unique_ptr<lPOLY> square(shapes::rect(0, 0, 1, 1));
  lPOLY p = *square;
  HOLE_INDEX t;
  t.init({0, 0, 100, 100}, 0);
  t.depth = 1;
  t.insert_entry({{nullptr, &p}, {60, 60, 70, 70}});
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.root->children, nullptr);
  EXPECT_EQ(t.root->entries->count, 1);

  HOLE_INDEX u;
  u.init({0, 0, 100, 100}, 0);                        // depth 7
  u.insert_entry({{nullptr, &p}, {40, 40, 60, 60}});  // straddles the centre lines
  u.insert_entry({{nullptr, &p}, {60, 60, 70, 70}});
  u.insert_entry({{nullptr, &p}, {10, 60, 20, 70}});
  EXPECT_EQ(u.root->entries->count, 1);
  ASSERT_NE(u.root->children, nullptr);
  EXPECT_NE(u.root->children[0], nullptr);
  EXPECT_NE(u.root->children[3], nullptr);
  EXPECT_EQ(u.root->children[1], nullptr);

  // A box query visits children 3 down to 0 before the node's own list.
  std::vector<lRECT> seen;
  u.query(u.root,
          [&](HOLE_INDEX& t) {
            seen.push_back(t.current->item.box);
            return false;
          },
          {0, 0, 100, 100});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (lRECT{10, 60, 20, 70}));
  EXPECT_EQ(seen[2], (lRECT{40, 40, 60, 60}));

  struct TAKE_ALL : ELEMENT_PICKER<pkPOLY_PG> {
    bool pick(pkPOLY_PG&) override { return true; }
  } all;
  u.remove_picked(u.root, all);
  ASSERT_NE(u.root, nullptr);
  EXPECT_EQ(u.root->entries, nullptr);
  EXPECT_EQ(u.root->children, nullptr);
}

// Rows and columns of long boxes stay in the cells whose centre lines they cross: a box query still
// finds exactly the entries whose boxes meet it, whichever strip of a list they lie in.
TEST(PickerTree, QueriesFindEveryMeetingEntry) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int32_t> at(0, 10000), length(1, 4000), width(0, 60);
  std::vector<lRECT> boxes;
  for (int i = 0; i < 600; ++i) {
    const int32_t x = at(random), y = at(random), l = length(random), w = width(random);
    boxes.push_back(i % 3 == 0   ? lRECT{x, y, x + l, y + w}
                    : i % 3 == 1 ? lRECT{x, y, x + w, y + l}
                                 : lRECT{x, y, x + w, y + w});
  }
  HOLE_INDEX tree;
  tree.init({0, 0, 14000, 14000}, static_cast<int32_t>(boxes.size()));
  lPOLY p;
  for (const lRECT& b : boxes) tree.insert_entry({{nullptr, &p}, b});
  for (int q = 0; q < 300; ++q) {
    const int32_t x = at(random), y = at(random), s = width(random) * (q % 2 ? 40 : 1);
    const lRECT query{x, y, x + s, y + s};
    std::vector<lRECT> found, expected;
    tree.query(
        tree.root,
        [&](HOLE_INDEX& t) {
          found.push_back(t.current->item.box);
          return false;
        },
        query);
    for (const lRECT& b : boxes)
      if (!b.disjoint(query)) expected.push_back(b);
    auto by_corners = [](const lRECT& a, const lRECT& b) {
      return std::tie(a.xmin, a.ymin, a.xmax, a.ymax) < std::tie(b.xmin, b.ymin, b.xmax, b.ymax);
    };
    std::sort(found.begin(), found.end(), by_corners);
    std::sort(expected.begin(), expected.end(), by_corners);
    ASSERT_EQ(found, expected) << q;
  }
}

TEST(HoleIndex, MovedHolesGoToTheResultAndTheRestAreRemoved) {
  std::vector<lPOLY*> holes;
  for (int k = 0; k < 4; ++k) holes.push_back(shapes::rect(100 + 200 * k, 100, 150 + 200 * k, 150, true));
  pkPOLY operand(shapes::group(shapes::rect(0, 0, 1000, 1000), {holes[0], holes[1], holes[2], holes[3]}));
  operand.prepare();
  holes[1]->flags |= POLY_MOVED_TO_RESULT;
  holes[3]->flags |= POLY_MOVED_TO_RESULT;
  pkPOLY result(shapes::group(shapes::rect(-10, -10, 1010, 1010)));
  result.prepare();

  MOVED_HOLES ctx{&result, 2};
  operand.holes->context = &ctx;
  int visited = 0;
  const bool placed = operand.holes->find_first(operand.holes->root, [&](HOLE_INDEX& t) {
    ++visited;
    return take_moved_hole_entry(t);
  });
  EXPECT_TRUE(placed);
  EXPECT_EQ(ctx.remaining, 0);
  ASSERT_NE(result.holes, nullptr);
  EXPECT_EQ(count_entries(result.holes->root), 2);
  EXPECT_LE(visited, 4);

  NOT_MOVED_HOLE picker;
  operand.holes->remove_picked(operand.holes->root, picker);
  EXPECT_EQ(count_entries(operand.holes->root), 0);
  // The moved holes' trees now belong to the result's index.
  EXPECT_NE(hole_index::find_containing(*result.holes, 725, 125), nullptr);
  hole_index::free_entry_trees(*result.holes);
  delete result.holes;
  result.holes = nullptr;
  operand.release();
  // The operand's group still holds all four holes; its index is gone.
  EXPECT_EQ(list_length(operand.group->polygons), 5);
}
