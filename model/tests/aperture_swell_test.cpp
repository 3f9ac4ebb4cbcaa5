// Recognition of standard shapes among custom apertures, swelling of every shape kind, and apertures
// made from drawn polygons.

#include <gtest/gtest.h>

#include <cmath>

#include "model/custom_apertures.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/tests/model_test_support.h"

namespace {

class ApertureSwellTest : public JobTest {};

// A regular octagon whose flats lie size / 2 from the centre, from trigonometry.
std::vector<lPOINT> regular_octagon(int32_t size, lPOINT at = {0, 0}) {
  std::vector<lPOINT> pts;
  const double r = size / 2.0 / std::cos(M_PI / 8);
  for (int k = 0; k < 8; ++k) {
    const double a = M_PI / 8 + k * M_PI / 4;
    pts.push_back({at.x + static_cast<int32_t>(std::lround(r * std::cos(a))),
                   at.y + static_cast<int32_t>(std::lround(r * std::sin(a)))});
  }
  return pts;
}

// A point on a line through the origin at the angle, at the distance.
lPOINT polar(double degrees, double distance) {
  const double a = degrees * M_PI / 180;
  return {static_cast<int32_t>(std::lround(distance * std::cos(a))),
          static_cast<int32_t>(std::lround(distance * std::sin(a)))};
}

struct FLASH_POSITION_SCOPE {
  lPOINT saved = current_flash_position;
  explicit FLASH_POSITION_SCOPE(lPOINT at) { current_flash_position = at; }
  ~FLASH_POSITION_SCOPE() { current_flash_position = saved; }
};

}  // namespace

