// The main view in an offscreen window: redraw rules, the overlay pens, XOR overlays and the view's
// commands.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include "model/commit.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"
#include "utility/busy_scope.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "view/background_extents.h"
#include "view/overlays.h"
#include "view/pick_modes.h"
#include "view/point_navigation.h"
#include "view/qt/main_view.h"
#include "view/qt/point_navigation.h"
#include "view/qt/view_commands.h"
#include "view/qt/view_host.h"
#include "view/render_pass.h"
#include "view/render_target.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// A shown view of 200 x 150 pixels on a job of square flashes, rendered once.
class MainViewTest : public JobTest {
 protected:
  void SetUp() override {
    view_window.update_pixel_scale();
    // Runs the posted action at once instead of queueing it. Only code 9 is handled, with the
    // overlay pen number as its parameter, and main_view() is checked because there may be no view
    // to receive it.
    view_host::post_deferred_action = [](int code, intptr_t parameter) {
      if (code == 9 && main_view()) main_view()->set_overlay_pen(static_cast<int>(parameter));
    };
    window_ = std::make_unique<QWidget>();
    // The layout, the zoom box and the view are all children of the window, so the raw pointers
    // kept here own nothing and become invalid as soon as window_ is reset.
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    zoom_box_ = new QLineEdit(window_.get());
    zoom_box_->setProperty("control_id", 1739);
    view_ = new CK4170View(window_.get());
    view_->setFixedSize(200, 150);
    layout->addWidget(zoom_box_);
    layout->addWidget(view_);
    window_->show();
    view_->OnInitialUpdate();
    // Lets the first render happen now, so that the tests which count renders start from one.
    settle();
  }
  void TearDown() override {
    // The window goes first and deletes the view with it, so no view is left when the hooks and
    // the shared view and job state are reset below.
    window_.reset();
    view_host::reset();
    reset_view_commands();
    reset_render_pass();
    reset_view_options();
    settings_block.reset_defaults();
    job_display = JOB_DISPLAY_STATE{};
    for (int layer = 1; layer <= MAX_LAYER; ++layer) reset_layer_attr(layer);
    platform::headless_ui().reset();
    JobTest::TearDown();
  }

