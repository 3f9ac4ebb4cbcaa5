// The board edge and trace width commands as command lines through the automation interface, on
// jobs of traces: an outline on layer 2 drawn with a thin aperture, copper on layer 1.

#include "analysis/edge_analyses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "platform/headless/headless_ui.h"

namespace {

constexpr int OUTLINE_LAYER = 2, COPPER_LAYER = 1;
constexpr int32_t BOARD = 1000000;  // one inch

class EdgeAnalyses : public ::testing::Test {
 protected:
  void SetUp() override {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10000));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 1000));
    set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, 4000));
  }
  void TearDown() override {
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  struct ANSWER {
    int32_t status;
    std::string result;
  };
  ANSWER run(const std::string& line) {
    DFM_RESPONSE r;
    r.command = line;
    link.process_cmd(&r);
    return {r.status, r.result};
  }
  static void trace(int layer, int dcode, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    find_or_create_bucket({0, layer, 1}, EL_TRACE, dcode_index(dcode));
    add_trace_record(x1, y1, x2, y2);
  }
  static void outline(const std::vector<lPOINT>& corners) {
    for (size_t i = 0; i < corners.size(); ++i) {
      const lPOINT& a = corners[i];
      const lPOINT& b = corners[(i + 1) % corners.size()];
      trace(OUTLINE_LAYER, 11, a.x, a.y, b.x, b.y);
    }
  }
  static void board_outline() { outline({{0, 0}, {BOARD, 0}, {BOARD, BOARD}, {0, BOARD}}); }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The length of the segment in "L, x1, y1, x2, y2" (inches), in database units.
  static double segment_of_line(const std::string& line) {
    double v[5];
    EXPECT_EQ(std::sscanf(line.c_str(), "%lf, %lf, %lf, %lf, %lf", &v[0], &v[1], &v[2], &v[3], &v[4]), 5) << line;
    return std::hypot(v[3] - v[1], v[4] - v[2]) * 1e6;
  }

  QUOTE_DATA link;
};

}  // namespace

TEST_F(EdgeAnalyses, OutlineIsOneClosedPathThatDoesNotCrossItself) {
  struct CASE {
    const char* what;
    std::vector<lPOINT> corners;
    bool stray;
    const char* expected;
  };
  const std::vector<CASE> cases = {
      {"four traces meeting exactly", {{0, 0}, {BOARD, 0}, {BOARD, BOARD}, {0, BOARD}}, false, "Closed\n"},
      {"figure eight", {{0, 0}, {BOARD, BOARD}, {BOARD, 0}, {0, BOARD}}, false, "Intersects, 0.5, 0.5\n"},
      {"no outline", {}, false, "None\n"},
  };
  for (const CASE& c : cases) {
    outline(c.corners);
    EXPECT_EQ(run("OutlineIsUnbrokenPath, 2").result, c.expected) << c.what;
    clear_database(true, false);
  }
  // A gap of one unit between two traces: open, at the end of the path.
  trace(OUTLINE_LAYER, 11, 0, 0, BOARD, 0);
  trace(OUTLINE_LAYER, 11, BOARD, 0, BOARD, BOARD);
  trace(OUTLINE_LAYER, 11, BOARD, BOARD, 0, BOARD);
  trace(OUTLINE_LAYER, 11, 0, BOARD, 0, 1);
  const std::string open = run("OutlineIsUnbrokenPath, 2").result;
  EXPECT_TRUE(open == "Open, 0, 0.000001\n" || open == "Open, 0, 0\n") << open;
  clear_database(true, false);
  // A stray trace beside the closed outline is listed after it.
  board_outline();
  trace(OUTLINE_LAYER, 11, 2 * BOARD, 0, 3 * BOARD, 0);
  const std::vector<std::string> listed = lines(run("OutlineIsUnbrokenPath, 2").result);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], "Closed");
}

