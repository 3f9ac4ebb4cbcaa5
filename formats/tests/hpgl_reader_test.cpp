// The HPGL reader through the import road: pens and their D codes, zero-length draws, fills with
// their spacing, labels, the hand-over to the converter, and files that fail leaving the job as it
// was.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "formats/hpgl_reader.h"
#include "formats/import_commands.h"
#include "formats/tests/gerber_test_support.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/stroke_text.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"

namespace {

struct ELEMENTS {
  std::vector<TRACE_REC> traces;
  std::vector<PAD_REC> pads;
  std::vector<ARC_REC> arcs;
  std::vector<int32_t> trace_dcodes, pad_dcodes;
};

ELEMENTS job_elements() {
  ELEMENTS e;
  for (int l = 1; l <= MAX_LAYER; ++l)
    for (const SUBLAYER* sub = element_dbs[0].layers[l].first; sub; sub = sub->next)
      for (const EL_BUCKET* b = sub->first; b; b = b->next)
        for (const EL_REC* r = b->first; r; r = r->next) {
          const int32_t dcode = aperture_at(b->aperture).dcode;
          if (b->type == EL_TRACE) {
            e.traces.push_back(*static_cast<const TRACE_REC*>(r));
            e.trace_dcodes.push_back(dcode);
          } else if (b->type == EL_PAD) {
            e.pads.push_back(*static_cast<const PAD_REC*>(r));
            e.pad_dcodes.push_back(dcode);
          } else if (b->type == EL_ARC) {
            e.arcs.push_back(*static_cast<const ARC_REC*>(r));
          }
        }
  return e;
}

class HpglReaderTest : public GerberTest {
 protected:
  void SetUp() override {
    set_unit_globals(UNIT_MM);
    platform::headless_ui().reset();
    // The cases count pens from D10 and only define the pens' apertures.
    hpgl_import_options.flags = HPGL_DEFINE_PEN_APERTURES;
    hpgl_import_options.first_dcode = 10;
  }
  void TearDown() override {
    import_kind = IMPORT_GERBER;
    hpgl_import_options = HPGL_IMPORT_OPTIONS();
    GerberTest::TearDown();
  }

  bool import_plot(const std::string& text, const std::string& name = "plot.hpgl") {
    const std::string path = folder_ / name;
    write_test_file(path, text);
    import_kind = IMPORT_HPGL;
    last_error_number = 0;
    return import_file_by_name(path.c_str());
  }
};

constexpr int32_t UNITS_PER_PLOTTER_UNIT = 2500;  // metric job: 100000 per mm, 40 plotter units per mm

TEST_F(HpglReaderTest, PenDrawsTracesWithItsOwnRoundAperture) {
  ASSERT_TRUE(import_plot("IN;SP1;PU0,0;PD400,0;SP3;PW0.5,3;PU0,100;PD0,500;"));
  const ELEMENTS e = job_elements();
  ASSERT_EQ(e.traces.size(), 2u);
  // Pen 1: a trace 10 mm long with D10, a round aperture of the default 0.3 mm.
  const auto first = std::find(e.trace_dcodes.begin(), e.trace_dcodes.end(), 10) - e.trace_dcodes.begin();
  ASSERT_LT(first, 2);
  EXPECT_EQ(e.traces[first].x2 - e.traces[first].x1, 400 * UNITS_PER_PLOTTER_UNIT);
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_ROUND);
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 30000);
  // Pen 3 draws with first D code + 2, at its PW width.
  ASSERT_NE(aperture_by_dcode(12), nullptr);
  EXPECT_EQ(aperture_by_dcode(12)->shape.first_size, 50000);
}

TEST_F(HpglReaderTest, PenWidthsOutsideTheRangeKeepThePreviousWidth) {
  ASSERT_TRUE(import_plot("IN;SP1;PW0.6,1;PW7,1;PA0,0;PD100,0;SP2;PW0.05,2;PD200,0;"));
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 60000);
  EXPECT_EQ(aperture_by_dcode(11)->shape.first_size, 30000);
}

