// Step-and-repeat editing on small jobs: steps from gaps, arrays as blocks or plain copies, refusals
// that change nothing, changed parameters, One-up with the Recent list, Ungroup, and undo giving
// the job back.

#include "edit/step_repeat.h"

#include "edit/tests/edit_test_support.h"
#include "model/step_repeat.h"
#include "model/units.h"
#include "model/walks.h"
#include "utility/messages.h"

namespace {

uint32_t d10() { return round_aperture(10, 100); }

// Selected pads whose centres span 1000 by 500 on two levels of layer 1, and an unselected pad on
// layer 2.
void add_selection() {
  add_pad(1, 1, 1, d10(), 0, 0);
  add_pad(1, 1, 1, d10(), 1000, 500);
  add_pad(1, 1, 2, d10(), 500, 250);
  add_pad(0, 2, 1, d10(), 7, 7);
}

int selected_block_buckets() {
  int n = 0;
  for (SUBLAYER* s = element_dbs[1].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next) n += b->type == EL_SR_BLOCK;
  return n;
}

}  // namespace

class StepRepeatEdit : public EditTest {
 protected:
  void TearDown() override {
    step_repeat_defaults = {};
    recent_step_repeats.clear();
    EditTest::TearDown();
  }
};

TEST_F(StepRepeatEdit, GapsBecomeStepsAwayFromZero) {
  const lRECT box{0, 0, 1000, 500};
  struct CASE {
    lPOINT distances;
    int radio;
    lPOINT steps;
  };
  const CASE cases[] = {
      {{200, 100}, SR_DISTANCE_EDGES, {1200, 600}},
      {{-200, 100}, SR_DISTANCE_EDGES, {-1200, 600}},
      {{0, -1}, SR_DISTANCE_CENTRES, {1000, -501}},
      {{200, 100}, SR_DISTANCE_STEPS, {200, 100}},
  };
  for (const CASE& c : cases) {
    const lPOINT steps = steps_from_distances(c.distances, &box, c.radio);
    EXPECT_EQ(steps.x, c.steps.x) << c.distances.x;
    EXPECT_EQ(steps.y, c.steps.y) << c.distances.y;
  }
  // Without a box: the selection's, with the aperture sizes for edges and without for centre lines.
  add_selection();
  EXPECT_EQ(steps_from_distances({200, 100}, nullptr, SR_DISTANCE_EDGES).x, 1300);
  EXPECT_EQ(steps_from_distances({200, 100}, nullptr, SR_DISTANCE_CENTRES).x, 1200);
}

// Select All with a layer hidden: the hidden layer's selection is not repeated, so it must not
// widen the images the gaps are measured from (New), nor the members Change measures.
TEST_F(StepRepeatEdit, GapsAreMeasuredOverWhatIsRepeated) {
  add_selection();
  add_pad(1, 3, 1, d10(), 50000, 0);  // far off, on a layer about to be hidden
  const auto hide_layer_3 = [](bool hidden) {
    if (hidden) layer_attrs[3].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
    else layer_attrs[3].cfg.state |= LAYER_VISIBLE;
  };
  hide_layer_3(true);
  // The visible selection spans 1000 by 500 between centres, 1100 by 600 with the pads.
  EXPECT_EQ(steps_from_distances({200, 100}, nullptr, SR_DISTANCE_EDGES), (lPOINT{1300, 700}));
  EXPECT_EQ(steps_from_distances({200, 100}, nullptr, SR_DISTANCE_CENTRES), (lPOINT{1200, 600}));
  const int32_t id = step_and_repeat_selection({2, 1, 200, 0}, SR_DISTANCE_EDGES, false);
  ASSERT_GT(id, 0);
  ASSERT_NE(find_block_by_id(id), nullptr);
  EXPECT_EQ(find_block_by_id(id)->params, (SR_PARAMS{2, 1, 1300, 600, id}));
  EXPECT_EQ(element_dbs[1].layers[3].first->first->type, EL_PAD) << "the hidden layer's pad stays as it was";
  undo_last();

  // From a used job: both layers repeated as one id, then layer 3 hidden for Change.
  hide_layer_3(false);
  ASSERT_GT(step_and_repeat_selection({2, 1, 100000, 0}, SR_DISTANCE_STEPS, false), 0);
  hide_layer_3(true);
  lRECT box = lRECT::empty();
  ASSERT_NE(find_selected_block(&box), nullptr);
  EXPECT_EQ(box, (lRECT{-50, -50, 1050, 550})) << "the members of the visible layers only";
  hide_layer_3(false);
}

