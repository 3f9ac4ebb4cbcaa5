// Merging overlapping groups, by sweep and by bands, against Boost.Polygon's union of flattened
// copies; cutting tall groups into bands; the progress of the long form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <vector>

#include "geometry/bands.h"
#include "geometry/boolean_assemble.h"
#include "geometry/boolean_engine.h"
#include "geometry/hole_index.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/merge_groups.h"
#include "geometry/poly_text.h"
#include "geometry/tests/boolean_oracle.h"
#include "geometry/tests/shapes.h"
#include "platform/cancel_port.h"
#include "utility/exceptions.h"
#include "utility/progress.h"

namespace {
// Layer-like lists: pads, tracks, rings, tall bars and planes with clearance holes, some pads falling
// into the clearances, on a 50-unit grid so that edges touch and vertices coincide.
struct LAYER_MAKER {
  std::mt19937 rng;
  explicit LAYER_MAKER(uint32_t seed) : rng(seed) {}
  int32_t grid(int32_t lo, int32_t hi) {
    return 50 * (lo / 50 + static_cast<int32_t>(rng() % static_cast<uint32_t>((hi - lo) / 50 + 1)));
  }

  lPOLYGROUP* group(int32_t span) {
    const int32_t x = grid(0, span), y = grid(0, span);
    switch (rng() % 7) {
      case 0: return shapes::group(shapes::rect(x, y, x + grid(50, 600), y + grid(50, 300)));
      case 1: return shapes::group(shapes::circle(x, y, grid(50, 300)));
      case 2: {
        const int32_t r = grid(150, 400);
        return shapes::group(shapes::circle(x, y, r), {shapes::circle(x, y, r / 2, true)});
      }
      case 3: return shapes::group(shapes::rect(x, y / 4, x + grid(50, 150), y / 4 + grid(span / 2, span)));
      case 4: {
        const int32_t w = grid(800, 1600), h = grid(800, 1600);
        lPOLYGROUP* g = shapes::group(shapes::rect(x, y, x + w, y + h));
        for (int32_t hy = y + 100; hy + 200 < y + h; hy += 300)
          for (int32_t hx = x + 100; hx + 200 < x + w; hx += 300)
            g->add_hole(rng() % 2 ? shapes::rect(hx, hy, hx + 200, hy + 200, true)
                                  : shapes::circle(hx + 100, hy + 100, 100, true));
        return g;
      }
      case 5: {
        // A pad likely to sit in a clearance of a plane.
        const int32_t px = x - x % 300 + 150, py = y - y % 300 + 150;
        return shapes::group(shapes::rect(px, py, px + 50, py + 50));
      }
      default: return shapes::group(shapes::rect(x, y, x + grid(50, 100), y + grid(300, 900)));
    }
  }
};

// Returns the number of lists on which the engine gave up on a union (it records the operands);
// those are not compared.
int check_against_boost(int lists, int groups_per_list, uint32_t seed, bool long_form) {
  BOOLEAN_ENGINE_GUARD guard(0);
  LAYER_MAKER maker(seed);
  int failed = 0, engine_gave_up = 0;
  for (int k = 0; k < lists && failed < 5; ++k) {
    POLYGROUP_LIST list;
    for (int i = 0; i < groups_per_list; ++i) list.push_front(maker.group(4000));
    const std::string input = write_polygon_text(list);
    const oracle::SET want_set = oracle::set_of(list.first);
    const double tol = oracle::flat_area_error(list.first) + 0.5 * oracle::perimeter(list.first) + 5000;
    clear_boolean_failures();
    const int32_t n = long_form ? merge_by_bands(list) : merge_polygon_groups(list, false);
    EXPECT_EQ(n, list.count());
    const double min_area = 400;
    const oracle::MEASURE want = oracle::measure(want_set, min_area), have = oracle::measure(list.first, min_area);
    bool lost = false;
    for (const BOOLEAN_FAILURE& f : boolean_failures()) lost |= !f.recovered;
    if (lost) {
      ++engine_gave_up;
      continue;
    }
    const bool counts = want.touching || (want.outlines == have.outlines && want.holes == have.holes);
    if (std::fabs(want.area - have.area) > tol || !counts) {
      ++failed;
      ADD_FAILURE() << "list " << k << (long_form ? " bands" : " sweep") << ": area " << have.area << " want "
                    << want.area << ", outlines " << have.outlines << " want " << want.outlines << ", holes "
                    << have.holes << " want " << want.holes << "\n"
                    << input;
    }
  }
  clear_boolean_failures();
  return engine_gave_up;
}

TEST(MergeGroups, SweepAgreesWithBoost) { EXPECT_EQ(check_against_boost(200, 50, 11, false), 0); }

TEST(MergeGroups, BandsAgreeWithBoost) { EXPECT_EQ(check_against_boost(200, 50, 11, true), 0); }

TEST(MergeGroups, GroupsLeftMeetingAreJoined) {
  // Lists as a union the engine gave up on leaves them: groups overlapping, one inside another, a
  // stub inside the round ends of the two tracks it joins. Joined, no two groups meet any more;
  // groups apart stay apart.
  struct CASE {
    const char* name;
    std::vector<lPOLYGROUP*> groups;
    int32_t left;
  } cases[] = {
      {"overlapping", {shapes::group(shapes::circle(0, 0, 3000)), shapes::group(shapes::circle(4000, 0, 3000))}, 1},
      {"inside", {shapes::group(shapes::rect(0, 0, 10000, 10000)), shapes::group(shapes::circle(5000, 5000, 1000))}, 1},
      {"stub in two ends",
       {shapes::group(shapes::circle(0, 0, 5000)), shapes::group(shapes::circle(2000, 2000, 5000)),
        shapes::group(shapes::from_points({{-990, 1010}, {1010, -990}, {2990, 990}, {990, 2990}}))},
       1},
      {"apart",
       {shapes::group(shapes::circle(0, 0, 3000)), shapes::group(shapes::circle(7000, 0, 3000)),
        shapes::group(shapes::circle(7000, 5000, 3000))},
       2},
  };
  BOOLEAN_ENGINE_GUARD guard(0);
  for (CASE& c : cases) {
    SCOPED_TRACE(c.name);
    POLYGROUP_LIST list;
    for (lPOLYGROUP* g : c.groups) list.push_front(g);
    list.set_orientation(true);
    EXPECT_EQ(join_touching_groups(list), c.left);
    for (lPOLYGROUP* g = list.first; g; g = g->next)
      for (lPOLYGROUP* h = g->next; h; h = h->next) {
        pkPOLY a(*g), b(*h);
        a.prepare(true);
        b.prepare(true);
        EXPECT_EQ(relation(a, b), 0);
      }
  }
}

TEST(MergeGroups, ShortListsAndSingleGroup) {
  BOOLEAN_ENGINE_GUARD guard(0);
  POLYGROUP_LIST one;
  one.push_front(shapes::group(shapes::rect(0, 0, 100, 100)));
  const std::string before = write_polygon_text(one);
  EXPECT_EQ(merge_polygon_groups(one, true), 1);
  EXPECT_EQ(write_polygon_text(one), before);

  struct CASE {
    const char* name;
    std::vector<lRECT> rects;
    int32_t groups;
    double area;
  } cases[] = {
      {"apart", {{0, 0, 100, 100}, {200, 0, 300, 100}}, 2, 20000},
      {"overlapping", {{0, 0, 100, 100}, {50, 50, 150, 150}}, 1, 17500},
      {"sharing an edge", {{0, 0, 100, 100}, {100, 0, 200, 100}}, 1, 20000},
      {"five in a row",
       {{0, 0, 100, 10}, {90, 0, 200, 10}, {190, 0, 300, 10}, {290, 0, 400, 10}, {390, 0, 500, 10}},
       1,
       5000},
  };
  for (const CASE& c : cases)
    for (bool long_form : {false, true}) {
      POLYGROUP_LIST list;
      for (const lRECT& r : c.rects) list.push_front(shapes::group(shapes::rect(r.xmin, r.ymin, r.xmax, r.ymax)));
      EXPECT_EQ(long_form ? merge_by_bands(list) : merge_polygon_groups(list, true), c.groups) << c.name;
      EXPECT_DOUBLE_EQ(list.area(), c.area) << c.name;
    }
}

// A tall plane with clearance holes and pads inside some of them, merged by bands: the plane is
// cut into pieces whose holes wait outside the unions; every hole must come back, and the pads
// must stay separate.
TEST(MergeGroups, PendingHolesComeBack) {
  BOOLEAN_ENGINE_GUARD guard(0);
  POLYGROUP_LIST list;
  lPOLYGROUP* plane = shapes::group(shapes::rect(0, 0, 1000, 20000));
  int holes = 0;
  for (int32_t y = 500; y < 19500; y += 1000, ++holes) plane->add_hole(shapes::rect(400, y, 600, y + 200, true));
  list.push_front(plane);
  for (int32_t y = 500; y < 19500; y += 2000) list.push_front(shapes::group(shapes::rect(450, y + 50, 550, y + 150)));
  for (int32_t x = 2000; x < 8000; x += 1000) list.push_front(shapes::group(shapes::rect(x, 0, x + 500, 500)));
  const double want = list.area();
  merge_by_bands(list);
  EXPECT_DOUBLE_EQ(list.area(), want);
  int hole_count = 0;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) hole_count += list_length(g->polygons) - 1;
  EXPECT_EQ(hole_count, holes);
  EXPECT_EQ(list.count(), 1 + 10 + 6);
}

