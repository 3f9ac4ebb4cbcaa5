#include "view/transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/job_file.h"
#include "utility/text_units.h"
#include "view/render_pass.h"
#include "view/tests/raster_fixture.h"

namespace {

// A 1001 x 801 view at 96 dpi of an inch job, zoom 1.
class TransformTest : public RasterTest {
 protected:
  void SetUp() override {
    set_screen_size(1000, 800);
    view_window.update_pixel_scale();
    view_window.set_centre(0, 0);
  }
};

TEST_F(TransformTest, ConversionsRoundToNearestAndInvert) {
  EXPECT_DOUBLE_EQ(view_values.pixel_scale_x, 96.0 / 1000000.0);
  view_window.set_zoom(1000.0, false);  // 0.096 pixels per unit
  struct CASE {
    int32_t x, y;
    lPOINT raster;
  } cases[] = {
      {0, 0, {500, 400}},
      {1000, 1000, {596, 304}},
      {-5209, 0, {0, 400}},           // -500.06 -> -500
      {15625, -15625, {2000, 1900}},  // exactly 1500 pixels
  };
  for (const CASE& c : cases) {
    lPOINT p;
    world_to_screen(p, c.x, c.y);
    EXPECT_EQ(p, c.raster) << c.x << "," << c.y;
    lPOINT back;
    view_window.screen_to_world(back, p.x, p.y);
    EXPECT_LE(std::abs(back.x - c.x), 6);  // within one pixel in world units
    EXPECT_LE(std::abs(back.y - c.y), 6);
  }
  lPOINT half;
  EXPECT_EQ(width_to_pixels(half, 1000, 3000), (lPOINT{48, 144}));
  EXPECT_EQ(width_to_pixels_x(0xFFFFFFFFu), static_cast<int32_t>(std::nearbyint(4294967295.0 * 0.048)));
}

TEST_F(TransformTest, ZoomStaysWithinItsLimitsAndTheVisibleRectWithinRange) {
  for (int i = 0; i < 200; ++i) view_window.zoom_step(true, nullptr, 0);
  EXPECT_DOUBLE_EQ(view_window.zoom, view_values.max_zoom);
  EXPECT_LE(screen_transform.scale_x, 2.0);
  EXPECT_TRUE(view_options.option_byte & VIEW_OPTION_ZOOM_CHANGED);
  for (int i = 0; i < 200; ++i) view_window.zoom_step(false, nullptr, 0);
  EXPECT_DOUBLE_EQ(view_window.zoom, min_zoom);
  const lRECT v = screen_transform.visible;
  EXPECT_EQ(v.xmin, -world_coordinate_limit);
  EXPECT_EQ(v.xmax, world_coordinate_limit);
  EXPECT_EQ(v.ymin, -world_coordinate_limit);
  EXPECT_EQ(v.ymax, world_coordinate_limit);
}

TEST_F(TransformTest, ZoomStepKeepsThePointUnderTheMouse) {
  view_window.set_zoom(3.7, false);
  const lPOINT anchors[] = {{17, 790}, {999, 3}, {500, 400}, {123, 456}};
  for (bool in : {true, false})
    for (const lPOINT& anchor : anchors) {
      lPOINT before, after;
      view_window.screen_to_world(before, anchor.x, anchor.y);
      view_window.zoom_step(in, &anchor, 1);
      view_window.screen_to_world(after, anchor.x, anchor.y);
      EXPECT_LE(std::abs(after.x - before.x), 1);
      EXPECT_LE(std::abs(after.y - before.y), 1);
    }
}

TEST_F(TransformTest, FitFactorOfPointsAndLines) {
  view_window.set_zoom(1.0, false);
  // A single point fits a 1,000,000 square box; a zero-width box fits its height only.
  EXPECT_DOUBLE_EQ(fit_factor(0, 0), std::min(1000 / screen_transform.scale_x, 800 / screen_transform.scale_y) / 1e6);
  EXPECT_DOUBLE_EQ(fit_factor(0, 4000000), (800 / screen_transform.scale_y) / 4e6);
  EXPECT_DOUBLE_EQ(fit_factor(4000000, 0), (1000 / screen_transform.scale_x) / 4e6);
  ASSERT_TRUE(view_window.fit_rect({-5000000, -1000000, 5000000, 1000000}, 1.0, true));
  EXPECT_NEAR(screen_transform.visible.xmax - screen_transform.visible.xmin, 10000000, 20000);
}

TEST_F(TransformTest, ZoomToExtentsOfAnEmptyJobFitsTheJobFrame) {
  ASSERT_EQ(job_display.frame, (lRECT{0, 0, 20000000, 16000000}));
  view_window.zoom_to_extents(false, false, true);
  const lRECT v = screen_transform.visible;
  EXPECT_EQ(view_window.centre_x, 10000000);
  EXPECT_EQ(view_window.centre_y, 8000000);
  EXPECT_NEAR(v.xmax - v.xmin, 20000000 / 0.9, 30000);
  EXPECT_EQ(view_window.crosshair_x, 0);  // the origin is on the raster
}

TEST_F(TransformTest, PointOnScreenTakesTheBorderPixelsOnly) {
  set_scales(1.0, 1.0);
  view_window.set_centre(500, -400);  // world (x, -y) is raster (x, y)
  EXPECT_TRUE(point_on_screen({1000, -800}));
  EXPECT_TRUE(point_on_screen({0, 0}));
  EXPECT_FALSE(point_on_screen({-1, 0}));
  EXPECT_FALSE(point_on_screen({1001, -800}));
  EXPECT_FALSE(point_on_screen({0, 1}));
}

TEST_F(TransformTest, FarElementsAtTheHighestZoomDoNotOverflow) {
  // Before any scale is set (a window restored ahead of the screen metrics) the window bounds.
  set_scales(0, 0);
  view_window.set_centre(7, 7);
  EXPECT_EQ(screen_transform.visible,
            (lRECT{-world_coordinate_limit, -world_coordinate_limit, world_coordinate_limit, world_coordinate_limit}));
  EXPECT_FALSE(view_window.pan_pixels(3, 3));
  view_window.set_zoom(1e9, false);
  ASSERT_DOUBLE_EQ(screen_transform.scale_x, 2.0);
  view_window.set_centre(-world_coordinate_limit, world_coordinate_limit);
  lPOINT p;
  world_to_screen(p, world_coordinate_limit, -world_coordinate_limit);
  EXPECT_EQ(p, (lPOINT{raster_coordinate_limit, raster_coordinate_limit}));
  world_to_screen(p, INT32_MIN, INT32_MAX);
  EXPECT_EQ(p, (lPOINT{-raster_coordinate_limit, -raster_coordinate_limit}));
  EXPECT_FALSE(point_on_screen({world_coordinate_limit, 0}));
  // A trace from one far corner to the other crosses the view: clipped in world units it keeps its
  // direction and converts to raster points near the raster.
  view_window.set_centre(0, 0);
  POINT_PAIR seg{-world_coordinate_limit, -world_coordinate_limit, world_coordinate_limit, world_coordinate_limit};
  ASSERT_TRUE(clip_world_segment_to_view(seg, 4));
  lPOINT a, b;
  world_to_screen(a, seg.x1, seg.y1);
  world_to_screen(b, seg.x2, seg.y2);
  EXPECT_NEAR(a.y, 804, 3);  // the raster is less high than wide: the diagonal leaves at the bottom
  EXPECT_NEAR(b.y, -4, 3);
  EXPECT_EQ(a.x - 500, -(a.y - 400));  // still the 45-degree diagonal through the centre
  POINT_PAIR away{world_coordinate_limit, 0, world_coordinate_limit, 5};
  EXPECT_FALSE(clip_world_segment_to_view(away, 4));
}

TEST_F(TransformTest, SnapshotRestoresTheTransform) {
  view_window.set_zoom(2.5, false);
  view_window.set_centre(123456, -654321);
  TRANSFORM_SNAPSHOT saved;
  save_transform(saved);
  const SCREEN_TRANSFORM before = screen_transform;
  {
    TRANSFORM_GUARD guard;
    set_screen_size(9, 9);
    set_scales(7, 7);
    view_window.set_centre(1, 1);
  }
  EXPECT_EQ(screen_transform.W, before.W);
  EXPECT_EQ(screen_transform.cx, before.cx);
  EXPECT_EQ(screen_transform.visible, before.visible);
  EXPECT_EQ(screen_transform.half_scale_x, before.half_scale_x);
  EXPECT_EQ(view_window.centre_x, 123456);
}

TEST_F(TransformTest, OutOfRangeTargetsChangeNothing) {
  const VIEW_WINDOW before = view_window;
  EXPECT_FALSE(view_window.set_centre_and_zoom(2.0, world_coordinate_limit + 1, 0, true));
  EXPECT_FALSE(view_window.zoom_to(2.0, 0, -world_coordinate_limit - 1, false, true));
  view_window.set_centre(world_coordinate_limit - 10, 0);
  EXPECT_FALSE(view_window.pan_pixels(100000, 0));
  EXPECT_EQ(view_window.zoom, before.zoom);
  EXPECT_EQ(view_window.centre_x, world_coordinate_limit - 10);
}

// An off-screen rendering or the incremental pass holds the suspension: a zoom step then keeps the
// scale they draw with.
TEST_F(TransformTest, ZoomStepWaitsWhilePaintingIsSuspended) {
  const double zoom = view_window.zoom, scale = screen_transform.scale_x;
  suspend_painting();
  view_window.zoom_step(true, nullptr, 0);
  EXPECT_EQ(view_window.zoom, zoom);
  EXPECT_EQ(screen_transform.scale_x, scale);
  resume_painting();
  view_window.zoom_step(true, nullptr, 0);
  EXPECT_GT(view_window.zoom, zoom);
}

}  // namespace
