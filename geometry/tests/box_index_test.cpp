#include "geometry/box_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

std::vector<uint32_t> brute_force(const std::vector<lRECT>& boxes, const lRECT& query) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < boxes.size(); ++i)
    if (!boxes[i].disjoint(query)) out.push_back(i);
  return out;
}

}  // namespace

// Grid rows (many boxes on the same lines), random boxes and a single box, queried with boxes that
// touch, straddle and miss: the answers equal a check of every box.
TEST(StaticBoxIndex, AnswersEqualACheckOfEveryBox) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> coordinate(-5000, 5000), extent(0, 400);
  std::vector<std::vector<lRECT>> layouts(3);
  for (int32_t row = 0; row < 40; ++row)
    for (int32_t column = 0; column < 40; ++column)
      layouts[0].push_back({column * 100, row * 100, column * 100 + 60, row * 100 + 60});
  for (int i = 0; i < 2000; ++i) {
    const int32_t x = coordinate(random), y = coordinate(random);
    layouts[1].push_back({x, y, x + extent(random), y + extent(random)});
  }
  layouts[2].push_back({5, 5, 5, 5});
  for (const std::vector<lRECT>& boxes : layouts) {
    const STATIC_BOX_INDEX index(boxes);
    for (int q = 0; q < 300; ++q) {
      const int32_t x = coordinate(random), y = coordinate(random);
      const lRECT query = q == 0 ? lRECT{60, 60, 100, 100} : lRECT{x, y, x + extent(random), y + extent(random)};
      std::vector<uint32_t> found;
      index.query(query, found);
      std::sort(found.begin(), found.end());
      ASSERT_EQ(found, brute_force(boxes, query));
    }
  }
  std::vector<uint32_t> none;
  STATIC_BOX_INDEX().query({0, 0, 10, 10}, none);
  EXPECT_TRUE(none.empty());
}

// A stack of long boxes (slivers across a board, each overlapping the next): every query meets two
// or three of them and tests about log N boxes of the tree, not a walk down a tree split along the
// boxes' length.
TEST(StaticBoxIndex, StackOfLongBoxesIsSplitAcrossThem) {
  for (int32_t n : {10000, 20000, 40000}) {
    std::vector<lRECT> boxes;
    for (int32_t i = 0; i < n; ++i) boxes.push_back({(i % 7) * 1000, 10 * i, 1000000 - (i % 5) * 1000, 10 * i + 15});
    const STATIC_BOX_INDEX index(boxes);
    std::vector<uint32_t> found;
    for (int32_t i = 0; i < n; ++i) {
      found.clear();
      index.query({500000, 10 * i + 12, 500000, 10 * i + 12}, found);
      std::sort(found.begin(), found.end());
      std::vector<uint32_t> expected{uint32_t(i)};
      if (i + 1 < n) expected.push_back(uint32_t(i + 1));
      ASSERT_EQ(found, expected) << i;
    }
    EXPECT_LT(index.tested(), uint64_t(100) * n) << n;
  }
}
