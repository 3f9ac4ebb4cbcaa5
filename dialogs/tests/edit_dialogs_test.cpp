// The editing dialogs: their captions and start texts, refused input that keeps the dialog open on
// the field with its message and stores nothing, accepted input stored, and the "<" button.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "dialogs/edit_scale_dialog.h"
#include "dialogs/step_repeat_dialog.h"
#include "dialogs/swell_dialog.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "dialogs/to_chords_dialog.h"
#include "edit/arcs_to_chords.h"
#include "edit/edit_tool.h"
#include "edit/swell_scale.h"
#include "model/settings_block.h"
#include "model/units.h"

namespace {

class EditDialogsTest : public DialogsTest {
 protected:
  void SetUp() override {
    make_job();
    // Drops any boxes shown while the job was made, so last_message() reports what the dialogs
    // say.
    platform::headless_ui().reset();
  }
  // The dialogs write to these globals, so they go back to their defaults before the base class
  // clears the job.
  void TearDown() override {
    swell_scale_settings = {};
    settings_block.reset_defaults();
    chord_parameters = {};
    step_repeat_values = {};
    edit_tool.reset();
    DialogsTest::TearDown();
  }

  static void use_display_unit(int unit) {
    set_unit_globals(unit);
    display_unit = static_cast<int8_t>(unit);
  }

  // Static, so that the lambdas of the refusal table, which capture nothing, can hand it to a
  // dialog. The dialogs store into it on OK, hence the reset in TearDown.
  static inline STEP_REPEAT_VALUES step_repeat_values;
};

bool has_label(const QDialog& dialog, const QString& text) {
  // findChildren searches the whole tree below the dialog, so a label inside a group box is found
  // too. The text must match exactly.
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text() == text) return true;
  return false;
}

// Every stored value of the four dialogs, to see that a refusal stores nothing.
std::string stored_values() {
  const SWELL_SCALE_SETTINGS& s = swell_scale_settings;
  const CHORD_PARAMETERS& c = chord_parameters;
  return std::to_string(s.swell_amount) + " " + std::to_string(s.factor_x) + " " + std::to_string(s.factor_y) + " " +
         s.range.format() + " " + std::to_string(s.scale_location) + " " + std::to_string(c.method) + " " +
         std::to_string(c.length) + " " + std::to_string(c.angle);
}

}  // namespace

TEST_F(EditDialogsTest, CaptionsAndTheControlsOfEachMode) {
  STEP_REPEAT_VALUES values;
  // The second argument chooses the mode: false builds the New dialog, true the one that changes
  // existing parameters.
  CDialogSR new_mode(values, false);
  CDialogSR change_mode(values, true);
  CToChordsDlg for_selection(true);
  CToChordsDlg for_tools(false);
  struct CASE {
    const QDialog* dialog;
    const char* caption;
  };
  CSwellDlg swell;
  CEditScale scale;
  // Captions are compared exactly, including the space at the end of the scale dialog's.
  for (const CASE& c :
       {CASE{&swell, "Swell Selection"}, CASE{&scale, "Scale Dimensions of Selected Elements "},
        CASE{&new_mode, "Step And Repeat Selected Elements"}, CASE{&change_mode, "Change Step And Repeat Parameters"},
        CASE{&for_selection, "Convert Arcs To Chords Method"}})
    EXPECT_EQ(c.dialog->windowTitle(), c.caption);

  ASSERT_NE(new_mode.blocks_check, nullptr);
  EXPECT_EQ(new_mode.blocks_check->text(), "Use step and repeat &blocks");
  EXPECT_EQ(change_mode.blocks_check, nullptr) << "blocks are a New-mode choice";
  EXPECT_EQ(for_selection.active_layers_note, nullptr);
  EXPECT_FALSE(has_label(for_selection, "(NOTE: Operation is in active layers only)"));
  ASSERT_NE(for_tools.active_layers_note, nullptr);
  EXPECT_EQ(for_tools.active_layers_note->text(), "(NOTE: Operation is in active layers only)");
  EXPECT_EQ(scale.location_radios[2]->text(), "Scale from &origin (0, 0)");
  EXPECT_EQ(for_tools.method_radios[CHORD_BOUNDED_ANGLE]->text(), "&Bounded angle");
  EXPECT_TRUE(has_label(swell, "Can be positive or negative (to inflate or deflate)"));
}

