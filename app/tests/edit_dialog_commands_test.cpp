// The editing commands of the main frame that ask for their values first: enabled only when there
// is something to edit, a Cancel runs nothing, and OK runs the edit with the values just stored.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/main_frame.h"
#include "app/tests/app_test_support.h"
#include "dialogs/edit_dialog_fields.h"
#include "dialogs/step_repeat_dialog.h"
#include "dialogs/swell_dialog.h"
#include "dialogs/to_chords_dialog.h"
#include "edit/arcs_to_chords.h"
#include "edit/step_repeat.h"
#include "edit/swell_scale.h"
#include "edit/tests/edit_test_support.h"
#include "model/step_repeat.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "utility/command_ids.h"
#include "utility/messages.h"

namespace {

// Runs the frame's arc, swell and step-and-repeat commands through its command route and checks
// which are enabled, what the dialog stores and what the edit does to the job. Each test queues
// its dialog answer before it calls run(), because run() does not return until the modal dialog
// has closed. Results are read from shared globals: the stored settings, the selection's elements,
// the status line and the undo list. Where a whole job must be unchanged, the test compares the
// bytes of the saved job instead.
class EditDialogCommandsTest : public FrameTest {
 protected:
  void TearDown() override {
    frame.reset();
    // An accepted dialog writes these globals and they outlive the test. A count left in
    // step_repeat_defaults, for example, would break the later check that the dialog opens with 2.
    swell_scale_settings = {};
    chord_parameters = {};
    step_repeat_defaults = {};
    recent_step_repeats.clear();
    set_step_repeat_options(0);
    FrameTest::TearDown();
  }

  bool enabled(int id) const { return frame->route().update(id).enabled; }
};

// The next visible dialog of that class gets the answer once the command's modal loop runs.
template <class DIALOG>
void answer_next(std::function<void(DIALOG&)> answer) {
  // The callback is captured by value because answer_next returns before the timer fires. It stops
  // at the first match, and when no visible dialog has the requested class the answer is simply
  // dropped, leaving whatever is open unanswered.
  QTimer::singleShot(0, [answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<DIALOG*>(w); dialog && dialog->isVisible()) return answer(*dialog);
  });
}

}  // namespace

TEST_F(EditDialogCommandsTest, DialogFirstThenTheEditWithTheStoredValues) {
  EXPECT_FALSE(enabled(ID_TOOLS_CONVERT_ARCS));
  EXPECT_FALSE(enabled(ID_EDIT_SELECTION_SWELL));
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 1, 1, d10, 0, 0);
  EXPECT_TRUE(enabled(ID_TOOLS_CONVERT_ARCS));
  EXPECT_FALSE(enabled(ID_EDIT_ARCS_TO_CHORDS)) << "nothing selected";

  answer_next<CToChordsDlg>([](CToChordsDlg& d) {
    d.angle_edit->setText("45");
    d.accept();
  });
  frame->route().run(ID_TOOLS_CONVERT_ARCS);
  // The job holds one pad and no arcs, so the stored angle and the status text are the only signs
  // that OK reached the conversion.
  EXPECT_EQ(chord_parameters.angle, 45);
  EXPECT_EQ(status_line_text, "No arcs converted");

  add_pad(1, 1, 1, d10, 5000, 0);
  element_dbs[1].highest = 1;
  ASSERT_TRUE(enabled(ID_EDIT_SELECTION_SWELL));
  answer_next<CSwellDlg>([](CSwellDlg& d) {
    d.amount_edit->setText("0.001");
    d.reject();
  });
  frame->route().run(ID_EDIT_SELECTION_SWELL);
  EXPECT_EQ(swell_scale_settings.swell_amount, 0) << "Cancel stores nothing";
  EXPECT_EQ(apertures[d10].shape.first_size, 1000);

  answer_next<CSwellDlg>([](CSwellDlg& d) {
    d.amount_edit->setText("0.001");
    d.accept();
  });
  frame->route().run(ID_EDIT_SELECTION_SWELL);
  // The field takes 0.001 and stores 1000, the same scale on which the geometry here is given.
  EXPECT_EQ(swell_scale_settings.swell_amount, 1000);
  EXPECT_NE(status_line_text.find("swelled"), std::string::npos) << status_line_text;
}

