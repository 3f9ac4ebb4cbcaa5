// The D-code pick, list and transcode dialogs: what OK stores, that Cancel changes nothing, that a
// refused field keeps the dialog open with the focus there; and the table's Operations items
// running through the installed hooks, with undo.

#include "dialogs/dcode_pick_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

#include "dialogs/dcode_grid.h"
#include "dialogs/dcode_table_dialog.h"
#include "dialogs/dcode_table_operations.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "edit/dcode_batch.h"
#include "edit/dcode_pick.h"
#include "edit/dcode_table.h"
#include "model/undo.h"
#include "view/raster_planes.h"
#include "view/transform.h"

namespace {

// Four apertures on purpose: two used and two unused, with sizes that do not follow the D code
// order, so that sorting by size and by code give different results.
class DcodePickDialogs : public DialogsTest {
 protected:
  // D9 unused, D10 (2000) with a pad, D11 (3000) unused, D12 (1000) with a pad; all on layer 1.
  void SetUp() override {
    clear_database(true, false);
    round_aperture(9, 1500);
    add_pad(0, 1, 1, round_aperture(10, 2000), 0, 0);
    round_aperture(11, 3000);
    add_pad(0, 1, 1, round_aperture(12, 1000), 5000, 0);
  }
  void TearDown() override {
    reset_view_transform();
    reset_raster_planes();
    platform::headless_ui().reset();
    // The dialogs remember their last choices in these globals and start from them the next time,
    // so each test has to hand them on in their initial state.
    dcode_batch_values = DCODE_BATCH_VALUES{};
    transcode_to_current_dcode = false;
    insertion_targets = INSERTION_TARGETS{};
    DialogsTest::TearDown();
  }
  // Shows the dialog with the focus on a button, away from the field a refusal must return to.
  static void show_with_focus_away(QDialog& dialog) {
    // Without this the field could already have the focus when the dialog opens, and
    // accept_outcome would return 0 even if the refusal never moved it there.
    dialog.show();
    dialog.findChild<QPushButton*>()->setFocus();
  }
  // 1 accepted, 0 refused with the focus on the field, -1 refused with the focus elsewhere.
  static int accept_outcome(QDialog& dialog, QWidget* field) {
    // Accepting twice on one dialog is allowed as long as the first try was refused: the result is
    // still not Accepted then, and the dialog stays open for the next value.
    dialog.accept();
    if (dialog.result() == QDialog::Accepted) return 1;
    return dialog.isVisible() && dialog.focusWidget() == field ? 0 : -1;
  }
};

// Runs act on the first visible dialog of type T once a modal dialog's event loop runs.
template <typename T>
void when_shown(std::function<void(T*)> act) {
  // The timer waits for the modal loop, so this has to be called before the blocking call. It
  // takes the first visible top-level widget of type T, which means a general T such as QDialog
  // matches any open dialog. When none matches, the test fails here, but nothing closes a dialog
  // of another type.
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<T*>(w); dialog && dialog->isVisible()) return act(dialog);
    ADD_FAILURE() << "no dialog shown";
  });
}

