// Aperture shapes: letters, validity, equality, extents, type changes, scaling, rounding, quarter
// turns, rounded rectangles and thermals.

#include <cmath>

#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"

using ApertureShapes = JobTest;

namespace {
THERMAL_PARAMS thermal(int32_t outer, int32_t inner, int32_t cut, double angle, int32_t cuts) {
  THERMAL_PARAMS p;
  p.outer = outer, p.inner = inner, p.cut_width = cut, p.angle = angle, p.cut_count = cuts;
  return p;
}
}  // namespace

TEST_F(ApertureShapes, LettersAndFlags) {
  EXPECT_EQ(shape_type_from_letter('c'), SHAPE_ROUND);
  EXPECT_EQ(shape_type_from_letter('?'), SHAPE_UNDEFINED);
  EXPECT_EQ(shape_type_from_letter('Z'), SHAPE_NO_TYPE);
  EXPECT_EQ(shape_type_from_letter(' '), SHAPE_THERMAL_PENDING);
  for (uint8_t t = 0; t < 18; ++t) {
    if (SHAPE_LETTERS[t] != ' ') {
      EXPECT_EQ(shape_type_from_letter(SHAPE_LETTERS[t]), t);
    }
  }
  EXPECT_FALSE(APERTURE_SHAPE(SHAPE_NO_TYPE, 1).is_valid(false));
}

TEST_F(ApertureShapes, ValidityOfHolesAndSizes) {
  struct CASE {
    APERTURE_SHAPE s;
    bool loose, strict;
  };
  const CASE cases[] = {
      {shape(SHAPE_ROUND, 100, 100), true, false},  {shape(SHAPE_ROUND, 100, 99), true, true},
      {shape(SHAPE_ROUND, 0, 0), true, true},       {shape(SHAPE_ROUND, 100, 101), false, false},
      {shape(SHAPE_RECT, 100, 0), true, false},     {shape(SHAPE_ROUND, 1000000001), false, false},
      {shape(SHAPE_NC_TOOL, 100, 0), false, false}, {shape(SHAPE_NC_TOOL, 100, 255), true, true},
      {shape(SHAPE_POLYGON, -1, 0), true, true},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(c.s.is_valid(false), c.loose) << c.s.description();
    EXPECT_EQ(c.s.is_valid(true), c.strict) << c.s.description();
  }
}

TEST_F(ApertureShapes, SimplifyExtentAndEquality) {
  APERTURE_SHAPE r = shape(SHAPE_RECT, 10000, 10000);
  r.simplify();
  EXPECT_EQ(r.type, SHAPE_SQUARE);
  EXPECT_EQ(r.second_size, 0);
  APERTURE_SHAPE o = shape(SHAPE_OBROUND, 10000, 10000);
  o.simplify();
  EXPECT_EQ(o.type, SHAPE_ROUND);

  APERTURE_SHAPE rot = shape(SHAPE_RECT, 200, 100);
  rot.rotation = 90;
  EXPECT_EQ(rot.extent(false), (EXTENT{200, 100}));
  EXPECT_EQ(rot.extent(true), (EXTENT{100, 200}));
  rot.rotation = 45;
  EXPECT_EQ(rot.extent(true), (EXTENT{212, 212}));
  EXPECT_EQ(shape(SHAPE_ROUND, 5).box(), (lRECT{-3, -3, 2, 2}));

  EXPECT_TRUE(shapes_equal(shape(SHAPE_ROUND, 100000), shape(SHAPE_ROUND, 100010), 0.01));
  EXPECT_FALSE(shapes_equal(shape(SHAPE_ROUND, 100000), shape(SHAPE_ROUND, 100011), 0.01));
  EXPECT_FALSE(shapes_equal(shape(SHAPE_ROUND, 100000), shape(SHAPE_ROUND, 100001), 0));
  EXPECT_FALSE(shapes_equal(shape(SHAPE_CROSS, 100, 10), shape(SHAPE_CROSS, 100, 11), 50));
  EXPECT_TRUE(shapes_equal(shape(SHAPE_POLYGON, -1, 2), shape(SHAPE_POLYGON, 7, 2), 0));
  EXPECT_FALSE(shapes_equal(shape(SHAPE_POLYGON, 3, 2), shape(SHAPE_POLYGON, 7, 2), 0));
}

