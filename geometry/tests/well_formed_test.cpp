// Repair into well-formed groups: crossing, touching and spiral outlines become simple loops whose
// area is the even-odd (or, in outline mode, the non-zero) region of the input. The oracles are
// independent of the engine: Boost.Polygon's exclusive-or of the outline's fan triangles (the
// even-odd region), and dense sampling of the winding number.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "geometry/intersection_tests.h"
#include "geometry/planar_graph.h"
#include "geometry/poly_text.h"
#include "geometry/tests/boolean_oracle.h"
#include "geometry/tests/shapes.h"
#include "geometry/well_formed.h"
#include "platform/cancel_port.h"
#include "utility/exceptions.h"
#include "utility/process_state.h"

// Live allocations, so that the cancel test can see that an interrupted repair frees what it made.
namespace {
long live_allocations = 0;
}
// The replacements pair malloc with free themselves; the compiler cannot see that through inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  ++live_allocations;
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  --live_allocations;
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
// The nothrow forms, from the pair above.
#include "utility/testing/nothrow_new.h"

namespace {
using oracle::gtl::operators::operator^;

std::vector<lPOINT> ring_points(const lPOLY& p) {
  std::vector<lPOINT> out;
  for (int32_t i = 0; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) out.push_back(p.vertex_point(i));
  return out;
}

// The even-odd region of a straight ring: the exclusive-or of its fan triangles (every point lies
// in as many of them, modulo 2, as the ring crosses a ray from it).
double even_odd_area(const std::vector<lPOINT>& pts) {
  oracle::SET acc;
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    const lPOINT& a = pts[0];
    const lPOINT& b = pts[i];
    const lPOINT& c = pts[i + 1];
    if (cross_wide(static_cast<int64_t>(b.x) - a.x, static_cast<int64_t>(b.y) - a.y, static_cast<int64_t>(c.x) - a.x,
                   static_cast<int64_t>(c.y) - a.y) == 0)
      continue;
    std::vector<oracle::POINT> t = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
    oracle::POLYGON tri;
    oracle::gtl::set_points(tri, t.begin(), t.end());
    oracle::SET one;
    one.insert(tri);
    acc = acc ^ one;
  }
  std::vector<oracle::POLYGON_WITH_HOLES> polys;
  acc.get(polys);
  double area = 0;
  for (const auto& p : polys) area += static_cast<double>(oracle::gtl::area(p));
  return area;
}

double list_area(const POLYGROUP_LIST& list) {
  double a = 0;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) a += g->area();
  return a;
}

double perimeter(const std::vector<lPOINT>& pts) {
  double s = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const lPOINT& a = pts[i];
    const lPOINT& b = pts[(i + 1) % pts.size()];
    s += std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  }
  return s;
}

using shapes::distance_to_ring;
using shapes::winding;

// Sample points (on a grid of `step`) away from every edge of the input and of the result where the
// result's region differs from the input's even-odd or non-zero region.
int sampled_mismatches(const std::vector<lPOINT>& input, const POLYGROUP_LIST& result, bool nonzero, double step) {
  std::vector<std::vector<lPOINT>> outers, holes;
  for (const lPOLYGROUP* g = result.first; g; g = g->next)
    for (const lPOLY* p = g->polygons; p; p = p->next) (p == g->polygons ? outers : holes).push_back(ring_points(*p));
  lRECT box = lRECT::empty();
  for (const lPOINT& v : input) box.extend(v.x, v.y);
  int bad = 0;
  for (double y = box.ymin + step / 2; y < box.ymax; y += step)
    for (double x = box.xmin + step / 2; x < box.xmax; x += step) {
      bool near = distance_to_ring(input, x, y) < 4;
      int depth = 0;
      for (const auto& r : outers) {
        near |= distance_to_ring(r, x, y) < 4;
        depth += winding(r, x, y) != 0;
      }
      for (const auto& r : holes) {
        near |= distance_to_ring(r, x, y) < 4;
        depth -= winding(r, x, y) != 0;
      }
      if (near) continue;
      const int w = winding(input, x, y);
      const bool want = nonzero ? w != 0 : (w & 1) != 0;
      if ((depth > 0) != want) ++bad;
    }
  return bad;
}

