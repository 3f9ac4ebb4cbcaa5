// Every DFM analysis command and the design-rules check, run as a script over all layers of a
// generated 6-layer board with pours, planes and a few thousand traces per layer: each finishes and
// answers what the board holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/drc_run.h"
#include "analysis/element_records.h"
#include "analysis/tests/command_answer.h"
#include "model/commit.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "platform/pellworth/tests/generated_board.h"
#include "platform/pellworth/vector_drc.h"
#include "utility/messages.h"
#include "utility/temp_files.h"

namespace {

using namespace generated_board;

// About 2,000 traces (and 4,000 pads) on each of the four signal layers.
constexpr int64_t TRACES_PER_LAYER = 2000;

class BoardScript : public JobTest {
 protected:
  void SetUp() override { install_pellworth_port(pellworth_vector_port()); }
  void TearDown() override {
    install_pellworth_port(PELLWORTH_PORT{});
    settings_block.reset_defaults();
    for (int layer = 1; layer <= 9; ++layer) reset_layer_attr(layer);
    nc_tool_table.reset();
    drc_violations = DRC_VIOLATION_ARRAY{};
    drc_from_vector_check = false;
    platform::headless_ui().reset();
    JobTest::TearDown();
  }
  COMMAND_ANSWER run(const std::string& line) {
    COMMAND_ANSWER a = send_command(link_, line);
    EXPECT_EQ(a.status, 0) << line << "\n" << a.text << shown_text();
    return a;
  }
  static std::string shown_text() {
    std::string out;
    for (const auto& b : platform::headless_ui().boxes()) out += b.text + "\n";
    return out;
  }
  static int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }
  // The length in mils of the segment a result line ends with ("..., x1, y1, x2, y2").
  static double segment_mils(const std::string& line) {
    double v[4];
    const size_t at = line.find(", ");
    if (at == std::string::npos ||
        std::sscanf(line.c_str() + at + 2, "%lf, %lf, %lf, %lf", &v[0], &v[1], &v[2], &v[3]) != 4)
      return -1;
    return std::hypot(v[2] - v[0], v[3] - v[1]) * 1000;
  }
  static std::string line_of_layer(const std::string& text, int layer) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(std::to_string(layer) + ", ", 0) == 0) return line;
    return {};
  }

  QUOTE_DATA link_;
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
};

}  // namespace

TEST_F(BoardScript, EveryAnalysisAndTheDrcFinishOnASixLayerBoard) {
  const SIZE size = build(TRACES_PER_LAYER);
  ASSERT_GE(int64_t(size.rows) * size.columns, TRACES_PER_LAYER);

  // Spacing: the lowered rows bring pads 3 mil from the row below on every signal layer; a plane is
  // one piece.
  const COMMAND_ANSWER spacing = run("MinimumSpacing, 0.004, 0.005, 1-6");
  EXPECT_EQ(spacing.text.rfind("Error, ", 0), 0u) << spacing.text;
  EXPECT_GE(lines(spacing.text), int(link_.error_limit)) << "ended at the error limit";
  const COMMAND_ANSWER closest = run("GetMinimumSpacing, 1-6");
  EXPECT_EQ(lines(closest.text), 6) << closest.text;
  for (int layer : SIGNAL) EXPECT_NEAR(segment_mils(line_of_layer(closest.text, layer)), 3, 0.01) << closest.text;
  for (int layer : PLANES) EXPECT_EQ(line_of_layer(closest.text, layer), std::to_string(layer) + ", 0,0,0,0");

  // Drills: the vias and the non-plated holes in their clearances.
  const COMMAND_ANSWER regions = run("MinimumDrillRegions, 7, 0.004, 0.004, 1-6");
  EXPECT_GT(lines(regions.text), 0);
  EXPECT_GT(lines(run("GetMinimumDrillRegions, 7, 1-6").text), 0);
  EXPECT_EQ(run("IntersectingHoles, 7").text, "");
  EXPECT_EQ(lines(run("GetHoleSpacing, 7").text), 1);
  EXPECT_EQ(run("HoleSpacing, 7, 0.05, 0.001").text, "") << "vias are 40 mil apart or more";

  // The board edge: closed; the planes lie 10 mil inside it.
  EXPECT_EQ(run("OutlineIsUnbrokenPath, 8").text, "Closed\n");
  EXPECT_EQ(run("MinimumEdgeClearance, 8, 0.005, 1-6").text, "");
  const std::string edge = run("MinimumEdgeClearance, 8, 0.015, 1-6").text;
  EXPECT_EQ(lines(edge), 2) << edge;
  EXPECT_NEAR(segment_mils(run("GetMinimumEdgeClearance, 8, 1-6").text), 10, 0.01);

  // Widths: the 8-mil traces.
  EXPECT_GT(lines(run("MinimumTraceWidth, 0.006, 0.009, 1-6").text), 0);
  const std::string widths = run("GetMinimumTraceWidth, 0.01, 1-6").text;
  for (int layer : SIGNAL) EXPECT_NEAR(segment_mils(line_of_layer(widths, layer)), 8, 0.05) << widths;

  // Swollen pads: a pad on the first pad of the board, one in the open.
  const std::string folder = make_temp_folder("boardscript");
  const std::string pads = folder + "/pads.txt";
  std::ofstream(pads) << "Pad, No, 0.024, X0.1, Y0.1\nPad, No, 0.010, X0.2, Y0.03\n";
  EXPECT_EQ(run("ValidateSwollenPads, 1, 0.002, " + pads).text, "ToBlob, 0.1, 0.1, 0.1, 0.1\n");
  delete_temp_folder(folder.c_str());

  // The design-rules check with every rule on, no error limit.
  uint32_t options = DRC_UNTERMINATED | DRC_TRACE_TRACE | DRC_TRACE_PAD | DRC_PAD_PAD | DRC_CENTERLINE |
                     DRC_PAD_CONTACT | DRC_ANNULAR_RING | DRC_INTERSECTIONS | DRC_OUTLINE;
  settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS) = int32_t(options);
  settings_block.word(SB_DRC_RULES + 4 * DRC_W_MAX_ERRORS) = 0;
  ASSERT_TRUE(run_design_rules_check(1)) << status_line_text;
  std::map<int, int> per_code;
  for (const CDRCViolation& v : drc_violations.records) {
    ++per_code[v.code];
    if (v.code >= 1 && v.code <= 3) {
      EXPECT_GT(v.distance, 0) << "a gap of 0 at " << v.x1 << ", " << v.y1;
    }
  }
  EXPECT_GT(per_code[2], 0);
  for (int code : {13, 14, 15, 16, 17}) EXPECT_EQ(per_code[code], 0) << "code " << code;

  // Selection inside the outline, then a clip of the top copper to the pour of layer 2.
  EXPECT_EQ(run("SelectElementsDelimitedBy, 8, Yes, Any, No, 1-6").status, 0);
  EXPECT_NE(status_line_text.find(" selected"), std::string::npos) << status_line_text;
  select_all_elements(false);
  EXPECT_EQ(run("ClipToPoly, Yes, 0, 2, 1, 9").status, 0);
  EXPECT_GT(layer_records(0, 9, EL_TRACE).size(), 0u);
  EXPECT_GT(layer_records(0, 9, EL_PAD).size(), 0u);
}