TEST_F(HpglReaderTest, AWidthChangeKeepsTheWidthOfWhatThePenDrewBefore) {
  // Each draw keeps the width its pen had when it was drawn, for strokes and edged outlines alike.
  ASSERT_TRUE(import_plot("IN;SP1;PA0,0;PD1000,0;PU;PW2;PA0,1000;PD1000,1000;PU;PW0.5;PA0,2000;EA1000,3000;"));
  std::map<int32_t, int32_t> width_at_y;
  for (int l = 1; l <= MAX_LAYER; ++l)
    for (const SUBLAYER* sub = element_dbs[0].layers[l].first; sub; sub = sub->next)
      for (const EL_BUCKET* b = sub->first; b; b = b->next)
        for (const EL_REC* r = b->first; r; r = r->next)
          if (b->type == EL_TRACE) {
            const auto* t = static_cast<const TRACE_REC*>(r);
            if (t->y1 == t->y2) width_at_y[t->y1 / UNITS_PER_PLOTTER_UNIT] = aperture_at(b->aperture).shape.first_size;
          }
  EXPECT_EQ(width_at_y[0], 30000);
  EXPECT_EQ(width_at_y[1000], 200000);
  EXPECT_EQ(width_at_y[2000], 50000);
  EXPECT_EQ(width_at_y[3000], 50000);
}

TEST_F(HpglReaderTest, ZeroLengthDrawIsAPadOnlyWithTheMakePadsOption) {
  for (const bool make_pads : {true, false}) {
    SCOPED_TRACE(make_pads);
    hpgl_import_options.flags = make_pads ? (HPGL_DEFINE_PEN_APERTURES | HPGL_MAKE_PADS) : HPGL_DEFINE_PEN_APERTURES;
    ASSERT_TRUE(import_plot("IN;SP1;PU100,200;PD;PU;PA300,0;PD300,0;PU;PD300,100;"));
    const ELEMENTS e = job_elements();
    EXPECT_EQ(e.pads.size(), make_pads ? 2u : 0u);
    EXPECT_EQ(e.traces.size(), 1u);
    if (make_pads) {
      EXPECT_EQ(e.pads.back().x + e.pads.front().x, 400 * UNITS_PER_PLOTTER_UNIT);
    }
    clear_database(true, false);
  }
}

TEST_F(HpglReaderTest, ArcsAndCirclesBecomeArcRecords) {
  ASSERT_TRUE(import_plot("IN;SP1;PA1000,0;PD;AA0,0,90;PU;PA0,0;CI200;"));
  const ELEMENTS e = job_elements();
  ASSERT_EQ(e.arcs.size(), 2u);
  std::vector<int32_t> radii{e.arcs[0].arc.radius, e.arcs[1].arc.radius};
  std::sort(radii.begin(), radii.end());
  EXPECT_EQ(radii, (std::vector<int32_t>{200 * UNITS_PER_PLOTTER_UNIT, 1000 * UNITS_PER_PLOTTER_UNIT}));
}

TEST_F(HpglReaderTest, ScalingRotationAndIsotropyPlaceThePoints) {
  struct CASE {
    const char* plot;
    int32_t x1, y1, x2, y2;  // plotter units
  } cases[] = {
      {"IN;IP0,0,1000,2000;SC0,10,0,10;SP1;PA0,0;PD10,10;", 0, 0, 1000, 2000},
      // Isotropic: the smaller factor, the picture centred in the P1-P2 frame.
      {"IN;IP0,0,1000,2000;SC0,10,0,10,1;SP1;PA0,0;PD10,10;", 0, 500, 1000, 1500},
      {"IN;RO90;SP1;PA100,0;PD200,0;", 0, 100, 0, 200},
      {"IN;SP1;PA100,100;PR;PD50,-20;", 100, 100, 150, 80},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.plot);
    ASSERT_TRUE(import_plot(c.plot));
    const ELEMENTS e = job_elements();
    ASSERT_EQ(e.traces.size(), 1u);
    const TRACE_REC& t = e.traces[0];
    std::vector<int32_t> got{t.x1, t.y1, t.x2, t.y2}, want{c.x1, c.y1, c.x2, c.y2};
    for (int32_t& v : want) v *= UNITS_PER_PLOTTER_UNIT;
    // Either direction of the trace is the same trace.
    if (got != want) std::swap(got[0], got[2]), std::swap(got[1], got[3]);
    EXPECT_EQ(got, want);
    clear_database(true, false);
  }
}