// Pads in the clearances of a tall plane, every few units in y so that some sit on band lines: the
// plane is cut and its holes wait outside the unions, and no pad may be swallowed by the plane
// before its clearance comes back.
TEST(MergeGroups, PadsInClearancesStaySeparate) {
  BOOLEAN_ENGINE_GUARD guard(0);
  POLYGROUP_LIST list;
  lPOLYGROUP* plane = shapes::group(shapes::rect(0, 0, 3000, 30000));
  int pads = 0;
  for (int32_t y = 100, k = 0; y + 300 < 30000; y += 297, ++k) {
    const int32_t x = 100 + 300 * (k % 9);
    plane->add_hole(shapes::rect(x, y, x + 200, y + 200, true));
    list.push_front(shapes::group(shapes::rect(x + 50, y + 50, x + 150, y + 150)));
    ++pads;
  }
  list.push_front(plane);
  const double want = list.area();
  merge_by_bands(list);
  EXPECT_DOUBLE_EQ(list.area(), want);
  EXPECT_EQ(list.count(), 1 + pads);
}

// Sixteen small groups over 10000 units in y make four bands 2501 high. A lies in band 0 but reaches
// 3 units over the line at 2501 (whole groups may reach 4 units into the next band); B starts just
// over that line, strictly inside band 1. B must not be taken as final before A has been met.
TEST(MergeGroups, GroupsReachingOverABandLineMeetTheirNeighbours) {
  BOOLEAN_ENGINE_GUARD guard(0);
  POLYGROUP_LIST list;
  list.push_front(shapes::group(shapes::rect(0, 2400, 100, 2504)));
  list.push_front(shapes::group(shapes::rect(50, 2502, 150, 2600)));
  for (int k = 0; k < 14; ++k) {
    const int32_t y = k == 13 ? 9900 : 700 * k;
    list.push_front(shapes::group(shapes::rect(1000 + 300 * k, y, 1100 + 300 * k, y + 100)));
  }
  EXPECT_EQ(merge_by_bands(list), 15);
  EXPECT_DOUBLE_EQ(list.area(), 14 * 10000 + 100 * 104 + 100 * 98 - 50 * 2);
}

