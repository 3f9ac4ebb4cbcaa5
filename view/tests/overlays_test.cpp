/*
 * Tests what is drawn over the finished view: grid, crosshair, job frame and position mark,
 * together with the snapping, stepping and dragging that use the same state. The fixture points
 * the global render target at a small image, so a test calls an overlay function and then compares
 * either the globals or the whole picture. Overlays are erased by drawing them a second time,
 * which is why many tests copy the image first and expect it back unchanged. Since view, options
 * and job display are global, each test relies on the fixture to restore them.
 */
#include <gtest/gtest.h>

#include "model/job_file.h"
#include "model/settings_block.h"
#include "utility/text_units.h"
#include "view/overlays.h"
#include "view/render_pass.h"
#include "view/render_target.h"
#include "view/span_back_end.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// A 200 x 150 view at zoom 1 around (0, 0), an image on the render target, and the job's display
// values and options put back afterwards.
class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_display_ = job_display;
    saved_options_ = grid_options();
    saved_metric_ = job_metric;
    // The arguments are the last pixel indexes, so 199 and 149 match the 200 x 150 image below.
    set_screen_size(199, 149);
    view_window.update_pixel_scale();
    view_window.set_centre(0, 0);
    view_window.set_crosshair(0, 0);
    image_ = RGB32_IMAGE(200, 150, 0xFF204060u);
    render_target.attach(&image_, false);
    // Inverting with a pen undoes itself: 0x204060 becomes 0xE080A0 on the first drawing and
    // 0x204060 again on the second.
    render_target.xor_pen = 0xC0C0C0;
  }
  void TearDown() override {
    job_display = saved_display_;
    set_grid_options(saved_options_);
    job_metric = saved_metric_;
    reset_view_options();
    reset_overlays();
    // The target draws into image_, a member of this fixture, so it is detached before the fixture
    // goes away.
    reset_render_target();
    reset_view_transform();
  }
  // The grid displayed with the options, its step and the job's system.
  void use_grid(uint8_t options, lPOINT step) {
    set_grid_options(options);
    job_display.grid_step = step;
    // Options, step, job_metric and zoom must be in place before this call, which works out
    // screen_grid from them.
    update_screen_grid();
  }

  RGB32_IMAGE image_;

 private:
  JOB_DISPLAY_STATE saved_display_;
  uint8_t saved_options_ = 0;
  bool saved_metric_ = false;
};

