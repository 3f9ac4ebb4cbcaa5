// The text entry dialog over the Change Text record and the text defaults, and the location and
// dimensioning setup dialog.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/ins_loc_dlg.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "dialogs/text_dialog_hooks.h"
#include "dialogs/text_entry.h"
#include "model/settings_block.h"
#include "model/stroke_text.h"
#include "model/text_commands.h"

namespace {

// Adds the cleanup the text dialogs need and a ready-made record. The defaults, the settings block
// and the frame command hook are globals that the tests write to, so they are put back after each
// test.
class TextDialogsTest : public DialogsTest {
 protected:
  void TearDown() override {
    text_defaults = TEXT_DEFAULTS();
    settings_block.reset_defaults();
    // Replaces the recorder that the auto snap test installs with a function that does nothing.
    post_frame_command = [](int) {};
    DialogsTest::TearDown();
  }

  // A record as Change Text makes it from blocks of the font (built-in fonts need no files).
  static TEXT_CHANGE record_of(const char* font, const char* text) {
    // The editable bits keep their initial value, which the tests treat as "every field is
    // shared"; a test clears the bits it wants withheld. Lengths are whole numbers: 50000 is what
    // the dialog shows as 0.05.
    TEXT_CHANGE record;
    record.spec.font = font;
    record.spec.text = text;
    record.spec.height = 50000;
    record.spec.spacing_x = 2000;
    record.spec.spacing_y = 3000;
    record.spec.angle = 90;
    record.dcode = 12;
    return record;
  }
};

// Returns the texts in list order, so that a part of the list can be compared in one step.
QStringList combo_items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

}  // namespace

TEST_F(TextDialogsTest, AddModeShowsTheDefaultsAndOkStoresThem) {
  text_defaults.last_text = "REV A";
  // Defines D code 15 before the defaults name it.
  round_aperture(15, 3000);
  text_defaults.text_dcode = 15;
  text_defaults.angle = 45;
  // The dialog is to change the grouped bit, while the HV-only bit is there to show that bits it
  // does not edit survive.
  text_defaults.option_bits = TEXT_OPT_GROUPED | TEXT_OPT_HV_ONLY;
  set_current_text_font(9);
  set_default_text_height(50000);

  // A null record selects Add mode: the fields come from the text defaults, and OK writes back to
  // them.
  CTextEntry dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Add Text");
  EXPECT_EQ(dialog.text_edit->toPlainText(), "REV A");
  EXPECT_EQ(dialog.height_edit->text(), "0.05");
  EXPECT_EQ(dialog.angle_edit->text(), "45");
  EXPECT_EQ(dialog.dcode_edit->text(), "15");
  EXPECT_EQ(dialog.font_combo->count(), FONT_COUNT) << "no eleventh entry in Add mode";
  // The combo's index is the font number: font 9 is shown here, and index 8 chosen below is stored
  // as font 8.
  EXPECT_EQ(dialog.font_combo->currentText(), "5X7");
  EXPECT_FALSE(dialog.mirrored_check->isChecked());
  EXPECT_TRUE(dialog.grouped_check->isChecked());

  dialog.show();
  dialog.text_edit->setPlainText("REV B");
  dialog.height_edit->setText("0.08");
  // A comma is taken as the decimal separator, so this is stored as 12.5.
  dialog.angle_edit->setText("12,5");
  dialog.dcode_edit->setText("20");
  dialog.font_combo->setCurrentIndex(8);
  dialog.mirrored_check->setChecked(true);
  dialog.grouped_check->setChecked(false);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(text_defaults.last_text, "REV B");
  EXPECT_EQ(default_text_height(), 80000);
  EXPECT_DOUBLE_EQ(text_defaults.angle, 12.5);
  EXPECT_EQ(text_defaults.text_dcode, 20);
  EXPECT_EQ(current_text_font(), 8);
  // Grouped was unchecked and mirrored checked, so one bit goes and another comes, while HV-only
  // stays as it was set above.
  EXPECT_EQ(text_defaults.option_bits, TEXT_OPT_MIRRORED | TEXT_OPT_HV_ONLY) << "other option bits stay";
}

