// Drawing and editing with the mouse in a shown view: each insertion of the edit tool clicked in
// through its pick mode, the elbows, chamfers and trace moves, and the pick-mode edits (a clipped
// window, a trace broken at a click, a window stretched, a pair of traces trimmed), each checked
// against the job and undone.

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "edit/copy_move.h"
#include "edit/edit_tool.h"
#include "edit/tests/edit_test_support.h"
#include "edit/trace_edit.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/stroke_text.h"
#include "model/text_commands.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/text_units.h"
#include "view/pick_modes.h"
#include "view/qt/edit_tool_adapter.h"
#include "view/qt/main_view.h"
#include "view/qt/view_host.h"
#include "view/qt/view_tool_modes.h"
#include "view/raster_planes.h"
#include "view/render_target.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// A job edited through a shown 400 x 300 view at 1000 units a pixel.
class EditModesQt : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    install_selection_filter();
    round_aperture(10, 2000);
    set_insert_dcode(10);
    set_insert_layers("1");
    view.resize(400, 300);
    view.show();
    view.OnInitialUpdate();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    view_window.update_pixel_scale();
    view_window.zoom_to_rect({-200000, -150000, 200000, 150000}, 1, true);
    view.render_if_invalid();
  }
  void TearDown() override {
    settings_block.reset_defaults();
    chamfer_radius = 0;
    reset_pick_modes();
    remove_edit_tool_from_view();
    edit_tool.reset();
    insertion_targets = INSERTION_TARGETS{};
    reset_raster_planes();
    reset_render_target();
    view_host::reset();
    view_hooks::reset();
    reset_view_options();
    EditTest::TearDown();
  }
  QPoint screen_of(const lPOINT& world) {
    lPOINT screen;
    world_to_screen(screen, world.x, world.y);
    return {screen.x, screen.y};
  }
  // The board point a click at the world point lands on (the nearest pixel's).
  lPOINT landed(const lPOINT& world) {
    const QPoint at = screen_of(world);
    lPOINT out;
    view_window.screen_to_world(out, at.x(), at.y());
    return out;
  }
  void click_at(const lPOINT& world, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    const QPoint at = screen_of(world);
    QTest::mouseMove(&view, at);
    QTest::mouseClick(&view, Qt::LeftButton, keys, at);
  }
  // A window dragged with the left button from one corner to the other.
  void drag_window(const lPOINT& from, const lPOINT& to) {
    QTest::mouseMove(&view, screen_of(from));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, screen_of(from));
    const QPoint end = screen_of(to);
    for (int step = 1; step <= 4; ++step) {
      const QPoint start = screen_of(from);
      QTest::mouseMove(&view, start + (end - start) * step / 4);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, end);
  }
  CK4170View view;
  TEST_FOLDER folder;
};

// Element counts on layer 1 of both tables: pads, traces, arcs, polygons.
std::array<int, 4> counts() {
  std::array<int, 4> n{};
  for (int db = 0; db < 2; ++db)
    for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
      for (const EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type <= EL_POLYGON) n[b->type] += records_in(b);
  return n;
}

// Element counts on layer 1 of one table: pads, traces, arcs, polygons.
std::array<int, 4> counts_in(int database) {
  std::array<int, 4> n{};
  for (SUBLAYER* s = element_dbs[database].layers[1].first; s; s = s->next)
    for (const EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type <= EL_POLYGON) n[b->type] += records_in(b);
  return n;
}

