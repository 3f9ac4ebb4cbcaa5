// The HPGL interpreter on its own: what it hands the output for the scaling, chord and label state,
// and the commands plain HP-GL reading leaves to the converter.

#include "platform/converter/hpgl_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using hpgl::PLOT_POINT;

struct RECORDER : hpgl::PLOT_OUTPUT {
  std::vector<std::pair<PLOT_POINT, PLOT_POINT>> strokes;
  std::vector<hpgl::PLOT_ARC> arcs;
  std::vector<std::vector<hpgl::OUTLINE>> fills;
  std::vector<hpgl::FILL_PATTERN> patterns;
  std::vector<hpgl::LABEL> labels;
  int pages = 0;
  void pen_changed(int, double) override {}
  void stroke(const PLOT_POINT& a, const PLOT_POINT& b) override { strokes.emplace_back(a, b); }
  void arc(const hpgl::PLOT_ARC& a) override { arcs.push_back(a); }
  void fill(const std::vector<hpgl::OUTLINE>& o, const hpgl::FILL_PATTERN& p) override {
    fills.push_back(o);
    patterns.push_back(p);
  }
  // A stroker that answers with an advance of its own (glyph cells 10 units a character), or none.
  double glyph_advance = 0;
  bool label(const hpgl::LABEL& l, PLOT_POINT& end) override {
    labels.push_back(l);
    if (glyph_advance == 0) return false;
    const double a = l.direction * M_PI / 180, n = glyph_advance * static_cast<double>(l.text.size());
    // Like the stroke engine, the end lies where the origin shifted the text to.
    const double shift = l.origin == 5 ? -n / 2 : 0;
    end = {l.at.x + (n + shift) * std::cos(a) + 7 * std::sin(a), l.at.y + (n + shift) * std::sin(a) - 7 * std::cos(a)};
    return true;
  }
  bool page_advance() override { return ++pages == 2; }
};

RECORDER run(const std::string& plot, bool hpgl2 = false, double glyph_advance = 0) {
  RECORDER r;
  r.glyph_advance = glyph_advance;
  hpgl::PLOT_OPTIONS options;
  options.hpgl2 = hpgl2;
  hpgl::interpret_plot(plot, options, r);
  return r;
}

TEST(HpglPlot, ChordToleranceSetsTheChordsOfFilledCircles) {
  // Angle mode: 30 degrees gives 12 chords; deviation mode: 2 acos((r - d) / r) = 120 degrees at d = r/2.
  struct CASE {
    const char* plot;
    size_t chords;
  } cases[] = {
      {"IN;PA0,0;WG100,0,360,30;", 12},
      {"IN;PA0,0;CT1;WG100,0,360,50;", 3},
      {"IN;PA0,0;WG100,0,360;", 72},
      {"IN;PA0,0;WG100,0,360,0.2;", 72},  // below 0.5 keeps 5 degrees
      {"IN;PA0,0;PM0;CI100,90;PM2;FP;", 4},
      // The tolerance belongs to its command: the next curve without one has 5-degree chords again,
      // in either mode.
      {"IN;PA0,0;PM0;CI100,90;PM2;WG100,0,360;", 72},
      {"IN;PA0,0;CT1;PM0;CI100,50;PM2;WG100,0,360;", 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plot);
    const RECORDER r = run(c.plot);
    ASSERT_FALSE(r.fills.empty());
    ASSERT_EQ(r.fills.back().size(), 1u);
    EXPECT_EQ(r.fills.back()[0].size(), c.chords);
  }
}