namespace {

constexpr int STEP_REPEAT_IDS[] = {ID_EDIT_SR_NEW,        ID_EDIT_SR_CHANGE,   ID_EDIT_SR_ONE_UP,
                                   ID_EDIT_SR_UNGROUP,    ID_EDIT_SR_RECENT_1, ID_EDIT_ALL_SR_ONE_UP,
                                   ID_EDIT_ALL_SR_UNGROUP};

// Selected pads of 100 whose centres span 1000 by 500 on layer 1: a box of 1100 by 600 with the
// aperture sizes.
void add_selected_pads() {
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(1, 1, 1, d10, 0, 0);
  add_pad(1, 1, 1, d10, 1000, 500);
}

// The pointer leads into the block itself, so a caller that goes on to edit or undo copies what it
// needs first. Null means no block is selected.
const SR_PARAMS* selected_block_params() {
  const SR_BLOCK* block = find_selected_block(nullptr);
  return block ? &block->params : nullptr;
}

}  // namespace

TEST_F(EditDialogCommandsTest, StepRepeatCommandsFollowTheSelectionAndTheRecentList) {
  struct CASE {
    const char* state;
    std::function<void()> make;
    bool new_on, block_on, all_on, recent_on;
  };
  // The rows build on each other and nothing is cleared between them: the block is made from the
  // pads of the second row, and One-up then takes that block apart, leaving a plain selection and
  // one recent entry. Reordering the rows changes what they test.
  const CASE cases[] = {
      {"empty job", [] {}, false, false, false, false},
      {"plain selection", add_selected_pads, true, false, true, false},
      {"selected block",
       [] {
         step_and_repeat_selection({2, 1, 5000, 0}, SR_DISTANCE_STEPS, false);
       },
       true, true, true, false},
      {"after One-up", [] { one_up(-1); }, true, false, true, true},
  };
  for (const CASE& c : cases) {
    c.make();
    SCOPED_TRACE(c.state);
    EXPECT_EQ(enabled(ID_EDIT_SR_NEW), c.new_on);
    for (const int id : {ID_EDIT_SR_CHANGE, ID_EDIT_SR_ONE_UP, ID_EDIT_SR_UNGROUP}) EXPECT_EQ(enabled(id), c.block_on);
    // Unlike the three commands above, this one does not need a selected block; a plain selection
    // is enough.
    EXPECT_EQ(enabled(ID_EDIT_ALL_SR_ONE_UP), c.all_on);
    EXPECT_EQ(enabled(ID_EDIT_SR_RECENT_1), c.recent_on);
    // At most one entry is ever on the recent list here, so the second slot stays off in all four
    // states.
    EXPECT_FALSE(enabled(ID_EDIT_SR_RECENT_2));
  }
  for (const int id : STEP_REPEAT_IDS) EXPECT_NE(find_command(id), nullptr) << id << " has a menu row";

  // The entry One-up made repeats the selection again as a block and leaves the list.
  frame->route().run(ID_EDIT_SR_RECENT_1);
  ASSERT_NE(selected_block_params(), nullptr);
  EXPECT_EQ(selected_block_params()->step_x, 5000);
  EXPECT_TRUE(recent_step_repeats.empty());
}

TEST_F(EditDialogCommandsTest, StepRepeatNewRunsTheAcceptedValuesAndOneUndoGivesTheJobBack) {
  TEST_FOLDER folder;
  add_selected_pads();
  const std::string before = job_file_bytes(folder);

  answer_next<CDialogSR>([](CDialogSR& d) {
    d.count_x_edit->setText("5");
    d.reject();
  });
  frame->route().run(ID_EDIT_SR_NEW);
  EXPECT_EQ(step_repeat_defaults.nx, SR_DEFAULTS{}.nx) << "Cancel stores nothing";
  EXPECT_EQ(job_file_bytes(folder), before) << "Cancel runs nothing";

  answer_next<CDialogSR>([](CDialogSR& d) {
    // Also shows that the 5 typed into the cancelled dialog was not carried over.
    EXPECT_EQ(d.count_x_edit->text(), "2") << "the dialog starts from the defaults";
    d.count_x_edit->setText("3");
    // Lengths are typed through length_field_text, which turns internal units into the text the
    // field expects.
    d.step_x_edit->setText(length_field_text(200));
    d.step_y_edit->setText(length_field_text(100));
    d.distance_radios[SR_DISTANCE_EDGES]->setChecked(true);
    d.blocks_check->setChecked(true);
    d.accept();
  });
  frame->route().run(ID_EDIT_SR_NEW);
  EXPECT_EQ(step_repeat_defaults.nx, 3);
  EXPECT_EQ(step_repeat_defaults.step_x, 200);
  EXPECT_EQ(step_repeat_options(), SR_OPTION_GAPS | SR_OPTION_BLOCKS);
  ASSERT_NE(selected_block_params(), nullptr) << status_line_text;
  EXPECT_EQ(selected_block_params()->nx, 3);
  EXPECT_EQ(selected_block_params()->step_x, 1300) << "gap 200 past a box 1100 wide";
  // The vertical gap works the same way: 100 added to a box 600 high gives a step of 700.
  EXPECT_EQ(selected_block_params()->step_y, 700);

  undo_last();
  EXPECT_EQ(job_file_bytes(folder), before);
}

