// Edge-to-edge measurement, the dimension and midpoint clicks, and the crosshair cover report on
// small jobs shown in mils (1000 database units), so that the texts read in whole numbers.

#include "view/measurement.h"

#include <gtest/gtest.h>

#include "edit/tests/edit_test_support.h"
#include "model/el_handle.h"
#include "model/poly_ops.h"
#include "platform/headless/headless_ui.h"

namespace {

class Measurement : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    // The unit is set after the base set-up, so mils are in force when a test body starts. The
    // expected texts depend on it: 85000 units must read as 85.
    display_unit = UNIT_MIL;
    set_unit_globals(UNIT_MIL);
  }
  void TearDown() override {
    platform::headless_ui().reset();
    EditTest::TearDown();
  }
  // Derives the D-code from the diameter so that different sizes in whole mils get different
  // apertures: 10000 gives D20 and 20000 gives D30. Traces count from 500, which keeps them apart
  // from the pad sizes used here.
  static EL_HANDLE pad(int32_t diameter, int32_t x, int32_t y) {
    EL_HANDLE h(EL_PAD);
    h.aperture = round_aperture(10 + diameter / 1000, diameter);
    h.x1 = x, h.y1 = y;
    return h;
  }
  static EL_HANDLE trace(int32_t width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    EL_HANDLE h(EL_TRACE);
    h.aperture = round_aperture(500 + width / 1000, width);
    h.x1 = x1, h.y1 = y1, h.x2 = x2, h.y2 = y2;
    return h;
  }
};

TEST_F(Measurement, EdgeToEdgeOfPadsAndTraces) {
  // The inside distance is the centre distance less both radii, the outside one adds them: pads of
  // radius 5 and 10 mils at 100 give 85 and 115. Touching pads leave 15 - 15 = 0 and the text
  // drops the outside value. Against a trace the distance runs to its centre line, 50 - 5 - 5 =
  // 40, and no centre-to-centre figure is given. The diagonal is a 30-40-50 triangle.
  struct CASE {
    const char* name;
    EL_HANDLE first, second;
    const char* text;
  } cases[] = {
      {"separated pads", pad(10000, 0, 0), pad(20000, 100000, 0),
       "Edge to edge=85 (inside), 115 (outside). Center to center=100"},
      {"touching pads", pad(10000, 0, 0), pad(20000, 15000, 0), "Edge to edge=0. Center to center=15"},
      {"pad and trace", pad(10000, 0, 0), trace(10000, 50000, -50000, 50000, 50000),
       "Edge to edge=40 (inside), 60 (outside)"},
      {"zero-width trace by its centre line", pad(10000, 0, 0), trace(0, 50000, -50000, 50000, 50000),
       "Edge to edge=45 (inside), 55 (outside)"},
      {"diagonal", pad(10000, 0, 0), pad(10000, 30000, 40000),
       "Edge to edge=40 (inside), 60 (outside). Center to center=50"},
  };
  for (const CASE& c : cases) {
    EDGE_MEASUREMENT m;
    ASSERT_TRUE(measure_edge_to_edge(c.first, c.second, m)) << c.name;
    EXPECT_EQ(edge_to_edge_text(m), c.text) << c.name;
  }
  EDGE_MEASUREMENT m;
  // Such a trace is a single point without extent, so the measurement must report failure instead
  // of a distance.
  EXPECT_FALSE(measure_edge_to_edge(pad(10000, 0, 0), trace(0, 7, 7, 7, 7), m)) << "a zero-width trace of no length";
}

TEST_F(Measurement, EdgeToEdgeToolMeasuresTheSecondPickedElement) {
  const uint32_t d = round_aperture(20, 20000);
  add_pad(0, 1, 1, round_aperture(10, 10000), 0, 0);
  add_pad(0, 1, 1, d, 100000, 0);
  // The caller owns the step: 0 waits for the first element, 1 for the second, and a finished
  // measurement returns it to 0 for the next pair.
  int step = 0;
  edge_to_edge_click(step, {0, 0});
  EXPECT_EQ(step, 1);
  edge_to_edge_click(step, {100000, 0});
  EXPECT_EQ(step, 0);
  EXPECT_EQ(status_line_text, "Edge to edge=85 (inside), 115 (outside). Center to center=100");
  EXPECT_FALSE(element_dbs[1].is_empty()) << "the two elements stay selected";
}