TEST(HpglPlot, EdgedPolygonsCloseWithThePenStateTheyWereClosedWith) {
  // An open path: 0,0 to 100,0 to 100,100. Closing with the pen down edges back to the start; a pen
  // raised before PM2 keeps the path open (as plotting programs write open polylines), and FP fills
  // it closed either way.
  struct CASE {
    const char* plot;
    size_t edges;
  } cases[] = {
      {"IN;SP1;PA0,0;PM0;PD100,0,100,100;PM2;EP;", 3},
      {"IN;SP1;PA0,0;PM0;PD100,0,100,100;PU;PM2;EP;", 2},
      {"IN;SP1;PA0,0;PM0;PD100,0,100,100,0,0;PM2;EP;", 3},                // closed already: no fourth edge
      {"IN;SP1;PA0,0;PM0;PD100,0,100,100;PU;PM1;PD200,0;PU;PM2;EP;", 2},  // PM1 closes a sub-polygon alike
      {"IN;SP1;PA0,0;PM0;CI100,90;PM2;EP;", 4},                           // a circle is closed in itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plot);
    const RECORDER r = run(c.plot);
    size_t drawn = 0;
    for (const auto& [a, b] : r.strokes) drawn += !(a == b);
    EXPECT_EQ(drawn, c.edges);
  }
  const RECORDER filled = run("IN;SP1;PA0,0;PM0;PD100,0,100,100;PU;PM2;FP;");
  ASSERT_EQ(filled.fills.size(), 1u);
  EXPECT_EQ(filled.fills[0][0].size(), 3u);
}

TEST(HpglPlot, FillTypeKeepsItsSpacingAndAngle) {
  const RECORDER r = run("IN;FT3,40,370;RA10,10;FT4;RR5,5;FT9,1,1;RA1,1;FT;RA2,2;FT3,0;RA3,3;FT3,-5;RA4,4;");
  ASSERT_EQ(r.patterns.size(), 6u);
  EXPECT_EQ(r.patterns[0].spacing, 40);
  EXPECT_EQ(r.patterns[0].angle, 10);
  EXPECT_EQ(r.patterns[1].type, 4);  // the type alone keeps spacing and angle
  EXPECT_EQ(r.patterns[1].spacing, 40);
  EXPECT_EQ(r.patterns[2].type, 4);  // type 9 is no type: the command changes nothing
  EXPECT_EQ(r.patterns[3].type, 1);
  EXPECT_EQ(r.patterns[3].spacing, 103);  // 1/100 of the P1-P2 width, truncated
  EXPECT_EQ(r.patterns[4].spacing, 103);  // 0 is the default, not one unit
  EXPECT_EQ(r.patterns[5].spacing, 103);  // negative: refused
}

TEST(HpglPlot, EscapeSequencesAndPageAdvance) {
  // Device control before and inside the plot; PG ends the program when the output says so.
  const RECORDER r =
      run("\x1b.Y\x1b.I81;;17:\x1b.N;19:\x1b%-12345X\x1b"
          "E\x1b%1BIN;SP1;PD10,0;PG;PD20,0;PG;PD30,0;");
  EXPECT_EQ(r.strokes.size(), 2u);
  EXPECT_EQ(r.pages, 2);
}

TEST(HpglPlot, LabelPlacementFollowsCharacterPlot) {
  // CP moves by character cells along the label direction (cell 1.013876 wide, 1.56789 high).
  const RECORDER r =
      run("IN;SI0.1,0.2;PA0,0;CP2,1;LBX\x03"
          "DI0,1;CP;LBY\x03");
  ASSERT_EQ(r.labels.size(), 2u);
  const double w = 0.1 * 400 * 1.739736, h = 0.2 * 400;
  EXPECT_NEAR(r.labels[0].at.x, 2 * 1.013876 * w, 1e-6);
  EXPECT_NEAR(r.labels[0].at.y, 1.56789 * h, 1e-6);
  // After the one-character label the point moved one cell; CP without parameters is one line down,
  // turned by the direction of 90 degrees.
  EXPECT_NEAR(r.labels[1].at.x, 3 * 1.013876 * w + 1.56789 * h, 1e-6);
  EXPECT_NEAR(r.labels[1].at.y, 1.56789 * h, 1e-6);
}

TEST(HpglPlot, PlainReadingLeavesHpgl2CommandsToTheConverter) {
  for (const char* plot :
       {"IN;PE;", "IN;MC1;", "IN;LA1,2;", "IN;SC0,1,0,1,3;", "IN;AD1,4;", "IN;PA;PD;XY1;", "IN;SP;CI;", "IN;PA1e5;"}) {
    SCOPED_TRACE(plot);
    EXPECT_THROW(run(plot), hpgl::HPGL_UNSUPPORTED_EXCEPTION);
    if (std::string(plot) != "IN;SP;CI;") {
      EXPECT_NO_THROW(run(plot, true));
    }
  }
  EXPECT_THROW(run("IN;PA" + std::string(81, '1') + ";", true), hpgl::HPGL_UNSUPPORTED_EXCEPTION);
}

