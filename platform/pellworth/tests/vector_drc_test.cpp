#include "platform/pellworth/vector_drc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/analysis_support.h"
#include "formats/report_file.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "utility/messages.h"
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
    clear_layer_poly_cache();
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

TEST_F(VectorDrc, ChecksNotCarriedFailLoudly) {
  close_traces();
  options() |= DRC_UNTERMINATED | DRC_SOLDERMASK;
  EXPECT_FALSE(run_design_rules_check(1));
  EXPECT_NE(status_line_text.find("DRC: Not supported: unterminated traces, soldermask gap"), std::string::npos)
      << status_line_text;
  EXPECT_TRUE(drc_violations.records.empty());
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
  options() |= DRC_TEXT_REPORT;
  ASSERT_TRUE(run_design_rules_check(1));
  std::ifstream report(folder + "/report.txt");
  std::stringstream text;
  text << report.rdbuf();
  EXPECT_NE(text.str().find("Trace to trace gap, layer 1, 4000, "), std::string::npos) << text.str();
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
  delete_temp_folder(folder.c_str());
}
