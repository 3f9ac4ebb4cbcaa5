/*
 * Checks the one-bit-per-pixel planes at the level of bytes and strides, and the steps that size,
 * allocate and clear them. The tests draw spans into the process-wide element and stamp planes,
 * then compare raw row bytes or the set of pixels read back. The raster mode decides which plane a
 * drawn span reaches and whether it sets or clears, so it is chosen before drawing. A plane is
 * sized first and gets its memory afterwards, and the last tests look at what happens between
 * those two steps. The fixture gives every test a fresh 64 x 48 element plane.
 */
#include "view/raster_planes.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_ui.h"
#include "view/tests/raster_fixture.h"
#include "view/view_options.h"

namespace {

using RasterPlaneTest = RasterTest;

TEST_F(RasterPlaneTest, SpansSetExactlyTheirPixels) {
  // The leftmost pixel is a byte's highest bit and both ends are included: 3..4 gives 00011000, or
  // 0x18.
  struct CASE {
    int32_t x1, x2;
    uint8_t byte0, byte1, byte2;
  } cases[] = {
      {3, 4, 0x18, 0x00, 0x00},  {7, 8, 0x01, 0x80, 0x00}, {0, 23, 0xFF, 0xFF, 0xFF},
      {5, 17, 0x07, 0xFF, 0xC0}, {9, 9, 0x00, 0x40, 0x00},
  };
  for (const CASE& c : cases) {
    // Spans only add bits, so the previous case has to be wiped first.
    element_plane.reset();
    span_element_set(2, c.x1, c.x2);
    const uint8_t* row = element_plane.row(2);
    EXPECT_EQ(row[0], c.byte0) << c.x1 << ".." << c.x2;
    EXPECT_EQ(row[1], c.byte1) << c.x1 << ".." << c.x2;
    EXPECT_EQ(row[2], c.byte2) << c.x1 << ".." << c.x2;
    EXPECT_EQ(set_pixels(element_plane).size(), static_cast<size_t>(c.x2 - c.x1 + 1));
  }
  // The stamp modes set and clear the same pixels in the stamp plane.
  prepare_raster(stamp_plane, 64, 48, 0);
  ASSERT_TRUE(stamp_plane.clear());
  // Mode 1 sets 0..63 and mode 2 then clears 5..17, leaving pixels 0..4 in byte 0 (0xF8) and
  // 18..23 in byte 2 (0x3F).
  set_raster_mode(1);
  draw_span(0, 0, 63);
  set_raster_mode(2);
  draw_span(0, 5, 17);
  EXPECT_EQ(stamp_plane.row(0)[0], 0xF8);
  EXPECT_EQ(stamp_plane.row(0)[1], 0x00);
  EXPECT_EQ(stamp_plane.row(0)[2], 0x3F);
}

TEST_F(RasterPlaneTest, LayoutUsedRowsAndInversion) {
  use_raster(10, 12);
  EXPECT_EQ(element_plane.rounded_width, 32u);
  EXPECT_EQ(element_plane.stride, 8u);  // one spare word after the rounded width
  EXPECT_EQ(element_plane.used_rows(), 0);
  span_element_set(5, 2, 3);
  // With the stored count dropped, used_rows() has to find it from the bits: row 5 is the last one
  // set, hence 6.
  element_plane.used_row_count = -1;
  EXPECT_EQ(element_plane.used_rows(), 6);
  element_plane.reset();
  element_plane.invert_width();
  EXPECT_EQ(set_pixels(element_plane).size(), 10u * 12u);
  EXPECT_TRUE(spare_bits_clear(element_plane));
  element_plane.invert_width();
  EXPECT_TRUE(set_pixels(element_plane).empty());
}

TEST_F(RasterPlaneTest, CombineStippleAndRepack) {
  use_raster(20, 4);
  RASTER_PLANE other;
  other.set_size(20, 4);
  ASSERT_TRUE(other.clear());
  span_element_set(0, 0, 19);
  std::swap(element_plane.bits, other.bits);  // draw the second picture into `other`
  span_element_set(0, 4, 7);
  span_element_set(3, 0, 0);
  std::swap(element_plane.bits, other.bits);
  // 20 pixels less 4..7 leaves 16; the OR below brings back those four and adds the one in row 3,
  // making 21.
  element_plane.and_not_from(other);
  EXPECT_EQ(set_pixels(element_plane).size(), 16u);
  element_plane.or_from(other);
  EXPECT_EQ(set_pixels(element_plane).size(), 21u);
  const uint16_t pattern[8] = {0xAA, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(element_plane.stipple(pattern), 4);
  EXPECT_EQ(set_pixels(element_plane).size(), 10u);  // row 0 keeps every other pixel, row 3 nothing
  // Rows repacked to 16-bit words keep their pixels.
  const PIXEL_SET before = set_pixels(element_plane);
  element_plane.repack(16);
  // 20 pixels round up to 32 bits, so 4 bytes, without the spare word that made the stride 8.
  EXPECT_EQ(element_plane.stride, 4u);
  EXPECT_EQ(set_pixels(element_plane), before);
}

TEST_F(RasterPlaneTest, ClearAfterGrowingAllocatesTheNewSize) {
  RASTER_PLANE plane;
  plane.set_size(8, 1);
  ASSERT_TRUE(plane.clear());
  plane.set_size(100, 50);
  ASSERT_TRUE(plane.clear());
  EXPECT_GE(plane.allocated_size, plane.byte_size + 4);
  EXPECT_EQ(plane.used_rows(), 0);
  plane.set_size(300, 50);  // larger again, not yet allocated: whole-plane operations stay inside the bits
  plane.invert_all();
  plane.or_from(element_plane);
  EXPECT_LE(plane.bytes_available(), plane.allocated_size);
}

TEST_F(RasterPlaneTest, ViewRasterCoversEveryPixelOfTheView) {
  for (bool with_xor : {false, true}) {
    view_options.draw_layer_colors_with_xor = with_xor;
    set_raster_mode(2);
    // The arguments are the largest coordinates, so the raster is one pixel larger each way: 100 x
    // 50.
    set_screen_size(99, 49);
    prepare_view_raster();
    EXPECT_EQ(layer_raster_op, with_xor ? 0x00660046u : 0x00EE0086u);
    EXPECT_EQ(render_target.raster_mode, 0);
    EXPECT_EQ(element_plane.width, 100u);
    EXPECT_EQ(element_plane.height, 50u);
    EXPECT_EQ(screen_transform.W, 99);
  }
}

TEST_F(RasterPlaneTest, MemoryLimitMakesASquare) {
  RASTER_PLANE plane;
  prepare_raster(plane, 4000, 4000, 1);
  EXPECT_EQ(plane.width, 2896u);
  EXPECT_EQ(plane.height, 2896u);
  // W is the last column, 2896 - 1, and the centre is its half rounded down.
  EXPECT_EQ(screen_transform.W, 2895);
  EXPECT_EQ(screen_transform.cx, 1447);
}

TEST_F(RasterPlaneTest, OversizedRastersAreRefusedWithTheirSize) {
  // One inch at 200000 dpi: 40 gigapixels, whose byte size overflows 32 bits.
  RASTER_PLANE plane;
  prepare_raster(plane, 200000, 200000, 0);
  // 25004 bytes a row times 200000 rows is 5,000,800,000; the ull operand keeps the expected value
  // in 64 bits.
  EXPECT_EQ(plane.byte_size, 200000ull * ((200000 + 31) / 32 * 32 + 32) / 8);
  EXPECT_FALSE(plane.allocate());
  EXPECT_FALSE(plane.bits);
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_NE(platform::headless_ui().boxes()[0].text.find("200000 x 200000"), std::string::npos);
  // Too wide for the line routine's 16-bit run slices, small in memory.
  plane.set_size(70000, 2);
  EXPECT_FALSE(plane.allocate());
  EXPECT_NE(raster_size_problem(70000, 2).find("70000 x 2"), std::string::npos);
  EXPECT_TRUE(raster_size_problem(65535, 100).empty());
  // The fixture's TearDown leaves the headless UI alone, so the recorded box is dropped here, or
  // it would still be counted by a later test in the same process.
  platform::headless_ui().reset();
}

}  // namespace