// Even-odd over the settled outlines of a fill: whether the point is filled.
bool filled_at(const std::vector<hpgl::OUTLINE>& outlines, double x, double y) {
  bool in = false;
  for (const hpgl::OUTLINE& o : outlines)
    for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++)
      if ((o[i].y > y) != (o[j].y > y) && x < (o[j].x - o[i].x) * (y - o[i].y) / (o[j].y - o[i].y) + o[i].x) in = !in;
  return in;
}

// The area the outlines fill, an outline inside an odd number of others counting as a hole.
double filled_area(const std::vector<hpgl::OUTLINE>& outlines) {
  double total = 0;
  for (size_t k = 0; k < outlines.size(); ++k) {
    const hpgl::OUTLINE& o = outlines[k];
    double a = 0;
    for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++) a += o[j].x * o[i].y - o[i].x * o[j].y;
    int depth = 0;
    for (size_t m = 0; m < outlines.size(); ++m)
      if (m != k && filled_at({outlines[m]}, o[0].x, o[0].y)) ++depth;
    total += (depth % 2 ? -1 : 1) * std::fabs(a) / 2;
  }
  return total;
}

TEST(HpglPlot, FillsFollowTheirFillRuleAcrossSubPolygons) {
  // Two crossing squares, a square in a square turning the same way or the other, a pentagram.
  const std::string crossing =
      "PA1000,1000;PM0;PD3000,1000,3000,3000,1000,3000;PM1;PU2000,2000;PD4000,2000,4000,4000,2000,4000;PM2;";
  const std::string nested_same =
      "PA0,0;PM0;PD3000,0,3000,3000,0,3000;PM1;PU1000,1000;PD2000,1000,2000,2000,1000,2000;PM2;";
  const std::string nested_other =
      "PA0,0;PM0;PD3000,0,3000,3000,0,3000;PM1;PU1000,1000;PD1000,2000,2000,2000,2000,1000;PM2;";
  std::string pentagram = "PA0,1000;PM0;PD";
  for (int k = 1; k <= 5; ++k) {
    const double a = (90 + 144.0 * k) * M_PI / 180;
    pentagram += std::to_string(std::lround(1000 * std::cos(a))) + "," +
                 std::to_string(std::lround(1000 * std::sin(a))) + (k < 5 ? "," : ";");
  }
  pentagram += "PM2;";
  struct CASE {
    std::string plot;
    double area;
    double x, y;  // a point the two rules fill differently
    bool even_odd_fills, nonzero_fills;
  } cases[] = {
      {crossing, 6e6, 2500, 2500, false, true},
      {nested_same, 8e6, 1500, 1500, false, true},
      {nested_other, 8e6, 1500, 1500, false, false},
      {pentagram, 0, 0, 0, false, true},
  };
  for (const CASE& c : cases) {
    for (const bool nonzero : {false, true}) {
      SCOPED_TRACE(c.plot + (nonzero ? "FP1" : "FP0"));
      const RECORDER r = run("IN;SP1;FT1;" + c.plot + (nonzero ? "FP1;" : "FP0;"));
      ASSERT_EQ(r.fills.size(), 1u);
      EXPECT_EQ(filled_at(r.fills[0], c.x, c.y), nonzero ? c.nonzero_fills : c.even_odd_fills);
      if (c.area > 0 && !nonzero) {
        EXPECT_NEAR(filled_area(r.fills[0]), c.area, 1);
      }
    }
  }
  // The crossing squares under FP1 are their union; the pentagram's five points are filled by both
  // rules, its pentagon only by FP1.
  EXPECT_NEAR(filled_area(run("IN;SP1;" + crossing + "FP1;").fills[0]), 7e6, 1);
  const RECORDER even_odd = run("IN;SP1;" + pentagram + "FP;");
  for (int k = 0; k < 5; ++k) {
    const double a = (90 + 72.0 * k) * M_PI / 180;
    EXPECT_TRUE(filled_at(even_odd.fills[0], 700 * std::cos(a), 700 * std::sin(a))) << k;
  }
  // A single simple outline comes through untouched.
  EXPECT_EQ(run("IN;SP1;PA0,0;RA100,50;").fills[0],
            (std::vector<hpgl::OUTLINE>{{{0, 0}, {100, 0}, {100, 50}, {0, 50}}}));
}

