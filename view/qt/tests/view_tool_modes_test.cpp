// The view's pick tools driven through a shown view: Shave Pad's two clicks with the mouse, its
// refusals and its pick whatever the filter, the Distance tool's clicks, the prompts and cursors that
// depend on a choice, and the labelled angle question of Rotate.

#include "view/qt/view_tool_modes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edit/edit_tool.h"
#include "edit/tests/edit_test_support.h"
#include "model/dcode_table.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/text_units.h"
#include "view/offscreen.h"
#include "view/overlays.h"
#include "view/pick_modes.h"
#include "view/qt/edit_tool_adapter.h"
#include "view/qt/main_view.h"
#include "view/qt/view_cursors.h"
#include "view/qt/view_host.h"
#include "view/raster_planes.h"
#include "view/render_target.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

constexpr uint32_t SHAVE_PAD = 33765, ROTATE = 32863, DISTANCE_TOOL = 33030, CALIBRATE_SCREEN = 33189;
constexpr int32_t PAD_SIDE = 100000;  // 100 pixels of the picture below

// A job edited through a shown 400 x 300 view.
class ViewToolModesQt : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    view_host::set_status_prompt = [](const std::string& text) { prompt = text; };
    view.resize(400, 300);
    view.show();
    view.OnInitialUpdate();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    view_window.update_pixel_scale();
  }
  void TearDown() override {
    reset_pick_modes();
    remove_edit_tool_from_view();
    edit_tool.reset();
    reset_raster_planes();
    reset_render_target();
    view_host::reset();
    view_hooks::reset();
    reset_view_options();
    settings_block.reset_defaults();
    rotation_angle_degrees = 90.0;
    view_tool_hooks::reset();
    selection_filter.type_row = 0;
    job_metric = false;
    EditTest::TearDown();
  }
  // The view shows the rectangle; a click of the mouse at a board point.
  void show_board(const lRECT& rect) {
    view_window.zoom_to_rect(rect, 1, true);
    view.render_if_invalid();
  }
  QPoint move_to(const lPOINT& world) {
    lPOINT screen;
    world_to_screen(screen, world.x, world.y);
    QTest::mouseMove(&view, QPoint(screen.x, screen.y));
    return {screen.x, screen.y};
  }
  void click_at(const lPOINT& world) { QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, move_to(world)); }
  CK4170View view;
  static inline std::string prompt;
};

// Dark pixels of the visible layers over the window at 1000 units a pixel.
int dark_pixels(const lRECT& window) {
  OFFSCREEN_RENDER render(false, &window, 1.0, false, nullptr, nullptr, 0, true);
  EXPECT_TRUE(render.render(-1));
  int dark = 0;
  for (uint32_t y = 0; y < element_plane.height; ++y)
    for (uint32_t x = 0; x < element_plane.width; ++x) dark += element_plane.pixel(x, y) ? 1 : 0;
  return dark;
}

TEST_F(ViewToolModesQt, ShavePadPicksThePadThenCutsItAtTheSecondClick) {
  set_dcode_shape(20, shape(SHAPE_SQUARE, PAD_SIDE));
  add_pad(0, 1, 1, dcode_index(20), 0, 0);
  const lRECT board{-80000, -80000, 80000, 80000};
  show_board(board);
  TEST_FOLDER folder;
  const std::string before = job_file_bytes(folder);
  const int whole = dark_pixels(board);
  ASSERT_NEAR(whole, 100 * 100, 300);

  set_pick_mode(SHAVE_PAD, 0);
  EXPECT_EQ(prompt, "Pick the pad to shave");
  click_at({10000, -20000});
  ASSERT_EQ(pick_mode.step, 1) << status_line_text;
  EXPECT_EQ(prompt, "Pick the width of the shave ('X' to type)");
  EXPECT_TRUE(edit_tool.overlay_flags & OVERLAY_DISTANCE) << "the gauge runs from the pad's edge";

  move_to({-30000, 10000});
  EXPECT_EQ(edit_tool.gauge_cursor, (lPOINT{view_window.crosshair_x, view_window.crosshair_y}))
      << "the gauge follows the pointer";
  // 20000 into the pad from its left edge: the gauge's line is horizontal, so the strip left of
  // the cursor goes dark to clear.
  click_at({-30000, 10000});
  EXPECT_EQ(pick_mode.step, 0);
  EXPECT_EQ(status_line_text, "Done");
  EXPECT_FALSE(edit_tool.overlay_flags & OVERLAY_DISTANCE) << "the gauge stops";
  EXPECT_EQ(edit_tool.gauge_near_point.x, -PAD_SIDE / 2);
  EXPECT_EQ(edit_tool.gauge_near_point.y, edit_tool.gauge_cursor.y);
  const double kept = (PAD_SIDE / 2.0 - edit_tool.gauge_cursor.x) * PAD_SIDE / 1e6;
  EXPECT_NEAR(dark_pixels(board), kept, 0.02 * kept);
  EXPECT_LT(kept, 0.85 * whole);

  ASSERT_TRUE(undo_available());
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before) << "Undo gives the job back";
  EXPECT_EQ(pick_mode.id, SHAVE_PAD) << "the tool stays for the next pad";
}

