// The routing conversion commands as command lines through the automation link.

#include <gtest/gtest.h>

#include <boost/polygon/polygon.hpp>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/element_records.h"
#include "analysis/tests/command_answer.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"

namespace {

namespace bp = boost::polygon;
using namespace boost::polygon::operators;
using BP_POLYGON = bp::polygon_data<int64_t>;
using BP_SET = bp::polygon_set_data<int64_t>;

// Coordinates and sizes are whole units, a million to the inch, so INCH / 100 is a 0.010" tool.
constexpr int32_t INCH = 1000000;

// The helpers write test data straight into database 0, and the conversions themselves are reached
// only as command lines through the link. Results are then read back from the records, the status
// line and the recorded message boxes.
class RoutingCommands : public ::testing::Test {
 protected:
  void TearDown() override {
    // The tool table is global: a tool left behind could be picked by size in the next test.
    nc_tool_table.reset();
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  using ANSWER = COMMAND_ANSWER;
  ANSWER run(const std::string& line) { return send_command(link, line); }
  // Enters the tool as a routing tool before the path that refers to it; the tool number also
  // serves as the bucket's aperture number. The line is handed over to the new record, so callers
  // pass a newly allocated one and do not free it.
  static void path(int layer, int tool, int32_t tool_size, lPOLY* line) {
    nc_tool_table.size[tool] = static_cast<uint32_t>(tool_size);
    nc_tool_table.type[tool] = TOOL_ROUT;
    find_or_create_bucket({0, layer, 1}, EL_PATH, static_cast<uint32_t>(tool));
    add_path_record(new pkPOLY_D(line, static_cast<uint32_t>(tool)));
  }
  // The group starts with the outer outline and takes copies of the holes after it, so the
  // caller's outlines can be locals.
  static void polygon(int layer, const lPOLY& outer, const std::vector<lPOLY>& holes = {}) {
    auto* g = new lPOLYGROUP(outer);
    for (const lPOLY& h : holes) g->add_copy(h);
    find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
    add_polygon_record(g);
  }
  // Four strokes joined end to end, the last returning to (0, 0), so the outline is closed. The
  // side is measured between centre lines; the copper reaches 5000 units further out on each side.
  static void trace_square(int layer, int32_t side) {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10000));
    find_or_create_bucket({0, layer, 1}, EL_TRACE, dcode_index(10));
    add_trace_record(0, 0, side, 0);
    add_trace_record(side, 0, side, side);
    add_trace_record(side, side, 0, side);
    add_trace_record(0, side, 0, 0);
  }
  // Joins the boxes shown since the last reset, so a search finds a message whichever box carried
  // it.
  static std::string shown_text() {
    std::string out;
    for (const auto& b : platform::headless_ui().boxes()) out += b.text + "\n";
    return out;
  }
  // Counts in both databases, so a record that was only moved to database 1 is not taken for a
  // deleted one.
  static size_t count(int layer, uint8_t type) {
    return layer_records(0, layer, type).size() + layer_records(1, layer, type).size();
  }
  // Takes the size of each group's area without its sign, so the direction an outline runs in
  // cannot make two polygons cancel out. Only database 0 is measured.
  static double polygon_area(int layer) {
    double area = 0;
    for (const DBP& ref : layer_records(0, layer, EL_POLYGON))
      area += std::abs(static_cast<POLY_REC*>(ref.record)->group.area());
    return area;
  }

  QUOTE_DATA link;
};

}  // namespace

TEST_F(RoutingCommands, PathsToHolesTurnsARoundPathIntoAHoleOfItsCutSize) {
  // A 0.125" circle cut with a 0.010" tool leaves a 0.135" hole; an open path and a square stay.
  path(5, 1, INCH / 100, new lPOLY(INCH, INCH, INCH / 8));
  auto* open = new lPOLY(lSEG::line(0, 0, INCH / 2, 0));
  open->flags |= POLY_OPEN;
  path(5, 2, INCH / 100, open);
  path(5, 3, INCH / 100, new lPOLY(lRECT{3 * INCH, 0, 3 * INCH + INCH / 8, INCH / 8}));
  // The two numbers give the range of hole sizes in inches, and the 0.135" hole falls inside it.
  const ANSWER a = run("PathsToHoles, 0.001, 0.2, Plated, 5");
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_EQ(count(5, EL_PATH), 2u);
  const std::vector<DBP> pads = layer_records(0, 5, EL_PAD);
  ASSERT_EQ(pads.size(), 1u);
  const auto* pad = static_cast<const PAD_REC*>(pads[0].record);
  EXPECT_NEAR(pad->x, INCH, 2);
  EXPECT_NEAR(pad->y, INCH, 2);
  const APERTURE_SHAPE& shape = apertures[pads[0].bucket->aperture].shape;
  EXPECT_EQ(shape.type, SHAPE_NC_TOOL);
  // The tool cuts half its width beyond the path on each side: 125000 + 10000 = 135000 units.
  EXPECT_NEAR(shape.first_size, 135000, 2);
  EXPECT_NE(status_line_text.find("converted"), std::string::npos);
}