// The same four bands with a plane over all of them: its clearance H lies in band 0 just under the
// line at 2501, a pad P in H close to that line. The plane's band-0 piece leaves its holes outside
// the unions while it waits for band 1; P must not be swallowed by the piece's outline meanwhile.
TEST(MergeGroups, PadInAWaitingClearanceIsKept) {
  BOOLEAN_ENGINE_GUARD guard(0);
  POLYGROUP_LIST list;
  list.push_front(shapes::group(shapes::rect(0, 0, 1000, 10000), {shapes::rect(400, 2300, 600, 2497, true)}));
  list.push_front(shapes::group(shapes::rect(450, 2400, 550, 2496)));
  for (int k = 0; k < 14; ++k) {
    const int32_t y = k == 13 ? 9900 : 700 * k;
    list.push_front(shapes::group(shapes::rect(2000 + 300 * k, y, 2100 + 300 * k, y + 100)));
  }
  const double want = list.area();
  EXPECT_EQ(merge_by_bands(list), 16);
  EXPECT_DOUBLE_EQ(list.area(), want) << write_polygon_text(list);
}

// A hole whose probe points all rest on outlines is still attached (found by its box) instead of
// being dropped and filled with copper.
TEST(MergeGroups, HoleOnOutlinesFoundByBox) {
  STRIP_SET set(1);
  lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 100, 100));
  set.output.AddTail(new pkPOLY(g));
  // The hole's edges lie on the outline's edges all round: no probe point is strictly inside.
  set.pending.AddTail(shapes::rect(0, 0, 100, 100, true));
  set.attach_pending_holes();
  ASSERT_EQ(set.output.count, 1);
  EXPECT_EQ(list_length(set.output.head->item->group->polygons), 2);
  // A hole beyond every group is left out.
  set.pending.AddTail(shapes::rect(500, 500, 600, 600, true));
  set.attach_pending_holes();
  EXPECT_EQ(list_length(set.output.head->item->group->polygons), 2);
}

bool crosses_itself(const lPOLYGROUP& g) {
  std::vector<EDGE_BOX_NODE*> trees;
  for (lPOLY* p = g.polygons; p; p = p->next) trees.push_back(build_edge_box_tree(p));
  bool found = false;
  for (size_t i = 0; i < trees.size() && !found; ++i) {
    found = edge_trees_cross(trees[i], trees[i]);
    for (size_t j = i + 1; j < trees.size() && !found; ++j) found = outlines_cross(trees[i], trees[j]);
  }
  for (EDGE_BOX_NODE* t : trees) delete t;
  return found;
}