TEST_F(DcodePickDialogs, BrowseDcodeSelectsTheGivenRowAndStoresTheCaretOnOkOrDoubleClick) {
  int32_t dcode = 11;
  {
    CBrowseDCode dialog(&dcode);
    EXPECT_EQ(dialog.picker()->caret_dcode(), 11);
    // Moves the caret to D9 before the Cancel, so that an unchanged 11 proves the pick was dropped
    // and not that nothing was picked.
    dialog.picker()->list().select_only(dialog.picker()->list().row_of_dcode(9));
    dialog.reject();
  }
  EXPECT_EQ(dcode, 11);
  {
    CBrowseDCode dialog(&dcode);
    dialog.picker()->list().select_only(dialog.picker()->list().row_of_dcode(12));
    // Emits the picker's own signal in place of a double-click. The dialog must accept by itself,
    // without a call to accept.
    emit dialog.picker()->chosen();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(dcode, 12);
  // A D code without a row starts on the default row.
  dcode = 77;
  CBrowseDCode dialog(&dcode);
  dialog.accept();
  // 77 has no row, so the caret starts on the default row, and OK without touching the list
  // replaces 77 by 9.
  EXPECT_EQ(dcode, 9);

  int32_t page_dcode = 10;
  CDCodeTab page(&page_dcode, "Pads");
  EXPECT_EQ(page.title(), "Pads");
  page.picker()->list().select_only(page.picker()->list().row_of_dcode(11));
  // The tab page has no OK of its own: its caret reaches page_dcode only when store is called.
  page.store();
  EXPECT_EQ(page_dcode, 11);
}

TEST_F(DcodePickDialogs, BrowseDcodesSelectsTheListedRowsAndStoresTheirRanges) {
  struct CASE {
    const char* given;
    std::vector<int32_t> reselect;  // empty: keep what the text selected
    const char* stored;
  };
  const CASE cases[] = {
      {"9-10", {}, "9-10"},
      {"9, 11-12", {}, "9, 11-12"},
      {"9", {10, 11, 12}, "10-12"},
      {"10", {-1}, ""},  // nothing selected: empty, read later as all
  };
  for (const CASE& c : cases) {
    std::string text = c.given;
    CBrowseDCodes dialog(&text);
    DC_LIST& list = dialog.picker()->list();
    // An empty reselect keeps the selection read from the text. The entry {-1} is not empty, so
    // the rows are cleared, but the check for positive codes then selects none of them, which is
    // how the case with nothing selected is made.
    if (!c.reselect.empty()) {
      for (int row = 0; row <= list.last_row(); ++row) list.set_selected(row, false);
      for (int32_t dcode : c.reselect)
        if (dcode > 0) list.set_selected(list.row_of_dcode(dcode), true);
    }
    dialog.accept();
    // Neighbouring codes are joined into ranges: 10, 11 and 12 become "10-12", while "9, 11-12"
    // keeps its gap because D10 is not selected.
    EXPECT_EQ(text, c.stored) << c.given;
  }
  std::string unchanged = "9";
  CBrowseDCodes cancelled(&unchanged);
  cancelled.picker()->list().select_all();
  cancelled.reject();
  EXPECT_EQ(unchanged, "9");
}

TEST_F(DcodePickDialogs, DcodesChooseParsesTheListOrKeepsTheFieldWithItsMessage) {
  struct CASE {
    const char* typed;
    int outcome;
    const char* stored;   // the list's text after OK
    const char* message;  // the last message shown, "" when none
  };
  const CASE cases[] = {
      {"15-17, 200", 1, "15-17, 200", ""},  // D16 is not defined: ranges are not checked
      {"", 1, "All", ""},
      {"a", 1, "All", ""},
      {"15-17, zz", 0, "10", "Invalid D Code or D Codes list\nValid example: 15-17, 200, 302-400"},
      {"1-3", 0, "10", "Invalid D Code or D Codes list\nValid example: 15-17, 200, 302-400"},
  };
  for (const CASE& c : cases) {
    // Clears the recorded boxes, so last_message and the search after the loop see only what the
    // present case has shown.
    platform::headless_ui().reset();
    // The list starts as "10". A refused text must leave exactly that, which is why the refused
    // cases expect "10" as stored.
    DCODES_LIST list(10);
    CDCodesChooseDlg dialog("Current D Code", &list);
    EXPECT_EQ(dialog.windowTitle(), "Current D Code");
    EXPECT_EQ(dialog.edit->text(), "10");
    show_with_focus_away(dialog);
    dialog.edit->setText(c.typed);
    EXPECT_EQ(accept_outcome(dialog, dialog.edit), c.outcome) << c.typed;
    EXPECT_EQ(list.text(), c.stored) << c.typed;
    if (*c.message) {
      EXPECT_EQ(last_message(), c.message) << c.typed;
    }
  }
  // "1-3" names the bad D code first.
  bool error_18 = false;
  // Only the boxes of the last case are left, since every pass starts with a reset. "1-3"
  // therefore has to stay the last entry of the table.
  for (const auto& box : platform::headless_ui().boxes())
    error_18 |= box.text.find("Invalid D Code number: 1") != std::string::npos;
  EXPECT_TRUE(error_18);
}

TEST_F(DcodePickDialogs, ChooseDcodeTakesTenTo9999AndBrowseAcceptsThePick) {
  struct CASE {
    const char* typed;
    int outcome;
    int32_t stored;
  };
  // The limits are tested from both sides: 10 and 9999 are taken, 9 and 10000 refused. A refusal
  // leaves the starting value 11.
  const CASE cases[] = {{"25", 1, 25}, {"10", 1, 10}, {"9999", 1, 9999}, {"9", 0, 11}, {"10000", 0, 11}, {"x", 0, 11}};
  for (const CASE& c : cases) {
    int32_t dcode = 11;
    CChooseDCode dialog(&dcode, nullptr, false, "");
    EXPECT_EQ(dialog.windowTitle(), "D Code");
    // The third constructor argument decides whether the browse button exists, so code that uses
    // browse must expect null.
    EXPECT_EQ(dialog.browse, nullptr);
    show_with_focus_away(dialog);
    dialog.edit->setText(c.typed);
    EXPECT_EQ(accept_outcome(dialog, dialog.edit), c.outcome) << c.typed;
    EXPECT_EQ(dcode, c.stored) << c.typed;
  }
  int32_t dcode = 11;
  CChooseDCode dialog(&dcode, "Pad D Code", true, "For pads");
  EXPECT_EQ(dialog.windowTitle(), "Pad D Code");
  ASSERT_NE(dialog.browse, nullptr);
  // Armed before the click, because the click opens the table and returns only when it is closed.
  when_shown<CBrowseDCode>([](CBrowseDCode* browse) {
    browse->picker()->list().select_only(browse->picker()->list().row_of_dcode(12));
    browse->accept();
  });
  static_cast<QPushButton*>(dialog.browse)->click();
  // OK in the browse dialog also accepts this one and stores 12, without a second OK.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dcode, 12);
}

TEST_F(DcodePickDialogs, TranscodeTargetProposesTheFirstUnmappedAndDefinesTheChosenCode) {
  // Together with D9 to D12 from SetUp this fills the codes up to 20, so the first free one is 21.
  for (int32_t d = 13; d <= 20; ++d) round_aperture(d, 100 * d);
  selection_filter.set_dcode(12);
  {
    CTranscodeDCDlg dialog;
    EXPECT_TRUE(dialog.first_unmapped->isChecked());
    EXPECT_EQ(dialog.edit->text(), "21");
    // A click is used because it acts as the user does, and the edit must follow the button: 12
    // for Current, 21 for the first unmapped.
    dialog.current->click();
    EXPECT_EQ(dialog.edit->text(), "12");
    dialog.first_unmapped->click();
    EXPECT_EQ(dialog.edit->text(), "21");
    show_with_focus_away(dialog);
    dialog.edit->setText("3");
    EXPECT_EQ(accept_outcome(dialog, dialog.edit), 0);
    dialog.edit->setText("30");
    EXPECT_EQ(accept_outcome(dialog, dialog.edit), 1);
    // OK on a code that is not in the table creates it without a shape, so D30 has an index here
    // although nothing defined it before.
    ASSERT_NE(dialog.target_index, NO_APERTURE);
    EXPECT_EQ(aperture_at(dialog.target_index).dcode, 30);
    EXPECT_EQ(aperture_at(dialog.target_index).shape.type, SHAPE_UNDEFINED);
  }
  // The choice of button is remembered for the next dialog. With the first unmapped chosen, D30
  // does not become the current D code.
  EXPECT_FALSE(transcode_to_current_dcode);
  EXPECT_EQ(selection_filter.dcode, 12);
  {
    // A remembered Current starts there and makes the chosen D code current.
    transcode_to_current_dcode = true;
    CTranscodeDCDlg dialog;
    EXPECT_TRUE(dialog.current->isChecked());
    EXPECT_EQ(dialog.edit->text(), "12");
    // With Current checked the edit may still be changed: the typed 11 replaces 12 as the current
    // D code on OK.
    dialog.edit->setText("11");
    dialog.accept();
    EXPECT_EQ(selection_filter.dcode, 11);
    EXPECT_TRUE(transcode_to_current_dcode);
  }
  // The undefined D30 above now counts as unmapped only from 10 upward.
  EXPECT_EQ(first_unmapped_dcode(), 21);
}

TEST_F(DcodePickDialogs, InsertWithDcodeSetsOrClearsTheInsertionCode) {
  selection_filter.set_dcode(10);
  {
    CDCodesForInsertDialog dialog;
    EXPECT_TRUE(dialog.current->isChecked());
    EXPECT_EQ(dialog.edit->text(), "10");
    // The field counts only under this choice, so the button is set before the bad value is tried.
    dialog.specified->setChecked(true);
    show_with_focus_away(dialog);
    dialog.edit->setText("5");
    EXPECT_EQ(accept_outcome(dialog, dialog.edit), 0);
    // The refused 5 must not switch the option on either: both parts of insertion_targets are
    // written only by a successful OK.
    EXPECT_EQ(insertion_targets.with_dcode, 0);
    dialog.edit->setText("12");
    EXPECT_EQ(accept_outcome(dialog, dialog.edit), 1);
  }
  EXPECT_EQ(insertion_targets.with_dcode, 1);
  EXPECT_EQ(insertion_targets.dcode, 12);
  {
    // Opens from insertion_targets, so the 12 stored by the previous dialog comes back with its
    // button checked.
    CDCodesForInsertDialog dialog;
    EXPECT_TRUE(dialog.specified->isChecked());
    EXPECT_EQ(dialog.edit->text(), "12");
    dialog.current->setChecked(true);
    dialog.reject();
  }
  EXPECT_EQ(insertion_targets.with_dcode, 1);
  CDCodesForInsertDialog dialog;
  dialog.current->setChecked(true);
  dialog.accept();
  // Choosing Current is stored as with_dcode 0, whatever code was set before.
  EXPECT_EQ(insertion_targets.with_dcode, 0);
}

TEST_F(DcodePickDialogs, BlankDcodesMovesItemsBetweenListsAndAppliesThemOnOk) {
  const auto texts = [](const QListWidget* list) {
    std::vector<std::string> out;
    for (int row = 0; row < list->count(); ++row) out.push_back(list->item(row)->text().toStdString());
    return out;
  };
  {
    BlankDCodes dialog;
    // Only used codes are offered: D9 and D11 have no pads and are missing. The numbers are padded
    // to four characters, which the comparison includes.
    EXPECT_EQ(texts(dialog.visible), (std::vector<std::string>{"  10", "  12"}));
    EXPECT_TRUE(texts(dialog.blank).empty());
    // Nothing is selected yet, so the move must only beep and leave both lists as they are.
    dialog.move_selected(true);
    EXPECT_EQ(platform::headless_ui().beeps().size(), 1u);
    dialog.visible->item(1)->setSelected(true);
    dialog.move_selected(true);
    EXPECT_EQ(texts(dialog.blank), std::vector<std::string>{"  12"});
    dialog.reject();
  }
  // The moves happen in the lists alone, and the aperture keeps its shape after Cancel.
  EXPECT_NE(aperture_by_dcode(12)->shape.type, SHAPE_BLANKED);
  {
    BlankDCodes dialog;
    dialog.visible->item(1)->setSelected(true);
    dialog.move_selected(true);
    dialog.accept();
  }
  EXPECT_EQ(aperture_by_dcode(12)->shape.type, SHAPE_BLANKED);
  EXPECT_EQ(last_message(), "1 D Codes changed");
  // A new dialog sorts the codes by the shape type now in the table, so the blanked D12 starts on
  // the other side.
  BlankDCodes dialog;
  EXPECT_EQ(texts(dialog.blank), std::vector<std::string>{"  12"});
  dialog.blank->item(0)->setSelected(true);
  dialog.move_selected(false);
  EXPECT_EQ(texts(dialog.visible), (std::vector<std::string>{"  10", "  12"}));
}

TEST_F(DcodePickDialogs, RangeTranscodeRefusesABadRangeAndStoresItsValuesOnOk) {
  DC_RANGE range{20, 29};
  int32_t swell = 0;
  // Starts with every layer, so that the cleared flag at the end can come only from the box
  // checked in the dialog.
  selection_filter.set_all_layers(true);
  {
    CTranscodeDlg dialog(&range, &swell);
    EXPECT_EQ(dialog.range_edit->text().toStdString(), range.format());
    EXPECT_FALSE(dialog.only->isChecked());
    EXPECT_TRUE(dialog.frame[0]->isChecked());
    show_with_focus_away(dialog);
    dialog.range_edit->setText("zz");
    EXPECT_EQ(accept_outcome(dialog, dialog.range_edit), 0);
    EXPECT_EQ(last_message(), "zz is not a valid D Code range");
    dialog.range_edit->setText("40-49");
    // The range is valid by now and the swell is not. range.first must still be 20 afterwards: the
    // fields are checked before any of them is stored.
    dialog.swell_edit->setText("1e12");
    EXPECT_EQ(accept_outcome(dialog, dialog.swell_edit), 0);
    EXPECT_EQ(range.first, 20);
    dialog.swell_edit->setText("1");
    dialog.only->setChecked(true);
    dialog.frame[2]->setChecked(true);
    // The field passed here does not matter, because an accepted dialog returns 1 before the focus
    // is looked at.
    EXPECT_EQ(accept_outcome(dialog, dialog.range_edit), 1);
  }
  EXPECT_EQ(range.first, 40);
  EXPECT_EQ(range.last, 49);
  EXPECT_NE(swell, 0);
  // The index of the checked frame button is the stored mode: frame[2] gives 2.
  EXPECT_EQ(dcode_batch_values.frame_mode, 2);
  EXPECT_FALSE(selection_filter.all_layers);
  CTranscodeDlg cancelled(&range, &swell);
  cancelled.range_edit->setText("60");
  cancelled.reject();
  EXPECT_EQ(range.first, 40);
}

TEST_F(DcodePickDialogs, SelectedDcodesAreListedBySizeAndOkMakesOneCurrent) {
  // Select both pads: D12 (1000) lists before D10 (2000).
  move_database(1, 0, false, false);
  EXPECT_EQ(selected_dcodes_by_size(SEL_D_CODES_OF_TYPE(SHAPE_NO_TYPE)), (std::vector<int32_t>{12, 10}));
  EXPECT_TRUE(selected_dcodes_by_size(SEL_D_CODES_OF_TYPE(SHAPE_NC_TOOL)).empty());
  selection_filter.set_dcode(10);
  // An unfiltered SEL_D_CODES lists the codes of the selection by size, which puts D10 in row 1.
  // The dialog must start there because D10 is current, and OK makes the code of the current row
  // the current one.
  CSelDCodesDlg dialog(selected_dcodes_by_size(SEL_D_CODES()));
  ASSERT_EQ(dialog.list->count(), 2);
  EXPECT_EQ(dialog.list->item(0)->text().toStdString(), selected_dcode_row_text(*aperture_by_dcode(12)));
  EXPECT_EQ(dialog.list->item(0)->text().left(7), "D12:   ");
  EXPECT_EQ(dialog.list->currentRow(), 1);
  dialog.list->setCurrentRow(0);
  dialog.accept();
  EXPECT_EQ(selection_filter.dcode, 12);
}

TEST_F(DcodePickDialogs, TableOperationsRunThroughTheHooksAndUndoGivesTheElementsBack) {
  // The hooks are global, so they are kept here and put back at the end for the tests that follow.
  const DCODE_TABLE_HOOKS saved = dcode_table_hooks;
  install_dcode_table_operations();
  {
    int32_t dcode = 10;
    CSetupDCodes table(nullptr, &dcode);
    DC_GRID& grid = table.grid();
    grid.select_only(grid.row_of_dcode(10));
    EXPECT_TRUE(dcode_table_hooks.has_operation(ID_DCT_TRANSCODE));
    // Transcode the used D10 into the range 20-20 through the menu item's dialog.
    when_shown<CTranscodeDlg>([](CTranscodeDlg* dialog) {
      dialog->range_edit->setText("20");
      dialog->accept();
    });
    table.run_command(ID_DCT_TRANSCODE);
    ASSERT_NE(aperture_by_dcode(20), nullptr);
    // The pad itself is not lost: one pad leaves D10's count and arrives in D20's.
    EXPECT_EQ(aperture_by_dcode(20)->pad_count, 1u);
    EXPECT_EQ(aperture_by_dcode(10)->pad_count, 0u);
    EXPECT_GE(grid.row_of_dcode(20), 0);  // the open table shows the new target
    // Scale Area 4 doubles the size; Cancel of its dialog changes nothing.
    grid.select_only(grid.row_of_dcode(11));
    // The table is never shown in this test, so the first visible dialog is the one the command
    // opens. With the table shown, it could be the one rejected.
    when_shown<QDialog>([](QDialog* dialog) { dialog->reject(); });
    table.run_command(ID_DCT_SCALE_AREA);
    EXPECT_EQ(aperture_by_dcode(11)->shape.first_size, 3000);
  }
  // Runs after the table is destroyed: the undo of an operation does not need the dialog that
  // started it.
  undo_last();
  EXPECT_EQ(aperture_by_dcode(10)->pad_count, 1u);
  // Undo has to give the pad back. Whether the D20 made for the operation stays as an unused code
  // is left open.
  EXPECT_TRUE(!aperture_by_dcode(20) || aperture_by_dcode(20)->pad_count == 0u);
  dcode_table_hooks = saved;
  dcode_table_refresh_hook = nullptr;
}

}  // namespace