TEST_F(StepRepeatEdit, NewArrayAsBlocksOrPlainCopiesAndUndoGivesTheJobBack) {
  TEST_FOLDER folder;
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain copies" : "blocks");
    add_selection();
    const std::string before = job_file_bytes(folder);
    const int32_t id = step_and_repeat_selection({3, 2, 200, 100}, SR_DISTANCE_EDGES, plain);
    EXPECT_GT(id, 0);
    EXPECT_EQ(status_line_text, "3 elements step-and-repeated");
    if (plain) {
      EXPECT_EQ(selected_block_buckets(), 0);
      EXPECT_EQ(records_of(1, EL_PAD, d10()), 18);
    } else {
      EXPECT_EQ(selected_block_buckets(), 2);  // one per level
      const SR_BLOCK* block = find_selected_block(nullptr);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->params, (SR_PARAMS{3, 2, 1300, 700, id}));
      EXPECT_EQ(records_of(0, EL_PAD, d10()), 1) << "the unselected pad is no member";
    }
    undo_last();
    // A block's undo takes its repeats away again, its members in their place.
    EXPECT_TRUE(job_file_bytes(folder) == before);
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(StepRepeatEdit, RefusedArraysChangeNothing) {
  TEST_FOLDER folder;
  add_pad(1, 1, 1, d10(), 0, 0);
  add_pad(1, 1, 1, d10(), 1000, 500);
  const std::string before = job_file_bytes(folder);
  struct CASE {
    SR_DEFAULTS parameters;
    const char* message;
  };
  const CASE cases[] = {
      {{0, 2, 10, 10}, "Error 8: Bad parameter(s) The numbers of images across and down must be 1 or more (0 X 2)."},
      {{2, -1, 10, 10}, "Error 8: Bad parameter(s) The numbers of images across and down must be 1 or more (2 X -1)."},
      {{2000, 1000, 10, 10},
       "Error 8: Bad parameter(s) 2000 X 1000 makes 2000000 images; an array has at most 1000000."},
      {{0x7FFFFFFF, 1, 10, 0},
       "Error 8: Bad parameter(s) 2147483647 X 1 makes 2147483647 images; an array has at most 1000000."},
      {{3, 1, 500000000, 0}, "Error 60: Coordinate exceeds largest allowed value (1000000000)"},
      {{2, 2, 0, -1000000001}, "Error 60: Coordinate exceeds largest allowed value (1000000000)"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(step_and_repeat_selection(c.parameters, SR_DISTANCE_STEPS, false), -1);
    EXPECT_EQ(status_line_text, c.message);
    EXPECT_TRUE(job_file_bytes(folder) == before);
    EXPECT_FALSE(undo_available());
  }
}

TEST_F(StepRepeatEdit, ArraysThatWouldMakeTooManyElementsAreRefusedBeforeAnythingIsBuilt) {
  TEST_FOLDER folder;
  for (int i = 0; i < 101; ++i) add_pad(1, 1, 1, d10(), i * 1000, 0);
  const std::string before = job_file_bytes(folder);
  // 101 elements: a million plain copies would be ten million elements and more; a block stores its
  // members once but is bounded at a hundred million element images.
  EXPECT_EQ(step_and_repeat_selection({1000, 100, 10, 200000}, SR_DISTANCE_STEPS, true), -1);
  EXPECT_EQ(status_line_text,
            "Error 8: Bad parameter(s) 101 elements in 1000 X 100 images make 10100000 elements; plain copies "
            "make at most 10000000.");
  const std::string past_block_bound =
      "Error 8: Bad parameter(s) 101 elements in 1000 X 1000 images make 101000000 elements; step-and-repeat "
      "blocks show at most 100000000.";
  EXPECT_EQ(step_and_repeat_selection({1000, 1000, 200000, 10}, SR_DISTANCE_STEPS, false), -1);
  EXPECT_EQ(status_line_text, past_block_bound);
  EXPECT_TRUE(job_file_bytes(folder) == before);
  EXPECT_FALSE(undo_available());

  // A block within the bound, then changed past it: refused, the block as it was.
  ASSERT_GT(step_and_repeat_selection({100, 900, 200000, 10}, SR_DISTANCE_STEPS, false), 0);
  undo_clear();
  const std::string made = job_file_bytes(folder);
  EXPECT_FALSE(change_step_repeat(1000, 1000, 200000, 10, next_sr_block_id(), -1));
  EXPECT_EQ(status_line_text, past_block_bound);
  EXPECT_TRUE(job_file_bytes(folder) == made);
  EXPECT_FALSE(undo_available());
}

// Escape while the images of plain copies are made: the selection as it was, no undo step.
TEST_F(StepRepeatEdit, EscapeWhileCopiesAreMadeLeavesTheSelectionAsItWas) {
  // Asks to stop while an image is being placed: its displacement is set then, and only then.
  class ESCAPE_WHILE_COPYING : public platform::CANCEL_PORT {
   public:
    bool escape_pressed() override { return move_delta != lPOINT{0, 0}; }
    void request_cancel() override {}
  } port;
  TEST_FOLDER folder;
  add_selection();
  const std::string before = job_file_bytes(folder);
  platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
  const int32_t result = step_and_repeat_selection({100, 100, 5000, 5000}, SR_DISTANCE_STEPS, true);
  platform::set_cancel_port(saved);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(status_line_text, "Aborted");
  EXPECT_TRUE(job_file_bytes(folder) == before);
  EXPECT_FALSE(undo_available());
  EXPECT_EQ(move_delta, (lPOINT{0, 0}));
}

TEST_F(StepRepeatEdit, ChangeFindsOneIdAndUndoRestoresTheParameters) {
  TEST_FOLDER folder;
  add_selection();
  const int32_t id = step_and_repeat_selection({2, 2, 100, 100}, SR_DISTANCE_STEPS, false);
  undo_clear();
  const std::string before = job_file_bytes(folder);
  const int32_t new_id = next_sr_block_id();
  EXPECT_TRUE(change_step_repeat(4, 1, 3000, 0, new_id, -1));
  EXPECT_EQ(status_line_text, "Step-and-repeat changed to " + sr_text_with_id({4, 1, 3000, 0, new_id}));
  EXPECT_EQ(find_block_by_id(id), nullptr);
  EXPECT_EQ(find_selected_block(nullptr)->params, (SR_PARAMS{4, 1, 3000, 0, new_id}));
  // Out of range or bad counts: refused, nothing changed.
  EXPECT_FALSE(change_step_repeat(0, 1, 0, 0, new_id + 1, -1));
  EXPECT_FALSE(change_step_repeat(3, 1, 999999999, 0, new_id + 1, -1));
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before);

  // Blocks of two ids in the selection: none is "the" selected block.
  new_sr_bucket(element_dbs[1].layers[3].sublayer_for_ordinal(1), {2, 1, 100, 0, 77});
  element_dbs[1].highest = 3;
  EXPECT_EQ(find_selected_block(nullptr), nullptr);
  EXPECT_FALSE(change_step_repeat(2, 2, 10, 10, 99, -1));
  EXPECT_EQ(status_line_text, "Can't find step-and-repeat");
}

