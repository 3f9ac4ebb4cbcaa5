/*
 * Checks the batch commands on D codes: moving elements to free D codes of a range, scaling,
 * swelling, rotating and rounding shapes, merging equal shapes, blanking, and giving the selection
 * another D code. Table 0 holds the unselected elements and table 1 the selected ones; a test
 * fills them, sets the options it needs in the global dcode_batch_values and then calls the
 * command. Results are read back from the aperture table, the record counts, the status line and
 * the recorded error. Loops over cases clear the database at the end of a pass, because the cases
 * of a test share one job.
 */
#include "edit/dcode_batch.h"

#include <gtest/gtest.h>

#include "edit/dcode_pick.h"
#include "edit/tests/edit_test_support.h"
#include "model/custom_apertures.h"
#include "model/step_repeat.h"
#include "model/stroke_text.h"
#include "model/walks.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

namespace {

class DcodeBatchTest : public EditTest {
 protected:
  // The options and the last error are globals that outlive a test, so they are reset here before
  // the base class does its own teardown.
  void TearDown() override {
    dcode_batch_values = {};
    last_error_number = 0;
    forget_recorded_error();
    EditTest::TearDown();
  }
  // D<dcode> with the shape and n pads on layer 1.
  static void define(int32_t dcode, const APERTURE_SHAPE& s, int pads) {
    // A failed ASSERT in a helper leaves just the helper: the test is marked as failed but goes on
    // in the caller.
    ASSERT_TRUE(set_dcode_shape(dcode, s));
    // Pads of one D code share x = 1000 * dcode and are 1000 apart in y, so those of D10 lie at
    // (10000, 0), (10000, 1000) and none sits on a pad of another D code.
    for (int k = 0; k < pads; ++k) add_pad(0, 1, 1, dcode_index(dcode), 1000 * dcode, 1000 * k);
  }
  static int pads_of(int32_t dcode) {
    // An undefined D code has no index and counts as 0 pads. Only table 0 is counted, so selected
    // pads are left out.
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
  // D10 and D11 have pads, so two free targets are needed. In the range 20-22 a used D21 leaves 20
  // and 22, which fits; in 20-21 it leaves 20 alone, which gives error 41.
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
    // Taken before the call, so that a refused transcode can be shown to leave no partial change
    // behind.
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
      // The target takes the source's shape even when it was defined before: D20 with size 7 ends
      // up with size 100.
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
  // The swell is added once to the size: 100 + 50 = 150. D10 stays defined with 100.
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
    // Mode 1 moves the elements inside the frame and mode 2 those outside, so one of the two pads
    // moves either way.
    dcode_batch_values.frame_mode = mode;
    EXPECT_EQ(transcode_to_range({10}, {30, 40}, 0), 1);
    EXPECT_EQ(pads_of(10), 1);
    EXPECT_EQ(pads_of(30), 1);
    // Walks the buckets of the first level to the one of D30; its single pad tells by its x which
    // of the two moved.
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
  // D10 is defined but has no elements, so there is no source. The refusal is -1, not a count of
  // 0.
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
  // Scaling the area by 4 scales a size by the square root, so 1000 becomes 2000; scaling the
  // dimension by 3 takes 1000 by 500 to 3000 by 1500. A swell of 200 is added once, giving 1200. A
  // turn by 90 degrees swaps the two sizes of the obround, while a round shape turned by 45 keeps
  // its size yet counts as rotated. Fine rounding takes 2400 down to 2000, but 2000 is already on
  // the grid and counts as unchanged.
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
    // The second size is compared for shapes that have one, so the 0 in the round cases is not
    // looked at.
    if (after.flags() & SF_TWO_SIZES) {
      EXPECT_EQ(after.second_size, c.second_after);
    }
    clear_database(true, false);
  }
}

TEST_F(DcodeBatchTest, RotateByFortyFiveMakesAnObroundCustom) {
  define(10, shape(SHAPE_OBROUND, 2000, 1000), 1);
  // At 45 degrees a width and a height no longer describe the obround, so it turns into a custom
  // shape; at 90 degrees it could stay standard.
  EXPECT_EQ(modify_selected_dcodes(DCODE_OP_ROTATE, {10}, 45), 1);
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_CUSTOM);
}

