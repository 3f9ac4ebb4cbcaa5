// ODB++ features files, standard symbols and placements: the records as read, the damaged lines
// refused, symbol outlines against their area formulas, and placements composed as applied.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/converter/odb_features.h"
#include "platform/converter/odb_gerber.h"
#include "platform/converter/odb_symbols.h"

namespace {

constexpr double PI = std::numbers::pi;

TEST(OdbFeatures, ReadsEveryRecordKind) {
  const char* text =
      "#\n#Feature symbol names\n#\nUNITS=MM\n$0 r100\n$1 rect200x100 I\n@0 .smd\n&0 part\n"
      "F 6\n"
      "P 1.5 -2 0 P 0 9 30.5;0=0,ID=12\n"
      "P 3 4 -1 1 2.5 N 7 5\n"
      "L 0 0 10 0 0 N 0\n"
      "A 1 0 -1 0 0 0 1 P 0 Y\n"
      "S P 0\nOB 0 0 I\nOS 10 0\nOC 0 0 5 0 N\nOE\nOB 1 1 H\nOS 2 1\nOS 2 2\nOE\nSE\n"
      "T 5 6 standard P 1 2 3 1.5 'A ; B' 1\n"
      "B 1 2 UPC39 standard P 0 0.1 0.2 0.3 N E 'x'\n";
  ODB_FEATURES f;
  std::string error;
  ASSERT_TRUE(parse_odb_features(text, false, f, error)) << error;
  // The call passes false, yet the result must be metric: the UNITS=MM line in the text wins over
  // the argument.
  EXPECT_TRUE(f.metric);
  ASSERT_EQ(f.symbols.size(), 2u);
  EXPECT_TRUE(f.symbols[0].metric);
  EXPECT_FALSE(f.symbols[1].metric);
  // The bar code is only counted and leaves no feature, so the seven records P, P, L, A, S, T and
  // B give six features. All the lines from S to SE count as one.
  EXPECT_EQ(f.bar_codes, 1);
  ASSERT_EQ(f.features.size(), 6u);

  const ODB_FEATURE& pad = f.features[0];
  EXPECT_EQ(pad.kind, ODB_KIND::PAD);
  EXPECT_DOUBLE_EQ(pad.y1, -2);
  EXPECT_TRUE(pad.orient.mirror);
  EXPECT_DOUBLE_EQ(pad.orient.angle, 30.5);
  // Symbol -1 marks a resized pad: the real symbol number, 1, and the resize factor, 2.5, follow
  // it and push the later fields along by two. Orientation 5 is the mirrored group's second entry,
  // hence mirror and 90 degrees, where 9 above took its angle from the next field.
  const ODB_FEATURE& resized = f.features[1];
  EXPECT_EQ(resized.symbol, 1);
  EXPECT_DOUBLE_EQ(resized.resize, 2.5);
  EXPECT_FALSE(resized.positive);
  EXPECT_TRUE(resized.orient.mirror);
  EXPECT_DOUBLE_EQ(resized.orient.angle, 90);
  EXPECT_EQ(f.features[2].kind, ODB_KIND::LINE);
  EXPECT_TRUE(f.features[3].cw);
  ASSERT_EQ(f.features[4].kind, ODB_KIND::SURFACE);
  // A surface's contours are stored apart from the feature, and extra is the index that leads to
  // them. Texts work the same way below.
  const ODB_SURFACE& surface = f.surfaces.at(f.features[4].extra);
  ASSERT_EQ(surface.contours.size(), 2u);
  // The start point on the OB line is no step: steps[0] is the OS line and steps[1] the OC arc.
  EXPECT_TRUE(surface.contours[0].steps[1].arc);
  EXPECT_FALSE(surface.contours[1].island);
  ASSERT_EQ(f.features[5].kind, ODB_KIND::TEXT);
  EXPECT_DOUBLE_EQ(f.features[5].orient.angle, 90);
  const ODB_TEXT& t = f.texts.at(f.features[5].extra);
  // The quoted text keeps its blanks and its semicolon, although outside quotes a semicolon starts
  // the attributes, as on the first pad.
  EXPECT_EQ(t.text, "A ; B");
  EXPECT_DOUBLE_EQ(t.height, 3);
  EXPECT_DOUBLE_EQ(t.stroke_factor, 1.5);
}

TEST(OdbFeatures, RefusesDamagedRecordsNamingTheLine) {
  const struct {
    const char* name;
    const char* text;
    const char* line;
  } cases[] = {
      {"symbol out of range", "$0 r10\nP 0 0 1 P 0 0\n", "line 2"},
      {"symbols out of order", "$1 r10\n", "line 1"},
      {"bad polarity", "$0 r10\nL 0 0 1 1 0 X 0\n", "line 2"},
      {"not a number", "$0 r10\nP 0 x 0 P 0 0\n", "line 2"},
      {"not finite", "$0 r10\nP nan 0 0 P 0 0\n", "line 2"},
      {"orientation out of range", "$0 r10\nP 0 0 0 P 0 10\n", "line 2"},
      {"angle missing", "$0 r10\nP 0 0 0 P 0 8\n", "line 2"},
      {"segment outside a contour", "S P 0\nOS 1 1\n", "line 2"},
      {"contour of one segment", "S P 0\nOB 0 0 I\nOS 1 1\nOE\n", "line 4"},
      {"surface without contour", "S P 0\nSE\n", "line 2"},
      {"surface not closed", "S P 0\nOB 0 0 I\nOS 1 1\nOS 0 1\n", "not closed"},
      {"text without quotes", "T 0 0 standard P 0 1 1 1 abc 1\n", "line 1"},
      {"unknown record", "Q 1 2\n", "line 1"},
      {"binary", "\x01\x02\xff\n", "line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ODB_FEATURES f;
    std::string error;
    EXPECT_FALSE(parse_odb_features(c.text, false, f, error));
    EXPECT_NE(error.find(c.line), std::string::npos) << error;
  }
}

// The area of a symbol's primitives where clear ones lie inside dark ones and nothing else overlaps.
double primitive_area(const ODB_SYMBOL_SHAPE& s) {
  double area = 0;
  for (const ODB_PRIMITIVE& p : s.primitives) {
    double a = 0;
    if (p.circle) {
      a = PI * p.diameter * p.diameter / 4;
    } else {
      // Points are stored flat as x, y pairs, so n corners take 2n numbers.
      const size_t n = p.points.size() / 2;
      for (size_t i = 0; i < n; ++i) {
        // The modulo joins the last corner to the first. Each term is a cross product, and their
        // sum is twice the signed area: the unit square from (0,0) gives 0 + 1 + 1 + 0 = 2, halved
        // to 1. An outline that repeats its first corner at the end adds only a zero term.
        const size_t j = (i + 1) % n;
        a += p.points[2 * i] * p.points[2 * j + 1] - p.points[2 * j] * p.points[2 * i + 1];
      }
      // The sign depends only on the direction of travel, so outlines may run either way round.
      a = std::fabs(a) / 2;
    }
    area += p.dark ? a : -a;
  }
  return area;
}

TEST(OdbSymbols, OutlinesHaveTheAreasOfTheirShapes) {
  constexpr double mil = 0.0254;
  const struct {
    const char* name;
    bool metric;
    ODB_SYMBOL_KIND kind;
    double area;  // mm²
  } cases[] = {
      {"r100", false, ODB_SYMBOL_KIND::ROUND, PI * 2500 * mil * mil},
      {"r1000", true, ODB_SYMBOL_KIND::ROUND, PI / 4},
      {"s40", false, ODB_SYMBOL_KIND::RECT, 1600 * mil * mil},
      {"rect2000x1000", true, ODB_SYMBOL_KIND::RECT, 2},
      {"rect2000x1000xr250", true, ODB_SYMBOL_KIND::OTHER, 2 - (4 - PI) * 0.0625},
      {"rect2000x1000xr250x13", true, ODB_SYMBOL_KIND::OTHER, 2 - (4 - PI) * 0.0625 / 2},
      {"rect2000x1000xc250", true, ODB_SYMBOL_KIND::OTHER, 2 - 2 * 0.0625},
      {"rect2000x1000xc250x4", true, ODB_SYMBOL_KIND::OTHER, 2 - 0.0625 / 2},
      {"oval2000x1000", true, ODB_SYMBOL_KIND::OVAL, 1 + PI / 4},
      {"oval1000x2000", true, ODB_SYMBOL_KIND::OVAL, 1 + PI / 4},
      {"di2000x1000", true, ODB_SYMBOL_KIND::OTHER, 1},
      {"oct2000x1000x250", true, ODB_SYMBOL_KIND::OTHER, 2 - 2 * 0.0625},
      {"donut_r2000x1000", true, ODB_SYMBOL_KIND::OTHER, PI * (1 - 0.25)},
      {"donut_s2000x1000", true, ODB_SYMBOL_KIND::OTHER, 3},
      {"hex_l2000x1000x500", true, ODB_SYMBOL_KIND::OTHER, 2 - 0.5},
      {"hex_s1000x2000x500", true, ODB_SYMBOL_KIND::OTHER, 2 - 0.5},
      {"tri2000x1000", true, ODB_SYMBOL_KIND::OTHER, 1},
      {"el2000x1000", true, ODB_SYMBOL_KIND::OTHER, PI / 2},
      {"hole1000xpx0x0", true, ODB_SYMBOL_KIND::ROUND, PI / 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ODB_SYMBOL_SHAPE s;
    ASSERT_TRUE(odb_standard_symbol(c.name, c.metric, s));
    EXPECT_EQ(s.kind, c.kind);
    // A primitive is either a circle or a list of points, so an ellipse can only be approximated
    // by a polygon. The tolerance of 0.2 % of the area leaves room for that.
    EXPECT_NEAR(primitive_area(s), c.area, c.area * 2e-3);
  }
}

TEST(OdbSymbols, SpecialAndUnknownNames) {
  ODB_SYMBOL_SHAPE s;
  ASSERT_TRUE(odb_standard_symbol("null0", false, s));
  EXPECT_EQ(s.kind, ODB_SYMBOL_KIND::NONE);
  // A thermal: a ring less its spokes' gaps, each gap cutting the ring once.
  ASSERT_TRUE(odb_standard_symbol("thr2000x1000x45x4x100", true, s));
  // Five clear primitives are the inner disc and the four gaps.
  EXPECT_EQ(std::count_if(s.primitives.begin(), s.primitives.end(), [](auto& p) { return !p.dark; }), 5);
  ASSERT_TRUE(odb_standard_symbol("moire100x100x2x50x2000x0", true, s));
  EXPECT_DOUBLE_EQ(s.width, 2);
  // Besides unknown names, these have sizes that are missing, negative or too large for a double,
  // an inner size above the outer, a spoke count of 0, 99 or 2.5, or something left over at the
  // end.
  for (const char* name :
       {"my_pad", "r", "rx10", "rect10", "r-5", "donut_r10x20", "thr10x5x0x99x1", "r1e400", "thr10x5x0x0x1",
        "donut_rc10x10x6", "rect20x10xr2x13x5", "oblong_ths80x40x0x4x10x10xq", "s_thr40x30x0x2.5x5"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(odb_standard_symbol(name, false, s));
  }
}

// The order matters, because a mirror in the outer placement reverses the inner one's turn, so
// angles can't simply be added. The double loop covers all 36 ordered pairs, including each
// placement within itself.
TEST(OdbPlace, CompositionEqualsApplyingInTurn) {
  const ODB_PLACE places[] = {
      {0, false, 0, 0},  {90, false, 1, 2},  {180, true, -3, 0.5},
      {270, true, 0, 7}, {30, false, 2, -1}, {135, true, 4, 4},
  };
  for (const ODB_PLACE& inner : places)
    for (const ODB_PLACE& outer : places) {
      const ODB_PLACE both = inner.within(outer);
      // These three points don't lie on one line, so two placements that agree on them agree
      // everywhere.
      for (const auto& p : {std::pair{1.0, 0.0}, {0.0, 1.0}, {-2.5, 3.0}}) {
        double x1, y1, x2, y2, x3, y3;
        inner.apply(p.first, p.second, x1, y1);
        outer.apply(x1, y1, x2, y2);
        both.apply(p.first, p.second, x3, y3);
        // Sines and cosines of angles such as 30 and 135 degrees are rounded, so the two routes
        // may differ in the last digits.
        EXPECT_NEAR(x3, x2, 1e-9);
        EXPECT_NEAR(y3, y2, 1e-9);
      }
    }
}

}  // namespace