TEST(HpglPlot, UnequalScaleFactorsDrawEllipsesAndEndArcsWhereTheUserSpaceDoes) {
  // 100 user units are 4000 plotter units across and 2000 up: a circle of radius 25 is an ellipse
  // of half-axes 1000 and 500 about (2000, 1000).
  const RECORDER circle = run("IN;SP1;IP0,0,4000,2000;SC0,100,0,100;PA50,50;CI25;");
  EXPECT_TRUE(circle.arcs.empty());
  ASSERT_EQ(circle.strokes.size(), 72u);
  for (const auto& [a, b] : circle.strokes)
    EXPECT_NEAR(std::pow((b.x - 2000) / 1000, 2) + std::pow((b.y - 1000) / 500, 2), 1, 1e-9);
  // A quarter turn about (50, 0) from (50, 50) ends at (0, 0): the next draw starts there.
  const RECORDER arc = run("IN;SP1;IP0,0,4000,2000;SC0,100,0,100;PA50,50;PD;AA50,0,90;PD100,0;");
  ASSERT_FALSE(arc.strokes.empty());
  EXPECT_NEAR(arc.strokes.back().first.x, 0, 1e-9);
  EXPECT_NEAR(arc.strokes.back().first.y, 0, 1e-9);
  EXPECT_NEAR(arc.strokes.back().second.x, 4000, 1e-9);
  // Equal factors keep a true arc record.
  EXPECT_EQ(run("IN;SP1;IP0,0,4000,4000;SC0,100,0,100;PA50,50;PD;AA50,0,90;").arcs.size(), 1u);
}

TEST(HpglPlot, ScalingPointsFollowIpIrPsRoAndTheIsotropicPlacement) {
  struct CASE {
    const char* plot;
    bool hpgl2;
    PLOT_POINT from, to;
  } cases[] = {
      // Isotropic: 20 units per user unit; left 0 % and bottom 100 % of the room left over.
      {"IN;IP0,0,4000,2000;SC0,100,0,100,1,0,100;SP1;PA0,0;PD100,100;", false, {0, 0}, {2000, 2000}},
      {"IN;IP0,0,4000,2000;SC0,100,0,100,1,100,0;SP1;PA0,0;PD100,100;", false, {2000, 0}, {4000, 2000}},
      {"IN;IP0,0,4000,2000;SC0,100,0,100,1;SP1;PA0,0;PD100,100;", false, {1000, 0}, {3000, 2000}},
      // IR: percentages of the plot limits (10365 by 7962 after IN).
      {"IN;IR20,50,60,100;SC0,10,0,10;SP1;PA0,0;PD10,10;", false, {2073, 3981}, {6219, 7962}},
      // IP without parameters after RO 90 takes the limits as the turned system sees them.
      {"IN;RO90;IP;SC0,10,0,10;SP1;PA0,0;PD10,10;", false, {0, 0}, {-10365, 7962}},
      // PS: new plot limits, P1 and P2 on them.
      {"IN;PS4000,3000;SC0,100,0,100;SP1;PA0,0;PD100,100;", true, {0, 0}, {4000, 3000}},
      {"IN;PS4000,3000;IR50,50;SC0,100,0,100;SP1;PA0,0;PD100,100;", true, {2000, 1500}, {6000, 4500}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.plot);
    const RECORDER r = run(c.plot, c.hpgl2);
    ASSERT_EQ(r.strokes.size(), 1u);
    EXPECT_NEAR(r.strokes[0].first.x, c.from.x, 1e-6);
    EXPECT_NEAR(r.strokes[0].first.y, c.from.y, 1e-6);
    EXPECT_NEAR(r.strokes[0].second.x, c.to.x, 1e-6);
    EXPECT_NEAR(r.strokes[0].second.y, c.to.y, 1e-6);
  }
}

