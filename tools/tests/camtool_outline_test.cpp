// camtool outline: a layer's and a board layer's copper from a job file, its counts, its area and the
// polygon text it writes; bad command lines and refused board layers.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "geometry/poly_text.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/tests/model_test_support.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/layer_set.h"
#include "utility/testing/test_files.h"

namespace {

void add_box(int layer, int32_t ordinal, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  find_or_create_bucket({0, layer, ordinal}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* g = box_group(x1, y1, x2, y2);
  add_polygon_record(g);
}

// The area the tool printed, in square inches; NaN without an area line.
double printed_area(const std::string& out) {
  const size_t at = out.find("area ");
  return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + 5));
}

class CamtoolOutline : public JobTest {
 protected:
  void TearDown() override {
    for (int l = 1; l <= 2; ++l) reset_layer_attr(l);
    JobTest::TearDown();
  }

  // Layer 1: a 0.2 inch square with a scratched 0.05 inch square inside, and a round trace 0.1 inch
  // long and 0.01 inch wide; layer 2 scratches the left half of the square. Both make board layer 1.
  std::string save_board(const TEST_FOLDER& folder) {
    add_box(1, 1, 0, 0, 200000, 200000);
    add_box(1, 2, 50000, 50000, 100000, 100000);
    add_trace(0, 1, 3, round_aperture(10, 10000), 500000, 0, 600000, 0);
    add_box(2, 1, 0, 0, 100000, 200000);
    layer_attrs[1].cfg.bnum = layer_attrs[2].cfg.bnum = 1;
    set_layer_state_bits(2, true, LAYER_SCRATCH);
    const std::string job = folder / "board.job";
    EXPECT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    return job;
  }
};

constexpr double TRACE_AREA = 0.1 * 0.01 + M_PI * 0.01 * 0.01 / 4;  // square inches

}  // namespace

TEST_F(CamtoolOutline, LayerAndBoardLayerWithCountsAreaAndPolygonFile) {
  TEST_FOLDER folder;
  const std::string job = save_board(folder);

  CAMTOOL_RESULT r = camtool_run({"outline", "--layer", "1", "--area", "--out", folder / "l1.txt", job});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("area")), "groups 2\nholes 1\n");
  EXPECT_NEAR(printed_area(r.out), 0.04 - 0.0025 + TRACE_AREA, 2e-6);
  EXPECT_NE(r.out.find(" sq in\n"), std::string::npos) << r.out;

  // The file reads back as the same copper.
  POLYGROUP_LIST groups;
  std::string error;
  ASSERT_TRUE(read_polygon_text(read_test_file(folder / "l1.txt"), groups, error)) << error;
  EXPECT_NEAR(groups.area() / 1e12, printed_area(r.out), 1e-6);

  // The scratch layer removes the left half, the hole with it.
  r = camtool_run({"outline", "--board", "1", "--area", job});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("area")), "groups 2\nholes 0\n");
  EXPECT_NEAR(printed_area(r.out), 0.02 + TRACE_AREA, 2e-6);

  // Without --area no area is computed; an empty layer is no error.
  r = camtool_run({"outline", "--layer", "7", job});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "groups 0\nholes 0\n");
  EXPECT_EQ(highest_used_layer(), 0);  // the tool leaves no job behind
}

TEST_F(CamtoolOutline, ImportedGerberWithCutIn) {
  // A region drawn with a cut-in comes out as one group with its hole.
  const CAMTOOL_RESULT r =
      camtool_run({"outline", "--layer", "1", std::string(FORMATS_TEST_DATA) + "/gerber-regions/example_cutin.gbr"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "groups 1\nholes 1\n");
}

TEST_F(CamtoolOutline, ScratchFirstBoardLayerIsRefused) {
  TEST_FOLDER folder;
  add_box(1, 1, 0, 0, 100, 100);
  add_box(2, 1, 0, 0, 100, 100);
  layer_attrs[1].cfg.bnum = layer_attrs[2].cfg.bnum = 3;
  set_layer_state_bits(1, true, LAYER_SCRATCH);
  const std::string job = folder / "scratch-first.job";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const CAMTOOL_RESULT r = camtool_run({"outline", "--board", "3", "--out", folder / "never.txt", job});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("\ncamtool: outline: the outline could not be built\n"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "never.txt"));
}

TEST_F(CamtoolOutline, CommandLineErrors) {
  const std::string some = std::string(FORMATS_TEST_DATA) + "/gerber-regions/example_cutin.gbr";
  const struct {
    camtool::ARGS args;
    int status;
  } cases[] = {
      {{"outline", some}, 2},                                  // neither --layer nor --board
      {{"outline", "--layer", "1", "--board", "1", some}, 2},  // both
      {{"outline", "--layer", "0", some}, 2},                  // out of range
      {{"outline", "--layer", "256", some}, 2},
      {{"outline", "--layer", "1x", some}, 2},
      {{"outline", "--layer", "1"}, 2},  // no input
      {{"outline", "--layer", "1", "--bogus", some}, 2},
      {{"outline", "--layer", "1", "/nonexistent/board.gbr"}, 1},
      {{"outline", "--help"}, 0},
  };
  for (const auto& c : cases) {
    const CAMTOOL_RESULT r = camtool_run(c.args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find("usage: camtool outline"), std::string::npos);
    }
  }
}
