// The planar edge graph of one outline: splitting edges where the outline meets itself, the three
// tracers, and the smallness tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "geometry/intersection_tests.h"
#include "geometry/planar_graph.h"
#include "geometry/tests/shapes.h"

namespace {
std::unique_ptr<lPOLY> outline(std::initializer_list<lPOINT> pts) {
  return std::unique_ptr<lPOLY>(shapes::from_points(pts));
}

double total_area(const lPOLYGROUP* g) {
  double a = 0;
  for (; g; g = g->next) a += std::fabs(g->polygons->signed_area());
  return a;
}

std::vector<lPOINT> ring_points(const lPOLY& p) {
  std::vector<lPOINT> out;
  for (int32_t i = 0; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) out.push_back(p.vertex_point(i));
  return out;
}

int count_vertex(const lPOLY& p, const lPOINT& v) {
  int n = 0;
  for (int32_t i = 0; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) n += p.vertex_point(i) == v;
  return n;
}
}  // namespace

TEST(PlanarGraph, BowTieGetsItsCrossingAsAVertexAndSplitsIntoTriangles) {
  auto bow = outline({{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}});
  EXPECT_EQ(split_at_touching_points(*bow), nullptr);
  ASSERT_TRUE(split_edges_at_crossings(*bow));
  EXPECT_EQ(count_vertex(*bow, {500, 500}), 2);
  EXPECT_FALSE(split_edges_at_crossings(*bow));
  POLYGROUP_LIST parts;
  parts.first = split_at_touching_points(*bow);
  ASSERT_EQ(parts.count(), 2);
  // Each triangle loses a little corner at the crossing, nothing more.
  EXPECT_NEAR(total_area(parts.first), 500000, 200);
  for (const lPOLYGROUP* g = parts.first; g; g = g->next) EXPECT_EQ(count_vertex(*g->polygons, {500, 500}), 0);
}

TEST(PlanarGraph, TracersSplitAFigureEight) {
  // Two squares sharing one corner, both counter-clockwise.
  auto eight =
      outline({{0, 0}, {1000, 0}, {1000, 1000}, {2000, 1000}, {2000, 2000}, {1000, 2000}, {1000, 1000}, {0, 1000}});
  const DUPLICATE_VERTICES dup(*eight);
  ASSERT_EQ(dup.size(), 2u);
  EXPECT_EQ(dup.find_pos(dup[1].pos), 1);
  EXPECT_EQ(dup.find_pos(0), -1);

  POLYGROUP_LIST touching;
  touching.first = split_at_touching_points(*eight);
  EXPECT_EQ(touching.count(), 2);
  EXPECT_NEAR(total_area(touching.first), 2000000, 100);

  eight->set_orientation_cache(false);
  POLYGROUP_LIST by_orientation;
  by_orientation.first = split_at_duplicate_points(*eight);
  EXPECT_EQ(by_orientation.count(), 2);
  EXPECT_NEAR(total_area(by_orientation.first), 2000000, 100);

  lPOLY* loops = nullptr;
  ASSERT_TRUE(separate_loops(*eight, &loops, false, true));
  int rings = 0;
  for (lPOLY* p = loops; p; p = p->next) ++rings;
  EXPECT_EQ(rings, 2);
  free_lpoly_chain(loops);

  // Fewer than four vertices never touch themselves.
  auto triangle = outline({{0, 0}, {10, 0}, {0, 10}});
  EXPECT_TRUE(DUPLICATE_VERTICES(*triangle).empty());
  EXPECT_EQ(split_at_duplicate_points(*triangle), nullptr);
  lPOLY* none = nullptr;
  EXPECT_FALSE(separate_loops(*triangle, &none, false, false));
  EXPECT_EQ(none, nullptr);
}

TEST(PlanarGraph, TwoCirclesInOneRingSplitApart) {
  // Quarter arcs counter-clockwise round (0, 0), then round (200, 0), meeting at (100, 0).
  std::unique_ptr<lPOLY> ring(shapes::from_words(
      {NO_POINT, 0,   0, 100, 3, 100, 0,    NO_POINT, 0,   0, 100, 3, 0,   100, NO_POINT, 0,   0, 100, 3, -100, 0,
       NO_POINT, 0,   0, 100, 3, 0,   -100, NO_POINT, 200, 0, 100, 3, 100, 0,   NO_POINT, 200, 0, 100, 3, 200,  -100,
       NO_POINT, 200, 0, 100, 3, 300, 0,    NO_POINT, 200, 0, 100, 3, 200, 100}));
  POLYGROUP_LIST parts;
  parts.first = split_at_touching_points(*ring);
  ASSERT_EQ(parts.count(), 2);
  for (const lPOLYGROUP* g = parts.first; g; g = g->next) {
    EXPECT_EQ(g->polygons->count, 4);
    EXPECT_NEAR(std::fabs(g->polygons->signed_area()), M_PI * 100 * 100, 1);
  }
}