TEST_F(DcodeBatchTest, NullOperationsAreRefusedWithoutChange) {
  define(10, shape(SHAPE_ROUND, 1000), 1);
  dcode_batch_values.scale_factor = 1.0;
  // A factor of 1 would leave the sizes as they are. The call reports -1 and error 19 rather than
  // a count of 0, unlike a rounding that has no effect.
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
  // D10 goes from 1000 to 500. D11 would become 100 - 500 = -400 and is refused, which ends the
  // batch before D12. The result counts the one change already made.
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
  // The second argument chooses the kinds to merge as bits, here both. D11, D12 and D20 go, which
  // makes 3, and D10 gets 2 + 3 = 5 pads. Of the squares the higher D21 survives because it is the
  // one with elements.
  EXPECT_EQ(merge_similar_shapes(0, 3), 3);
  EXPECT_EQ(status_line_text, "3 D Codes merged");
  EXPECT_EQ(pads_of(10), 5);
  EXPECT_EQ(aperture_by_dcode(11), nullptr);
  EXPECT_EQ(aperture_by_dcode(12), nullptr);
  EXPECT_EQ(pads_of(13), 1);
  EXPECT_EQ(aperture_by_dcode(20), nullptr);
  EXPECT_EQ(pads_of(21), 4);
}

// The window starts with "Only" the current layer pressed: the merge still moves the elements of every
// visible layer, and each duplicate counts once, also one that keeps elements on a hidden layer.
TEST_F(DcodeBatchTest, UniqueShapesMergesEveryLayerWithOnlyTheCurrentOneAndCountsEachDuplicateOnce) {
  install_selection_filter();
  selection_filter.all_layers = 0;
  selection_filter.layer = 1;
  const auto pad_on = [](int layer, int32_t dcode) { add_pad(0, layer, 1, dcode_index(dcode), 0, 1000 * layer); };
  struct CASE {
    const char* name;
    bool hide_layer_three;
    int pads_of_d10;
    std::vector<int32_t> left;  // the D codes left of the three
  };
  // Five pads lie on layers 1 to 4, two of them on layer 3. With that layer hidden 5 - 2 = 3 end
  // up on D10, and D11 and D12 must stay defined for the pads left there.
  const CASE cases[] = {
      {"every layer shown", false, 5, {10}},
      {"a hidden layer keeps D11 and D12", true, 3, {10, 11, 12}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t d : {10, 11, 12}) ASSERT_TRUE(set_dcode_shape(d, shape(SHAPE_ROUND, 100)));
    pad_on(1, 10);
    pad_on(2, 11);
    pad_on(4, 12);
    pad_on(3, 11);
    pad_on(3, 12);
    update_highest_layers(0x3);
    if (c.hide_layer_three) layer_attrs[3].cfg.state &= ~LAYER_VISIBLE;
    EXPECT_EQ(merge_similar_shapes(0, 1), 2);
    EXPECT_EQ(status_line_text, "2 D Codes merged");
    EXPECT_EQ(pads_of(10), c.pads_of_d10);
    std::vector<int32_t> left;
    for (int32_t d : {10, 11, 12})
      if (aperture_by_dcode(d)) left.push_back(d);
    EXPECT_EQ(left, c.left);
    // The merge works past the filter's one-layer setting but must leave that setting as the user
    // had it.
    EXPECT_EQ(selection_filter.all_layers, 0);
    layer_attrs[3].cfg.state |= LAYER_VISIBLE;
    clear_database(true, false);
  }
}