// Cuts the group into bands and checks the parts: each lies in one band, none crosses itself, and
// together they cover the group.
void check_band_cut(lPOLYGROUP* g, const BAND_LAYOUT& layout, const char* name) {
  g->set_orientation(true);
  const std::string input = [&] {
    POLYGROUP_LIST l;
    l.first = new lPOLYGROUP(*g);
    return write_polygon_text(l);
  }();
  const double flat = boost::polygon::area(oracle::set_of(g));
  const double tol = 0.5 * oracle::perimeter(g) + oracle::flat_area_error(g) + 100;
  pkPOLY item(g);
  POLYGROUP_LIST parts;
  if (!cut_group_into_bands(layout, &item, parts)) {
    ADD_FAILURE() << name << ": nothing left\n" << input;
    return;
  }
  if (!parts.first) return;  // fits one band
  for (const lPOLYGROUP* p = parts.first; p; p = p->next) {
    const lRECT& b = p->polygons->box;
    const int64_t k = ((static_cast<int64_t>(b.ymin) + b.ymax) / 2 - layout.origin) / layout.height;
    bool in_band = false;
    // The clean-up may put a flat arc back where a cut line took off its cap (sagitta up to 5).
    for (int64_t m = k - 1; m <= k + 1; ++m) {
      const int64_t lo = layout.origin + m * layout.height, hi = lo + layout.height;
      in_band |= b.ymin >= lo - 9 && b.ymax <= hi + 9;
    }
    EXPECT_TRUE(in_band) << name << "\n" << input;
    EXPECT_FALSE(crosses_itself(*p)) << name << "\n" << input << write_polygon_text(parts);
  }
  EXPECT_NEAR(boost::polygon::area(oracle::set_of(parts.first)), flat, tol) << name << "\n"
                                                                            << input << write_polygon_text(parts);
}

TEST(MergeGroups, BandCutsCoverTheGroup) {
  struct CASE {
    const char* name;
    lPOLYGROUP* (*make)();
  } cases[] = {
      {"bar", [] { return shapes::group(shapes::rect(0, 0, 100, 1000)); }},
      {"ring", [] { return shapes::group(shapes::circle(0, 0, 500), {shapes::circle(0, 0, 300, true)}); }},
      {"comb",
       [] {
         return shapes::group(shapes::from_points({{0, 0},
                                                   {400, 0},
                                                   {400, 1000},
                                                   {300, 1000},
                                                   {300, 100},
                                                   {200, 100},
                                                   {200, 1000},
                                                   {100, 1000},
                                                   {100, 100},
                                                   {0, 100}}));
       }},
      {"plane",
       [] {
         lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 1000, 1000));
         g->add_hole(shapes::rect(100, 100, 300, 450, true));  // crosses a band line
         g->add_hole(shapes::rect(500, 120, 600, 200, true));  // inside one band
         g->add_hole(shapes::circle(800, 800, 50, true));
         return g;
       }},
      // Vertices and horizontal edges right on the band lines.
      {"on the lines",
       [] {
         return shapes::group(
             shapes::from_points({{0, -1671}, {100, -1338}, {200, -1671}, {300, -1338}, {300, -500}, {0, -500}}));
       }},
      {"below the origin", [] { return shapes::group(shapes::rect(0, -2600, 100, -1000)); }},
  };
  for (const CASE& c : cases) check_band_cut(c.make(), BAND_LAYOUT{-2000, 333}, c.name);
  LAYER_MAKER maker(3);
  for (int k = 0; k < 300; ++k) check_band_cut(maker.group(2000), BAND_LAYOUT{-1007, 201}, "random");
}

// The long form's percentage: shown through the reporter, rising, never 100.
std::vector<int> shown_percent;
void record_percent(const char* text) {
  const int v = std::atoi(text);
  if (v > 0) shown_percent.push_back(v);
}

TEST(MergeGroups, PercentRisesAndStaysBelowHundred) {
  BOOLEAN_ENGINE_GUARD guard(0);
  shown_percent.clear();
  LAYER_MAKER maker(5);
  POLYGROUP_LIST list;
  for (int i = 0; i < 300; ++i) list.push_front(maker.group(20000));
  {
    PROGRESS_REPORTER reporter(record_percent);
    const int saved = progress_update_interval;
    progress_update_interval = -1;
    merge_by_bands(list);
    progress_update_interval = saved;
  }
  ASSERT_GE(shown_percent.size(), 3u);
  for (size_t i = 1; i < shown_percent.size(); ++i) EXPECT_GT(shown_percent[i], shown_percent[i - 1]);
  EXPECT_LE(shown_percent.back(), 99);
  EXPECT_GE(shown_percent.front(), 1);
}
// Escape while the percentage is shown stops the merge with the user-cancel exception; inside a
// session the merge shows nothing and makes no cancel test.
TEST(MergeGroups, CancelAndSilentSession) {
  BOOLEAN_ENGINE_GUARD guard(0);
  LAYER_MAKER maker(9);
  auto layer = [&](int n) {
    POLYGROUP_LIST list;
    for (int i = 0; i < n; ++i) list.push_front(maker.group(60000));
    return list;
  };
  const int saved = progress_update_interval;
  {
    PROGRESS_REPORTER reporter(progress_to_status_line);
    progress_update_interval = -1;
    platform::cancel_port().request_cancel();
    POLYGROUP_LIST list = layer(50);
    EXPECT_THROW(merge_by_bands(list), USER_CANCEL_EXCEPTION);
  }
  shown_percent.clear();
  {
    PROGRESS_REPORTER reporter(record_percent);
    progress_update_interval = -1;
    platform::cancel_port().request_cancel();
    POLYGROUP_LIST list = layer(1000);
    const int32_t before = list.count();
    list.merge_in_session();
    EXPECT_LT(list.count(), before);
  }
  EXPECT_TRUE(shown_percent.empty());
  // The request is still pending: the silent merge never looked.
  EXPECT_TRUE(platform::cancel_port().escape_pressed());
  progress_update_interval = saved;
}
}  // namespace