bool any_crossing(const POLYGROUP_LIST& list) {
  for (const lPOLYGROUP* g = list.first; g; g = g->next)
    if (is_self_intersecting(*g, false)) return true;
  return false;
}

std::vector<lPOINT> spiral(int turns, int per_turn, double r0, double growth) {
  std::vector<lPOINT> pts;
  for (int k = 0; k <= turns * per_turn; ++k) {
    const double a = 2 * M_PI * k / per_turn, r = r0 + growth * a;
    pts.emplace_back(static_cast<int32_t>(std::lround(1000 + r * std::cos(a))),
                     static_cast<int32_t>(std::lround(1000 + r * std::sin(a))));
  }
  return pts;
}

struct SHAPE_CASE {
  const char* name;
  std::vector<lPOINT> ring;
  bool relaxed;
  int groups;  // expected number of groups, -1 when not fixed
};
}  // namespace

TEST(WellFormed, CrossingAndTouchingOutlinesBecomeSimpleLoops) {
  const std::vector<SHAPE_CASE> cases = {
      {"bow-tie", {{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}}, false, 2},
      {"figure eight",
       {{0, 0}, {1000, 0}, {1000, 1000}, {2000, 1000}, {2000, 2000}, {1000, 2000}, {1000, 1000}, {0, 1000}},
       false,
       2},
      {"hourglass", {{0, 0}, {1000, 0}, {500, 500}, {1000, 1000}, {0, 1000}, {500, 500}}, false, 2},
      {"vertex on an edge", {{0, 0}, {1000, 0}, {1000, 1000}, {500, 0}, {0, 1000}}, false, 2},
      {"runs back along itself",
       {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 500}, {600, 500}, {0, 500}},
       false,
       1},
      {"spiral closed across its arms", spiral(3, 24, 100, 60), false, -1},
      {"pentagram", {{1000, 2000}, {1588, 191}, {49, 1309}, {1951, 1309}, {412, 191}}, false, 5},
  };
  for (const SHAPE_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    POLYGROUP_LIST list;
    list.first = new lPOLYGROUP(shapes::from_points(c.ring));
    EXPECT_TRUE(list.make_well_formed(true, c.relaxed, false));
    if (c.groups >= 0) {
      EXPECT_EQ(list.count(), c.groups);
    }
    EXPECT_FALSE(any_crossing(list));
    for (const lPOLYGROUP* g = list.first; g; g = g->next) {
      EXPECT_EQ(g->polygons->get_orientation(), 0);
      for (const lPOLY* h = g->polygons->next; h; h = h->next) EXPECT_TRUE(h->box.is_inside(g->polygons->box));
    }
    // Blunted touching points and rounded crossings move the boundary by a few units at most.
    EXPECT_NEAR(list_area(list), even_odd_area(c.ring), 2 * 25.0 + 0.002 * even_odd_area(c.ring));
    EXPECT_EQ(sampled_mismatches(c.ring, list, false, 20), 0);
  }
}

TEST(WellFormed, RelaxedLeavesTouchingLoopsAlone) {
  POLYGROUP_LIST list;
  list.first = new lPOLYGROUP(shapes::from_points(
      {{0, 0}, {1000, 0}, {1000, 1000}, {2000, 1000}, {2000, 2000}, {1000, 2000}, {1000, 1000}, {0, 1000}}));
  list.first->polygons->simplify(2, 1);
  EXPECT_FALSE(list.make_well_formed(false, true, false));
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.first->polygons->count, 8);
}