TEST_F(Measurement, DimensionRefusesPointsWithin100Units) {
  lPOINT points[2];
  int step = 0;
  dimension_click(step, points, {0, 0}, {0, 0}, 0);
  EXPECT_EQ(step, 1);
  // (60, 80) is exactly 100 units from the first point, so the limit itself is refused. The step
  // stays at 1, which lets the second point be clicked again; 101 units then pass.
  dimension_click(step, points, {60, 80}, {0, 0}, 0);
  EXPECT_EQ(step, 1);
  EXPECT_EQ(status_line_text, "Measurement too small (0.1)");
  dimension_click(step, points, {101, 0}, {0, 0}, 0);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(points[1], (lPOINT{101, 0}));
  EXPECT_EQ(status_line_text.rfind("Dimension from ", 0), 0u) << status_line_text;
}

TEST_F(Measurement, MidpointTruncatesTowardZero) {
  // -3 / 2 is -1.5 and becomes -1, where rounding down would give -2.
  EXPECT_EQ(measurement_midpoint({-3, 3}, {0, 0}), (lPOINT{-1, 1}));
  // The sum of the two x values, 4000000001, does not fit in 32 bits, so a midpoint formed by
  // plain 32-bit addition would fail here.
  EXPECT_EQ(measurement_midpoint({2000000000, -2000000000}, {2000000001, -2000000001}),
            (lPOINT{2000000000, -2000000000}));
}

TEST_F(Measurement, CoverReportListsWhatCoversTheCrosshair) {
  add_pad(0, 1, 1, round_aperture(10, 10000), 0, 0);
  add_trace(0, 2, 1, round_aperture(11, 0), -20000, 3000, 20000, 3000);
  // add_arc_record takes only the arc's words, so the bucket with its layer and aperture has to be
  // selected first.
  find_or_create_bucket({0, 3, 1}, EL_ARC, round_aperture(11, 0));
  add_arc_record(arc_words_from({30000, 0}, {-30000, 0}, {0, 0}, true));
  const auto lines_of = [](const lPOINT& p) { return elements_covering_crosshair(p); };

  const std::string on_pad = lines_of({1000, 1000});
  EXPECT_EQ(on_pad.rfind("Crosshair center at: 1 1\nElements that overlap (cover) it:\n\n", 0), 0u) << on_pad;
  EXPECT_NE(on_pad.find("Pad: 0 0  D10 (C 10)"), std::string::npos) << on_pad;
  EXPECT_EQ(on_pad.find("No visible elements"), std::string::npos) << on_pad;

  // (5000, 3000) lies about 5831 units from the pad's centre, outside its 5000 radius, but exactly
  // on the trace. The trace has no width, so one unit higher already misses it.
  const std::string on_trace = lines_of({5000, 3000});
  EXPECT_NE(on_trace.find("Layer 2: Trace"), std::string::npos) << on_trace;
  EXPECT_EQ(on_trace.find("Pad"), std::string::npos) << on_trace;
  EXPECT_NE(lines_of({5000, 3001}).find("No visible elements overlap 5 3.001"), std::string::npos);

  const std::string on_arc = lines_of({0, 30000});
  EXPECT_EQ(on_arc.find("No visible elements"), std::string::npos) << on_arc;
  // This point has the arc's radius too, but the arc sweeps only the upper half from (30000, 0) to
  // (-30000, 0).
  EXPECT_NE(lines_of({0, -30000}).find("No visible elements"), std::string::npos) << "outside the sweep";

  EXPECT_EQ(lines_of({90000, 90000}),
            "Crosshair center at: 90 90\nElements that overlap (cover) it:\n\nNo visible elements overlap 90 90");
}

}  // namespace