TEST_F(StepRepeatEdit, OneUpFillsRecentWhichRepeatsInTheUnitItWasWrittenIn) {
  TEST_FOLDER folder;
  add_pad(1, 1, 1, d10(), 0, 0);
  step_and_repeat_selection({3, 2, 1500, 2500}, SR_DISTANCE_STEPS, false);
  undo_clear();
  one_up(-1);
  ASSERT_EQ(recent_step_repeats.size(), 1u);
  EXPECT_EQ(recent_step_repeats.front().text.substr(0, 7), "3 X 2, ");
  EXPECT_EQ(selected_block_buckets(), 0);
  EXPECT_EQ(records_of(1, EL_PAD, d10()), 1);

  // The entry was written in inches; read in mils it would be a thousand times smaller.
  display_unit = UNIT_MIL;
  display_factor = db_units_per(UNIT_MIL);
  repeat_recent(ID_RECENT_STEP_REPEAT_FIRST);
  EXPECT_TRUE(recent_step_repeats.empty()) << "a repeated entry leaves the list ";
  const SR_BLOCK* block = find_selected_block(nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->params.step_x, 1500);
  EXPECT_EQ(block->params.step_y, 2500);

  // An entry that does not start with two numbers around " X " does nothing.
  recent_step_repeats.push_front({"3 by 2, 1, 1", UNIT_INCH});
  const std::string before = job_file_bytes(folder);
  repeat_recent(ID_RECENT_STEP_REPEAT_FIRST);
  EXPECT_TRUE(job_file_bytes(folder) == before);
  EXPECT_EQ(recent_step_repeats.size(), 1u);
  display_unit = UNIT_INCH;
  display_factor = db_units_per(UNIT_INCH);
}

