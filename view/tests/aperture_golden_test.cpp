// Golden pictures of every aperture shape, filled and outlined, of arcs with pens in every kind of
// quadrant mask, and of a custom aperture larger than the view. The PNG files in tests/data/goldens
// were reviewed by eye once; the test compares the element plane with them pixel by pixel.
// LUMORA_UPDATE_GOLDEN=1 writes the pictures instead of comparing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "model/custom_apertures.h"
#include "model/poly_ops.h"
#include "view/png_writer.h"
#include "view/tests/element_raster_fixture.h"
#include "view/tests/golden_png.h"

namespace {

void compare_with_golden(const std::string& name) {
  if (golden_png::updating()) {
    const std::string path = golden_png::directory + name + ".png";
    const std::string png =
        encode_png_bits(element_plane.bits.get(), element_plane.width, element_plane.height, element_plane.stride);
    ASSERT_TRUE(write_png_file(path, png)) << path;
    return;
  }
  std::vector<std::string> golden;
  for (const std::vector<uint32_t>& row : golden_png::read_file(name)) {
    std::string text;
    for (uint32_t pixel : row) text += pixel ? '#' : '.';
    golden.push_back(text);
  }
  const std::vector<std::string> drawn = ElementRasterTest::picture();
  ASSERT_EQ(golden.size(), drawn.size()) << name;
  for (size_t y = 0; y < drawn.size(); ++y) EXPECT_EQ(drawn[y], golden[y]) << name << " row " << y;
}

APERTURE_SHAPE shape_of(uint8_t type, int32_t first, int32_t second = 0) {
  APERTURE_SHAPE s(type, first);
  s.second_size = second;
  return s;
}

APERTURE_SHAPE thermal(int32_t outer, int32_t inner, int32_t cut, double angle) {
  APERTURE_SHAPE s;
  THERMAL_PARAMS p;
  p.outer = outer, p.inner = inner, p.cut_width = cut, p.angle = angle, p.cut_count = 4;
  EXPECT_TRUE(set_thermal_aperture(p, s));
  EXPECT_TRUE(build_thermal_shape(s));
  return s;
}

APERTURE_SHAPE rounded_rect(int32_t w, int32_t h, int32_t r) {
  APERTURE_SHAPE s = shape_of(SHAPE_ROUNDED_RECT, w, h);
  s.first_word = static_cast<uint32_t>(r);
  return s;
}

PRIMITIVE primitive(uint8_t polarity, uint8_t type, int32_t width, int32_t height, int32_t x, int32_t y) {
  PRIMITIVE p;
  p.polarity = polarity;
  p.type = type;
  p.width = width;
  p.height = height;
  p.x1 = x, p.y1 = y;
  return p;
}

// A macro-like custom aperture: a disc with a clear cross cut, a clear hole, a line and an arc.
APERTURE_SHAPE custom_with_clear_parts(int32_t size) {
  PRIM_LIST_BUILDER builder("golden", 2);
  builder.append(primitive(1, PRIM_CIRCLE, size, 0, 0, 0));
  builder.append(primitive(0, PRIM_RECT, size, size / 8, 0, 0));
  builder.append(primitive(0, PRIM_CIRCLE, size / 3, 0, size / 4, size / 4));
  PRIMITIVE line = primitive(1, PRIM_LINE_ROUND, size / 12, 0, -size / 3, -size / 3);
  line.x2 = -size / 8, line.y2 = -size / 12;
  builder.append(line);
  PRIMITIVE arc = primitive(0, PRIM_ARC_ROUND, size / 16, 0, 0, 0);
  arc.arc = arc_words_from({size / 4, 0}, {0, -size / 4}, {0, 0}, false);
  builder.append(arc);
  APERTURE_SHAPE shape;
  EXPECT_TRUE(set_custom_from_builder(builder, shape));
  return shape;
}

using ApertureGolden = ElementRasterTest;

// One column per shape; the first row filled, the second outlined.
TEST_F(ApertureGolden, EveryShapeFilledAndOutlined) {
  const APERTURE_SHAPE shapes[] = {
      shape_of(SHAPE_ROUND, 27),       shape_of(SHAPE_ROUND, 27, 11), shape_of(SHAPE_SQUARE, 25),
      shape_of(SHAPE_SQUARE, 25, 11),  shape_of(SHAPE_RECT, 29, 15),  shape_of(SHAPE_OBROUND, 29, 15),
      shape_of(SHAPE_OBROUND, 15, 29), thermal(29, 19, 5, 45),        shape_of(SHAPE_DIAMOND, 27),
      shape_of(SHAPE_OCTAGON, 27),     rounded_rect(29, 19, 6),       shape_of(SHAPE_POLYGON, 0),
      custom_with_clear_parts(30),
  };
  const int32_t columns = static_cast<int32_t>(std::size(shapes));
  use_raster(40 * columns - 1, 79, 1);
  for (int32_t row = 0; row < 2; ++row) {
    render_target.render_flags = row ? 2 : 0;
    for (int32_t k = 0; k < columns; ++k) flash(shapes[k], 40 * k + 20 - 40 * columns / 2, 20 - 40 * row);
  }
  render_target.render_flags = 0;
  compare_with_golden("aperture_shapes");
}

// Arcs of radius 20: one column per sweep, the first row with a pen of 5, the second thin.
TEST_F(ApertureGolden, ArcsWithPensInEveryQuadrantMask) {
  const double sweeps[][2] = {{10, 80},  {100, 170}, {200, 260}, {290, 350}, {30, 120},
                              {60, 210}, {20, 300},  {80, 400},  {300, 640}, {0, 360}};
  const int32_t columns = static_cast<int32_t>(std::size(sweeps));
  use_raster(60 * columns - 1, 119, 1);
  for (int32_t row = 0; row < 2; ++row) {
    set_current_aperture(shape_of(row ? SHAPE_POLYGON : SHAPE_ROUND, row ? 0 : 5));
    choose_element_routine(EL_ARC);
    for (int32_t k = 0; k < columns; ++k) {
      const lPOINT c{60 * k + 30 - 60 * columns / 2, 30 - 60 * row};
      auto at = [&](double deg) {
        return lPOINT{c.x + static_cast<int32_t>(std::lround(20 * std::cos(deg * M_PI / 180))),
                      c.y + static_cast<int32_t>(std::lround(20 * std::sin(deg * M_PI / 180)))};
      };
      current_el_handle.arc = arc_words_from(at(sweeps[k][0]), at(sweeps[k][1]), c, true);
      if (sweeps[k][1] - sweeps[k][0] == 360) current_el_handle.arc.quadrants = 31;
      draw_arc_element();
    }
  }
  compare_with_golden("arcs_quadrant_masks");
}

// A custom aperture with clear parts, many times larger than the raster, keeps them.
TEST_F(ApertureGolden, CustomApertureLargerThanTheView) {
  use_raster(63, 63, 1);
  flash(custom_with_clear_parts(160), 0, 0);
  compare_with_golden("custom_larger_than_view");
}

}  // namespace
