#include "view/navigation_bar_logic.h"

#include <gtest/gtest.h>

#include "view/transform.h"
#include "view/view_options.h"

namespace {

// The main view: 1001 x 801 pixels of an inch job at zoom 1 (96 pixels per inch), centred on the
// origin; the bar: 206 x 106 pixels showing the view's window.
class NavBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_screen_size(1000, 800);
    view_window.update_pixel_scale();
    view_window.set_centre(0, 0);
    paint();
  }
  void TearDown() override {
    reset_view_transform();
    reset_view_options();
  }
  void paint(const lRECT& extents = {}) {
    NAV_BAR_PAINT out;
    bar.plan_paint(206, 106, screen_transform.visible, extents, 1.0, out);
    last_paint = out;
  }
  NAV_BAR_LOGIC bar;
  NAV_BAR_PAINT last_paint;
};

TEST_F(NavBarTest, FitsTheWindowAndTheExtentsWithThreePixelMargins) {
  // The window alone (about 10.4 x 8.3 inches) fills the height less the margins.
  EXPECT_TRUE(last_paint.view_outline_shown);
  EXPECT_FALSE(last_paint.extents_shown);
  EXPECT_EQ(last_paint.view_outline.ymin, 3);
  EXPECT_EQ(last_paint.view_outline.ymax, 103);

  // Extents wider than the window: they take the width, the window sits inside.
  const lRECT wide{-30000000, -1000000, 30000000, 1000000};
  paint(wide);
  ASSERT_TRUE(last_paint.extents_shown);
  EXPECT_EQ(last_paint.extents.xmin, 3);
  EXPECT_EQ(last_paint.extents.xmax, 203);
  EXPECT_LT(last_paint.extents.xmin, last_paint.view_outline.xmin);
  EXPECT_FALSE(bar.needs_refresh(screen_transform.visible));
  view_window.set_centre(5000, 0);
  EXPECT_TRUE(bar.needs_refresh(screen_transform.visible));
}

TEST_F(NavBarTest, DragStartsOnlyPastTheThresholdOnBothAxes) {
  // Threshold 10 pixels: 2 mm in x but 1 mm in y (about 15 and 7 pixels at 7.6 px/mm) is no drag.
  struct CASE {
    lPOINT to;
    NAV_BAR_LOGIC::MOVE move;
  } cases[] = {
      {{115, 57}, NAV_BAR_LOGIC::MOVE::nothing},
      {{107, 65}, NAV_BAR_LOGIC::MOVE::nothing},
      {{110, 60}, NAV_BAR_LOGIC::MOVE::begin_drag},
  };
  for (const CASE& c : cases) {
    NAV_BAR_LOGIC logic;
    EXPECT_EQ(logic.mouse_move({100, 50}, 10, 10), NAV_BAR_LOGIC::MOVE::nothing);
    EXPECT_EQ(logic.mouse_move(c.to, 10, 10), c.move) << c.to.x << "," << c.to.y;
  }
}

TEST_F(NavBarTest, ClickCentresAtTheSameZoom) {
  const double zoom = view_window.zoom;
  const lPOINT target = bar.to_world({150, 30});
  bar.mouse_move({150, 30}, 10, 10);
  bar.mouse_move({155, 35}, 10, 10);  // under the threshold: still a click
  bar.button_up({150, 30});
  EXPECT_EQ(bar.drag_state(), NAV_BAR_LOGIC::IDLE);
  EXPECT_EQ(view_window.centre_x, target.x);
  EXPECT_EQ(view_window.centre_y, target.y);
  EXPECT_EQ(view_window.zoom, zoom);
}

TEST_F(NavBarTest, DragZoomsOntoTheBandAndATinyBandIsClampedToTheLimit) {
  bar.mouse_move({50, 20}, 10, 10);
  EXPECT_EQ(bar.mouse_move({100, 80}, 10, 10), NAV_BAR_LOGIC::MOVE::begin_drag);
  paint();  // the paint after the drag began leaves the outline out
  EXPECT_FALSE(last_paint.view_outline_shown);
  EXPECT_EQ(bar.drag_state(), NAV_BAR_LOGIC::DRAGGING);
  NAV_BAR_PAINT skipped;
  EXPECT_FALSE(bar.plan_paint(206, 106, screen_transform.visible, {}, 1.0, skipped));
  EXPECT_EQ(bar.mouse_move({100, 80}, 10, 10), NAV_BAR_LOGIC::MOVE::band);
  EXPECT_EQ(bar.band(), (lRECT{50, 20, 100, 80}));
  const lPOINT a = bar.to_world({50, 20}), b = bar.to_world({100, 80});
  bar.button_up({100, 80});
  // The band's taller side fills the view.
  const double expected =
      std::min(1000.0 / ((b.x - a.x) * view_values.pixel_scale_x), 800.0 / ((a.y - b.y) * view_values.pixel_scale_y));
  EXPECT_DOUBLE_EQ(view_window.zoom, expected);
  EXPECT_EQ(view_window.centre_x, midpoint(a, b).x);

  // A band of one pixel would need a zoom past the limit: the view zooms to the limit there.
  view_window.set_zoom(view_values.max_zoom, false);
  paint();
  const lPOINT tiny = bar.to_world({60, 40});
  bar.mouse_move({60, 40}, 1, 1);
  bar.mouse_move({61, 41}, 1, 1);
  paint();
  bar.button_up({61, 41});
  EXPECT_EQ(view_window.zoom, view_values.max_zoom);
  EXPECT_NEAR(view_window.centre_x, tiny.x, 200000);
}

TEST(NavBarKeys, KeysPostTheViewCommandsOrPan) {
  struct CASE {
    NAV_BAR_KEY key;
    bool ctrl;
    unsigned command;
    bool focus;
    uint32_t direction;
  } cases[] = {
      {NAV_BAR_KEY::page_up, false, 32808, false, 0},
      {NAV_BAR_KEY::page_up, true, 0, true, 0},
      {NAV_BAR_KEY::page_down, false, 32809, false, 0},
      {NAV_BAR_KEY::page_down, true, 0, true, 0},
      {NAV_BAR_KEY::home, false, 32811, false, 0},
      {NAV_BAR_KEY::left, false, 0, false, 4},
      {NAV_BAR_KEY::up, false, 0, false, 2},
      {NAV_BAR_KEY::right, false, 0, false, 1},
      {NAV_BAR_KEY::down, false, 0, false, 8},
      {NAV_BAR_KEY::shift_f12, false, 59407, false, 0},
  };
  for (const CASE& c : cases) {
    const NAV_BAR_KEY_ACTION a = nav_bar_key_action(c.key, c.ctrl);
    EXPECT_EQ(a.command, c.command);
    EXPECT_EQ(a.focus_view, c.focus);
    EXPECT_EQ(a.pan_direction, c.direction);
  }
}

}  // namespace