namespace {
// A stroke of round ends from (x0, y) to (x1, y), counter-clockwise, its end arcs split at the axes.
lPOLY* round_stroke(int32_t x0, int32_t x1, int32_t y, int32_t half_width) {
  const int32_t w = half_width;
  return shapes::from_words({x0, y - w, NO_POINT, x1, y, w, 3, x1, y - w, NO_POINT, x1, y, w, 3, x1 + w, y,
                             x1, y + w, NO_POINT, x0, y, w, 3, x0, y + w, NO_POINT, x0, y, w, 3, x0 - w, y});
}

// Rows of round pads, each even pad joined to its right neighbour by a round-ended trace, the way a
// board's layer hands them over: 1800 groups that unite into one group per pair.
TEST(MergeGroups, PadPairsInRowsUniteByBandsAndBySweep) {
  constexpr int32_t columns = 40, rows = 30, pitch = 1000, radius = 300, half_width = 100;
  auto board = [&] {
    POLYGROUP_LIST list;
    for (int32_t row = 0; row < rows; ++row)
      for (int32_t column = 0; column < columns; ++column) {
        const int32_t x = column * pitch, y = row * pitch;
        list.push_front(shapes::group(shapes::circle(x, y, radius)));
        if (column % 2 == 0) list.push_front(shapes::group(round_stroke(x, x + pitch, y, half_width)));
      }
    return list;
  };
  BOOLEAN_ENGINE_GUARD guard(0);
  POLYGROUP_LIST reference = board();
  const oracle::MEASURE want = oracle::measure(oracle::set_of(reference.first), 400);
  // Two pads and the part of the trace between them outside both; the merge rounds a few units at
  // each place where a trace meets a pad. A lost pad cap is thousands.
  const double r = radius, w = half_width;
  const double pair = 2 * M_PI * r * r + 2 * w * pitch - 2 * (w * std::sqrt(r * r - w * w) + r * r * std::asin(w / r));
  const double tol = 4.0 * rows * columns;
  ASSERT_EQ(want.outlines, rows * columns / 2);
  for (const bool bands : {false, true}) {
    SCOPED_TRACE(bands ? "bands" : "sweep");
    POLYGROUP_LIST list = board();
    clear_boolean_failures();
    EXPECT_EQ(bands ? merge_polygon_groups(list, true) : merge_polygon_groups(list, false), rows * columns / 2);
    EXPECT_TRUE(boolean_failures().empty());
    const oracle::MEASURE have = oracle::measure(list.first, 400);
    EXPECT_NEAR(list.area(), pair * rows * columns / 2, tol);
    EXPECT_EQ(have.outlines, want.outlines);
    EXPECT_EQ(have.holes, 0);
  }
  clear_boolean_failures();
}
}  // namespace