TEST_F(HpglReaderTest, FillsStrokeAtTheirSpacingAndAZeroSpacingIsTheDefault) {
  // A 1000 x 1000 square: hatched at 100 gives about 10 strokes; a spacing of 0 is 1/100 of the
  // P1-P2 width (103 plotter units after IN), not one stroke per plotter unit.
  struct CASE {
    const char* fill;
    size_t low, high;
  } cases[] = {
      {"FT3,100,0;", 9, 11},
      {"FT3,0,0;", 9, 11},
      {"FT4,100,0;", 18, 22},
      {"FT3,100,45;", 13, 15},  // the diagonal pass: 1414 / 100
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.fill);
    ASSERT_TRUE(import_plot(std::string("IN;SP1;") + c.fill + "PA0,0;RA1000,1000;"));
    const ELEMENTS e = job_elements();
    EXPECT_GE(e.traces.size(), c.low);
    EXPECT_LE(e.traces.size(), c.high);
    clear_database(true, false);
  }
  // Solid: strokes a pen width less a mil apart; the ignore-fills option leaves nothing.
  ASSERT_TRUE(import_plot("IN;SP1;PA0,0;FT1;RA1000,1000;"));
  const size_t solid = job_elements().traces.size();
  EXPECT_NEAR(static_cast<double>(solid), 1000 * 2500.0 / (30000 - 2540), 2.0);
  clear_database(true, false);
  hpgl_import_options.flags |= HPGL_IGNORE_FILLS;
  ASSERT_TRUE(import_plot("IN;SP1;PA0,0;RA1000,1000;PD100,0;"));
  EXPECT_EQ(job_elements().traces.size(), 1u);
}

TEST_F(HpglReaderTest, PolygonBufferFillsEvenOddAndEdgesItsOutlines) {
  // A square with a square hole: no fill stroke crosses the hole.
  ASSERT_TRUE(import_plot(
      "IN;SP1;FT3,50,0;PA0,0;PM0;PD1000,0,1000,1000,0,1000,0,0;PM1;PU300,300;PD700,300,700,700,300,700,300,300;"
      "PM2;FP;EP;"));
  const ELEMENTS e = job_elements();
  size_t edges = 0;
  for (const TRACE_REC& t : e.traces) {
    const int32_t y = t.y1 / UNITS_PER_PLOTTER_UNIT;
    if (t.y1 != t.y2) {
      ++edges;
      continue;
    }
    if (y > 300 && y < 700) {
      const int32_t lo = std::min(t.x1, t.x2) / UNITS_PER_PLOTTER_UNIT,
                    hi = std::max(t.x1, t.x2) / UNITS_PER_PLOTTER_UNIT;
      EXPECT_TRUE(hi <= 300 || lo >= 700) << lo << ".." << hi << " at " << y;
    }
  }
  EXPECT_EQ(edges, 4u);  // the vertical edges of both outlines
}

TEST_F(HpglReaderTest, LabelsCarryTheirTextPlaceSizeDirectionAndOrigin) {
  ASSERT_TRUE(import_plot("IN;SP1;PA400,800;SI0.5,1;DI0,1;LO5;LBHELLO\x03;DT*;PA0,0;LBA;B*DT;LBLAST\x03"));
  ASSERT_EQ(hpgl_labels.size(), 3u);
  const HPGL_LABEL& l = hpgl_labels[0];
  EXPECT_EQ(l.text, "HELLO");
  EXPECT_EQ(l.at, lPOINT(400 * UNITS_PER_PLOTTER_UNIT, 800 * UNITS_PER_PLOTTER_UNIT));
  EXPECT_EQ(l.height, 1000000);                     // 1 cm
  EXPECT_NEAR(l.width, 0.5 * 1.739736 * 1e6, 1.0);  // the character cell of a 0.5 cm width
  EXPECT_DOUBLE_EQ(l.direction, 90);
  EXPECT_EQ(l.origin, 5);
  EXPECT_EQ(l.dcode, 10);
  // The terminator set by DT ends the next label; DT without a character brings back ETX.
  EXPECT_EQ(hpgl_labels[1].text, "A;B");
  EXPECT_EQ(hpgl_labels[2].text, "LAST");
}

