// UniqueShapes as a command line through the automation link.

#include <gtest/gtest.h>

#include <string>

#include "analysis/automation.h"
#include "analysis/tests/command_answer.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_changes.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"

namespace {

constexpr int32_t MIL = 1000;

class UniqueShapesCommand : public ::testing::Test {
 protected:
  void TearDown() override {
    undo_clear();
    model_hooks::reset_all();
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  static void pad(int32_t dcode, int32_t x) {
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(dcode));
    add_pad_record(x, 0);
  }
  static int pads_of(int32_t dcode) {
    int n = 0;
    for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_PAD && b->aperture == dcode_index(dcode))
          for (EL_REC* r = b->first; r; r = r->next) ++n;
    return n;
  }
  QUOTE_DATA link;
};

}  // namespace

TEST_F(UniqueShapesCommand, MergesWithinToleranceAndTheNextAnalysisSeesTheMergedCopper) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10 * MIL));
  set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 12 * MIL));
  set_dcode_shape(12, APERTURE_SHAPE(SHAPE_SQUARE, 10 * MIL));
  pad(10, 0);
  pad(11, 30 * MIL);
  pad(12, 90 * MIL);
  const COMMAND_ANSWER before = send_command(link, "GetMinimumSpacing, 1");
  ASSERT_EQ(before.status, 0);
  // The closest points: the round's edge at 5 mil and the 12 mil round's edge at 30 - 6 mil.
  ASSERT_EQ(before.text, "1, 0.005, 0, 0.024, 0\n");

  // The tolerance is a length in the display unit (inch): 3 mil is 30 % of the 10 mil round.
  const uint64_t changes = job_change_count;
  EXPECT_EQ(send_command(link, "UniqueShapes, No, Yes, 0.003").status, 0);
  EXPECT_EQ(pads_of(11), 1) << "only NC tools were asked for";
  EXPECT_EQ(send_command(link, "UniqueShapes, Yes, No, 0.003").status, 0);
  EXPECT_EQ(pads_of(10), 2);
  EXPECT_EQ(aperture_by_dcode(11), nullptr);
  EXPECT_EQ(pads_of(12), 1) << "a square is no round";
  EXPECT_NE(job_change_count, changes);

  // The pad that was 12 mil is 10 mil now: the gap to its neighbour grows by a mil.
  const COMMAND_ANSWER after = send_command(link, "GetMinimumSpacing, 1");
  ASSERT_EQ(after.status, 0);
  EXPECT_EQ(after.text, "1, 0.005, 0, 0.025, 0\n");
}

// A duplicate whose elements a hidden layer keeps stays in the scan: it is counted once all the same.
TEST_F(UniqueShapesCommand, CountsEachDuplicateOnce) {
  for (int32_t d : {10, 11, 12}) set_dcode_shape(d, APERTURE_SHAPE(SHAPE_ROUND, 10 * MIL));
  pad(10, 0);
  pad(11, 30 * MIL);
  pad(12, 60 * MIL);
  for (int32_t d : {11, 12}) {
    find_or_create_bucket({0, 2, 1}, EL_PAD, dcode_index(d));
    add_pad_record(d * MIL, 0);
  }
  update_highest_layers(0x3);
  layer_attrs[2].cfg.state &= ~LAYER_VISIBLE;
  EXPECT_EQ(send_command(link, "UniqueShapes, Yes, No, 0").status, 0);
  layer_attrs[2].cfg.state |= LAYER_VISIBLE;
  EXPECT_EQ(status_line_text, "2 D Codes merged");
  EXPECT_EQ(pads_of(10), 3);
}

TEST_F(UniqueShapesCommand, RefusesANegativeTolerance) {
  EXPECT_EQ(send_command(link, "UniqueShapes, Yes, Yes, -1").status, 5);
}
