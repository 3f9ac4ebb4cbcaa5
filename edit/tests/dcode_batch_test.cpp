#include "edit/dcode_batch.h"

#include <gtest/gtest.h>

#include "edit/tests/edit_test_support.h"
#include "model/custom_apertures.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

namespace {

class DcodeBatchTest : public EditTest {
 protected:
  void TearDown() override {
    dcode_batch_values = {};
    last_error_number = 0;
    forget_recorded_error();
    EditTest::TearDown();
  }
  // D<dcode> with the shape and n pads on layer 1.
  static void define(int32_t dcode, const APERTURE_SHAPE& s, int pads) {
    ASSERT_TRUE(set_dcode_shape(dcode, s));
    for (int k = 0; k < pads; ++k) add_pad(0, 1, 1, dcode_index(dcode), 1000 * dcode, 1000 * k);
  }
  static int pads_of(int32_t dcode) {
    const uint32_t index = dcode_index(dcode);
    return index == NO_APERTURE ? 0 : records_of(0, EL_PAD, index);
  }
  static std::string error_text() { return recorded_error() ? recorded_error()->text : ""; }
};

TEST_F(DcodeBatchTest, TranscodeToRangeNeedsOneFreeTargetPerUsedSource) {
  struct CASE {
    const char* name;
    DC_RANGE range;
    bool defined_unused_20;  // a defined D code without elements counts as free
    bool used_21;            // a used D code of the range is passed over
    int32_t expect_10, expect_11;
    int error;
  };
  const CASE cases[] = {
      {"exact fit", {20, 21}, false, false, 20, 21, 0},
      {"one short", {20, 20}, false, false, 0, 0, 41},
      {"defined unused target reused", {20, 21}, true, false, 20, 21, 0},
      {"used target skipped", {20, 22}, false, true, 20, 22, 0},
      {"used target leaves one short", {20, 21}, false, true, 0, 0, 41},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    define(10, shape(SHAPE_ROUND, 100), 2);
    define(11, shape(SHAPE_SQUARE, 200), 3);
    define(12, shape(SHAPE_ROUND, 300), 0);  // selected but unused: not a source
    if (c.defined_unused_20) define(20, shape(SHAPE_ROUND, 7), 0);
    if (c.used_21) define(21, shape(SHAPE_ROUND, 9), 1);
    const std::string before = dump_job_for_test();

    const int count = transcode_to_range({10, 11, 12}, c.range, 0);
    if (c.error) {
      EXPECT_EQ(count, -1);
      EXPECT_EQ(last_error_number, c.error);
      const std::string range = c.range.first == c.range.last ? str_printf("%d", c.range.first)
                                                              : str_printf("%d-%d", c.range.first, c.range.last);
      EXPECT_EQ(error_text(), "Error 41:\nThere aren't enough unused D Codes in the range " + range +
                                  "\n.2 unused D Codes are needed");
      EXPECT_EQ(dump_job_for_test(), before);
    } else {
      EXPECT_EQ(count, 2);
      EXPECT_EQ(status_line_text, "2 D Codes transcoded");
      EXPECT_EQ(pads_of(10), 0);
      EXPECT_EQ(pads_of(11), 0);
      EXPECT_EQ(pads_of(c.expect_10), 2);
      EXPECT_EQ(pads_of(c.expect_11), 3);
      EXPECT_TRUE(shapes_equal(aperture_by_dcode(c.expect_10)->shape, shape(SHAPE_ROUND, 100), 0));
      EXPECT_TRUE(shapes_equal(aperture_by_dcode(c.expect_11)->shape, shape(SHAPE_SQUARE, 200), 0));
      // Undo gives every element back to its D code.
      undo_last();
      EXPECT_EQ(pads_of(10), 2);
      EXPECT_EQ(pads_of(11), 3);
      EXPECT_EQ(pads_of(c.expect_10), 0);
    }
    last_error_number = 0;
    forget_recorded_error();
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(DcodeBatchTest, TranscodeWithSwellSwellsOnlyTheTargets) {
  define(10, shape(SHAPE_ROUND, 100), 1);
  EXPECT_EQ(transcode_to_range({10}, {30, 40}, 50), 1);
  EXPECT_EQ(aperture_by_dcode(30)->shape.first_size, 150);
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 100);
}

TEST_F(DcodeBatchTest, TranscodeInsideOrOutsideTheFrame) {
  for (uint8_t mode : {1, 2}) {
    SCOPED_TRACE(static_cast<int>(mode));
    job_display.frame = {-100, -100, 1500, 1500};  // a new job starts with the default frame
    define(10, shape(SHAPE_ROUND, 100), 0);
    add_pad(0, 1, 1, dcode_index(10), 0, 0);     // inside the frame
    add_pad(0, 1, 1, dcode_index(10), 5000, 0);  // outside
    dcode_batch_values.frame_mode = mode;
    EXPECT_EQ(transcode_to_range({10}, {30, 40}, 0), 1);
    EXPECT_EQ(pads_of(10), 1);
    EXPECT_EQ(pads_of(30), 1);
    const EL_BUCKET* b = element_dbs[0].layers[1].first->first;
    for (; b && b->aperture != dcode_index(30); b = b->next) {}
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<const PAD_REC*>(b->first)->x, mode == 1 ? 0 : 5000);
    EXPECT_EQ(engine_state.inside, 1);
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(DcodeBatchTest, TranscodeOfUnusedSelectionRefuses) {
  define(10, shape(SHAPE_ROUND, 100), 0);
  EXPECT_EQ(transcode_to_range({10}, {30, 40}, 0), -1);
  EXPECT_EQ(status_line_text, "There is nothing to transcode");
}

TEST_F(DcodeBatchTest, ShapeOperations) {
  struct CASE {
    const char* name;
    int op;
    double factor;
    int32_t swell;
    double degrees;
    APERTURE_SHAPE before;
    int expect_count;
    const char* message;
    uint8_t type_after;
    int32_t first_after, second_after;
  };
  const CASE cases[] = {
      {"scale area 4 doubles", DCODE_OP_SCALE_AREA, 4, 0, 0, shape(SHAPE_ROUND, 1000), 1, "One D Code scaled",
       SHAPE_ROUND, 2000, 0},
      {"scale dim 3", DCODE_OP_SCALE_DIM, 3, 0, 0, shape(SHAPE_RECT, 1000, 500), 1, "One D Code scaled", SHAPE_RECT,
       3000, 1500},
      {"swell", DCODE_OP_SWELL, 1, 200, 0, shape(SHAPE_ROUND, 1000), 1, "One D Code swelled", SHAPE_ROUND, 1200, 0},
      {"rotate 90 turns an obround", DCODE_OP_ROTATE, 1, 0, 90, shape(SHAPE_OBROUND, 2000, 1000), 1,
       "One D Code rotated", SHAPE_OBROUND, 1000, 2000},
      {"rotate 45 keeps a round standard", DCODE_OP_ROTATE, 1, 0, 45, shape(SHAPE_ROUND, 1000), 1, "One D Code rotated",
       SHAPE_ROUND, 1000, 0},
      {"round on grid counts nothing", DCODE_OP_ROUND_FINE, 1, 0, 0, shape(SHAPE_ROUND, 2000), 0, "No D Codes rounded",
       SHAPE_ROUND, 2000, 0},
      {"round off grid", DCODE_OP_ROUND_FINE, 1, 0, 0, shape(SHAPE_ROUND, 2400), 1, "One D Code rounded", SHAPE_ROUND,
       2000, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    define(10, c.before, 1);
    dcode_batch_values.scale_factor = c.factor;
    dcode_batch_values.swell_amount = c.swell;
    EXPECT_EQ(modify_selected_dcodes(c.op, {10}, c.degrees), c.expect_count);
    EXPECT_EQ(status_line_text, c.message);
    const APERTURE_SHAPE& after = aperture_by_dcode(10)->shape;
    EXPECT_EQ(after.type, c.type_after);
    EXPECT_EQ(after.first_size, c.first_after);
    if (after.flags() & SF_TWO_SIZES) {
      EXPECT_EQ(after.second_size, c.second_after);
    }
    clear_database(true, false);
  }
}

TEST_F(DcodeBatchTest, RotateByFortyFiveMakesAnObroundCustom) {
  define(10, shape(SHAPE_OBROUND, 2000, 1000), 1);
  EXPECT_EQ(modify_selected_dcodes(DCODE_OP_ROTATE, {10}, 45), 1);
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_CUSTOM);
}

TEST_F(DcodeBatchTest, NullOperationsAreRefusedWithoutChange) {
  define(10, shape(SHAPE_ROUND, 1000), 1);
  dcode_batch_values.scale_factor = 1.0;
  EXPECT_EQ(modify_selected_dcodes(DCODE_OP_SCALE_DIM, {10}), -1);
  EXPECT_EQ(last_error_number, 19);
  EXPECT_EQ(error_text(), "Error 19:\nNull operation");
  last_error_number = 0;
  EXPECT_EQ(modify_selected_dcodes(DCODE_OP_GROW, {10}), -1);
  EXPECT_EQ(last_error_number, 19);
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 1000);
}

TEST_F(DcodeBatchTest, FirstRefusalEndsTheBatchAndEarlierChangesStay) {
  define(10, shape(SHAPE_ROUND, 1000), 1);
  define(11, shape(SHAPE_ROUND, 100), 1);
  define(12, shape(SHAPE_ROUND, 1000), 1);
  dcode_batch_values.swell_amount = -500;
  EXPECT_EQ(modify_selected_dcodes(DCODE_OP_SWELL, {10, 11, 12}), 1);
  EXPECT_EQ(last_error_number, 42);
  EXPECT_EQ(error_text(), "Error 42:\nD11: Cannot swell shape or its primitives");
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 500);
  EXPECT_EQ(aperture_by_dcode(11)->shape.first_size, 100);
  EXPECT_EQ(aperture_by_dcode(12)->shape.first_size, 1000);
}

TEST_F(DcodeBatchTest, UniqueShapesAtToleranceZeroMergesOnlyIdenticalShapes) {
  define(10, shape(SHAPE_ROUND, 100), 2);
  define(11, shape(SHAPE_ROUND, 100), 3);  // used duplicate: its elements go to D10
  define(12, shape(SHAPE_ROUND, 100), 0);  // unused duplicate: removed
  define(13, shape(SHAPE_ROUND, 101), 1);  // differs by one unit: kept
  define(20, shape(SHAPE_SQUARE, 50), 0);  // lower unused duplicate: removed
  define(21, shape(SHAPE_SQUARE, 50), 4);
  EXPECT_EQ(merge_similar_shapes(0, 3), 3);
  EXPECT_EQ(status_line_text, "3 D Codes merged");
  EXPECT_EQ(pads_of(10), 5);
  EXPECT_EQ(aperture_by_dcode(11), nullptr);
  EXPECT_EQ(aperture_by_dcode(12), nullptr);
  EXPECT_EQ(pads_of(13), 1);
  EXPECT_EQ(aperture_by_dcode(20), nullptr);
  EXPECT_EQ(pads_of(21), 4);
}

TEST_F(DcodeBatchTest, UniqueShapesToleranceAndKinds) {
  define(10, shape(SHAPE_ROUND, 1000), 1);
  define(11, shape(SHAPE_ROUND, 1010), 1);
  EXPECT_EQ(merge_similar_shapes(20, 2), 0);  // only NC tools asked for
  EXPECT_EQ(merge_similar_shapes(20, 1), 1);
  EXPECT_EQ(pads_of(10), 2);
}

TEST_F(DcodeBatchTest, BlankListsAndChanges) {
  define(10, shape(SHAPE_ROUND, 100), 1);
  define(11, shape(SHAPE_ROUND, 200), 1);
  define(12, shape(SHAPE_ROUND, 300), 0);
  std::vector<int32_t> visible, blanked;
  blank_dcodes_lists(visible, blanked);
  EXPECT_EQ(visible, (std::vector<int32_t>{10, 11}));
  EXPECT_TRUE(blanked.empty());
  EXPECT_EQ(blank_dcodes({10}, {11}), 1);
  EXPECT_EQ(status_line_text, "1 D Codes changed");
  blank_dcodes_lists(visible, blanked);
  EXPECT_EQ(blanked, (std::vector<int32_t>{11}));
  EXPECT_EQ(blank_dcodes({10, 11}, {}), 1);
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_ROUND);
}

