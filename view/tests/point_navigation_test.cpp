/*
 * Checks how points and markers are stepped through, captioned, drawn as overlay lines and read
 * from text. Loading points starts a mode with no current entry; a step then picks an index and
 * centres the view on that point. The navigation state, the lists, the view and the hooks are
 * globals, so the fixture clears them after each test. The zoom box test needs a job with a trace,
 * because a marker's box can come from the element below it.
 */
#include "view/point_navigation.h"

#include <gtest/gtest.h>

#include "model/job_file.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/text_units.h"
#include "utility/tokenizer.h"
#include "view/overlays.h"
#include "view/transform.h"

namespace {

// A 1001 x 801 view of an inch job at zoom 1, centred on the origin; navigation state cleared after.
class PointNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_screen_size(1000, 800);
    view_window.update_pixel_scale();
    view_window.set_centre(0, 0);
  }
  void TearDown() override {
    reset_view_transform();
    nav_state = NAV_STATE{};
    nav_points = NAV_POINT_LIST{};
    marker_set.reset();
    // One test installs a close_window hook, which later tests would otherwise go on calling.
    navigation_hooks::reset();
    reset_overlays();
    job_display = JOB_DISPLAY_STATE{};
    platform::headless_ui().reset();
  }
  static size_t beeps() { return platform::headless_ui().beeps().size(); }
};

TEST_F(PointNavigationTest, CaptionsCountTheNounAndPluralOnlyWithoutEd) {
  set_short_circuit_points({{10, 0}, {20, 0}, {30, 0}});
  EXPECT_EQ(nav_state.mode, NAV_SHORT_CIRCUITS);
  EXPECT_EQ(points_caption(), "Netlist extract: " + count_noun_text(3, "short circuit", true));
  step_points(NAV_STEP::next);
  step_points(NAV_STEP::next);
  EXPECT_EQ(points_caption(), "Netlist extract: 2 of 3 short circuits");

  struct CASE {
    int count;
    const char* noun;
    const char* caption;
  } cases[] = {
      {3, "selected", "Navigate: 1 of 3 selected"},
      {1, "pad", "Navigate: 1 of 1 pad"},
      {2, "pad", "Navigate: 1 of 2 pads"},
  };
  for (const CASE& c : cases) {
    // The points are all equal and still count separately: three copies of 5,5 give 1 of 3.
    set_navigate_points(std::vector<lPOINT>(static_cast<size_t>(c.count), lPOINT{5, 5}), "Navigate", c.noun);
    step_points(NAV_STEP::first);
    EXPECT_EQ(points_caption(), c.caption);
  }
}

TEST_F(PointNavigationTest, NextAndPreviousWrapWithABeep) {
  // -1 means no current point: both directions then go to 0 without a beep. With 3 points a beep
  // marks the wraps, 2 to 0 and 0 to 2.
  struct CASE {
    int current;
    NAV_STEP step;
    int expected;
    bool beep;
  } cases[] = {
      {-1, NAV_STEP::next, 0, false},     {0, NAV_STEP::next, 1, false},    {2, NAV_STEP::next, 0, true},
      {-1, NAV_STEP::previous, 0, false}, {0, NAV_STEP::previous, 2, true}, {2, NAV_STEP::previous, 1, false},
      {1, NAV_STEP::first, 0, false},
  };
  for (const CASE& c : cases) {
    const size_t before = beeps();
    EXPECT_EQ(step_index(c.current, 3, c.step), c.expected) << c.current;
    EXPECT_EQ(beeps() - before, c.beep ? 1u : 0u) << c.current;
  }
  EXPECT_EQ(step_index(-1, 0, NAV_STEP::next), -1);
}

TEST_F(PointNavigationTest, SteppingCentresTheViewAndClosestTakesTheFirstOfEqualOnes) {
  // Sorted by distance from the origin: (300, 400) at 500 before (0, -600) and (600, 0) at 600,
  // those two by direction.
  set_navigate_points({{600, 0}, {0, -600}, {300, 400}}, "Navigate", "via");
  EXPECT_EQ(nav_points.points, (std::vector<lPOINT>{{300, 400}, {600, 0}, {0, -600}}));
  const double zoom = view_window.zoom;
  // The first step back goes from -1 to 0, the second wraps to index 2, the point 0,-600.
  step_points(NAV_STEP::previous);
  step_points(NAV_STEP::previous);
  EXPECT_EQ(nav_points.current, 2);
  EXPECT_EQ(view_window.centre_x, 0);
  EXPECT_EQ(view_window.centre_y, -600);
  EXPECT_EQ(view_window.zoom, zoom);

  view_window.set_crosshair(300, 0);  // 300 from both (600, 0) and (0, 0)... and 400 from (300, 400)
  step_points(NAV_STEP::closest);
  // Distances from 300,0 in list order are 400, 300 and about 671, so index 1 wins.
  EXPECT_EQ(nav_points.current, 1);
  EXPECT_EQ(closest_index({{10, 0}, {-10, 0}}, {0, 0}), 0);
}

