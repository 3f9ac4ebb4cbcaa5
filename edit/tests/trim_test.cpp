// Trim traces: joined traces stay, duplicates go only with the same aperture, overshoots are cut back
// to the crossing, gaps are closed at the lines' crossing or, at an acute corner, by a new trace; the
// status texts, the new selection, and Undo giving the job back.

#include <random>
#include <set>
#include <tuple>

#include "edit/box_ladder.h"
#include "edit/tests/edit_test_support.h"
#include "edit/trim.h"
#include "model/poly_ops.h"

namespace {

// One trace as a case lists it: its two ends, then the D code. The D code is the number a user
// sees and not an index; the tests turn it into an index with dcode_index when they add the trace.
struct T {
  int32_t x1, y1, x2, y2;
  // A case names a D code only where it differs, so {1000, 0, 0, 0, 11} is the one trace on D11 in
  // its row.
  int32_t dcode = 10;
};

using TRACES = std::multiset<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>>;

// Every trace of layer 1 in both tables, each with its ends in ascending order.
TRACES traces_now() {
  TRACES out;
  // Both tables go into one set and the table number is not kept, so a comparison says which
  // traces exist but not which of them are selected.
  for (int db = 0; db <= 1; ++db)
    for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_TRACE)
          for (EL_REC* r = b->first; r; r = r->next) {
            const auto* t = static_cast<const TRACE_REC*>(r);
            lPOINT a{t->x1, t->y1}, c{t->x2, t->y2};
            // Ends are ordered by x, then by y, so a trace from (1000, 0) to (0, 0) is listed as
            // 0, 0, 1000, 0 and compares equal to one drawn the other way. The multiset still
            // counts such a pair as two.
            if (std::tie(c.x, c.y) < std::tie(a.x, a.y)) std::swap(a, c);
            // The bucket holds an aperture index; the D code is looked up so that the entry can be
            // compared with the one a case gives.
            out.insert({a.x, a.y, c.x, c.y, apertures[b->aperture].dcode});
          }
  return out;
}

// The expected side has to order the ends by the same rule as traces_now, or a trace written from
// right to left in a case would never match.
TRACES as_set(const std::vector<T>& traces) {
  TRACES out;
  for (const T& t : traces) {
    lPOINT a{t.x1, t.y1}, c{t.x2, t.y2};
    if (std::tie(c.x, c.y) < std::tie(a.x, a.y)) std::swap(a, c);
    out.insert({a.x, a.y, c.x, c.y, t.dcode});
  }
  return out;
}

}  // namespace

using Trim = EditTest;

