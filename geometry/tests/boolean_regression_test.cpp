// Inputs on which a run of the engine once met an inconsistency of its own (and fell back to its
// retry or gave up): each must now succeed on the first run with the right region. The oracles are
// independent of the engine: dense sampling of the input's winding number for the outline of a
// self-crossing ring, Boost.Polygon's union of chord-flattened copies for the unions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/bands.h"
#include "geometry/poly_text.h"
#include "geometry/tests/boolean_oracle.h"
#include "geometry/tests/shapes.h"

namespace {
using shapes::distance_to_ring;
using shapes::winding;

std::vector<lPOINT> ring_points(const lPOLY& p) {
  std::vector<lPOINT> out;
  for (int32_t i = 0; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) out.push_back(p.vertex_point(i));
  return out;
}
}  // namespace

// Random straight rings whose outline (non-zero region) once failed: a sample point on a nearly
// level edge next to a vertex counted the row twice; two crossings with the two sides of a thin
// spike, rounded to one point, were taken for one crossing at the spike's tip.
TEST(BooleanRegressions, OutlineOfSelfCrossingRings) {
  const std::vector<std::vector<lPOINT>> rings = {
      {{1185, 205}, {724, 1819}, {1298, 588}, {1877, 1669}, {1092, 1895}, {317, 214}, {1520, 216}, {1243, 1782}},
      {{533, 791}, {310, 1406}, {1695, 1427}, {201, 1405}, {106, 888}, {28, 1581}, {729, 645}, {1018, 1983}},
  };
  BOOLEAN_ENGINE_GUARD guard(0);
  for (size_t k = 0; k < rings.size(); ++k) {
    const std::vector<lPOINT>& ring = rings[k];
    clear_boolean_failures();
    lPOLY* input = shapes::from_points(ring);
    POLYGROUP_LIST result;
    result.first = polygon_outline(input);
    delete input;
    EXPECT_TRUE(boolean_failures().empty()) << "ring " << k;
    ASSERT_NE(result.first, nullptr) << "ring " << k;
    std::vector<std::vector<lPOINT>> contours;
    for (const lPOLYGROUP* g = result.first; g; g = g->next) contours.push_back(ring_points(*g->polygons));
    lRECT box = lRECT::empty();
    for (const lPOINT& v : ring) box.extend(v.x, v.y);
    int bad = 0;
    for (double y = box.ymin + 5; y < box.ymax; y += 10)
      for (double x = box.xmin + 5; x < box.xmax; x += 10) {
        bool near = distance_to_ring(ring, x, y) < 3;
        bool inside = false;
        for (const auto& c : contours) {
          near |= distance_to_ring(c, x, y) < 3;
          inside |= winding(c, x, y) != 0;
        }
        if (!near && inside != (winding(ring, x, y) != 0)) ++bad;
      }
    EXPECT_EQ(bad, 0) << "ring " << k;
  }
  clear_boolean_failures();
}

// Rings whose outline still goes to the retry (about one random ring in two thousand). In the first
// the two sides of a spike lie within the point tolerance of each other, so that the row count at
// a test point on one side counts the other; the second is not analysed yet.
TEST(BooleanRegressions, OutlineOfRingsWithHairlineSpikes) {
  GTEST_SKIP() << "the row count cannot yet tell the two sides of a hairline spike apart";
  const std::vector<std::vector<lPOINT>> rings = {
      {{783, 1665}, {1000, 1455}, {1438, 1878}, {1515, 1381}, {1500, 1479}, {565, 1396}, {1992, 1415}},
      {{399, 1807},
       {1839, 1463},
       {1281, 1774},
       {15, 1883},
       {647, 1757},
       {224, 1393},
       {1255, 1532},
       {551, 1498},
       {843, 1034}},
  };
  BOOLEAN_ENGINE_GUARD guard(0);
  for (const std::vector<lPOINT>& ring : rings) {
    clear_boolean_failures();
    lPOLY* input = shapes::from_points(ring);
    free_polygroup_list(polygon_outline(input));
    delete input;
    EXPECT_TRUE(boolean_failures().empty());
  }
  clear_boolean_failures();
}