// A stroke with its ends in a fixed order, so that stroke sets compare whatever way a trace runs.
POINT_PAIR ordered(POINT_PAIR p) {
  if (std::pair(p.x2, p.y2) < std::pair(p.x1, p.y1)) p = {p.x2, p.y2, p.x1, p.y1};
  return p;
}

std::vector<POINT_PAIR> sorted_strokes(std::vector<POINT_PAIR> v) {
  for (POINT_PAIR& p : v) p = ordered(p);
  std::sort(v.begin(), v.end(), [](const POINT_PAIR& a, const POINT_PAIR& b) {
    return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
  });
  return v;
}

// The job's traces and pads (as strokes of equal ends).
std::vector<POINT_PAIR> job_strokes() {
  const ELEMENTS e = job_elements();
  std::vector<POINT_PAIR> v;
  for (const TRACE_REC& t : e.traces) v.push_back({t.x1, t.y1, t.x2, t.y2});
  for (const PAD_REC& p : e.pads) v.push_back({p.x, p.y, p.x, p.y});
  return sorted_strokes(v);
}

// What the stroke engine draws for a label state of its own.
std::vector<POINT_PAIR> engine_strokes(LABEL_STATE state) {
  std::vector<POINT_PAIR> v;
  const STROKE_TARGET saved = stroke_target;
  stroke_target.collector = &v;
  EXPECT_TRUE(stroke_label(state));
  stroke_target = saved;
  return sorted_strokes(v);
}

TEST_F(HpglReaderTest, LabelsAreStrokedWhereTheStrokeEngineCellsPlaceThem) {
  // The plot's label state, worked out here from the commands: character cells in database units
  // (SI in cm, SR in percent of P2 - P1, widths times 1.739736), directions from run and rise.
  constexpr double CM = 1e6, WIDTH_SCALE = 1.739736;
  constexpr double P1P2_WIDTH = 10000 * UNITS_PER_PLOTTER_UNIT, P1P2_HEIGHT = 7000 * UNITS_PER_PLOTTER_UNIT;
  struct CASE {
    const char* commands;
    double width, height, angle;
    int origin;
  } cases[] = {
      {"SI0.4,0.6;", 0.4 * CM * WIDTH_SCALE, 0.6 * CM, 0, 1},
      {"SI0.4,0.6;LO3;", 0.4 * CM * WIDTH_SCALE, 0.6 * CM, 0, 3},
      {"SI0.4,0.6;LO5;DI0,1;", 0.4 * CM * WIDTH_SCALE, 0.6 * CM, 90, 5},
      {"SI0.4,0.6;LO9;DI-1,-1;", 0.4 * CM * WIDTH_SCALE, 0.6 * CM, -135, 9},
      {"SI0.4,0.6;LO11;", 0.4 * CM * WIDTH_SCALE, 0.6 * CM, 0, 11},
      {"SI0.4,0.6;LO16;", 0.4 * CM * WIDTH_SCALE, 0.6 * CM, 0, 16},
      {"SI0.4,0.6;LO19;DI3,4;", 0.4 * CM * WIDTH_SCALE, 0.6 * CM, std::atan2(4, 3) * 180 / M_PI, 19},
      // DR scales run and rise by P2 - P1: 10000 by 7000 plotter units.
      {"IP0,0,10000,7000;SI0.4,0.6;DR0.7,1;", 0.4 * CM * WIDTH_SCALE, 0.6 * CM, 45, 1},
      {"IP0,0,10000,7000;SR2,3;", 0.02 * P1P2_WIDTH * WIDTH_SCALE, 0.03 * P1P2_HEIGHT, 0, 1},
      {"IP0,0,10000,7000;SR2,3;LO4;DR1,0;", 0.02 * P1P2_WIDTH * WIDTH_SCALE, 0.03 * P1P2_HEIGHT, 0, 4},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.commands);
    ASSERT_TRUE(import_plot(std::string("IN;SP1;PA400,800;") + c.commands + "LBAg1\rZ\x03"));
    const std::vector<POINT_PAIR> ours = job_strokes();
    LABEL_STATE expected;
    expected.width = c.width;
    expected.height = c.height;
    expected.angle = c.angle;
    expected.text = "Ag1\rZ";
    expected.position = {400.0 * UNITS_PER_PLOTTER_UNIT, 800.0 * UNITS_PER_PLOTTER_UNIT};
    expected.label_origin = c.origin;
    const std::vector<POINT_PAIR> engine = engine_strokes(expected);
    ASSERT_GT(engine.size(), 10u);
    ASSERT_EQ(ours.size(), engine.size());
    // The reader's cell sizes are the plot's doubles rounded once: a unit either way.
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_NEAR(ours[i].x1, engine[i].x1, 2);
      EXPECT_NEAR(ours[i].y1, engine[i].y1, 2);
      EXPECT_NEAR(ours[i].x2, engine[i].x2, 2);
      EXPECT_NEAR(ours[i].y2, engine[i].y2, 2);
    }
    clear_database(true, false);
  }
}