TEST_F(RoutingCommands, PathsToHolesWithAFullDcodeTableChangesNothing) {
  // One free D code for two hole sizes: no path may be lost for a hole that cannot be placed.
  for (int32_t d = 10; d <= 9998; ++d) set_dcode_shape(d, APERTURE_SHAPE(SHAPE_ROUND, 1000 + d));
  const int32_t dcodes_before = dcode_count;
  path(5, 1, INCH / 100, new lPOLY(INCH, INCH, INCH / 8));
  // The cut sizes are 0.135" and 0.26", so the two holes need a D code each.
  path(5, 2, INCH / 100, new lPOLY(2 * INCH, INCH, INCH / 4));
  const ANSWER a = run("PathsToHoles, 0.001, 0.5, Plated, 5");
  EXPECT_EQ(a.status, QUOTE_ERROR);
  EXPECT_EQ(count(5, EL_PATH), 2u);
  EXPECT_EQ(count(5, EL_PAD), 0u);
  // The last free code is still free: the failed run did not define an aperture for the first hole
  // and then stop at the second.
  EXPECT_EQ(dcode_count, dcodes_before);
  // One hole fits.
  run("PathsToHoles, 0.001, 0.2, Plated, 5");
  // An upper limit of 0.2 leaves out the 0.26" hole, so its path stays and the one free code is
  // enough.
  EXPECT_EQ(count(5, EL_PATH), 1u);
  EXPECT_EQ(count(5, EL_PAD), 1u);
}

TEST_F(RoutingCommands, BadArgumentsAndMissingTools) {
  // Layer 5 holds one path, so the count at the end shows that none of the refused commands
  // changed it.
  path(5, 1, INCH / 100, new lPOLY(INCH, INCH, INCH / 8));
  struct CASE {
    const char* line;
    int32_t status;
    const char* message;  // part of the recorded error text
  };
  // The only tool is 0.010" wide. Asking for 0.093 therefore fails at the tool search, while the
  // 0.01 cases get past it and fail because layer 7 has nothing to convert.
  const CASE cases[] = {
      {"PathsToHoles, 0.001, 0.2, Nonsense, 5", QUOTE_ERROR, "Bad or missing arguments"},
      {"PathsToHoles, -0.001, 0.2, Plated, 5", QUOTE_ERROR, "Bad or missing arguments"},
      {"ConvertDataToRoutPaths, 5, ClockWise, Left, 0.0001, 0.093", QUOTE_ERROR,
       "Error 42:\nConvertDataToRoutPaths, 5, ClockWise, Left, 0.0001, 0.093\nCannot find an available routing tool"},
      {"ConvertDataToRoutPaths, 7, ClockWise, Left, 0.0001, 0.01", QUOTE_ERROR,
       "Error 42:\nConvertDataToRoutPaths, 7, ClockWise, Left, 0.0001, 0.01\nCannot generate a routing path in layer "
       "7"},
      {"ConvertDataToRoutPaths, 7, ClockWise, Right, 0.0001, 0.01", QUOTE_ERROR,
       "Error 42:\nConvertDataToRoutPaths, 7, ClockWise, Right, 0.0001, 0.01\nCannot generate a routing path in layer "
       "7"},
      {"TracesToPolygon, 6", QUOTE_ERROR, "No polygons found in layer 6"},
      {"SetRoutCompensation, Sideways, 5", QUOTE_ERROR, "Bad argument: Sideways"},
  };
  for (const CASE& c : cases) {
    // Emptied for each case, so a message from the one before cannot satisfy the search.
    platform::headless_ui().reset();
    const ANSWER a = run(c.line);
    EXPECT_EQ(a.status, c.status) << c.line;
    EXPECT_NE(shown_text().find(c.message), std::string::npos) << c.line << "\n" << shown_text();
  }
  EXPECT_EQ(count(5, EL_PATH), 1u);
}