TEST_F(PointNavigationTest, NewPointsOfAnotherModeSurviveTheOldWindowClosing) {
  static int closes = 0;
  closes = 0;
  navigation_hooks::close_window = [] { ++closes; };
  set_navigate_points({{1, 1}, {2, 2}}, "Navigate", "pad");
  // Loading the second list closes the first one's window, and that closing must not clear the new
  // list: its three points and its kind have to be there afterwards.
  set_short_circuit_points({{5, 5}, {6, 6}, {7, 7}});
  EXPECT_GE(closes, 1);
  EXPECT_EQ(nav_state.mode, NAV_SHORT_CIRCUITS);
  EXPECT_EQ(nav_points.points.size(), 3u);
  EXPECT_EQ(nav_points.kind, NAV_SHORT_CIRCUITS);

  set_short_circuit_points({});
  EXPECT_EQ(nav_state.mode, NAV_NONE);
  EXPECT_TRUE(nav_points.points.empty());
  EXPECT_FALSE(navigation_shown());
  set_mark_flag(true, 7);
  EXPECT_TRUE(navigation_shown());
  clear_navigation_state();
  EXPECT_FALSE(navigation_shown());
}

TEST_F(PointNavigationTest, ArrowLengthsRoundToTensAboveOneHundred) {
  // Halves round up, 105 to 110, and 104 drops to 100; 57 and 100 itself are reported unchanged.
  struct CASE {
    double dx;
    int reported;
  } cases[] = {{104, 100}, {105, 110}, {57, 57}, {100, 100}};
  for (const CASE& c : cases) {
    MARKER arrow;
    arrow.kind = MARKER_ARROW;
    arrow.x1 = 1000;
    arrow.x2 = 1000 + c.dx;
    std::string expected;
    EXPECT_EQ(arrow.length_text(), format_length(expected, c.reported)) << c.dx;
  }
  MARKER position;
  EXPECT_EQ(position.length_text(), "0.0");
}

TEST_F(PointNavigationTest, MarkersDescribeThemselvesInDatabaseUnits) {
  MARKER arrow;
  arrow.kind = MARKER_ARROW;
  arrow.layer = 2;
  arrow.second_layer = 5;
  arrow.x1 = 0.0, arrow.y1 = 0.0, arrow.x2 = 0.3, arrow.y2 = 0.4;  // 300 by 400 units
  // Coordinates are divided by this: 0.3 / 0.001 = 300 and 0.4 / 0.001 = 400, which gives the
  // length 500 and the midpoint 150,200.
  arrow.divisor = 0.001;
  arrow.note = "gap";
  std::string length;
  EXPECT_EQ(arrow.describe(), "Layers 2 & 5: " + format_length(length, 500) + ". gap");
  EXPECT_EQ(arrow.position(), (lPOINT{150, 200}));
  // As a position the same marker is described by its first end, 0,0, and no longer by a length.
  arrow.kind = MARKER_POSITION;
  std::string point;
  format_xy(point, 0, 0, " ", false);
  EXPECT_EQ(arrow.describe(), "Layers 2 & 5: " + point + ". gap");

  marker_set = std::make_unique<MARKER_SET>();
  marker_set->markers = {arrow, arrow};
  // -0.1 / 0.001 = -100 extends the box to the left; the 300 and 400 come from the second ends,
  // which count even for position markers.
  marker_set->markers[1].x1 = -0.1;
  EXPECT_EQ(markers_bbox(), (lRECT{-100, 0, 300, 400}));
  rescale_markers(10);
  EXPECT_EQ(marker_set->markers[0].ends(), (POINT_PAIR{0, 0, 3000, 4000}));
  marker_set->noun = "marker";
  marker_set->title = "Check";
  marker_set->current = 1;
  EXPECT_EQ(markers_caption(), "Check: 2/" + count_noun_text(2, "marker", false));
}