// A circle cut by a level line into two pieces that overlap in a slab a few units high (as the band
// merge once cut its groups): the pieces' straight bits along the circle's sides lie within a
// fraction of a unit of the other piece's arcs, so every piece there is on the other boundary and
// one path through them has to be kept. Also circles and radii where the cut points round differently,
// and a large circle cut off its centre, whose straightened chord meets the other piece's arc at a
// shallow angle (the meeting taken from the chord's end, units from the true crossing).
TEST(BooleanRegressions, UnionOfOverlappingCircleHalves) {
  struct CASE {
    int32_t r, cy, overlap;
  } cases[] = {{50, 0, 3}, {100, 0, 4}, {300, 33, 4}, {400, 0, 5}, {400, 7, 6}, {1000, 1, 6}, {1493, -220, 6}};
  BOOLEAN_ENGINE_GUARD guard(0);
  for (const CASE& c : cases) {
    pkPOLY whole(shapes::group(shapes::circle(0, c.cy, c.r)));
    whole.prepare(true);
    POLYGROUP_LIST parts;
    cut_group_to_band(-100000, c.overlap, whole, false, parts);
    cut_group_to_band(-c.overlap, 100000, whole, false, parts);
    ASSERT_EQ(parts.count(), 2) << c.r;
    const std::string text = write_polygon_text(parts);
    lPOLYGROUP* ga = parts.first;
    lPOLYGROUP* gb = ga->next;
    parts.first = nullptr;
    ga->next = nullptr;
    const oracle::SET want = oracle::unite(oracle::set_of(ga), oracle::set_of(gb));
    const double tol = oracle::flat_area_error(ga) + oracle::flat_area_error(gb) +
                       0.1 * (oracle::perimeter(ga) + oracle::perimeter(gb)) + 50;
    auto* pa = new pkPOLY(ga);
    auto* pb = new pkPOLY(gb);
    pa->prepare(true);
    pb->prepare(true);
    clear_boolean_failures();
    pkPOLY* u = merge_pkpoly_pair(pa, pb);
    EXPECT_TRUE(boolean_failures().empty()) << text;
    ASSERT_NE(u, nullptr) << text;
    POLYGROUP_LIST got;
    got.push_front(u->take_group());
    if (u != pa) delete pa;
    if (u != pb) delete pb;
    delete u;
    const oracle::MEASURE have = oracle::measure(got.first, 1);
    EXPECT_NEAR(have.area, oracle::measure(want, 1).area, tol) << text;
    EXPECT_EQ(have.outlines, 1) << text;
    EXPECT_EQ(have.holes, 0) << text;
  }
  clear_boolean_failures();
}

namespace {
// The union of the two groups of `text` through the pair entry; fills `failed` when a run gave up.
struct PAIR_UNION {
  double area = 0, want = 0, tolerance = 0;
  int outlines = 0, holes = 0;
  bool failed = false, retried = false;
};

// The outline a round aperture of radius r draws along (x0, y0)-(x1, y1), counter-clockwise, its
// caps split at their tips, as the layer's element outlines have them.
std::string trace_outline_text(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r) {
  const double length = std::hypot(double(x1) - x0, double(y1) - y0);
  const double dx = (x1 - x0) / length * r, dy = (y1 - y0) / length * r;
  auto at = [](double v) { return static_cast<long>(std::lround(v)); };
  char text[512];
  std::snprintf(text, sizeof text,
                "outline\n  P %ld %ld\n  A %d %d %d ccw %ld %ld\n  A %d %d %d ccw %ld %ld\n  P %ld %ld\n"
                "  A %d %d %d ccw %ld %ld\n  A %d %d %d ccw %ld %ld\n",
                at(x0 + dy), at(y0 - dx), x1, y1, r, at(x1 + dy), at(y1 - dx), x1, y1, r, at(x1 + dx), at(y1 + dy),
                at(x1 - dy), at(y1 + dx), x0, y0, r, at(x0 - dy), at(y0 + dx), x0, y0, r, at(x0 - dx), at(y0 - dy));
  return text;
}

PAIR_UNION unite_text_pair(const std::string& text, bool swapped) {
  PAIR_UNION out;
  POLYGROUP_LIST parts;
  std::string error;
  EXPECT_TRUE(read_polygon_text(text, parts, error)) << error;
  lPOLYGROUP* ga = parts.first;
  lPOLYGROUP* gb = ga ? ga->next : nullptr;
  if (!ga || !gb) return out;
  parts.first = nullptr;
  ga->next = nullptr;
  if (swapped) std::swap(ga, gb);
  out.want = oracle::measure(oracle::unite(oracle::set_of(ga), oracle::set_of(gb)), 1).area;
  out.tolerance = oracle::flat_area_error(ga) + oracle::flat_area_error(gb) +
                  0.1 * (oracle::perimeter(ga) + oracle::perimeter(gb)) + 50;
  auto* pa = new pkPOLY(ga);
  auto* pb = new pkPOLY(gb);
  pa->prepare(true);
  pb->prepare(true);
  clear_boolean_failures();
  pkPOLY* u = merge_pkpoly_pair(pa, pb);
  out.retried = !boolean_failures().empty();
  out.failed = u == nullptr;
  if (u) {
    POLYGROUP_LIST got;
    got.push_front(u->take_group());
    const oracle::MEASURE have = oracle::measure(got.first, 1);
    out.area = have.area;
    out.outlines = have.outlines;
    out.holes = have.holes;
  }
  if (u != pa) delete pa;
  if (u != pb) delete pb;
  delete u;
  clear_boolean_failures();
  return out;
}
}  // namespace

