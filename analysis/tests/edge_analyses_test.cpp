// The board edge and trace width commands as command lines through the automation interface, on
// jobs of traces: an outline on layer 2 drawn with a thin aperture, copper on layer 1.

#include "analysis/edge_analyses.h"
#include "analysis/tests/command_answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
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
#include "model/layers.h"
#include "model/tests/model_test_support.h"
#include "model/walks.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/temp_files.h"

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
    if (job_metric) {
      // Back from the millimetres of the real board's test: the empty job switched, then cleared for
      // the default frame in inches.
      set_units(UNIT_INCH, false);
      conversion_factor = 1.0;
      settings_block.reset_defaults();
      clear_database(true, false);
    }
  }
  using ANSWER = COMMAND_ANSWER;
  ANSWER run(const std::string& line) { return send_command(link, line); }
  static void trace(int layer, int dcode, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    find_or_create_bucket({0, layer, 1}, EL_TRACE, dcode_index(dcode));
    add_trace_record(x1, y1, x2, y2);
  }
  static void outline(const std::vector<lPOINT>& corners, int layer = OUTLINE_LAYER) {
    for (size_t i = 0; i < corners.size(); ++i) {
      const lPOINT& a = corners[i];
      const lPOINT& b = corners[(i + 1) % corners.size()];
      trace(layer, 11, a.x, a.y, b.x, b.y);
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

namespace {

// The answers as the commands gave them when they merged every layer whole: every piece of every
// layer's copper measured to the outline, in layer order and piece order.
class WHOLE_LAYERS {
 public:
  explicit WHOLE_LAYERS(std::initializer_list<int> layers) {
    for (int layer : layers) {
      copper_.push_back(std::make_unique<LAYER_POLY_SET>(layer, true));
      EXPECT_TRUE(prepare_from_layer(*copper_.back(), layer, false, 1000)) << layer;
    }
  }
  std::string listing(int outline_layer, uint32_t limit) const {
    std::string out;
    measure(outline_layer, [&](int layer, const pkPOLY& edge, const lPOLYGROUP& g) {
      const lPOINT first = g.polygons->vertex_point(0);
      const bool outside = !edge.contains_point(first.x, first.y);
      POINT_PAIR segment;
      if (edge_clearance(edge, g, outside ? NO_DISTANCE : limit, segment) != NO_DISTANCE || outside)
        out += std::to_string(layer) + ", " + format_segment(segment) + "\n";
    });
    return out;
  }
  std::string closest(int outline_layer) const {
    uint32_t best = NO_DISTANCE;
    std::string out;
    measure(outline_layer, [&](int layer, const pkPOLY& edge, const lPOLYGROUP& g) {
      POINT_PAIR segment;
      const uint32_t d = edge_clearance(edge, g, best, segment);
      if (d < best) best = d, out = std::to_string(layer) + ", " + format_segment(segment) + "\n";
    });
    return best == NO_DISTANCE ? "No path\n" : out;
  }

 private:
  template <class FN>
  void measure(int outline_layer, FN&& fn) const {
    const std::vector<ROUT_CHAIN> paths = outline_paths(outline_layer);
    ASSERT_EQ(paths.size(), 1u);
    const std::unique_ptr<lPOLY> polygon = outline_polygon(paths.front());
    ASSERT_TRUE(polygon);
    pkPOLY edge(*polygon);
    edge.prepare();
    for (const auto& set : copper_) {
      POLYGROUP_PTR_LIST groups;
      set->group_ptr_list(groups);
      for (const lPOLYGROUP* g : groups.items) fn(set->layer, edge, *g);
    }
  }
  std::vector<std::unique_ptr<LAYER_POLY_SET>> copper_;
};

}  // namespace

// The real four-layer board (copper F, In1, In2, B in layers 1-4) inside frames drawn on layer 6.
// Only copper outside the frame or nearer to it than the limit is listed, and the closest copper is
// the first of the least distance: layers whose copper keeps away are never merged, and every answer
// is the one of every layer merged whole.
TEST_F(EdgeAnalyses, RealBoardAnswersAsWithEveryLayerMerged) {
  const MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const std::string folder = make_temp_folder("edgeboard");
  int layer = 0;
  for (const char* name : {"ESP32-PoE_Rev_M-F_Cu.gbr", "ESP32-PoE_Rev_M-In1_Cu.gbr", "ESP32-PoE_Rev_M-In2_Cu.gbr",
                           "ESP32-PoE_Rev_M-B_Cu.gbr"}) {
    // The import writes its report beside the file: it reads a copy.
    const std::string copy = folder + "/" + name;
    std::filesystem::copy_file(std::string(BOARD_DATA) + "/" + name, copy);
    ASSERT_TRUE(import_listed_file(copy.c_str(), ++layer)) << name;
  }
  delete_temp_folder(folder.c_str());
  ASSERT_EQ(run("SetUnits, mm").status, 0);
  link.error_limit = 100000;
  const WHOLE_LAYERS whole{1, 2, 3, 4};
  constexpr int32_t MM = 100000;
  struct CASE {
    const char* what;
    lRECT frame;                        // mm
    int listed_merges, closest_merges;  // at 0.15 mm; every layer's copper comes equally near the board's edges
  };
  const CASE cases[] = {
      {"on the board's edges", {0, 0, 28, 80}, 0, 4},
      {"2 mm inside them, across the copper of every layer", {2, 2, 26, 78}, 4, 1},
      {"over the right side only", {-5, -5, 20, 85}, 4, 1},
      {"far round the board", {-40, -40, 70, 120}, 0, 4},
      {"round the middle, most copper outside", {10, 30, 18, 50}, 4, 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run("DeleteData, 6").status, 0);
    const lRECT f{c.frame.xmin * MM, c.frame.ymin * MM, c.frame.xmax * MM, c.frame.ymax * MM};
    outline({{f.xmin, f.ymin}, {f.xmax, f.ymin}, {f.xmax, f.ymax}, {f.xmin, f.ymax}}, 6);
    for (const auto& [limit, text] : {std::pair{0u, "0"}, std::pair{15000u, "0.15"}, std::pair{100000u, "1"}}) {
      clear_layer_poly_cache();
      const uint64_t before = layer_poly_preparations;
      const ANSWER listed = run(std::string("MinimumEdgeClearance, 6, ") + text + ", 1-4");
      EXPECT_EQ(listed.status, 0);
      EXPECT_EQ(listed.text, whole.listing(6, limit)) << "limit " << text;
      if (limit == 15000) {
        EXPECT_EQ(layer_poly_preparations - before, uint64_t(c.listed_merges));
      }
    }
    clear_layer_poly_cache();
    const uint64_t before = layer_poly_preparations;
    const ANSWER closest = run("GetMinimumEdgeClearance, 6, 1-4");
    EXPECT_EQ(closest.status, 0);
    EXPECT_EQ(closest.text, whole.closest(6));
    EXPECT_EQ(layer_poly_preparations - before, uint64_t(c.closest_merges));
  }
}

// A board with a notch in its left side (outline on layer 9) and copper of every kind the layers'
// merging has to respect: pads far inside (1, with a square that comes 0.02 inch near the right
// edge), a pour whose box takes in the notch while it keeps away from it (2), a pad far outside (3),
// copper that comes 0.005 inch near the edge but is cut back to 0.02 by a clear level (4), copies of
// a step-and-repeat block 0.035 inch from the bottom edge (5) and a negative layer (7). The closest
// copper ties between layers 1 and 4; layer 4's elements come nearer, so it is merged first, and
// the earlier layer still wins. Every answer is the one of every layer merged whole, and the layers
// whose elements keep away are not merged.
TEST_F(EdgeAnalyses, AnswersAsWithEveryLayerMerged) {
  constexpr int EDGE = 9;
  const int32_t s = BOARD;
  outline({{0, 0}, {s, 0}, {s, s}, {0, s}, {0, 600000}, {100000, 600000}, {100000, 400000}, {0, 400000}}, EDGE);
  const uint32_t pad = round_aperture(13, 10000);
  auto polygon = [](int layer, int32_t ordinal, lPOLYGROUP* g) {
    find_or_create_bucket({0, layer, ordinal}, EL_POLYGON, NO_APERTURE);
    add_polygon_record(g);
  };
  for (int i = 1; i < 5; ++i) add_pad(0, 1, 1, pad, i * 180000, 700000);
  polygon(1, 1, box_group(880000, 450000, 980000, 550000));
  polygon(2, 1,
          make_polygroup(make_poly({{50000, 100000},
                                    {900000, 100000},
                                    {900000, 900000},
                                    {50000, 900000},
                                    {50000, 700000},
                                    {200000, 700000},
                                    {200000, 300000},
                                    {50000, 300000}})));
  add_pad(0, 3, 1, pad, 500000, 500000);
  add_pad(0, 3, 1, pad, 3 * s, s / 2);
  polygon(4, 1, box_group(600000, 100000, 995000, 200000));
  polygon(4, 2, box_group(980000, 90000, 996000, 210000));
  insert_sr_stack.push(SR_PARAMS{3, 1, 300000, 0, 1});
  add_pad(0, 5, 1, pad, 200000, 40000);
  insert_sr_stack.clear();
  add_pad(0, 7, 1, pad, 400000, 500000);
  add_pad(0, 7, 1, pad, 600000, 500000);
  set_layer_state_bits(7, true, LAYER_NEGATIVE);

  link.error_limit = 100000;
  const WHOLE_LAYERS whole{1, 2, 3, 4, 5, 7};
  struct CASE {
    const char* limit;
    uint32_t units;
    int merges;  // before, every layer was
  };
  const CASE cases[] = {{"0", 0, 2},        {"0.003", 3000, 2}, {"0.01", 10000, 3},
                        {"0.03", 30000, 4}, {"0.06", 60000, 6}, {"0.3", 300000, 6}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.limit);
    clear_layer_poly_cache();
    const uint64_t before = layer_poly_preparations;
    const ANSWER listed = run(std::string("MinimumEdgeClearance, 9, ") + c.limit + ", 1-7");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.text, whole.listing(EDGE, c.units));
    EXPECT_EQ(layer_poly_preparations - before, uint64_t(c.merges));
  }
  clear_layer_poly_cache();
  const uint64_t before = layer_poly_preparations;
  const ANSWER closest = run("GetMinimumEdgeClearance, 9, 1-7");
  EXPECT_EQ(closest.text, whole.closest(EDGE));
  EXPECT_EQ(closest.text.substr(0, 3), "1, ");
  EXPECT_NEAR(segment_of_line(closest.text), 20000, 1);
  EXPECT_EQ(layer_poly_preparations - before, 3u) << "the negative layer, 4 and 1";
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