TEST(PlanarGraph, SeparateLoopsPutsTheClockwiseLoopLast) {
  // A counter-clockwise square whose ring runs round a clockwise loop hanging off one corner.
  auto p =
      outline({{0, 0}, {1000, 0}, {1000, 1000}, {1000, 2000}, {2000, 2000}, {2000, 1000}, {1000, 1000}, {0, 1000}});
  lPOLY* chain = nullptr;
  ASSERT_TRUE(separate_loops(*p, &chain, false, true));
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(chain->next, nullptr);
  EXPECT_EQ(chain->get_orientation(), 0);
  EXPECT_EQ(chain->next->get_orientation(), 1);
  free_lpoly_chain(chain);
}

TEST(PlanarGraph, Smallness) {
  const struct {
    std::vector<lPOINT> ring;
    uint32_t w;
    int32_t n;
    bool negligible;
  } cases[] = {
      {{{0, 0}, {100, 0}, {100, 2}, {0, 2}}, 3, 5, true},
      {{{0, 0}, {7, 0}, {7, 7}, {0, 7}}, 3, 5, false},
      {{{0, 0}, {1000, 0}, {1000, 3}}, 3, 5, true},  // a triangle with a short edge
      {{{0, 0}, {1000, 0}, {500, 2}}, 3, 5, false},  // thin, but no edge is short
      {{{0, 0}, {1000, 0}, {500, 400}}, 3, 5, false},
      {{{0, 0}, {100, 0}, {100, 2}, {0, 2}}, 0, 5, false},                    // width 0: only the box counts
      {{{0, 0}, {50, 1}, {100, 0}, {100, 2}, {50, 3}, {0, 2}}, 3, 5, false},  // more than n vertices
      {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, 3, 5, true},                         // no side larger than w
  };
  for (const auto& c : cases) {
    std::unique_ptr<lPOLY> p(shapes::from_points(c.ring));
    EXPECT_EQ(is_negligible(*p, c.w, c.n), c.negligible) << c.ring.size() << " vertices, w " << c.w;
  }
  auto two = outline({{0, 0}, {100, 0}});
  EXPECT_TRUE(is_sliver(*two));
  EXPECT_TRUE(is_negligible(*two, 0, 0));
}

// Merging the edges that run along one stretch keeps the winding number of every point (non-zero
// rule) or its parity (even-odd), against the winding of the input ring counted point by point.
TEST(PlanarGraph, MergingCoincidentEdgesKeepsTheRegion) {
  std::mt19937 rng(60);
  int merged = 0, emptied = 0;
  for (int n = 0; n < 250; ++n) {
    const std::vector<lPOINT> pts = shapes::retraced_outline(rng);
    for (const bool nonzero : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (nonzero ? " non-zero" : " even-odd"));
      std::unique_ptr<lPOLY> p(shapes::from_points(pts));
      if (!merge_coincident_edges(*p, nonzero)) continue;
      ++merged;
      emptied += p->used == 0;
      const std::vector<lPOINT> out = ring_points(*p);
      int wrong = 0;
      for (double y = -10.37; y < 1010; y += 17)
        for (double x = -10.61; x < 1010; x += 17) {
          if (shapes::distance_to_ring(pts, x, y) < 0.5) continue;
          const int want = shapes::winding(pts, x, y), got = out.empty() ? 0 : shapes::winding(out, x, y);
          wrong += nonzero ? want != got : (want & 1) != (got & 1);
        }
      ASSERT_EQ(wrong, 0);
      // No stretch is run along more often than its count needs.
      if (!nonzero) {
        EXPECT_LE(out.size(), pts.size());
      }
    }
  }
  EXPECT_GT(merged, 200);
  EXPECT_GT(emptied, 0);
}

// The edges of thousands of coincident circles (each starting at one of three points of the circle,
// with a chord on to the next one's start) merge into a handful: each stretch between the starting
// points once, or not at all.
TEST(PlanarGraph, CoincidentCirclesMergeIntoOneRound) {
  const int32_t r = 1000000;
  const lPOINT axes[4] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
  const lPOINT starts[3] = {{r, 0}, {0, r}, {-600000, -800000}};
  const int after_axis[3] = {0, 1, 2};  // the axis each start lies on or after, counter-clockwise
  for (const int circles : {2997, 3000}) {
    SCOPED_TRACE(circles);
    std::vector<int32_t> words;
    for (int c = 0; c < circles; ++c) {
      // Counter-clockwise once round from the starting point, split at the axes; then the chord.
      const lPOINT s = starts[c % 3];
      words.insert(words.end(), {NO_POINT, 0, 0, r, 3, s.x, s.y});
      for (int k = 1; k <= 4; ++k) {
        const lPOINT q = axes[(after_axis[c % 3] + k) % 4];
        if (q != s) words.insert(words.end(), {NO_POINT, 0, 0, r, 3, q.x, q.y});
      }
      words.insert(words.end(), {s.x, s.y});
    }
    std::unique_ptr<lPOLY> p(shapes::from_words(words));
    ASSERT_TRUE(merge_coincident_edges(*p, false));
    if (circles % 2 == 0) {
      EXPECT_EQ(p->used, 0) << "an even count of rounds, and of chords, bounds nothing";
      continue;
    }
    // The four quarters, one of them cut at the third start, and the three chords.
    EXPECT_EQ(p->count, 8);
    int arcs = 0;
    for (int32_t i = 0; i < p->used; i += p->points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) arcs += p->is_arc_entry(i);
    EXPECT_EQ(arcs, 5);
  }
}

