// Trim traces: joined traces stay, duplicates go only with the same aperture, overshoots are cut back
// to the crossing, gaps are closed at the lines' crossing or, at an acute corner, by a new trace; the
// status texts, the new selection, and Undo giving the job back.

#include <set>
#include <tuple>

#include "edit/tests/edit_test_support.h"
#include "edit/trim.h"

namespace {

struct T {
  int32_t x1, y1, x2, y2;
  int32_t dcode = 10;
};

using TRACES = std::multiset<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>>;

// Every trace of layer 1 in both tables, each with its ends in ascending order.
TRACES traces_now() {
  TRACES out;
  for (int db = 0; db <= 1; ++db)
    for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_TRACE)
          for (EL_REC* r = b->first; r; r = r->next) {
            const auto* t = static_cast<const TRACE_REC*>(r);
            lPOINT a{t->x1, t->y1}, c{t->x2, t->y2};
            if (std::tie(c.x, c.y) < std::tie(a.x, a.y)) std::swap(a, c);
            out.insert({a.x, a.y, c.x, c.y, apertures[b->aperture].dcode});
          }
  return out;
}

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

TEST_F(Trim, PassesOnTheCasesOfACleanUp) {
  const struct {
    const char* name;
    std::vector<T> before;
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
    round_aperture(10, 20);
    round_aperture(11, 30);
    for (const T& t : c.before) add_trace(1, 1, 1, dcode_index(t.dcode), t.x1, t.y1, t.x2, t.y2);
    // A full circle in the selection is never changed.
    find_or_create_bucket({1, 1, 1}, EL_ARC, dcode_index(10));
    ARC_WORDS circle{};
    circle.cx = 5000, circle.cy = 5000, circle.x1 = 100, circle.x2 = 100, circle.quadrants = QUAD_FULL_CIRCLE;
    add_arc_record(circle);
    element_dbs[1].highest = 1;
    ASSERT_TRUE(trim_traces(c.connect, c.clip, c.fraction));
    EXPECT_EQ(status_line_text, c.status);
    EXPECT_EQ(traces_now(), as_set(c.after));
    if (undo_available()) undo_last();
    EXPECT_EQ(traces_now(), as_set(c.before)) << "Undo gives the traces back";
    undo_clear();
    clear_database(true, false);
    clear_apertures();
  }
}

TEST_F(Trim, TheToolClipsCrossingTracesWhateverTheirOverhang) {
  round_aperture(10, 20);
  add_trace(1, 1, 1, dcode_index(10), -900, 0, 2000, 0);
  add_trace(1, 1, 1, dcode_index(10), 0, -800, 0, 1000);
  element_dbs[1].highest = 1;
  ASSERT_TRUE(trim_picked_pair());
  EXPECT_EQ(traces_now(), as_set({{0, 0, 2000, 0}, {0, 0, 0, 1000}}));
  EXPECT_EQ(status_line_text, "2 traces changed");
}