// Where the stroke engine leaves the pen after a one-line text at the origin (database units).
double glyph_end(const std::string& text, double width, double height) {
  LABEL_STATE state;
  state.width = width;
  state.height = height;
  state.font = current_text_font();
  state.text = text;
  std::vector<POINT_PAIR> unused;
  const STROKE_TARGET saved = stroke_target;
  stroke_target.collector = &unused;
  EXPECT_TRUE(stroke_label(state));
  stroke_target = saved;
  return state.position.x;
}

TEST_F(HpglReaderTest, LabelsFollowTheCharacterPlotAndTheirOwnEnd) {
  // A label leaves the current point where its last glyph ends; CP moves by whole cells (1.013876
  // widths with the default extra space), lines of 1.56789 heights downwards for -1. CR goes back to
  // where the label began, LF a line down.
  ASSERT_TRUE(import_plot(
      "IN;SP1;PA0,0;SI0.5,1;LBAB\x03;CP2,0;LBC\x03;CP;LBD\x03;PU;CP-1,0;PD;CP1,0;PU;PA0,0;LBEF\r\nG\x03LBH\x03"));
  ASSERT_EQ(hpgl_labels.size(), 6u);
  const double width = 0.5 * 1.739736 * 1e6, cell = width * 1.013876, line = 1e6 * 1.56789;
  const double ab = glyph_end("AB", width, 1e6), c = glyph_end("C", width, 1e6), g = glyph_end("G", width, 1e6);
  ASSERT_GT(ab, 0);
  EXPECT_NEAR(hpgl_labels[1].at.x, ab + 2 * cell, 2);
  EXPECT_EQ(hpgl_labels[1].at.y, 0);
  // CP without parameters: one line down, x kept.
  EXPECT_NEAR(hpgl_labels[2].at.x, ab + 2 * cell + c, 2);
  EXPECT_NEAR(hpgl_labels[2].at.y, -line, 1);
  // CP with the pen down draws the move.
  const ELEMENTS e = job_elements();
  EXPECT_TRUE(std::any_of(e.traces.begin(), e.traces.end(), [&](const TRACE_REC& t) {
    return std::abs(t.y1 + line) < 2 && std::abs(t.y2 + line) < 2 && std::abs(std::abs(t.x2 - t.x1) - cell) < 2;
  }));
  // After CR LF the next line starts under the first; the next label follows its last glyph.
  EXPECT_EQ(hpgl_labels[4].text, "G");
  EXPECT_NEAR(hpgl_labels[4].at.x, 0, 1);
  EXPECT_NEAR(hpgl_labels[4].at.y, -line, 1);
  EXPECT_NEAR(hpgl_labels[5].at.x, g, 2);
  EXPECT_NEAR(hpgl_labels[5].at.y, -line, 1);
}