TEST_F(ApertureSwellTest, RecognitionTable) {
  struct CASE {
    const char* name;
    std::vector<PRIMITIVE> prims;
    uint8_t type;  // SHAPE_CUSTOM: not recognised
    int32_t first, second;
  };
  const lPOINT d45 = polar(45, 5000);
  const CASE cases[] = {
      {"round", {circle(50000)}, SHAPE_ROUND, 50000, 0},
      {"round with hole", {circle(50000), circle(20000, 0)}, SHAPE_ROUND, 50000, 20000},
      {"square", {rect(30000, 30000)}, SHAPE_SQUARE, 30000, 0},
      {"rectangle", {rect(30000, 20000)}, SHAPE_RECT, 30000, 20000},
      {"cut line", {line(PRIM_LINE_SQUARE, 20000, -15000, 0, 15000, 1)}, SHAPE_CUSTOM, 0, 0},
      {"horizontal cut line", {line(PRIM_LINE_SQUARE, 20000, -15000, 0, 15000, 0)}, SHAPE_RECT, 30000, 20000},
      {"vertical cut line", {line(PRIM_LINE_SQUARE, 20000, 0, -15000, 0, 15001)}, SHAPE_RECT, 20000, 30001},
      {"square with hole", {rect(30000, 30000), circle(10000, 0)}, SHAPE_SQUARE, 30000, 10000},
      {"obround", {line(PRIM_LINE_ROUND, 20000, -10000, 0, 10000, 0)}, SHAPE_OBROUND, 40000, 20000},
      {"upright obround", {line(PRIM_LINE_ROUND, 20000, 0, -10000, 0, 10000)}, SHAPE_OBROUND, 20000, 40000},
      {"round line of no length", {line(PRIM_LINE_ROUND, 20000, 0, 0, 0, 0)}, SHAPE_ROUND, 20000, 0},
      {"45-degree cut line", {line(PRIM_LINE_SQUARE, 10000, -d45.x, -d45.y, d45.x, d45.y)}, SHAPE_DIAMOND, 14142, 0},
      {"diamond polygon", {polygon({{20000, 0}, {0, -20000}, {-20000, 0}, {0, 20000}})}, SHAPE_DIAMOND, 40000, 0},
      {"rectangle polygon",
       {polygon({{-15000, -10000}, {15000, -10000}, {15000, 10000}, {-15000, 10000}})},
       SHAPE_RECT,
       30000,
       20000},
      {"octagon", {polygon(regular_octagon(60000))}, SHAPE_OCTAGON, 60000, 0},
      {"octagon with hole", {polygon(regular_octagon(60000)), circle(20000, 0)}, SHAPE_OCTAGON, 60000, 20000},
      {"three-piece obround",
       {line(PRIM_LINE_SQUARE, 20000, -10000, 0, 10000, 0), circle(20000, 1, -10000, 0), circle(20000, 1, 10000, 0)},
       SHAPE_OBROUND,
       40000,
       20000},
      {"three-piece upright obround",
       {circle(20000, 1, 0, 10000), line(PRIM_LINE_SQUARE, 20000, 0, -10000, 0, 10000), circle(20000, 1, 0, -10000)},
       SHAPE_OBROUND,
       20000,
       40000},
      // Not recognised.
      {"circle off centre", {circle(50000, 1, 10, 0)}, SHAPE_CUSTOM, 0, 0},
      {"scratch first", {circle(50000, 0), circle(20000)}, SHAPE_CUSTOM, 0, 0},
      {"rectangle with a hole", {rect(30000, 20000), circle(10000, 0)}, SHAPE_CUSTOM, 0, 0},
      {"hole as large as the pad", {circle(50000), circle(50000, 0)}, SHAPE_CUSTOM, 0, 0},
      {"two paint circles", {circle(50000), circle(20000)}, SHAPE_CUSTOM, 0, 0},
      {"slanted obround", {line(PRIM_LINE_ROUND, 20000, -10000, -10000, 10000, 10000)}, SHAPE_CUSTOM, 0, 0},
      {"bow tie", {polygon({{-15000, -10000}, {15000, 10000}, {15000, -10000}, {-15000, 10000}})}, SHAPE_CUSTOM, 0, 0},
      {"irregular octagon",
       {polygon([] {
         std::vector<lPOINT> p = regular_octagon(60000);
         p[3].x += 5000;
         return p;
       }())},
       SHAPE_CUSTOM,
       0,
       0},
      {"both circles on one end",
       {line(PRIM_LINE_SQUARE, 20000, -10000, 0, 10000, 0), circle(20000, 1, -10000, 0), circle(20000, 1, -10000, 0)},
       SHAPE_CUSTOM,
       0,
       0},
      {"three pieces apart",
       {line(PRIM_LINE_SQUARE, 20000, -10000, 0, 10000, 0), circle(20000, 1, -10000, 0), circle(20000, 1, 12000, 0)},
       SHAPE_CUSTOM,
       0,
       0},
      {"seven records",
       {circle(50000), circle(1000, 1), circle(1000, 1), circle(1000, 1), circle(1000, 1), circle(1000, 1),
        circle(1000, 1)},
       SHAPE_CUSTOM,
       0,
       0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    APERTURE_SHAPE s = custom_of(c.prims);
    EXPECT_EQ(recognize_standard_aperture(s), c.type != SHAPE_CUSTOM);
    EXPECT_EQ(s.type, c.type);
    if (c.type != SHAPE_CUSTOM) {
      EXPECT_EQ(s.first_size, c.first);
      EXPECT_EQ(s.second_size, c.second);
    }
  }
}

TEST_F(ApertureSwellTest, ThermalsAreRecognisedByTheirCuts) {
  struct CASE {
    const char* name;
    std::vector<PRIMITIVE> lines;
    int cuts;  // 0: not recognised
    double angle;
  };
  auto across = [](double degrees, int32_t w = 8000) {
    const lPOINT p = polar(degrees, 30000);
    return line(PRIM_LINE_SQUARE, w, -p.x, -p.y, p.x, p.y, 0);
  };
  auto out = [](double degrees, int32_t w = 8000, int32_t r = 30000) {
    const lPOINT p = polar(degrees, r);
    return line(PRIM_LINE_SQUARE, w, 0, 0, p.x, p.y, 0);
  };
  const CASE cases[] = {
      {"two cuts", {across(30)}, 2, 30},
      {"four cuts by two lines", {across(45), across(135)}, 4, 45},
      {"three cuts", {out(90), out(210), out(330)}, 3, 90},
      {"four cuts by four lines", {out(10), out(100), out(190), out(280)}, 4, 10},
      {"cuts not spread", {across(0), across(60)}, 0, 0},
      {"cut widths differ", {across(0), across(90, 12000)}, 0, 0},
      {"cut across short of the ring on one side", {line(PRIM_LINE_SQUARE, 8000, -30000, 0, 20000, 0, 0)}, 0, 0},
      {"cut out short of the ring", {out(90), out(210), out(330, 8000, 20000)}, 0, 0},
      {"cut beside the centre", {line(PRIM_LINE_SQUARE, 8000, -30000, 15000, 30000, 15000, 0)}, 0, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PRIMITIVE> prims = {circle(60000), circle(40000, 0)};
    prims.insert(prims.end(), c.lines.begin(), c.lines.end());
    APERTURE_SHAPE s = custom_of(prims);
    EXPECT_EQ(recognize_standard_aperture(s), c.cuts != 0);
    if (c.cuts == 0) {
      EXPECT_EQ(s.type, SHAPE_CUSTOM);
      continue;
    }
    ASSERT_EQ(s.type, SHAPE_THERMAL);
    const THERMAL_PARAMS t = THERMAL_PARAMS::from_shape(s);
    EXPECT_EQ(t.outer, 60000);
    EXPECT_EQ(t.inner, 40000);
    EXPECT_EQ(t.cut_width, 8000);
    EXPECT_EQ(t.cut_count, c.cuts);
    EXPECT_NEAR(t.angle, c.angle, 0.01);
  }
}

TEST_F(ApertureSwellTest, StandardShapesComeBackFromTheirPrimitiveLists) {
  const APERTURE_SHAPE shapes[] = {shape(SHAPE_ROUND, 50000, 20000),   shape(SHAPE_SQUARE, 30000),
                                   shape(SHAPE_SQUARE, 30000, 12000),  shape(SHAPE_RECT, 30000, 20000),
                                   shape(SHAPE_OBROUND, 40000, 10000), shape(SHAPE_DIAMOND, 30000),
                                   shape(SHAPE_OCTAGON, 30000),        shape(SHAPE_OCTAGON, 30000, 5000)};
  for (const APERTURE_SHAPE& original : shapes) {
    SCOPED_TRACE(original.description());
    APERTURE_SHAPE s = original;
    ASSERT_TRUE(convert_to_custom_aperture(s));
    ASSERT_TRUE(recognize_standard_aperture(s));
    EXPECT_EQ(s.type, original.type);
    EXPECT_EQ(s.first_size, original.first_size);
    EXPECT_EQ(s.second_size, original.second_size);
  }
}

TEST_F(ApertureSwellTest, SwellEveryStandardKind) {
  APERTURE_SHAPE rounded = shape(SHAPE_ROUNDED_RECT, 40000, 20000);
  rounded.first_word = 5000;
  struct CASE {
    APERTURE_SHAPE in;
    bool holes_follow;
    int32_t dx, dy;
    int32_t first, second;
  };
  const CASE cases[] = {
      {shape(SHAPE_ROUND, 50000, 20000), false, 10000, 10000, 60000, 10000},
      {shape(SHAPE_ROUND, 50000, 20000), true, 10000, 10000, 60000, 30000},
      {shape(SHAPE_ROUND, 50000, 5000), false, 10000, 10000, 60000, 0},
      {shape(SHAPE_SQUARE, 30000), false, -1000, -1000, 29000, 0},
      {shape(SHAPE_RECT, 30000, 20000), false, 1000, 2000, 31000, 22000},
      {shape(SHAPE_OBROUND, 40000, 10000), false, 1000, 3000, 41000, 13000},
      {shape(SHAPE_DIAMOND, 100000), false, 1000, 1000, 101414, 0},
      {shape(SHAPE_OCTAGON, 30000, 10000), false, 2000, 2000, 32000, 8000},
      {rounded, false, 2000, 4000, 42000, 24000},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.in.description());
    APERTURE_SHAPE s = c.in;
    ASSERT_TRUE(swell_aperture(s, c.holes_follow, c.dx, c.dy, false));
    EXPECT_EQ(s.type, c.in.type);
    EXPECT_EQ(s.first_size, c.first);
    EXPECT_EQ(s.second_size, c.second);
  }
  APERTURE_SHAPE r = rounded;
  ASSERT_TRUE(swell_aperture(r, false, 2000, 0, false));
  EXPECT_EQ(r.first_word, 6000u);

  // Nothing to do, and the kinds that do not swell.
  for (APERTURE_SHAPE s : {shape(SHAPE_TARGET, 30000, 1), shape(SHAPE_ROUND, 30000)}) {
    const APERTURE_SHAPE before = s;
    EXPECT_TRUE(swell_aperture(s, false, s.type == SHAPE_TARGET ? 1000 : 0, 0, false));
    EXPECT_TRUE(shapes_equal(s, before, 0));
  }
  // Shrunk below nothing: refused, the shape as it was.
  APERTURE_SHAPE small = shape(SHAPE_ROUND, 10000);
  EXPECT_FALSE(swell_aperture(small, false, -20000, -20000, false));
  EXPECT_EQ(small.first_size, 10000);
}

TEST_F(ApertureSwellTest, SwellThermal) {
  THERMAL_PARAMS t;
  t.outer = 60000, t.inner = 40000, t.cut_width = 8000, t.cut_count = 4, t.angle = 45;
  APERTURE_SHAPE s;
  ASSERT_TRUE(set_thermal_aperture(t, s));
  ASSERT_TRUE(build_thermal_shape(s));
  ASSERT_TRUE(swell_aperture(s, false, 4000, 4000, false));
  const THERMAL_PARAMS after = THERMAL_PARAMS::from_shape(s);
  EXPECT_EQ(after.outer, 64000);
  EXPECT_EQ(after.inner, 36000);
  EXPECT_EQ(after.cut_width, 4000);
  EXPECT_EQ(after.cut_count, 4);
}

TEST_F(ApertureSwellTest, SwellCustomPrimitives) {
  const std::vector<PRIMITIVE> prims = {circle(20000),
                                        rect(10000, 6000, 30000, 0),
                                        ring(40000, 30000),
                                        circle(8000, 0),
                                        line(PRIM_LINE_ROUND, 3000, 0, 0, 20000, 0),
                                        polygon({{-5000, -5000}, {5000, -5000}, {5000, 5000}, {-5000, 5000}})};
  struct CASE {
    bool holes_follow;
    int32_t dx, dy;
    std::vector<int32_t> widths;  // per kept record: width (rectangle: width then height; ring: outer, inner)
  };
  const CASE cases[] = {
      {false, 2000, 1000, {22000, 12000, 7000, 42000, 28000, 6000, 5000}},
      {true, 2000, 1000, {22000, 12000, 7000, 42000, 32000, 10000, 5000}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.holes_follow);
    APERTURE_SHAPE s = custom_of(prims);
    ASSERT_TRUE(swell_aperture(s, c.holes_follow, c.dx, c.dy, true));
    const std::vector<PRIMITIVE> out = primitives_of(s.data);
    ASSERT_EQ(out.size(), prims.size());
    std::vector<int32_t> widths;
    for (const PRIMITIVE& p : out) {
      if (p.type == PRIM_POLYGON || p.type == PRIM_CONTOURS) continue;
      widths.push_back(p.width);
      if (p.type == PRIM_RECT || p.type == PRIM_RING) widths.push_back(p.height);
    }
    EXPECT_EQ(widths, c.widths);
    // The square polygon grows by half the amount on every side (sharp corners asked).
    lRECT box = lRECT::empty();
    primitive_box(out.back(), box);
    EXPECT_EQ(box.xmin, -6000);
    EXPECT_EQ(box.xmax, 6000);
    EXPECT_EQ(box.ymin, -6000);
    EXPECT_EQ(box.ymax, 6000);
    EXPECT_EQ(custom_block_name(s.data), "T");
  }
  // With round corners the grown square keeps the same box, whatever records hold it.
  APERTURE_SHAPE rounded_corners = custom_of({prims.back()});
  ASSERT_TRUE(swell_aperture(rounded_corners, false, 2000, 2000, false));
  lRECT box = lRECT::empty();
  for (const PRIMITIVE& p : primitives_of(rounded_corners.data)) primitive_box(p, box);
  EXPECT_EQ(box.xmin, -6000);
  EXPECT_EQ(box.xmax, 6000);
  EXPECT_EQ(box.ymin, -6000);
  EXPECT_EQ(box.ymax, 6000);
  // Shrinking drops the records that would go below nothing; a list left empty refuses.
  APERTURE_SHAPE s = custom_of(prims);
  ASSERT_TRUE(swell_aperture(s, false, -12000, -12000, true));
  // The circle and the scratch circle are left; the ring's hole (42000) outgrew its outside
  // (28000), so it goes too rather than clearing as a disc.
  const std::vector<PRIMITIVE> left = primitives_of(s.data);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].type, PRIM_CIRCLE);
  EXPECT_EQ(left[1].type, PRIM_CIRCLE);
  APERTURE_SHAPE tiny = custom_of({circle(1000), rect(500, 500)});
  const std::vector<uint8_t> before = tiny.data;
  EXPECT_FALSE(swell_aperture(tiny, false, -2000, -2000, false));
  EXPECT_EQ(tiny.data, before);
}