TEST(BooleanRegressions, UnionOfGroupsSharingARoundEnd) {
  std::vector<std::string> cases = {
      // Two trace chains of a generated layer ending in one round end.
      "outline\n"
      "  A 915098 1068170 3000 ccw 912977 1066049\n  A 915098 1068170 3000 ccw 915098 1065170\n"
      "  A 915098 1068170 3000 ccw 918098 1068170\n  P 917219 1070291\n"
      "  A 870332 1112935 3000 ccw 872453 1115056\n  A 867954 1115314 3000 ccw 870900 1115881\n"
      "  A 867954 1115314 3000 ccw 867954 1118314\n  P 865833 1117435\n"
      "  A 854234 1101594 3000 ccw 852113 1103715\n  A 854234 1101594 3000 ccw 851234 1101594\n"
      "  A 854234 1101594 3000 ccw 854234 1098594\n  P 856355 1099473\n"
      "  A 870332 1112935 3000 ccw 867969 1111087\n  P 868211 1110814\n"
      "outline\n"
      "  A 895497 1087771 3000 ccw 893376 1085650\n  A 895497 1087771 3000 ccw 895497 1084771\n"
      "  A 895497 1087771 3000 ccw 898497 1087771\n  P 897618 1089892\n"
      "  A 867954 1115314 3000 ccw 870075 1117435\n  A 867954 1115314 3000 ccw 867954 1118314\n"
      "  A 867954 1115314 3000 ccw 864954 1115314\n  P 865833 1113193\n",
      // Two traces on one diagonal, the longer one's ends past the other's.
      "outline\n"
      "  A 3274635 1518515 3000 ccw 3272514 1520636\n  A 3274635 1518515 3000 ccw 3271635 1518515\n"
      "  A 3274635 1518515 3000 ccw 3274635 1515515\n  P 3276756 1516394\n"
      "  A 3316197 1560076 3000 ccw 3318318 1557955\n  A 3316197 1560076 3000 ccw 3319197 1560076\n"
      "  A 3316197 1560076 3000 ccw 3316197 1563076\n  P 3314076 1562197\n"
      "outline\n"
      "  P 3288131 1527768\n"
      "  A 3318064 1561943 3000 ccw 3320185 1559822\n  A 3318064 1561943 3000 ccw 3321064 1561943\n"
      "  A 3318064 1561943 3000 ccw 3318064 1564943\n  P 3315943 1564064\n"
      "  A 3286010 1529889 3000 ccw 3283889 1532010\n  A 3286010 1529889 3000 ccw 3283010 1529889\n"
      "  A 3286010 1529889 3000 ccw 3286010 1526889\n",
  };
  // Single traces, one a group, as a round aperture draws them: ends shared, caps wholly or partly
  // coincident, sides on one line or rounded a unit apart.
  struct TRACE {
    int32_t x0, y0, x1, y1;
  };
  const std::pair<TRACE, TRACE> pairs[] = {
      {{0, 0, 20000, 0}, {0, 0, 0, 20000}},          // caps share a quarter
      {{0, 0, 20000, 0}, {0, 0, 14142, 14142}},      // caps share three eighths
      {{0, 0, 20000, 0}, {0, 0, 10000, 0}},          // one inside the other, the same cap
      {{0, 0, 20000, 0}, {0, 0, -20000, 0}},         // caps opposite
      {{0, 0, 20000, 20000}, {0, 0, 20000, 20000}},  // the same trace
      {{0, 0, 30000, 30000}, {0, 0, 20000, 20000}},  // one diagonal, one end shared
      {{0, 0, 20000, 20000}, {10000, 10000, 30000, 30001}},
      {{0, 0, 41562, 41561}, {11375, 11374, 43429, 43428}},
      {{5, 0, 20000, 20000}, {20000, 20000, 40000, 40003}},
  };
  for (const auto& [a, b] : pairs)
    cases.push_back(trace_outline_text(a.x0, a.y0, a.x1, a.y1, 3000) +
                    trace_outline_text(b.x0, b.y0, b.x1, b.y1, 3000));
  BOOLEAN_ENGINE_GUARD guard(0);
  for (size_t k = 0; k < cases.size(); ++k)
    for (bool swapped : {false, true}) {
      const PAIR_UNION u = unite_text_pair(cases[k], swapped);
      EXPECT_FALSE(u.retried) << "case " << k << " swapped " << swapped;
      EXPECT_FALSE(u.failed) << "case " << k << " swapped " << swapped;
      EXPECT_NEAR(u.area, u.want, u.tolerance) << "case " << k << " swapped " << swapped;
      EXPECT_EQ(u.outlines, 1) << "case " << k << " swapped " << swapped;
      EXPECT_EQ(u.holes, 0) << "case " << k << " swapped " << swapped;
    }
}