TEST_F(HpglReaderTest, LabelStrokesDrawWithThePenTheTextDcodeOrAnAutoSelectedRound) {
  struct CASE {
    uint8_t flags;
    int32_t text_dcode;
    int32_t dcode;
    int32_t diameter;  // of the stroke aperture
  } cases[] = {
      {HPGL_DEFINE_PEN_APERTURES, 0, 11, 30000},                              // pen 2 at its 0.3 mm
      {HPGL_DEFINE_PEN_APERTURES | HPGL_AUTO_TEXT_DCODE, 0, 10 + 99, 71430},  // 1 cm / 14 to 10 units
      {HPGL_DEFINE_PEN_APERTURES | HPGL_AUTO_TEXT_DCODE, 500, 500, 71430},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.dcode);
    hpgl_import_options.flags = c.flags;
    hpgl_import_options.text_dcode = c.text_dcode;
    ASSERT_TRUE(import_plot("IN;SP2;PA0,0;SI0.5,1;LBH\x03"));
    const ELEMENTS e = job_elements();
    ASSERT_FALSE(e.trace_dcodes.empty());
    for (int32_t d : e.trace_dcodes) EXPECT_EQ(d, c.dcode);
    const APERTURE* a = aperture_by_dcode(c.dcode);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shape.type, SHAPE_ROUND);
    EXPECT_EQ(a->shape.first_size, c.diameter);
    clear_database(true, false);
  }
  // The text D code of the options without Auto-Select is taken as it is.
  ASSERT_TRUE(import_plot("IN;SP1;PA0,0;PD100,0;PU;"));
  hpgl_import_options.flags = HPGL_DEFINE_PEN_APERTURES;
  hpgl_import_options.text_dcode = 10;
  ASSERT_TRUE(import_plot("IN;SP2;PA0,0;SI0.5,1;LBH\x03"));
  for (int32_t d : job_elements().trace_dcodes) EXPECT_EQ(d, 10);
}

TEST_F(HpglReaderTest, LabelsThroughTheConverterDrawAsWhenReadDirectly) {
  const std::string label = "PA400,800;SI0.4,0.6;DI1,1;LO6;LBHi:1\x03";
  ASSERT_TRUE(import_plot("IN;SP1;" + label, "plain.hpgl"));
  const std::vector<POINT_PAIR> plain = job_strokes();
  clear_database(true, false);
  // LA sends the file to the converter, which draws the same label strokes with the pen.
  ASSERT_TRUE(import_plot("IN;SP1;LA1,4;" + label, "converted.hpgl"));
  const std::vector<POINT_PAIR> converted = job_strokes();
  ASSERT_GE(plain.size(), 8u);
  ASSERT_EQ(converted.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_NEAR(converted[i].x1, plain[i].x1, 2);
    EXPECT_NEAR(converted[i].y1, plain[i].y1, 2);
    EXPECT_NEAR(converted[i].x2, plain[i].x2, 2);
    EXPECT_NEAR(converted[i].y2, plain[i].y2, 2);
  }
}

TEST_F(HpglReaderTest, LabelsBeyondTheCoordinateRangeFailTheRead) {
  // A huge character size would put strokes outside the database: a numbered error, nothing staged.
  EXPECT_FALSE(import_plot("IN;SP1;PA0,0;PD100,0;SI99999,99999;LBWIDE\x03"));
  EXPECT_EQ(last_error_number, 45);
  EXPECT_TRUE(job_elements().traces.empty());
}