TEST_F(ApertureSwellTest, SwellNcTool) {
  nc_tool_table.set({1, 40000, TOOL_PLATED});
  nc_tool_table.set({2, 50000, TOOL_PLATED});
  APERTURE_SHAPE s;
  NC_TOOL{1, 40000, TOOL_PLATED}.to_shape(s);
  APERTURE_SHAPE registered;
  ASSERT_TRUE(registered.assign(s, false, 0));
  ASSERT_TRUE(swell_aperture(registered, false, 10000, 10000, false));
  EXPECT_EQ(registered.type, SHAPE_NC_TOOL);
  EXPECT_EQ(registered.tool_number(), 2);
  EXPECT_EQ(registered.first_size, 50000);
  // A tool can not shrink below one unit.
  EXPECT_FALSE(swell_aperture(registered, false, -50000, -50000, false));
  EXPECT_EQ(registered.tool_number(), 2);
  EXPECT_EQ(nc_tool_table.size[2], 50000u);
}

TEST_F(ApertureSwellTest, AperturesFromDrawnPolygons) {
  const lPOINT at{100000, -50000};
  FLASH_POSITION_SCOPE flash(at);
  auto list_of = [](lPOLYGROUP* g) {
    POLYGROUP_LIST l;
    l.push_front(g);
    return l;
  };
  auto moved = [&](std::vector<lPOINT> pts) {
    for (lPOINT& p : pts) p = p + at;
    return make_poly(pts);
  };
  struct CASE {
    const char* name;
    lPOLYGROUP* drawn;
    uint8_t type;
    int32_t first, second;
  };
  lPOLYGROUP* ring = new_polygroup(new lPOLY(at.x, at.y, 50000), NO_NET);
  ring->add_hole(new lPOLY(at.x, at.y, 20000));
  // A stadium drawn as a fine polygon: half circles of diameter 20000 20000 apart.
  std::vector<lPOINT> stadium;
  for (int k = 0; k <= 180; ++k) stadium.push_back(polar(-90 + k, 10000) + lPOINT{10000, 0});
  for (int k = 0; k <= 180; ++k) stadium.push_back(polar(90 + k, 10000) + lPOINT{-10000, 0});
  const CASE cases[] = {
      {"rectangle", new_polygroup(moved({{-15000, -10000}, {15000, -10000}, {15000, 10000}, {-15000, 10000}}), NO_NET),
       SHAPE_RECT, 30000 + 1000, 20000 + 1000},
      {"circle", new_polygroup(new lPOLY(at.x, at.y, 40000), NO_NET), SHAPE_ROUND, 40000 + 1000, 0},
      {"ring", ring, SHAPE_ROUND, 50000 + 1000, 20000},
      {"octagon", new_polygroup(moved(regular_octagon(60000)), NO_NET), SHAPE_OCTAGON, 60000 + 1000, 0},
      {"diamond", new_polygroup(moved({{20000, 0}, {0, 20000}, {-20000, 0}, {0, -20000}}), NO_NET), SHAPE_DIAMOND,
       40000 + 1000, 0},
      {"stadium", new_polygroup(moved(stadium), NO_NET), SHAPE_OBROUND, 40000 + 1000, 20000 + 1000},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    POLYGROUP_LIST drawn = list_of(c.drawn);
    APERTURE_SHAPE s;
    ASSERT_TRUE(aperture_from_polygon(s, drawn, 100, 1000, false));
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.first_size, c.first);
    EXPECT_EQ(s.second_size, c.second);
  }

  // A triangle is no standard shape: nothing without custom apertures, else a custom aperture of the
  // drawn groups about the flash position, the first paint and the others scratch.
  POLYGROUP_LIST triangle = list_of(new_polygroup(moved({{-10000, -10000}, {10000, -10000}, {0, 10000}}), NO_NET));
  APERTURE_SHAPE none;
  EXPECT_FALSE(aperture_from_polygon(none, triangle, 100, 0, false));
  EXPECT_EQ(none.type, SHAPE_NO_TYPE);
  POLYGROUP_LIST two =
      list_of(new_polygroup(moved({{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}}), NO_NET));
  two.push_front(new lPOLYGROUP(*triangle.first));
  APERTURE_SHAPE drawn;
  ASSERT_TRUE(aperture_from_polygon(drawn, two, 100, 0, true));
  ASSERT_EQ(drawn.type, SHAPE_CUSTOM);
  EXPECT_EQ(custom_block_name(drawn.data), "<Drawn>");
  const std::vector<PRIMITIVE> prims = primitives_of(drawn.data);
  ASSERT_EQ(prims.size(), 2u);
  EXPECT_EQ(prims[0].type, PRIM_CONTOURS);
  EXPECT_EQ(prims[0].polarity, 1);
  EXPECT_EQ(prims[1].polarity, 0);
  lRECT box = lRECT::empty();
  primitive_box(prims[0], box);
  EXPECT_EQ(box.xmin, -10000);
  EXPECT_EQ(box.ymax, 10000);
  EXPECT_EQ(drawn.first_size, 20000);
}