// A tip whose arc leaves almost straight back along the edge running into it and crosses that edge
// again 20 units from the tip, with a hair-thin spike further on: the loop at the tip goes, the
// outline stays (it went whole, and a difference by it then cut nothing). Also a tip that meets
// nothing until the clean-up drops the arc's first quarter piece and brings the edge within a unit
// of the arc: the outline the clean-up leaves is repaired as one that came in so.
TEST(WellFormed, ATipCrossingItsEdgeNearTheEndKeepsTheOutline) {
  const char* const cases[] = {
      "group\noutline\n P -1631 1451\n P 4761 5707\n A 24188 6458 2902 cw 23889 3572\n"
      " P 21287 6371\n P 10376 8819\n P 9759 11373\n P 10375 8820\n P -535 11267\n",
      // The tip lies half a unit off the arc's circle, which the edge before it misses by a tenth.
      "group\noutline\n P -1035 -1877\n P -4285 2020\n A -9973 12206 3266 cw -6801 12986\n"
      " P -8250 9431\n P -5512 -2904\n",
      "group\noutline\n P 9261 -2112\n P 4886 17645\n A -3139 27175 8077 cw 4939 27193\n P -480 19548\n"
      " P -93 8742\n P -3454 9027\n P -93 8740\n P 294 -2063\n",
  };
  for (const char* text : cases) {
    POLYGROUP_LIST list;
    std::string error;
    ASSERT_TRUE(read_polygon_text(text, list, error)) << error;
    const double area = list_area(list);
    // Arcs whose centres are settled again move by a unit along their length.
    const double tolerance = list.first->polygons->perimeter() / 2;
    for (const bool relaxed : {true, false}) {
      POLYGROUP_LIST repaired(list);
      repaired.make_well_formed(true, relaxed, false);
      ASSERT_EQ(repaired.count(), 1) << text << relaxed;
      EXPECT_NEAR(list_area(repaired), area, tolerance) << text << relaxed;
      EXPECT_FALSE(is_self_intersecting(*repaired.first, true)) << text << relaxed;
    }
  }
}

TEST(WellFormed, OutlineModeKeepsTheNonZeroRegion) {
  const std::vector<lPOINT> star = {{1000, 2000}, {1588, 191}, {49, 1309}, {1951, 1309}, {412, 191}};
  POLYGROUP_LIST list;
  list.first = new lPOLYGROUP(shapes::from_points(star));
  EXPECT_TRUE(list.make_well_formed(true, false, true));
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.first->polygons->next, nullptr);
  EXPECT_FALSE(any_crossing(list));
  EXPECT_EQ(sampled_mismatches(star, list, true, 10), 0);
}

// The curve of a pad on a neck 5,000 wide shrunk by exactly 2,500: it runs round the pad, along the
// middle of the neck and back, and round the far end. Two round corners at the neck's end cross
// each other a few units apart; split there, arcs of a few units run between the same two points,
// their circles' tangents at the rounded ends a degree off. The faces traced round them came out as
// two outside faces, and the pad (wound once) was lost.
TEST(WellFormed, OutlineModeKeepsAPadJoinedByAStretchRunThereAndBack) {
  POLYGROUP_LIST list;
  std::string error;
  ASSERT_TRUE(read_polygon_text(
      "outline\nA 689331 726603 9311 ccw 698088 729765\nA 689331 726603 9311 ccw 689331 735914\n"
      "A 689331 726603 9311 ccw 680020 726603\nP 686185 717840\nA 704178 708220 2501 cw 705078 710553\n"
      "P 705946 709988\nP 722784 693150\nA 943982 690566 2500 cw 943983 693066\nP 946297 691511\n"
      "A 956080 660922 2500 cw 958395 661867\nP 958580 660922\nP 958580 648365\nP 1008698 648365\n"
      "P 1008698 682748\nA 989358 685345 2500 cw 989345 682845\nP 988805 682907\n"
      "A 956272 692853 2500 cw 955719 690415\nP 954504 691085\nP 952439 693150\n"
      "A 723820 695650 2500 cw 723820 693150\nP 722052 693882\nA 707689 711781 2500 cw 705921 710013\n"
      "P 705356 710883\n",
      list, error))
      << error;
  // The pad with the neck up to where the corners meet, and the far end.
  const double pad = 367687433, far_end = 2034337990;
  EXPECT_TRUE(list.make_well_formed(false, false, true));
  EXPECT_FALSE(any_crossing(list));
  EXPECT_TRUE(list.contains_point(689331, 726603));
  EXPECT_TRUE(list.contains_point(980000, 665000));
  EXPECT_NEAR(list_area(list), pad + far_end, 1e6);
}