TEST_F(HpglReaderTest, UnsupportedCommandHandsTheWholeFileToTheConverter) {
  // The trace before the encoded polyline is read once, by the converter, not twice. The encoded
  // zero-length draw is a pad only with the make-pads option, as in a plot read directly.
  for (const bool make_pads : {true, false}) {
    SCOPED_TRACE(make_pads);
    hpgl_import_options.flags = make_pads ? (HPGL_DEFINE_PEN_APERTURES | HPGL_MAKE_PADS) : HPGL_DEFINE_PEN_APERTURES;
    ASSERT_TRUE(import_plot("IN;SP1;PA0,0;PD400,0;PU;PE<=\xbf\xbf\xbf\xbf;PS5000;PD;", "encoded.hpgl"));
    const ELEMENTS e = job_elements();
    EXPECT_EQ(e.traces.size(), 1u);
    EXPECT_EQ(e.pads.size(), make_pads ? 2u : 0u);
    if (!make_pads) break;
    clear_database(true, false);
  }
  // The layer is named after the plot, not after the converter's temporary file.
  EXPECT_TRUE(layer_attrs[1].name.ends_with("/encoded.hpgl")) << layer_attrs[1].name;
  EXPECT_EQ(last_error_number, 0);
}

// Every failing file leaves the job as it was: the layer that held data keeps it alone, no D code
// stays behind, and the error is numbered.
TEST_F(HpglReaderTest, FailingFilesLeaveTheJobAsItWas) {
  struct CASE {
    const char* name;
    std::string plot;
    const char* text;  // in the message
  } cases[] = {
      {"bad polygon mode", "IN;SP2;PA0,0;PD100,0;FT3,10;RA500,500;PM7;", "Error in line 1 col"},
      {"coordinate out of range", "IN;SP2;PA0,0;PD100,0;PA900000000,0;", "Largest possible coordinate="},
      {"stray parameter", "IN;SP2;PD100,0;\n;12,13;", "Error in line 2 col"},
      {"random bytes", std::string("\x01\x9a\xff\x10QZ7\x02\x88", 9), "Error 45"},
      {"unsupported then unreadable", "IN;SP2;PD100,0;PE;\n;1;", "Error in line 2"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(import_plot("IN;SP1;PA0,0;PD50,0;", "first.hpgl"));
    const std::string before = dump_job();
    platform::headless_ui().reset();
    EXPECT_FALSE(import_plot(c.plot, "second.hpgl"));
    EXPECT_GT(last_error_number, 0);
    ASSERT_FALSE(platform::headless_ui().boxes().empty());
    EXPECT_NE(platform::headless_ui().boxes().back().text.find(c.text), std::string::npos)
        << platform::headless_ui().boxes().back().text;
    EXPECT_EQ(dump_job(), before);
    EXPECT_EQ(aperture_by_dcode(11), nullptr);
    clear_database(true, false);
  }
}

TEST_F(HpglReaderTest, AMissingFontFileSkipsTheLabelsWithOneWarning) {
  // The lines come in, directly and through the converter (LA), labels and symbols are skipped, and
  // one warning names the font file.
  TEST_FOLDER no_fonts;
  set_font_folder(no_fonts.path());
  for (const char* plot : {"IN;SP1;PA0,0;PD400,0;PU;LBHELLO\x03SM*;PA100,100;PD200,100;",
                           "IN;LA1,4;SP1;PA0,0;PD400,0;PU;LBHELLO\x03SM*;PA100,100;PD200,100;"}) {
    SCOPED_TRACE(plot);
    platform::headless_ui().reset();
    ASSERT_TRUE(import_plot(plot));
    EXPECT_EQ(job_elements().traces.size(), 2u);
    EXPECT_EQ(last_error_number, 0);
    std::vector<std::string> texts;
    for (const auto& box : platform::headless_ui().boxes()) texts.push_back(box.text);
    ASSERT_EQ(texts.size(), 1u);
    const std::string font = std::string(font_table[current_text_font()].stem) + ".fnt";
    EXPECT_NE(texts[0].find("'" + font + "'"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("plot.hpgl"), std::string::npos) << texts[0];
    clear_database(true, false);
  }
  set_font_folder("");
}

// The job's traces as strokes in plotter units, sorted.
std::vector<std::array<double, 4>> plotter_traces() {
  std::vector<std::array<double, 4>> v;
  for (const TRACE_REC& t : job_elements().traces) {
    std::array<double, 4> a{t.x1 / 2500.0, t.y1 / 2500.0, t.x2 / 2500.0, t.y2 / 2500.0};
    if (std::pair(a[2], a[3]) < std::pair(a[0], a[1])) a = {a[2], a[3], a[0], a[1]};
    v.push_back(a);
  }
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(HpglReaderTest, BothRoadsFillByTheFillRuleAndScaleAlike) {
  // The crossing squares hatched, read directly and through the converter (LA sends it there): each
  // hatch line spans exactly what the fill rule fills at its height.
  const std::string crossing =
      "SP1;FT3,70,0;PA1000,1000;PM0;PD3000,1000,3000,3000,1000,3000;PM1;PU2000,2000;PD4000,2000,4000,4000,2000,4000;"
      "PM2;";
  using SPANS = std::vector<std::pair<double, double>>;
  for (const bool nonzero : {false, true}) {
    const auto spans_at = [&](double y) -> SPANS {
      if (y < 2000) return {{1000, 3000}};
      if (y > 3000) return {{2000, 4000}};
      return nonzero ? SPANS{{1000, 4000}} : SPANS{{1000, 2000}, {3000, 4000}};
    };
    for (const bool converted : {false, true}) {
      SCOPED_TRACE(str_printf("FP%d%s", nonzero ? 1 : 0, converted ? " through the converter" : ""));
      ASSERT_TRUE(
          import_plot(std::string("IN;") + (converted ? "LA1,4;" : "") + crossing + (nonzero ? "FP1;" : "FP0;")));
      size_t lines = 0;
      for (const auto& t : plotter_traces()) {
        // Lines along the squares' own edges may go either way.
        if (t[1] != t[3] || std::fmod(t[1], 1000) == 0) continue;
        ++lines;
        const SPANS spans = spans_at(t[1]);
        EXPECT_TRUE(std::any_of(
            spans.begin(), spans.end(),
            [&](const auto& s) { return std::fabs(t[0] - s.first) < 0.01 && std::fabs(t[2] - s.second) < 0.01; }))
            << t[0] << ".." << t[2] << " at " << t[1];
      }
      EXPECT_GT(lines, 40u);
      clear_database(true, false);
    }
  }
  // FT's spacing in user units: 1 of 10 across 4000 plotter units is 400 (not 4,000 lines one unit apart).
  for (const bool converted : {false, true}) {
    SCOPED_TRACE(converted);
    ASSERT_TRUE(import_plot(std::string("IN;") + (converted ? "LA1,4;" : "") +
                            "SP1;IP0,0,4000,4000;SC0,10,0,10;FT3,1,0;PA0,0.5;RA10,4.5;"));
    std::vector<double> heights;
    for (const auto& t : plotter_traces())
      if (t[1] == t[3] && t[0] != t[2]) heights.push_back(t[1]);
    std::sort(heights.begin(), heights.end());
    ASSERT_GE(heights.size(), 4u);
    ASSERT_LE(heights.size(), 5u);
    for (size_t i = 1; i < heights.size(); ++i) EXPECT_NEAR(heights[i] - heights[i - 1], 400, 0.01);
    clear_database(true, false);
  }
}

TEST_F(HpglReaderTest, UnequalScalingDrawsEllipsesInBothRoads) {
  for (const bool converted : {false, true}) {
    SCOPED_TRACE(converted);
    ASSERT_TRUE(import_plot(std::string("IN;") + (converted ? "LA1,4;" : "") +
                            "SP1;IP0,0,4000,2000;SC0,100,0,100;PA50,50;CI25;"));
    const ELEMENTS e = job_elements();
    EXPECT_TRUE(e.arcs.empty());
    ASSERT_EQ(e.traces.size(), 72u);
    for (const TRACE_REC& t : e.traces)
      EXPECT_NEAR(std::pow((t.x2 / 2500.0 - 2000) / 1000, 2) + std::pow((t.y2 / 2500.0 - 1000) / 500, 2), 1, 1e-5);
    clear_database(true, false);
  }
}

}  // namespace