// The traces of layer 1 (both tables), each as its two ends.
std::vector<std::array<int32_t, 4>> traces() {
  std::vector<std::array<int32_t, 4>> out;
  for (int db = 0; db < 2; ++db)
    for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
      for (const EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_TRACE)
          for (const EL_REC* r = b->first; r; r = r->next) {
            const auto* t = static_cast<const TRACE_REC*>(r);
            out.push_back({t->x1, t->y1, t->x2, t->y2});
          }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(EditModesQt, EachInsertionClickedInThroughItsModeInsertsItsElements) {
  struct CASE {
    const char* name;
    uint32_t mode;
    std::vector<lPOINT> clicks;
    std::array<int, 4> inserted;  // pads, traces, arcs, polygons
  };
  const CASE cases[] = {
      {"Insert > Pad", 32818, {{50000, 40000}}, {1, 0, 0, 0}},
      {"Insert > Linear Trace", 32819, {{0, 0}, {100000, 0}}, {0, 1, 0, 0}},
      {"Orthogonal Trace", 32820, {{0, 0}, {90000, 30000}}, {0, 1, 0, 0}},
      {"90 Degree Trace Pair", 32821, {{0, 0}, {100000, 50000}}, {0, 2, 0, 0}},
      {"Arrow", 33537, {{0, 0}, {120000, 0}}, {0, 3, 0, 0}},
      {"Rectangle > Outline With Traces", 32877, {{-50000, -40000}, {60000, 30000}}, {0, 4, 0, 0}},
      {"Rectangle > Polygon", 33738, {{-50000, -40000}, {60000, 30000}}, {0, 0, 0, 1}},
      {"Circle > Outline (Trace)", 32823, {{0, 0}, {50000, 0}}, {0, 0, 1, 0}},
      {"Circle > Polygon", 33755, {{0, 0}, {50000, 0}}, {0, 0, 0, 1}},
      {"3 Point Arc", 32824, {{-60000, 0}, {60000, 0}, {0, 60000}}, {0, 0, 1, 0}},
      {"Chord and Tangent Arc", 32825, {{-60000, 0}, {60000, 0}, {60000, 60000}}, {0, 0, 1, 0}},
      {"Chord and Point Arc", 32826, {{-60000, 0}, {60000, 0}, {0, -40000}}, {0, 0, 1, 0}},
      {"Center and Chord Arc", 32827, {{0, 0}, {60000, 0}, {0, 30000}}, {0, 0, 1, 0}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = job_file_bytes(folder);
    set_pick_mode(c.mode, 0);
    ASSERT_EQ(pick_mode.id, c.mode);
    for (const lPOINT& p : c.clicks) click_at(p);
    EXPECT_EQ(counts(), c.inserted) << status_line_text;
    set_pick_mode(0, 0);
    ASSERT_TRUE(undo_available());
    undo_last();
    EXPECT_TRUE(job_file_bytes(folder) == before) << "one undo takes the insertion back";
    undo_clear();
  }
}

// The arcs of layer 1 (both tables): centre and radius.
std::vector<std::array<int32_t, 3>> arcs() {
  std::vector<std::array<int32_t, 3>> out;
  for (int db = 0; db < 2; ++db)
    for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
      for (const EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_ARC)
          for (const EL_REC* r = b->first; r; r = r->next) {
            const ARC_WORDS& a = static_cast<const ARC_REC*>(r)->arc;
            out.push_back({a.cx, a.cy, a.radius});
          }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(EditModesQt, ElbowsChamfersAndTraceEditsClickedInChangeTheTracesAsOneUndoStep) {
  using TRACES = std::vector<std::array<int32_t, 4>>;
  // An L corner at the origin, the same corner cut by a chamfer, a Z of three traces, a lone trace.
  const TRACES corner{{-100000, 0, 0, 0}, {0, 0, 0, 100000}};
  const TRACES chamfered{{-100000, 0, -40000, 0}, {-40000, 0, 0, 40000}, {0, 40000, 0, 100000}};
  const TRACES zed{{-100000, 0, 0, 0}, {0, 0, 0, 50000}, {0, 50000, 100000, 50000}};
  const TRACES lone{{-100000, 0, 0, 0}};
  struct CASE {
    const char* name;
    uint32_t mode;
    TRACES before;
    std::vector<lPOINT> clicks;
    TRACES after;
    std::vector<std::array<int32_t, 3>> arcs_after;  // centre x, y, radius
    Qt::KeyboardModifiers keys = Qt::NoModifier;
    bool orthogonal_stretch = false;  // Edit > Orthogonal Stretch Only
  };
  const CASE cases[] = {
      {"Elbow",
       32845,
       {{-100000, 0, 100000, 0}},
       {{50000, 0}, {0, 50000}},
       {{-100000, 0, 0, 50000}, {0, 50000, 100000, 0}},
       {}},
      // Drawn downwards: handled as if drawn upwards.
      {"90 Degree Elbow",
       32846,
       {{0, 80000, 0, -80000}},
       {{0, 0}, {50000, 20000}},
       {{0, -80000, 50000, -80000},
        {50000, -80000, 50000, 20000},
        {50000, 20000, 50000, 80000},
        {50000, 80000, 0, 80000}},
       {}},
      // Picked by the end of one trace at the corner, the chamfer dragged to cut it at 40000.
      {"Insert Chamfer", 33458, corner, {{-1000, 0}, {-20000, 20000}}, chamfered, {}},
      {"Insert > Chamfer drags a chamfer",
       33459,
       chamfered,
       {{-20000, 20000}, {-10000, 10000}},
       {{-100000, 0, -20000, 0}, {-20000, 0, 0, 20000}, {0, 20000, 0, 100000}},
       {}},
      {"Insert > Chamfer with Ctrl removes it", 33459, chamfered, {{-20000, 20000}}, corner, {}, Qt::ControlModifier},
      {"Drag Chamfer",
       33457,
       chamfered,
       {{-20000, 20000}, {-30000, 30000}},
       {{-100000, 0, -60000, 0}, {-60000, 0, 0, 60000}, {0, 60000, 0, 100000}},
       {}},
      // The middle of a Z joins parallel rails: no corner to cut, but it slides along them all the
      // same, one rail shortened and the other lengthened to meet it.
      {"Drag Chamfer between parallel rails",
       33457,
       zed,
       {{0, 25000}, {-30000, 25000}},
       {{-100000, 0, -30000, 0}, {-30000, 0, -30000, 50000}, {-30000, 50000, 100000, 50000}},
       {}},
      // The chamfer moves with its rails.
      {"Move Chamfer",
       33453,
       chamfered,
       {{-20000, 20000}, {-10000, 20000}},
       {{-90000, 0, -30000, 0}, {-30000, 0, 10000, 40000}, {10000, 40000, 10000, 100000}},
       {}},
      {"Chamfer of Radius",
       33735,
       corner,
       {{-1000, 0}},
       {{-100000, 0, -30000, 0}, {0, 30000, 0, 100000}},
       {{-30000, 30000, 30000}}},
      {"Move Trace",
       33450,
       corner,
       {{-50000, 0}, {-50000, 30000}},
       {{-100000, 30000, 0, 30000}, {0, 0, 0, 100000}},
       {}},
      {"Move Endpoint", 33451, lone, {{0, 0}, {20000, -10000}}, {{-80000, -10000, 20000, -10000}}, {}},
      {"Move Vertex",
       33452,
       corner,
       {{0, 0}, {20000, 10000}},
       {{-80000, 10000, 20000, 10000}, {20000, 10000, 20000, 110000}},
       {}},
      {"Drag Vertex",
       33456,
       corner,
       {{0, 0}, {20000, 10000}},
       {{-100000, 0, 20000, 10000}, {0, 100000, 20000, 10000}},
       {}},
      // The middle trace moves, its neighbours' touching ends follow.
      {"Drag Trace",
       33454,
       zed,
       {{0, 25000}, {30000, 25000}},
       {{-100000, 0, 30000, 0}, {30000, 0, 30000, 50000}, {30000, 50000, 100000, 50000}},
       {}},
      {"Drag Endpoint", 33455, lone, {{0, 0}, {20000, 30000}}, {{-100000, 0, 20000, 30000}}, {}},
      // The moving end snaps to the nearest of the eight directions from the fixed end.
      {"Drag Endpoint, Orthogonal Stretch Only",
       33455,
       lone,
       {{0, 0}, {20000, 30000}},
       {{-100000, 0, 20000, 0}},
       {},
       Qt::NoModifier,
       true},
      {"Stretch Traces, Orthogonal Stretch Only",
       33031,
       lone,
       {{0, 0}, {20000, 60000}},
       {{-100000, 0, -40000, 60000}},
       {},
       Qt::NoModifier,
       true},
      // A chamfer with its rail on one side only: it moves parallel to itself, its free end along the
      // perpendicular to it through that end; the rail follows, nothing is added on the free side.
      {"Drag Chamfer with one rail",
       33457,
       {{-100000, 0, -40000, 0}, {-40000, 0, 0, 40000}},
       {{-20000, 20000}, {-30000, 30000}},
       {{-100000, 0, -60000, 0}, {-60000, 0, -10000, 50000}},
       {}},
  };
  // One pixel to 1000 units, so that every click lands on the point the table gives.
  view_window.set_centre_and_zoom(0.001 / view_values.pixel_scale_x, 0, 0, true);
  view.render_if_invalid();
  ASSERT_EQ(landed({-20000, 30000}), (lPOINT{-20000, 30000}));
  view_tool_hooks::ask_radius = [](int32_t& radius) { return radius = 30000, true; };
  const uint32_t d10 = dcode_index(10);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& t : c.before) add_trace(0, 1, 1, d10, t[0], t[1], t[2], t[3]);
    const std::string before = job_file_bytes(folder);
    settings_block.word(1356) = c.orthogonal_stretch ? 1 : 0;
    set_pick_mode(c.mode, 0);
    ASSERT_EQ(pick_mode.id, c.mode);
    for (const lPOINT& p : c.clicks) click_at(p, c.keys);
    settings_block.word(1356) = 0;
    TRACES expected = c.after;
    for (auto& t : expected)
      if (std::make_pair(t[2], t[3]) < std::make_pair(t[0], t[1])) t = {t[2], t[3], t[0], t[1]};
    std::sort(expected.begin(), expected.end());
    TRACES got = traces();
    for (auto& t : got)
      if (std::make_pair(t[2], t[3]) < std::make_pair(t[0], t[1])) t = {t[2], t[3], t[0], t[1]};
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << status_line_text;
    EXPECT_EQ(arcs(), c.arcs_after);
    // The screen shows the job as a fresh drawing would: nothing of what went stays on it.
    QCoreApplication::processEvents();
    view.render_if_invalid();
    const QImage shown = view.screen_image().copy();
    full_redraw = true;
    view.redraw_if_needed();
    view.render_if_invalid();
    EXPECT_TRUE(shown == view.screen_image()) << "the screen kept something of the old traces";
    set_pick_mode(0, 0);
    ASSERT_TRUE(undo_available());
    undo_last();
    EXPECT_TRUE(job_file_bytes(folder) == before) << "one undo gives the layer back";
    undo_clear();
    clear_database(true, false);
    round_aperture(10, 2000);
  }
  EXPECT_EQ(settings_block.word(SB_CHAMFER_RADIUS), 30000) << "the radius is kept for the next time";
}

TEST_F(EditModesQt, InsertTextAsksTheTextThenPlacesItAtEachClick) {
  const auto saved_dialog = run_text_entry_dialog;
  run_text_entry_dialog = [](TEXT_CHANGE*) { return false; };
  set_pick_mode(32836, 0);
  EXPECT_EQ(pick_mode.id, 0u) << "Cancel leaves the mode";
  run_text_entry_dialog = [](TEXT_CHANGE* record) {
    if (!record) text_defaults.last_text = "AB", text_defaults.text_dcode = 10;
    return true;
  };
  set_pick_mode(32836, 0);
  ASSERT_EQ(pick_mode.id, 32836u);
  click_at({-50000, 0});
  run_text_entry_dialog = saved_dialog;
  text_defaults = TEXT_DEFAULTS{};
  // The characters' strokes, ungrouped by default.
  EXPECT_GT(counts()[EL_TRACE], 0) << status_line_text;
}

TEST_F(EditModesQt, PadGoesWhereItWasClicked) {
  set_pick_mode(32818, 0);
  click_at({50000, 40000});
  const EL_BUCKET* b = element_dbs[0].layers[1].first ? element_dbs[0].layers[1].first->first : nullptr;
  ASSERT_TRUE(b && b->type == EL_PAD && b->first);
  const auto* pad = static_cast<const PAD_REC*>(b->first);
  EXPECT_EQ(pad->x, landed({50000, 40000}).x);
  EXPECT_EQ(pad->y, landed({50000, 40000}).y);
}

TEST_F(EditModesQt, ThreePointArcClickedInPassesItsMiddleClick) {
  const struct {
    const char* name;
    lPOINT p1, p2, p3;
  } cases[] = {
      {"counter-clockwise", {60000, 0}, {0, 60000}, {-60000, 0}},
      {"clockwise", {-60000, 0}, {0, 60000}, {60000, 0}},
      {"clockwise, three quarters", {0, -60000}, {-60000, 0}, {60000, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_pick_mode(32824, 0);
    for (const lPOINT& p : {c.p1, c.p2, c.p3}) click_at(p);
    set_pick_mode(0, 0);
    const EL_BUCKET* b = element_dbs[0].layers[1].first ? element_dbs[0].layers[1].first->first : nullptr;
    ASSERT_TRUE(b && b->type == EL_ARC && b->first) << status_line_text;
    const ARC_WORDS& arc = static_cast<const ARC_REC*>(b->first)->arc;
    const ARC_WALK middle = walk_arc(arc, landed(c.p2));
    EXPECT_EQ(middle.travel_start, landed(c.p1));
    EXPECT_LT(middle.to_point, middle.sweep);
    EXPECT_LT(middle.off_circle, 2);
    undo_last();
    undo_clear();
  }
}

TEST_F(EditModesQt, ClipWindowCutsTheTracesThatCrossIt) {
  const uint32_t d10 = dcode_index(10);
  add_trace(0, 1, 1, d10, -100000, 0, 100000, 0);
  add_trace(0, 1, 1, d10, -100000, 60000, 100000, 60000);  // outside the window: kept whole
  const std::string before = job_file_bytes(folder);
  set_pick_mode(32837, 0);
  drag_window({-40000, -30000}, {40000, 30000});
  // The crossing trace in three parts, the middle one selected.
  EXPECT_EQ(counts(), (std::array<int, 4>{0, 4, 0, 0})) << status_line_text;
  // The cuts lie on the window's sides (within the pixel the drag ended on).
  const std::vector<std::array<int32_t, 4>> parts = traces();
  ASSERT_EQ(parts.size(), 4u);
  const int32_t left = parts[0][2], right = parts[3][0];
  EXPECT_NEAR(left, -40000, 1500);
  EXPECT_NEAR(right, 40000, 1500);
  EXPECT_EQ(parts,
            (std::vector<std::array<int32_t, 4>>{
                {-100000, 0, left, 0}, {-100000, 60000, 100000, 60000}, {left, 0, right, 0}, {right, 0, 100000, 0}}));
  EXPECT_FALSE(element_dbs[1].is_empty());
  ASSERT_TRUE(undo_available());
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before);
}

TEST_F(EditModesQt, ClipAndReplaceAsksThePadDcodeAndPutsThatPadInPlaceOfTheInsidePiece) {
  const uint32_t d10 = dcode_index(10), d11 = round_aperture(11, 30000);
  add_trace(0, 1, 1, d10, -100000, 0, 100000, 0);
  const std::string before = job_file_bytes(folder);
  view_tool_hooks::ask_pad_dcode = [](uint32_t&) { return false; };
  set_pick_mode(33191, 0);
  EXPECT_EQ(pick_mode.id, 0u) << "Cancel enters no mode";
  view_tool_hooks::ask_pad_dcode = [](uint32_t& aperture) { return aperture = dcode_index(11), true; };
  set_pick_mode(33191, 0);
  ASSERT_EQ(pick_mode.id, 33191u);
  drag_window({-40000, -30000}, {40000, 30000});
  // The two outer pieces stay; the inside one gives way to a pad of the chosen D code at the
  // window's centre.
  EXPECT_EQ(counts(), (std::array<int, 4>{1, 2, 0, 0})) << status_line_text;
  const PAD_REC* pad = nullptr;
  uint32_t pad_aperture = NO_APERTURE;
  for (int db = 0; db < 2; ++db)
    for (SUBLAYER* s = element_dbs[db].layers[1].first; s; s = s->next)
      for (const EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_PAD) pad = static_cast<const PAD_REC*>(b->first), pad_aperture = b->aperture;
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad_aperture, d11);
  EXPECT_NEAR(pad->x, 0, 1500);
  EXPECT_NEAR(pad->y, 0, 1500);
  set_pick_mode(0, 0);
  ASSERT_TRUE(undo_available());
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before) << "one undo gives the layer back";
}