// A vertex of a hole on, or a quarter of a unit off, an edge of its outline is pinned: the edge gets
// the vertex, and the group then meets itself only at vertices of both, with its area kept. A hole
// along a stretch of its outline's edge is joined to it there (the outline with a notch, the stretch
// of no width gone). Nothing is pinned where the rings cross, where a hole touching the edge lies
// outside its outline (the rings would pass through each other at the vertex), or where nothing
// touches.
TEST(PlanarGraph, TouchesArePinnedToVerticesOfBoth) {
  struct CASE {
    const char* what;
    std::initializer_list<lPOINT> outline, hole;
    bool pinned;
    lPOINT at;
    int rings, vertices;  // of the pinned group, and of its outline
  };
  const CASE cases[] = {
      {"on the edge", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{50, 0}, {40, 50}, {60, 50}}, true, {50, 0}, 2, 5},
      {"a quarter of a unit off a slanted edge",
       {{0, 0}, {400, 100}, {400, 300}, {0, 300}},
       {{199, 50}, {190, 150}, {250, 150}},
       true,
       {199, 50},
       2,
       5},
      {"along the edge",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
       {{40, 0}, {40, 50}, {60, 50}, {60, 0}},
       true,
       {40, 0},
       1,
       8},
      {"crossing", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{50, -10}, {40, 50}, {60, 50}}, false, {}, 0, 0},
      {"outside, touching", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{50, 0}, {60, -50}, {40, -50}}, false, {}, 0, 0},
      {"apart", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{50, 10}, {40, 50}, {60, 50}}, false, {}, 0, 0},
  };
  for (const CASE& c : cases) {
    lPOLYGROUP g(*outline(c.outline));
    g.add_hole(shapes::from_points(c.hole));
    const std::unique_ptr<lPOLYGROUP> pinned(pinned_at_touches(g));
    ASSERT_EQ(pinned != nullptr, c.pinned) << c.what;
    if (!pinned) continue;
    const std::vector<lPOINT> pts = ring_points(*pinned->polygons);
    EXPECT_NE(std::find(pts.begin(), pts.end(), c.at), pts.end()) << c.what;
    EXPECT_EQ(list_length(pinned->polygons), c.rings) << c.what;
    EXPECT_EQ(pinned->polygons->count, c.vertices) << c.what;
    EXPECT_FALSE(is_self_intersecting(*pinned, true)) << c.what;
    EXPECT_NEAR(pinned->area(), g.area(), 0.5 * g.polygons->perimeter() / g.polygons->count) << c.what;
    EXPECT_GT(pinned->polygons->signed_area(), 0) << c.what;
  }
}

// The splitting walks the edge tree against itself: each pair of edges whose boxes meet is visited
// once, where a walk down from the root for every edge visited about n log n boxes (a pour of a few
// thousand edges spent most of its repair there).
TEST(PlanarGraph, SplittingVisitsEachPairOfMeetingBoxesOnce) {
  for (const int n : {1024, 8192}) {
    std::vector<lPOINT> ring;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      ring.emplace_back(static_cast<int32_t>(std::lround(1e7 * std::cos(a))),
                        static_cast<int32_t>(std::lround(1e7 * std::sin(a))));
    }
    std::unique_ptr<lPOLY> round(shapes::from_points(ring));
    split_box_visits = 0;
    EXPECT_FALSE(split_edges_at_crossings(*round));
    EXPECT_LE(split_box_visits, 4u * static_cast<uint64_t>(n)) << n;
  }
}

// Tracing the faces orders only the edges round the junctions: a long ring that touches itself once
// orders the four edges there, not all of its edges.
TEST(PlanarGraph, TracingOrdersOnlyTheEdgesAtJunctions) {
  const int n = 4000;
  std::vector<lPOINT> eight;
  for (int k = 0; k <= n; ++k) eight.push_back({k * 100, k % 2 == 0 ? 0 : 50});  // a zig-zag out
  eight.push_back({n * 100, 1000000});
  eight.push_back({n * 50, 0});  // down onto the zig-zag's middle vertex
  eight.push_back({0, 1000000});
  std::unique_ptr<lPOLY> ring(shapes::from_points(eight));
  junction_edges_ordered = 0;
  POLYGROUP_LIST parts;
  parts.first = split_at_touching_points(*ring);
  EXPECT_EQ(parts.count(), 2);
  EXPECT_EQ(junction_edges_ordered, 4u);
}
