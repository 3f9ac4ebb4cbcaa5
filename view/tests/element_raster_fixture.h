#pragma once
// A small raster for the element rasteriser tests: world (0, 0) at the raster centre, a chosen scale, mode 0
// into the element plane, and the plane read back as rows of '#' and '.'.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/aperture_shapes.h"
#include "model/el_handle.h"
#include "view/element_raster.h"
#include "view/raster_planes.h"
#include "view/render_target.h"
#include "view/span_back_end.h"
#include "view/transform.h"

class ElementRasterTest : public ::testing::Test {
 protected:
  void SetUp() override { use_raster(32, 32, 1.0); }
  void TearDown() override {
    reset_view_transform();
    reset_raster_planes();
    reset_render_target();
    current_el_handle.reset();
    set_current_aperture(APERTURE_SHAPE());
  }

 public:
  // A raster of (w + 1) x (h + 1) pixels: W = w, H = h, world (0, 0) at pixel (w / 2, h / 2).
  static void use_raster(int32_t w, int32_t h, double scale) {
    set_scales(scale, scale);
    prepare_raster(element_plane, static_cast<uint32_t>(w) + 1, static_cast<uint32_t>(h) + 1, 0);
    view_window.set_centre(0, 0);
    ASSERT_TRUE(element_plane.allocate());
    ASSERT_TRUE(element_plane.clear());
    set_raster_mode(0);
  }

  static void flash(const APERTURE_SHAPE& shape, int32_t x, int32_t y) {
    set_current_aperture(shape);
    current_el_handle.x1 = x;
    current_el_handle.y1 = y;
    choose_pad_routine();
    draw_flash();
  }

  static std::vector<std::string> picture() {
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < element_plane.height; ++y) {
      std::string row;
      for (uint32_t x = 0; x < element_plane.width; ++x) row += element_plane.pixel(x, y) ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }

  // The rows from..to (inclusive) of the picture, columns from..to.
  static std::vector<std::string> window(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::vector<std::string> rows;
    for (int32_t y = y1; y <= y2; ++y) {
      std::string row;
      for (int32_t x = x1; x <= x2; ++x) row += element_plane.pixel(x, y) ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }

  static int64_t set_count() {
    int64_t n = 0;
    for (uint32_t y = 0; y < element_plane.height; ++y)
      for (uint32_t x = 0; x < element_plane.width; ++x) n += element_plane.pixel(x, y);
    return n;
  }
};