namespace {
int32_t hole_count(const POLYGROUP_LIST& list) {
  int32_t n = 0;
  for (const lPOLYGROUP* g = list.first; g; g = g->next)
    for (const lPOLY* h = g->polygons ? g->polygons->next : nullptr; h; h = h->next) ++n;
  return n;
}

// A horizontal trace with round ends, or a vertical one with square ends at x = y.
lPOLYGROUP* stroke(int32_t x0, int32_t x1, int32_t y, int32_t half_width, bool vertical = false) {
  if (vertical) return shapes::group(shapes::rect(y - half_width, x0, y + half_width, x1));
  return shapes::group(round_stroke(x0, x1, y, half_width));
}

// Layer-like layouts: traces chained into a pour across its edge, round pads taller than anything
// else joined by traces in a row that spans the whole layer, a ring of traces closing a hole around
// a pad, and a pour whose clearance holds a pad.
POLYGROUP_LIST layout(int which) {
  POLYGROUP_LIST list;
  switch (which) {
    case 0:
      list.push_front(shapes::group(shapes::rect(0, 0, 20000, 20000)));
      for (int32_t y = 500; y < 20000; y += 700)
        for (int32_t x = -9000; x < 3000; x += 3000) list.push_front(stroke(x, x + 3000, y, 100));
      for (int32_t x = 500; x < 20000; x += 900) list.push_front(stroke(18000, 26000, x, 100, true));
      // Joins the vertical ones above the pour, closing a hole between each two.
      list.push_front(stroke(-9000, 30000, 21000, 100));
      break;
    case 1:
      for (int32_t x = 0; x <= 64000; x += 8000) {
        list.push_front(shapes::group(shapes::circle(x, 0, 3000)));
        if (x < 64000) list.push_front(stroke(x, x + 8000, 0, 150));
      }
      break;
    case 2:
      for (int32_t k = 0; k < 4; ++k) {
        list.push_front(stroke(k * 2500, k * 2500 + 2500, 0, 100));
        list.push_front(stroke(k * 2500, k * 2500 + 2500, 10000, 100));
        list.push_front(stroke(k * 2500, k * 2500 + 2500, 0, 100, true));
        list.push_front(stroke(k * 2500, k * 2500 + 2500, 10000, 100, true));
      }
      list.push_front(shapes::group(shapes::circle(5000, 5000, 1000)));
      break;
    default: {
      list.push_front(shapes::group(shapes::rect(0, 0, 30000, 30000), {shapes::circle(15000, 15000, 3000, true)}));
      list.push_front(shapes::group(shapes::circle(15000, 15000, 1000)));
      for (int32_t x = -5000; x < 35000; x += 2000) list.push_front(stroke(x, x + 2000, 29900, 100));
    }
  }
  return list;
}

// The balanced tree of unions gives what uniting the groups one at a time into a set gives.
TEST(MergeGroups, TreeOfUnionsAgreesWithOneAtATime) {
  struct CASE {
    const char* name;
    int layout;
    int32_t groups;
    int32_t holes;
  };
  const CASE cases[] = {
      {"traces into a pour", 0, 1, 21},
      {"tall pads in a row", 1, 1, 0},
      {"ring around a pad", 2, 2, 1},
      {"pad in a clearance", 3, 2, 1},
  };
  BOOLEAN_ENGINE_GUARD guard(0);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    LAYER_POLY_SET one_at_a_time(0, true);
    POLYGROUP_LIST input = layout(c.layout);
    while (lPOLYGROUP* g = input.pop_front()) {
      POLYGROUP_LIST single;
      single.push_front(g);
      one_at_a_time.add_groups(single);
    }
    one_at_a_time.tree_to_list();
    POLYGROUP_LIST tree = layout(c.layout);
    clear_boolean_failures();
    EXPECT_EQ(merge_in_tree(tree), c.groups);
    EXPECT_TRUE(boolean_failures().empty());
    EXPECT_EQ(one_at_a_time.groups.count(), c.groups);
    EXPECT_EQ(hole_count(tree), c.holes);
    EXPECT_EQ(hole_count(one_at_a_time.groups), c.holes);
    EXPECT_NEAR(tree.area(), one_at_a_time.groups.area(), 1e-7 * one_at_a_time.groups.area());
    // Nothing of the result overlaps or touches: the safeguard finds nothing to join.
    EXPECT_EQ(join_touching_groups(tree), c.groups);
  }
  clear_boolean_failures();
}

// Uniting two merged lists carries the groups far from the other list untouched.
TEST(MergeGroups, MergedListsUniteOnlyWhatMeets) {
  BOOLEAN_ENGINE_GUARD guard(0);
  POLYGROUP_LIST into, from;
  lPOLYGROUP* far = into.push_front(shapes::group(shapes::circle(-50000, 0, 1000)));
  into.push_front(shapes::group(shapes::rect(0, 0, 10000, 10000)));
  from.push_front(stroke(9000, 15000, 5000, 200));
  lPOLYGROUP* apart = from.push_front(shapes::group(shapes::circle(30000, 5000, 500)));
  unite_merged_lists(into, from);
  EXPECT_EQ(from.first, nullptr);
  EXPECT_EQ(into.count(), 3);
  int32_t kept = 0;
  for (const lPOLYGROUP* g = into.first; g; g = g->next) kept += (g == far) + (g == apart);
  EXPECT_EQ(kept, 2);
}
}  // namespace

namespace {
// Rows of square and round holes in a plate, clockwise as merged groups keep them.
lPOLYGROUP* plate_with_holes(int32_t x0, int32_t y0, int columns, int rows) {
  lPOLYGROUP* g = shapes::group(shapes::rect(x0, y0, x0 + 1000 * columns, y0 + 1000 * rows));
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < rows; ++j) {
      const int32_t x = x0 + 1000 * i + 500, y = y0 + 1000 * j + 500;
      g->add_hole((i + j) % 2 ? shapes::rect(x - 300, y - 300, x + 300, y + 300, true)
                              : shapes::circle(x, y, 300, true));
    }
  return g;
}
}  // namespace

