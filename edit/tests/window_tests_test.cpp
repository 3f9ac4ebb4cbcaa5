// Window tests: every element type against the window in the four inside x crossing modes, whole
// buckets passed over by their box, and the disjoint-only outside test.

#include "edit/window_tests.h"
#include "edit/tests/edit_test_support.h"
#include "model/walks.h"

namespace {

// Builds one small layout at a time around a fixed square window and checks how many records
// run_on_layer_set hands to a counting visitor. add_shape stores an element on layer 1,
// count_passing walks that layer and returns the count, and the tests compare it with a
// hand-worked answer. The mode under test travels in globals: engine_state.inside is assigned
// directly, while WINDOW_SCOPE sets the window and crossing until it is destroyed. A test that
// changes inside or the disjoint-only hook therefore has to put it back itself.
const lRECT window{0, 0, 1000, 1000};

enum SHAPE {
  PAD_ON_BORDER,
  TRACE_THROUGH,
  TRACE_HALF_IN,
  ARC_BULGING_OUT,
  POLYGON_WITH_HOLE_IN_WINDOW,
  POLYGON_AROUND
};

void add_shape(SHAPE shape, uint32_t ap) {
  switch (shape) {
    case PAD_ON_BORDER: add_pad(1, 1, 1, ap, 1000, 500); break;
    case TRACE_THROUGH: add_trace(1, 1, 1, ap, -500, 500, 1500, 500); break;
    case TRACE_HALF_IN: add_trace(1, 1, 1, ap, 500, 500, 1500, 500); break;
    case ARC_BULGING_OUT: {
      // Both ends inside at (900, 400) and (100, 400); clockwise through +x, -y and -x the arc reaches
      // y = -400 below the window.
      find_or_create_bucket({1, 1, 1}, EL_ARC, ap);
      ARC_WORDS a;
      a.cx = 500, a.cy = 100, a.radius = 500;
      // Ends are offsets from the centre: 500 + 400 = 900 and 100 + 300 = 400. Since 400² + 300² =
      // 500², both lie exactly on the circle.
      a.x1 = 400, a.y1 = 300, a.x2 = -400, a.y2 = 300;
      a.quadrants = 0b0111;
      add_arc_record(a);
      break;
    }
    case POLYGON_WITH_HOLE_IN_WINDOW: {
      // The outline lies outside around the window; its hole lies inside it.
      find_or_create_bucket({1, 1, 1}, EL_POLYGON, NO_APERTURE);
      lPOLYGROUP* g = box_group(-2000, -2000, 3000, 3000);
      g->add_hole(make_poly({{100, 100}, {100, 900}, {900, 900}, {900, 100}}));
      add_polygon_record(g);
      break;
    }
    case POLYGON_AROUND: {
      find_or_create_bucket({1, 1, 1}, EL_POLYGON, NO_APERTURE);
      lPOLYGROUP* g = box_group(-2000, -2000, 3000, 3000);
      add_polygon_record(g);
      break;
    }
  }
}

// At namespace scope so that the captureless lambdas below can reach it. Each one counts first,
// and the comma operator then yields EDIT_KEEP as the result.
int passed;
const EDIT_VISITOR count_all[5] = {
    [] { return ++passed, static_cast<int>(EDIT_KEEP); }, [] { return ++passed, static_cast<int>(EDIT_KEEP); },
    [] { return ++passed, static_cast<int>(EDIT_KEEP); }, [] { return ++passed, static_cast<int>(EDIT_KEEP); },
    [] { return ++passed, static_cast<int>(EDIT_KEEP); }};

int count_passing(bool use_window) {
  passed = 0;
  LAYER_SET layer_one(false);
  layer_one.set(1, true);
  EXPECT_TRUE(run_on_layer_set(use_window, count_all, 1, 3, layer_one));
  return passed;
}

}  // namespace

using WindowTests = EditTest;