TEST_F(PointNavigationTest, OverlayMarksWhatIsOnScreenAndArrowsAreClosedOutlines) {
  // Half of 20 is 10 and the raster centre is at 500,400, hence 490 to 510 and 390 to 410 below.
  cursor_cross.arm_x = cursor_cross.arm_y = 20;
  set_navigate_points({{0, 0}, {100000000, 0}}, "Navigate", "pad");
  NAV_OVERLAY overlay;
  build_navigation_overlay(overlay);
  // One X of half the arm at the raster centre; the far point is off screen.
  EXPECT_EQ(overlay.lines, (std::vector<POINT_PAIR>{{490, 390, 510, 410}, {490, 410, 510, 390}}));

  NAV_OVERLAY arrow;
  add_arrow(arrow, {0, 0}, {100, 0});
  ASSERT_EQ(arrow.lines.size(), 7u);
  for (size_t i = 0; i < 7; ++i)  // a closed outline
    EXPECT_EQ(arrow.lines[i].p2(), arrow.lines[(i + 1) % 7].p1());
}

TEST(MarkerRecords, ReadPositionsAndArrowsAndRefuseTheRest) {
  // 1.5 / 0.001 becomes 1500, and a position uses its one point for both ends. The keyword may be
  // in lower case. Refused are a missing number, a non-number, 1e999, which overflows a double,
  // and an unknown word.
  struct CASE {
    const char* text;
    bool ok;
    uint32_t kind;
    POINT_PAIR ends;  // database units at divisor 0.001
  } cases[] = {
      {"Position 1.5 -2", true, MARKER_POSITION, {1500, -2000, 1500, -2000}},
      {"arrow 0 0 0.3 0.4", true, MARKER_ARROW, {0, 0, 300, 400}},
      {"Arrow 0 0 0.3", false, 0, {}},
      {"Position 1.5 x", false, 0, {}},
      {"Position 1e999 0", false, 0, {}},
      {"Circle 1 2", false, 0, {}},
  };
  for (const CASE& c : cases) {
    FIELD_TOKENIZER tokens(" ", c.text);
    MARKER m;
    // Shows that a refused record leaves the note already in the marker alone.
    m.note = "kept";
    ASSERT_EQ(read_marker(tokens, 0.001, m), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(m.note, "kept") << c.text;
      continue;
    }
    EXPECT_EQ(m.kind, c.kind) << c.text;
    EXPECT_EQ(m.ends(), c.ends) << c.text;
    EXPECT_EQ(m.layer, 0);
  }
}

class MarkerZoomTest : public JobTest {};

TEST_F(MarkerZoomTest, ZoomBoxIsTheArrowThePolygonsOrTheElementUnderThePosition) {
  // The trace runs from 0,0 to 2000,0 and its box reaches 100 beyond on every side. A marker on
  // layer 2 at 1000,0 finds it; the same one on layer 3 finds nothing and gets a box of no size at
  // its point.
  add_trace(0, 2, 1, round_aperture(10, 100), 0, 0, 2000, 0);
  MARKER arrow;
  arrow.kind = MARKER_ARROW;
  arrow.x1 = 500, arrow.y1 = 300, arrow.x2 = -100, arrow.y2 = 900;
  MARKER with_polygons;
  with_polygons.x1 = with_polygons.x2 = 1000;
  with_polygons.polygons.emplace_back(lPOLY(lRECT{10, 20, 30, 40}));
  // The union takes -5 and 0 from this box, 30 and 40 from the first. The marker's own point at x
  // 1000 stays out of it.
  with_polygons.polygons.emplace_back(lPOLY(lRECT{-5, 0, 0, 5}));
  MARKER on_trace;
  on_trace.layer = 2;
  on_trace.x1 = on_trace.x2 = 1000;
  MARKER on_other_layer = on_trace;
  on_other_layer.layer = 3;
  struct CASE {
    const MARKER& marker;
    lRECT box;
    double fraction;
  } cases[] = {
      {arrow, {-100, 300, 500, 900}, 0.1},
      {with_polygons, {-5, 0, 30, 40}, 0.1},
      {on_trace, {-100, -100, 2100, 100}, 0.08},  // the box as the model gives it, the pen included
      {on_other_layer, {1000, 0, 1000, 0}, 0.08},
  };
  for (const CASE& c : cases) {
    const MARKER_ZOOM zoom = marker_zoom_box(c.marker);
    EXPECT_EQ(zoom.box, c.box) << c.fraction;
    EXPECT_EQ(zoom.fraction, c.fraction);
  }
}

}  // namespace