// The traces of a layer in one table, each as its two ends.
std::vector<std::array<int32_t, 4>> traces_in(int database, int layer) {
  std::vector<std::array<int32_t, 4>> out;
  for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next)
    for (const EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == EL_TRACE)
        for (const EL_REC* r = b->first; r; r = r->next) {
          const auto* t = static_cast<const TRACE_REC*>(r);
          out.push_back({t->x1, t->y1, t->x2, t->y2});
        }
  return out;
}

TEST_F(EditModesQt, ClickInBreakModeBreaksTheTraceThere) {
  add_trace(0, 2, 1, dcode_index(10), -100000, 0, 100000, 0);
  ASSERT_EQ(selection_filter.layer, 1);
  selection_filter.set_all_layers(true);  // the pick reaches the other layer
  set_pick_mode(32837, 0);
  click_at({30000, 3000});
  const int32_t at = landed({30000, 0}).x;
  // The first half selected, the second not; the trace's layer is current and the cross is where it
  // broke.
  EXPECT_EQ(traces_in(1, 2), (std::vector<std::array<int32_t, 4>>{{-100000, 0, at, 0}})) << status_line_text;
  EXPECT_EQ(traces_in(0, 2), (std::vector<std::array<int32_t, 4>>{{at, 0, 100000, 0}}));
  EXPECT_EQ(selection_filter.layer, 2);
  EXPECT_EQ((lPOINT{view_window.crosshair_x, view_window.crosshair_y}), (lPOINT{at, 0}));
  EXPECT_EQ(status_line_text, "One trace replaced with two");
  selection_filter.restore_defaults();
}

