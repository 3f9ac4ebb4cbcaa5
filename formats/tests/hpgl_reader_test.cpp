// The HPGL reader through the import road: pens and their D codes, zero-length draws, fills with
// their spacing, labels, the hand-over to the converter, and files that fail leaving the job as it
// was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "formats/hpgl_reader.h"
#include "formats/import_commands.h"
#include "formats/tests/gerber_test_support.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"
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

TEST_F(HpglReaderTest, UnsupportedCommandHandsTheWholeFileToTheConverter) {
  // The trace before the encoded polyline is read once, by the converter, not twice.
  ASSERT_TRUE(import_plot("IN;SP1;PA0,0;PD400,0;PU;PE<=\xbf\xbf\xbf\xbf;", "encoded.hpgl"));
  const ELEMENTS e = job_elements();
  EXPECT_EQ(e.traces.size(), 1u);
  EXPECT_EQ(e.pads.size(), 1u);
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

}  // namespace