TEST_F(EdgeAnalyses, EdgeClearanceListsCloseAndOutsideCopper) {
  board_outline();
  trace(COPPER_LAYER, 10, 300000, 500000, 700000, 500000);      // 295000 from the edge
  trace(COPPER_LAYER, 10, 300000, 20000, 700000, 20000);        // 15000 from the edge
  trace(COPPER_LAYER, 10, 3000000, 3000000, 3100000, 3000000);  // far outside the board
  const ANSWER listed = run("MinimumEdgeClearance, 2, 0.05, 1");
  EXPECT_EQ(listed.status, 0);
  const std::vector<std::string> l = lines(listed.result);
  ASSERT_EQ(l.size(), 2u) << listed.result;
  std::vector<double> lengths{segment_of_line(l[0]), segment_of_line(l[1])};
  std::sort(lengths.begin(), lengths.end());
  EXPECT_NEAR(lengths[0], 15000, 1);
  EXPECT_GT(lengths[1], 1000000);
  const ANSWER closest = run("GetMinimumEdgeClearance, 2, 1");
  ASSERT_EQ(lines(closest.result).size(), 1u);
  EXPECT_EQ(closest.result.substr(0, 3), "1, ");
  EXPECT_NEAR(segment_of_line(closest.result), 15000, 1);

  // Two separate outline paths: no outline to measure against.
  trace(OUTLINE_LAYER, 11, 2 * BOARD, 0, 3 * BOARD, 0);
  EXPECT_EQ(run("GetMinimumEdgeClearance, 2, 1").result, "No path\n");
  EXPECT_EQ(run("MinimumEdgeClearance, 2, 0.05, 1").result, "No path\n");
}

TEST_F(EdgeAnalyses, SmallestEdgeClearanceEqualsBruteForce) {
  board_outline();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> coordinate(60000, BOARD - 60000);
  double expected = 1e18;
  for (int i = 0; i < 30; ++i) {
    const int32_t x1 = coordinate(rng), y1 = coordinate(rng), x2 = coordinate(rng), y2 = coordinate(rng);
    trace(COPPER_LAYER, 10, x1, y1, x2, y2);
    // The board is convex: the trace comes closest at one of its ends.
    for (const int32_t v : {x1, y1, x2, y2, BOARD - x1, BOARD - y1, BOARD - x2, BOARD - y2})
      expected = std::min(expected, v - 5000.0);
  }
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_NEAR(segment_of_line(run("GetMinimumEdgeClearance, 2, 1").result), expected, 1) << "pass " << pass;
}

TEST_F(EdgeAnalyses, TraceWidthCommands) {
  trace(COPPER_LAYER, 12, 100000, 100000, 600000, 350000);  // 0.004 inch wide
  const ANSWER narrow = run("MinimumTraceWidth, 0.003, 0.005, 1");
  EXPECT_EQ(narrow.status, 0);
  const std::vector<std::string> found = lines(narrow.result);
  ASSERT_FALSE(found.empty());
  EXPECT_LE(found.size(), 3u) << narrow.result;
  for (const std::string& l : found) {
    EXPECT_EQ(l.substr(0, 10), "Error, 1, ") << l;
    EXPECT_NEAR(segment_of_line(l.substr(7)), 4000, 1) << l;
  }
  EXPECT_EQ(run("MinimumTraceWidth, 0.002, 0.003, 1").result, "") << "wider than the limit";
  EXPECT_EQ(run("MinimumTraceWidth, 0.000002, 0.000008, 1").result, "") << "limits of 8 units or less";

  for (const char* limit : {"0.005", "0.003", "0.000008"}) {
    const std::vector<std::string> narrowest = lines(run(std::string("GetMinimumTraceWidth, ") + limit + ", 1").result);
    ASSERT_EQ(narrowest.size(), 1u) << limit;
    EXPECT_NEAR(segment_of_line(narrowest[0]), 4000, 1) << limit;
  }
}