TEST(WellFormed, OverlappingHolesMergeIntoOne) {
  POLYGROUP_LIST list;
  list.first = shapes::group(shapes::rect(0, 0, 1000, 1000),
                             {shapes::rect(200, 200, 600, 600, true), shapes::rect(400, 400, 800, 800, true)});
  EXPECT_TRUE(list.make_well_formed(true, false, false));
  ASSERT_EQ(list.count(), 1);
  const lPOLY* outer = list.first->polygons;
  ASSERT_NE(outer->next, nullptr);
  EXPECT_EQ(outer->next->next, nullptr);
  EXPECT_NEAR(list.first->area(), 1000000.0 - (160000 + 160000 - 40000), 1.0);
}

TEST(WellFormed, UnchangedGroupsAnswerFalse) {
  POLYGROUP_LIST empty;
  EXPECT_FALSE(empty.make_well_formed(true, false, false));
  POLYGROUP_LIST list;
  list.first = new lPOLYGROUP(shapes::rect(0, 0, 1000, 1000, true));
  list.first->polygons->simplify(2, 1);
  // Reorienting the clockwise square is no repair.
  EXPECT_FALSE(list.make_well_formed(true, false, false));
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.first->polygons->get_orientation(), 0);
}

TEST(WellFormed, SliversAmongThePiecesAreDropped) {
  lPOLYGROUP two_edges(shapes::from_points({{0, 0}, {1000, 0}}));
  EXPECT_TRUE(is_discardable_piece(two_edges));
  // An arc and its chord whose midpoint lies 3 from the circle.
  std::unique_ptr<lPOLY> flat(shapes::from_words({NO_POINT, 0, -1664, 1668, 1, -100, 1, 100, 1}));
  EXPECT_TRUE(is_sliver(*flat));
  std::unique_ptr<lPOLY> bulge(shapes::from_words({NO_POINT, 0, 0, 100, 1, -100, 0, 100, 0}));
  EXPECT_FALSE(is_sliver(*bulge));
  lPOLYGROUP far(shapes::rect(0, 0, 10, 10));
  far.polygons->box.xmax = INT32_MAX;
  EXPECT_TRUE(is_discardable_piece(far));
}

TEST(WellFormed, NoisyOutlinesKeepTheirEvenOddArea) {
  std::mt19937 rng(20261214);
  int worst_case = -1;
  double worst = 0;
  for (int n = 0; n < 10000; ++n) {
    std::vector<lPOINT> pts;
    const int k = 4 + static_cast<int>(rng() % 7);
    if (n % 2 == 0) {
      // A noisy circle: crossings only where the noise folds it.
      for (int i = 0; i < k; ++i) {
        const double a = 2 * M_PI * i / k, r = 200 + static_cast<double>(rng() % 600);
        pts.emplace_back(static_cast<int32_t>(std::lround(1000 + r * std::cos(a))),
                         static_cast<int32_t>(std::lround(1000 + r * std::sin(a))));
      }
    } else {
      // Points in any order: crossings everywhere, often on a coarse grid so that edges overlap.
      const int32_t g = n % 4 == 1 ? 100 : 1;
      for (int i = 0; i < k; ++i)
        pts.emplace_back(g * static_cast<int32_t>(rng() % (2000 / g)), g * static_cast<int32_t>(rng() % (2000 / g)));
    }
    POLYGROUP_LIST list;
    list.first = new lPOLYGROUP(shapes::from_points(pts));
    list.make_well_formed(true, false, false);
    ASSERT_FALSE(any_crossing(list)) << "case " << n;
    if (n % 50 == 0) {
      ASSERT_EQ(sampled_mismatches(pts, list, false, 40), 0) << "case " << n;
    }
    const double want = even_odd_area(pts), got = list_area(list);
    // Each crossing rounded to the grid and each blunted corner moves the boundary by about a unit.
    const double err = std::fabs(got - want) / (perimeter(pts) + 1);
    if (err > worst) worst = err, worst_case = n;
  }
  EXPECT_LT(worst, 3.0) << "case " << worst_case;
}