// Each case builds its own job in table 1, the selection, trims it, compares status and traces,
// undoes and clears up. In the square gap the lines y = 0 and x = 1100 cross at (1100, 0), so each
// trace grows by 100 to that corner. In the acute corner the ends (1000, 0) and (1050, 30) are
// about 58 apart and are bridged by a trace, both originals keeping their length.
TEST_F(Trim, PassesOnTheCasesOfACleanUp) {
  const struct {
    const char* name;
    std::vector<T> before;
    // The longest gap to close and the longest overhang to cut. Most gap and overshoot cases set
    // the one they do not test to 0, so that only one kind of change can occur.
    uint32_t connect, clip;
    double fraction;
    std::vector<T> after;
    const char* status;
  } cases[] = {
      {"joined traces are unchanged",
       {{0, 0, 1000, 0}, {1000, 0, 1000, 1000}},
       400,
       200,
       0.5,
       {{0, 0, 1000, 0}, {1000, 0, 1000, 1000}},
       "No traces changed"},
      {"a duplicate with the same aperture goes",
       {{0, 0, 1000, 0}, {1000, 0, 0, 0}},
       400,
       200,
       0.5,
       {{0, 0, 1000, 0}},
       "No traces changed"},
      {"with another aperture both stay",
       {{0, 0, 1000, 0}, {1000, 0, 0, 0, 11}},
       400,
       200,
       0.5,
       {{0, 0, 1000, 0}, {0, 0, 1000, 0, 11}},
       "No traces changed"},
      {"an overshoot is cut back to the crossing",
       {{0, 0, 2000, 0}, {1000, -100, 1000, 1000}},
       0,
       200,
       0.2,
       {{0, 0, 2000, 0}, {1000, 0, 1000, 1000}},
       "One trace changed"},
      {"an overshoot longer than the clip length stays",
       {{0, 0, 2000, 0}, {1000, -300, 1000, 1000}},
       0,
       200,
       0.5,
       {{0, 0, 2000, 0}, {1000, -300, 1000, 1000}},
       "No traces changed"},
      {"crossing overhangs are both cut",
       {{-50, 0, 2000, 0}, {0, -80, 0, 1000}},
       0,
       200,
       0.2,
       {{0, 0, 2000, 0}, {0, 0, 0, 1000}},
       "2 traces changed"},
      {"an overshoot onto a trace that ends on it: only the overshooting one changes",
       {{0, 0, 0, 1000}, {-100, 0, 2000, 0}},
       0,
       200,
       0.2,
       {{0, 0, 0, 1000}, {0, 0, 2000, 0}},
       "One trace changed"},
      {"a square gap is closed at the corner",
       {{0, 0, 1000, 0}, {1100, 100, 1100, 1000}},
       300,
       0,
       0,
       {{0, 0, 1100, 0}, {1100, 0, 1100, 1000}},
       "2 traces changed"},
      {"an acute corner gets a connecting trace",
       {{0, 0, 1000, 0}, {1050, 30, 100, 400}},
       200,
       0,
       0,
       {{0, 0, 1000, 0}, {1050, 30, 100, 400}, {1000, 0, 1050, 30}},
       "No traces changed, one trace added"},
      {"a gap beyond the connect distance stays",
       {{0, 0, 1000, 0}, {1500, 100, 1500, 1000}},
       300,
       0,
       0,
       {{0, 0, 1000, 0}, {1500, 100, 1500, 1000}},
       "No traces changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The apertures are made anew for each case because clear_apertures at the end of the loop
    // removes them; dcode_index needs them before the first trace is added.
    round_aperture(10, 20);
    round_aperture(11, 30);
    for (const T& t : c.before) add_trace(1, 1, 1, dcode_index(t.dcode), t.x1, t.y1, t.x2, t.y2);
    // A full circle in the selection is never changed.
    find_or_create_bucket({1, 1, 1}, EL_ARC, dcode_index(10));
    // Both ends are the same offset (100, 0) from the centre, so only the quadrant flag tells a
    // whole circle from an arc of no length. It lies around (5000, 5000), clear of the traces of
    // every case.
    ARC_WORDS circle{};
    circle.cx = 5000, circle.cy = 5000, circle.x1 = 100, circle.x2 = 100, circle.quadrants = QUAD_FULL_CIRCLE;
    add_arc_record(circle);
    element_dbs[1].highest = 1;
    // The result is true even where nothing needs trimming; the status text is what tells the
    // cases apart.
    ASSERT_TRUE(trim_traces(c.connect, c.clip, c.fraction));
    // A removed duplicate does not count as a change: that case expects "No traces changed"
    // although one of its two traces is gone.
    EXPECT_EQ(status_line_text, c.status);
    EXPECT_EQ(traces_now(), as_set(c.after));
    // A case that changes nothing may leave no step to undo, so Undo runs only when there is one.
    // The comparison after it holds either way.
    if (undo_available()) undo_last();
    EXPECT_EQ(traces_now(), as_set(c.before)) << "Undo gives the traces back";
    undo_clear();
    clear_database(true, false);
    clear_apertures();
  }
}

// The overhangs of 900 and 800 are far above the clip length of 200 used in the cases above. The
// traces cross at (0, 0), and of each the longer side stays: 2000 against 900, and 1000 against
// 800.
TEST_F(Trim, TheToolClipsCrossingTracesWhateverTheirOverhang) {
  round_aperture(10, 20);
  add_trace(1, 1, 1, dcode_index(10), -900, 0, 2000, 0);
  add_trace(1, 1, 1, dcode_index(10), 0, -800, 0, 1000);
  element_dbs[1].highest = 1;
  // The call takes neither traces nor distances: it works on the selection, which here holds just
  // these two.
  ASSERT_TRUE(trim_picked_pair());
  EXPECT_EQ(traces_now(), as_set({{0, 0, 2000, 0}, {0, 0, 0, 1000}}));
  EXPECT_EQ(status_line_text, "2 traces changed");
}

namespace {

// An arc as drawn: from start to end about the centre, counter-clockwise or not.
struct A {
  // The ends are whole units and so may lie slightly off the circle: (-87, 996) is about 999.8
  // from (0, 0), at 95 degrees on a circle of radius 1000.
  lPOINT start, end, centre;
  bool ccw;
  int32_t dcode = 10;
};

// An arc as the job holds it: centre, the ends in clockwise order, the direction of travel, D code.
using ARCS = std::multiset<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t>>;

ARCS arcs_now() {
  ARCS out;
  for (int db = 0; db <= 1; ++db)
    for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_ARC)
          for (EL_REC* r = b->first; r; r = r->next) {
            const ARC_WORDS& w = static_cast<const ARC_REC*>(r)->arc;
            // All bits of the mask must be set, so an arc that has only some of them is still
            // listed.
            if ((w.quadrants & QUAD_FULL_CIRCLE) == QUAD_FULL_CIRCLE) continue;
            // The record holds its ends as offsets from the centre; adding the centre gives job
            // coordinates. The direction is part of the entry, so two arcs over the same points
            // drawn opposite ways stay distinct, and the duplicate case can say which one is left.
            out.insert({w.cx, w.cy, w.cx + w.x1, w.cy + w.y1, w.cx + w.x2, w.cy + w.y2,
                        (w.quadrants & QUAD_REVERSED) != 0, apertures[b->aperture].dcode});
          }
  return out;
}

ARCS as_set(const std::vector<A>& arcs) {
  ARCS out;
  for (const A& a : arcs) {
    // Expected arcs pass through the same conversion as drawn ones, so end order and rounding
    // agree and the comparison can be exact.
    const ARC_WORDS w = arc_words_from(a.start, a.end, a.centre, a.ccw);
    out.insert(
        {w.cx, w.cy, w.cx + w.x1, w.cy + w.y1, w.cx + w.x2, w.cy + w.y2, (w.quadrants & QUAD_REVERSED) != 0, a.dcode});
  }
  return out;
}

void add_arc(const A& a) {
  // The bucket has to be chosen first: add_arc_record is given only the arc's words, and no table,
  // layer or aperture. The aperture must exist by then.
  find_or_create_bucket({1, 1, 1}, EL_ARC, dcode_index(a.dcode));
  add_arc_record(arc_words_from(a.start, a.end, a.centre, a.ccw));
}

}  // namespace

