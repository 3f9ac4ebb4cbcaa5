#pragma once
// A small raster for the renderer's tests: the element plane allocated at w x h pixels, raster mode
// 0, one pixel per database unit with the world origin at the raster's top-left corner (y up, so
// world y = -row). Every process-wide state of the view is put back afterwards.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "view/raster_planes.h"
#include "view/render_target.h"
#include "view/span_back_end.h"
#include "view/transform.h"
#include "view/view_options.h"

using PIXEL = std::pair<int32_t, int32_t>;  // x, y
using PIXEL_SET = std::set<PIXEL>;

class RasterTest : public ::testing::Test {
 protected:
  void use_raster(uint32_t w, uint32_t h) {
    prepare_raster(element_plane, w, h, 0);
    ASSERT_TRUE(element_plane.clear());
    set_raster_mode(0);
    set_scales(1.0, 1.0);
    view_window.set_centre(screen_transform.cx, -screen_transform.cy);
  }
  void SetUp() override { use_raster(64, 48); }
  void TearDown() override {
    reset_view_transform();
    reset_raster_planes();
    reset_render_target();
    reset_view_options();
  }

 public:
  static PIXEL_SET set_pixels(const RASTER_PLANE& plane) {
    PIXEL_SET out;
    for (uint32_t y = 0; y < plane.height; ++y)
      for (uint32_t x = 0; x < plane.width; ++x)
        if (plane.pixel(x, y)) out.insert({static_cast<int32_t>(x), static_cast<int32_t>(y)});
    return out;
  }
  // True when no bit beyond the plane's width is set in any row (the spare bits stay clear).
  static bool spare_bits_clear(const RASTER_PLANE& plane) {
    for (uint32_t y = 0; y < plane.rows; ++y)
      for (uint32_t x = plane.width; x < plane.stride * 8; ++x)
        if (plane.pixel(x, y)) return false;
    return true;
  }
};
