// The board edge and trace width commands as command lines through the automation interface, on
// jobs of traces: an outline on layer 2 drawn with a thin aperture, copper on layer 1.

#include "analysis/edge_analyses.h"
#include "analysis/tests/command_answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "formats/import_dispatcher.h"
#include "geometry/outline_distance.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layer_outlines.h"
#include "model/walks.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"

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
  using ANSWER = COMMAND_ANSWER;
  ANSWER run(const std::string& line) { return send_command(link, line); }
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
    EXPECT_EQ(run("OutlineIsUnbrokenPath, 2").text, c.expected) << c.what;
    clear_database(true, false);
  }
  // A gap of one unit between two traces: open, at the end of the path.
  trace(OUTLINE_LAYER, 11, 0, 0, BOARD, 0);
  trace(OUTLINE_LAYER, 11, BOARD, 0, BOARD, BOARD);
  trace(OUTLINE_LAYER, 11, BOARD, BOARD, 0, BOARD);
  trace(OUTLINE_LAYER, 11, 0, BOARD, 0, 1);
  const std::string open = run("OutlineIsUnbrokenPath, 2").text;
  EXPECT_TRUE(open == "Open, 0, 0.000001\n" || open == "Open, 0, 0\n") << open;
  clear_database(true, false);
  // A stray trace beside the closed outline is listed after it.
  board_outline();
  trace(OUTLINE_LAYER, 11, 2 * BOARD, 0, 3 * BOARD, 0);
  const std::vector<std::string> listed = lines(run("OutlineIsUnbrokenPath, 2").text);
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
  const std::vector<std::string> l = lines(listed.text);
  ASSERT_EQ(l.size(), 2u) << listed.text;
  std::vector<double> lengths{segment_of_line(l[0]), segment_of_line(l[1])};
  std::sort(lengths.begin(), lengths.end());
  EXPECT_NEAR(lengths[0], 15000, 1);
  EXPECT_GT(lengths[1], 1000000);
  const ANSWER closest = run("GetMinimumEdgeClearance, 2, 1");
  ASSERT_EQ(lines(closest.text).size(), 1u);
  EXPECT_EQ(closest.text.substr(0, 3), "1, ");
  EXPECT_NEAR(segment_of_line(closest.text), 15000, 1);

  // Two separate outline paths: no outline to measure against.
  trace(OUTLINE_LAYER, 11, 2 * BOARD, 0, 3 * BOARD, 0);
  EXPECT_EQ(run("GetMinimumEdgeClearance, 2, 1").text, "No path\n");
  EXPECT_EQ(run("MinimumEdgeClearance, 2, 0.05, 1").text, "No path\n");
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
    EXPECT_NEAR(segment_of_line(run("GetMinimumEdgeClearance, 2, 1").text), expected, 1) << "pass " << pass;
}

TEST_F(EdgeAnalyses, TraceWidthCommands) {
  trace(COPPER_LAYER, 12, 100000, 100000, 600000, 350000);  // 0.004 inch wide
  const ANSWER narrow = run("MinimumTraceWidth, 0.003, 0.005, 1");
  EXPECT_EQ(narrow.status, 0);
  const std::vector<std::string> found = lines(narrow.text);
  ASSERT_FALSE(found.empty());
  EXPECT_LE(found.size(), 3u) << narrow.text;
  for (const std::string& l : found) {
    EXPECT_EQ(l.substr(0, 10), "Error, 1, ") << l;
    EXPECT_NEAR(segment_of_line(l.substr(7)), 4000, 1) << l;
  }
  EXPECT_EQ(run("MinimumTraceWidth, 0.002, 0.003, 1").text, "") << "wider than the limit";
  EXPECT_EQ(run("MinimumTraceWidth, 0.000002, 0.000008, 1").text, "") << "limits of 8 units or less";

  for (const char* limit : {"0.005", "0.003", "0.000008"}) {
    const std::vector<std::string> narrowest = lines(run(std::string("GetMinimumTraceWidth, ") + limit + ", 1").text);
    ASSERT_EQ(narrowest.size(), 1u) << limit;
    EXPECT_NEAR(segment_of_line(narrowest[0]), 4000, 1) << limit;
  }
}