// Arcs overshoot, stop short and duplicate like traces: they are cut and lengthened along their
// circles, keep their direction of travel, and Undo gives them back.
TEST_F(Trim, CutsAndJoinsArcsAlongTheirCircles) {
  // In the first case the circle of radius 1000 about (0, -100) meets y = 0 at x = ±sqrt(1000² -
  // 100²), about ±995. In the overshoot that stays, the arc runs on from 90 to 120 degrees, about
  // 524 along the circle and so beyond the clip length of 200.
  const struct {
    const char* name;
    std::vector<T> traces;
    std::vector<A> arcs;
    uint32_t connect, clip;
    std::vector<T> traces_after;
    std::vector<A> arcs_after;
    const char* status;
  } cases[] = {
      {"an arc crossing a trace twice has both overhangs cut back",
       {{-2000, 0, 2000, 0}},
       {{{1000, -100}, {-1000, -100}, {0, -100}, true}},
       0,
       200,
       {{-2000, 0, 2000, 0}},
       {{{995, 0}, {-995, 0}, {0, -100}, true}},
       "One trace changed"},
      {"an arc and a trace overshooting each other are cut at their crossing",
       {{0, 900, 0, 3000}},
       {{{1000, 0}, {-87, 996}, {0, 0}, true}},
       0,
       200,
       {{0, 1000, 0, 3000}},
       {{{1000, 0}, {0, 1000}, {0, 0}, true}},
       "2 traces changed"},
      {"two arcs overshooting each other are cut at their crossing",
       {},
       {{{1000, 0}, {-87, 996}, {0, 0}, true}, {{-1000, 2000}, {-4, 913}, {-1000, 1000}, false}},
       0,
       200,
       {},
       {{{1000, 0}, {0, 1000}, {0, 0}, true}, {{-1000, 2000}, {0, 1000}, {-1000, 1000}, false}},
       "2 traces changed"},
      {"an arc overshooting by more than the clip length stays, a trace ending on it too",
       {{0, 1000, 0, 3000}},
       {{{1000, 0}, {-500, 866}, {0, 0}, true}},
       0,
       200,
       {{0, 1000, 0, 3000}},
       {{{1000, 0}, {-500, 866}, {0, 0}, true}},
       "No traces changed"},
      {"an arc end short of a trace is joined where the trace's line meets the circle",
       {{0, 1050, 0, 3000}},
       {{{1000, 0}, {87, 996}, {0, 0}, true}},
       150,
       0,
       {{0, 1000, 0, 3000}},
       {{{1000, 0}, {0, 1000}, {0, 0}, true}},
       "2 traces changed"},
      {"an arc joined end to end with a trace is unchanged",
       {{0, 1000, 0, 3000}},
       {{{1000, 0}, {0, 1000}, {0, 0}, true}},
       150,
       200,
       {{0, 1000, 0, 3000}},
       {{{1000, 0}, {0, 1000}, {0, 0}, true}},
       "No traces changed"},
      {"a duplicate arc with the same aperture goes, whichever way it was drawn",
       {},
       {{{1000, 0}, {0, 1000}, {0, 0}, true}, {{0, 1000}, {1000, 0}, {0, 0}, false}},
       150,
       200,
       {},
       {{{0, 1000}, {1000, 0}, {0, 0}, false}},
       "No traces changed"},
      {"with another aperture both arcs stay",
       {},
       {{{1000, 0}, {0, 1000}, {0, 0}, true}, {{1000, 0}, {0, 1000}, {0, 0}, true, 11}},
       150,
       200,
       {},
       {{{1000, 0}, {0, 1000}, {0, 0}, true}, {{1000, 0}, {0, 1000}, {0, 0}, true, 11}},
       "No traces changed"},
      {"the other arc between the same ends is no duplicate",
       {},
       {{{1000, 0}, {0, 1000}, {0, 0}, true}, {{1000, 0}, {0, 1000}, {0, 0}, false}},
       150,
       200,
       {},
       {{{1000, 0}, {0, 1000}, {0, 0}, true}, {{1000, 0}, {0, 1000}, {0, 0}, false}},
       "No traces changed"},
  };
  // The arc's ends are those of the records, as each was rounded when drawn.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    round_aperture(10, 20);
    round_aperture(11, 30);
    for (const T& t : c.traces) add_trace(1, 1, 1, dcode_index(t.dcode), t.x1, t.y1, t.x2, t.y2);
    for (const A& a : c.arcs) add_arc(a);
    element_dbs[1].highest = 1;
    // Taken from the records before trimming, so that Undo is measured against what the job really
    // held.
    const ARCS arcs_before = arcs_now();
    ASSERT_TRUE(trim_traces(c.connect, c.clip, 0.2));
    // Arcs are counted as traces, and an arc cut at both ends counts once.
    EXPECT_EQ(status_line_text, c.status);
    EXPECT_EQ(traces_now(), as_set(c.traces_after));
    EXPECT_EQ(arcs_now(), as_set(c.arcs_after));
    if (undo_available()) undo_last();
    EXPECT_EQ(traces_now(), as_set(c.traces)) << "Undo gives the traces back";
    EXPECT_EQ(arcs_now(), arcs_before) << "and the arcs";
    undo_clear();
    clear_database(true, false);
    clear_apertures();
  }
}

