// The rout output of the NC writer: routing paths as Excellon and Sieb & Meyer rout blocks.
//
// The golden files under data/nc_out/ were checked by hand against the rout output rules: a metric
// job (100,000 units per mm) written as 3.3 millimetres with leading zeros omitted (10 mm -> 10000).
// - excellon_rout.drl: per path G00 with both words of the start, then G41 (left compensation, the
//   centre line is written) or G40 (uncompensated), the feed F025 only before the first path (it
//   does not change), M15, the moves (G01 first, later lines of the same G code without it, words
//   left out when unchanged), G02 with a positive A for a quarter turn, M17; the paths ordered by
//   their numbers; T03 once; M30.
// - sieb_meyer_rout.drl: "%%3000"; a square as a vertex line "X..Y..T0T3" (tool on the first), each
//   move with its G code after the coordinates, G42 and the feed F1.5 (25 mm/s / 16.667 in m/min)
//   on the first move only, a vertex line at the end; then the four compensated circles, each as a
//   vertex line at the centre, the centre with G45 (ccw left), G46 (cw right), G47 (ccw right) or
//   G48 (cw left) and R = half the diameter (5 mm), the vertex line again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/data_file.h"
#include "formats/export_driver.h"
#include "formats/nc_writer.h"
#include "formats/nc_writer_rout.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/step_repeat.h"
#include "model/units.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"

namespace {

constexpr int32_t MM = 100000;

std::string golden(const std::string& name) {
  return read_test_file(std::string(FORMATS_TEST_DATA) + "/nc_out/" + name);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find("\r\n", p);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

lSEG arc(lPOINT centre, lPOINT from, lPOINT to, bool ccw) {
  lSEG s;
  s.fit_arc(centre.x, centre.y, from, to, ccw);
  return s;
}

class NcRoutOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    set_unit_globals(UNIT_MM);
    clear_database(true, false);
    nc_output_options = NC_FORMAT();
    nc_output_options.modes_line = 0;
    nc_output_options.format = COORD_FORMAT{CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE | CF_METRIC, 3, 3};
    nc_output_options.feed_on = 1;
    nc_output_options.feed_rate = 25;
    set_rout_output_options(ROUT_OUTPUT_OPTIONS());
    tool_aperture(3, 200000);
  }
  void TearDown() override {
    clear_database(true, false);
    set_unit_globals(UNIT_INCH);
    clear_database(true, false);
    export_settings = EXPORT_SETTINGS();
    set_rout_output_options(ROUT_OUTPUT_OPTIONS());
    last_error_number = 0;
  }

  static void tool_aperture(int tool, int32_t size) {
    nc_tool_table.set(NC_TOOL{tool, size, TOOL_ROUT});
    APERTURE_SHAPE shape;
    NC_TOOL{tool, size, TOOL_ROUT}.to_shape(shape);
    set_dcode_shape(100 + tool, shape);
  }

  // Adds the path to layer 1 (inside the block when given); the number orders the paths.
  static pkPOLY_D* add_path(pkPOLY_D* path, uint32_t number, BUCKET_HEAD* block = nullptr) {
    path->extra = number;
    EL_BUCKET* b =
        block ? push_new_bucket(block, EL_PATH, path->tool) : find_or_create_bucket({0, 1, 1}, EL_PATH, path->tool);
    path->next = b->first;
    b->first = path;
    return path;
  }

  static pkPOLY_D* square(lPOINT low, int32_t side, int compensation, bool clockwise) {
    lPOLY box(lRECT{low.x, low.y, low.x + side, low.y + side});
    box.set_orientation(clockwise);
    return path_from_polygon(box, 3, compensation);
  }

  static pkPOLY_D* circle(lPOINT centre, int32_t diameter, int compensation, bool clockwise) {
    lPOLY c(centre.x, centre.y, diameter);
    c.set_orientation(clockwise);
    return path_from_polygon(c, 3, compensation);
  }

  std::string write(int dialect) {
    nc_output_options.dialect = static_cast<int8_t>(dialect - NC_OUTPUT_EXCELLON);
    const std::string path = folder / "out.drl";
    LAYER_SET set;
    set.set(1, true);
    EXPECT_TRUE(export_nc_file(path, set)) << status_line_text;
    return std::filesystem::exists(path) ? read_test_file(path) : std::string();
  }

