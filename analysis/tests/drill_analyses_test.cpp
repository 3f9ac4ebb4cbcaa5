/*
 * Checks the analyses of drilled holes: collecting them from a layer into groups by tool, finding
 * close pairs and the closest pair, and measuring holes against copper. Collected groups feed the
 * pair searches, which name a hole by its group and index. The searches are compared with a plain
 * loop over all pairs on seeded random layers, and small hand-made cases fix the limits and ties.
 * The copper checks skip collection and build their drill group and polygons directly. Tool sizes
 * and types live in the global nc_tool_table, which must agree with the apertures and groups used.
 */
#include "analysis/drill_analyses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"

namespace {

// Clears the tool table and the step-and-repeat stack after each test, including one that an
// assertion ended early, because both are global and would alter the holes of the next test.
class Holes : public JobTest {
 protected:
  void TearDown() override {
    nc_tool_table.reset();
    insert_sr_stack.clear();
    JobTest::TearDown();
  }
  // Registers a tool twice: its size and type in the tool table, and a D-code whose second_size
  // holds the tool number, which links a pad to its table entry. The return value is the index
  // that add_pad takes, not the D-code itself.
  static uint32_t tool_aperture(int32_t dcode, int tool, uint8_t type, int32_t size) {
    nc_tool_table.size[tool] = static_cast<uint32_t>(size);
    nc_tool_table.type[tool] = type;
    APERTURE_SHAPE s(SHAPE_NC_TOOL, size);
    s.second_size = tool;
    set_dcode_shape(dcode, s);
    return dcode_index(dcode);
  }
  struct HOLE {
    int32_t x, y, size;
  };
  // All holes of the groups in collection order.
  static std::vector<HOLE> flat(const std::vector<HOLE_GROUP>& groups) {
    // Groups split the holes by tool, so the order number is carried along and sorted on to get
    // back the sequence of collection.
    std::vector<std::pair<uint32_t, HOLE>> v;
    for (const HOLE_GROUP& g : groups)
      for (const HOLE_RECORD& h : g.holes) v.push_back({h.order, {h.x, h.y, static_cast<int32_t>(g.size)}});
    // Compares the order numbers alone. HOLE has no ordering of its own, so the default comparison
    // of the pairs would not compile.
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HOLE> out;
    for (auto& [o, h] : v) out.push_back(h);
    return out;
  }
  // A seeded drill layer on layer 3 with three tool sizes.
  static void seeded_drills(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> coord(0, 300000), pick(0, 2);
    // Sizes of 8000, 13000 and 20000 units lie on different sides of the size limits 10000 and
    // 15000 used below.
    const uint32_t aps[3] = {tool_aperture(20, 1, TOOL_PLATED, 8000), tool_aperture(21, 2, TOOL_NON_PLATED, 20000),
                             tool_aperture(22, 3, TOOL_VIA, 13000)};
    // The language does not fix the order of the three draws within one call, so the layout may
    // differ between compilers. Tests on it should compare with a result computed from the
    // collected holes, not with fixed numbers.
    for (int i = 0; i < count; ++i) add_pad(0, 3, 1, aps[pick(rng)], coord(rng), coord(rng));
  }
  using PAIR_KEY = std::tuple<int32_t, int32_t, int32_t, int32_t>;
  // Gives a pair the same key whichever hole comes first: (5, 0) with (1, 2) and the reverse both
  // become {1, 2, 5, 0}. The size is left out, so callers may pass 0 for it.
  static PAIR_KEY key(const HOLE& a, const HOLE& b) {
    return std::min(PAIR_KEY{a.x, a.y, b.x, b.y}, PAIR_KEY{b.x, b.y, a.x, a.y});
  }
};

}  // namespace

