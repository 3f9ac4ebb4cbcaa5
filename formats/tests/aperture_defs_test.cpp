// Aperture definitions and macros: the macro arithmetic, the standard shapes of AD, every macro
// primitive with its rotation about the macro origin, thermals, and the statements of the system's
// own comment extension.

#include <cmath>

#include "formats/aperture_defs.h"
#include "formats/tests/gerber_test_support.h"

namespace {

const char* const HEADER = "%FSLAX24Y24*%%MOIN*%";

const APERTURE_SHAPE& d10() { return aperture_by_dcode(10)->shape; }

}  // namespace

TEST(MacroArithmetic, PrecedenceParenthesesAndUnaryMinus) {
  struct CASE {
    const char* text;
    bool x_separates;
    double value;
    size_t end;  // where the value stops
  } cases[] = {
      {"1+2x3", false, 7, 5},    {"1+2X3", false, 7, 5},           {"(1+2)x3", false, 9, 7},   {"$1+$2x2", false, 5, 7},
      {"-$1+$2", false, 1, 6},   {"10/4/5", false, 0.5, 6},        {"2x-3", false, -6, 4},     {"1-2-3", false, -4, 5},
      {"--2", false, 2, 3},      {"$1/2-3/2x$2", false, -2.5, 11}, {"0.5X0.25", true, 0.5, 3}, {".5,1", false, 0.5, 2},
      {"+1.25", false, 1.25, 5},
  };
  double vars[51] = {};
  vars[1] = 1;
  vars[2] = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    MACRO_EXPRESSION e{text};
    e.x_separates = c.x_separates;
    e.variables = vars;
    double v = 0;
    ASSERT_TRUE(evaluate_expression(e, v));
    EXPECT_DOUBLE_EQ(v, c.value);
    EXPECT_EQ(e.pos, c.end);
  }
  for (const char* bad : {"1+", "(1", "$51", "$0", "2/0", "x3", ""}) {
    SCOPED_TRACE(bad);
    const std::string text = bad;
    MACRO_EXPRESSION e{text};
    e.variables = vars;
    double v;
    EXPECT_FALSE(evaluate_expression(e, v));
  }
}