  TEST_FOLDER folder;
};

TEST_F(NcRoutOutput, ExcellonRoutMatchesTheGoldenFile) {
  // An open compensated line and quarter arc, then an uncompensated closed square.
  add_path(path_from_chain(
               {lSEG::line(0, 0, 10 * MM, 0), arc({10 * MM, -10 * MM}, {10 * MM, 0}, {20 * MM, -10 * MM}, false)}, 3,
               COMPENSATION_LEFT, false),
           1);
  add_path(square({30 * MM, 0}, 5 * MM, COMPENSATION_NONE, false), 2);
  EXPECT_EQ(write(NC_OUTPUT_EXCELLON), golden("excellon_rout.drl"));
}

TEST_F(NcRoutOutput, SiebMeyerRoutAndCircleCyclesMatchTheGoldenFile) {
  add_path(square({0, 0}, 10 * MM, COMPENSATION_RIGHT, false), 1);
  const struct {
    int compensation;
    bool clockwise;
  } circles[] = {
      {COMPENSATION_LEFT, false}, {COMPENSATION_RIGHT, true}, {COMPENSATION_RIGHT, false}, {COMPENSATION_LEFT, true}};
  uint32_t number = 2;
  for (const auto& c : circles) {
    add_path(circle({20 * MM * static_cast<int32_t>(number), 0}, 10 * MM, c.compensation, c.clockwise), number);
    ++number;
  }
  EXPECT_EQ(write(NC_OUTPUT_SIEB_MEYER), golden("sieb_meyer_rout.drl"));
}

TEST_F(NcRoutOutput, FeedUnitsFollowOutputAndJobUnits) {
  struct CASE {
    const char* what;
    bool job_metric, metric_output;
    int code;
    double excellon, sieb_meyer;
  } cases[] = {
      {"metric to metric below 3000: dm/min", true, true, 1000, 25, 15},
      {"metric to metric from 3000: m/min", true, true, 3000, 25, 1.5},
      {"inch job to metric output from 3000: m/min", false, true, 3000, 25 * 0.42333333333333334, 25 * 0.0254},
      // The feed unit of a format code does not depend on the job's units: dm/min below 3000.
      {"inch job to metric output below 3000: dm/min", false, true, 1000, 25 * 0.42333333333333334, 25 * 0.254},
      {"metric job to inch output", true, false, 9, 25 / 0.42333333333333334, 25 / 0.42333333333333334},
      {"inch to inch", false, false, 9, 25, 25},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    set_unit_globals(c.job_metric ? UNIT_MM : UNIT_INCH);
    EXPECT_DOUBLE_EQ(excellon_feed(25, c.metric_output), c.excellon);
    EXPECT_DOUBLE_EQ(sieb_meyer_feed(25, c.metric_output, c.code), c.sieb_meyer);
  }
  set_unit_globals(UNIT_MM);
}