TEST_F(TextDialogsTest, ChangeModeShowsTheFontEntryAndEnablesByFieldBits) {
  struct CASE {
    const char* font;
    uint32_t cleared;   // field bits the selection does not share
    const char* shown;  // the font combo's current text
    int entries;
  };
  // The list gains one entry when the record's font cannot be shown by a built-in one: "<Several>"
  // if the blocks differ, or the name itself if it is not a built-in font, as with Wingdings.
  const CASE cases[] = {
      {"4X7", 0, "4X7", FONT_COUNT},
      {"4X7", TEXT_FIELD_FONT | TEXT_FIELD_HEIGHT, "<Several>", FONT_COUNT + 1},
      {"Wingdings", TEXT_FIELD_TEXT | TEXT_FIELD_SPACING | TEXT_FIELD_DCODE, "Wingdings", FONT_COUNT + 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.shown);
    TEXT_CHANGE record = record_of(c.font, "AB");
    record.editable &= ~c.cleared;
    CTextEntry dialog(&record);
    EXPECT_EQ(dialog.windowTitle(), "Change Text");
    EXPECT_EQ(dialog.font_combo->count(), c.entries);
    EXPECT_EQ(dialog.font_combo->currentText(), c.shown);
    // The first two fonts keep their places, so an extra entry does not shift the indexes at the
    // head of the list.
    EXPECT_EQ(combo_items(dialog.font_combo).mid(0, 2), (QStringList{"Roman (Hershey)", "Italic (Hershey)"}));
    EXPECT_TRUE(dialog.font_combo->isEnabled()) << "the font box is always enabled";
    EXPECT_TRUE(dialog.grouped_check->isEnabled());
    // Both spacing edits hang on the same bit, so they are enabled or disabled together.
    const std::pair<QWidget*, uint32_t> controls[] = {
        {dialog.text_edit, TEXT_FIELD_TEXT},
        {dialog.height_edit, TEXT_FIELD_HEIGHT},
        {dialog.char_spacing_edit, TEXT_FIELD_SPACING},
        {dialog.line_spacing_edit, TEXT_FIELD_SPACING},
        {dialog.mirrored_check, TEXT_FIELD_MIRRORED},
        {dialog.angle_edit, TEXT_FIELD_ANGLE},
        {dialog.dcode_edit, TEXT_FIELD_DCODE},
    };
    // A cleared bit means a disabled control. In the second case the height edit is disabled,
    // while the text, spacing, mirrored, angle and D code controls stay enabled.
    for (const auto& [control, field] : controls) EXPECT_EQ(control->isEnabled(), !(c.cleared & field)) << field;
  }
}

TEST_F(TextDialogsTest, RefusedValueKeepsTheDialogOpenWithTheFocusOnItsField) {
  struct CASE {
    // A pointer to member lets the table name a control before there is a dialog; it is applied to
    // each case's own dialog below.
    QLineEdit* CTextEntry::*control;
    const char* typed;
    const char* in_message;
  };
  // Covers values outside the range (0, 1001, -0.001, 3, 10000) as well as texts that are no
  // number at all (2x, north). The third column is a part of the message that the refusal must
  // show.
  const CASE cases[] = {
      {&CTextEntry::height_edit, "0", "0 is not"},
      {&CTextEntry::height_edit, "1001", "1001"},
      {&CTextEntry::char_spacing_edit, "-0.001", "-0.001"},
      {&CTextEntry::line_spacing_edit, "2x", "not"},
      {&CTextEntry::angle_edit, "north", "not a valid value"},
      {&CTextEntry::dcode_edit, "3", "3"},
      {&CTextEntry::dcode_edit, "10000", "10000"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.typed);
    platform::headless_ui().reset();
    TEXT_CHANGE record = record_of("4X7", "AB");
    // A second record built the same way serves as the reference for the comparison at the end.
    const TEXT_CHANGE before = record_of("4X7", "AB");
    CTextEntry dialog(&record);
    dialog.show();
    QLineEdit* control = dialog.*c.control;
    control->setText(c.typed);
    // Puts the focus on the height first, so that for the spacing, angle and D code cases it can
    // reach the refused field only if accept() moves it.
    dialog.height_edit->setFocus();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.focusWidget(), control);
    EXPECT_NE(last_message().find(c.in_message), std::string::npos) << last_message();
    EXPECT_EQ(record.differing_fields(before), 0u) << "nothing stored";
  }
}