// Everything selected with a layer hidden: New repeats the visible layers only and measures its gaps
// over them, not over the hidden layer's selection far off.
TEST_F(EditDialogCommandsTest, StepRepeatNewMeasuresGapsOverTheVisibleLayersItRepeats) {
  add_selected_pads();
  // If this pad counted, the box would run from -50 to 800050 and the step would come out as
  // 800300 instead of 1300.
  add_pad(1, 3, 1, round_aperture(10, 100), 800000, 0);
  update_highest_layers(0x3);
  // The complement is computed as an int, so it is cast back to the width of the state byte; only
  // the visible bit is cleared.
  layer_attrs[3].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
  answer_next<CDialogSR>([](CDialogSR& d) {
    d.count_x_edit->setText("2");
    d.count_y_edit->setText("1");
    d.step_x_edit->setText(length_field_text(200));
    d.step_y_edit->setText(length_field_text(0));
    d.distance_radios[SR_DISTANCE_EDGES]->setChecked(true);
    d.blocks_check->setChecked(true);
    d.accept();
  });
  frame->route().run(ID_EDIT_SR_NEW);
  const EL_BUCKET* block = element_dbs[SELECTED_DATABASE].layers[1].first->first;
  ASSERT_NE(block->sr_block(), nullptr) << status_line_text;
  EXPECT_EQ(block->sr_block()->params.step_x, 1300) << "gap 200 past the visible box 1100 wide";
  EXPECT_EQ(element_dbs[SELECTED_DATABASE].layers[3].first->first->type, EL_PAD) << "the hidden layer stays";
  layer_attrs[3].cfg.state |= LAYER_VISIBLE;
}

TEST_F(EditDialogCommandsTest, StepRepeatChangeShowsGapsWhileTheOptionSaysSo) {
  add_selected_pads();
  ASSERT_GT(step_and_repeat_selection({3, 2, 1300, -700}, SR_DISTANCE_STEPS, false), 0);
  TEST_FOLDER folder;
  // Taken after the block exists, so the undo at the end must take back the change alone and not
  // the creation of the block.
  const std::string before = job_file_bytes(folder);
  struct CASE {
    uint32_t options;
    int32_t shown_x, shown_y;
  };
  // A gap is the step less the box size, with the step's sign kept: 1300 - 1100 = 200 across, and
  // -700 + 600 = -100 down.
  for (const CASE& c : {CASE{0, 1300, -700}, CASE{SR_OPTION_GAPS, 200, -100}}) {
    set_step_repeat_options(c.options);
    answer_next<CDialogSR>([&c](CDialogSR& d) {
      EXPECT_EQ(d.windowTitle(), "Change Step And Repeat Parameters");
      EXPECT_EQ(d.step_x_edit->text().toStdString(), length_field_text(c.shown_x).toStdString());
      EXPECT_EQ(d.step_y_edit->text().toStdString(), length_field_text(c.shown_y).toStdString());
      // Change offers no blocks choice, so the pointer is null and must not be used from this
      // dialog.
      EXPECT_EQ(d.blocks_check, nullptr);
      d.reject();
    });
    frame->route().run(ID_EDIT_SR_CHANGE);
  }
  EXPECT_EQ(job_file_bytes(folder), before) << "Cancel changes nothing";

  // OK with the gaps untouched keeps the steps and takes the new counts, under a new id.
  const int32_t old_id = selected_block_params()->id;
  // The gaps option is still set from the last pass of the loop, so the dialog shows 200 and -100.
  // OK has to turn them back into steps, 200 + 1100 = 1300 and -100 - 600 = -700, or the block
  // would shrink.
  answer_next<CDialogSR>([](CDialogSR& d) {
    d.count_y_edit->setText("4");
    d.accept();
  });
  frame->route().run(ID_EDIT_SR_CHANGE);
  const SR_PARAMS changed = *selected_block_params();
  EXPECT_EQ(changed.ny, 4);
  EXPECT_EQ(changed.step_x, 1300);
  EXPECT_EQ(changed.step_y, -700);
  EXPECT_NE(changed.id, old_id);
  EXPECT_EQ(step_repeat_options(), SR_OPTION_GAPS);

  undo_last();
  EXPECT_EQ(job_file_bytes(folder), before);
}
