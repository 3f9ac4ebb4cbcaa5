/*
 * Checks pad geometry from the bottom up: first the predicates on two pads, then the tree that
 * indexes a list of them, then helpers that select, drop, count or mark pads. The large tree test
 * compares searches with a plain scan of the same list, so the scan defines the right answer. The
 * last test runs the drill pad build inside a started run, on the elements of a test job.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>

#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "model/element_db.h"
#include "netlist_engine/pad_tree.h"
#include "netlist_engine/pads.h"
#include "netlist_engine/tests/netlist_run_test.h"

namespace {

// x and y are the centre and w and h full sizes, so a round pad of 100 reaches 50 from its centre.
SIMPLE_PAD pad(int32_t pad_class, int32_t x, int32_t y, int32_t w, int32_t h) {
  SIMPLE_PAD p;
  p.pad_class = pad_class;
  p.x = x, p.y = y, p.width = w, p.height = h;
  return p;
}

// Every case is asked both ways, since the answer is not symmetric. A square fits a circle by its
// diagonal: 40 by 40 has 40 * 1.414 = 57, more than 50, while 30 by 30 has 42 and fits.
TEST(SimplePad, WithinDecidesWhichOfTwoPadsIsLarger) {
  const struct {
    const char* name;
    SIMPLE_PAD a, b;
    bool a_within_b, b_within_a;
  } cases[] = {
      {"square 40 against round 50: diagonal 57", pad(PAD_RECTANGULAR, 0, 0, 40, 40), pad(PAD_ROUND, 0, 0, 50, 50),
       false, false},
      {"square 30 against round 50: diagonal 42", pad(PAD_RECTANGULAR, 0, 0, 30, 30), pad(PAD_ROUND, 0, 0, 50, 50),
       true, false},
      {"round 30 inside a square 50", pad(PAD_ROUND, 0, 0, 30, 30), pad(PAD_RECTANGULAR, 0, 0, 50, 50), true, false},
      {"drill pad inside an equal round flash", pad(PAD_DRILL, 0, 0, 40, 40), pad(PAD_ROUND, 0, 0, 40, 40), true,
       false},
      {"equal round inside an equal square", pad(PAD_ROUND, 0, 0, 40, 40), pad(PAD_RECTANGULAR, 0, 0, 40, 40), true,
       false},
      {"boxes apart", pad(PAD_ROUND, 0, 0, 10, 10), pad(PAD_ROUND, 100, 0, 50, 50), false, false},
      {"narrower only in x", pad(PAD_RECTANGULAR, 0, 0, 20, 50), pad(PAD_RECTANGULAR, 0, 0, 50, 50), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pad_within(c.a, c.b), c.a_within_b) << c.name;
    EXPECT_EQ(pad_within(c.b, c.a), c.b_within_a) << c.name;
  }
  // Of two identical pads exactly one lies within the other.
  const SIMPLE_PAD twins[2] = {pad(PAD_DRILL, 5, 5, 30, 30), pad(PAD_DRILL, 5, 5, 30, 30)};
  // If both answers were true, dropping enclosed pads would lose a hole that is listed twice; if
  // both were false, the duplicate would stay.
  EXPECT_NE(pad_within(twins[0], twins[1]), pad_within(twins[1], twins[0]));
}

TEST(SimplePad, ContainsPointAndOverlap) {
  const SIMPLE_PAD round = pad(PAD_ROUND, 0, 0, 100, 100);
  const SIMPLE_PAD square = pad(PAD_RECTANGULAR, 0, 0, 100, 100);
  EXPECT_TRUE(pad_contains_point(round, 50, 0));
  EXPECT_FALSE(pad_contains_point(round, 40, 40));  // in the box, 57 from the centre
  EXPECT_TRUE(pad_contains_point(square, 50, 50));  // borders count
  EXPECT_FALSE(pad_contains_point(square, 51, 0));

  // Seen from the centre of the round pad, radius 50: the square at 90,90 starts at 40,40, which
  // is 57 away, and the one at 70,70 starts at 20,20, which is 28 away. Two circles 100 apart
  // merely touch and do not count, whereas touching rectangles do.
  const struct {
    SIMPLE_PAD a, b;
    bool overlap;
  } cases[] = {
      {round, pad(PAD_ROUND, 90, 0, 100, 100), true},
      {round, pad(PAD_ROUND, 100, 0, 100, 100), false},        // touching circles
      {round, pad(PAD_RECTANGULAR, 90, 90, 100, 100), false},  // boxes meet beyond the circle
      {round, pad(PAD_RECTANGULAR, 70, 70, 100, 100), true},
      {square, pad(PAD_RECTANGULAR, 55, 55, 10, 10), true},  // corners touch
      {square, pad(PAD_RECTANGULAR, 200, 0, 10, 10), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pads_overlap(c.a, c.b), c.overlap) << c.b.x << "," << c.b.y;
    EXPECT_EQ(pads_overlap(c.b, c.a), c.overlap) << c.b.x << "," << c.b.y;
  }
}

TEST(PadTree, SearchFindAndRemoveAgreeWithAScan) {
  PAD_LIST none;
  PAD_TREE empty_tree(none);
  EXPECT_EQ(empty_tree.depth, 7);
  EXPECT_TRUE(empty_tree.empty());
  EXPECT_FALSE(empty_tree.search(lRECT{-100, -100, 100, 100}, [](SIMPLE_PAD&) { return true; }));

  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> coord(-5000, 5000), size(10, 400);
  PAD_LIST pads;
  // x is cut to a multiple of 10, so 2000 pads share at most 1001 values and the tree has ties to
  // deal with.
  for (int i = 0; i < 2000; ++i) pads.push_back(pad(PAD_ROUND, coord(rng) / 10 * 10, coord(rng), size(rng), size(rng)));
  PAD_TREE tree(pads);
  for (int q = 0; q < 200; ++q) {
    const int32_t x = coord(rng), y = coord(rng), r = size(rng);
    const lRECT box{x - r, y - r, x + r, y + r};
    std::set<const SIMPLE_PAD*> found, expected;
    tree.search(box, [&](SIMPLE_PAD& p) {
      EXPECT_EQ(tree.current, &p);
      return !found.insert(&p).second;  // each pad offered once
    });
    // A pad belongs to the box by its centre, borders included; width and height play no part.
    for (const SIMPLE_PAD& p : pads)
      if (p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax) expected.insert(&p);
    // The sets hold addresses, so equality also shows that the tree hands out the elements of pads
    // themselves, not copies. The list has to stay in place while the tree is used.
    ASSERT_EQ(found, expected);
  }
  const SIMPLE_PAD& some = pads[123];
  EXPECT_EQ(tree.find_at(some.x, some.y)->x, some.x);
  EXPECT_EQ(tree.find_at(some.x + 1, some.y + 1 + 10000), nullptr);
  const bool neighbour_free =
      std::none_of(pads.begin(), pads.end(), [&](const SIMPLE_PAD& p) { return p.x == some.x + 1 && p.y == some.y; });
  if (neighbour_free) {
    EXPECT_EQ(tree.find_at(some.x + 1, some.y), nullptr);
  }

  PAD_TREE copy = tree.copy();
  copy.remove_if(copy.bounds, [](const SIMPLE_PAD& p) { return p.x < 0; });
  size_t left = 0, all = 0;
  copy.search(copy.bounds, [&](SIMPLE_PAD& p) { return ++left, p.x < 0; });
  tree.search(tree.bounds, [&](SIMPLE_PAD&) { return ++all, false; });
  EXPECT_EQ(left, static_cast<size_t>(std::count_if(pads.begin(), pads.end(), [](auto& p) { return p.x >= 0; })));
  EXPECT_EQ(all, pads.size());
  copy.remove_if(copy.bounds, [](const SIMPLE_PAD&) { return true; });
  EXPECT_TRUE(copy.empty());
}

TEST(PadTree, LargestWithCentreContainedAndEnclosedPads) {
  PAD_LIST openings = {pad(PAD_ROUND, 0, 0, 40, 40), pad(PAD_ROUND, 10, 0, 60, 60), pad(PAD_ROUND, 500, 0, 90, 90),
                       pad(PAD_ROUND, 0, 10, 60, 60)};
  PAD_TREE tree(openings);
  // The two equal openings tie; the answer is one of them, the same each time.
  SIMPLE_PAD* largest = LARGEST_WITH_CENTER_CONTAINED(pad(PAD_ROUND, 0, 0, 50, 50), tree);
  ASSERT_NE(largest, nullptr);
  // The pad of 50 holds centres up to 25 away: those at 0,0, 10,0 and 0,10. The widest opening, 90
  // at 500,0, is out of reach, so 60 wins.
  EXPECT_EQ(largest->width, 60);
  EXPECT_EQ(LARGEST_WITH_CENTER_CONTAINED(pad(PAD_ROUND, 0, 0, 50, 50), tree), largest);
  EXPECT_EQ(LARGEST_WITH_CENTER_CONTAINED(pad(PAD_ROUND, 250, 0, 50, 50), tree), nullptr);

  PAD_LIST holes = {pad(PAD_DRILL, 0, 0, 30, 30), pad(PAD_DRILL, 0, 0, 30, 30), pad(PAD_DRILL, 0, 0, 10, 10),
                    pad(PAD_DRILL, 900, 0, 10, 10)};
  PAD_LIST removed;
  // The 10 goes because it lies in a 30, and one 30 goes because of its twin; the hole at 900
  // touches nothing. What is dropped ends up in removed, and both lists keep the original order.
  remove_enclosed_from_list(holes, removed);
  ASSERT_EQ(holes.size(), 2u);
  EXPECT_EQ(holes[0].width, 30);
  EXPECT_EQ(holes[1].x, 900);
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0].width, 30);  // one of the equal pair, in list order
  EXPECT_EQ(removed[1].width, 10);
}

TEST(PadTree, PadsInContoursAndOverlappingPads) {
  PAD_LIST pads = {pad(PAD_ROUND, 10, 10, 20, 20), pad(PAD_ROUND, 25, 10, 20, 20), pad(PAD_RECTANGULAR, 90, 90, 10, 10),
                   pad(PAD_ROUND, 500, 500, 20, 20)};
  PAD_TREE tree(pads);
  pkPOLY contour{lPOLYGROUP(lPOLY(lRECT{0, 0, 100, 100}))};
  // -1 sets no limit; a positive number ends the collection there, so 2 returns two of the three
  // pads inside.
  EXPECT_EQ(pads_in_contour(tree, contour, -1).size(), 3u);
  EXPECT_EQ(pads_in_contour(tree, contour, 2).size(), 2u);
  EXPECT_EQ(count_pads_in_contour(tree, contour, -1), 3);
  EXPECT_EQ(count_pads_in_contour(tree, contour, 1), 1);
  const lPOLYGROUP far(lPOLY(lRECT{400, 400, 600, 600}));
  EXPECT_EQ(first_pad_in_group(tree, far), &pads[3]);
  const lPOLYGROUP empty_area(lPOLY(lRECT{200, 200, 300, 300}));
  EXPECT_EQ(first_pad_in_group(tree, empty_area), nullptr);

  // The first two overlap: the first is marked, and the second then has no partner left.
  mark_overlapping_pads(tree, pads);
  // Centres 15 apart with radii of 10 each overlap by 5. State 2 is the mark.
  EXPECT_EQ(pads[0].state, 2);
  EXPECT_EQ(pads[1].state, 1);
  EXPECT_EQ(pads[2].state, 1);
  EXPECT_EQ(pads[3].state, 1);
}

TEST_F(NetlistRunTest, DrillPadsDropEnclosedHolesAndTheirEndPointFlag) {
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_CPL, 2);
  job.set_layer(3, LT_DRI, 0);
  PAD_REC& first = job.add_pad(3, HOLE_DCODE, 100, 100, NO_NET | 0x01);
  // Both references are read after further add_pad calls and after the build, so the job must keep
  // its elements where they are.
  PAD_REC& second = job.add_pad(3, HOLE_DCODE, 100, 100, NO_NET | 0x01);
  job.add_pad(3, HOLE_DCODE, 900, 100, NO_NET | 0x01);
  TLK_PARAM_BLOCK block{0, 0, 500, 1};
  start_test_run(job, block);
  build_drill_pads();
  EXPECT_EQ(run.drill_pads.copper_holes.size(), 2u);
  // One of the twins loses the flag; the sum leaves open which.
  EXPECT_EQ((first.net & 0x01) + (second.net & 0x01), 1);
  EXPECT_TRUE(run.drill_pads.hole_index->empty());
  release_run(true);
}

}  // namespace