// A hole is a pad flashed with a tool aperture; the ordinary round pad is skipped. Groups separate
// plated from non-plated tools even at equal size, and a step-and-repeat pad counts once per copy.
TEST_F(Holes, CollectsToolFlashesByToolSizeAndPlatingWithRepeats) {
  const uint32_t small = tool_aperture(20, 1, TOOL_PLATED, 1000);
  const uint32_t same_size = tool_aperture(21, 2, TOOL_NON_PLATED, 1000);
  const uint32_t large = tool_aperture(22, 3, TOOL_PLATED, 3000);
  add_pad(0, 3, 1, small, 0, 0);
  add_pad(1, 3, 1, large, 50, 50);  // selected holes count too
  add_pad(0, 3, 1, same_size, 10, 10);
  add_pad(0, 3, 1, round_aperture(10, 1000), 90, 90);  // not a tool flash
  // Applies to pads added while it is on the stack: two copies in x, 1000 apart, turn the pad at
  // (7, 7) into holes at (7, 7) and (1007, 7).
  insert_sr_stack.push({2, 1, 1000, 0, 0});
  add_pad(0, 3, 1, large, 7, 7);
  insert_sr_stack.clear();
  std::vector<HOLE_GROUP> groups;
  ASSERT_TRUE(collect_holes(3, groups));
  // The plated and the non-plated tool of one size make two groups.
  ASSERT_EQ(groups.size(), 3u);
  std::multiset<std::tuple<uint32_t, bool, int32_t, int32_t>> got;
  for (const HOLE_GROUP& g : groups)
    for (const HOLE_RECORD& h : g.holes) got.insert({g.size, tool_is_plated(g.tool), h.x, h.y});
  const std::multiset<std::tuple<uint32_t, bool, int32_t, int32_t>> expected = {
      {1000, true, 0, 0}, {1000, false, 10, 10}, {3000, true, 50, 50}, {3000, true, 7, 7}, {3000, true, 1007, 7}};
  EXPECT_EQ(got, expected);
  // Five holes and the five distinct numbers 0 to 4 together show that the order runs across the
  // groups without gaps or repeats.
  std::set<uint32_t> orders;
  for (const HOLE_GROUP& g : groups)
    for (const HOLE_RECORD& h : g.holes) orders.insert(h.order);
  EXPECT_EQ(orders, (std::set<uint32_t>{0, 1, 2, 3, 4}));
  // The vector still holds three groups here, so this also shows that a layer without holes
  // empties the caller's result.
  EXPECT_FALSE(collect_holes(4, groups));
  EXPECT_TRUE(groups.empty());
}

// The expected pairs come from the plain quadratic loop over the same holes. Multisets are
// compared, so a pair reported twice fails just as a missing one does.
TEST_F(Holes, ClosePairsMatchAllPairsOnSeededLayers) {
  for (uint32_t seed : {11u, 12u, 13u}) {
    seeded_drills(seed, 400);
    std::vector<HOLE_GROUP> groups;
    ASSERT_TRUE(collect_holes(3, groups));
    const std::vector<HOLE> all = flat(groups);
    struct CASE {
      uint32_t max_size;
      int32_t spacing;
    };
    // HoleSpacing with small holes only, with two sizes, and IntersectingHoles (every size, spacing 0).
    for (const CASE& c : {CASE{10000, 6000}, CASE{15000, 3000}, CASE{UINT32_MAX, 0}}) {
      std::multiset<PAIR_KEY> expected, got;
      for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
          const HOLE &a = all[i], &b = all[j];
          // A pair counts as soon as one of its holes is below max_size. With a limit of 10000, a
          // hole of 8000 beside one of 20000 is kept, while 13000 beside 20000 is dropped.
          if (uint32_t(a.size) >= c.max_size && uint32_t(b.size) >= c.max_size) continue;
          const double d = std::round(std::hypot(double(a.x) - b.x, double(a.y) - b.y));
          // The centre distance, rounded to whole units, may be at most both radii plus the
          // spacing. Sizes 8000 and 13000 with a spacing of 6000 give 10500 + 6000 = 16500, and a
          // pair at exactly that distance is included.
          if (d <= ((int64_t{a.size} + b.size + 1) >> 1) + c.spacing) expected.insert(key(a, b));
        }
      for_each_close_hole_pairs(groups, c.max_size, c.spacing, [&](const std::vector<HOLE_PAIR>& pairs) {
        for (const HOLE_PAIR& p : pairs) {
          const HOLE_RECORD &a = groups[p.a.group].holes[p.a.index], &b = groups[p.b.group].holes[p.b.index];
          // The first hole of a reported pair is one that is below the limit, whichever of the two
          // was collected first.
          EXPECT_LT(groups[p.a.group].size, c.max_size);
          got.insert(key({a.x, a.y, 0}, {b.x, b.y, 0}));
        }
        return true;
      });
      EXPECT_EQ(got, expected) << "seed " << seed << " max " << c.max_size;
      // Guards against a pass in which both sides are empty and nothing was compared.
      EXPECT_FALSE(expected.empty());
    }
    // Without this, the holes of the next seed would be added to those already on layer 3.
    clear_database(true, false);
  }
}

