#include "platform/pellworth/vector_drc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

#include "analysis/analysis_support.h"
#include "formats/report_file.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/temp_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t MIL = 1000;

class VectorDrc : public JobTest {
 protected:
  void SetUp() override {
    install_pellworth_port(pellworth_vector_port());
    options() = 0;
  }
  void TearDown() override {
    install_pellworth_port(PELLWORTH_PORT{});
    settings_block.reset_defaults();
    for (int layer = 1; layer <= 5; ++layer) reset_layer_attr(layer);
    nc_tool_table.reset();
    drc_violations = DRC_VIOLATION_ARRAY{};
    drc_from_vector_check = false;
    set_report_name("");
    JobTest::TearDown();
  }
  static int32_t& options() { return settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS); }
  static int32_t& rule(int word) { return settings_block.word(uint16_t(SB_DRC_RULES + 4 * word)); }
  static void check_layer(int layer, uint8_t type) {
    layer_attrs[layer].cfg.type = type;
    layer_attrs[layer].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
  }
  static uint32_t plated_tool(int32_t dcode, int tool, int32_t size) {
    nc_tool_table.size[tool] = uint32_t(size);
    nc_tool_table.type[tool] = TOOL_PLATED;
    APERTURE_SHAPE s(SHAPE_NC_TOOL, size);
    s.second_size = tool;
    set_dcode_shape(dcode, s);
    return dcode_index(dcode);
  }
  // Two traces 4 mil apart on layer 1 with a 5 mil trace-to-trace rule.
  static void close_traces() {
    check_layer(1, 0);
    const uint32_t ap = round_aperture(10, 10 * MIL);
    add_trace(0, 1, 1, ap, 0, 0, 100 * MIL, 0);
    add_trace(0, 1, 1, ap, 0, 14 * MIL, 100 * MIL, 14 * MIL);
    options() = DRC_TRACE_TRACE;
    rule(DRC_W_TRACE_TRACE) = 5 * MIL;
  }
  static std::vector<int> codes() {
    std::vector<int> out;
    for (const CDRCViolation& v : drc_violations.records) out.push_back(v.code);
    return out;
  }
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
};

}  // namespace

TEST_F(VectorDrc, TracesCloserThanTheRule) {
  close_traces();
  ASSERT_TRUE(run_design_rules_check(1));
  ASSERT_EQ(codes(), std::vector<int>{1});
  const CDRCViolation& v = drc_violations.records[0];
  EXPECT_EQ(v.distance, 4 * MIL);
  EXPECT_EQ(v.board_layer, 1);
  EXPECT_EQ(v.y1, 5 * MIL);
  EXPECT_EQ(v.y2, 9 * MIL);
  EXPECT_EQ(status_line_text, "One error found");
  // At the rule's own width nothing is reported.
  rule(DRC_W_TRACE_TRACE) = 4 * MIL;
  ASSERT_TRUE(run_design_rules_check(1));
  EXPECT_TRUE(drc_violations.records.empty());
  EXPECT_EQ(status_line_text, "No errors found");
}

// The histogram lives only in its file: without a report name there is none, and the run says so
// instead of ending as done.
TEST_F(VectorDrc, HistogramWithoutAFileNameIsRefused) {
  close_traces();
  set_report_name("");
  EXPECT_FALSE(run_design_rules_check(2));
  EXPECT_EQ(last_error_number, 133);
  EXPECT_EQ(status_line_text, "Error 133: Report file name is blank");
}

TEST_F(VectorDrc, GapsAreNamedByWhatTheirEndsLieOn) {
  check_layer(1, 0);
  const uint32_t trace = round_aperture(10, 10 * MIL), pad = round_aperture(11, 20 * MIL);
  add_trace(0, 1, 1, trace, 0, 0, 100 * MIL, 0);
  add_pad(0, 1, 1, pad, 50 * MIL, 18 * MIL);  // 3 mil above the trace
  add_pad(0, 1, 1, pad, 50 * MIL, 40 * MIL);  // 2 mil above that pad
  add_trace(0, 1, 1, trace, 200 * MIL, 0, 300 * MIL, 0);
  add_trace(0, 1, 1, trace, 200 * MIL, 16 * MIL, 300 * MIL, 16 * MIL);  // 6 mil
  options() = DRC_TRACE_TRACE | DRC_TRACE_PAD | DRC_PAD_PAD;
  rule(DRC_W_TRACE_TRACE) = 7 * MIL;
  rule(DRC_W_TRACE_PAD) = 4 * MIL;
  rule(DRC_W_PAD_PAD) = 1 * MIL;  // the 2 mil pad gap passes
  ASSERT_TRUE(run_design_rules_check(1));
  EXPECT_EQ(codes(), (std::vector<int>{1, 3}));
  EXPECT_EQ(drc_violations.records[1].distance, 3 * MIL);
  rule(DRC_W_PAD_PAD) = 3 * MIL;
  ASSERT_TRUE(run_design_rules_check(1));
  EXPECT_EQ(codes(), (std::vector<int>{1, 2, 3}));
}