// The selection tools and Align Elements take the element nearest the click, as every pick at a
// point does: each click lands 3 pixels off its element, far beyond any snapping of the cross.
TEST_F(EditModesQt, ChainConnectedAndAlignTakeTheElementNearestAPlainClick) {
  view_window.set_centre_and_zoom(0.001 / view_values.pixel_scale_x, 0, 0, true);
  view.render_if_invalid();
  const uint32_t d10 = dcode_index(10);
  const auto selected = [] { return traces_in(1, 1).size() + static_cast<size_t>(counts_in(1)[EL_PAD]); };

  // Chain: the two joined traces from the end nearest the click, not the separate third.
  add_trace(0, 1, 1, d10, -100000, 0, 0, 0);
  add_trace(0, 1, 1, d10, 0, 0, 0, 100000);
  add_trace(0, 1, 1, d10, 50000, -50000, 100000, -50000);
  set_pick_mode(33025, 0);
  click_at({-90000, 3000});
  EXPECT_EQ(traces_in(1, 1).size(), 2u) << status_line_text;
  EXPECT_EQ(status_line_text.rfind("Chain length = ", 0), 0u) << status_line_text;
  set_pick_mode(0, 0);
  clear_database(true, false);
  round_aperture(10, 2000);

  // Connected: the pad and the trace touching it, not the far pad.
  add_pad(0, 1, 1, d10, 0, 0);
  add_trace(0, 1, 1, d10, 0, 0, 60000, 0);
  add_pad(0, 1, 1, d10, -80000, -80000);
  set_pick_mode(33744, 0);
  click_at({-3000, 3000});
  EXPECT_EQ(selected(), 2u) << status_line_text;
  set_pick_mode(0, 0);
  clear_database(true, false);
  round_aperture(10, 2000);

  // Connected from a clear level (a clearance cut into a pour) takes nothing and says so.
  find_or_create_bucket({0, 1, 2}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* clearance = box_group(-50000, -50000, 50000, 50000);
  add_polygon_record(clearance);
  add_trace(0, 1, 3, d10, 100000, 100000, 120000, 100000);
  update_highest_layers(0xF);
  set_pick_mode(33744, 0);
  click_at({-3000, 3000});
  EXPECT_EQ(selected(), 0u);
  EXPECT_EQ(status_line_text, "Could not select anything");
  set_pick_mode(0, 0);
  clear_database(true, false);
  round_aperture(10, 2000);

  // Align Elements, left edges: the selected pad moves across to the model pad's left edge; done,
  // the mode ends.
  add_pad(1, 1, 1, d10, 50000, 50000);
  add_pad(0, 1, 1, d10, -60000, 10000);
  alignment_mode = 3;
  set_pick_mode(33305, 0);
  click_at({-63000, 10000});
  alignment_mode = 0;
  ASSERT_EQ(counts_in(1)[EL_PAD], 1);
  const auto* pad = static_cast<const PAD_REC*>(element_dbs[1].layers[1].first->first->first);
  EXPECT_EQ((lPOINT{pad->x, pad->y}), (lPOINT{-60000, 50000})) << status_line_text;
  EXPECT_EQ(pick_mode.id, 0u);
}

// Dragging an arc chamfer shows its radius and length as they would be committed.
TEST_F(EditModesQt, ArcChamferDragShowsItsRadiusAndLength) {
  view_window.set_centre_and_zoom(0.001 / view_values.pixel_scale_x, 0, 0, true);
  view.render_if_invalid();
  const uint32_t d10 = dcode_index(10);
  add_trace(0, 1, 1, d10, -100000, 0, -30000, 0);
  add_trace(0, 1, 1, d10, 0, 30000, 0, 100000);
  EL_HANDLE arc(EL_ARC);
  arc.layer = 1;
  arc.aperture = d10;
  arc.arc = arc_words_from({-30000, 0}, {0, 30000}, {-30000, 30000}, true);
  target_database = 0;
  insert_element(arc, false);
  update_highest_layers(0xF);
  set_pick_mode(33457, 0);
  click_at({-9000, 9000});
  ASSERT_EQ(edit_tool.state, TOOL_DRAG_CHAMFER) << status_line_text;
  // The circle tangent to both rails through (-20000, 20000): centre on the bisector, radius
  // 20000 * (2 + sqrt 2), a quarter turn long.
  QTest::mouseMove(&view, screen_of({-20000, 20000}));
  edit_tool.redraw();
  const auto radius = static_cast<int>(std::lround(20000 * (2 + std::sqrt(2.0))));
  std::string r, l;
  format_length(r, radius);
  format_length(l, static_cast<int>(std::lround(radius * M_PI / 2)));
  EXPECT_EQ(status_line_text, "Radius=" + r + ", Length=" + l);
  set_pick_mode(0, 0);
}

TEST_F(EditModesQt, StretchWindowMovesTheEndsInsideIt) {
  add_trace(0, 1, 1, dcode_index(10), -100000, 0, 0, 0);
  set_pick_mode(33031, 0);
  // The window holds the trace's right end and selects the trace; then the move from one point to
  // the other stretches it.
  drag_window({-20000, -20000}, {20000, 20000});
  ASSERT_EQ(pick_mode.step, 2) << status_line_text;
  const std::string before = job_file_bytes(folder);
  click_at({0, 0});
  click_at({30000, 50000});
  const lPOINT from = landed({0, 0}), to = landed({30000, 50000});
  EXPECT_EQ(traces(), (std::vector<std::array<int32_t, 4>>{{-100000, 0, to.x - from.x, to.y - from.y}}))
      << status_line_text;
  ASSERT_TRUE(undo_available());
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before);
}

TEST_F(EditModesQt, TrimPairClipsTwoCrossingTracesAtTheirCrossing) {
  const uint32_t d10 = dcode_index(10);
  add_trace(0, 1, 1, d10, -100000, 0, 30000, 0);
  add_trace(0, 1, 1, d10, 0, -100000, 0, 30000);
  set_pick_mode(33655, 0);
  click_at({-60000, 0});
  EXPECT_EQ(pick_mode.step, 1) << status_line_text;
  click_at({0, -60000});
  EXPECT_EQ(pick_mode.step, 0) << status_line_text;
  EXPECT_EQ(traces(), (std::vector<std::array<int32_t, 4>>{{-100000, 0, 0, 0}, {0, -100000, 0, 0}}))
      << status_line_text;
  // A pad is no trace: the tool says so and starts over.
  add_pad(0, 1, 1, d10, 100000, 100000);
  click_at({100000, 100000});
  EXPECT_EQ(status_line_text, "You need to pick a trace");
  EXPECT_EQ(pick_mode.step, 0);
}

}  // namespace