TEST_F(ViewToolModesQt, ShavePadRefusesWithoutChangingTheJob) {
  // Left a trace, in the middle a drill hole, right a round pad.
  add_trace(0, 1, 1, round_aperture(10, 2000), -90000, -20000, -90000, 20000);
  set_dcode_shape(21, shape(SHAPE_NC_TOOL, 8000, 1));
  add_pad(0, 1, 1, dcode_index(21), 0, 0);
  add_pad(0, 1, 1, round_aperture(22, 20000), 90000, 0);
  show_board({-100000, -40000, 100000, 40000});
  TEST_FOLDER folder;
  const std::string before = job_file_bytes(folder);

  struct CASE {
    lPOINT first, second;
    int step;
    const char* status;
  };
  const CASE cases[] = {
      {{-90000, 0}, {-90000, 0}, 0, "Could not pick a pad"},
      {{0, 0}, {0, 0}, 0, "Cannot shave NC drill holes"},
      {{90000, 0}, {60000, 30000}, 1, "Point must be inside pad"},
  };
  for (const CASE& c : cases) {
    set_pick_mode(SHAVE_PAD, 0);
    click_at(c.first);
    if (pick_mode.step == 1) click_at(c.second);
    EXPECT_EQ(pick_mode.step, c.step) << c.status;
    EXPECT_EQ(status_line_text, c.status);
    set_pick_mode(0, 0);
  }
  EXPECT_FALSE(undo_available());
  EXPECT_TRUE(job_file_bytes(folder) == before);
}

TEST_F(ViewToolModesQt, EscAtTheSecondPickStepsBackAndStopsTheGauge) {
  add_pad(0, 1, 1, round_aperture(22, 20000), 0, 0);
  show_board({-40000, -40000, 40000, 40000});
  set_pick_mode(SHAVE_PAD, 0);
  click_at({0, 0});
  ASSERT_EQ(pick_mode.step, 1);
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_EQ(pick_mode.id, SHAVE_PAD);
  EXPECT_EQ(pick_mode.step, 0);
  EXPECT_FALSE(edit_tool.overlay_flags & OVERLAY_DISTANCE);
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_EQ(pick_mode.id, 0u);
}

// A trace through the pad's centre lies nearer a click beside the centre than the pad's centre does;
// whatever element type the filter is set to, the tool takes the pad under the crosshair.
TEST_F(ViewToolModesQt, ShavePadPicksThePadUnderATraceWhateverTheFilter) {
  set_dcode_shape(20, shape(SHAPE_SQUARE, PAD_SIDE));
  add_pad(0, 1, 1, dcode_index(20), 0, 0);
  add_trace(0, 1, 1, round_aperture(10, 2000), -80000, 0, 80000, 0);
  show_board({-80000, -80000, 80000, 80000});
  const struct {
    const char* filter;
    uint8_t type_row;
  } filters[] = {{"any", 0}, {"pads", 1}, {"traces", 2}};
  for (const auto& f : filters) {
    SCOPED_TRACE(f.filter);
    selection_filter.type_row = f.type_row;
    set_pick_mode(SHAVE_PAD, 0);
    click_at({10000, 6000});
    EXPECT_EQ(pick_mode.step, 1) << status_line_text;
    EXPECT_EQ(pick_mode.handle.type, EL_PAD);
    set_pick_mode(0, 0);
  }
}

// Each click of the Distance tool measures anew: from the crosshair, or with From Edge from the edge
// of the element picked there.
TEST_F(ViewToolModesQt, DistanceToolClicksStartANewMeasurement) {
  set_dcode_shape(20, shape(SHAPE_SQUARE, 10000));
  add_pad(0, 1, 1, dcode_index(20), -20000, 0);
  add_pad(0, 1, 1, dcode_index(20), 20000, 0);
  show_board({-40000, -40000, 40000, 40000});

  move_to({-20000, 0});
  const lPOINT entry{view_window.crosshair_x, view_window.crosshair_y};
  set_pick_mode(DISTANCE_TOOL, 0);
  EXPECT_EQ(prompt, "Pick the starting point of measurement");
  click_at({10000, -10000});
  const lPOINT start{view_window.crosshair_x, view_window.crosshair_y};
  ASSERT_NE(start, entry);
  move_to({30000, 15000});
  const lPOINT end{view_window.crosshair_x, view_window.crosshair_y};
  EXPECT_EQ(edit_tool.relative_vector(), (lPOINT{end.x - start.x, end.y - start.y})) << "measured from the click";
  set_pick_mode(0, 0);

  edit_tool.from_edge = 1;
  move_to({-20000, 0});
  set_pick_mode(DISTANCE_TOOL, 0);
  EXPECT_EQ(prompt, "Pick an element");
  click_at({20000, 0});
  move_to({20000, 30000});
  EXPECT_EQ(edit_tool.gauge_near_point, (lPOINT{view_window.crosshair_x, 5000})) << "from the top of the pad clicked";
}