TEST_F(OverlayTest, EffectiveGridStepFollowsTheZoom) {
  // T is the spacing a variable step is fitted to. With T = 30, 100 halves to 50, as 25 would fall
  // below T. With T = 250, 100 grows to 1000 and halves to 500; 250 itself is not taken. A fixed
  // step keeps its size and only sets the too-dense flag. In the last case T is 698500000, and ten
  // times the step would be 6000000000, past 32 bits, so 2000000000 is expected.
  struct CASE {
    const char* what;
    bool metric, variable;
    int32_t step;
    double zoom;
    int32_t expected_step;
    bool too_dense;
  };
  // T (6.985 mm on the screen) = 698500 / zoom in a metric job, 275000 / zoom in an inch job.
  const CASE cases[] = {
      {"variable, T = 30 halves 100", true, true, 100, 698500.0 / 30, 50, false},
      {"variable, T = 250 grows to 1000 and halves", true, true, 100, 698500.0 / 250, 500, false},
      {"variable inch, T = 100 keeps 100", false, true, 100, 275000.0 / 100, 100, false},
      {"fixed 1 mm shown as 2 mm is too dense", true, false, 100000, 2.0, 100000, true},
      {"fixed 1 mm shown as 3 mm is drawn", true, false, 100000, 3.0, 100000, false},
      {"variable step that would pass the 32-bit range", true, true, 600000000, 0.001, 2000000000, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    job_metric = c.metric;
    view_window.zoom = c.zoom;
    use_grid(GRID_DISPLAYED | (c.variable ? GRID_VARIABLE : 0), {c.step, c.step});
    EXPECT_EQ(screen_grid.effective_step, (lPOINT{c.expected_step, c.expected_step}));
    EXPECT_EQ(screen_grid.too_dense != 0, c.too_dense);
  }
}

TEST_F(OverlayTest, TooDenseGridDrawsNothingYetSnaps) {
  job_metric = true;
  view_window.zoom = 2.0;
  use_grid(GRID_DISPLAYED, {100000, 100000});
  ASSERT_TRUE(screen_grid.too_dense);
  const RGB32_IMAGE before = image_;
  draw_screen_grid(false);
  EXPECT_EQ(image_.pixels, before.pixels);
  // Both values sit one unit from the halfway point between grid lines: 149999 goes down to
  // 100000, and -150001 goes away from zero to -200000.
  lPOINT p{149999, -150001};
  snap_to_grid(p);
  EXPECT_EQ(p, (lPOINT{100000, -200000}));
  EXPECT_TRUE(screen_grid.anchored_snap);
}

TEST_F(OverlayTest, AnchoredArrowKeysStepOntoTheGrid) {
  use_grid(GRID_DISPLAYED, {10, 10});
  view_window.set_crosshair(3, 7);
  step_crosshair(false, 0, STEP_RIGHT);
  // One step right moves x from 3 to the next grid line and also brings y from 7 onto the grid.
  // Once on the grid, the next step moves x by a full 10 and leaves y alone.
  EXPECT_EQ((lPOINT{view_window.crosshair_x, view_window.crosshair_y}), (lPOINT{10, 10}));
  step_crosshair(false, 0, STEP_RIGHT);
  EXPECT_EQ((lPOINT{view_window.crosshair_x, view_window.crosshair_y}), (lPOINT{20, 10}));
  // Off the window: nothing without Pan At View Margins.
  const lRECT visible = screen_transform.visible;
  // With the grid options cleared, a step from 5 units inside the right edge would leave the
  // window, so neither the crosshair nor the view centre may move.
  view_window.set_crosshair(visible.xmax - 5, 10);
  set_grid_options(0);
  update_screen_grid();
  step_crosshair(false, 0, STEP_RIGHT);
  EXPECT_EQ(view_window.crosshair_x, visible.xmax - 5);
  EXPECT_EQ(view_window.centre_x, 0);
}

TEST_F(OverlayTest, JobFrameIsRefusedUnorderedAndClippedToTheRange) {
  const lRECT before = job_display.frame;
  EXPECT_FALSE(set_job_frame({10, 10, 5, 20}));
  EXPECT_EQ(job_display.frame, before);
  EXPECT_TRUE(set_job_frame({-2000000000, -5, 2000000000, 1500000000}));
  EXPECT_EQ(job_display.frame, (lRECT{-1000000000, -5, 1000000000, 1000000000}));
  // Past the limit on both sides of one axis: the clamp keeps it ordered.
  EXPECT_TRUE(set_job_frame({1100000000, 0, 1200000000, 10}));
  // Both x values clamp to 1000000000, so a frame of no width is accepted, whereas the unordered
  // one above is refused and leaves the old frame.
  EXPECT_EQ(job_display.frame, (lRECT{1000000000, 0, 1000000000, 10}));
}

TEST_F(OverlayTest, GrabLowerLeftKeepsTheFrameSize) {
  job_display.frame = {0, 0, 5000, 2000};
  enter_frame_drag(FRAME_GRAB_LL);
  EXPECT_EQ(job_display.frame, (lRECT{0, 0, 5000, 2000}));
  for (const lPOINT p : {lPOINT{300, -700}, lPOINT{-9000, 40}}) {
    overlay_hooks::move_crosshair(p.x, p.y);
    // The lower left corner follows the crosshair and the other corner is carried along: (300,
    // -700) gives an upper right of (5300, 1300). Merely starting the drag moves nothing.
    EXPECT_EQ(job_display.frame, (lRECT{p.x, p.y, p.x + 5000, p.y + 2000}));
  }
  // This grab resizes instead: only the upper right corner follows, and the lower left stays where
  // the last move left it.
  enter_frame_drag(FRAME_GRAB_UR);
  overlay_hooks::move_crosshair(10000, 10000);
  EXPECT_EQ(job_display.frame, (lRECT{-9000, 40, 10000, 10000}));
  end_frame_drag();
  // After the drag has ended, crosshair moves must no longer reach the frame.
  overlay_hooks::move_crosshair(0, 0);
  EXPECT_EQ(job_display.frame, (lRECT{-9000, 40, 10000, 10000}));
}

// Every mark drawn twice leaves the picture as it was, and each does draw something.
TEST_F(OverlayTest, EveryOverlayDrawnTwiceLeavesTheImage) {
  // The draw functions are plain pointers, so the lambdas capture nothing and work on globals.
  // Cases run in order, and what one sets stays set for the next.
  struct CASE {
    const char* what;
    void (*draw)();
  };
  const CASE cases[] = {
      {"small cross", [] { show_cursor_cross(!cursor_cross.drawn); }},
      {"full-screen cross",
       [] {
         set_grid_options(grid_options() | FULL_SCREEN_CURSOR);
         show_cursor_cross(!cursor_cross.drawn);
       }},
      {"cross partly outside",
       [] {
         // Close to the lower left corner of the 200 x 150 image, so that parts of the cross are
         // clipped.
         view_values.crosshair_raster = {2, 148};
         show_cursor_cross(!cursor_cross.drawn);
       }},
      {"grid", [] { draw_screen_grid(false); }},
      {"frame",
       [] {
         view_options.option_byte |= 0x02;
         draw_job_frame_overlay_if_shown();
       }},
      {"mark", [] { toggle_mark(100, -200, true); }},
  };
  view_values.crosshair_raster = {100, 75};
  job_display.frame = {-500000, -400000, 300000, 200000};
  use_grid(GRID_DISPLAYED | GRID_VARIABLE, {1000, 1000});
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const RGB32_IMAGE before = image_;
    c.draw();
    // Without this check an overlay that draws nothing would pass the test.
    EXPECT_NE(image_.pixels, before.pixels);
    c.draw();
    EXPECT_EQ(image_.pixels, before.pixels);
  }
}

