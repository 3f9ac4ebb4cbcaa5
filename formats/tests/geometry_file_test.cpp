/*
 * Compares the complete text that the geometry writer produces for small hand-built jobs, line
 * ends included. Each test adds elements to the global job with the shared builder helpers, calls
 * the fixture's write(), and checks order, signs, units and number format in one string. Units and
 * view visibility are globals too, so the fixture puts them back after each test.
 */
#include "formats/geometry_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/tests/writer_job_builders.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/units.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/testing/comma_locale.h"

using namespace writer_job;

namespace {

// One inch in database units. Integer division applies: 5 * IN / 4 is exactly 1.25 inch, but IN /
// 3 is cut to 333333.
constexpr int32_t IN = 1000000;

class GeometryFile : public ::testing::Test {
 protected:
  void TearDown() override {
    clear_database(true, false);
    display_unit = UNIT_INCH;
    display_factor = db_units_per(UNIT_INCH);
    display_decimals = unit_decimals(UNIT_INCH);
    view_visibility_flags = saved_visibility_;
  }

  std::string write(const char* layers = "All") {
    const std::string path = folder / "geometry.txt";
    EXPECT_TRUE(write_geometry_file(LAYER_SET::from_text(layers), path, true));
    return read_test_file(path);
  }

  TEST_FOLDER folder;
  // Initialised when gtest constructs the fixture, before the test body runs, so it holds the
  // flags as they were before the test altered them.
  uint8_t saved_visibility_ = view_visibility_flags;
};

uint32_t tool_aperture(int32_t dcode, int tool, int32_t size) {
  APERTURE_SHAPE s;
  NC_TOOL{tool, size, TOOL_PLATED}.to_shape(s);
  return aperture(dcode, s);
}

}  // namespace

TEST_F(GeometryFile, ClearTraceAndDrilledPad) {
  // Ordinal 2 is a clear level, which puts the minus sign before Straight; the pad on ordinal 3 is
  // dark again. As its aperture is a tool, the pad is listed as a Hole under tool number 3, not
  // under D12.
  trace(1, 2, aperture(11, shape(SHAPE_ROUND, 10000)), {0, 0}, {5 * IN / 4, 0});
  pad(1, 3, tool_aperture(12, 3, 35000), IN / 2, IN / 2);
  EXPECT_EQ(write(),
            "Quenterra geometry file V2\r\n"
            "Units, inch\r\n"
            "-Straight, D11, X0, Y0, X1.25, Y0\r\n"
            "Hole, T3, X0.5, Y0.5\r\n");
}