TEST(HpglPlot, FillTypeSpacingIsInUserUnitsAndShadingsFillSolid) {
  // 10 user units are 4000 plotter units: a spacing of 1 is 400.
  const RECORDER r = run("IN;IP0,0,4000,4000;SC0,10,0,10;FT3,1,0;RA10,10;FT10,50;RA5,5;FT11,2;RA2,2;");
  ASSERT_EQ(r.patterns.size(), 3u);
  EXPECT_DOUBLE_EQ(r.patterns[0].spacing, 400);
  EXPECT_EQ(r.patterns[1].type, 10);
  EXPECT_FALSE(r.patterns[1].hatched());
  EXPECT_EQ(r.patterns[2].type, 11);
}

TEST(HpglPlot, CurvesAndTicksAreDrawn) {
  // A cubic Bezier by chords to its end; AT through (50, 50) to (100, 0) is the upper half circle
  // about (50, 0), clockwise; ticks of TL's percentages of P2 - P1 (7962 high, 10365 wide).
  const RECORDER bezier = run("IN;SP1;PA0,0;PD;BZ0,100,100,100,100,0;", true);
  ASSERT_EQ(bezier.strokes.size(), 33u);  // the dot of PD without coordinates, then the chords
  EXPECT_EQ(bezier.strokes.back().second, (PLOT_POINT{100, 0}));
  EXPECT_NEAR(bezier.strokes[16].second.y, 75, 1e-9);  // the curve's top at t = 1/2
  const RECORDER relative = run("IN;SP1;PA10,10;PD;BR0,100,100,100,100,0;", true);
  EXPECT_EQ(relative.strokes.back().second, (PLOT_POINT{110, 10}));
  const RECORDER three = run("IN;SP1;PA0,0;PD;AT50,50,100,0;PD100,100;", true);
  ASSERT_EQ(three.arcs.size(), 1u);
  EXPECT_NEAR(three.arcs[0].centre.x, 50, 1e-9);
  EXPECT_NEAR(three.arcs[0].sweep_degrees, -180, 1e-9);
  EXPECT_EQ(three.strokes.back().first, (PLOT_POINT{100, 0}));
  const RECORDER ticks = run("IN;SP1;PA500,500;TL1,2;XT;YT;", true);
  ASSERT_EQ(ticks.strokes.size(), 2u);
  EXPECT_NEAR(ticks.strokes[0].first.y, 500 - 2 * 79.62, 1e-9);
  EXPECT_NEAR(ticks.strokes[0].second.y, 500 + 79.62, 1e-9);
  EXPECT_NEAR(ticks.strokes[1].first.x, 500 - 2 * 103.65, 1e-9);
  EXPECT_NEAR(ticks.strokes[1].second.x, 500 + 103.65, 1e-9);
}

TEST(HpglPlot, LabelsBreakAtCarriageReturnAndLineFeedAndLeaveThePenAtTheirEnd) {
  // Lines are 1.56789 character heights apart (3.75 mm = 150 units after IN).
  const double line = 1.56789 * 150;
  const RECORDER r = run("IN;PA0,0;LBAB\r\n\x03LBC\x03LBD\rE\x03", false, 10);
  ASSERT_EQ(r.labels.size(), 4u);
  EXPECT_EQ(r.labels[0].text, "AB");
  EXPECT_EQ(r.labels[1].text, "C");
  EXPECT_NEAR(r.labels[1].at.x, 0, 1e-9);
  EXPECT_NEAR(r.labels[1].at.y, -line, 1e-9);
  // The pen ends where the stroker's glyphs end; CR goes back to where the label began.
  EXPECT_NEAR(r.labels[2].at.x, 10, 1e-9);
  EXPECT_NEAR(r.labels[3].at.x, 10, 1e-9);
  EXPECT_NEAR(r.labels[3].at.y, -line, 1e-9);
  // A centred label leaves the pen at the end of its text as drawn, on the line it was given.
  const RECORDER centred = run("IN;PA0,0;LO5;LBABCD\x03LBE\x03", false, 10);
  ASSERT_EQ(centred.labels.size(), 2u);
  EXPECT_NEAR(centred.labels[1].at.x, 20, 1e-9);
  EXPECT_NEAR(centred.labels[1].at.y, 0, 1e-9);
  // Long labels are kept whole.
  const std::string text(400, 'x');
  EXPECT_EQ(run("IN;LB" + text + "\x03").labels[0].text, text);
}

}  // namespace