// The radii are 500 and 2500, so centres 3500 apart leave a gap of 500: inside a spacing of 600,
// outside one of 400. The reported distance is between the centres, not the edges.
TEST_F(Holes, SmallAndLargeHoleListedOnceWhicheverCameFirst) {
  for (bool small_first : {true, false}) {
    const uint32_t small = tool_aperture(20, 1, TOOL_PLATED, 1000);
    const uint32_t large = tool_aperture(21, 2, TOOL_PLATED, 5000);
    if (small_first) add_pad(0, 3, 1, small, 0, 0);
    add_pad(0, 3, 1, large, 3500, 0);  // edges 500 apart
    if (!small_first) add_pad(0, 3, 1, small, 0, 0);
    std::vector<HOLE_GROUP> groups;
    ASSERT_TRUE(collect_holes(3, groups));
    int lines = 0;
    for_each_close_hole_pairs(groups, 2000, 600, [&](const std::vector<HOLE_PAIR>& pairs) {
      for (const HOLE_PAIR& p : pairs) {
        EXPECT_EQ(groups[p.a.group].size, 1000u);  // the small hole leads its line
        EXPECT_EQ(p.distance, 3500u);
      }
      lines += static_cast<int>(pairs.size());
      return true;
    });
    EXPECT_EQ(lines, 1) << small_first;
    // 0.0005 apart is beyond a spacing of 0.0004.
    for_each_close_hole_pairs(groups, 2000, 400, [](const std::vector<HOLE_PAIR>&) {
      ADD_FAILURE();
      return false;
    });
    clear_database(true, false);
  }
}

// Compares the squared distance and not the holes themselves, since several pairs may share the
// minimum. The products need 64 bits: a difference of 300000 squares to 90000000000.
TEST_F(Holes, ClosestPairMatchesAllPairs) {
  seeded_drills(21, 3000);
  std::vector<HOLE_GROUP> groups;
  ASSERT_TRUE(collect_holes(3, groups));
  const std::vector<HOLE> all = flat(groups);
  int64_t best = INT64_MAX;
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) {
      const int64_t dx = all[i].x - all[j].x, dy = all[i].y - all[j].y;
      best = std::min(best, dx * dx + dy * dy);
    }
  HOLE_REF first, second;
  ASSERT_TRUE(closest_hole_pair(groups, first, second));
  const HOLE_RECORD &a = groups[first.group].holes[first.index], &b = groups[second.group].holes[second.index];
  EXPECT_EQ((int64_t{a.x} - b.x) * (a.x - b.x) + (int64_t{a.y} - b.y) * (a.y - b.y), best);
  // Of the two holes returned, the one collected earlier comes first.
  EXPECT_LT(a.order, b.order);
}

// Four holes spaced 5000 apart make three equally close neighbouring pairs; the holes numbered 0
// and 1 must win. A single hole gives no pair and returns false.
TEST_F(Holes, ClosestPairNeedsTwoHolesAndBreaksTiesByCollectionOrder) {
  const uint32_t ap = tool_aperture(20, 1, TOOL_PLATED, 1000);
  std::vector<HOLE_GROUP> groups;
  HOLE_REF first, second;
  add_pad(0, 3, 1, ap, 0, 0);
  ASSERT_TRUE(collect_holes(3, groups));
  EXPECT_FALSE(closest_hole_pair(groups, first, second));
  add_pad(0, 3, 1, ap, 5000, 0);
  add_pad(0, 3, 1, ap, 10000, 0);
  add_pad(0, 3, 1, ap, 15000, 0);
  ASSERT_TRUE(collect_holes(3, groups));
  ASSERT_TRUE(closest_hole_pair(groups, first, second));
  EXPECT_EQ(groups[first.group].holes[first.index].order, 0u);
  EXPECT_EQ(groups[second.group].holes[second.index].order, 1u);
}