TEST(WellFormed, NoisyOutlinesKeepTheirNonZeroRegionInOutlineMode) {
  std::mt19937 rng(77);
  for (int n = 0; n < 200; ++n) {
    std::vector<lPOINT> pts;
    const int k = 4 + static_cast<int>(rng() % 6);
    for (int i = 0; i < k; ++i)
      pts.emplace_back(static_cast<int32_t>(rng() % 2000), static_cast<int32_t>(rng() % 2000));
    POLYGROUP_LIST list;
    list.first = new lPOLYGROUP(shapes::from_points(pts));
    list.make_well_formed(true, false, true);
    ASSERT_FALSE(any_crossing(list)) << "case " << n;
    ASSERT_EQ(sampled_mismatches(pts, list, true, 40), 0) << "case " << n;
  }
}

// Outlines that run along parts of themselves again and again (merged before they are split) keep
// their even-odd region, and in outline mode their non-zero one.
TEST(WellFormed, OutlinesRunningAlongThemselvesKeepTheirRegion) {
  std::mt19937 rng(6013);
  for (int n = 0; n < 300; ++n) {
    const std::vector<lPOINT> pts = shapes::retraced_outline(rng);
    for (const bool outline_mode : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (outline_mode ? " outline mode" : " even-odd"));
      POLYGROUP_LIST list;
      list.first = new lPOLYGROUP(shapes::from_points(pts));
      list.make_well_formed(true, false, outline_mode);
      // Under the non-zero rule an outline and a hole may still touch where the region pinches.
      if (!outline_mode) {
        ASSERT_FALSE(any_crossing(list));
      }
      ASSERT_EQ(sampled_mismatches(pts, list, outline_mode, 23), 0);
      if (!outline_mode) {
        EXPECT_NEAR(list_area(list), even_odd_area(pts), 3.0 * (perimeter(pts) + 1));
      }
    }
  }
}

namespace {

// Circles about the origin, each counter-clockwise once round from one of the starting points in
// turn (split at the axes), with a chord on to the next circle's start.
std::vector<int32_t> coincident_circles(int32_t r, int circles, const std::vector<lPOINT>& starts) {
  std::vector<int32_t> words;
  for (int c = 0; c < circles; ++c) {
    const lPOINT s = starts[static_cast<size_t>(c) % starts.size()];
    const double a = std::atan2(s.y, s.x);
    words.insert(words.end(), {NO_POINT, 0, 0, r, 3, s.x, s.y});
    const int quarter = static_cast<int>(std::floor(a / (M_PI / 2)));
    for (int k = 1; k <= 4; ++k) {
      const double b = (quarter + k) * M_PI / 2;
      const lPOINT q{static_cast<int32_t>(std::lround(r * std::cos(b))),
                     static_cast<int32_t>(std::lround(r * std::sin(b)))};
      if (q != s) words.insert(words.end(), {NO_POINT, 0, 0, r, 3, q.x, q.y});
    }
    words.insert(words.end(), {s.x, s.y});
  }
  return words;
}

bool inside_result(const POLYGROUP_LIST& list, double x, double y) {
  for (const lPOLYGROUP* g = list.first; g; g = g->next) {
    bool in = shapes::even_odd(shapes::flatten(*g->polygons), x, y);
    for (const lPOLY* h = g->polygons->next; in && h; h = h->next) in = !shapes::even_odd(shapes::flatten(*h), x, y);
    if (in) return true;
  }
  return false;
}

}  // namespace