  // Runs posted events and timers until the view has nothing left to render.
  void settle() {
    // Handling one event can post another, as a resize leads to a paint, so a single pass may not
    // be enough. Nothing here waits for time to pass: a test that depends on a timer interval has
    // to use QTest::qWait.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // The flash is centred on the point, so its edges lie 100000 to each side. Setting the shape
  // again on each call is harmless because the values are the same.
  static void square(int layer, int32_t x, int32_t y) {
    set_dcode_shape(110, APERTURE_SHAPE(SHAPE_SQUARE, 200000));
    add_pad(0, layer, 1, dcode_index(110), x, y);
  }

  std::unique_ptr<QWidget> window_;
  QLineEdit* zoom_box_ = nullptr;
  CK4170View* view_ = nullptr;
};

// Takes a deep copy, so a snapshot keeps its pixels when the image is drawn on later. Two
// snapshots compare equal only if size, pixel format and row layout agree as well as the picture.
QByteArray bytes_of(const QImage& image) {
  return QByteArray(reinterpret_cast<const char*>(image.constBits()), static_cast<int>(image.sizeInBytes()));
}

// A paint request made under the guard is kept in needs_redraw rather than lost, and the several
// requests made there end in one render: the count goes from 1 to 2.
TEST_F(MainViewTest, PaintWhileBusyDrawsNothingAndLeavingTheGuardRendersOnce) {
  ASSERT_EQ(view_->render_count(), 1);
  const QByteArray before = bytes_of(view_->screen_image());
  {
    BUSY_SCOPE busy(1);
    view_->invalidate_view();
    view_->repaint();
    settle();
    EXPECT_EQ(view_->render_count(), 1);
    EXPECT_TRUE(view_values.needs_redraw);
    EXPECT_EQ(bytes_of(view_->screen_image()), before);
    view_->focus_view();
    window_->activateWindow();
    settle();
  }
  settle();
  EXPECT_EQ(view_->render_count(), 2);
  // Whether the window really gets the focus depends on the platform, so the expected pen follows
  // the focus the view reports: 0 with it, 1 without.
  EXPECT_EQ(view_->overlay_pen(), view_->view_has_focus() ? 0 : 1);
  // A second round shows that no further render was still queued.
  settle();
  EXPECT_EQ(view_->render_count(), 2);
}

// With no client area the render count stays at 1, while the transform keeps a width and height of
// 1, so dividing by them remains possible.
TEST_F(MainViewTest, ZeroSizedClientDrawsNothingUntilItGrowsAgain) {
  view_->setFixedSize(0, 0);
  settle();
  EXPECT_EQ(view_->render_count(), 1);
  EXPECT_EQ(screen_transform.W, 1);
  EXPECT_EQ(screen_transform.H, 1);
  view_->setFixedSize(120, 90);
  settle();
  EXPECT_EQ(view_->render_count(), 2);
  EXPECT_EQ(view_->screen_image().size(), QSize(120, 90));
}

TEST_F(MainViewTest, EveryOverlayDrawnTwiceLeavesTheScreenImage) {
  square(1, 0, 0);
  job_display.grid_step = {100000, 100000};
  job_display.frame = {-300000, -200000, 400000, 300000};
  view_options.option_byte |= VIEW_OPTION_FRAME_VISIBLE;
  set_grid_options(GRID_DISPLAYED | GRID_VARIABLE);
  update_screen_grid();
  view_->invalidate_view();
  settle();
  // Each entry must undo itself when called again with nothing changed in between. The cursor
  // cross takes a wanted state rather than toggling, so its entry passes the opposite of the
  // current one.
  const std::function<void()> overlays[] = {
      [&] { view_->xor_line(3, 4, 150, 90); },
      [&] { view_->xor_rect(10, 10, 60, 40); },
      [&] { view_->xor_cross(100, 75, 10, 10); },
      [&] { view_->xor_text_cell("12.5", 20, 30); },
      [&] { view_->draw_dimension_text(0, 0, 100000, 50000); },
      [&] {
        view_->draw_point_labels({{"1", 30, 60}, {"2 of 3", 150, 140}});
      },
      [&] { draw_screen_grid(false); },
      [&] { draw_job_frame_overlay_if_shown(); },
      [&] { toggle_mark(50000, 50000, true); },
      [&] { show_cursor_cross(!cursor_cross.drawn); },
  };
  for (size_t i = 0; i < std::size(overlays); ++i) {
    SCOPED_TRACE(i);
    const QByteArray before = bytes_of(view_->screen_image());
    overlays[i]();
    EXPECT_NE(bytes_of(view_->screen_image()), before);
    overlays[i]();
    EXPECT_EQ(bytes_of(view_->screen_image()), before);
  }
  // The render itself is untouched by the overlays.
  EXPECT_NE(bytes_of(view_->frame_image()), bytes_of(view_->screen_image()));
}

TEST_F(MainViewTest, FocusInTheZoomBoxTurnsTheOverlaysRed) {
  window_->activateWindow();
  // Qt gives keyboard focus only to widgets of the active window, so the focus changes below mean
  // nothing until activation is confirmed.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  view_->setFocus();
  settle();
  EXPECT_EQ(view_->overlay_pen_color(), OVERLAY_PEN_GREY);
  const QByteArray grey = bytes_of(view_->screen_image());
  zoom_box_->setFocus();
  settle();
  EXPECT_EQ(view_->overlay_pen_color(), OVERLAY_PEN_RED);
  // The cross is redrawn in red over the same render.
  EXPECT_NE(bytes_of(view_->screen_image()), grey);
  view_->setFocus();
  settle();
  EXPECT_EQ(view_->overlay_pen_color(), OVERLAY_PEN_GREY);
  EXPECT_EQ(bytes_of(view_->screen_image()), grey);
}

// The first call goes to the reference and remembers the zoom it left; the second, made at the
// reference, goes back: start, 4 x start, start.
TEST_F(MainViewTest, MinusTwiceReturnsToTheStartingZoom) {
  const double start = view_window.zoom;
  view_command_state.reference_zoom = start * 4;
  zoom_to_reference();
  EXPECT_DOUBLE_EQ(view_window.zoom, start * 4);
  zoom_to_reference();
  EXPECT_DOUBLE_EQ(view_window.zoom, start);
}

// Layers 2, 3 and 5 hold data. Going up from 3 passes over the empty 4 to 5 silently, the next
// step wraps to 2 with a beep, and one step down from 2 wraps to 5 again.
TEST_F(MainViewTest, NextLayerSkipsEmptyLayersAndWrapsWithABeep) {
  for (int layer : {2, 3, 5}) square(layer, 0, 0);
  model_hooks::set_filter_layer(3, false);
  step_layer(1);
  EXPECT_EQ(model_hooks::filter_layer(), 5);
  EXPECT_TRUE(platform::headless_ui().beeps().empty());
  step_layer(1);
  EXPECT_EQ(model_hooks::filter_layer(), 2);
  EXPECT_EQ(platform::headless_ui().beeps().size(), 1u);
  // Stepping also leaves the layer arrived at as the only visible one of the five.
  for (int layer = 1; layer <= 5; ++layer) EXPECT_EQ((layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0, layer == 2);
  step_layer(-1);
  EXPECT_EQ(model_hooks::filter_layer(), 5);
}

TEST_F(MainViewTest, BoardLayerSteppingShowsOneBoardNumber) {
  struct LAYER {
    int layer;
    uint8_t board;
  };
  // Layer 3 is on board 1, so the first step goes to board 2, made up of layers 2 and 4, and the
  // lower of them becomes current. After the wrap to board 1, layer 1 shows beside layer 3 because
  // it is on board 0.
  for (const LAYER l : {LAYER{1, 0}, LAYER{2, 2}, LAYER{3, 1}, LAYER{4, 2}}) {
    square(l.layer, 0, 0);
    layer_attrs[l.layer].cfg.bnum = l.board;
  }
  const auto visible = [] {
    std::vector<int> out;
    for (int layer = 1; layer <= 4; ++layer)
      if (layer_attrs[layer].cfg.state & LAYER_VISIBLE) out.push_back(layer);
    return out;
  };
  model_hooks::set_filter_layer(3, false);
  step_board_layer(1);
  EXPECT_EQ(model_hooks::filter_layer(), 2);
  EXPECT_EQ(visible(), (std::vector<int>{2, 4}));
  ASSERT_NE(find_view_command(ID_VIEW_BOARD0_VISIBLE), nullptr);
  find_view_command(ID_VIEW_BOARD0_VISIBLE)->run();  // Board #0 Always Visible on
  step_board_layer(1);                               // wraps past board 2 to the smallest, board 0 skipped
  EXPECT_EQ(model_hooks::filter_layer(), 3);
  EXPECT_EQ(visible(), (std::vector<int>{1, 3}));
}

TEST_F(MainViewTest, CopyViewPutsTheRenderOnTheClipboardAndRefusesWhileBusy) {
  square(1, 0, 0);
  // Starts from an empty clipboard, so that a null image after the refused copy proves nothing was
  // put there.
  QApplication::clipboard()->clear();
  {
    BUSY_SCOPE busy(1);
    EXPECT_FALSE(copy_view_to_clipboard());
  }
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().back().text, "Can't render");
  EXPECT_TRUE(QApplication::clipboard()->image().isNull());
  ASSERT_TRUE(copy_view_to_clipboard());
  // The clipboard may hand the image back in another pixel format, which would make the byte
  // comparison fail on identical pictures.
  const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(copied.size(), QSize(200, 150));
  // The comparison is with the screen image, not the frame image, so overlays on the screen are
  // part of the copy.
  EXPECT_EQ(bytes_of(copied), bytes_of(view_->screen_image()));
}

TEST_F(MainViewTest, UndoTakesBackTheLastStepButNotWhilePaintingIsHeld) {
  const VIEW_COMMAND* undo = find_view_command(57643);
  ASSERT_NE(undo, nullptr);
  EXPECT_FALSE(undo->enabled()) << "nothing to undo yet";
  set_dcode_shape(110, APERTURE_SHAPE(SHAPE_SQUARE, 200000));
  // The group joins adding the pad and committing it into one step, which is why a single undo
  // below empties the table and disables the command.
  undo_group(true);
  add_pad(2, 1, 1, dcode_index(110), 0, 0);  // a new pad through the staging table, recorded
  commit_new_elements(false, true, true);
  undo_group(false);
  ASSERT_TRUE(undo->enabled());
  {
    BUSY_SCOPE busy(1);
    undo->run();
  }
  EXPECT_EQ(platform::headless_ui().beeps().size(), 1u);
  EXPECT_FALSE(element_dbs[UNSELECTED_DATABASE].is_empty()) << "held painting leaves the step alone";
  undo->run();
  EXPECT_TRUE(element_dbs[UNSELECTED_DATABASE].is_empty());
  EXPECT_FALSE(undo->enabled());
}

TEST_F(MainViewTest, ExtentsTaskRunsOnTheViewsTimerUntilTheWalkEnds) {
  square(1, 0, 0);
  // The returned box is read through the pointer after the walk has ended, so the task is released
  // only at the end of the test.
  const lRECT* box = hold_extents_task(true);
  square(2, 300000, 300000);
  restart_extents_task();
  EXPECT_TRUE(view_->extents_timer_active());
  // Waits up to about two seconds in 10 ms slices; the check after the loop tells a finished walk
  // from a timeout.
  for (int waited = 0; waited < 2000 && view_->extents_timer_active(); waited += 10) QTest::qWait(10);
  EXPECT_FALSE(view_->extents_timer_active());
  // The second flash is centred at 300000 and reaches half its side of 200000 further: 400000.
  EXPECT_EQ(box->xmax, 400000);
  hold_extents_task(false);
}

TEST_F(MainViewTest, ImportedDataIsFittedToTheClientSizeOfItsFirstRender) {
  square(1, 0, 0);
  square(1, 2000000, 1000000);
  // The data arrives while the window is still taking its final size.
  view_->fit_imported_data();
  view_->setFixedSize(400, 300);
  settle();
  const double shown_zoom = view_window.zoom;
  // Fitting again at the final 400 x 300 size must change nothing; a fit made for the earlier 200
  // x 150 client would give a different zoom.
  view_window.zoom_to_extents(false, false, false);
  EXPECT_DOUBLE_EQ(shown_zoom, view_window.zoom);

  // Once drawn, a later resize keeps the user's zoom.
  view_window.zoom_step(true, nullptr, 0);
  const double user_zoom = view_window.zoom;
  view_->setFixedSize(300, 200);
  settle();
  EXPECT_DOUBLE_EQ(view_window.zoom, user_zoom);
}

TEST_F(MainViewTest, TheViewBringsItsPickHostPointNavigationAndCursorDrag) {
  // The pick host answers from the start: Move on an empty selection ends at the idle rule.
  constexpr uint32_t move_mode = 32831;
  toggle_pick_mode(move_mode, 0);
  ASSERT_EQ(pick_mode.id, move_mode);
  cancel_modes_on_empty_selection();
  EXPECT_EQ(pick_mode.id, 0u);

  set_short_circuit_points({{0, 0}, {100000, 0}});
  EXPECT_NE(navigation_window(), nullptr);

  EXPECT_TRUE(view_hooks::drag_cursor_with_mouse());
  find_view_command(32933)->run();
  EXPECT_FALSE(view_hooks::drag_cursor_with_mouse());

  // Destroying the window must take the navigation window and the drag hook with it. The later
  // reset in TearDown then finds an empty pointer, which is harmless.
  window_.reset();
  EXPECT_EQ(navigation_window(), nullptr);
  EXPECT_FALSE(view_hooks::drag_cursor_with_mouse());
  // The navigation state is global and the fixture's TearDown does not clear it, so it is cleared
  // here to keep the points out of later tests.
  nav_state = NAV_STATE{};
  nav_points = NAV_POINT_LIST{};
}

TEST_F(MainViewTest, ScreenfulsPageOverTheDataAndAnEmptyJobBeeps) {
  find_view_command(32930)->run();
  EXPECT_EQ(platform::headless_ui().beeps().size(), 1u);
  square(1, 0, 0);
  square(1, 3000000, 0);
  find_view_command(32930)->run();
  const int32_t first_x = view_window.centre_x;
  find_view_command(32931)->run();
  EXPECT_GT(view_window.centre_x, first_x);
  // There is no settle() before this check: the paging command itself must have brought the view
  // up to date by the time it returns.
  EXPECT_FALSE(view_values.needs_redraw);
}

}  // namespace
