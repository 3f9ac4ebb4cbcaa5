// Strand processing on hand-made axis pieces: duplicates, pads, gap closing, chaining, joining,
// spur pruning and the free end points.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "medial_axis/medial_axis_job.h"

namespace {

struct PIECE {
  int32_t x1, y1, x2, y2;
};

// The pieces as the kit's collection leaves them: smaller end first, newest at the head.
void set_pieces(const std::vector<PIECE>& pieces) {
  reset_job();
  axis_edges = new AXIS_EDGE_LIST();
  for (PIECE p : pieces) {
    if (p.x2 < p.x1 || (p.x2 == p.x1 && p.y2 < p.y1)) std::swap(p.x1, p.x2), std::swap(p.y1, p.y2);
    axis_edges->AddHead(END_PTS{p.x1, p.y1, p.x2, p.y2});
  }
}

// A straight run from a to b cut into n pieces.
std::vector<PIECE> run(lPOINT a, lPOINT b, int n) {
  std::vector<PIECE> out;
  for (int i = 0; i < n; ++i)
    out.push_back({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n, a.x + (b.x - a.x) * (i + 1) / n,
                   a.y + (b.y - a.y) * (i + 1) / n});
  return out;
}

std::vector<PIECE> join(std::initializer_list<std::vector<PIECE>> parts) {
  std::vector<PIECE> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

int index_count() {
  int n = 0;
  edge_index->for_each(edge_index->root, [&](BBNODE<STRAND_EDGE>&) { ++n; });
  return n;
}

std::vector<lPOINT> sorted_ends() {
  std::vector<lPOINT> out;
  for (auto* n = end_points->head; n; n = n->next) out.push_back(n->item);
  std::sort(out.begin(), out.end(), [](lPOINT a, lPOINT b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  return out;
}

// The end points after indexing, strand building and pruning with length d2.
std::vector<lPOINT> end_points_of(const std::vector<PIECE>& pieces, double d2) {
  set_pieces(pieces);
  build_edge_index();
  build_strands(d2, true);
  std::vector<lPOINT> ends = sorted_ends();
  release_job();
  return ends;
}

struct STRAND_SHAPE {
  std::vector<lPOINT> vertices;
  bool open;
};

std::vector<STRAND_SHAPE> strands_of(const std::vector<PIECE>& pieces, double d2) {
  set_pieces(pieces);
  build_edge_index();
  build_strands(d2, false);
  std::vector<STRAND_SHAPE> out;
  for (auto* n = strands->head; n; n = n->next) {
    STRAND_SHAPE s{{}, (n->item.polyline->flags & POLY_OPEN) != 0};
    for (int32_t i = 0; i < n->item.polyline->used; i += 2)
      s.vertices.push_back({n->item.polyline->points[i], n->item.polyline->points[i + 1]});
    out.push_back(s);
  }
  release_job();
  return out;
}

}  // namespace

TEST(StrandIndex, DuplicatesAreIndexedOnce) {
  set_pieces({{0, 0, 100, 0}, {100, 0, 0, 0}, {100, 0, 200, 0}});
  build_edge_index();
  EXPECT_EQ(index_count(), 2);
  EXPECT_EQ(axis_edges->count, 0);
  EXPECT_EQ(end_points->count, 0);
  release_job();
}

TEST(StrandIndex, PadsFarFromEveryLineAreEndPoints) {
  struct CASE {
    lPOINT pad;
    bool end_point;
  } cases[] = {
      {{5000, 5000}, true},  // alone
      {{50, 400}, false},    // the piece's line passes 400 away
      {{550, 300}, false},   // beyond the piece's end, but its (infinite) line is 300 away
      {{50, 600}, true},     // the piece's box is out of reach
      {{1000, 300}, true},   // the line is near, the box is not
  };
  for (const CASE& c : cases) {
    set_pieces({{0, 0, 100, 0}, {c.pad.x, c.pad.y, c.pad.x, c.pad.y}});
    build_edge_index();
    EXPECT_EQ(index_count(), 1);
    EXPECT_EQ(end_points->count, c.end_point ? 1 : 0) << c.pad.x << ", " << c.pad.y;
    if (c.end_point && end_points->count == 1) {
      EXPECT_EQ(end_points->head->item, c.pad);
    }
    release_job();
  }
}

TEST(StrandIndex, GapsOfFourUnitsAreClosed) {
  struct CASE {
    int32_t dx, dy;
    bool closed;
    size_t end_points;  // an open gap within 4 on both axes still hides its two ends
  } cases[] = {{4, 0, true, 2}, {0, 4, true, 2}, {3, 3, true, 2}, {5, 0, false, 4}, {4, 4, false, 2}};
  for (const CASE& c : cases) {
    set_pieces({{0, 0, 1000, 0}, {1000 + c.dx, c.dy, 2000, 700}});
    build_edge_index();
    EXPECT_EQ(index_count(), c.closed ? 3 : 2) << c.dx << ", " << c.dy;
    release_job();
    EXPECT_EQ(end_points_of({{0, 0, 1000, 0}, {1000 + c.dx, c.dy, 2000, 700}}, 0).size(), c.end_points);
  }
}

TEST(Strands, ChainsSinglePiecesAndRings) {
  // A single piece is an open strand of two vertices.
  auto single = strands_of({{0, 0, 10, 20}}, 0);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_TRUE(single[0].open);
  EXPECT_EQ(single[0].vertices.size(), 2u);
  // A bent run of many pieces is one strand; simplification keeps the bend.
  auto bent = strands_of(join({run({0, 0}, {1000, 0}, 5), run({1000, 0}, {1000, 800}, 4)}), 0);
  ASSERT_EQ(bent.size(), 1u);
  EXPECT_EQ(bent[0].vertices.size(), 3u);
  // A closed square of pieces is one ring and has no end points.
  auto square = join({run({0, 0}, {1000, 0}, 3), run({1000, 0}, {1000, 1000}, 3), run({1000, 1000}, {0, 1000}, 3),
                      run({0, 1000}, {0, 0}, 3)});
  auto rings = strands_of(square, 2000);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_FALSE(rings[0].open);
  EXPECT_EQ(rings[0].vertices.size(), 4u);
  EXPECT_TRUE(end_points_of(square, 2000).empty());
}

TEST(Strands, ShortSpurIsPrunedAndTheArmsJoin) {
  // Two long arms and a short one at (0, 0).
  auto y = join({run({0, 0}, {-3000, 0}, 3), run({0, 0}, {3000, 0}, 3), run({0, 0}, {0, 500}, 2)});
  auto pruned = strands_of(y, 1000);
  ASSERT_EQ(pruned.size(), 1u);
  EXPECT_TRUE(pruned[0].open);
  EXPECT_EQ(pruned[0].vertices.front().x * pruned[0].vertices.back().x, -3000 * 3000);
  EXPECT_EQ(end_points_of(y, 1000), (std::vector<lPOINT>{{-3000, 0}, {3000, 0}}));
  // Without a pruning length nothing goes.
  EXPECT_EQ(strands_of(y, 0).size(), 3u);
  EXPECT_EQ(end_points_of(y, 0), (std::vector<lPOINT>{{-3000, 0}, {0, 500}, {3000, 0}}));
  // An arm no longer than d but longer than 1.9 times the mean spur at the junction stays (and its
  // junction end becomes free when the two short arms are gone).
  auto lopsided = join({run({0, 0}, {-100, 0}, 1), run({0, 0}, {100, 0}, 1), run({0, 0}, {0, 900}, 3)});
  EXPECT_EQ(end_points_of(lopsided, 1000), (std::vector<lPOINT>{{0, 0}, {0, 900}}));
}

TEST(Strands, EqualShortArmsAllGoInOnePass) {
  auto y = join({run({0, 0}, {-400, 0}, 2), run({0, 0}, {420, 0}, 2), run({0, 0}, {0, 380}, 2)});
  EXPECT_TRUE(strands_of(y, 1000).empty());
  // No end points then (the engine answers the box centre itself).
  EXPECT_TRUE(end_points_of(y, 1000).empty());
}

TEST(Strands, FreeEndNextToAnotherStrandsVertexIsNoEndPoint) {
  auto pieces = join({run({0, 0}, {1000, 0}, 2), run({1000, 0}, {1000, 1000}, 2), run({1004, 2}, {3000, 2000}, 2)});
  EXPECT_EQ(end_points_of(pieces, 0), (std::vector<lPOINT>{{0, 0}, {1000, 1000}, {3000, 2000}}));
}