TEST_F(OverlayTest, CrossWhollyOutsideDrawsNothingEitherWay) {
  view_values.crosshair_raster = {-100, -100};
  const RGB32_IMAGE before = image_;
  show_cursor_cross(true);
  // The drawn flag follows the request even when no pixel changes, so the later hide stays paired
  // with this show.
  EXPECT_TRUE(cursor_cross.drawn);
  show_cursor_cross(false);
  EXPECT_EQ(image_.pixels, before.pixels);
}

TEST_F(OverlayTest, MarkTogglesAtTheSamePlaceAndMovesElsewhere) {
  toggle_mark(10, 20, true);
  EXPECT_TRUE(job_display.position_marked);
  toggle_mark(30, 40, true);
  EXPECT_EQ(job_display.marked_position, (lPOINT{30, 40}));
  // With false as the last argument, a repeat at the same place keeps the mark; only the call with
  // true below removes it and changes the picture.
  toggle_mark(30, 40, false);
  EXPECT_TRUE(job_display.position_marked);
  const RGB32_IMAGE shown = image_;
  toggle_mark(30, 40, true);
  EXPECT_FALSE(job_display.position_marked);
  EXPECT_NE(image_.pixels, shown.pixels);
}

// The hider erases the cross before the edit preview and draws it between the preview and the
// navigation highlight.
TEST_F(OverlayTest, HiderErasesAndRedrawsInOrder) {
  // Static because the hooks are lambdas without captures, which can still reach a static local.
  // It is cleared since it outlives a single run of the test.
  static std::vector<std::string> order;
  order.clear();
  overlay_hooks::draw_edit_preview = [](bool show) {
    order.push_back(std::string(show ? "show" : "hide") + " preview, cross " + (cursor_cross.drawn ? "on" : "off"));
  };
  overlay_hooks::draw_navigation_highlight = [] {
    order.push_back(std::string("highlight, cross ") + (cursor_cross.drawn ? "on" : "off"));
  };
  view_values.crosshair_raster = {50, 50};
  show_cursor_cross(true);
  const RGB32_IMAGE before = image_;
  { OVERLAY_HIDER hider; }
  // The first two entries belong to hiding, the last two to redrawing. The highlight is called in
  // both halves, with the cross off and then on, which fixes the cross's place between preview and
  // highlight.
  EXPECT_EQ(order, (std::vector<std::string>{"hide preview, cross off", "highlight, cross off",
                                             "show preview, cross off", "highlight, cross on"}));
  // The hooks only record text, so an equal image shows that the cross was put back exactly.
  EXPECT_EQ(image_.pixels, before.pixels);
}

}  // namespace