TEST_F(StepRepeatEdit, UngroupMakesPlainCopiesAndUndoGivesTheBlockBack) {
  TEST_FOLDER folder;
  add_selection();
  step_and_repeat_selection({3, 2, 5000, 5000}, SR_DISTANCE_STEPS, false);
  undo_clear();
  const std::string before = job_file_bytes(folder);
  EXPECT_TRUE(ungroup_step_repeat(-1));
  EXPECT_EQ(selected_block_buckets(), 0);
  EXPECT_EQ(records_of(1, EL_PAD, d10()), 18);
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before);
  // Nothing selected that is a block: nothing to ungroup.
  select_all_elements(false);
  EXPECT_FALSE(ungroup_step_repeat(-1));
}

// Escape while the first of two large blocks is ungrouped (nothing replaced yet), and while the
// second is (the first replaced by then): the job as it was, no undo step, the displacement at zero.
TEST_F(StepRepeatEdit, EscapeWhileUngroupingLeavesTheJobAsItWas) {
  // Asks to stop while an image of a block is placed (its displacement is set then), once that many
  // blocks are left.
  class ESCAPE_WHILE_EXPLODING : public platform::CANCEL_PORT {
   public:
    bool escape_pressed() override { return move_delta != lPOINT{0, 0} && selected_block_buckets() == blocks_left; }
    void request_cancel() override {}
    int blocks_left = 0;
  } port;
  TEST_FOLDER folder;
  add_selection();
  ASSERT_GT(step_and_repeat_selection({100, 100, 5000, 5000}, SR_DISTANCE_STEPS, false), 0);
  ASSERT_EQ(selected_block_buckets(), 2);
  undo_clear();
  const std::string before = job_file_bytes(folder);
  for (const int blocks_left : {2, 1}) {
    SCOPED_TRACE(blocks_left);
    port.blocks_left = blocks_left;
    platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
    EXPECT_FALSE(ungroup_step_repeat(-1));
    platform::set_cancel_port(saved);
    EXPECT_EQ(status_line_text, "Aborted");
    EXPECT_TRUE(job_file_bytes(folder) == before);
    EXPECT_FALSE(undo_available());
    EXPECT_EQ(move_delta, (lPOINT{0, 0}));
  }
}