// First the arc runs to 120 degrees and the trace starts inside the circle at y = 400; both are
// cut at (0, 1000). Then the arc stops at 60 degrees and the trace at y = 1300, and both are
// lengthened to that same point.
TEST_F(Trim, TheToolClipsACrossingArcAndTraceAndJoinsThemWhenApart) {
  round_aperture(10, 20);
  add_trace(1, 1, 1, dcode_index(10), 0, 400, 0, 3000);
  add_arc({{1000, 0}, {-500, 866}, {0, 0}, true});
  element_dbs[1].highest = 1;
  ASSERT_TRUE(trim_picked_pair());
  EXPECT_EQ(traces_now(), as_set({{0, 1000, 0, 3000}}));
  EXPECT_EQ(arcs_now(), as_set({{{1000, 0}, {0, 1000}, {0, 0}, true}}));
  clear_database(true, false);
  // Apart: the arc's end is lengthened to where the trace's line meets its circle.
  add_trace(1, 1, 1, dcode_index(10), 0, 1300, 0, 3000);
  // The ends (500, 866) and (0, 1300) are about 660 apart, and the tool joins them without being
  // given a connect distance.
  add_arc({{1000, 0}, {500, 866}, {0, 0}, true});
  element_dbs[1].highest = 1;
  ASSERT_TRUE(trim_picked_pair());
  EXPECT_EQ(traces_now(), as_set({{0, 1000, 0, 3000}}));
  EXPECT_EQ(arcs_now(), as_set({{{1000, 0}, {0, 1000}, {0, 0}, true}}));
}

