// Screen metrics from the offscreen screen (96 dots per inch), the decisions of the calibration and its
// frame drag in the view.

#include "app/screen_metrics.h"

#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

#include "app/tests/app_test_support.h"
#include "model/settings_block.h"
#include "utility/messages.h"
#include "view/overlays.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/transform.h"

namespace {

TEST(ScreenMetrics, SystemValuesWithoutCalibration) {
  const SCREEN_METRICS saved = screen_metrics;
  const CURSOR_ARM_SIZE saved_arms = cursor_arm_size;
  measure_screen(nullptr);
  EXPECT_EQ(format_resolution(screen_metrics.pixels_per_mm_x, screen_metrics.pixels_per_mm_y), "3.780 X 3.780");
  EXPECT_GT(screen_metrics.text_height, 0);
  screen_metrics = saved;
  cursor_arm_size = saved_arms;
  reset_view_transform();
}

// A 2-inch square at zoom 1 is as wide as the screen shows 2 inches: 192 pixels on the 96-dpi screen,
// 227 after a calibration measured 4.469 pixels per millimetre.
TEST(ScreenMetrics, ZoomOneIsTrueSizeOnTheCalibratedScreen) {
  const SCREEN_METRICS saved = screen_metrics;
  const CURSOR_ARM_SIZE saved_arms = cursor_arm_size;
  constexpr uint16_t SB_CALIBRATION_X = 400, SB_CALIBRATION_Y = 408;
  for (const double calibration : {0.0, 227 / 50.8}) {
    settings_block.real(SB_CALIBRATION_X) = settings_block.real(SB_CALIBRATION_Y) = calibration;
    measure_screen(nullptr);
    view_window.set_zoom(1.0, false);
    const int32_t expected = calibration != 0 ? 227 : 192;
    EXPECT_EQ(std::lround(2000000 * screen_transform.scale_x), expected) << calibration;
    EXPECT_EQ(std::lround(2000000 * screen_transform.scale_y), expected) << calibration;
  }
  settings_block.reset_defaults();
  reset_view_transform();
  screen_metrics = saved;
  cursor_arm_size = saved_arms;
}

TEST(ScreenMetrics, TwoPercentRuleIsInclusiveOnBothAxes) {
  struct CASE {
    double a, b, c, d;
    bool within;
  } cases[] = {
      {102, 100, 100, 100, true},    {98, 98, 100, 100, true},   {102.01, 100, 100, 100, false},
      {100, 97.99, 100, 100, false}, {4.0, 4.0, 4.0, 4.0, true},
  };
  for (const CASE& c : cases) EXPECT_EQ(within_two_percent(c.a, c.b, c.c, c.d), c.within) << c.a << " " << c.b;
}

TEST(ScreenMetrics, CalibrationKeepsStoresOrReturnsToTheSystem) {
  const double os = 96.0 / 25.4;
  // A 227 x 227 pixel square of 2 inches.
  CALIBRATION_OUTCOME out = calibration_outcome(227, 227, false, os, os, os, os);
  EXPECT_FALSE(out.kept);
  EXPECT_EQ(format_resolution(out.reported_x, out.reported_y), "4.469 X 4.469");
  EXPECT_EQ(format_resolution(out.stored_x, out.stored_y), "4.469 X 4.469");

  // 1.5 % from the current metrics: kept.
  const double current = 4.469;
  const int32_t near_current = static_cast<int32_t>(std::lround(current * 1.015 * 50.8));
  EXPECT_TRUE(calibration_outcome(near_current, near_current, false, current, current, os, os).kept);
  // 1.5 % from the system's values: the calibration goes back to 0.0, the system's values reported.
  const int32_t near_os = static_cast<int32_t>(std::lround(os * 1.015 * 60.0));
  out = calibration_outcome(near_os, near_os, true, current, current, os, os);
  EXPECT_FALSE(out.kept);
  EXPECT_EQ(out.stored_x, 0.0);
  EXPECT_EQ(out.stored_y, 0.0);
  EXPECT_EQ(out.reported_x, os);
}

TEST(ScreenMetrics, CalibrationSquareAndSmallMotion) {
  EXPECT_EQ(calibration_square({-1000000, 0}, 2.0, false), (lRECT{-750000, 250000, 250000, 1250000}));
  EXPECT_EQ(calibration_square({0, 0}, 1.0, true), (lRECT{250000, 250000, 6250000, 6250000}));
  SCREEN_METRICS m;
  m.pixels_per_mm_x = m.pixels_per_mm_y = 96.0 / 25.4;  // 1.4 mm is 5 pixels
  EXPECT_TRUE(is_small_motion(m, 1.4, 4, 100));
  EXPECT_TRUE(is_small_motion(m, 1.4, 100, 4));
  EXPECT_FALSE(is_small_motion(m, 1.4, 5, 5));
}

}  // namespace

namespace {

using CalibrationInTheView = FrameTest;
constexpr uint32_t CALIBRATE_SCREEN = 33189;

// Leaving the calibration's frame drag, by Esc or by the measuring click, leaves no cross, corner or
// line behind: the view shows what a fresh render of the same state shows.
TEST_F(CalibrationInTheView, LeavingLeavesTheViewAsAFreshRenderShowsIt) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);  // the question is answered Yes, the result goes to the status
  CK4170View* view = frame->view() ? frame->view() : frame->create_view();
  frame->resize(800, 600);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  const auto fresh_render = [view] {
    view->invalidate_view();
    view->render_if_invalid();
    return view->screen_image().copy();
  };
  struct CASE {
    const char* how;
    bool measure;
  };
  for (const CASE& c : {CASE{"Esc", false}, CASE{"the measuring click", true}}) {
    SCOPED_TRACE(c.how);
    view_window.set_crosshair(view_window.centre_x, view_window.centre_y);  // away from the square's corner
    fresh_render();
    set_pick_mode(CALIBRATE_SCREEN, 0);
    ASSERT_EQ(pick_mode.id, CALIBRATE_SCREEN);
    ASSERT_NE(job_frame_drag.mode, FRAME_NO_DRAG);
    if (c.measure) pick_click();
    else pick_mode.cancel(false);
    EXPECT_EQ(pick_mode.id, 0u);
    const QImage left = view->screen_image().copy();
    EXPECT_EQ(left, fresh_render());
  }
  settings_block.reset_defaults();
}

}  // namespace
