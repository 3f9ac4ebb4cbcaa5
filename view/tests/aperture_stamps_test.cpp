#include "view/aperture_stamps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "model/custom_apertures.h"
#include "view/tests/element_raster_fixture.h"

namespace {

PRIMITIVE circle(uint8_t polarity, int32_t diameter, int32_t x = 0, int32_t y = 0) {
  PRIMITIVE p;
  p.polarity = polarity;
  p.type = PRIM_CIRCLE;
  p.width = diameter;
  p.x1 = x, p.y1 = y;
  return p;
}

PRIMITIVE rect(uint8_t polarity, int32_t w, int32_t h, int32_t x = 0, int32_t y = 0) {
  PRIMITIVE p = circle(polarity, w, x, y);
  p.type = PRIM_RECT;
  p.height = h;
  return p;
}

PRIMITIVE line(uint8_t polarity, uint8_t type, int32_t width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  PRIMITIVE p;
  p.polarity = polarity;
  p.type = type;
  p.width = width;
  p.x1 = x1, p.y1 = y1, p.x2 = x2, p.y2 = y2;
  return p;
}

PRIMITIVE outline(uint8_t polarity, uint8_t type, std::vector<lPOINT> points) {
  PRIMITIVE p;
  p.polarity = polarity;
  p.type = type;
  p.points = std::move(points);
  return p;
}

APERTURE_SHAPE custom_shape(const std::vector<PRIMITIVE>& primitives) {
  PRIM_LIST_BUILDER builder("test", 2);
  for (const PRIMITIVE& p : primitives) builder.append(p);
  APERTURE_SHAPE shape;
  EXPECT_TRUE(set_custom_from_builder(builder, shape));
  return shape;
}

// A thermal-like aperture of dark and clear primitives of every kind the stamp draws itself.
std::vector<PRIMITIVE> mixed_primitives() {
  return {circle(1, 30),
          circle(0, 14),
          rect(0, 34, 4),
          line(1, PRIM_LINE_ROUND, 3, -12, 12, 12, -12),
          outline(1, PRIM_POLYGON, {{8, 8}, {14, 8}, {14, 14}}),
          outline(0, PRIM_POLYGON2, {{-3, -3}, {3, -3}, {0, 3}})};
}

// The flash's picture in a raster of (size + 1)^2 pixels with the flash at its centre pixel.
std::vector<std::string> flash_window(const APERTURE_SHAPE& shape, int32_t size, int32_t half) {
  ElementRasterTest::use_raster(size, size, 1);
  ElementRasterTest::flash(shape, 0, 0);
  const int32_t c = size / 2;
  return ElementRasterTest::window(c - half, c - half, c + half, c + half);
}

using ApertureStamps = ElementRasterTest;

// The stamp drawn once per bucket and ORed in, the raster-sized stamp of an aperture larger than the
// raster and the direct drawing of a dark-only one give the same pixels where the rasters overlap.
TEST_F(ApertureStamps, StampedAndDirectFlashesAgree) {
  struct CASE {
    const char* name;
    std::vector<PRIMITIVE> primitives;
    char centre;
  };
  const CASE cases[] = {
      {"dark and clear (raster-sized stamp)", mixed_primitives(), '.'},
      {"dark only (drawn directly)",
       {circle(1, 30), rect(1, 34, 4), line(1, PRIM_LINE_SQUARE, 3, -12, -12, 12, 12)},
       '#'},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const APERTURE_SHAPE shape = custom_shape(c.primitives);
    const std::vector<std::string> stamped = flash_window(shape, 64, 10);
    const std::vector<std::string> direct = flash_window(shape, 20, 10);
    EXPECT_EQ(stamped, direct);
    EXPECT_EQ(stamped[10][10], c.centre);
  }
}

TEST_F(ApertureStamps, StampIsPlacedAtEveryFlash) {
  const APERTURE_SHAPE shape = custom_shape(mixed_primitives());
  use_raster(128, 128, 1);
  set_current_aperture(shape);
  choose_pad_routine();
  for (int32_t x : {-40, 0, 40}) {
    current_el_handle.x1 = x;
    current_el_handle.y1 = 0;
    draw_flash();
  }
  // Flashes 40 pixels apart: three equal copies.
  const auto first = window(24 - 17, 64 - 17, 24 + 17, 64 + 17);
  EXPECT_EQ(window(64 - 17, 64 - 17, 64 + 17, 64 + 17), first);
  EXPECT_EQ(window(104 - 17, 64 - 17, 104 + 17, 64 + 17), first);
  // Half off the raster: clipped, nothing wraps to the other side.
  use_raster(96, 96, 1);
  set_current_aperture(shape);
  choose_pad_routine();
  current_el_handle.x1 = -48;
  current_el_handle.y1 = 48;
  draw_flash();
  EXPECT_TRUE(element_plane.pixel(0, 0 + 14));  // the circle of diameter 30 reaches row 14
  EXPECT_FALSE(element_plane.pixel(96, 15));
  for (uint32_t y = 20; y <= 96; ++y) EXPECT_FALSE(element_plane.pixel(2, y)) << y;
}

// A custom aperture larger than the view keeps its clear primitives.
TEST_F(ApertureStamps, LargerThanTheViewKeepsItsHoles) {
  use_raster(32, 32, 1);
  flash(custom_shape({circle(1, 400), circle(0, 20)}), 0, 0);
  EXPECT_FALSE(element_plane.pixel(16, 16));
  EXPECT_FALSE(element_plane.pixel(16 + 8, 16));
  EXPECT_TRUE(element_plane.pixel(16 + 12, 16));
  EXPECT_TRUE(element_plane.pixel(0, 0));
  EXPECT_TRUE(element_plane.pixel(32, 32));
}

// A primitive the renderer does not know (a filler record) ends the pass.
TEST_F(ApertureStamps, UnknownPrimitiveAbortsThePass) {
  PRIMITIVE filler;
  filler.type = PRIM_FILLER;
  filler.width = 8;
  const APERTURE_SHAPE shape = custom_shape({circle(1, 20), filler});
  set_current_aperture(shape);
  EXPECT_THROW(choose_pad_routine(), RENDER_ABORT);
}

TEST_F(ApertureStamps, OutlinedPadsDrawEachPrimitivesOutline) {
  render_target.render_flags = 2;
  flash(custom_shape({rect(1, 20, 10), circle(1, 10, 0, 0)}), 0, 0);
  render_target.render_flags = 0;
  EXPECT_TRUE(element_plane.pixel(16 - 10, 16));  // the rectangle's left side
  EXPECT_TRUE(element_plane.pixel(16 + 10, 16 + 5));
  EXPECT_TRUE(element_plane.pixel(16 + 5, 16));  // the circle
  EXPECT_FALSE(element_plane.pixel(16, 16));
  EXPECT_FALSE(element_plane.pixel(16 + 8, 16));
}

TEST_F(ApertureStamps, OrPlaneAtShiftsAcrossBytes) {
  RASTER_PLANE source;
  source.set_size(10, 2);
  ASSERT_TRUE(source.allocate());
  ASSERT_TRUE(source.clear());
  source.row(0)[0] = 0xFF;  // pixels 0..7
  source.row(1)[1] = 0xC0;  // pixels 8, 9
  for (int32_t x : {-9, -3, 0, 5, 13}) {
    SCOPED_TRACE(x);
    use_raster(15, 3, 1);  // 16 x 4 pixels
    or_plane_at(element_plane, source, x, 1);
    for (int32_t px = 0; px <= 15; ++px) {
      const int32_t sx = px - x;
      EXPECT_EQ(element_plane.pixel(px, 1), sx >= 0 && sx <= 7) << px;
      EXPECT_EQ(element_plane.pixel(px, 2), sx == 8 || sx == 9) << px;
      EXPECT_FALSE(element_plane.pixel(px, 0));
    }
    // Nothing beyond the width, so the spare bits stay clear.
    EXPECT_EQ(element_plane.row(1)[2], 0);
  }
}

}  // namespace

