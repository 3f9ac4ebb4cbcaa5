// The edit tool: the constructions behind its clicks, each code's click sequence against the job
// (what is inserted, and that one Undo gives the job's bytes back), cancels and refused clicks,
// the XOR preview on the recorder, and the coordinate display.

#include "edit/edit_tool.h"
#include "edit/edit_tool_constructions.h"
#include "edit/overlay_port.h"
#include "edit/tests/edit_test_support.h"
#include "edit/trace_edit.h"
#include "model/selection_filter.h"
#include "utility/numbered_messages.h"
#include "utility/text_units.h"

namespace {

lPOINT cursor;

class EditToolTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    install_selection_filter();
    cursor = {};
    model_hooks::cursor_position = [] { return cursor; };
    round_aperture(10, 100);
    set_insert_dcode(10);
    set_insert_layers("1");
  }
  void TearDown() override {
    edit_tool.reset();
    edit_tool_view = {};
    insertion_targets = INSERTION_TARGETS{};
    EditTest::TearDown();
  }
  // Moves the crosshair and clicks there.
  static void click_at(int32_t code, lPOINT at) {
    cursor = at;
    edit_tool.click(code);
  }
  // The element counts on layer 1 by type (pads, traces, arcs, polygons).
  static std::array<int, 4> counts() {
    std::array<int, 4> n{};
    for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
      for (const EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type <= EL_POLYGON) n[b->type] += records_in(b);
    return n;
  }
  TEST_FOLDER folder_;
};

TEST(EditToolConstructions, OrthogonalSnapTakesTheNearestOfEightDirections) {
  const struct {
    lPOINT to, expected;
  } cases[] = {
      {{3, 1}, {3, 0}},      // q below tan 22.5: horizontal
      {{3, 2}, {2, 2}},      // diagonal of the smaller magnitude
      {{1, 3}, {0, 3}},      // q = 3 above tan 67.5: vertical
      {{0, -7}, {0, -7}},    // dx = 0
      {{-3, 2}, {-2, 2}},    // diagonal to the left
      {{-2, -3}, {-2, -2}},  // steeper than 45 degrees, below 67.5
  };
  for (const auto& c : cases) {
    const lPOINT p = orthogonal_point({0, 0}, c.to);
    EXPECT_EQ(p, c.expected) << c.to.x << "," << c.to.y;
  }
}

TEST(EditToolConstructions, ArcConstructionsAndTheirRefusals) {
  const auto three = three_point_arc({-100, 0}, {100, 0}, {0, 100});
  ASSERT_TRUE(three);
  EXPECT_EQ(three->centre, (lPOINT{0, 0}));
  EXPECT_EQ(three->radius, 100);

  // The chord and point arc passes on the side of the point.
  EXPECT_TRUE(chord_point_arc({-100, 0}, {100, 0}, {0, 100})->clockwise);
  EXPECT_FALSE(chord_point_arc({-100, 0}, {100, 0}, {0, -100})->clockwise);

  // Tangent at the chord's end to the direction towards the cursor.
  const auto tangent = chord_tangent_arc({-100, 0}, {100, 0}, {100, 100}, false);
  ASSERT_TRUE(tangent);
  EXPECT_EQ(tangent->centre, (lPOINT{0, 0}));

  const auto centred = centre_chord_arc({0, 0}, {100, 0}, {0, 37}, false);
  ASSERT_TRUE(centred);
  EXPECT_EQ(centred->end, (lPOINT{0, 100}));
  EXPECT_EQ(centred->radius, 100);
  // A diagonal end is never nearer than the radius.
  const auto diagonal = centre_chord_arc({0, 0}, {100, 0}, {5, 5}, false);
  EXPECT_GE(std::hypot(diagonal->end.x, diagonal->end.y), 100.0);

  // No construction: collinear points, points so nearly collinear that the centre lies far beyond
  // the coordinate range, the cursor on the centre, a circle of radius 0 or beyond the range.
  EXPECT_FALSE(three_point_arc({0, 0}, {100, 100}, {50, 50}));
  EXPECT_FALSE(three_point_arc({0, 0}, {2000000, 0}, {1000000, 1}));
  EXPECT_FALSE(chord_point_arc({-900000000, 0}, {900000000, 0}, {0, 1}));
  EXPECT_FALSE(chord_tangent_arc({0, 0}, {100, 0}, {200, 0}, false));
  EXPECT_FALSE(centre_chord_arc({0, 0}, {100, 0}, {0, 0}, false));
  EXPECT_FALSE(circle_through({0, 0}, {0, 0}));
  EXPECT_FALSE(circle_through({-800000000, 0}, {800000000, 0}));
}