TEST_F(GeometryFile, PolygonsPathsArcsAndBlocks) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 10000));
  polygon(1, 2,
          {{{0, 0}, {3 * IN, 0}, {3 * IN, 3 * IN}, {0, 3 * IN}},
           {{IN / 2, IN / 2}, {IN / 2, IN}, {IN, IN}, {IN, IN / 2}},
           {{2 * IN, 2 * IN}, {2 * IN, 5 * IN / 2}, {5 * IN / 2, 5 * IN / 2}, {5 * IN / 2, 2 * IN}}});
  find_or_create_bucket({0, 1, 3}, EL_PATH, 5);
  add_path_record(new pkPOLY_D(make_poly({{0, 0}, {IN, 0}, {IN, IN}}, true), 5, 7));
  arc(1, d10, {0, 0}, {0, IN}, {IN, 0});
  // A block of three repeats: its pad is listed once, where it is stored.
  insert_sr_stack.push({3, 1, IN, 0, 1});
  pad(1, 1, d10, 4 * IN, 0);
  insert_sr_stack.clear();
  // Selected elements come after all unselected ones of the layer.
  find_or_create_bucket({1, 1, 1}, EL_PAD, d10);
  add_pad_record(5 * IN, 0);
  // Output follows the ordinals, not the order of creation: the pad and arc on 1, the polygon on
  // 2, the path on 3. X and Y in the polygon, hole and path heads are extents, not positions: both
  // holes read 0.5 by 0.5 although the second starts at (2, 2). The arc lists start, middle, end
  // and centre.
  const std::string expected_head =
      "Quenterra geometry file V2\r\n"
      "Units, inch\r\n"
      "Pad, D10, X4, Y0\r\n"
      "Arc, D10, X0, Y1, X0.707107, Y0.707107, X1, Y0, (X0, Y0)\r\n"
      "-Polygon, Start, X3, Y3, E4, H2\r\n"
      "\tStraight, X0, Y0, X3, Y0\r\n"
      "\tStraight, X3, Y0, X3, Y3\r\n"
      "\tStraight, X3, Y3, X0, Y3\r\n"
      "\tStraight, X0, Y3, X0, Y0\r\n"
      "Polygon, Hole, X0.5, Y0.5, E4\r\n"
      "\tStraight, X0.5, Y0.5, X0.5, Y1\r\n"
      "\tStraight, X0.5, Y1, X1, Y1\r\n"
      "\tStraight, X1, Y1, X1, Y0.5\r\n"
      "\tStraight, X1, Y0.5, X0.5, Y0.5\r\n"
      "Polygon, Hole, X0.5, Y0.5, E4\r\n"
      "\tStraight, X2, Y2, X2, Y2.5\r\n"
      "\tStraight, X2, Y2.5, X2.5, Y2.5\r\n"
      "\tStraight, X2.5, Y2.5, X2.5, Y2\r\n"
      "\tStraight, X2.5, Y2, X2, Y2\r\n"
      "Polygon, End\r\n"
      "Path, T5, X1, Y1, P7\r\n"
      "\tStraight, X0, Y0, X1, Y0\r\n"
      "\tStraight, X1, Y0, X1, Y1\r\n"
      "Path, End\r\n";
  EXPECT_EQ(write(), expected_head + "Pad, D10, X5, Y0\r\n");

  // A hidden table is left out; a set without a visible layer that holds elements gives the head.
  view_visibility_flags &= static_cast<uint8_t>(~VISIBLE_SELECTED);
  // The block's second copy would also lie at X5. That line disappears with the selected table, so
  // it came from the selected pad and not from the repeat.
  EXPECT_EQ(write(), expected_head);
  EXPECT_EQ(write("2-5"), "Quenterra geometry file V2\r\nUnits, inch\r\n");
}

TEST_F(GeometryFile, DisplayUnitMillimetre) {
  trace(1, 1, aperture(11, shape(SHAPE_ROUND, 10000)), {0, 0}, {5 * IN / 4, -IN / 3});
  // These three globals describe one unit and have to change together.
  display_unit = UNIT_MM;
  display_factor = db_units_per(UNIT_MM);
  display_decimals = unit_decimals(UNIT_MM);
  // 1.25 inch is 31.75 mm. The cut -333333 units give -8.4666582 mm, printed as -8.46666; an exact
  // third would end in 7.
  const std::string expected =
      "Quenterra geometry file V2\r\nUnits, mm\r\nStraight, D11, X0, Y0, X31.75, Y-8.46666\r\n";
  EXPECT_EQ(write(), expected);

  // C number formatting follows the locale, so the same job is written again under a decimal comma
  // and must give the same bytes.
  COMMA_LOCALE_SCOPE comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be installed or built here";
  EXPECT_EQ(write(), expected);
}

TEST_F(GeometryFile, UnwritableFolderKeepsNothing) {
  trace(1, 1, aperture(11, shape(SHAPE_ROUND, 10000)), {0, 0}, {IN, 0});
  EXPECT_FALSE(write_geometry_file(LAYER_SET(true), folder / "missing/geometry.txt", true));
  // Neither the file nor the missing folder may have been created.
  EXPECT_EQ(folder.names(), std::set<std::string>{});
  // The failed write can leave its number in this global, which TearDown does not reset and other
  // tests read.
  last_error_number = 0;
}