TEST_F(EditDialogsTest, StartTextsInTheDisplayUnitAndAsTenDigitNumbers) {
  // Numbers without a unit are shown with ten significant digits and no trailing zeros: 1/3 gives
  // 0.3333333333, and 12.345678901234 rounds to 12.34567890 and loses its last zero.
  swell_scale_settings.factor_x = 1.0 / 3;
  swell_scale_settings.factor_y = 2.5;
  swell_scale_settings.swell_amount = -254000;
  chord_parameters.angle = 12.345678901234;
  chord_parameters.length = 254000;
  step_repeat_values.step_x = 2540000;
  // Must come before the dialogs are built, since they write their texts on construction. The
  // stored values stay as they are and are read at 100000 units to the mm, so -254000 shows as
  // -2.54.
  use_display_unit(UNIT_MM);

  CEditScale scale;
  EXPECT_EQ(scale.factor_x_edit->text(), "0.3333333333");
  EXPECT_EQ(scale.factor_y_edit->text(), "2.5");
  EXPECT_EQ(scale.range_edit->text(), "200-250");
  CSwellDlg swell;
  EXPECT_EQ(swell.amount_edit->text(), "-2.54");
  EXPECT_TRUE(has_label(swell, "mm"));
  CToChordsDlg chords(false);
  // Both angle fields start from the one stored angle, and both length fields from the one stored
  // length. Which of them is read back depends on the chosen method.
  EXPECT_EQ(chords.angle_edit->text(), "12.3456789");
  EXPECT_EQ(chords.desired_angle_edit->text(), "12.3456789");
  EXPECT_EQ(chords.length_edit->text(), "2.54");
  EXPECT_EQ(chords.minimum_length_edit->text(), "2.54");
  CDialogSR step_repeat(step_repeat_values, false);
  EXPECT_EQ(step_repeat.step_x_edit->text(), "25.4");
  EXPECT_EQ(step_repeat.count_x_edit->text(), "2");
}

TEST_F(EditDialogsTest, RefusedInputKeepsTheDialogOpenOnTheFieldAndStoresNothing) {
  struct CASE {
    const char* typed;
    // The dialog classes have no common member for their fields, so the function returns the
    // dialog as a QDialog and passes the field out through its reference parameter.
    std::function<std::unique_ptr<QDialog>(QLineEdit*&)> open;  // the dialog, the field typed into
    const char* message;
  };
  const CASE cases[] = {
      {"D12",
       [](QLineEdit*& f) {
         auto d = std::make_unique<CSwellDlg>();
         f = d->range_edit;
         return d;
       },
       "D12 is not a valid D Code range"},
      {"2000",
       [](QLineEdit*& f) {
         // The limit is 1000 inches, or 1000000000 units, which still fits a 32-bit coordinate.
         auto d = std::make_unique<CSwellDlg>();
         f = d->amount_edit;
         return d;
       },
       "2000 is not a valid coordinate.\nEnter a value between -1000 and 1000"},
      {"0",
       [](QLineEdit*& f) {
         auto d = std::make_unique<CEditScale>();
         f = d->factor_y_edit;
         return d;
       },
       "0 is not a valid scale factor.\nEnter a value larger than 0"},
      {"x",
       [](QLineEdit*& f) {
         auto d = std::make_unique<CEditScale>();
         f = d->range_edit;
         return d;
       },
       "x is not a valid D Code range"},
      {"0",
       [](QLineEdit*& f) {
         auto d = std::make_unique<CDialogSR>(step_repeat_values, false);
         f = d->count_y_edit;
         return d;
       },
       "0 is not a valid value.\nEnter a value between 1 and 2147483647"},
      {"-1000.5",
       [](QLineEdit*& f) {
         auto d = std::make_unique<CDialogSR>(step_repeat_values, true);
         f = d->step_x_edit;
         return d;
       },
       "-1000.5 is not a valid coordinate.\nEnter a value between -1000 and 1000"},
      {"90.5",
       [](QLineEdit*& f) {
         auto d = std::make_unique<CToChordsDlg>(true);
         // The method is chosen first because the fields of the other methods are not read on OK,
         // and the bad angle would then pass unnoticed.
         d->method_radios[CHORD_BOUNDED_ANGLE]->setChecked(true);
         f = d->desired_angle_edit;
         return d;
       },
       "90.5 is not a valid chord angle value.\nEnter a value larger than 0 and smaller or equal to 90"},
      {"0",
       [](QLineEdit*& f) {
         auto d = std::make_unique<CToChordsDlg>(true);
         d->method_radios[CHORD_BY_LENGTH]->setChecked(true);
         f = d->length_edit;
         return d;
       },
       "0 is not a valid length.\nEnter a value larger than 0 and smaller or equal to 1000"},
  };
  // Taken once before the loop, so a value stored by an earlier case would also show in the later
  // ones.
  const std::string before = stored_values();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.message);
    QLineEdit* field = nullptr;
    std::unique_ptr<QDialog> dialog = c.open(field);
    // Shown first, because a dialog that was never visible could not prove below that it stayed
    // open.
    dialog->show();
    field->setText(c.typed);
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // focusWidget() gives the child that last took the focus inside the dialog, so the check does
    // not need the window to be active.
    EXPECT_EQ(dialog->focusWidget(), field);
    // Boxes pile up over the loop, but the eight messages all differ, so one left from an earlier
    // case cannot satisfy a later one.
    EXPECT_EQ(last_message(), c.message);
    EXPECT_EQ(stored_values(), before);
    // The step and repeat values are not part of stored_values(), so they are compared here with a
    // freshly made default.
    EXPECT_EQ(step_repeat_values.nx, STEP_REPEAT_VALUES{}.nx);
    EXPECT_EQ(step_repeat_values.step_x, STEP_REPEAT_VALUES{}.step_x);
  }
}