// The hostile region: a thousand coincident circles starting at a few points of the circle,
// joined by chords. Its even-odd region is the circle, the chords' polygon, both or neither, by the
// counts of circles and of rounds of chords; the repair keeps it, point by point and by area.
TEST(WellFormed, ThousandsOfCoincidentCirclesKeepTheirRegion) {
  const int32_t r = 1000000;
  const struct { int circles, corners; } cases[] = {{999, 3}, {1001, 7}, {1002, 6}, {1000, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.circles) + " circles from " + std::to_string(c.corners) + " points");
    std::vector<lPOINT> starts;
    for (int k = 0; k < c.corners; ++k) {
      const double a = 2 * M_PI * k / c.corners + 0.3;
      starts.emplace_back(static_cast<int32_t>(std::lround(r * std::cos(a))),
                          static_cast<int32_t>(std::lround(r * std::sin(a))));
    }
    const bool circle_odd = c.circles % 2 == 1, chords_odd = (c.circles / c.corners) % 2 == 1;
    POLYGROUP_LIST list;
    list.first = new lPOLYGROUP(shapes::from_words(coincident_circles(r, c.circles, starts)));
    list.make_well_formed(true, false, false);
    EXPECT_FALSE(any_crossing(list));
    double polygon = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
      const lPOINT& a = starts[k];
      const lPOINT& b = starts[(k + 1) % starts.size()];
      polygon += (static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y) / 2;
    }
    const double circle = M_PI * r * r;
    const double want = (circle_odd ? circle : 0) + (chords_odd ? (circle_odd ? -polygon : polygon) : 0);
    EXPECT_NEAR(list_area(list), want, 1e-4 * circle);
    int wrong = 0;
    for (double y = -r + 7001.5; y < r; y += 40013)
      for (double x = -r + 3001.5; x < r; x += 40013) {
        const double d = std::hypot(x, y);
        if (std::fabs(d - r) < 50 || shapes::distance_to_ring(starts, x, y) < 50) continue;
        const bool in_circle = d < r, in_polygon = shapes::winding(starts, x, y) != 0;
        const bool want_in = (circle_odd && in_circle) != (chords_odd && in_polygon);
        wrong += inside_result(list, x, y) != want_in;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// An outline whose edges cross about every other edge makes crossings by the square of its size:
// beyond the bounds its repair is refused (as a std::bad_alloc to the memory guards, saying which
// bound it met), at once and without a leak.
TEST(WellFormed, OutlinesCrossingThemselvesEverywhereAreRefused) {
  const int n = 2001;
  std::vector<lPOINT> star;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * ((static_cast<int64_t>(k) * 1000) % n) / n;
    star.emplace_back(static_cast<int32_t>(std::lround(1e6 * std::cos(a))),
                      static_cast<int32_t>(std::lround(1e6 * std::sin(a))));
  }
  const long before = live_allocations;
  {
    POLYGROUP_LIST list;
    list.first = new lPOLYGROUP(shapes::from_points(star));
    try {
      list.make_well_formed(true, false, false);
      ADD_FAILURE() << "repaired";
    } catch (const WORK_BOUND_EXCEPTION& e) {
      EXPECT_NE(e.text.find("The outline is too complex to repair: its 2001 edges "), std::string::npos) << e.text;
    }
  }
  reset_leftover_states();
  EXPECT_EQ(live_allocations, before);
}

namespace {
// Answers the n-th poll with a cancel (0: never), counting the polls.
class CANCEL_AT : public platform::CANCEL_PORT {
 public:
  explicit CANCEL_AT(int n) : n_(n) {}
  bool escape_pressed() override { return ++polls == n_; }
  void request_cancel() override {}
  int polls = 0;

 private:
  int n_;
};
}  // namespace

TEST(WellFormed, CancelStopsARepairAnywhereAndFreesItsWork) {
  std::mt19937 rng(5);
  std::vector<lPOINT> pts;
  for (int i = 0; i < 60; ++i)
    pts.emplace_back(static_cast<int32_t>(rng() % 100000), static_cast<int32_t>(rng() % 100000));
  auto run = [&](int cancel_at) {
    CANCEL_AT port(cancel_at);
    platform::CANCEL_PORT* old = platform::set_cancel_port(&port);
    POLYGROUP_LIST list;
    const long outside = live_allocations;
    list.first = new lPOLYGROUP(shapes::from_points(pts));
    EXPECT_GT(live_allocations, outside);  // the counter sees this binary's allocations
    bool cancelled = false;
    try {
      list.make_well_formed(true, false, false);
    } catch (const USER_CANCEL_EXCEPTION&) {
      cancelled = true;
    }
    platform::set_cancel_port(old);
    EXPECT_EQ(cancelled, cancel_at > 0 && cancel_at <= port.polls) << "cancel at poll " << cancel_at;
    return port.polls;
  };
  // A repair of this knot polls between its pieces, many times over.
  const int polls = run(0);
  ASSERT_GT(polls, 100);
  for (const int at : {1, 2, polls / 3, polls / 2, polls - 1, polls}) {
    reset_leftover_states();
    const long before = live_allocations;
    run(at);
    reset_leftover_states();
    EXPECT_EQ(live_allocations, before) << "cancel at poll " << at;
  }
}