TEST_F(DcodeBatchTest, UniqueShapesToleranceAndKinds) {
  define(10, shape(SHAPE_ROUND, 1000), 1);
  define(11, shape(SHAPE_ROUND, 1010), 1);
  EXPECT_EQ(merge_similar_shapes(20, 2), 0);  // only NC tools asked for
  // The sizes differ by 1010 - 1000 = 10, within the tolerance of 20, so D11 joins D10 once its
  // kind is asked for.
  EXPECT_EQ(merge_similar_shapes(20, 1), 1);
  EXPECT_EQ(pads_of(10), 2);
}

TEST_F(DcodeBatchTest, BlankListsAndChanges) {
  define(10, shape(SHAPE_ROUND, 100), 1);
  define(11, shape(SHAPE_ROUND, 200), 1);
  define(12, shape(SHAPE_ROUND, 300), 0);
  std::vector<int32_t> visible, blanked;
  // Only D codes with elements are listed, so D12 is absent.
  blank_dcodes_lists(visible, blanked);
  EXPECT_EQ(visible, (std::vector<int32_t>{10, 11}));
  EXPECT_TRUE(blanked.empty());
  // The arguments are the D codes to be visible and those to be blanked. D10 is visible already,
  // so only D11 counts as changed.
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
    // The trace takes D11 or D10, so two elements are selected in every case and just the number
    // of sources differs.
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

// The selection holds a step-and-repeat block, which the transcode leaves alone once warning 36 is
// accepted, beside loose elements and a text. The D code the dialog defines for the command is new to
// the table even when nothing else changes: the job is marked changed whatever the outcome.
TEST_F(DcodeBatchTest, TranscodeSelectionBesideAStepAndRepeatBlockCountsAndMarksTheJob) {
  struct CASE {
    const char* name;
    bool loose_pad, text;
    platform::BoxAnswer answer;  // to warning 36
    int32_t target;              // 30: defined by the dialog for the command; 11: defined before, unused
    int expect;
    const char* status;
    bool marked;
  };
  const CASE cases[] = {
      {"refused at the step-and-repeat question", true, true, platform::BoxAnswer::no, 30, -1, "", true},
      {"only the block: nothing transcoded", false, false, platform::BoxAnswer::yes, 30, 0,
       "No elements transcoded to D30", true},
      {"a pad and a text beside the block", true, true, platform::BoxAnswer::yes, 30, 2, "2 elements transcoded to D30",
       true},
      {"nothing transcoded to a D code defined before", false, false, platform::BoxAnswer::yes, 11, 0,
       "No elements transcoded to D11", false},
  };
  // Both hooks add to one counter, since the test asks whether the job was marked, not by which
  // hook.
  static int marks;
  model_hooks::set_job_modified = [] { ++marks; };
  model_hooks::job_changed = [](bool, bool) { ++marks; };
  MESSAGES_MODE_SCOPE interactive{MESSAGES_INTERACTIVE};
  platform::HEADLESS_UI& ui = platform::headless_ui();
  const auto uses = [](uint32_t index) {
    const APERTURE& a = aperture_at(index);
    return static_cast<int>(a.pad_count + a.trace_count + a.arc_count);
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    set_dcode_shape(10, shape(SHAPE_ROUND, 100));
    set_dcode_shape(11, shape(SHAPE_ROUND, 200));
    const uint32_t d10 = dcode_index(10);
    SUBLAYER* level = element_dbs[1].layers[1].sublayer_for_ordinal(1);
    SR_BLOCK* block = new_sr_bucket(level, {2, 1, 100000, 0, 7});
    PAD_REC in_block;
    in_block.x = in_block.y = 7;
    push_new_bucket(block, EL_PAD, d10)->add_copy(&in_block);
    // The pad was put into the block directly, so the use counts and the highest layer are brought
    // up to date by hand before the command relies on them.
    update_bucket_usage(level->first, false);
    element_dbs[1].highest = 1;
    if (c.loose_pad) add_pad(1, 1, 1, d10, 0, 0);
    add_pad(0, 1, 1, d10, 0, 0);  // the same pad, not selected: stays
    EL_BUCKET* group = nullptr;
    if (c.text) {
      TEXT_BLOCK* t = make_text_group(target_sublayer(1, 1, 1), d10);
      // The text must be complete before stroke makes the traces and arcs from it; their number is
      // read afterwards.
      t->spec.font = "Roman", t->spec.text = "Ab7", t->spec.height = 127000;
      ASSERT_TRUE(t->stroke());
      group = t->owner;
    }
    const int strokes = c.text ? records_of(1, EL_TRACE, d10) + records_of(1, EL_ARC, d10) : 0;
    const int uses_before = uses(d10);
    ASSERT_NE(defined_or_created_index(c.target), NO_APERTURE);  // as the dialog does on OK
    const uint32_t target = dcode_index(c.target);
    status_line_text.clear();
    // Zeroed after the setup, so the hooks count what the command does.
    marks = 0;
    ui.queue_answer(c.answer);

    EXPECT_EQ(transcode_selection(c.target), c.expect);
    EXPECT_EQ(status_line_text, c.status);
    EXPECT_EQ(marks > 0, c.marked);
    EXPECT_EQ(records_in_list(block, EL_PAD, d10), 1) << "the block is left alone";
    EXPECT_EQ(records_of(0, EL_PAD, d10), 1);
    const bool moved = c.expect > 0;
    EXPECT_EQ(records_of(1, EL_PAD, target), moved && c.loose_pad ? 1 : 0);
    if (group) {
      EXPECT_EQ(group->aperture, moved ? target : d10);
      EXPECT_EQ(records_in_list(group->block, EL_TRACE, moved ? target : d10) +
                    records_in_list(group->block, EL_ARC, moved ? target : d10),
                strokes)
          << "stroked again with the target";
      EXPECT_EQ(group->text_block()->spec.text, "Ab7");
    }
    // The use counts follow the elements that moved: the loose pad and the text's strokes.
    const int moved_uses = moved ? (c.loose_pad ? 1 : 0) + strokes : 0;
    // The block's pad keeps using D10, so its use stays in this count.
    EXPECT_EQ(uses(d10), uses_before - moved_uses);
    EXPECT_EQ(uses(target), moved_uses);
    if (moved) {
      undo_last();
      // The 1 is the pad in the block: records_of counts it too, although it never moved.
      EXPECT_EQ(records_of(1, EL_PAD, d10) + records_of(1, EL_TRACE, d10) + records_of(1, EL_ARC, d10),
                1 + (c.loose_pad ? 1 : 0) + strokes);
      EXPECT_EQ(uses(d10), uses_before);
      EXPECT_EQ(uses(target), 0);
      if (c.text) {
        const EL_BUCKET* restored = element_dbs[1].layers[1].first->first;
        while (restored && restored->type != EL_GROUP) restored = restored->next;
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->aperture, d10);
      }
    }
    ui.reset();
    undo_clear();
    clear_database(true, false);
    // D30 must be undefined again for the next case, since a target that was defined before does
    // not mark the job.
    clear_apertures();
  }
}

TEST_F(DcodeBatchTest, LayersOfTheSelectedDcodes) {
  define(10, shape(SHAPE_ROUND, 100), 1);
  define(11, shape(SHAPE_ROUND, 200), 0);
  add_trace(1, 3, 1, dcode_index(11), 0, 0, 10, 0);  // selected elements count too
  define(12, shape(SHAPE_ROUND, 300), 0);
  // D10 lies on layer 1 in table 0 and D11 on layer 3 in table 1, so the result must join both
  // tables.
  LAYER_SET expected = LAYER_SET::single(1);
  expected.set(3, true);
  EXPECT_EQ(show_dcode_layers({10, 11}), "D 10-11:\n" + layer_set_text(expected, true));
  EXPECT_EQ(show_dcode_layers({12}), "D 12:\nNOT used in the loaded data");
}

}  // namespace