TEST_F(DcodeBatchTest, TranscodeSelectionAdoptsTheShapeOfASingleSource) {
  struct CASE {
    const char* name;
    bool second_source;  // a trace of D11 among the selection
    bool target_defined;
    uint8_t target_type_after;
  };
  const CASE cases[] = {
      {"one source: an undefined target adopts it", false, false, SHAPE_ROUND},
      {"two sources: the target stays undefined", true, false, SHAPE_UNDEFINED},
      {"a defined target keeps its shape", false, true, SHAPE_SQUARE},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    set_dcode_shape(10, shape(SHAPE_ROUND, 100));
    set_dcode_shape(11, shape(SHAPE_ROUND, 200));
    if (c.target_defined) set_dcode_shape(30, shape(SHAPE_SQUARE, 50));
    add_pad(1, 1, 1, dcode_index(10), 0, 0);
    add_trace(1, 1, 1, dcode_index(c.second_source ? 11 : 10), 0, 0, 1000, 0);
    add_pad(0, 1, 1, dcode_index(10), 5000, 0);  // not selected: stays

    EXPECT_EQ(transcode_selection(30), 2);
    EXPECT_EQ(status_line_text, "2 elements transcoded to D30");
    EXPECT_EQ(aperture_by_dcode(30)->shape.type, c.target_type_after);
    if (c.target_type_after == SHAPE_ROUND) {
      EXPECT_EQ(aperture_by_dcode(30)->shape.first_size, 100);
    }
    EXPECT_EQ(records_of(1, EL_PAD, dcode_index(30)) + records_of(1, EL_TRACE, dcode_index(30)), 2);
    EXPECT_EQ(records_of(0, EL_PAD, dcode_index(10)), 1);
    undo_last();
    EXPECT_EQ(records_of(1, EL_PAD, dcode_index(10)), 1);
    EXPECT_EQ(records_of(1, EL_PAD, dcode_index(30)), 0);
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(DcodeBatchTest, LayersOfTheSelectedDcodes) {
  define(10, shape(SHAPE_ROUND, 100), 1);
  define(11, shape(SHAPE_ROUND, 200), 0);
  add_trace(1, 3, 1, dcode_index(11), 0, 0, 10, 0);  // selected elements count too
  define(12, shape(SHAPE_ROUND, 300), 0);
  LAYER_SET expected = LAYER_SET::single(1);
  expected.set(3, true);
  EXPECT_EQ(show_dcode_layers({10, 11}), "D 10-11:\n" + layer_set_text(expected, true));
  EXPECT_EQ(show_dcode_layers({12}), "D 12:\nNOT used in the loaded data");
}

}  // namespace