namespace {

// A drill group of one tool with holes at the points, for the copper checks.
HOLE_GROUP drill_group(int tool, uint8_t type, uint32_t size, std::vector<lPOINT> centres) {
  // The group carries just the tool number, so the tool's type has to be in the table before the
  // check can tell a plated hole from a non-plated one.
  nc_tool_table.size[tool] = size;
  nc_tool_table.type[tool] = type;
  HOLE_GROUP g{{}, static_cast<uint32_t>(tool), size};
  for (const lPOINT& c : centres) g.holes.push_back({{}, c.x, c.y, static_cast<uint32_t>(g.holes.size())});
  return g;
}

lPOLYGROUP* disc(int32_t x, int32_t y, int32_t diameter) { return make_polygroup(new lPOLY(x, y, diameter)); }

// Runs the check for one drill group against a temporary layer set and returns the violations in
// the order the callback received them.
std::vector<DRILL_VIOLATION> regions(std::vector<lPOLYGROUP*> copper, const HOLE_GROUP& group, DRILL_LIMITS limits) {
  LAYER_POLY_SET set(1, true);
  for (lPOLYGROUP* g : copper) set.add_group(g);
  std::vector<DRILL_VIOLATION> out;
  check_drill_regions(set, {group}, limits, [&](const DRILL_VIOLATION& v) { out.push_back(v); });
  return out;
}

}  // namespace