TEST_F(RoutingCommands, SetRoutCompensationChangesPathsInBothDatabases) {
  EXPECT_EQ(run("SetRoutCompensation, Left, 5").status, 0);  // no paths: nothing to do
  path(5, 1, INCH / 100, new lPOLY(INCH, INCH, INCH / 8));
  path(5, 1, INCH / 100, new lPOLY(2 * INCH, INCH, INCH / 8));
  // Moves the first two paths to database 1; the third is added to database 0 afterwards, so the
  // layer has paths in both.
  move_layer_data(element_dbs[1].layers[5], element_dbs[0].layers[5], false, false);
  path(5, 1, INCH / 100, new lPOLY(3 * INCH, INCH, INCH / 8));
  // Cleared by hand, so that it can only become true through the command.
  layer_poly_cache_invalid = false;
  ASSERT_EQ(run("SetRoutCompensation, Right, 5").status, 0);
  EXPECT_TRUE(layer_poly_cache_invalid);
  for (int db : {0, 1})
    for (const DBP& ref : layer_records(db, 5, EL_PATH))
      EXPECT_EQ(static_cast<pkPOLY_D*>(ref.record)->compensation(), COMPENSATION_RIGHT);
  layer_poly_cache_invalid = false;
  // Every path already has this compensation, so a repeat must not mark the cache invalid and
  // cause needless rebuilding.
  run("SetRoutCompensation, Right, 5");
  EXPECT_FALSE(layer_poly_cache_invalid) << "nothing changed";
}

TEST_F(RoutingCommands, PathsToTracesDrawsEachSegmentWithTheToolSize) {
  path(5, 1, INCH / 50, new lPOLY(lRECT{0, 0, INCH, INCH / 2}));
  ASSERT_EQ(run("PathsToTraces, 5").status, 0);
  EXPECT_EQ(count(5, EL_PATH), 0u);
  const std::vector<DBP> traces = layer_records(0, 5, EL_TRACE);
  // The rectangle's single closed path gives one trace for each of its four sides, drawn with a
  // round aperture as wide as the tool, 20000 units.
  ASSERT_EQ(traces.size(), 4u);
  EXPECT_EQ(apertures[traces[0].bucket->aperture].shape.type, SHAPE_ROUND);
  EXPECT_EQ(apertures[traces[0].bucket->aperture].shape.first_size, INCH / 50);
}

TEST_F(RoutingCommands, TracesToPolygonReplacesAClosedOutlineByOnePolygon) {
  trace_square(2, INCH);
  ASSERT_EQ(run("TracesToPolygon, 2").status, 0);
  EXPECT_EQ(count(2, EL_TRACE), 0u);
  ASSERT_EQ(count(2, EL_POLYGON), 1u);
  // The polygon follows the centre lines, giving 1e12 square units. Following the strokes' outer
  // edges would add about 2e10, far more than the tolerance of 1e6.
  EXPECT_NEAR(polygon_area(2), double(INCH) * INCH, 1e6);
  EXPECT_EQ(status_line_text, "Layer 2 replaced with one polygon");
  // An open outline is no polygon, and the layer keeps its data.
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  find_or_create_bucket({0, 3, 1}, EL_TRACE, dcode_index(10));
  add_trace_record(0, 0, INCH, 0);
  add_trace_record(INCH, 0, INCH, INCH);
  EXPECT_EQ(run("TracesToPolygon, 3").status, QUOTE_ERROR);
  EXPECT_EQ(count(3, EL_TRACE), 2u);
}