TEST_F(ApertureShapes, ScalingAndRoundingToAGrid) {
  APERTURE_SHAPE r = shape(SHAPE_ROUND, 10001);
  EXPECT_TRUE(r.scale(0.5, false));
  EXPECT_EQ(r.first_size, 5000);  // halves to even
  EXPECT_TRUE(r.scale(1.0, false));
  EXPECT_EQ(r.first_size, 5000);
  APERTURE_SHAPE big = shape(SHAPE_ROUND, 600000000);
  EXPECT_FALSE(big.scale(2.0, false));
  EXPECT_EQ(big.first_size, 600000000);

  struct CASE {
    int32_t size, grid, rounded, result;
  };
  const CASE cases[] = {{15, 10, 20, 1}, {-15, 10, -20, 0}, {25, 10, 30, 1},
                        {24, 10, 20, 1}, {20, 10, 20, -1},  {15, 1, 15, -1}};
  for (const CASE& c : cases) {
    APERTURE_SHAPE s = shape(SHAPE_SQUARE, c.size);
    EXPECT_EQ(s.round_to_grid(c.grid), c.result) << c.size << " " << c.grid;
    EXPECT_EQ(s.first_size, c.rounded);
  }
  APERTURE_SHAPE hole = shape(SHAPE_ROUND, 20, 14);
  EXPECT_EQ(hole.round_to_grid(10), -1);  // only the hole changed
  EXPECT_EQ(hole.second_size, 10);
}

TEST_F(ApertureShapes, QuarterTurnsSwapSizesAndTargets) {
  APERTURE_SHAPE r = shape(SHAPE_RECT, 300, 100);
  EXPECT_TRUE(r.rotate(90));
  EXPECT_EQ(r.first_size, 100);
  EXPECT_EQ(r.second_size, 300);
  EXPECT_TRUE(r.rotate(-90));
  EXPECT_EQ(r.first_size, 300);
  EXPECT_TRUE(r.rotate(360));  // no rotation at all
  APERTURE_SHAPE round = shape(SHAPE_ROUND, 300);
  EXPECT_FALSE(round.rotate(90));  // nothing to turn
  APERTURE_SHAPE target = shape(SHAPE_TARGET, 300, 2);
  target.rotate(90);
  EXPECT_EQ(target.second_size, 3);
  target.rotate(180);
  EXPECT_EQ(target.second_size, 3);
}

TEST_F(ApertureShapes, RoundedRectanglesNormalise) {
  APERTURE_SHAPE q = shape(SHAPE_RECT, 100000, 50000);
  q.set_type(SHAPE_ROUNDED_RECT, false);
  EXPECT_EQ(q.type, SHAPE_ROUNDED_RECT);
  EXPECT_EQ(q.first_word, 8000u);  // 8 mils, below a quarter of 50000
  APERTURE_SHAPE w = shape(SHAPE_ROUNDED_RECT, 100000, 50000);
  w.first_word = 30000;
  w.normalize_rounded_rect();
  EXPECT_EQ(w.type, SHAPE_OBROUND);
  EXPECT_EQ(w.first_word, 0u);
  APERTURE_SHAPE e = shape(SHAPE_ROUNDED_RECT, 0, 50000);
  e.normalize_rounded_rect();
  EXPECT_EQ(e.type, SHAPE_POLYGON);
}

TEST_F(ApertureShapes, ThermalDefaultsAndAngles) {
  struct CASE {
    THERMAL_PARAMS in;
    int32_t cut, inner;
    double angle;
  };
  const CASE cases[] = {
      {thermal(100000, 0, 0, 45, 4), 15000, 70000, 45},       {thermal(20000, 0, 0, 45, 4), 10000, 16000, 45},
      {thermal(50000, 20000, 4000, -30, 4), 4000, 20000, 60}, {thermal(50000, 20000, 4000, 135, 2), 4000, 20000, -45},
      {thermal(50000, 20000, 4000, 77, 3), 4000, 20000, 77},  {thermal(50000, 20000, 4000, -100, 6), 4000, 20000, 80},
  };
  for (const CASE& c : cases) {
    APERTURE_SHAPE s;
    ASSERT_TRUE(set_thermal_aperture(c.in, s));
    THERMAL_PARAMS p = THERMAL_PARAMS::from_shape(s);
    EXPECT_EQ(p.cut_width, c.cut);
    EXPECT_EQ(p.inner, c.inner);
    EXPECT_DOUBLE_EQ(p.angle, c.angle);
  }
  APERTURE_SHAPE bad;
  EXPECT_FALSE(set_thermal_aperture(thermal(50000, 0, 0, 0, 9), bad));
}