// The pad centred at x = 1000 sits exactly on the window's edge and must count as inside in both
// modes, so the border belongs to the window. TRACE_THROUGH has both ends outside and counts as
// outside even without crossing; TRACE_HALF_IN has one end on each side and needs crossing either
// way. POLYGON_AROUND covers the window but has no edge in it, so it is never inside.
TEST_F(WindowTests, TypeByInsideByCrossing) {
  struct CASE {
    SHAPE shape;
    bool inside, crossing_inside, outside, crossing_outside;
  };
  const CASE cases[] = {
      // shape                      inside  +crossing  outside  +crossing
      {PAD_ON_BORDER, true, true, false, false},
      {TRACE_THROUGH, false, true, true, true},
      {TRACE_HALF_IN, false, true, false, true},
      {ARC_BULGING_OUT, false, true, false, true},
      {POLYGON_WITH_HOLE_IN_WINDOW, false, true, true, true},
      {POLYGON_AROUND, false, false, true, true},
  };
  const uint32_t ap = round_aperture(10, 100);
  for (const CASE& c : cases) {
    add_shape(c.shape, ap);
    // The first index is the inside flag, so the outside pair comes first, the reverse of the
    // table's column order.
    const bool expected[2][2] = {{c.outside, c.crossing_outside}, {c.inside, c.crossing_inside}};
    for (int inside = 0; inside <= 1; ++inside) {
      for (int crossing = 0; crossing <= 1; ++crossing) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " inside " << inside << " crossing " << crossing);
        engine_state.inside = static_cast<uint8_t>(inside);
        WINDOW_SCOPE scope(&window, crossing);
        EXPECT_EQ(count_passing(true), expected[inside][crossing] ? 1 : 0);
      }
    }
    engine_state.inside = 1;
    EXPECT_EQ(count_passing(false), 1) << "without the window every record is given";
    // Each count must be 0 or 1, so the shape has to go before the next one is added.
    clear_database(true, false);
  }
}

TEST_F(WindowTests, BucketsArePassedOverByTheirBoxAndTheScopePutsTheWindowBack) {
  const uint32_t ap = round_aperture(10, 100);
  for (int32_t x : {100, 200, 300}) add_pad(1, 1, 1, ap, x, 500);
  const EL_BUCKET* pads = element_dbs[1].layers[1].first->first;
  const lRECT other{-5, -5, 5, 5};
  {
    WINDOW_SCOPE outer(&other, true);
    {
      WINDOW_SCOPE scope(&window, false);
      EXPECT_NE(window_test_for_bucket(true, pads), nullptr);
      engine_state.inside = 0;
      EXPECT_EQ(window_test_for_bucket(true, pads), nullptr) << "all inside: nothing can be outside";
      EXPECT_EQ(count_passing(true), 0);
      // Must be back at 1 before the check against the other window: pads clear of that window
      // would count as outside it.
      engine_state.inside = 1;
    }
    // Comparing addresses shows that the caller's own rectangle is current again, not an equal
    // copy.
    EXPECT_EQ(&current_window(), &other);
    EXPECT_EQ(window_test_for_bucket(true, pads), nullptr) << "disjoint from the window: nothing inside";
  }
  EXPECT_EQ(engine_state.window, nullptr);
  EXPECT_EQ(engine_state.crossing, 0);
  EXPECT_EQ(&current_window(), &job_display.frame) << "no window of its own: the job frame";
}

// The trace's box spans x from -500 to 1500 at y = 500 and so meets the window, although both its
// ends are outside. The same record therefore counts once by default and not at all with the hook
// set.
TEST_F(WindowTests, DisjointOnlyCountsAsOutsideOnlyWhatIsClearOfTheWindow) {
  const uint32_t ap = round_aperture(10, 100);
  add_shape(TRACE_THROUGH, ap);
  engine_state.inside = 0;
  WINDOW_SCOPE scope(&window, false);
  EXPECT_EQ(count_passing(true), 1) << "both ends outside";
  model_hooks::window_test_disjoint_only = 1;
  EXPECT_EQ(count_passing(true), 0) << "its box meets the window";
  // EXPECT_EQ carries on after a failure, so these resets run even when a count above is wrong.
  model_hooks::window_test_disjoint_only = 0;
  engine_state.inside = 1;
}