TEST_F(VectorDrc, AnnularRingBelowTheRule) {
  check_layer(1, 0);
  layer_attrs[3].cfg.type = 2;  // the drill layer need not be marked
  add_pad(0, 1, 1, round_aperture(10, 50 * MIL), 100 * MIL, 100 * MIL);
  add_pad(0, 3, 1, plated_tool(20, 1, 40 * MIL), 100 * MIL, 100 * MIL);
  options() = DRC_ANNULAR_RING;
  rule(DRC_W_DRILL_OUTER) = 6 * MIL;
  ASSERT_TRUE(run_design_rules_check(1));
  ASSERT_EQ(codes(), std::vector<int>{5});
  EXPECT_NEAR(drc_violations.records[0].distance, 5 * MIL, 100);
  rule(DRC_W_DRILL_OUTER) = 4 * MIL;
  ASSERT_TRUE(run_design_rules_check(1));
  EXPECT_TRUE(drc_violations.records.empty());
}

// A hole inside a thermal of a negative plane keeps the copper between its edge and the thermal's
// opening: a thermal ring, measured against the thermal rule rather than the plane rule.
TEST_F(VectorDrc, ThermalRingHasItsOwnRuleAndKind) {
  check_layer(1, 13);  // a plane layer, drawn negative
  layer_attrs[1].cfg.state |= LAYER_NEGATIVE;
  layer_attrs[3].cfg.type = 2;
  APERTURE_SHAPE thermal;
  THERMAL_PARAMS params;
  params.outer = 60 * MIL, params.inner = 44 * MIL, params.cut_width = 10 * MIL, params.cut_count = 4;
  params.angle = 45;
  ASSERT_TRUE(set_thermal_aperture(params, thermal));
  ASSERT_TRUE(build_thermal_shape(thermal));
  set_dcode_shape(12, thermal);
  add_pad(0, 1, 1, dcode_index(12), 100 * MIL, 100 * MIL);
  add_pad(0, 3, 1, plated_tool(20, 1, 40 * MIL), 100 * MIL, 100 * MIL);  // a 2 mil ring
  options() = DRC_ANNULAR_RING;
  rule(DRC_W_DRILL_PLANE) = 1 * MIL;
  rule(DRC_W_DRILL_THERMAL) = 3 * MIL;
  ASSERT_TRUE(run_design_rules_check(1));
  ASSERT_EQ(codes(), std::vector<int>{8});
  EXPECT_NEAR(drc_violations.records[0].distance, 2 * MIL, 100);
  // The plane rule does not apply to it.
  rule(DRC_W_DRILL_PLANE) = 3 * MIL;
  rule(DRC_W_DRILL_THERMAL) = 1 * MIL;
  ASSERT_TRUE(run_design_rules_check(1));
  EXPECT_TRUE(drc_violations.records.empty());
}

TEST_F(VectorDrc, CopperOutsideTheOutline) {
  check_layer(1, 0);
  check_layer(2, 34);
  const uint32_t edge = round_aperture(12, 1 * MIL);
  const int32_t s = 1000 * MIL;
  add_trace(0, 2, 1, edge, 0, 0, s, 0);
  add_trace(0, 2, 1, edge, s, 0, s, s);
  add_trace(0, 2, 1, edge, s, s, 0, s);
  add_trace(0, 2, 1, edge, 0, s, 0, 0);
  const uint32_t pad = round_aperture(10, 20 * MIL);
  add_pad(0, 1, 1, pad, s / 2, s / 2);  // well inside
  add_pad(0, 1, 1, pad, 2 * s, s / 2);  // outside
  options() = DRC_OUTLINE;
  rule(DRC_W_OUTLINE) = 5 * MIL;
  ASSERT_TRUE(run_design_rules_check(1));
  EXPECT_EQ(codes(), std::vector<int>{13});
}