TEST_F(ApertureShapes, ThermalCutsLieOnTheRingAtEvenSteps) {
  for (int cuts : {1, 2, 3, 4, 8}) {
    APERTURE_SHAPE s;
    ASSERT_TRUE(set_thermal_aperture(thermal(100000, 60000, 10000, 10, cuts), s));
    ASSERT_TRUE(build_thermal_shape(s));
    int n = cuts % 2 ? cuts : cuts / 2;
    EXPECT_EQ(block_u32(s.data, 20), static_cast<uint32_t>(n + 1));  // ring + cuts
    EXPECT_EQ(block_u32(s.data, 16), static_cast<uint32_t>(20 + 24 * n));
    const double r = std::rint(0.53 * 100000);
    double angle = THERMAL_PARAMS::from_shape(s).angle;
    for (int k = 0; k < n; ++k) {
      size_t at = 28 + 20 + 24 * k;
      EXPECT_EQ(s.data[at + 1], 3);
      auto x2 = static_cast<int32_t>(block_u32(s.data, at + 16)), y2 = static_cast<int32_t>(block_u32(s.data, at + 20));
      double a = (angle + (n - 1 - k) * 360.0 / cuts) * M_PI / 180;
      EXPECT_EQ(x2, static_cast<int32_t>(std::rint(r * std::cos(a))));
      EXPECT_EQ(y2, static_cast<int32_t>(std::rint(r * std::sin(a))));
      EXPECT_NEAR(std::hypot(x2, y2), r, 1.0);
    }
  }
}

TEST_F(ApertureShapes, ConversionsKeepTheSize) {
  APERTURE_SHAPE round = shape(SHAPE_ROUND, 50000);
  APERTURE_SHAPE t;
  t.convert_from(SHAPE_THERMAL, round);
  THERMAL_PARAMS p = THERMAL_PARAMS::from_shape(t);
  EXPECT_EQ(p.outer, 50000);
  EXPECT_EQ(p.cut_count, 4);
  EXPECT_EQ(p.inner, 30000);      // 0.6 x outer
  EXPECT_EQ(p.cut_width, 10000);  // outer / 5, below the default 15000

  nc_tool_table.set({3, 50000, TOOL_PLATED});
  APERTURE_SHAPE n;
  n.convert_from(SHAPE_NC_TOOL, round);
  EXPECT_EQ(n.tool_number(), 3);
  EXPECT_EQ(n.own_tool_type(), TOOL_PLATED);
  APERTURE_SHAPE sq = shape(SHAPE_RECT, 300, 100);
  APERTURE_SHAPE c;
  c.convert_from(SHAPE_ROUND, sq);
  EXPECT_EQ(c.first_size, 300);
}

TEST_F(ApertureShapes, AToolShapeWithoutAFreeToolStaysAsItWas) {
  // Every tool defined with other sizes and used by an aperture: none is free.
  for (int t = 1; t <= 255; ++t) {
    nc_tool_table.set({t, 1000 + t, TOOL_PLATED});
    APERTURE_SHAPE s = shape(SHAPE_NC_TOOL, 1000 + t, t);
    set_dcode_shape(100 + t, s);
    aperture_by_dcode(100 + t)->pad_count = 1;
  }
  APERTURE_SHAPE r = shape(SHAPE_ROUND, 77777);
  EXPECT_FALSE(r.set_type(SHAPE_NC_TOOL, false));
  EXPECT_EQ(last_error_number, 55);
  EXPECT_EQ(r.type, SHAPE_ROUND);
  EXPECT_EQ(r.first_size, 77777);
  last_error_number = 0;
  platform::headless_ui().reset();
  for (int t = 1; t <= 255; ++t) aperture_by_dcode(100 + t)->pad_count = 0;
}

TEST_F(ApertureShapes, BlankingAnNcToolShapeKeepsItRegisteredOnce) {
  uint32_t i = dcode_index_or_create(20);
  APERTURE_SHAPE& s = apertures[i].shape;
  s = shape(SHAPE_ROUND, 40000);
  ASSERT_TRUE(s.set_type(SHAPE_NC_TOOL, false));
  int tool = s.tool_number();
  auto listed = [&] {
    int n = 0;
    for (APERTURE_SHAPE* p = tool_aperture_lists[tool]; p; p = p->tool_next) n += p == &s;
    return n;
  };
  EXPECT_EQ(listed(), 1);
  s.toggle_blank();
  EXPECT_EQ(s.type, SHAPE_BLANKED);
  EXPECT_EQ(listed(), 0);
  s.toggle_blank();
  EXPECT_EQ(listed(), 1);
  nc_tool_table.register_shape(&s, TOOL_PLATED_IF_UNDEFINED);
  EXPECT_EQ(listed(), 1);
  // A copy carries no list membership; the table keeps the shape's size in step with the tool.
  APERTURE_SHAPE copy(s);
  EXPECT_EQ(copy.tool_next, nullptr);
  nc_tool_table.set_size(tool, 55000);
  EXPECT_EQ(s.first_size, 55000);
}
