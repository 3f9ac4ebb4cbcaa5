// The view's two-pick tools on what boards bring: a copper pour with holes picked first, then
// another element, the way the real window is used.

#include <gtest/gtest.h>

#include "edit/tests/edit_test_support.h"
#include "model/poly_ops.h"
#include "utility/text_units.h"
#include "view/measurement.h"

namespace {

class ToolPicks : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    display_unit = UNIT_MIL;
    set_unit_globals(UNIT_MIL);
  }
};

// The first pick leaves the pour as the highlighted element; the second pick replaces it and must
// neither crash nor lose the measurement.
TEST_F(ToolPicks, EdgeToEdgeFromAPourWithAHoleToAPad) {
  lPOLYGROUP* pour = box_group(0, 0, 100000, 80000);
  pour->add_hole(make_poly({{10000, 10000}, {10000, 20000}, {20000, 20000}, {20000, 10000}}));
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(pour);
  add_pad(0, 1, 1, round_aperture(10, 10000), 150000, 0);
  int step = 0;
  edge_to_edge_click(step, {50000, 50000});
  EXPECT_EQ(step, 1);
  edge_to_edge_click(step, {150000, 0});
  EXPECT_EQ(step, 0);
  EXPECT_EQ(status_line_text.rfind("Edge to edge=45", 0), 0u) << status_line_text;
}

}  // namespace