// A board outline with a notch, and copper whose boxes take in the notch while the copper keeps
// away from it: only copper near the outline or outside it can fail the rule, so a layer without any
// passes without its copper being merged; copper that comes near it or lies outside is found, at
// its distance.
TEST_F(VectorDrc, OnlyCopperNearTheOutlineIsMerged) {
  struct CASE {
    const char* what;
    lPOINT extra_pad;  // none when x is NO_POINT
    int32_t distance;  // of the violation, 0 for none
    uint64_t merged;   // layers prepared
  };
  const int32_t s = 1000 * MIL;
  const CASE cases[] = {
      {"all far inside", {NO_POINT, 0}, 0, 0},
      {"a pad 3 mil from the outline", {s - 13 * MIL, s / 2}, 3 * MIL, 1},
      {"a pad outside", {2 * s, s / 2}, 0, 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    clear_database(true, false);
    clear_layer_poly_cache();
    check_layer(1, 0);
    check_layer(2, 34);
    const uint32_t edge = round_aperture(12, 1 * MIL);
    // The outline: a square with a notch 100 mil deep in its left side.
    const lPOINT corners[] = {
        {0, 0}, {s, 0}, {s, s}, {0, s}, {0, 600 * MIL}, {100 * MIL, 600 * MIL}, {100 * MIL, 400 * MIL}, {0, 400 * MIL}};
    for (size_t i = 0; i < std::size(corners); ++i) {
      const lPOINT a = corners[i], b = corners[(i + 1) % std::size(corners)];
      add_trace(0, 2, 1, edge, a.x, a.y, b.x, b.y);
    }
    // A pour right of the notch whose box reaches over it, and pads well inside.
    find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* pour = new lPOLYGROUP(make_poly({{50 * MIL, 100 * MIL},
                                                 {900 * MIL, 100 * MIL},
                                                 {900 * MIL, 900 * MIL},
                                                 {50 * MIL, 900 * MIL},
                                                 {50 * MIL, 700 * MIL},
                                                 {200 * MIL, 700 * MIL},
                                                 {200 * MIL, 300 * MIL},
                                                 {50 * MIL, 300 * MIL}}));
    add_polygon_record(pour);
    const uint32_t pad = round_aperture(10, 20 * MIL);
    for (int i = 1; i < 5; ++i) add_pad(0, 1, 1, pad, 950 * MIL, i * 200 * MIL);
    if (c.extra_pad.x != NO_POINT) add_pad(0, 1, 1, pad, c.extra_pad.x, c.extra_pad.y);
    options() = DRC_OUTLINE;
    rule(DRC_W_OUTLINE) = 5 * MIL;
    const uint64_t before = layer_poly_preparations;
    ASSERT_TRUE(run_design_rules_check(1));
    EXPECT_EQ(layer_poly_preparations - before, c.merged);
    EXPECT_EQ(codes(), c.merged ? std::vector<int>{13} : std::vector<int>{});
    if (c.distance && !drc_violations.records.empty()) {
      EXPECT_NEAR(drc_violations.records[0].distance, c.distance, 100);
    }
  }
}

// Ends joined by copper but not by centre lines: an end beside another trace's end, an end just
// outside a pad with its round cap on it. A T joint, an end inside a pad or a poured area, and an
// end that touches nothing are not such ends. The check runs beside the other rules.
TEST_F(VectorDrc, CentreLinesThatMissWhileTheCopperTouches) {
  check_layer(1, 0);
  const uint32_t trace = round_aperture(10, 10 * MIL), pad = round_aperture(11, 40 * MIL);
  add_pad(0, 1, 1, pad, 0, 0);
  add_trace(0, 1, 1, trace, 0, 0, 100 * MIL, 0);
  add_trace(0, 1, 1, trace, 100 * MIL, 3 * MIL, 200 * MIL, 3 * MIL);  // 3 mil beside the first's end
  add_trace(0, 1, 1, trace, 50 * MIL, 100 * MIL, 50 * MIL, 0);        // a T joint on the first
  add_pad(0, 1, 1, pad, 500 * MIL, 0);
  add_trace(0, 1, 1, trace, 523 * MIL, 0, 600 * MIL, 0);                // 3 mil outside the pad's edge
  add_trace(0, 1, 1, trace, 488 * MIL, 10 * MIL, 400 * MIL, 80 * MIL);  // inside the pad, off its centre
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* pour = box_group(1000 * MIL, 0, 1200 * MIL, 200 * MIL);
  add_polygon_record(pour);
  add_trace(0, 1, 1, trace, 800 * MIL, 100 * MIL, 1100 * MIL, 100 * MIL);  // into the poured area
  rule(DRC_W_MAX_ERRORS) = 0;
  options() = DRC_CENTERLINE;
  ASSERT_TRUE(run_design_rules_check(1));
  ASSERT_EQ(codes(), std::vector<int>(3, 17));
  std::vector<CDRCViolation> found = drc_violations.records;
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return std::tie(a.x1, a.y1) < std::tie(b.x1, b.y1); });
  const lPOINT at[] = {{100 * MIL, 0}, {100 * MIL, 3 * MIL}, {523 * MIL, 0}};
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].x1, at[i].x) << i;
    EXPECT_EQ(found[i].y1, at[i].y) << i;
    EXPECT_EQ(found[i].distance, 0) << i;
  }
  // Beside the other rules: the ends whose point lies on no copper are loose too (the one outside
  // the pad among them); the end in the poured area is not.
  options() = DRC_CENTERLINE | DRC_UNTERMINATED;
  ASSERT_TRUE(run_design_rules_check(1));
  EXPECT_EQ(codes(), (std::vector<int>{15, 15, 15, 15, 15, 15, 17, 17, 17}));
  std::vector<lPOINT> loose;
  for (const CDRCViolation& v : drc_violations.records)
    if (v.code == 15) loose.push_back({v.x1 / MIL, v.y1 / MIL});
  std::sort(loose.begin(), loose.end(),
            [](const auto& a, const auto& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
  EXPECT_EQ(loose, (std::vector<lPOINT>{{50, 100}, {200, 3}, {400, 80}, {523, 0}, {600, 0}, {800, 100}}));
}

// Crossings, loose ends and touching pads on a small board: a crossing and a T joint, a trace from
// a pad to nowhere, overlapping pads beside covered and separate ones.
TEST_F(VectorDrc, ElementChecksFindCrossingsLooseEndsAndContacts) {
  check_layer(1, 0);
  const uint32_t trace = round_aperture(10, 8 * MIL), pad = round_aperture(11, 40 * MIL),
                 small = round_aperture(12, 10 * MIL);
  add_trace(0, 1, 1, trace, 0, 0, 200 * MIL, 200 * MIL);
  add_trace(0, 1, 1, trace, 0, 200 * MIL, 200 * MIL, 0);          // crosses the first at (100, 100)
  add_trace(0, 1, 1, trace, 100 * MIL, 100 * MIL, 100 * MIL, 0);  // starts on the crossing: a joint
  add_pad(0, 1, 1, pad, 0, 0);
  add_pad(0, 1, 1, pad, 0, 200 * MIL);
  add_pad(0, 1, 1, pad, 200 * MIL, 200 * MIL);
  add_pad(0, 1, 1, pad, 200 * MIL, 0);
  add_pad(0, 1, 1, pad, 100 * MIL, 0);
  add_trace(0, 1, 1, trace, 0, 0, 0, -150 * MIL);  // from a pad to nowhere
  add_pad(0, 1, 1, pad, 500 * MIL, 0);
  add_pad(0, 1, 1, pad, 530 * MIL, 0);  // overlaps the one before
  // Pads covered by the pad at 700: one piece of copper with it, not pads in contact.
  add_pad(0, 1, 1, small, 700 * MIL, 0);  // a dot at the centre
  add_pad(0, 1, 1, pad, 700 * MIL, 0);
  add_pad(0, 1, 1, small, 715 * MIL, 0);  // inside, touching the edge
  add_pad(0, 1, 1, pad, 700 * MIL, 0);    // flashed twice
  add_pad(0, 1, 1, pad, 900 * MIL, 0);    // alone
  const struct {
    uint32_t option;
    std::vector<int> codes;
    std::vector<lPOINT> at;
    int32_t tolerance;
  } cases[] = {
      {DRC_INTERSECTIONS, {16}, {{100 * MIL, 100 * MIL}}, 100},
      {DRC_UNTERMINATED, {15}, {{0, -150 * MIL}}, 0},
      // Where the two outlines cross (inside the overlap).
      {DRC_PAD_CONTACT, {14}, {{515 * MIL, 0}}, 20 * MIL},
  };
  for (const auto& c : cases) {
    options() = c.option;
    ASSERT_TRUE(run_design_rules_check(1)) << c.option;
    ASSERT_EQ(codes(), c.codes) << c.option;
    std::vector<CDRCViolation> found = drc_violations.records;
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.x1 < b.x1; });
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].x1, c.at[i].x, c.tolerance) << c.option;
      EXPECT_NEAR(found[i].y1, c.at[i].y, c.tolerance) << c.option;
    }
  }
}