TEST_F(EditDialogsTest, AcceptedInputIsStored) {
  CSwellDlg swell;
  // The job is in inches at 1000000 units each, so -0.002 is stored as -2000. A swell may be
  // negative.
  swell.amount_edit->setText("-0.002");
  swell.range_edit->setText("300-310");
  swell.transcode_all_check->setChecked(true);
  swell.accept();
  EXPECT_EQ(swell.result(), QDialog::Accepted) << last_message();
  EXPECT_EQ(swell_scale_settings.swell_amount, -2000);
  EXPECT_EQ(swell_scale_settings.range.first, 300);
  EXPECT_EQ(swell_scale_settings.range.last, 310);
  EXPECT_TRUE(swell_transcode_all());
  EXPECT_FALSE(swell_avoid_rounded_corners());

  CEditScale scale;
  // A comma is taken as the decimal sign, so this reads as 1.5.
  scale.factor_x_edit->setText("1,5");
  scale.factor_y_edit->setText("0.25");
  scale.location_radios[2]->setChecked(true);
  scale.scale_dcodes_check->setChecked(true);
  // The swell and scale dialogs store into the same range, so this replaces the 300-310 stored
  // above. The word all becomes 10 to 11, the two D codes that make_job() defines.
  scale.range_edit->setText("all");
  scale.accept();
  EXPECT_EQ(scale.result(), QDialog::Accepted) << last_message();
  EXPECT_EQ(swell_scale_settings.factor_x, 1.5);
  EXPECT_EQ(swell_scale_settings.factor_y, 0.25);
  EXPECT_EQ(swell_scale_settings.scale_location, 2);
  EXPECT_TRUE(scale_dcodes_too());
  EXPECT_EQ(swell_scale_settings.range.first, 10) << "All: the defined D codes";
  EXPECT_EQ(swell_scale_settings.range.last, 11);

  CDialogSR step_repeat(step_repeat_values, false);
  step_repeat.count_x_edit->setText("3");
  // The largest count allowed, which must come through the conversion without overflowing a 32-bit
  // int.
  step_repeat.count_y_edit->setText("2147483647");
  step_repeat.step_x_edit->setText("0.2");
  step_repeat.step_y_edit->setText("-0.1");
  step_repeat.distance_radios[1]->setChecked(true);
  step_repeat.blocks_check->setChecked(true);
  step_repeat.accept();
  EXPECT_EQ(step_repeat.result(), QDialog::Accepted) << last_message();
  EXPECT_EQ(step_repeat_values.nx, 3);
  EXPECT_EQ(step_repeat_values.ny, 2147483647);
  EXPECT_EQ(step_repeat_values.step_x, 200000);
  EXPECT_EQ(step_repeat_values.step_y, -100000);
  EXPECT_EQ(step_repeat_values.radio_index, 1);
  EXPECT_TRUE(step_repeat_values.blocks);

  // Bounded angle: the minimum length becomes the length; the plain length field is not read.
  CToChordsDlg chords(true);
  chords.method_radios[CHORD_BOUNDED_ANGLE]->setChecked(true);
  // A zero length is refused when chords are set by length, so an accepted OK proves that this
  // field is skipped. The stored 10000 comes from the minimum length, 0.01 inch.
  chords.length_edit->setText("0");
  chords.desired_angle_edit->setText("15");
  chords.minimum_length_edit->setText("0.01");
  chords.accept();
  EXPECT_EQ(chords.result(), QDialog::Accepted) << last_message();
  EXPECT_EQ(chord_parameters.method, CHORD_BOUNDED_ANGLE);
  EXPECT_EQ(chord_parameters.angle, 15);
  EXPECT_EQ(chord_parameters.length, 10000);
}

TEST_F(EditDialogsTest, VectorButtonTakesTheEditToolsRelativeVector) {
  // The polar gauge's vector: end minus anchor.
  edit_tool.overlay_flags = OVERLAY_POLAR;
  // The points differ by 2500 units in x, shown as 2.5 mil at 1000 units to the mil. In y they
  // differ by 2147483648, one more than an int32_t can hold, and the expected text is that of the
  // largest value, 2147483647. Both texts carry no minus sign.
  edit_tool.polar_anchor = {2500, 0};
  edit_tool.polar_end = {0, INT32_MIN};
  use_display_unit(UNIT_MIL);
  CDialogSR dialog(step_repeat_values, true);
  dialog.show();
  dialog.vector_button->click();
  EXPECT_EQ(dialog.step_x_edit->text(), "2.5");
  EXPECT_EQ(dialog.step_y_edit->text(), "2147483.647");
  // The button only fills in the fields, and the range check comes with OK. The x step is in
  // range, while y is about 2147 inches against a limit of 1000, so the focus lands on the y
  // field.
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible()) << "a vector past the coordinate range is refused";
  EXPECT_EQ(dialog.focusWidget(), dialog.step_y_edit);
}