// The holes no group of the other list reaches sit out the union and come back to the group that
// holds them; a hole the other list fills, and one with a pad of the other list standing in it,
// take part. Two plates in one set of the union (the bar's box spans both, it meets one): the held
// back holes find their own plates. The sweep over all groups at once is the reference.
TEST(MergeGroups, HolesFarFromTheOtherListComeBackToTheirGroups) {
  BOOLEAN_ENGINE_GUARD guard(0);
  auto lists = [](POLYGROUP_LIST& into, POLYGROUP_LIST& from) {
    into.push_front(plate_with_holes(0, 0, 12, 8));
    into.push_front(plate_with_holes(0, 9000, 12, 4));
    // An L: its foot covers the lower plate's holes at x 11500, its leg rises beside the upper one.
    from.push_front(shapes::group(shapes::from_points(
        {{11200, 2100}, {14000, 2100}, {14000, 12000}, {12500, 12000}, {12500, 8800}, {11200, 8800}})));
    from.push_front(shapes::group(shapes::circle(2500, 10500, 150)));      // a pad in a hole of the upper plate
    from.push_front(shapes::group(shapes::rect(3200, 3200, 3800, 3800)));  // fills a round hole whole
  };
  POLYGROUP_LIST into, from, all, other;
  lists(into, from);
  lists(all, other);
  unite_merged_lists(into, from);
  while (lPOLYGROUP* g = other.pop_front()) all.push_front(g);
  merge_polygon_groups(all, false);
  EXPECT_EQ(into.count(), all.count());
  EXPECT_EQ(hole_count(into), hole_count(all));
  EXPECT_EQ(hole_count(into), 96 - 6 - 1 + 48);
  EXPECT_NEAR(into.area(), all.area(), 1e-9 * all.area());
  // Every hole lies in the plate that holds it.
  for (lPOLYGROUP* g = into.first; g; g = g->next)
    for (const lPOLY* h = g->polygons->next; h; h = h->next) EXPECT_TRUE(h->box.is_inside(g->polygons->box));
  EXPECT_EQ(join_touching_groups(into), all.count());
}

namespace {
// Parts of one outline that touch one after another: teeth meeting at their base corners, steps
// along part of each other's edges, discs meeting on their arcs, bars of two heights end to end.
lPOLYGROUP* touching_part(int road, int k) {
  switch (road) {
    case 0: return shapes::group(shapes::from_points({{0, 20 * k}, {1000000, 20 * k + 10}, {0, 20 * k + 20}}));
    case 1: return shapes::group(shapes::rect(1000 * k, 500 * k, 1000 * k + 1000, 500 * k + 1000));
    case 2: return shapes::group(shapes::circle(2000 * k, 0, 1000));
    default: return shapes::group(shapes::rect(1000 * k, 0, 1000 * k + 1000, 100 + 50 * (k % 2)));
  }
}
}  // namespace

// A chain of touching parts is joined as before (corners and arcs stay apart, edges unite), with
// work that grows as the chain: every pair was tried, and the growing union united again at
// every step, which grew as the square of the parts.
TEST(MergeGroups, JoiningAChainOfTouchingPartsGrowsAsTheChain) {
  struct CASE {
    const char* name;
    int road;
    bool joined;
    double part_area;
  } cases[] = {
      {"teeth at corners", 0, false, 1e7},
      {"steps along edges", 1, true, 1e6},
      {"discs on arcs", 2, false, 0},
      {"bars end to end", 3, true, 125000},
  };
  BOOLEAN_ENGINE_GUARD guard(0);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t work[2] = {0, 0};
    for (int size = 0; size < 2; ++size) {
      const int n = 400 << size;
      POLYGROUP_LIST list;
      double area = 0;
      for (int k = 0; k < n; ++k) area += list.push_front(touching_part(c.road, k))->area();
      list.set_orientation(true);
      EXPECT_EQ(join_touching_groups(list, &work[size]), c.joined ? 1 : n);
      // Teeth are pinned where they touch: a few units each.
      EXPECT_NEAR(list.area(), area, 1e-5 * area);
      if (c.part_area > 0) {
        EXPECT_NEAR(area, n * c.part_area, 1e-9 * area);
      }
    }
    EXPECT_LT(work[1], 5 * work[0] / 2) << work[0] << " then " << work[1];
  }
}

namespace {
int holes_of(const POLYGROUP_LIST& list) {
  int n = 0;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) n += list_length(g->polygons) - 1;
  return n;
}
}  // namespace