// The element checks look at copper only: what a clear level of a positive layer draws (a panel's cut
// lines, a clearance flash) and what a dark level of a negative layer draws is none.
TEST_F(VectorDrc, ElementChecksLeaveOutWhatIsNoCopper) {
  const struct {
    const char* what;
    int32_t ordinal;
    bool negative;
    bool copper;
  } cases[] = {
      {"dark level, positive layer", 1, false, true},
      {"clear level, positive layer", 2, false, false},
      {"dark level, negative layer", 1, true, false},
      {"clear level, negative layer", 2, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_database(true, false);
    check_layer(1, 0);
    if (c.negative) layer_attrs[1].cfg.state |= LAYER_NEGATIVE;
    const uint32_t trace = round_aperture(10, 8 * MIL), pad = round_aperture(11, 40 * MIL);
    // A dark pad below the clear level, so that the level exists in either polarity.
    add_pad(0, 1, 1, pad, -500 * MIL, 0);
    add_trace(0, 1, c.ordinal, trace, 0, 0, 0, -150 * MIL);                 // loose ends
    add_trace(0, 1, c.ordinal, trace, 300 * MIL, 0, 500 * MIL, 200 * MIL);  // crossing
    add_trace(0, 1, c.ordinal, trace, 300 * MIL, 200 * MIL, 500 * MIL, 0);
    add_pad(0, 1, c.ordinal, pad, 700 * MIL, 0);  // two pads in contact
    add_pad(0, 1, c.ordinal, pad, 730 * MIL, 0);
    options() = DRC_UNTERMINATED | DRC_INTERSECTIONS | DRC_CENTERLINE | DRC_PAD_CONTACT;
    rule(DRC_W_MAX_ERRORS) = 0;
    ASSERT_TRUE(run_design_rules_check(1));
    std::vector<int> found = codes();
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    const std::vector<int> expected = c.copper ? std::vector<int>{14, 15, 16} : std::vector<int>{};
    EXPECT_EQ(found, expected);
  }
}

// Arcs cross and join like straight traces: a crossing away from both ends is reported, an end on
// an arc's centre line is joined.
TEST_F(VectorDrc, ArcsCrossAndTerminateTraces) {
  check_layer(1, 0);
  const uint32_t trace = round_aperture(10, 8 * MIL);
  auto add_arc = [&](lPOINT from, lPOINT to, lPOINT centre, bool ccw) {
    find_or_create_bucket({0, 1, 1}, EL_ARC, trace);
    add_arc_record(arc_words_from(from, to, centre, ccw));
  };
  // The upper half of a circle of 100 mil about the origin, and the lower half of one about
  // (0, 150): their circles meet at (+-66.1, 75).
  add_arc({100 * MIL, 0}, {-100 * MIL, 0}, {0, 0}, true);
  add_arc({-100 * MIL, 150 * MIL}, {100 * MIL, 150 * MIL}, {0, 150 * MIL}, true);
  add_trace(0, 1, 1, trace, 0, 50 * MIL, 0, 150 * MIL);           // from the lower arc's middle across the upper
  add_trace(0, 1, 1, trace, 100 * MIL, 0, 300 * MIL, 0);          // on from the upper arc's end
  add_arc({600 * MIL, 0}, {600 * MIL, 0}, {500 * MIL, 0}, true);  // a ring: no loose end
  const int32_t crossing_x = int32_t(std::lround(std::sqrt(100.0 * 100 - 75 * 75) * MIL));
  const struct {
    uint32_t option;
    int code;
    std::vector<lPOINT> at;  // by x
  } cases[] = {
      {DRC_INTERSECTIONS, 16, {{-crossing_x, 75 * MIL}, {0, 100 * MIL}, {crossing_x, 75 * MIL}}},
      {DRC_UNTERMINATED,
       15,
       {{-100 * MIL, 0}, {-100 * MIL, 150 * MIL}, {0, 150 * MIL}, {100 * MIL, 150 * MIL}, {300 * MIL, 0}}},
  };
  rule(DRC_W_MAX_ERRORS) = 0;
  for (const auto& c : cases) {
    options() = c.option;
    ASSERT_TRUE(run_design_rules_check(1)) << c.option;
    ASSERT_EQ(codes(), std::vector<int>(c.at.size(), c.code)) << c.option;
    std::vector<CDRCViolation> found = drc_violations.records;
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return std::tie(a.x1, a.y1) < std::tie(b.x1, b.y1); });
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].x1, c.at[i].x, 100) << c.option << " " << i;
      EXPECT_NEAR(found[i].y1, c.at[i].y, 100) << c.option << " " << i;
    }
  }
}