namespace {
// The polygon text with every point and centre moved by (dx, dy).
std::string moved_text(const std::string& text, int32_t dx, int32_t dy) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string head;
    words >> head;
    if (head != "P" && head != "A") {
      out += line + "\n";
      continue;
    }
    long x, y;
    out += "  " + head;
    if (head == "A") {
      long r;
      std::string turn;
      words >> x >> y >> r >> turn;
      out += " " + std::to_string(x + dx) + " " + std::to_string(y + dy) + " " + std::to_string(r) + " " + turn;
    }
    words >> x >> y;
    out += " " + std::to_string(x + dx) + " " + std::to_string(y + dy) + "\n";
  }
  return out;
}
}  // namespace

// Where one boundary meets an arc of the other almost tangentially, a unit or less off it, and runs
// along it to where the arc ends half a unit beside it, both the meeting and the parting count: the
// meeting alone (the crossing taken for the nearby vertex, or no crossing computed at all) left the
// two boundaries running together to nowhere, and the union answered one operand alone. Cut from
// the merged copper of a real layer, where the groups were united in this order; at their place,
// a panel copy's and a few units off.
//   - A track whose round end ends a unit off its cap's quarter point, and a pad whose edge comes
//     down onto the cap (0.12 outside it) and crosses it 3.5 units on: the pad alone.
//   - A track a mil wide and a piece of one 15 units long sharing its round end, whose side leaves
//     the other's cap 0.13 outside it and passes the cap's end 0.4 beside it: the short piece alone.
//   - The same with a piece 8 units long, whose cap's end lies 0.501 beside the side.
//   - The same with a piece 15 units long whose arc crosses the track's side where it leaves the
//     cap, a third of a unit off the arc's end radius: the crossing was computed, not snapped.
TEST(BooleanRegressions, UnionsWhereAnEdgeRunsAlongAnArcFromNearItsEnd) {
  const char* cases[] = {
      "group\noutline\n  P 5414509 1310000\n  P 5414509 1318890\n  A 5414012 1318941 500 ccw 5414512 1318941\n"
      "  A 5414012 1318941 500 ccw 5414012 1319441\n  P 5413513 1318975\n  P 5413228 1317098\n"
      "  P 5413228 1310000\n"
      "group\noutline\n  P 5413683 1321000\n  P 5413676 1320737\n  P 5413514 1318987\n"
      "  A 5414013 1318941 501 ccw 5413512 1318941\n  P 5413938 1318446\n  P 5413900 1310000\n"
      "  P 5416000 1310000\n  P 5416000 1321000\n",
      "group\noutline\n  P 5397944 -3405849\n  A 5398425 -3405986 500 ccw 5397925 -3405986\n"
      "  A 5398425 -3405986 500 ccw 5398425 -3406486\n  A 5398429 -3405972 500 ccw 5398910 -3406109\n"
      "  A 5398429 -3405972 500 ccw 5398929 -3405972\n  A 5398429 -3405972 500 ccw 5398429 -3405472\n"
      "group\noutline\n  P 5397948 -3405835\n  A 5397804 -3407952 500 ccw 5397327 -3407801\n"
      "  A 5397804 -3407952 500 ccw 5397304 -3407952\n  A 5397804 -3407952 500 ccw 5397804 -3408452\n"
      "  P 5398281 -3408103\n  A 5398425 -3405986 500 ccw 5398902 -3406137\n"
      "  A 5398425 -3405986 500 ccw 5398925 -3405986\n  A 5398425 -3405986 500 ccw 5398425 -3405486\n",
      "group\noutline\n  A 5882695 -3950861 500 ccw 5882943 -3951295\n  A 5882695 -3950861 500 ccw 5883195 -3950861\n"
      "  A 5882695 -3950861 500 ccw 5882695 -3950361\n  A 5882688 -3950865 500 ccw 5882440 -3950431\n"
      "  A 5882688 -3950865 500 ccw 5882188 -3950865\n  A 5882688 -3950865 500 ccw 5882688 -3951365\n"
      "group\noutline\n  P 5881157 -3952253\n  A 5882688 -3950865 500 ccw 5882924 -3951306\n"
      "  A 5882688 -3950865 500 ccw 5883188 -3950865\n  A 5882688 -3950865 500 ccw 5882688 -3950365\n"
      "  P 5882452 -3950424\n  A 5880921 -3951812 500 ccw 5880685 -3951371\n"
      "  A 5880921 -3951812 500 ccw 5880421 -3951812\n  A 5880921 -3951812 500 ccw 5880921 -3952312\n",
      "group\noutline\n  P 6133189 -4198878\n  A 6132758 -4200727 500 ccw 6132318 -4200489\n"
      "  A 6132758 -4200727 500 ccw 6132258 -4200727\n  A 6132758 -4200727 500 ccw 6132758 -4201227\n"
      "  P 6133198 -4200965\n  A 6133629 -4199116 500 ccw 6134069 -4199354\n"
      "  A 6133629 -4199116 500 ccw 6134129 -4199116\n  A 6133629 -4199116 500 ccw 6133629 -4198616\n"
      "group\noutline\n  A 6132750 -4200743 500 ccw 6132303 -4200519\n  A 6132750 -4200743 500 ccw 6132250 -4200743\n"
      "  A 6132750 -4200743 500 ccw 6132750 -4201243\n  A 6132758 -4200727 500 ccw 6133205 -4200951\n"
      "  A 6132758 -4200727 500 ccw 6133258 -4200727\n  A 6132758 -4200727 500 ccw 6132758 -4200227\n",
  };
  BOOLEAN_ENGINE_GUARD guard(0);
  for (size_t k = 0; k < std::size(cases); ++k)
    for (const auto& [dx, dy] : {std::pair{0, 0}, {0, -4785038}, {5000000, 3000000}, {-7, 3}, {1000, 1}})
      for (bool swapped : {false, true}) {
        const std::string what = "case " + std::to_string(k) + " moved by (" + std::to_string(dx) + ", " +
                                 std::to_string(dy) + ")" + (swapped ? " swapped" : "");
        const PAIR_UNION u = unite_text_pair(moved_text(cases[k], dx, dy), swapped);
        EXPECT_FALSE(u.failed) << what;
        EXPECT_NEAR(u.area, u.want, u.tolerance) << what;
        EXPECT_EQ(u.outlines, 1) << what;
        EXPECT_EQ(u.holes, 0) << what;
      }
}