TEST_F(NcRoutOutput, PlungeMovesToTheMiddleOfTheEdgeAfterACorner) {
  // The clockwise square runs (0, 10) (10, 10) (10, 0) (0, 0): every vertex is a corner.
  enum LEAD { NO_LEAD, PLAIN_LEAD, REAL_LEAD };
  struct CASE {
    const char* what;
    uint8_t options;
    int compensation;
    bool clockwise;
    LEAD lead;
    std::string plunge, last_move;
  } cases[] = {
      {"relocated to the middle of the top edge, the cut ends there", ROUT_RELOCATE_PLUNGE, COMPENSATION_RIGHT, true,
       NO_LEAD, "G00X5000Y10000", "X5000"},
      // Paths read from files or made by the commands carry the plain lead.
      {"a plain lead is no lead", ROUT_RELOCATE_PLUNGE, COMPENSATION_RIGHT, true, PLAIN_LEAD, "G00X5000Y10000",
       "X5000"},
      {"a lead keeps its plunge", ROUT_RELOCATE_PLUNGE, COMPENSATION_RIGHT, true, REAL_LEAD, "G00X-1000Y9000",
       "X1000Y9000"},
      {"option off", 0, COMPENSATION_RIGHT, true, NO_LEAD, "G00X0Y10000", "Y10000"},
      // Cut outside, the plunge stays at the path's start, as with the option off.
      {"left compensation stays", ROUT_RELOCATE_PLUNGE, COMPENSATION_LEFT, true, NO_LEAD, "G00X0Y10000", "Y10000"},
      {"counter-clockwise stays", ROUT_RELOCATE_PLUNGE, COMPENSATION_RIGHT, false, NO_LEAD, "G00X0Y0", "Y0"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    clear_database(true, false);
    tool_aperture(3, 200000);
    set_rout_output_options({.options = c.options});
    pkPOLY_D* p = add_path(square({0, 0}, 10 * MM, c.compensation, c.clockwise), 1);
    if (c.lead == NO_LEAD) p->lead = PATH_LEAD{};
    if (c.lead == REAL_LEAD) {
      // From 1 mm behind and 1 mm right of the entry at the vertex (0, 10).
      p->lead.along = -MM;
      p->lead.across = -MM;
    }
    p->update_entry_point();
    const std::vector<std::string> lines = lines_of(write(NC_OUTPUT_EXCELLON));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], c.plunge);
    const auto m17 = std::find(lines.begin(), lines.end(), "M17");
    ASSERT_NE(m17, lines.end());
    EXPECT_EQ(*(m17 - 1), c.last_move);
  }
}

TEST_F(NcRoutOutput, ArcsBecomeChordsOnTheCircle) {
  set_rout_output_options({.options = ROUT_ARCS_TO_CHORDS, .chords = {.method = CHORD_BY_ANGLE, .angle = 10}});
  add_path(circle({0, 0}, 20 * MM, COMPENSATION_NONE, false), 1);
  const std::vector<std::string> lines = lines_of(write(NC_OUTPUT_EXCELLON));
  int moves = 0;
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find("G02"), std::string::npos) << l;
    EXPECT_EQ(l.find("G03"), std::string::npos) << l;
    EXPECT_EQ(l.find('A'), std::string::npos) << l;
    if (l.rfind("G01", 0) == 0 || (moves > 0 && (l[0] == 'X' || l[0] == 'Y'))) ++moves;
  }
  EXPECT_EQ(moves, 36);  // a full turn in 10 degree chords
}

// Step-and-repeat levels around rout paths: Excellon M25 ... R codes ... M08, Sieb & Meyer M31 on the
// first vertex line and every copy as an M50 offset, the last with M30; expanded, every copy.
TEST_F(NcRoutOutput, StepAndRepeatAroundPaths) {
  SR_BLOCK* block = new_sr_bucket(target_sublayer(0, 1, 1), SR_PARAMS{3, 2, 10 * MM, 5 * MM, next_sr_block_id()});
  add_path(path_from_chain({lSEG::line(0, 0, 2 * MM, 0)}, 3, COMPENSATION_NONE, false), 1, block);
  nc_output_options.feed_on = 0;
  nc_output_options.nc_flags = NCO_SR_CODES;
  EXPECT_EQ(lines_of(write(NC_OUTPUT_EXCELLON)),
            (std::vector<std::string>{"%", "T03", "M25", "G00X0Y0", "G40", "M15", "G01X2000", "M17", "M01",
                                      "R2M02XY5000", "M01", "R3M02X10000Y", "M08", "M30"}));
  EXPECT_EQ(lines_of(write(NC_OUTPUT_SIEB_MEYER)),
            (std::vector<std::string>{"%%3000", "X0Y0T0T3M31", "X2000G1G40", "X2000Y0T0", "X0Y0M50", "X10000Y0M50",
                                      "X20000Y0M50", "X20000Y5000M50", "X10000Y5000M50", "X0Y5000M50M30"}));
  nc_output_options.nc_flags = 0;
  const std::vector<std::string> expanded = lines_of(write(NC_OUTPUT_EXCELLON));
  EXPECT_EQ(std::count(expanded.begin(), expanded.end(), "M15"), 6);
  EXPECT_EQ(std::count(expanded.begin(), expanded.end(), "T03"), 1);
}

}  // namespace
