/*
 * Copies the one-bit element plane into 32-bit images and checks the pixels that come out. A
 * drawing call sets bits in the shared element_plane, then blit_plane combines them with the image
 * and clears the plane, so each copy needs fresh drawing before it. The background and polygon
 * tests paint through the global render_target instead, which they attach to a local image and
 * release at the end. Colours go in as COLORREF, red in the low byte, and come out as 0xAARRGGBB.
 */
#include "view/blit.h"

#include <gtest/gtest.h>

#include "geometry/polygon_group.h"
#include "geometry/tests/shapes.h"
#include "model/layers.h"
#include "view/tests/raster_fixture.h"

namespace {

using BlitTest = RasterTest;

// Three different channels make the results distinguishable: red painted over it gives FF 20 30,
// while XOR gives EF 20 30, as 0x10 ^ 0xFF is 0xEF.
constexpr uint32_t background = 0xFF102030u;

TEST_F(BlitTest, RasterOperationsPaintSetBitsInTheConvertedColour) {
  struct CASE {
    uint32_t rop;
    uint32_t set_pixel, clear_pixel;
  } cases[] = {
      {ROP_SRCPAINT, 0xFFFF2030u, background},  // COLORREF 0x0000FF is red
      {ROP_SRCINVERT, 0xFFEF2030u, background},
      {ROP_SRCCOPY, 0xFFFF0000u, 0xFF000000u},
  };
  for (const CASE& c : cases) {
    RGB32_IMAGE image(64, 48, background);
    span_element_set(3, 10, 12);
    ASSERT_TRUE(blit_plane(element_plane, &image, c.rop, 0, 0, 0x0000FF));
    EXPECT_EQ(image.at(10, 3), c.set_pixel) << std::hex << c.rop;
    EXPECT_EQ(image.at(13, 3), c.clear_pixel) << std::hex << c.rop;
    // This matters for ROP_SRCCOPY, which turns the clear pixels of row 3 black but must not reach
    // row 4, below the last row drawn.
    EXPECT_EQ(image.at(10, 4), background) << "rows past the used ones stay";
    EXPECT_TRUE(set_pixels(element_plane).empty()) << "the copy clears the plane";
  }
  // XOR twice gives the picture back; alpha is never touched.
  RGB32_IMAGE image(64, 48, background);
  fill_rect(47, 0, 0, 63);
  ASSERT_TRUE(blit_plane(element_plane, &image, ROP_SRCINVERT, 0, 0, 0xFFFFFF));
  // The first copy emptied the plane, so the same rectangle has to be drawn again for the second
  // XOR to cancel it.
  fill_rect(47, 0, 0, 63);
  ASSERT_TRUE(blit_plane(element_plane, &image, ROP_SRCINVERT, 0, 0, 0xFFFFFF));
  for (uint32_t pixel : image.pixels) ASSERT_EQ(pixel, background);
  EXPECT_FALSE(blit_plane(element_plane, &image, 0x00440328, 0, 0, 0));
}

TEST_F(BlitTest, CopiesAreClippedToTheImage) {
  RGB32_IMAGE image(20, 10, background);
  fill_rect(47, 0, 0, 63);
  // The offset cuts five columns off the left and starts at row 4, while the plane runs past the
  // image on the right and below.
  ASSERT_TRUE(blit_plane(element_plane, &image, ROP_SRCPAINT, -5, 4, 0xFFFFFF));
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(image.at(x, y), y >= 4 ? 0xFFFFFFFFu : background) << x << "," << y;
  // No target: the plane is only cleared.
  fill_rect(1, 0, 0, 1);
  EXPECT_TRUE(blit_plane(element_plane, nullptr, ROP_SRCPAINT, 0, 0, 0));
  EXPECT_TRUE(set_pixels(element_plane).empty());
}

TEST_F(BlitTest, NegativeBackgroundOnlyForNegativePaintLayersOfAnActiveTarget) {
  RGB32_IMAGE image(16, 8, 0xFF000000u);
  render_target.attach(&image, false);
  const uint8_t saved_state = layer_attrs[4].cfg.state;
  struct CASE {
    uint8_t state;
    bool active;
    bool painted;
  } cases[] = {
      {LAYER_VISIBLE | LAYER_NEGATIVE, true, true},
      {LAYER_VISIBLE | LAYER_NEGATIVE | LAYER_SCRATCH, true, false},
      {LAYER_VISIBLE, true, false},
      {LAYER_VISIBLE | LAYER_NEGATIVE, false, false},
  };
  for (const CASE& c : cases) {
    // Refilled for each case, or the green of the first would show in those that must paint
    // nothing.
    std::fill(image.pixels.begin(), image.pixels.end(), 0xFF000000u);
    layer_attrs[4].cfg.state = c.state;
    render_target.active = c.active;
    paint_negative_background(4, 0x00FF00, nullptr);
    EXPECT_EQ(image.at(7, 7), c.painted ? 0xFF00FF00u : 0xFF000000u) << int(c.state) << " " << c.active;
  }
  // Dimmed: the 8 x 8 stipple decides which pixels take the colour.
  layer_attrs[4].cfg.state = LAYER_VISIBLE | LAYER_NEGATIVE;
  render_target.active = 1;
  std::fill(image.pixels.begin(), image.pixels.end(), 0xFF000000u);
  const uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  // The pattern repeats every 8 pixels: (9, 1) uses column 9 - 8 = 1 of row 1 and is painted, like
  // (1, 1) would be.
  paint_negative_background(4, 0x00FF00, checker);
  EXPECT_EQ(image.at(0, 0), 0xFF00FF00u);
  EXPECT_EQ(image.at(1, 0), 0xFF000000u);
  EXPECT_EQ(image.at(0, 1), 0xFF000000u);
  EXPECT_EQ(image.at(9, 1), 0xFF00FF00u);
  EXPECT_FALSE(render_target.brush_patterned) << "the target's brush is left as it was";
  layer_attrs[4].cfg.state = saved_state;
  render_target.release_dc();
}

TEST_F(BlitTest, PolygonsAreFilledWithTheBrush) {
  RGB32_IMAGE image(64, 48, 0xFF000000u);
  render_target.attach(&image, false);
  render_target.brush_colour = 0x0000FF;
  // World (x, -y) is raster (x, y): a square from raster (10, 10) to (20, 20) and one far away.
  lPOLYGROUP square(shapes::rect(10, -20, 20, -10));
  lPOLYGROUP away(shapes::rect(5000, 5000, 6000, 6000));
  // The null entry and the distant square must neither fail nor add pixels.
  fill_polygons_gdi({&square, &away, nullptr});
  int red = 0;
  for (uint32_t pixel : image.pixels) red += pixel == 0xFFFF0000u;
  // Counting one edge per axis gives 10 x 10 = 100 pixels, counting both gives 11 x 11 = 121; the
  // tolerance admits either.
  EXPECT_NEAR(red, 100, 21);  // the scan-line fill's own row and column rule
  EXPECT_EQ(image.at(15, 15), 0xFFFF0000u);
  EXPECT_EQ(image.at(25, 15), 0xFF000000u);
  render_target.release_dc();
}

}  // namespace
