/*
 * Checks the integer point, box, point-list and linked-list helpers of geometry/point.h against
 * small cases worked out by hand. Most tests fill a value, call one helper and compare the exact
 * integers, so a change in rounding, saturation, border handling or output order shows up as a
 * failure. The helpers largely write into a caller's variable, array, vector or callback, which
 * the test then inspects. Nothing is shared between tests, but within one the steps often build on
 * the state left by earlier calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry/point.h"

TEST(Point, RangeAndRounding) {
  // The limit of 1000000000 is inclusive on both axes. The extra parentheses keep the macro from
  // splitting the braced point at its comma.
  EXPECT_TRUE((lPOINT{1000000000, -1000000000}.is_in_range()));
  EXPECT_FALSE((lPOINT{1000000001, 0}.is_in_range()));
  EXPECT_FALSE((lPOINT{0, -1000000001}.is_in_range()));
  // Halves to even.
  EXPECT_EQ(lPOINT(2.5, -2.5), (lPOINT{2, -2}));
  EXPECT_EQ(lPOINT(3.5, 0.5), (lPOINT{4, 0}));
  // Beyond 32 bits saturates instead of wrapping.
  EXPECT_EQ(lPOINT(3e9, -3e9), (lPOINT{INT32_MAX, INT32_MIN}));
}

TEST(Point, MidpointTruncatesTowardZeroWithoutOverflow) {
  lPOINT m;
  // The exact middle is -1.5, so truncation gives -1 where rounding down would give -2.
  midpoint(m, -3, -3, {0, 0});
  EXPECT_EQ(m, (lPOINT{-1, -1}));
  // Adding two equal extremes passes 32 bits, so the sum cannot be formed in int32_t.
  midpoint(m, INT32_MAX, INT32_MIN, {INT32_MAX, INT32_MIN});
  EXPECT_EQ(m, (lPOINT{INT32_MAX, INT32_MIN}));
}

TEST(Point, SnapToGridRoundsHalvesAwayFromZero) {
  const struct {
    int32_t c, g, want;
  } cases[] = {{5, 10, 10}, {-5, 10, -10}, {4, 10, 0}, {-14, 10, -10}, {15, 10, 20}, {7, 0, 7}};
  for (const auto& c : cases) {
    lPOINT p{c.c, c.c};
    p.snap_to_grid(c.g, c.g);
    EXPECT_EQ(p.x, c.want) << c.c << " on " << c.g;
  }
}

TEST(Point, SnapToGridThroughAnOriginRoundsHalvesAwayFromIt) {
  const struct {
    lPOINT p, origin, step, want;
  } cases[] = {
      {{12, 17}, {3, 3}, {10, 10}, {13, 13}},
      {{8, -2}, {3, 3}, {10, 10}, {13, -7}},  // halves: away from the origin on both sides
      {{-2, 7}, {0, 0}, {0, 4}, {-2, 8}},     // a zero step leaves its axis alone
      {{INT32_MAX, INT32_MIN}, {1, -1}, {1000, 1000}, {INT32_MAX, INT32_MIN}},
  };
  // In the last case the offset 2147483646 rounds up to 2147484000, and adding the origin back
  // passes INT32_MAX, so the result must saturate.
  for (const auto& c : cases) {
    lPOINT p = c.p;
    p.snap_to_grid(c.origin, c.step);
    EXPECT_EQ(p, c.want) << c.p.x << "," << c.p.y;
  }
}

TEST(Rect, EmptyBoxAlgebra) {
  // The empty box is unordered, so the first extend collapses it onto that point, and adding it to
  // another box changes nothing.
  lRECT r = lRECT::empty();
  EXPECT_FALSE(r.is_ordered());
  r.extend(5, 7);
  EXPECT_EQ(r, (lRECT{5, 7, 5, 7}));
  lRECT b{0, 0, 10, 10};
  b.add(lRECT::empty());
  EXPECT_EQ(b, (lRECT{0, 0, 10, 10}));
  lRECT i;
  b.intersection(i, {20, 20, 30, 30});
  EXPECT_FALSE(i.is_ordered());
  EXPECT_FALSE(b.disjoint({10, 0, 20, 10}));  // a shared border overlaps
  EXPECT_TRUE(b.disjoint({11, 0, 20, 10}));
  lRECT bad{5, 5, 1, 1};
  EXPECT_FALSE(bad.validate());
  EXPECT_EQ(bad, (lRECT{0, 0, 0, 0}));
}

TEST(Rect, RegionCodesAndBorder) {
  const lRECT r{0, 0, 10, 10};
  EXPECT_EQ(r.region_code(5, 5), 0);
  // Codes combine by side: low x gives 4, and low x with low y gives 12.
  EXPECT_EQ(r.region_code(-1, 5), 4);
  EXPECT_EQ(r.region_code(11, 11), 3);
  EXPECT_EQ(r.region_code(-1, -1), 12);
  EXPECT_TRUE(r.on_border({10, 3}));
  EXPECT_FALSE(r.on_border({5, 5}));
  lRECT e = lRECT{-3, 1, 2, -7};
  EXPECT_EQ(e.abs_extent(), (lPOINT{3, 7}));
}

TEST(Rect, OutlineWritesDistinctCorners) {
  lPOINT pts[4];
  // The returned pointer is at the last distinct corner, not one past it: offset 0 for a point, 1
  // for a segment, 3 for a full box.
  EXPECT_EQ(rect_outline(pts, {1, 1, 1, 1}) - pts, 0);
  EXPECT_EQ(rect_outline(pts, {1, 1, 4, 1}) - pts, 1);
  EXPECT_EQ(rect_outline(pts, {1, 1, 4, 5}) - pts, 3);
  EXPECT_EQ(pts[2], (lPOINT{4, 5}));
  std::vector<lPOINT> seen;
  for_each_rect_outline_point([&](const lPOINT& p, void*) { seen.push_back(p); }, {1, 1, 4, 5}, nullptr);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen.front(), seen.back());
}

TEST(Rect, ReversedEdgesSkipZeroLength) {
  const lPOINT pts[] = {{0, 0}, {10, 0}, {10, 0}, {10, 10}};
  std::vector<POINT_PAIR> edges;
  // The closing edge comes first, running from point 0 to point 3, each shifted by (1, 2). The
  // repeated (10, 0) yields no edge, leaving three of four.
  for_each_edge_reversed(
      pts, 4, [&](const POINT_PAIR* e) { edges.push_back(*e); }, 1, 2);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0], (POINT_PAIR{1, 2, 11, 12}));
  EXPECT_EQ(edges[2], (POINT_PAIR{11, 2, 1, 2}));
}

TEST(PointArray, DuplicatesRepeatsAndSearch) {
  lPOINT_LIST l;
  l.points = {{1, 1}, {1, 1}, {2, 2}, {1, 1}};
  lPOINT_ARRAY a;
  a.from_list(l);
  a.remove_consecutive_duplicates();
  ASSERT_EQ(a.count, 3);
  EXPECT_EQ(a.points[2], (lPOINT{1, 1}));

  l.points = {{3, 3}, {1, 1}, {3, 3}, {1, 1}};
  auto r = l.most_repeated_point();
  // Both points occur twice and the tie goes to (1, 1), though (3, 3) comes first. The count is of
  // repeats beyond the first occurrence.
  EXPECT_EQ(r.point, (lPOINT{1, 1}));
  EXPECT_EQ(r.count, 1);
  l.points = {{2, 2}, {2, 2}, {2, 2}, {5, 5}};
  r = l.most_repeated_point();
  EXPECT_EQ(r.point, (lPOINT{2, 2}));
  EXPECT_EQ(r.count, 2);

  const int items[] = {1, 3, 5, 7};
  auto cmp = [](int a, int b) { return a < b ? -1 : a > b; };
  // A missing key returns its insertion index, so 9 gives 4, one past the last item.
  EXPECT_EQ(binary_search(9, items, 4, cmp), 4);
  EXPECT_EQ(binary_search(5, items, 4, cmp), 2);
  EXPECT_EQ(binary_search(4, items, 4, cmp), 2);
  EXPECT_EQ(binary_search(4, items, 0, cmp), 0);
}

TEST(PointList, SegmentsAndLength) {
  lPOINT_LIST l;
  std::vector<POINT_PAIR> segs;
  EXPECT_EQ(l.to_segments(segs), 0);
  l.points = {{0, 0}};
  EXPECT_EQ(l.to_segments(segs), 0);
  // A single point still yields one segment although the return value is 0, the same as for an
  // empty list.
  ASSERT_EQ(segs.size(), 1u);
  l.points = {{0, 0}, {3, 4}, {3, 10}};
  EXPECT_DOUBLE_EQ(l.path_length(), 11);
  l.add_in_range(2000000000, 0);
  EXPECT_EQ(l.points.size(), 3u);
}

TEST(Point, SweepOutlineOfARisingSegment) {
  SWEEP_INPUT in{{10, 10, 0, 0}, 1, 2};
  lPOINT out[6];
  sweep_rect_outline(out, in);
  // The call also reorders the caller's segment so that it rises from (0, 0) to (10, 10).
  EXPECT_EQ(in.seg, (POINT_PAIR{0, 0, 10, 10}));
  EXPECT_EQ(out[0], (lPOINT{9, 12}));
  EXPECT_EQ(out[3], (lPOINT{1, -2}));
}

// Appends through a kept tail land in order at the end of what the list held, chains whole, and
// nodes pushed in front meanwhile stay in front.
TEST(Chain, AppendsThroughAKeptTailKeepTheirOrder) {
  struct NODE {
    NODE* next = nullptr;
    int id = 0;
  } nodes[7];
  for (int i = 0; i < 7; ++i) nodes[i].id = i;
  auto ids = [](const NODE* head) {
    std::vector<int> out;
    for (; head; head = head->next) out.push_back(head->id);
    return out;
  };
  NODE* head = &nodes[0];
  LIST_TAIL<NODE> tail(head);
  tail.append(&nodes[1]);
  nodes[2].next = &nodes[3];  // a chain of two
  tail.append(&nodes[2]);
  nodes[5].next = head;  // pushed in front
  head = &nodes[5];
  tail.append(&nodes[4]);
  tail.append(nullptr);
  tail.append(&nodes[6]);
  EXPECT_EQ(ids(head), (std::vector<int>{5, 0, 1, 2, 3, 4, 6}));

  NODE* empty = nullptr;
  LIST_TAIL<NODE> from_empty(empty);
  // This node still links into the first list, and append takes whole chains, so the link must be
  // cut first.
  nodes[1].next = nullptr;
  from_empty.append(&nodes[1]);
  EXPECT_EQ(empty, &nodes[1]);
}

TEST(Chain, LengthAppendPrepend) {
  struct NODE {
    NODE* next = nullptr;
  } a, b, c;
  NODE* head = nullptr;
  list_append(head, &a);
  list_append(head, &b);
  EXPECT_EQ(list_length(head), 2);
  EXPECT_EQ(list_length_capped(1, head), 1);
  list_prepend_chain(head, &c);
  EXPECT_EQ(head, &c);
  EXPECT_EQ(list_length(head), 3);
}