namespace {

struct KNOWN_TRACE {
  POINT_PAIR centre_line;
  int32_t width;
};

// The traces of the layer drawn with the thinnest round aperture whose middle is bare: the nearest
// copper boundary, over every edge of the layer, lies half the aperture away, so the copper there is
// exactly that wide.
std::vector<KNOWN_TRACE> bare_thinnest_traces(int layer, const POLYGROUP_LIST& copper) {
  std::vector<KNOWN_TRACE> traces;
  walk_layer_elements(
      element_dbs[0].layers[layer], nullptr,
      [](void* arg) {
        if (current_element.bucket->type != EL_TRACE) return true;
        const APERTURE_SHAPE& shape = bucket_aperture_shape(current_element.bucket);
        if (shape.type != SHAPE_ROUND) return true;
        const auto* t = static_cast<const TRACE_REC*>(current_element.record);
        static_cast<std::vector<KNOWN_TRACE>*>(arg)->push_back({{t->x1, t->y1, t->x2, t->y2}, shape.first_size});
        return true;
      },
      &traces, false);
  if (traces.empty()) return traces;
  const int32_t thinnest = std::min_element(traces.begin(), traces.end(), [](const auto& a, const auto& b) {
                             return a.width < b.width;
                           })->width;
  std::erase_if(traces, [&](const KNOWN_TRACE& t) {
    const POINT_PAIR& c = t.centre_line;
    const double length = std::hypot(double(c.x2) - c.x1, double(c.y2) - c.y1);
    const int32_t mx = static_cast<int32_t>((int64_t{c.x1} + c.x2) / 2),
                  my = static_cast<int32_t>((int64_t{c.y1} + c.y2) / 2);
    return t.width != thinnest || length < 4.0 * t.width ||
           std::abs(double(distance_to_point_all(copper, mx, my)) - t.width / 2.0) > 1;
  });
  return traces;
}

double point_to_segment(double px, double py, const POINT_PAIR& s) {
  const double dx = double(s.x2) - s.x1, dy = double(s.y2) - s.y1, l2 = dx * dx + dy * dy;
  const double t = l2 == 0 ? 0 : std::clamp(((px - s.x1) * dx + (py - s.y1) * dy) / l2, 0.0, 1.0);
  return std::hypot(px - (s.x1 + t * dx), py - (s.y1 + t * dy));
}

}  // namespace

// On real copper, every bare trace of the thinnest aperture is found across its own width, and the
// narrowest place is no wider than such a trace.
TEST_F(EdgeAnalyses, TraceWidthOnRealCopperFindsTheKnownTraces) {
  const MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  link.error_limit = 100000;
  for (const char* name : {"haskell-badge-copper-top.gbr", "haskell-badge-copper-bottom.gbr"}) {
    clear_database(true, false);
    const std::string path = std::string(ANALYSIS_TEST_DATA) + "/gerber-format-examples/" + name;
    ASSERT_TRUE(import_listed_file(path.c_str(), COPPER_LAYER)) << name;
    LAYER_POLY_SET copper(COPPER_LAYER, true);
    ASSERT_TRUE(prepare_from_layer(copper, COPPER_LAYER, false, 1000));
    const std::vector<KNOWN_TRACE> known = bare_thinnest_traces(COPPER_LAYER, copper.groups);
    ASSERT_GE(known.size(), 3u) << name;
    const int32_t width = known.front().width;

    // A limit just above the trace width: each known trace has a finding across it, its middle in the
    // trace's copper (a straight run may be found at the bend that ends it) and its length the width.
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.6f", (width + 200) / 1e6);
    const ANSWER listed = run(std::string("MinimumTraceWidth, ") + limit + ", " + limit + ", 1");
    ASSERT_EQ(listed.status, 0) << name;
    std::vector<std::array<double, 4>> found;
    for (const std::string& l : lines(listed.text)) {
      std::array<double, 4> v{};
      int layer = 0;
      ASSERT_EQ(std::sscanf(l.c_str(), "%*[A-Za-z], %d, %lf, %lf, %lf, %lf", &layer, &v[0], &v[1], &v[2], &v[3]), 5)
          << l;
      for (double& c : v) c *= 1e6;
      EXPECT_LT(std::hypot(v[2] - v[0], v[3] - v[1]), width + 201) << l;
      found.push_back(v);
    }
    for (const KNOWN_TRACE& t : known) {
      const bool across = std::any_of(found.begin(), found.end(), [&](const std::array<double, 4>& v) {
        const double mx = (v[0] + v[2]) / 2, my = (v[1] + v[3]) / 2;
        return point_to_segment(mx, my, t.centre_line) <= t.width / 2.0 &&
               std::abs(std::hypot(v[2] - v[0], v[3] - v[1]) - t.width) <= 1.5;
      });
      EXPECT_TRUE(across) << name << " trace " << t.centre_line.x1 << "," << t.centre_line.y1 << " " << t.centre_line.x2
                          << "," << t.centre_line.y2;
    }

    const std::vector<std::string> narrowest = lines(run(std::string("GetMinimumTraceWidth, ") + limit + ", 1").text);
    ASSERT_EQ(narrowest.size(), 1u) << name;
    EXPECT_LE(segment_of_line(narrowest[0]), width + 1.5) << narrowest[0];
  }
}