// Each case places a hole of 40 mil at the origin, so its edge is 20 mil out and a pad of 50 mil
// leaves a ring of 5 mil. In the limits, the first value bounds the copper distance reported, the
// second the ring, the third the void clearance, and the flag marks a plane.
TEST_F(Holes, CopperChecksFindRingsClearancesAndVoids) {
  const int32_t mil = 1000;
  struct CASE {
    const char* name;
    // A function and not a finished list, so that the polygons are built when the case runs and
    // handed straight to its own layer set.
    std::function<std::vector<lPOLYGROUP*>()> copper;
    uint8_t tool_type;
    DRILL_LIMITS limits;
    int kind;  // -1: nothing
    uint32_t distance;
    bool segment;
  };
  auto pad = [&] { return std::vector<lPOLYGROUP*>{disc(0, 0, 50 * mil)}; };
  // The box starts at the hole's edge of 20 mil plus the gap. The inner lambda copies the gap
  // because it is called after trace_at has returned.
  auto trace_at = [&](int32_t gap) {
    return [=] { return std::vector<lPOLYGROUP*>{box_group(20 * mil + gap, -5 * mil, 80 * mil, 5 * mil)}; };
  };
  // The clearance around a centred hole is half of what the void exceeds 40 mil by: 800 extra
  // gives 400 units, below the void limit of 500, and 1400 gives 700, above 500 but below the
  // metric 1270. A void of 30 mil centred at x = 10 mil reaches from -5 to 25 and so overlaps the
  // hole.
  auto plane_with_void = [&](int32_t void_diameter, int32_t void_x = 0) {
    return [=] {
      lPOLYGROUP* plane = box_group(-200 * mil, -200 * mil, 200 * mil, 200 * mil);
      lPOLY* hole = new lPOLY(void_x, 0, void_diameter);
      plane->add_hole(hole);
      return std::vector<lPOLYGROUP*>{plane};
    };
  };
  // The limits are strict: a ring of exactly 5 mil passes a limit of 5 mil. A pad shifted by 10
  // mil starts at -15 while the hole reaches -20, so the hole breaks out and is reported with
  // distance 0 and no segment, but only if it is plated and a ring limit is set.
  const std::vector<CASE> cases = {
      {"ring 0.005 below count 0.006", pad, TOOL_PLATED, {6 * mil, 6 * mil, 500, false}, DRILL_PD, 5 * mil, true},
      {"ring 0.005 at count 0.005", pad, TOOL_PLATED, {6 * mil, 5 * mil, 500, false}, -1, 0, false},
      {"ring of a via", pad, TOOL_VIA, {6 * mil, 6 * mil, 500, false}, DRILL_PD, 5 * mil, true},
      {"non-plated in a pad", pad, TOOL_NON_PLATED, {6 * mil, 6 * mil, 500, false}, -1, 0, false},
      {"no copper on a plane",
       [] { return std::vector<lPOLYGROUP*>{}; },
       TOOL_PLATED,
       {10 * mil, 10 * mil, 500, true},
       DRILL_PD,
       0,
       false},
      {"hole breaking out of its pad",
       [&] { return std::vector<lPOLYGROUP*>{disc(10 * mil, 0, 50 * mil)}; },
       TOOL_PLATED,
       {6 * mil, 6 * mil, 500, false},
       DRILL_PD,
       0,
       false},
      {"breakout without a ring limit",
       [&] { return std::vector<lPOLYGROUP*>{disc(10 * mil, 0, 50 * mil)}; },
       TOOL_PLATED,
       {6 * mil, 0, 500, false},
       -1,
       0,
       false},
      {"non-plated hole breaking out",
       [&] { return std::vector<lPOLYGROUP*>{disc(10 * mil, 0, 50 * mil)}; },
       TOOL_NON_PLATED,
       {6 * mil, 6 * mil, 500, false},
       -1,
       0,
       false},
      {"hole cutting into a plane's void",
       plane_with_void(30 * mil, 10 * mil),
       TOOL_PLATED,
       {10 * mil, 10 * mil, 500, false},
       DRILL_CVD,
       0,
       false},
      {"no copper on a signal layer",
       [] { return std::vector<lPOLYGROUP*>{}; },
       TOOL_PLATED,
       {10 * mil, 10 * mil, 500, false},
       -1,
       0,
       false},
      {"trace 0.003 away",
       trace_at(3 * mil),
       TOOL_NON_PLATED,
       {10 * mil, 10 * mil, 500, false},
       DRILL_CD,
       3 * mil,
       true},
      {"trace touching", trace_at(0), TOOL_NON_PLATED, {10 * mil, 10 * mil, 500, false}, -1, 0, false},
      {"trace beyond the report limit",
       trace_at(12 * mil),
       TOOL_NON_PLATED,
       {10 * mil, 10 * mil, 500, false},
       -1,
       0,
       false},
      {"void 0.0004 around",
       plane_with_void(40 * mil + 800),
       TOOL_NON_PLATED,
       {10 * mil, 10 * mil, 500, false},
       DRILL_CVD,
       0,
       false},
      {"void 0.0007 around",
       plane_with_void(40 * mil + 1400),
       TOOL_NON_PLATED,
       {10 * mil, 10 * mil, 500, false},
       DRILL_CD,
       700,
       true},
      {"metric void length",
       plane_with_void(40 * mil + 1400),
       TOOL_NON_PLATED,
       {10 * mil, 10 * mil, 1270, false},
       DRILL_CVD,
       0,
       false},
  };
  for (const CASE& c : cases) {
    const HOLE_GROUP holes = drill_group(1, c.tool_type, 40 * mil, {{0, 0}});
    const auto found = regions(c.copper(), holes, c.limits);
    if (c.kind < 0) {
      EXPECT_TRUE(found.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].kind, c.kind) << c.name;
    EXPECT_NEAR(found[0].distance, c.distance, 1) << c.name;
    EXPECT_EQ(found[0].has_segment, c.segment) << c.name;
  }
  // Both values are the same length of half a mil: 1270 is half of the 2540 units that a mil has
  // in a metric job.
  EXPECT_EQ(void_distance(false), 500);
  EXPECT_EQ(void_distance(true), 1270);
}
