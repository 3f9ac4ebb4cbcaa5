// Booleans once answered wrong, on a road that consumes them: a layer's outline, whose dark level
// unites its polygons and whose clear level is cut out of them (`camtool outline`). The answers are
// compared with Boost.Polygon's on the same polygons.

#include <gtest/gtest.h>

#include <string>

#include "geometry/boolean_engine.h"
#include "geometry/poly_text.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/tests/model_test_support.h"
#include "tools/tests/camtool_test_support.h"
#include "tools/tests/meeting_faults.h"
#include "utility/layer_set.h"
#include "utility/testing/test_files.h"

using namespace meeting_faults;

namespace {

class CamtoolOutlineBooleans : public JobTest {
 protected:
  // Layer 1 of a job: the groups of `dark` on level 1, those of `clear` on level 2 (cut out of
  // level 1); the job file's path.
  std::string save_layer(const std::string& dark, const std::string& clear) {
    for (int level = 1; level <= 2; ++level) {
      const std::string& text = level == 1 ? dark : clear;
      if (text.empty()) continue;
      POLYGROUP_LIST groups;
      std::string error;
      EXPECT_TRUE(read_polygon_text(text, groups, error)) << error;
      while (lPOLYGROUP* g = groups.pop_front()) {
        find_or_create_bucket({0, 1, level}, EL_POLYGON, NO_APERTURE);
        add_polygon_record(g);
      }
    }
    const std::string job = folder / "layer.job";
    EXPECT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    return job;
  }
  // The layer's outline as camtool writes it.
  std::string outline_of(const std::string& job) {
    const std::string out = folder / "outline.txt";
    const CAMTOOL_RESULT r = camtool_run({"outline", "--layer", "1", "--out", out, job});
    EXPECT_EQ(r.status, 0) << r.err;
    return read_test_file(out);
  }
  void expect_area(const std::string& text, double want, double tol, const char* what) {
    const MEASURED m = measured(text);
    EXPECT_NEAR(m.covered, want, tol) << what << "\n" << text;
    EXPECT_NEAR(m.listed, want, tol) << what << "\n" << text;
  }
  TEST_FOLDER folder;
};

}  // namespace

// Fault 2: two polygons of the dark level hold the same hole with arcs; their union keeps it once.
TEST_F(CamtoolOutlineBooleans, ADarkLevelKeepsAHoleBothPolygonsHold) {
  for (const std::string& hole : {arc_hole, rounded_hole}) {
    const std::string dark = square_a + hole + "group\n" + square_b + hole;
    const std::string text = outline_of(save_layer(dark, ""));
    const double want =
        oracle::measure(oracle::unite(set_of_text(square_a + hole), set_of_text(square_b + hole)), 0).area;
    expect_area(text, want, 2e7, "union");
    EXPECT_EQ(measured(text).holes, 1) << text;
  }
}

// Fault 3: the holes differ by one unit; the union keeps their common part.
TEST_F(CamtoolOutlineBooleans, ADarkLevelKeepsHolesOneUnitApart) {
  const std::string dark = square_a + unit_hole_a + "group\n" + square_b + unit_hole_b;
  const std::string text = outline_of(save_layer(dark, ""));
  const double want =
      oracle::measure(oracle::unite(set_of_text(square_a + unit_hole_a), set_of_text(square_b + unit_hole_b)), 0).area;
  expect_area(text, want, 1e6, "union");
  EXPECT_EQ(measured(text).holes, 1) << text;
}

// Fault 1: a clear polygon running along a via clearance of the dark copper, and across its
// outline, is cut out.
TEST_F(CamtoolOutlineBooleans, AClearLevelAlongAClearanceCuts) {
  const std::string copper = fault1_outline(), clear = fault1_cutter();
  const std::string text = outline_of(save_layer(copper, clear));
  const double want = oracle::measure(oracle::subtract(set_of_text(copper), set_of_text(clear)), 0).area;
  expect_area(text, want, 2e6, "difference");
}

// Fault 4: a clear level of many small squares across the copper's edge: the copper's boundary is
// traced about once, not once for every square.
TEST_F(CamtoolOutlineBooleans, AClearLevelOfManyPolygonsTracesTheCopperOnce) {
  const int n = 4000, m = 400;
  const std::string copper = fault4_entry(n), clear = fault4_cutters(m);
  const std::string job = save_layer(copper, clear);
  const uint64_t before = boolean_traced_points();
  const std::string text = outline_of(job);
  EXPECT_LT(boolean_traced_points() - before, 20u * (n + 4 * m));
  const double want = oracle::measure(oracle::subtract(set_of_text(copper), set_of_text(clear)), 0).area;
  expect_area(text, want, 1e5, "difference");
}