// A square-cut line at any angle is its turned rectangle: every pixel whose centre lies well inside
// it is set, none well outside (the polygon fill rounds its vertices to pixels and samples rows half
// a pixel down), so nothing grows past its ends.
TEST_F(ApertureStamps, SquareCutLinesAreTheirTurnedRectangles) {
  struct CASE {
    int32_t width, x1, y1, x2, y2;
  } cases[] = {
      {8, -20, -11, 20, 11},  // about 29 degrees
      {6, -14, 14, 14, -14},  // 45 degrees, falling
      {9, -3, -22, 3, 22},    // nearly upright
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
    use_raster(64, 64, 1);
    flash(custom_shape({line(1, PRIM_LINE_SQUARE, c.width, c.x1, c.y1, c.x2, c.y2)}), 0, 0);
    const double dx = c.x2 - c.x1, dy = c.y2 - c.y1, length = std::hypot(dx, dy);
    for (int32_t row = 0; row <= 64; ++row)
      for (int32_t col = 0; col <= 64; ++col) {
        // The pixel centre in world units (y upwards), along and across the line from its start.
        const double wx = col - 32 - c.x1, wy = 32 - row - c.y1;
        const double along = (wx * dx + wy * dy) / length, across = std::fabs(wx * dy - wy * dx) / length;
        const double inside = std::min({along, length - along, c.width / 2.0 - across});
        if (std::fabs(inside) > 1.5) {
          EXPECT_EQ(element_plane.pixel(col, row), inside > 0) << col << "," << row;
        }
      }
  }
}
