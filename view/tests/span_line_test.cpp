#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "view/edge_walk.h"
#include "view/tests/raster_fixture.h"

namespace {

using SpanLineTest = RasterTest;

// The pixels of the line between two points: in each column (x-major) or row (y-major) the pixel
// nearest the true line, a tie going towards the end with the larger x (x-major) or the larger y.
// Independent of the run slices and decision variables of the renderer.
PIXEL_SET reference_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  PIXEL_SET out;
  const bool x_major = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
  if (x_major ? x0 > x1 : y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int64_t major = x_major ? x1 - x0 : y1 - y0;
  const int64_t minor = x_major ? y1 - y0 : x1 - x0;
  for (int64_t i = 0; i <= major; ++i) {
    // nearest(i * minor / major), halves upwards in the direction of travel
    int64_t offset = 0;
    if (major != 0) {
      const int64_t num = 2 * i * std::llabs(minor) + major;
      offset = num / (2 * major);
      if (minor < 0) offset = -offset;
    }
    if (x_major) out.insert({static_cast<int32_t>(x0 + i), static_cast<int32_t>(y0 + offset)});
    else out.insert({static_cast<int32_t>(x0 + offset), static_cast<int32_t>(y0 + i)});
  }
  return out;
}

PIXEL_SET draw_in_mode(int mode, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  RASTER_PLANE& plane = mode == 0 ? element_plane : stamp_plane;
  plane.reset();
  set_raster_mode(mode);
  draw_line(x0, y0, x1, y1);
  set_raster_mode(0);
  PIXEL_SET out;
  for (uint32_t y = 0; y < plane.height; ++y)
    for (uint32_t x = 0; x < plane.width; ++x)
      if (plane.pixel(x, y)) out.insert({static_cast<int32_t>(x), static_cast<int32_t>(y)});
  return out;
}

TEST_F(SpanLineTest, LinesEqualTheNearestPixelLineFromEitherEnd) {
  use_raster(97, 61);
  prepare_raster(stamp_plane, 97, 61, 0);
  ASSERT_TRUE(stamp_plane.clear());
  prepare_raster(element_plane, 97, 61, 0);
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int32_t> xs(0, 96), ys(0, 60);
  for (int i = 0; i < 1500; ++i) {
    const int32_t x0 = xs(random), y0 = ys(random), x1 = xs(random), y1 = ys(random);
    const PIXEL_SET expected = reference_line(x0, y0, x1, y1);
    ASSERT_EQ(draw_in_mode(0, x0, y0, x1, y1), expected) << x0 << "," << y0 << " " << x1 << "," << y1;
    ASSERT_EQ(draw_in_mode(0, x1, y1, x0, y0), expected) << x1 << "," << y1 << " " << x0 << "," << y0;
    // The stamp modes draw the same line through their span routine (steep ones as a thin polygon).
    ASSERT_EQ(draw_in_mode(1, x0, y0, x1, y1), expected) << x0 << "," << y0 << " " << x1 << "," << y1;
  }
  EXPECT_TRUE(spare_bits_clear(element_plane));
}

TEST_F(SpanLineTest, DiagonalsAndLinesOffTheRaster) {
  EXPECT_EQ(draw_in_mode(0, 0, 0, 10, 10), reference_line(0, 0, 10, 10));
  EXPECT_EQ(draw_in_mode(0, 0, 0, 10, 10).size(), 11u);
  struct CASE {
    int32_t x0, y0, x1, y1;
  } outside[] = {{-10, -10, -1, 50},
                 {64, 0, 100, 47},
                 {0, -1, 63, -1},
                 {-raster_coordinate_limit, 60, raster_coordinate_limit, 1000}};
  for (const CASE& c : outside) EXPECT_TRUE(draw_in_mode(0, c.x0, c.y0, c.x1, c.y1).empty()) << c.x0 << "," << c.y0;
  // A far line crossing the raster draws only its part on the raster, all of it on the true line.
  const PIXEL_SET crossing = draw_in_mode(0, -raster_coordinate_limit, 10, raster_coordinate_limit, 10);
  EXPECT_EQ(crossing.size(), 64u);
  const PIXEL_SET clipped = draw_in_mode(0, -100, -100, 200, 200);
  EXPECT_EQ(clipped, reference_line(0, 0, 47, 47));
}

TEST_F(SpanLineTest, RectanglesAndPixelsAreClipped) {
  fill_rect(100, -5, -3, 2);  // rows -3..100, columns -5..2
  EXPECT_EQ(set_pixels(element_plane).size(), 3u * 48u);
  element_plane.reset();
  fill_raster_rect(70, 40, 60, 10);  // corners in any order
  EXPECT_EQ(set_pixels(element_plane).size(), 0u + (63 - 60 + 1) * (40 - 10 + 1));
  element_plane.reset();
  fill_rect(-1, 0, -9, 10);
  set_pixel(-1, 0);
  set_pixel(64, 0);
  set_pixel(0, 48);
  span_clipped(5, -7, -1);
  EXPECT_TRUE(set_pixels(element_plane).empty());
  set_pixel(63, 47);
  span_clipped(4, 60, 99);
  EXPECT_EQ(set_pixels(element_plane), (PIXEL_SET{{63, 47}, {60, 4}, {61, 4}, {62, 4}, {63, 4}}));
  EXPECT_TRUE(spare_bits_clear(element_plane));
}

// A plane smaller than the raster the callers clip to (one sized for another picture): every span,
// line and run stops at the plane's pixels, none reaches the spare bits, the next rows or past the
// bits.
TEST_F(SpanLineTest, DrawingStaysInsideAPlaneSmallerThanTheRaster) {
  use_raster(400, 300);
  for (const int mode : {0, 1, 2}) {
    RASTER_PLANE& plane = mode == 0 ? element_plane : stamp_plane;
    plane.set_size(20, 10);
    ASSERT_TRUE(plane.clear());
    if (mode == 2) plane.invert_width();
    set_raster_mode(mode);
    fill_rect(299, 0, 0, 399);
    draw_line(0, 299, 399, 0);
    draw_line(5, 0, 5, 299);
    draw_line(0, 7, 399, 7);
    if (mode == 0) {
      vertical_run(299, 12, 0);
      vertical_run(40, 3, -20);
      set_pixel(399, 299);
    }
    set_raster_mode(0);
    EXPECT_EQ(set_pixels(plane).size(), mode == 2 ? 0u : 200u) << mode;
    EXPECT_TRUE(spare_bits_clear(plane)) << mode;
  }
}

TEST_F(SpanLineTest, XorModeDrawsTwiceToNothing) {
  RGB32_IMAGE image(64, 48, 0xFF102030u);
  render_target.attach(&image, false);
  render_target.xor_pen = 0x0000FF;  // red
  set_raster_mode(4);
  draw_span(3, 10, 12);
  EXPECT_EQ(image.at(10, 3), 0xFFEF2030u);
  EXPECT_EQ(image.at(13, 3), 0xFF102030u);
  // Joined lines: the shared corner is drawn once, because a line leaves out its second end.
  draw_line(5, 5, 20, 9);
  draw_line(20, 9, 30, 40);
  EXPECT_EQ(image.at(20, 9), 0xFFEF2030u);
  EXPECT_TRUE(render_target.draw_x(40, 20, 5, 5));
  EXPECT_FALSE(render_target.draw_x(-10, 20, 5, 5));
  EXPECT_TRUE(render_target.draw_x(40, 20, 5, 5));
  draw_line(20, 9, 30, 40);
  draw_line(5, 5, 20, 9);
  draw_span(3, 10, 12);
  for (uint32_t pixel : image.pixels) ASSERT_EQ(pixel, 0xFF102030u);
  set_raster_mode(0);
  render_target.release_dc();
}

}  // namespace