TEST_F(RoutingCommands, ConvertDataToRoutPathsMakesOnePathAndChecksWhatTheToolLeaves) {
  // The outlines are listed in mils and scaled by this when drawn, so 1000 becomes one inch.
  constexpr int32_t MIL = 1000;
  // A square outline, and one with a 40-mil notch that the 93.75-mil tool cannot enter.
  const std::vector<lPOINT> square = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  const std::vector<lPOINT> notched = {{0, 0},     {1000, 0},  {1000, 1000}, {520, 1000},
                                       {520, 700}, {480, 700}, {480, 1000},  {0, 1000}};
  struct CASE {
    const std::vector<lPOINT>* outline;
    const char* arguments;
    // Expected number of lines in the answer, one for each place where the tool leaves material.
    int warnings;
  };
  // Around the outside a square comes out whole and the notch is left standing; a square hole cut
  // from inside keeps the tool's round corners (four warnings) unless they are below the area.
  const CASE cases[] = {
      {&square, "ClockWise, Left, 0.0001", 0},
      {&notched, "ClockWise, Left, 0.0001", 1},
      {&square, "CounterClockWise, Left, 0.0001", 4},
      {&square, "CounterClockWise, Left, 0.001", 0},
  };
  for (const CASE& c : cases) {
    clear_database(true, false);
    // Tool 7 is found by its width: 93750 units is the 0.09375 given at the end of the command.
    nc_tool_table.size[7] = 93750;
    nc_tool_table.type[7] = TOOL_ROUT;
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10000));
    find_or_create_bucket({0, 2, 1}, EL_TRACE, dcode_index(10));
    const std::vector<lPOINT>& v = *c.outline;
    for (size_t i = 0; i < v.size(); ++i) {
      // The modulo joins the last point back to the first, which closes the outline.
      const lPOINT a = v[i], b = v[(i + 1) % v.size()];
      add_trace_record(a.x * MIL, a.y * MIL, b.x * MIL, b.y * MIL);
    }
    const ANSWER answer = run(std::string("ConvertDataToRoutPaths, 2, ") + c.arguments + ", 0.09375");
    ASSERT_EQ(answer.status, 0) << answer.text;
    const std::vector<DBP> paths = layer_records(0, 2, EL_PATH);
    ASSERT_EQ(paths.size(), 1u);
    auto& made = *static_cast<pkPOLY_D*>(paths[0].record);
    EXPECT_EQ(made.tool, 7u);
    EXPECT_EQ(made.compensation(), COMPENSATION_LEFT);
    EXPECT_EQ(count(2, EL_TRACE), 0u);
    // In an inside corner a tool of radius 0.046875" leaves r * r * (1 - pi / 4), about 0.00047
    // square inch. That is above 0.0001, so the square hole gets four warnings, and below 0.001,
    // so there it gets none.
    EXPECT_EQ(std::count(answer.text.begin(), answer.text.end(), '\n'), c.warnings) << c.arguments << answer.text;
    if (c.outline == &notched) {
      // The warning sits in the notch.
      double x = 0, y = 0;
      // The answer gives positions in inches, so the notch, 480 to 520 mils across and 700 to 1000
      // high, becomes the bounds checked below.
      ASSERT_EQ(std::sscanf(answer.text.c_str(), "Warning, 2, %lf, %lf", &x, &y), 2) << answer.text;
      EXPECT_GT(x, 0.480);
      EXPECT_LT(x, 0.520);
      EXPECT_GT(y, 0.700);
      EXPECT_LT(y, 1.000);
    }
  }
}

// Cut from inside, a flashed pad is copper like any drawn area: a layer of one 1/8" pad (and one
// with a pad on a drawn square's corner) gives a path along the copper's outline.
TEST_F(RoutingCommands, ConvertDataToRoutPathsFollowsFlashedPadsFromInside) {
  constexpr int32_t PAD = INCH / 8;
  for (const char* mode : {"CounterClockWise, Left", "ClockWise, Right", "CounterClockWise, None"}) {
    for (bool with_square : {false, true}) {
      clear_database(true, false);
      nc_tool_table.size[7] = 93750;
      nc_tool_table.type[7] = TOOL_ROUT;
      if (with_square) trace_square(2, INCH);
      set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, PAD));
      find_or_create_bucket({0, 2, 1}, EL_PAD, dcode_index(11));
      // On the square's corner the pad joins the drawn strokes into one piece of copper, which
      // still has to give a single path; alone, it stands at (3, 3) inches.
      const lPOINT centre = with_square ? lPOINT{INCH, INCH} : lPOINT{3 * INCH, 3 * INCH};
      add_pad_record(centre.x, centre.y);
      const ANSWER answer = run(std::string("ConvertDataToRoutPaths, 2, ") + mode + ", 0.0001, 0.09375");
      ASSERT_EQ(answer.status, 0) << mode << " " << answer.text << shown_text();
      const std::vector<DBP> paths = layer_records(0, 2, EL_PATH);
      ASSERT_EQ(paths.size(), 1u) << mode;
      EXPECT_EQ(count(2, EL_PAD), 0u);
      const lRECT box = static_cast<pkPOLY_D*>(paths[0].record)->line->box;
      // The path runs on the pad's edge, 62500 units from its centre. Moved inwards by the tool's
      // radius, it would miss by 46875.
      EXPECT_NEAR(box.xmax, centre.x + PAD / 2, 5) << mode;
      EXPECT_NEAR(box.ymax, centre.y + PAD / 2, 5) << mode;
      // With the square, the left end is the centre line of its left stroke, at 0, and not that
      // stroke's outer edge at -5000.
      EXPECT_NEAR(box.xmin, with_square ? 0 : centre.x - PAD / 2, 5) << mode;
      EXPECT_EQ(count(2, EL_TRACE), 0u);
    }
  }
}

