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
  void label(const hpgl::LABEL& l) override { labels.push_back(l); }
  bool page_advance() override { return ++pages == 2; }
};

RECORDER run(const std::string& plot, bool hpgl2 = false) {
  RECORDER r;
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

}  // namespace