// Random traces: every crossing found by trying all pairs is reported once, and no other; every
// end that no other trace or pad meets is reported as loose.
TEST_F(VectorDrc, CrossingsAndLooseEndsEqualAllPairs) {
  check_layer(1, 0);
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> at(0, 2000 * MIL);
  const uint32_t trace = round_aperture(10, 2 * MIL);
  struct LINE {
    lPOINT a, b;
  };
  std::vector<LINE> lines;
  rule(DRC_W_MAX_ERRORS) = 0;  // no limit
  for (int i = 0; i < 120; ++i) {
    const LINE l{{at(random), at(random)}, {at(random), at(random)}};
    add_trace(0, 1, 1, trace, l.a.x, l.a.y, l.b.x, l.b.y);
    lines.push_back(l);
  }
  auto side = [](const lPOINT& p, const lPOINT& a, const lPOINT& b) {
    const double c = (double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x);
    return (c > 0) - (c < 0);
  };
  size_t crossings = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const LINE &s = lines[i], &t = lines[j];
      crossings += side(t.a, s.a, s.b) * side(t.b, s.a, s.b) < 0 && side(s.a, t.a, t.b) * side(s.b, t.a, t.b) < 0;
    }
  options() = DRC_INTERSECTIONS;
  ASSERT_TRUE(run_design_rules_check(1));
  EXPECT_EQ(codes(), std::vector<int>(crossings, 16));
  // Random ends almost never meet another 2 mil trace: all 240 are loose unless one does.
  auto distance = [](const lPOINT& p, const LINE& l) {
    const double dx = double(l.b.x) - l.a.x, dy = double(l.b.y) - l.a.y;
    const double u =
        std::clamp(((double(p.x) - l.a.x) * dx + (double(p.y) - l.a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(l.a.x + u * dx - p.x, l.a.y + u * dy - p.y);
  };
  size_t loose = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    for (const lPOINT& p : {lines[i].a, lines[i].b}) {
      bool met = false;
      for (size_t j = 0; j < lines.size(); ++j) met |= j != i && distance(p, lines[j]) <= MIL;
      loose += !met;
    }
  options() = DRC_UNTERMINATED;
  ASSERT_TRUE(run_design_rules_check(1));
  EXPECT_EQ(codes(), std::vector<int>(loose, 15));
}

// Silkscreen and soldermask against the pads and traces of the copper of their side.
TEST_F(VectorDrc, SilkscreenAndMaskGapsBetweenLayers) {
  check_layer(1, 5);  // upper copper
  check_layer(2, 7);  // upper silkscreen
  check_layer(3, 9);  // upper soldermask
  check_layer(4, 6);  // lower copper: never checked against the upper layers
  const uint32_t pad = round_aperture(10, 40 * MIL), trace = round_aperture(11, 8 * MIL);
  add_pad(0, 1, 1, pad, 0, 0);
  add_pad(0, 4, 1, pad, 0, 0);
  // Silk 3 mil from the pad's edge.
  add_trace(0, 2, 1, round_aperture(12, 6 * MIL), 26 * MIL, -50 * MIL, 26 * MIL, 50 * MIL);
  // An opening 2 mil wider than the pad all round, another 4 mil away from it.
  add_pad(0, 3, 1, round_aperture(13, 44 * MIL), 0, 0);
  add_pad(0, 3, 1, round_aperture(14, 20 * MIL), 36 * MIL, 0);
  // A trace leading into the first opening, one passing 3 mil from the second.
  add_trace(0, 1, 1, trace, -200 * MIL, 0, 0, 0);
  add_trace(0, 1, 1, trace, 36 * MIL, 17 * MIL, 36 * MIL, 200 * MIL);
  rule(DRC_W_SILK_PAD) = 5 * MIL;
  rule(DRC_W_PAD_MASK) = 3 * MIL;
  rule(DRC_W_TRACE_MASK) = 4 * MIL;
  settings_block.word(SB_DRC_MASK_TO_MASK) = 5 * MIL;  // kept apart from the other rules
  const struct {
    uint32_t option;
    std::vector<int> codes;
    int32_t distance;
  } cases[] = {
      {DRC_SILKSCREEN, {4}, 3 * MIL},
      {DRC_SOLDERMASK, {10, 11, 12}, 2 * MIL},
  };
  for (const auto& c : cases) {
    options() = c.option;
    ASSERT_TRUE(run_design_rules_check(1)) << c.option;
    ASSERT_EQ(codes(), c.codes) << c.option;
    EXPECT_NEAR(drc_violations.records[0].distance, c.distance, 100) << c.option;
  }
  EXPECT_NEAR(drc_violations.records[1].distance, 3 * MIL, 100);
  EXPECT_NEAR(drc_violations.records[2].distance, 4 * MIL, 100);
}

TEST_F(VectorDrc, ErrorLimitStopsTheCheck) {
  close_traces();
  const uint32_t ap = round_aperture(10, 10 * MIL);
  add_trace(0, 1, 1, ap, 0, 28 * MIL, 100 * MIL, 28 * MIL);
  rule(DRC_W_MAX_ERRORS) = 1;
  ASSERT_TRUE(run_design_rules_check(1));
  EXPECT_EQ(codes(), std::vector<int>{1});
}

TEST_F(VectorDrc, TextReportAndHistogramGoWhereAsked) {
  close_traces();
  const std::string folder = make_temp_folder("drcreport");
  set_report_name((folder + "/report.txt").c_str());
  // The report name is the log every operation appends to: what it holds stays, each check adds.
  std::ofstream(folder + "/report.txt", std::ios::binary) << "Earlier section\r\n";
  options() |= DRC_TEXT_REPORT;
  ASSERT_TRUE(run_design_rules_check(1));
  ASSERT_TRUE(run_design_rules_check(1));
  std::ifstream report(folder + "/report.txt");
  std::stringstream text;
  text << report.rdbuf();
  const std::string log = text.str();
  EXPECT_EQ(log.rfind("Earlier section\r\n", 0), 0u) << log;
  const std::string section = "Vector DRC report\r\nTrace to trace gap, layer 1, 4000, ";
  const size_t first = log.find(section);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(section, first + 1), std::string::npos) << "the second check adds its own section";
  // Histogram: the gaps below the maximum air gap in ten bins, and nothing else left behind.
  rule(DRC_W_TRACE_TRACE) = 10 * MIL;
  ASSERT_TRUE(run_design_rules_check(2));
  std::ifstream dst(folder + "/report.dst");
  std::stringstream bins;
  bins << dst.rdbuf();
  EXPECT_NE(bins.str().find("\r\n4000, 0\r\n5000, 1\r\n6000, 0\r\n"), std::string::npos) << bins.str();
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
  EXPECT_FALSE(fs::exists("k4170drc.env"));
  // A report that cannot be written is said, not lost without a word.
  set_report_name((folder + "/gone/report.txt").c_str());
  run_design_rules_check(1);
  EXPECT_EQ(last_error_number, 25);
  delete_temp_folder(folder.c_str());
}