TEST_F(TextDialogsTest, FieldsTheSelectionDoesNotShareAreNotChecked) {
  // The first selected block's height and D code, out of range but not the user's to correct.
  TEXT_CHANGE record = record_of("4X7", "AB");
  // A height of 0 is refused when the field is editable, as the test above shows. Clearing the
  // bits below is what lets OK pass.
  record.spec.height = 0;
  record.dcode = 2;
  record.editable &= ~(TEXT_FIELD_HEIGHT | TEXT_FIELD_DCODE);
  CTextEntry dialog(&record);
  dialog.show();
  dialog.angle_edit->setText("30");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << last_message();
  // The shared field is still written, although the two beside it were passed over.
  EXPECT_DOUBLE_EQ(record.spec.angle, 30);
}

TEST_F(TextDialogsTest, OkWritesTheRecordAndKeepsTheLineEndsOfAnUntouchedText) {
  struct CASE {
    const char* stored;
    const char* typed;  // null: left as shown
    const char* written;
  };
  const CASE cases[] = {
      {"TOP\r\nSIDE", nullptr, "TOP\r\nSIDE"},
      {"TOP\nSIDE", nullptr, "TOP\nSIDE"},  // written by another tool: not ours to mend unasked
      {"TOP", "TOP\nBOTTOM", "TOP\r\nBOTTOM"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.stored);
    TEXT_CHANGE record = record_of("4X7", c.stored);
    // Without the font bit the combo starts on "<Several>", and the test leaves it there.
    record.editable &= ~TEXT_FIELD_FONT;
    CTextEntry dialog(&record);
    // The first two texts show one line break, whether stored as CR LF or LF, giving 1 - 0 = 1.
    // "TOP" has none, giving 1 - 1 = 0.
    EXPECT_EQ(dialog.text_edit->toPlainText().count('\n'), 1 - (c.typed != nullptr));
    if (c.typed) dialog.text_edit->setPlainText(c.typed);
    dialog.height_edit->setText("0.1");
    dialog.line_spacing_edit->setText("0.004");
    dialog.grouped_check->setChecked(false);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Only an edited text gets its line ends rewritten: the typed line feed becomes CR LF, while
    // the untouched texts come back byte for byte.
    EXPECT_EQ(record.spec.text, c.written);
    EXPECT_EQ(record.spec.height, 100000);
    EXPECT_EQ(record.spec.spacing_x, 2000);
    // The typed 0.004 becomes 4000. The character spacing, the angle and the D code were not
    // touched and keep the record's values.
    EXPECT_EQ(record.spec.spacing_y, 4000);
    EXPECT_DOUBLE_EQ(record.spec.angle, 90);
    EXPECT_EQ(record.dcode, 12);
    EXPECT_EQ(record.grouped, 0);
    EXPECT_FALSE(record.editable & TEXT_FIELD_FONT) << "\"<Several>\" keeps each block's font";
  }
}