// A plane with a square clearance at every pitch and small pads placed round each: the work of
// merging them, counted at n and 2n clearances, must grow about as n.
// - A pad reaching over each clearance's edge: the sweep grows the plane by one pad at a time. A
//   union keeps the plane's index of holes and enters only the hole it changed; it entered every
//   hole of the growing plane anew at each union.
// - A pad apart in each clearance and one on the copper beside it: the pads on the copper join the
//   plane one by one. After each union the sweep stepped again over every pad it had looked at, and
//   each pad on the copper walked every clearance of the plane.
TEST(MergeGroups, APlaneJoinedByItsPadsWorksAsThePads) {
  BOOLEAN_ENGINE_GUARD guard(0);
  const struct {
    const char* name;
    int n0;
    int32_t pitch;
    std::vector<lRECT> pads;  // placed from each clearance's corner; the clearance is 200 square
    bool pads_apart;          // the pads stay groups of their own
    uint64_t (*work)();
  } cases[] = {
      {"pads over the clearances' edges", 150, 300, {{150, 50, 250, 150}}, false, hole_index_entries_made},
      {"pads in the clearances and on the copper",
       200,
       400,
       {{50, 50, 150, 150}, {250, 250, 350, 350}},
       true,
       [] { return sweep_candidates_seen() + contained_holes_walked(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t work[2] = {0, 0};
    for (int size = 0; size < 2; ++size) {
      const int n = c.n0 << size, columns = 10;
      const int32_t width = c.pitch * columns + 100, height = c.pitch * (n / columns + 1);
      POLYGROUP_LIST list;
      lPOLYGROUP* plane = shapes::group(shapes::rect(0, 0, width, height));
      double want = double(width) * height;
      for (int k = 0; k < n; ++k) {
        const int32_t x = 100 + c.pitch * (k % columns), y = 100 + c.pitch * (k / columns);
        plane->add_hole(shapes::rect(x, y, x + 200, y + 200, true));
        want -= 200.0 * 200;
        for (const lRECT& r : c.pads) {
          list.push_front(shapes::group(shapes::rect(x + r.xmin, y + r.ymin, x + r.xmax, y + r.ymax)));
          // The part of the pad in the clearance adds copper.
          want += double(std::max(0, std::min(200, r.xmax) - std::max(0, r.xmin))) *
                  std::max(0, std::min(200, r.ymax) - std::max(0, r.ymin));
        }
      }
      list.push_front(plane);
      const uint64_t before = c.work();
      merge_polygon_groups(list, false);
      work[size] = c.work() - before;
      ASSERT_EQ(list.count(), c.pads_apart ? n + 1 : 1);
      EXPECT_EQ(holes_of(list), n);
      EXPECT_NEAR(list.area(), want, 1e-9 * want);
    }
    EXPECT_LT(work[1], 5 * work[0] / 2) << work[0] << " then " << work[1];
  }
}

// A layer's copper beside copies of itself, as a panel holds them. The groups of a real layer round
// a void a few units wide: whether the engine keeps such a void depends on the unions that close
// it, and the order of the unions came from the box of all groups, so each copy kept other slivers
// (a panel of the whole layer held 214 to 221 voids for 216). Copies apart must come out as the
// groups alone, moved; and the groups alone cover what Boost.Polygon's union covers.
TEST(MergeGroups, CopiesApartMergeAsTheGroupsAlone) {
  std::ifstream in(std::string(GEOMETRY_TEST_DATA) + "/neo6502-rev-b1/sliver_void_groups.txt");
  ASSERT_TRUE(in) << "fixture missing";
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  BOOLEAN_ENGINE_GUARD guard(4);
  POLYGROUP_LIST source;
  std::string error;
  ASSERT_TRUE(read_polygon_text(text, source, error)) << error;
  POLYGROUP_LIST alone(source);
  merge_in_tree(alone);
  const int groups = alone.count(), holes = holes_of(alone);
  const oracle::SET want_set = oracle::set_of(source.first);
  const double tol = oracle::flat_area_error(source.first) + 0.5 * oracle::perimeter(source.first);
  const oracle::MEASURE want = oracle::measure(want_set, 1000), have = oracle::measure(alone.first, 1000);
  EXPECT_NEAR(have.area, want.area, tol);
  EXPECT_EQ(have.outlines, want.outlines);
  EXPECT_EQ(have.holes, want.holes);
  // Steps of a panel of the whole layer: a board's width and a mil, three boards, 2.5 and 4.9 inches.
  const struct {
    int32_t dx, dy;
  } steps[] = {{3120606, 0},       {0, 2137130}, {9358818, 0}, {0, 6408390},
               {2500000, 2500000}, {0, 3000000}, {4900000, 0}, {-4785038, 4785038}};
  for (const auto& s : steps) {
    const std::string what = "copy moved by (" + std::to_string(s.dx) + ", " + std::to_string(s.dy) + ")";
    POLYGROUP_LIST panel(source), copy(source);
    for (lPOLYGROUP* g = copy.first; g; g = g->next) g->translate({s.dx, s.dy});
    panel.prepend_chain(std::exchange(copy.first, nullptr));
    merge_in_tree(panel);
    EXPECT_EQ(panel.count(), 2 * groups) << what;
    EXPECT_EQ(holes_of(panel), 2 * holes) << what;
    EXPECT_NEAR(panel.area(), 2 * alone.area(), 1e-9 * alone.area()) << what;
  }
}