TEST_F(RoutingCommands, MakeRoutPCBViewIsTheRoutedAreasOutsideTheBoardCopper) {
  // The source: a panel with a slot and a round cut-out; the board copper overlaps part of the slot.
  const lPOLY slot(lRECT{2 * INCH, 2 * INCH, 8 * INCH, 4 * INCH});
  // The third argument is a diameter, which is why the check below rebuilds this cut-out with a
  // radius of INCH.
  const lPOLY round(5 * INCH, 7 * INCH, 2 * INCH);
  polygon(1, lPOLY(lRECT{0, 0, 10 * INCH, 10 * INCH}), {slot, round});
  polygon(2, lPOLY(lRECT{6 * INCH, 3 * INCH, 9 * INCH, 5 * INCH}));
  // The cache is primed with the target layer's one old polygon: the result must be measured fresh.
  polygon(3, lPOLY(lRECT{20 * INCH, 20 * INCH, 21 * INCH, 21 * INCH}));
  // A single polygon has no neighbour to measure against, hence the zeros.
  ASSERT_EQ(run("GetMinimumSpacing, 3").text, "3, 0,0,0,0\n");
  ASSERT_EQ(run("MakeRoutPCBView, 3, 1, 2").status, 0);

  // The expected area is worked out separately with Boost.Polygon. The slot has 12 square inches,
  // of which the board covers 2 (x from 6 to 8, y from 3 to 4), and the circle adds pi, so about
  // 13.14 remain.
  BP_SET routed, board;
  auto box = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    BP_POLYGON p;
    const bp::point_data<int64_t> pts[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    p.set(std::begin(pts), std::end(pts));
    return p;
  };
  routed.insert(box(2 * INCH, 2 * INCH, 8 * INCH, 4 * INCH));
  BP_POLYGON circle;
  std::vector<bp::point_data<int64_t>> pts;
  // Half a degree for each point. The area this loses against a true circle, about 4e7 square
  // units, is small beside the tolerance of about 6.3e9 used below.
  for (int i = 0; i < 720; ++i)
    pts.push_back({std::llround(5 * INCH + INCH * std::cos(i * M_PI / 360)),
                   std::llround(7 * INCH + INCH * std::sin(i * M_PI / 360))});
  circle.set(pts.begin(), pts.end());
  routed.insert(circle);
  board.insert(box(6 * INCH, 3 * INCH, 9 * INCH, 5 * INCH));
  routed -= board;
  std::vector<BP_POLYGON> parts;
  routed.get(parts);
  double expected = 0;
  for (const BP_POLYGON& p : parts) expected += std::abs(bp::area(p));
  // Chord error of the engine's arcs (1000 units) over the circle's circumference.
  EXPECT_NEAR(polygon_area(3) - double(INCH) * INCH, expected, 2 * M_PI * INCH * 1000);
  // The layer's old square stays and the rest of the slot and the circle join it, which is also
  // why one square inch is taken off the measured area.
  EXPECT_EQ(count(3, EL_POLYGON), 3u);
  const ANSWER spacing = run("GetMinimumSpacing, 3");
  ASSERT_EQ(spacing.status, 0);
  EXPECT_NE(spacing.text, "3, 0,0,0,0\n") << "the new polygons were measured";
}