TEST_F(TextDialogsTest, ChangeSelectedTextRunsTheInstalledDialog) {
  // Restricts the command to layer 1, where both blocks are made.
  model_hooks::insertion_layers = [](LAYER_SET& out) {
    out = LAYER_SET(false);
    out.set(1, true);
  };
  const uint32_t aperture = round_aperture(10, 1000);
  // Two blocks alike except for the font, so the dialog has no single font to show.
  for (const char* font : {"4X7", "5X7"}) {
    TEXT_BLOCK* block = make_text_group(target_sublayer(1, 1, 1), aperture);
    block->spec.font = font, block->spec.text = "AB", block->spec.height = 50000;
    ASSERT_TRUE(block->stroke());
  }
  element_dbs[1].highest = 1;

  // Has to exist before change_selected_text() runs, since that reaches the dialog through the
  // hook installed here.
  TEXT_DIALOG_HOOKS hooks;
  QString shown_font;
  // Queued before the command starts, because the command returns only after the dialog has
  // closed. The timer fires inside the dialog's event loop, while the captured locals are still
  // alive.
  QTimer::singleShot(0, [&] {
    // The command creates the dialog itself and hands out no pointer, so it is looked up among the
    // visible top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<CTextEntry*>(w); dialog && dialog->isVisible()) {
        shown_font = dialog->font_combo->currentText();
        dialog->height_edit->setText("0.07");
        dialog->accept();
      }
  });
  EXPECT_EQ(change_selected_text(), 2);
  EXPECT_EQ(shown_font, "<Several>");
  int changed = 0;
  // Walks the buckets of the layer; text_block() gives null for an element without a text block,
  // and each block with the new height adds 1. The sum has to match the count the command
  // returned.
  for (EL_BUCKET* b = element_dbs[1].layers[1].first->first; b; b = b->next)
    if (TEXT_BLOCK* t = b->text_block()) changed += t->spec.height == 70000;
  EXPECT_EQ(changed, 2);
}

TEST_F(TextDialogsTest, LocationSetupShowsAndStoresTheAnnotationSettings) {
  set_default_text_height(50000);
  set_current_text_font(3);
  settings_block.word(SB_ANNOTATION_DECIMALS) = 2;
  // 0x02 is what checks the "maximum" radio. 0x10 is an extra bit that OK must carry over
  // unchanged.
  settings_block.word(SB_ANNOTATION_NUMBER) = 0x02 | 0x10;
  text_defaults.option_bits = TEXT_OPT_EXTEND_BARS | TEXT_OPT_MIRRORED;

  CInsLocDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Location and Dimensioning Tool Setup");
  EXPECT_EQ(dialog.height_edit->text(), "0.05");
  EXPECT_EQ(dialog.font_combo->currentText(), "DMPL");
  EXPECT_EQ(dialog.decimals_spin->value(), 2);
  EXPECT_EQ(dialog.decimals_spin->maximum(), 6);
  EXPECT_TRUE(dialog.maximum_radio->isChecked());
  EXPECT_FALSE(dialog.append_units_check->isChecked());
  EXPECT_EQ(dialog.append_units_check->text(), QString("Append &units (%1)").arg(display_unit_name()));
  EXPECT_TRUE(dialog.extend_bars_check->isChecked());
  EXPECT_FALSE(dialog.hv_only_check->isChecked());

  dialog.show();
  // A refused OK comes first: the default height must stay at 50000, and the same dialog must then
  // still accept corrected values.
  dialog.height_edit->setText("0");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), dialog.height_edit);
  EXPECT_NE(last_message().find("0 is not"), std::string::npos) << last_message();
  EXPECT_EQ(default_text_height(), 50000);

  dialog.height_edit->setText("0.1");
  dialog.font_combo->setCurrentIndex(0);
  dialog.decimals_spin->setValue(4);
  dialog.exactly_radio->setChecked(true);
  dialog.append_units_check->setChecked(true);
  dialog.extend_bars_check->setChecked(false);
  dialog.hv_only_check->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(default_text_height(), 100000);
  EXPECT_EQ(current_text_font(), 0);
  EXPECT_EQ(settings_block.word(SB_ANNOTATION_DECIMALS), 4);
  EXPECT_EQ(settings_block.word(SB_ANNOTATION_NUMBER), 0x01 | 0x10) << "other number bits stay";
  // Extend bars is cleared and HV-only set. The mirrored bit, which the test leaves alone, stays.
  EXPECT_EQ(text_defaults.option_bits, TEXT_OPT_HV_ONLY | TEXT_OPT_MIRRORED);
}

TEST_F(TextDialogsTest, AutoSnapPostsTheFrameCommand) {
  // Static, so the lambda can reach it without a capture. It therefore outlives a run of the test
  // and is cleared first.
  static std::vector<int> posted;
  posted.clear();
  post_frame_command = [](int command) { posted.push_back(command); };
  CInsLocDlg dialog;
  dialog.auto_snap_button->click();
  EXPECT_EQ(posted, std::vector<int>{AUTO_SNAP_COMMAND});
}