TEST_F(GerberTest, StandardShapesOfAD) {
  struct CASE {
    const char* definition;
    uint8_t type;
    int32_t first, second;
    const char* primitives;  // custom apertures only
  } cases[] = {
      {"C,0.01X0.005", SHAPE_ROUND, 10000, 5000, ""},
      {"C,0.01", SHAPE_ROUND, 10000, 0, ""},
      {"C,0.01X0.004X0.004", SHAPE_CUSTOM, 10000, 10000,
       "  paint type=1 d=10000 at 0,0\n  clear type=2 4000x4000 at 0,0\n"},
      {"R,0.02X0.02", SHAPE_SQUARE, 20000, 0, ""},
      {"R,0.03X0.02", SHAPE_RECT, 30000, 20000, ""},
      {"O,0.02X0.01", SHAPE_OBROUND, 20000, 10000, ""},
      {"O,0.02X0.02", SHAPE_ROUND, 20000, 0, ""},
      {"R,0.03X0.02X0.01", SHAPE_CUSTOM, 30000, 20000,
       "  paint type=3 w=20000 -15000,0 15000,0\n  clear type=1 d=10000 at 0,0\n"},
      {"P,0.1X8X22.5", SHAPE_OCTAGON, 92388, 0, ""},
      {"P,0.1X4", SHAPE_CUSTOM, 100000, 100000, "  paint type=6 50000,0 0,50000 -50000,0 0,-50000\n"},
      {"P,0.1X4X0X0.02", SHAPE_CUSTOM, 100000, 100000,
       "  paint type=6 50000,0 0,50000 -50000,0 0,-50000\n  clear type=1 d=20000 at 0,0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    ASSERT_TRUE(read_text(std::string(HEADER) + "%ADD10" + c.definition + "*%M02*"));
    EXPECT_EQ(d10().type, c.type);
    EXPECT_EQ(d10().first_size, c.first);
    EXPECT_EQ(d10().second_size, c.second);
    EXPECT_EQ(primitive_listing(d10()), c.primitives);
    clear_database(true, false);
  }
}

TEST_F(GerberTest, QuestionableDefinitions) {
  // A zero size gives an F-type aperture after an information; an unknown letter is skipped; a
  // format digit beyond 6 is questioned; D04 - D09 are no apertures by default.
  ASSERT_TRUE(read_text(std::string(HEADER) + "%ADD10R,0X0.02*%%ADD11Z,1*%%ADD05C,0.1*%%FSLAX27Y27*%M02*"));
  EXPECT_EQ(d10().type, SHAPE_POLYGON);
  EXPECT_EQ(d10().first_size, 10);  // an F-type aperture without an id takes its D code
  EXPECT_EQ(aperture_by_dcode(11), nullptr);
  EXPECT_EQ(aperture_by_dcode(5), nullptr);
  EXPECT_TRUE(box_mentions("Zero dimension D Codes"));
  EXPECT_TRUE(box_mentions("unknown aperture type (Z)"));
  EXPECT_TRUE(box_mentions("Invalid Format Statement"));
}

TEST_F(GerberTest, MacroArithmeticUsesPrecedence) {
  // With $1 = 1 and $2 = 2, $1+$2x2 is 5.
  ASSERT_TRUE(read_text(std::string(HEADER) + "%AMCIRC*1,1,$1+$2x2,0,0*%%ADD10CIRC,1X2*%M02*"));
  EXPECT_EQ(primitive_listing(d10()), "  paint type=1 d=5000000 at 0,0\n");
  EXPECT_EQ(custom_block_name(d10().data), "<Embedded>CIRC");
}

TEST_F(GerberTest, MacroPrimitivesTurnAboutTheMacroOrigin) {
  struct CASE {
    const char* statement;
    const char* primitives;
  } cases[] = {
      {"1,1,0.2,1,0,90", "  paint type=1 d=200000 at 0,1000000\n"},
      {"20,1,0.1,0,0,1,0,90", "  paint type=3 w=100000 0,0 0,1000000\n"},
      {"2,0,0.1,0,0,1,0,0", "  clear type=3 w=100000 0,0 1000000,0\n"},
      {"21,1,0.4,0.2,1,0,90", "  paint type=2 200000x400000 at 0,1000000\n"},
      {"21,1,0.4,0.2,0,0,45", "  paint type=3 w=200000 -141421,-141421 141421,141421\n"},
      {"22,1,0.2,0.1,0.5,0.5,0", "  paint type=2 200000x100000 at 600000,550000\n"},
      {"22,1,0.2,0.1,0,0,180", "  paint type=2 200000x100000 at -100000,-50000\n"},
      // n + 1 points, the last repeating the first; and the older form with n points.
      {"4,1,3,0,0,1,0,1,1,0,0,0", "  paint type=6 0,0 1000000,0 1000000,1000000\n"},
      {"4,1,3,0,0,1,0,1,1,0", "  paint type=6 0,0 1000000,0 1000000,1000000\n"},
      {"4,1,3,0,0,1,0,1,1,0,0,90", "  paint type=6 0,0 0,1000000 -1000000,1000000\n"},
      {"5,1,4,1,0,0.2,90", "  paint type=6 0,1100000 -100000,1000000 0,900000 100000,1000000\n"},
      {"121,1,0.1,0,0,1,0,0,1,3", "  paint type=8 w=100000 centre=0,0 start=0,1000000 end=1000000,0 q=0x20\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_TRUE(read_text(std::string(HEADER) + "%AMP*" + c.statement + "*%%ADD10P*%M02*"));
    EXPECT_EQ(primitive_listing(d10()), c.primitives);
    clear_database(true, false);
  }
  // An explicit choice turns centre lines about their own centre.
  import_options.macro_rotation_centre = ROTATION_CENTRE_PRIMITIVE;
  ASSERT_TRUE(read_text(std::string(HEADER) + "%AMP*21,1,0.4,0.2,1,0,90*%%ADD10P*%M02*"));
  EXPECT_EQ(primitive_listing(d10()), "  paint type=2 200000x400000 at 1000000,0\n");
}

// A centre line or vector line without width is the thinnest line between its ends, not a shape
// left undefined; without length as well it is nothing.
TEST_F(GerberTest, MacroLinesWithoutWidthAreKept) {
  struct CASE {
    const char* statement;
    const char* primitives;
  } cases[] = {
      {"21,1,0,0.5,0,0,0", "  paint type=3 w=0 0,-250000 0,250000\n"},
      {"21,1,0.5,0,0,0,90", "  paint type=3 w=0 0,-250000 0,250000\n"},
      {"22,1,0,0.5,0,0,0", "  paint type=3 w=0 0,0 0,500000\n"},
      {"20,1,0,0,0,1,0,0", "  paint type=3 w=0 0,0 1000000,0\n"},
      {"120,0,0,0,0,0,1,0", "  clear type=4 w=0 0,0 0,1000000\n"},
      {"21,1,0,0,0,0,0", ""},
      {"20,1,0,1,1,1,1,0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_TRUE(read_text(std::string(HEADER) + "%AMP*" + c.statement + "*%%ADD10P*%M02*"));
    EXPECT_EQ(primitive_listing(d10()), c.primitives);
    EXPECT_EQ(d10().type, *c.primitives ? SHAPE_CUSTOM : SHAPE_UNDEFINED);
    clear_database(true, false);
  }
}

// A primitive reaching beyond the coordinate range (at its own place, by its size, or through the
// offsets of nested macro calls) is left out after a warning, the rest of the aperture stays; with
// No the file ends. Its records would otherwise wrap round in their 32-bit words.
TEST_F(GerberTest, MacroPrimitivesBeyondTheCoordinateRangeAreLeftOut) {
  const char* const beyond[] = {
      "1,1,0.1,2100,0",
      "1,1,2100,0,0",
      "20,1,2000,0,0,1,0,0",
      "20,1,0.1,0,0,-2100,0,0",
      "21,1,4200,1,0,0,0",
      "22,1,1,1,999.9,0,0",
      "4,1,3,0,0,1,0,1,1100,0,0,0",
      "5,1,8,999,0,10,0",
      "6,2100,0,1,0.1,0.1,2,0.01,1,0",
      "6,0,0,1,0.1,0.1,2,0.01,2100,0",
      "7,2100,0,1,0.5,0.1,0",
      "121,1,0.1,2100,0,2101,0,2100,1,3",
  };
  const std::string kept = "  paint type=1 d=200000 at 0,0\n";
  for (const char* statement : beyond) {
    SCOPED_TRACE(statement);
    ASSERT_TRUE(read_text(std::string(HEADER) + "%AMP*" + statement + "*1,1,0.2,0,0*%%ADD10P*%M02*"));
    EXPECT_EQ(primitive_listing(d10()), kept);
    EXPECT_TRUE(box_mentions("Coordinates out of range"));
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  // Three calls deep, each offset within the range, the innermost circle would lie at 3000 inches.
  ASSERT_TRUE(read_text(std::string(HEADER) +
                        "%AMFAR*1,1,0.1,1000,0*%%AMMID*122,1,FAR,1000,0*%%AMTOP*122,1,MID,1000,0*1,1,0.2,0,0*%"
                        "%ADD10TOP*%M02*"));
  EXPECT_EQ(primitive_listing(d10()), kept);
  EXPECT_TRUE(box_mentions("Coordinates out of range"));
  clear_database(true, false);
  platform::headless_ui().reset();
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  EXPECT_FALSE(read_text(std::string(HEADER) + "%AMP*1,1,0.1,2100,0*%%ADD10P*%M02*"));
  EXPECT_TRUE(box_mentions("Coordinates out of range"));
}

TEST_F(GerberTest, MacrosUnderAMirroredImage) {
  // The outline is mirrored and reversed, the arc keeps its travel through the mirror.
  ASSERT_TRUE(read_text(std::string(HEADER) + "%MIA1*%%AMO*4,1,3,0,0,1,0,1,1,0,0,0*%%ADD10O*%M02*"));
  EXPECT_EQ(primitive_listing(d10()), "  paint type=6 -1000000,1000000 -1000000,0 0,0\n");
}

TEST_F(GerberTest, MoireRingsAndCrossHairs) {
  ASSERT_TRUE(read_text(std::string(HEADER) + "%AMM*6,0,0,1.0,0.1,0.1,3,0.02,1.2,0*%%ADD10M*%M02*"));
  EXPECT_EQ(primitive_listing(d10()),
            "  paint type=5 1000000x800000 at 0,0\n"
            "  paint type=5 600000x400000 at 0,0\n"
            "  paint type=5 200000x0 at 0,0\n"
            "  paint type=2 1200000x20000 at 0,0\n"
            "  paint type=2 20000x1200000 at 0,0\n");
  clear_database(true, false);
  // Rings that do not shrink are drawn once, whatever count the file gives.
  ASSERT_TRUE(read_text(std::string(HEADER) + "%AMM*6,0,0,1.0,0.1,-0.1,2000000000,0.02,1.2,0*%%ADD10M*%M02*"));
  EXPECT_EQ(primitive_listing(d10()).substr(0, 32), "  paint type=5 1000000x800000 at");
  EXPECT_EQ(list_record_count(d10().data), 3u);
}

TEST_F(GerberTest, ThermalAloneIsAThermalAperture) {
  ASSERT_TRUE(read_text(std::string(HEADER) + "%AMT*7,0,0,0.5,0.4,0.1,-25*%%ADD10T*%M02*"));
  ASSERT_EQ(d10().type, SHAPE_THERMAL);
  const THERMAL_PARAMS t = THERMAL_PARAMS::from_shape(d10());
  EXPECT_EQ(t.outer, 500000);
  EXPECT_EQ(t.inner, 400000);
  EXPECT_EQ(t.cut_width, 100000);
  EXPECT_EQ(t.cut_count, 4);
  EXPECT_NEAR(t.angle, 65.0, 1e-9);
}

TEST_F(GerberTest, ThermalBesideOtherPrimitivesKeepsItsShape) {
  // A circle, then a thermal away from the origin turned by 30 degrees about the origin.
  ASSERT_TRUE(read_text(std::string(HEADER) + "%AMT*1,1,0.05,-1,-1*7,1,0,0.8,0.5,0.12,30*%%ADD10T*%M02*"));
  ASSERT_EQ(d10().type, SHAPE_CUSTOM);
  const std::vector<PRIMITIVE> prims = primitives_of(d10().data);
  ASSERT_EQ(prims.size(), 5u);
  EXPECT_EQ(prims[0].type, PRIM_CIRCLE);
  // Dense sampling against the analytic thermal: ring between the radii, less the two cut strips
  // along its turned axes. Points near a border are not judged.
  const double a = 30 * M_PI / 180, cx = std::cos(a) * 1e6, cy = std::sin(a) * 1e6;
  const double ro = 400000, ri = 250000, g = 60000, margin = 1500;
  int judged = 0, wrong = 0;
  for (double y = -420000; y <= 420000; y += 7000) {
    for (double x = -420000; x <= 420000; x += 7000) {
      const double u = x * std::cos(a) + y * std::sin(a), v = -x * std::sin(a) + y * std::cos(a), r = std::hypot(x, y);
      if (std::fabs(r - ro) < margin || std::fabs(r - ri) < margin || std::fabs(std::fabs(u) - g) < margin ||
          std::fabs(std::fabs(v) - g) < margin)
        continue;
      const bool expected = r < ro && r > ri && std::fabs(u) > g && std::fabs(v) > g;
      bool inside = false;
      for (size_t k = 1; k < prims.size(); ++k)
        inside =
            inside || prims[k].contours->contains_point(static_cast<int32_t>(cx + x), static_cast<int32_t>(cy + y));
      ++judged;
      wrong += inside != expected;
    }
  }
  EXPECT_GT(judged, 10000);
  EXPECT_EQ(wrong, 0);
}

TEST_F(GerberTest, MacroBodiesAndRedefinitions) {
  // The system's own statement stands for the three plain ones after it; a second AM of a name
  // replaces the first; a body of comments only leaves the aperture undefined.
  ASSERT_TRUE(read_text(std::string(HEADER) +
                        "%AMX*0---MVTenv:120,1,0.1,0,0,1,0,0*1,1,0.1,0,0*1,1,0.1,1,0*20,1,0.1,0,0,1,0,0*%"
                        "%AMA*1,1,0.1,0,0*%%AMA*1,1,0.2,0,0*%%AME*0 nothing to draw*%"
                        "%AMV*$3=$1/2-$2*1,1,$3,0,0*%"
                        "%ADD10X*%%ADD11A*%%ADD12E*%%ADD13V,1X0.25*%M02*"));
  EXPECT_EQ(primitive_listing(d10()), "  paint type=4 w=100000 0,0 1000000,0\n");
  EXPECT_EQ(primitive_listing(aperture_by_dcode(11)->shape), "  paint type=1 d=200000 at 0,0\n");
  EXPECT_EQ(aperture_by_dcode(12)->shape.type, SHAPE_UNDEFINED);
  EXPECT_EQ(primitive_listing(aperture_by_dcode(13)->shape), "  paint type=1 d=250000 at 0,0\n");
}

TEST_F(GerberTest, UndefinedMacroBecomesThePlaceholder) {
  ASSERT_TRUE(read_text(std::string(HEADER) + "%ADD10NOTHERE,0.1*%M02*"));
  EXPECT_TRUE(box_mentions("NOTHERE: undefined MACRO"));
  ASSERT_EQ(d10().type, SHAPE_CUSTOM);
  EXPECT_EQ(custom_block_name(d10().data), "<Embedded>NOTHERE");
  EXPECT_EQ(list_record_count(d10().data), 5u);
}