// Of two equally near partners the first in the list wins, wherever the index files them.
TEST_F(Trim, EqualPartnersGoToTheFirstInTheList) {
  const auto edge = [](lPOINT a, lPOINT b) {
    TRIM_EDGE e;
    e.a = a, e.b = b;
    e.min_size = 20;
    return e;
  };
  // The probe (last) ends 100 below the ends of two traces that leave it at right angles.
  const TRIM_EDGE left = edge({-100, 100}, {-3000, 100}), right = edge({100, 100}, {3000, 100});
  // The probe's end (0, 0) is equally far, about 141, from (-100, 100) and from (100, 100), well
  // within the connect distance of 500.
  const TRIM_EDGE probe = edge({0, -2000}, {0, 0});
  for (const bool left_first : {true, false}) {
    // Only the order of the two partners changes between the runs, not their coordinates, so a
    // choice made by position would fail one of them.
    std::vector<TRIM_EDGE> edges = left_first ? std::vector{left, right, probe} : std::vector{right, left, probe};
    TRIM_RESULT result;
    trim_core(edges, 500, 0, 0, result);
    // This must hold before back() is called, since the connector is read as the last changed edge
    // and an empty list has none.
    ASSERT_EQ(result.added, 1);
    const TRIM_EDGE& connector = result.changed.back();
    EXPECT_EQ(connector.b, (left_first ? left : right).a);
  }
}

// The box index answers exactly the boxes that meet the query (touching counts), in item order, for
// boxes from points to the whole coordinate range and for levels of sizes that nothing fills.
TEST(TrimIndex, FindsExactlyTheBoxesThatMeetTheQuery) {
  const struct {
    const char* name;
    int32_t largest;  // the boxes' sides run up to this
    int32_t spread;   // and their corners over -spread .. spread
  } cases[] = {{"points", 0, 1000},
               {"small boxes, crowded", 50, 200},
               {"sizes 0 to 10^9", 1000000000, 1000000000},
               {"at the coordinate limits", 2000, 1000000000}};
  // A fixed seed repeats the same boxes on every run with the same library, so a failing query
  // number can be found again.
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The exponent stops at 30 because 1 << 31 does not fit a signed 32-bit integer.
    std::uniform_int_distribution<int32_t> at(-c.spread, c.spread), exponent(0, 30);
    const auto random_box = [&] {
      const int32_t x = at(rng), y = at(rng);
      // Sides are one less than a power of two, which spreads them over all magnitudes, then
      // capped: with a largest side of 50, exponent 5 gives 31 and exponent 6 gives 63, cut to 50.
      const int32_t w = c.largest == 0 ? 0 : std::min<int32_t>(c.largest, (1 << exponent(rng)) - 1);
      const int32_t h = c.largest == 0 ? 0 : std::min<int32_t>(c.largest, (1 << exponent(rng)) - 1);
      // The sum is made in 64 bits and clamped so that a far corner cannot overflow. With these
      // cases it reaches at most 2,000,000,000, just under INT32_MAX.
      return lRECT{x, y, static_cast<int32_t>(std::min<int64_t>(int64_t{x} + w, INT32_MAX)),
                   static_cast<int32_t>(std::min<int64_t>(int64_t{y} + h, INT32_MAX))};
    };
    std::vector<std::pair<uint32_t, lRECT>> entries;
    // Item numbers go up in threes, so an index that returned positions instead of item numbers
    // would be caught. They ascend, which puts the expected list in item order.
    for (uint32_t i = 0; i < 400; ++i) entries.push_back({i * 3, random_box()});
    entries.push_back({5000, entries[7].second});  // the same box twice
    BOX_LADDER index;
    index.build(entries);
    // Reused for every query, so the index must replace what the last one left in it.
    std::vector<uint32_t> found;
    for (int q = 0; q < 400; ++q) {
      // With 401 entries the first 200 queries are random boxes and the other 200 are stored
      // boxes, which meet at least themselves. Without those, widely spread boxes could give
      // mostly empty answers.
      const lRECT query = q < 400 - static_cast<int>(entries.size() / 2) ? random_box() : entries[q].second;
      std::vector<uint32_t> expected;
      for (const auto& [item, box] : entries)
        if (!box.disjoint(query)) expected.push_back(item);
      index.query(query, found);
      ASSERT_EQ(found, expected) << "query " << q;
    }
  }
}