TEST(EditToolConstructions, ThreePointArcRunsFromTheFirstPointThroughTheSecondToTheThird) {
  // Points on a circle of radius 40000 about (3000, -2000), given by their angles: every quadrant
  // order, both ways round, minor and major arcs.
  const auto on_circle = [](double degrees) {
    return lPOINT{round_i32(3000 + 40000 * std::cos(degrees * M_PI / 180)),
                  round_i32(-2000 + 40000 * std::sin(degrees * M_PI / 180))};
  };
  const struct {
    const char* name;
    lPOINT p1, p2, p3;
  } cases[] = {
      {"first to second quadrant, ccw", on_circle(10), on_circle(60), on_circle(120)},
      {"second to third, ccw", on_circle(100), on_circle(150), on_circle(260)},
      {"third to fourth, ccw", on_circle(190), on_circle(250), on_circle(300)},
      {"fourth to first, ccw", on_circle(280), on_circle(350), on_circle(80)},
      {"second to first, cw", on_circle(120), on_circle(60), on_circle(10)},
      {"third to second, cw", on_circle(260), on_circle(150), on_circle(100)},
      {"fourth to third, cw", on_circle(300), on_circle(250), on_circle(190)},
      {"first to fourth, cw", on_circle(80), on_circle(350), on_circle(280)},
      {"major arc, ccw", on_circle(0), on_circle(135), on_circle(300)},
      {"major arc, cw", on_circle(300), on_circle(135), on_circle(0)},
      {"across the x axis, cw", on_circle(30), on_circle(0), on_circle(-30)},
      {"middle point close to the start", on_circle(45), on_circle(46), on_circle(200)},
      {"near-collinear, bulging up", {0, 0}, {500000, 300}, {1000000, 0}},
      {"near-collinear, bulging down", {0, 0}, {500000, -300}, {1000000, 0}},
      {"near-collinear, back over itself", {1000000, 0}, {500000, 300}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto arc = three_point_arc(c.p1, c.p2, c.p3);
    ASSERT_TRUE(arc);
    const ARC_WORDS words = arc->words();
    const ARC_WALK middle = walk_arc(words, c.p2), end = walk_arc(words, c.p3);
    EXPECT_EQ(middle.travel_start, c.p1);
    EXPECT_GT(end.sweep, 0);
    EXPECT_LT(end.sweep, 360);
    EXPECT_LT(middle.to_point, end.sweep) << "the arc passes the middle point";
    EXPECT_LT(middle.off_circle, 2);
    EXPECT_LT(end.off_circle, 2);
  }
}

TEST_F(EditToolTest, EachCodesClicksInsertItsElementsAsOneUndoStep) {
  struct CASE {
    const char* name;
    int32_t code;
    std::vector<lPOINT> clicks;
    std::array<int, 4> inserted;  // pads, traces, arcs, polygons
    int32_t state_after;
  };
  const CASE cases[] = {
      {"pad", TOOL_PAD, {{5, 5}}, {1, 0, 0, 0}, TOOL_ARMED},
      {"trace", TOOL_TRACE, {{0, 0}, {100, 0}}, {0, 1, 0, 0}, TOOL_TRACE},
      {"orthogonal trace", TOOL_ORTHOGONAL_TRACE, {{0, 0}, {300, 100}}, {0, 1, 0, 0}, TOOL_ORTHOGONAL_TRACE},
      {"90-degree pair", TOOL_TRACE_PAIR, {{0, 0}, {100, 50}}, {0, 2, 0, 0}, TOOL_TRACE_PAIR},
      {"arrow", TOOL_ARROW, {{0, 0}, {400, 0}}, {0, 3, 0, 0}, TOOL_IDLE},
      {"rectangle traces", TOOL_RECT_TRACES, {{0, 0}, {100, 50}}, {0, 4, 0, 0}, TOOL_ARMED},
      {"rectangle polygon", TOOL_RECT_POLYGON, {{0, 0}, {100, 50}}, {0, 0, 0, 1}, TOOL_IDLE},
      {"circle polygon", TOOL_CIRCLE_POLYGON, {{0, 0}, {100, 0}}, {0, 0, 0, 1}, TOOL_IDLE},
      {"circle trace", TOOL_CIRCLE_TRACE, {{0, 0}, {100, 0}}, {0, 0, 1, 0}, TOOL_ARMED},
      {"3 point arc", TOOL_ARC_3_POINT, {{-100, 0}, {100, 0}, {0, 100}}, {0, 0, 1, 0}, TOOL_ARMED},
      {"chord and tangent", TOOL_ARC_CHORD_TANGENT, {{-100, 0}, {100, 0}, {100, 100}}, {0, 0, 1, 0}, TOOL_ARMED},
      {"chord and point", TOOL_ARC_CHORD_POINT, {{-100, 0}, {100, 0}, {0, -60}}, {0, 0, 1, 0}, TOOL_ARMED},
      {"centre and chord", TOOL_ARC_CENTRE_CHORD, {{0, 0}, {100, 0}, {0, 50}}, {0, 0, 1, 0}, TOOL_ARMED},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    add_pad(0, 2, 1, dcode_index(10), 7, 7);  // something to keep
    const std::string before = job_file_bytes(folder_);
    for (const lPOINT& p : c.clicks) click_at(c.code, p);
    EXPECT_EQ(counts(), c.inserted);
    EXPECT_EQ(edit_tool.state, c.state_after);
    ASSERT_TRUE(undo_available());
    undo_last();
    EXPECT_EQ(job_file_bytes(folder_), before);
    edit_tool.reset();
    undo_clear();
    clear_database(true, false);
    round_aperture(10, 100);
  }
}

TEST_F(EditToolTest, InsertedGeometry) {
  // Traces chain: three clicks, two traces sharing the middle point.
  for (const lPOINT p : {lPOINT{0, 0}, lPOINT{100, 0}, lPOINT{100, 80}}) click_at(TOOL_TRACE, p);
  const EL_BUCKET* traces = element_dbs[0].layers[1].first->first;
  ASSERT_EQ(records_in(traces), 2);
  std::vector<std::array<int32_t, 4>> ends;
  for (const EL_REC* r = traces->first; r; r = r->next) {
    const auto* t = static_cast<const TRACE_REC*>(r);
    ends.push_back({t->x1, t->y1, t->x2, t->y2});
  }
  std::sort(ends.begin(), ends.end());
  EXPECT_EQ(ends, (std::vector<std::array<int32_t, 4>>{{0, 0, 100, 0}, {100, 0, 100, 80}}));
  edit_tool.reset();
  clear_database(true, false);
  round_aperture(10, 100);

  // A pair toggled with Shift turns at (start x, current y).
  click_at(TOOL_TRACE_PAIR, {0, 0});
  EXPECT_TRUE(edit_tool.toggle_pair_order());
  click_at(TOOL_TRACE_PAIR, {100, 50});
  ends.clear();
  for (const EL_REC* r = element_dbs[0].layers[1].first->first->first; r; r = r->next) {
    const auto* t = static_cast<const TRACE_REC*>(r);
    ends.push_back({t->x1, t->y1, t->x2, t->y2});
  }
  std::sort(ends.begin(), ends.end());
  EXPECT_EQ(ends, (std::vector<std::array<int32_t, 4>>{{0, 0, 0, 50}, {0, 50, 100, 50}}));
}

TEST_F(EditToolTest, ElbowsReplaceThePickedTraceInOneUndoStep) {
  struct CASE {
    const char* name;
    int32_t code;
    POINT_PAIR trace;
    lPOINT at;
    std::vector<std::array<int32_t, 4>> expected;
  };
  const CASE cases[] = {
      {"elbow", TOOL_ELBOW, {0, 0, 200, 0}, {100, 60}, {{0, 0, 100, 60}, {100, 60, 200, 0}}},
      // Drawn downwards: handled as if drawn upwards from (0, 0).
      {"90-degree elbow",
       TOOL_RIGHT_ANGLE_ELBOW,
       {0, 200, 0, 0},
       {50, 100},
       {{0, 0, 50, 0}, {50, 0, 50, 100}, {50, 100, 50, 200}, {50, 200, 0, 200}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    add_trace(0, 1, 1, dcode_index(10), c.trace.x1, c.trace.y1, c.trace.x2, c.trace.y2);
    const std::string before = job_file_bytes(folder_);
    click_at(c.code, {c.trace.x1, (c.trace.y1 + c.trace.y2) / 2});
    click_at(c.code, c.at);
    std::vector<std::array<int32_t, 4>> ends;
    for (const EL_REC* r = element_dbs[0].layers[1].first->first->first; r; r = r->next) {
      const auto* t = static_cast<const TRACE_REC*>(r);
      ends.push_back({t->x1, t->y1, t->x2, t->y2});
    }
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, c.expected);
    EXPECT_EQ(edit_tool.state, TOOL_IDLE);
    undo_last();
    EXPECT_EQ(job_file_bytes(folder_), before);
    undo_clear();
    clear_database(true, false);
    round_aperture(10, 100);
  }
  // Nothing to pick: error 76, the tool stays as it was.
  click_at(TOOL_ELBOW, {0, 0});
  EXPECT_EQ(edit_tool.state, TOOL_IDLE);
  EXPECT_EQ(last_error_number, 76);
}

// A pad on the corner is nearer to the click than the traces: the chamfer picks pass it over.
TEST_F(EditToolTest, PadOnTheCornerDoesNotBlockTheChamferPick) {
  const uint32_t radius = chamfer_radius;
  for (const int32_t code : {TOOL_INSERT_CHAMFER, TOOL_CHAMFER_OF_RADIUS}) {
    SCOPED_TRACE(code);
    add_trace(0, 1, 1, dcode_index(10), 0, 0, 1000, 0);
    add_trace(0, 1, 1, dcode_index(10), 1000, 0, 1000, 1000);
    add_pad(0, 1, 1, dcode_index(10), 1000, 0);
    update_highest_layers(0x1);
    chamfer_radius = 200;
    status_line_text.clear();
    click_at(code, {1000, 0});  // on the corner: the pad is as near as the traces
    EXPECT_EQ(status_line_text.find("Error 76"), std::string::npos) << status_line_text;
    if (code == TOOL_CHAMFER_OF_RADIUS) {
      EXPECT_EQ(status_line_text, "Arc inserted");
      EXPECT_EQ(counts()[2], 1);
    } else {
      EXPECT_NE(edit_tool.state, TOOL_IDLE) << "the chamfer's drag has begun";
    }
    edit_tool.reset();
    undo_clear();
    clear_database(true, false);
    round_aperture(10, 100);
  }
  chamfer_radius = radius;
}

TEST_F(EditToolTest, CancelsRepeatedPointsAndRefusedShapesChangeNothing) {
  add_pad(0, 1, 1, dcode_index(10), 7, 7);
  const std::string before = job_file_bytes(folder_);
  // Esc in the middle of a trace.
  click_at(TOOL_TRACE, {0, 0});
  cursor = {50, 50};
  edit_tool.cancel(true);
  EXPECT_EQ(edit_tool.state, TOOL_IDLE);
  // A second click on the start point re-arms without an element.
  click_at(TOOL_TRACE, {10, 10});
  click_at(TOOL_TRACE, {10, 10});
  EXPECT_LE(edit_tool.state, TOOL_ARMED);
  // A degenerate rectangle.
  click_at(TOOL_RECT_POLYGON, {0, 0});
  click_at(TOOL_RECT_POLYGON, {100, 0});
  EXPECT_LE(edit_tool.state, TOOL_ARMED);
  // A 3-point arc whose third point is collinear with the chord.
  click_at(TOOL_ARC_3_POINT, {0, 0});
  click_at(TOOL_ARC_3_POINT, {100, 0});
  click_at(TOOL_ARC_3_POINT, {200, 0});
  EXPECT_EQ(edit_tool.state, TOOL_ARMED);
  EXPECT_FALSE(undo_available());
  EXPECT_EQ(job_file_bytes(folder_), before);
}

TEST_F(EditToolTest, PreviewIsXorOnTheOverlay) {
  OVERLAY_RECORDER overlay;
  edit_tool_view.overlay = &overlay;
  // Armed away from the first click: the aperture drawn there must be erased there.
  cursor = {200, 0};
  edit_tool.arm(1);
  click_at(TOOL_TRACE, {0, 0});
  cursor = {100, 40};
  edit_tool.redraw();
  const std::string shown = overlay.visible();
  EXPECT_NE(shown.find("line 0,0 100,40"), std::string::npos) << shown;
  EXPECT_NE(shown.find("outline"), std::string::npos) << shown;  // the aperture at the crosshair

  // Drawn twice at the same crosshair: the buffer as before.
  edit_tool.draw(true);
  edit_tool.draw(true);
  EXPECT_EQ(overlay.visible(), shown);

  // Following the crosshair leaves nothing of the old preview behind.
  cursor = {-30, 70};
  edit_tool.redraw();
  EXPECT_EQ(overlay.visible().find("100,40"), std::string::npos);
  EXPECT_NE(overlay.visible().find("line -30,70 0,0"), std::string::npos);

  // The overlays live on their own and go away with the state.
  edit_tool.rubber_frame(-1, 0, 0);
  edit_tool.set_polar_display(true);
  edit_tool.set_reference_shape(nullptr);
  edit_tool.cancel(true);
  edit_tool.rubber_frame(1, 0, 0);
  edit_tool.set_polar_display(false);
  edit_tool.show(false);
  EXPECT_TRUE(overlay.empty()) << overlay.visible();
}

TEST_F(EditToolTest, CoordinateDisplay) {
  edit_tool.set_polar_display(true);
  cursor = {0, 100};
  edit_tool.redraw();
  EXPECT_EQ(edit_tool.coordinate_text(false), "90\xC2\xB0");
  cursor = {100, 100};
  edit_tool.redraw();
  EXPECT_EQ(edit_tool.coordinate_text(false), "45\xC2\xB0");
  edit_tool.set_polar_display(false);

  cursor = {1000, -2000};
  edit_tool.set_relative_origin();
  std::string where;
  format_xy(where, 1000, -2000, " ", false);
  EXPECT_EQ(status_line_text, "Relative Origin set to " + where);
  edit_tool.relative_origin_set = 1;
  cursor = {1500, -2000};
  EXPECT_EQ(edit_tool.relative_vector(), (lPOINT{500, 0}));
}

}  // namespace

namespace {

TEST_F(EditToolTest, ReferenceShapeAndDistanceGauge) {
  OVERLAY_RECORDER overlay;
  edit_tool_view.overlay = &overlay;
  // One selected pad: its outline follows the crosshair, anchored at the box's lower-left corner.
  add_pad(1, 1, 1, dcode_index(10), 1000, 1000);
  lRECT box;
  ASSERT_TRUE(edit_tool.set_reference_from_selection(box, false));
  EXPECT_EQ(edit_tool.reference_anchor, (lPOINT{box.xmin, box.ymin}));
  cursor = {box.xmin + 500, box.ymin};
  edit_tool.redraw();
  EXPECT_NE(overlay.visible().find("dashed"), std::string::npos) << overlay.visible();
  edit_tool.set_reference_shape(nullptr);
  EXPECT_TRUE(overlay.empty()) << overlay.visible();

  // The gauge to an outline runs from its nearest point to the crosshair.
  POLYGROUP_LIST square;
  square.push_front(new lPOLYGROUP(new lPOLY(lRECT{0, 0, 100, 100})));
  cursor = {300, 50};
  ASSERT_TRUE(edit_tool.set_distance_reference(true, &square));
  EXPECT_EQ(edit_tool.gauge_near_point, (lPOINT{100, 50}));
  EXPECT_EQ(edit_tool.relative_vector(), (lPOINT{200, 0}));
  EXPECT_TRUE(edit_tool.set_distance_reference(false, nullptr));
  EXPECT_TRUE(overlay.empty()) << overlay.visible();

  // From the edge with nothing at the crosshair: error 36, the gauge off.
  clear_database(true, false);
  edit_tool.from_edge = 1;
  EXPECT_FALSE(edit_tool.set_distance_reference(true, nullptr));
  EXPECT_EQ(last_error_number, 36);
  EXPECT_FALSE(edit_tool.overlay_flags & OVERLAY_DISTANCE);
}

}  // namespace