// The prompt and the cursor that a choice made before the mode decides: Rotate around the cursor, the
// Distance tool From Edge, the calibration frame in the job's units.
TEST_F(ViewToolModesQt, PromptsAndCursorsFollowTheChoiceMadeForTheMode) {
  show_board({-40000, -40000, 40000, 40000});
  view_tool_hooks::ask_around_cursor = [](const char*) {
    set_around_cursor_choice(true);
    return true;
  };
  view_tool_hooks::calibrate_screen = [](bool) { return true; };
  const struct {
    const char* what;
    uint32_t mode;
    bool from_edge, metric;
    const char* prompt;
    int cursor;
  } cases[] = {
      {"rotate around the cursor", ROTATE, false, false, "Select point", 314},
      {"distance from a point", DISTANCE_TOOL, false, false, "Pick the starting point of measurement", 486},
      {"distance from an edge", DISTANCE_TOOL, true, false, "Pick an element", 486},
      {"calibration in inches", CALIBRATE_SCREEN, false, false,
       "Move UR corner to make a 2 inch frame then press Enter", 0},
      {"calibration in millimetres", CALIBRATE_SCREEN, false, true,
       "Move UR corner to make a 6 cm frame then press Enter", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    edit_tool.from_edge = c.from_edge ? 1 : 0;
    job_metric = c.metric;
    set_pick_mode(c.mode, 0);
    ASSERT_EQ(pick_mode.id, c.mode);
    EXPECT_EQ(prompt, c.prompt);
    EXPECT_EQ(view.cursor.pixmap().toImage(), view_cursor(c.cursor).pixmap().toImage());
    set_pick_mode(0, 0);
    if (job_frame_drag.mode != FRAME_NO_DRAG) end_frame_drag();
  }
}

// Once no gauge runs, the status line no longer shows its last length; a message written since stays.
TEST_F(ViewToolModesQt, LeavingTheDistanceGaugeTakesItsLengthOffTheStatusLine) {
  show_board({-40000, -40000, 40000, 40000});
  struct CASE {
    const char* message_since;
    const char* left_shown;
  };
  for (const CASE& c : {CASE{nullptr, ""}, CASE{"Done", "Done"}}) {
    SCOPED_TRACE(c.left_shown);
    set_status_text("");
    move_to({0, 0});
    set_pick_mode(DISTANCE_TOOL, 0);
    move_to({20000, 10000});
    ASSERT_FALSE(status_line_text.empty()) << "the running gauge shows its length";
    if (c.message_since) set_status_text(c.message_since);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(pick_mode.id, 0u);
    EXPECT_EQ(status_line_text, c.left_shown);
  }
}

// Answers the open angle question with text; records what the dialog showed.
struct ANGLE_ANSWER {
  std::vector<std::string> labels;
  bool ok_for_garbage = true;
};

void answer_angle(ANGLE_ANSWER& answer, const char* text) {
  QTimer::singleShot(0, [&answer, text] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    for (const QLabel* label : dialog->findChildren<QLabel*>()) answer.labels.push_back(label->text().toStdString());
    auto* edit = dialog->findChild<QLineEdit*>();
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    edit->setText("ninety");
    answer.ok_for_garbage = ok->isEnabled();
    edit->setText(text);
    ok->click();
  });
}

TEST_F(ViewToolModesQt, RotateAsksTheAngleWithItsLabelAndTurnsTheSelection) {
  const uint32_t round = round_aperture(22, 1000);
  add_pad(1, 1, 1, round, 0, 0);
  add_pad(1, 1, 1, round, 2000, 0);
  element_dbs[1].highest = 1;
  ANGLE_ANSWER answer;
  answer_angle(answer, "90");
  set_pick_mode(ROTATE, 0);  // around the selection's centre: no click needed
  EXPECT_EQ(answer.labels, std::vector<std::string>{"Degrees (CounterClockWise)"});
  EXPECT_FALSE(answer.ok_for_garbage) << "only a number is accepted";
  EXPECT_EQ(rotation_angle_degrees, 90.0);
  std::vector<std::pair<int32_t, int32_t>> at;
  for (SUBLAYER* s = element_dbs[1].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next)
        at.emplace_back(static_cast<PAD_REC*>(r)->x, static_cast<PAD_REC*>(r)->y);
  std::sort(at.begin(), at.end());
  EXPECT_EQ(at, (std::vector<std::pair<int32_t, int32_t>>{{1000, -1000}, {1000, 1000}}));
  EXPECT_EQ(pick_mode.id, 0u) << "the mode is left";
}

}  // namespace
