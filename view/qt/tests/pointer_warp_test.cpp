// The crosshair's pointer warp on a real X server: the pointer lands on the crosshair, and the motion
// the warp causes does not move the crosshair again. Runs under Xvfb (xcb); skipped elsewhere.

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/qt/view_input.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

TEST(PointerWarp, PointerFollowsTheCrosshairAndItsMotionIsIgnored) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  view_hooks::drag_cursor_with_mouse = [] { return true; };
  {
    CK4170View view;
    view.resize(400, 300);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    view.OnInitialUpdate();
    view.render_if_invalid();
    view_window.update_pixel_scale();
    view_window.set_centre(0, 0);

    // A board point between pixel centres: a move handled as the user's would snap it to a pixel.
    const lPOINT target{123457, -65431};
    set_crosshair_world(target.x, target.y);
    const QPoint expected = view.mapToGlobal(QPoint(view_values.crosshair_raster.x, view_values.crosshair_raster.y));
    QTest::qWait(200);
    EXPECT_EQ(QCursor::pos(), expected);
    EXPECT_EQ(view_window.crosshair_x, target.x);
    EXPECT_EQ(view_window.crosshair_y, target.y);

    // The user's own move is followed: the X server did deliver the warp's motion, which took the
    // ignore flag with it (were it still pending, this move would be the one dropped).
    QCursor::setPos(expected + QPoint(30, 20));
    QTest::qWait(200);
    EXPECT_NE(view_window.crosshair_x, target.x);
  }
  view_hooks::reset();
  reset_pick_modes();
  reset_view_options();
}

}  // namespace
