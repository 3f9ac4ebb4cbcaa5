// The generic dialogs: lists, text windows, the file name dialog, the menu picker and the number
// dialogs with their checks (a job in inches, six decimals).

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/cor_width_combo_box.h"
#include "dialogs/generic_dialogs.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "platform/qt/qt_dialogs.h"
#include "utility/qt/small_dialogs.h"

namespace {

// Drives the small general-purpose dialogs by setting their widgets directly and calling accept()
// or reject(), then checks the caller's variable that the dialog was given a pointer to. Functions
// that block in a modal loop are answered through when_shown(), which has to be called before
// them. Number dialogs go through show_with_focus_away(), so that a refused entry can be seen to
// pull the focus back. Messages land in the headless user interface and are read with
// last_message().
class GenericDialogsTest : public DialogsTest {};

// Runs act on the first visible dialog of type T once the modal dialog's event loop runs.
template <typename T>
void when_shown(std::function<void(T*)> act) {
  // The zero timer fires only once an event loop runs, which is inside the modal call that
  // follows. act has to close the dialog, or that call does not return.
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<T*>(w); dialog && dialog->isVisible()) return act(dialog);
    // Reached when no visible top-level widget has type T, so a missing dialog fails the test
    // instead of passing unnoticed.
    ADD_FAILURE() << "no dialog shown";
  });
}

// Shows the dialog with the focus on a button, away from the field a failed check must return to.
void show_with_focus_away(QDialog& dialog) {
  // The dialog must contain at least one push button, since the result of findChild() is used
  // unchecked. The later check uses the dialog's own focusWidget(), which Qt keeps per window, so
  // the window need not be the active one.
  dialog.show();
  dialog.findChild<QPushButton*>()->setFocus();
}

}  // namespace

TEST(DialogItems, CutAtCommaAndTrimmed) {
  EXPECT_EQ(dialog_items("2, 3, 4"), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(dialog_items("Plated,Non-plated ,  ?"), (std::vector<std::string>{"Plated", "Non-plated", "?"}));
  // An empty string gives an empty list, not a list holding one empty item.
  EXPECT_TRUE(dialog_items("").empty());
}

TEST_F(GenericDialogsTest, ListBoxStoresTheSelectionAndKeepsTheAnswerWithoutOne) {
  // The index works both ways: its value 1 selects the row at the start, and accept() writes the
  // chosen row back.
  int index = 1;
  CListBoxDlg dialog("Transcode All Tools", "Ascending, Ascending By Type, Descending", &index, nullptr);
  ASSERT_EQ(dialog.list->count(), 3);
  EXPECT_EQ(dialog.list->item(2)->text(), "Descending") << "given order";
  EXPECT_EQ(dialog.list->currentRow(), 1);
  dialog.list->setCurrentRow(2);
  dialog.accept();
  EXPECT_EQ(index, 2);

  int kept = 1;
  CListBoxDlg empty_choice("T", "a, b", &kept, nullptr);
  // With the selection cleared, accept() still closes the dialog as accepted but must leave the
  // caller's index alone.
  empty_choice.list->clearSelection();
  empty_choice.accept();
  EXPECT_EQ(kept, 1);
  // CListBoxDlg has a text member named result that hides QDialog::result(), hence the qualified
  // call.
  EXPECT_EQ(empty_choice.QDialog::result(), QDialog::Accepted);
}

TEST_F(GenericDialogsTest, FilledListIsSortedAndGivesTheText) {
  // Adds the items in descending order, Item 3 first, so finding Item 1 in row 0 proves that the
  // list sorts them. The n it receives is the 3 passed to the constructor.
  const LIST_FILL fill = [](QListWidget* list, int n) {
    for (int i = n; i > 0; --i) list->addItem(QString("Item %1").arg(i));
  };
  CListBoxDlg dialog("Pick", fill, 3, nullptr);
  ASSERT_EQ(dialog.list->count(), 3);
  EXPECT_EQ(dialog.list->item(0)->text(), "Item 1");
  // No row is preselected in this form of the dialog, so accepting at once gives an empty text.
  // The same dialog is accepted again after a row is chosen.
  dialog.accept();
  EXPECT_EQ(dialog.result, "") << "nothing selected";
  dialog.list->setCurrentRow(2);
  dialog.accept();
  EXPECT_EQ(dialog.result, "Item 3");
}

TEST_F(GenericDialogsTest, ComboByTextFindsAPrefixAfterTheFirstItemAndStoresWhatWasTyped) {
  // The search ignores case and starts after row 0. So "c" finds Cross in row 1, and "CIRCLE"
  // finds "circle two" in row 3 although row 0 matches the whole word. A text that starts no item,
  // such as "x", leaves row -1.
  const std::vector<std::string> items = dialog_items("Circle, Cross, Square, circle two, Round");
  struct CASE {
    const char* start;
    int selected;
  } cases[] = {{"c", 1}, {"ci", 3}, {"CIRCLE", 3}, {"Sq", 2}, {"circle t", 3}, {"circ", 3}, {"x", -1}};
  for (const CASE& c : cases) {
    std::string text = c.start;
    CComboBoxDlg dialog("Shape", items, nullptr, &text, nullptr);
    EXPECT_EQ(dialog.list->currentRow(), c.selected) << c.start;
  }
  // No item after row 0 starts with "circle" here, so the search comes back to row 0 and finds it
  // last.
  std::string wraps = "circle";
  CComboBoxDlg wrapped("Shape", dialog_items("Circle, Cross, Round"), nullptr, &wraps, nullptr);
  EXPECT_EQ(wrapped.list->currentRow(), 0) << "the search wraps round to the first item";
  std::string text = "Circle";
  CComboBoxDlg dialog("Shape", items, nullptr, &text, nullptr);
  // The edit field wins over the list: a text that matches no item is stored all the same, with
  // the blanks at both ends removed.
  dialog.edit->setText("  no such shape ");
  dialog.accept();
  EXPECT_EQ(text, "no such shape");
}

TEST_F(GenericDialogsTest, ModelessTextWindowClearsItsOwnersPointerWhenClosed) {
  CShowTextDialog* window = nullptr;
  // The constructor stores the new window in the caller's pointer and shows it, so the result of
  // new is not kept. The window deletes itself after closing and must not be deleted here.
  new CShowTextDialog("Log", "first\r\nsecond", &window, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  // Carriage returns are dropped on the way in: "\r\n" reads back as "\n".
  EXPECT_EQ(window->text(), "first\nsecond");
  window->append_text("\nthird");
  EXPECT_EQ(window->text(), "first\nsecond\nthird");
  window->copy_to_clipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), "first\nsecond\nthird");
  window->close();
  // No event loop runs in this test, so the deletion that close() asked for stays queued until it
  // is delivered here. The owner's pointer is checked after that.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window, nullptr);
}

TEST_F(GenericDialogsTest, TextFileWindowShowsTheFileOrTheReadError) {
  std::string shown;
  // Registered before show_text_file(), which blocks until the callback accepts the window. The
  // text is copied out first because the window may be gone once the call returns.
  when_shown<CShowTextDialog>([&](CShowTextDialog* dialog) {
    shown = dialog->text();
    dialog->accept();
  });
  // A file that cannot be read still opens the window, with the error as its text.
  show_text_file("/nonexistent/report.txt");
  EXPECT_EQ(shown, "Error while reading: /nonexistent/report.txt");
}

TEST_F(GenericDialogsTest, AskTextChangedOnlyForADifferentText) {
  // Changed means accepted and different: accepting "Top" again gives false, "top" counts as
  // different because case matters, and a cancelled "Bottom" gives false.
  struct CASE {
    const char* typed;
    bool ok;
    bool expected;
  } cases[] = {{"Top", true, false}, {"top", true, true}, {"Bottom", false, false}};
  for (const CASE& c : cases) {
    std::string text = "Top";
    when_shown<CTextDialog>([&](CTextDialog* dialog) {
      dialog->edit->setText(c.typed);
      c.ok ? dialog->accept() : dialog->reject();
    });
    EXPECT_EQ(ask_text_changed("Name", text), c.expected) << c.typed;
    // Cancelling must leave the caller's text as it was, whatever was typed.
    EXPECT_EQ(text, c.ok ? c.typed : "Top");
  }
}

TEST_F(GenericDialogsTest, BrowseEditStoresTheTrimmedPathAndOffersEditOnlyWhenAllowed) {
  std::string path = "/tmp/old.txt";
  // A null title falls back to "File". With editing not allowed the button is not created at all,
  // so edit_button is null and must be checked before use.
  CBrowseEdit cancelled(nullptr, &path, "", false, nullptr);
  EXPECT_EQ(cancelled.windowTitle(), "File");
  EXPECT_EQ(cancelled.edit_button, nullptr);
  cancelled.edit->setText("/tmp/new.txt");
  cancelled.reject();
  EXPECT_EQ(path, "/tmp/old.txt");

  CBrowseEdit dialog("Report", &path, "", true, nullptr);
  EXPECT_NE(dialog.edit_button, nullptr);
  // Trailing blanks are removed before the path is stored.
  dialog.edit->setText("/tmp/new.txt   ");
  dialog.accept();
  EXPECT_EQ(path, "/tmp/new.txt");
}

TEST_F(GenericDialogsTest, MenuPickerJoinsThePathOfCleanedMenuTexts) {
  // Mnemonic ampersands, the trailing dots and the shortcut after the tab are all removed, so a
  // picked path does not depend on them.
  EXPECT_EQ(menu_item_text("&Open...\tCtrl+O"), "Open");
  EXPECT_EQ(menu_item_text("Tool &Codes...\tShift+F5"), "Tool Codes");
  QMenuBar bar;
  QMenu* file = bar.addMenu("&File");
  file->addAction("&Open...\tCtrl+O");
  file->addSeparator();
  QMenu* recent = file->addMenu("&Recent");
  recent->addAction("job.lum");
  bar.addMenu("&Setup")->addAction("Tool &Codes...");

  // The picker builds its tree from the bar, so the menus have to be complete by now. The
  // character given is put between the levels with a blank on either side.
  CMenuPicker picker(&bar, '>', nullptr);
  ASSERT_EQ(picker.tree->topLevelItemCount(), 2);
  QTreeWidgetItem* file_item = picker.tree->topLevelItem(0);
  // The File menu holds three actions but yields two children, so tree positions and action
  // positions differ after a separator: Recent is child 1.
  ASSERT_EQ(file_item->childCount(), 2) << "the separator is skipped";
  picker.tree->setCurrentItem(file_item->child(0));
  picker.accept();
  EXPECT_EQ(picker.picked, "File > Open");
  picker.tree->setCurrentItem(file_item->child(1)->child(0));
  picker.accept();
  EXPECT_EQ(picker.picked, "File > Recent > job.lum");
}

// Each number dialog with one typed text: OK stores, a bad field keeps it open with the focus there
// and the message shown.
TEST_F(GenericDialogsTest, NumberDialogsCheckTheTypedValue) {
  struct CASE {
    const char* name;
    std::function<int()> run;  // 1 accepted, 0 refused with the focus in the field
    int stored;
    const char* message;  // the error shown, empty when accepted
  };
  // Shared by the runners below. Each sets it to 5 or 7 before building its dialog, so finding
  // that number afterwards shows that a refused entry stored nothing.
  int value = 0;
  const auto run = [&](CDialogNumberTemplate& dialog, const char* typed) {
    show_with_focus_away(dialog);
    dialog.edit->setText(typed);
    dialog.accept();
    const int accepted = dialog.result() == QDialog::Accepted ? 1 : 0;
    // -1 marks a refusal that left the focus elsewhere. The table expects 0 or 1, so this outcome
    // fails the case.
    if (!accepted && dialog.focusWidget() != dialog.edit) return -1;
    return accepted;
  };
  const auto int_range = [&](const char* typed) {
    value = 5;
    CDialogInt dialog("Start", &value, 1, 255);
    return run(dialog, typed);
  };
  const auto int_validated = [&](const char* typed) {
    value = 5;
    // The validator decides here instead of a range, and the message is a printf format that
    // receives the refused number: 9 gives "9 is odd".
    CDialogInt dialog(
        "Even", &value, [](int v) { return v % 2 == 0; }, "%.10g is odd");
    return run(dialog, typed);
  };
  const auto coord = [&](const char* typed) {
    // Coordinates are stored in millionths of an inch, so the bound of -1000 becomes -1000000000,
    // which still fits a 32-bit int.
    value = 7;
    CDialogCoord dialog("X", &value);
    return run(dialog, typed);
  };
  const auto dim = [&](const char* typed) {
    value = 7;
    CDialogDim dialog("Width", &value);
    return run(dialog, typed);
  };
  // The values sit at the limits: 255 passes and 256 fails, and 1000.000001 is one stored step
  // past the bound. A typed unit overrides the inches of the job: 2.54 mm is 0.1 inch, stored as
  // 100000. Coordinates may be negative, dimensions start at 0.
  const std::vector<CASE> cases = {
      {"int in range", [&] { return int_range(" 255"); }, 255, ""},
      {"int above range", [&] { return int_range("256"); }, 5, "Please enter an integer between 1 and 255."},
      {"no integer", [&] { return int_range("xyz"); }, 5, "Please enter an integer."},
      {"int validated", [&] { return int_validated("8"); }, 8, ""},
      {"int refused by validator", [&] { return int_validated("9"); }, 5, "9 is odd"},
      {"coordinate at lower bound", [&] { return coord("-1000"); }, -1000000000, ""},
      {"coordinate past bound", [&] { return coord("1000.000001"); }, 7,
       "1000.000001 is not a valid coordinate.\nEnter a value between -1000 and 1000"},
      {"coordinate with unit", [&] { return coord("2.54 mm"); }, 100000, ""},
      {"dimension", [&] { return dim("0.05"); }, 50000, ""},
      {"negative dimension", [&] { return dim("-0.001"); }, 7,
       "-0.001 is not a valid dimension.\nEnter a value between 0 and 1000"},
  };
  for (const CASE& c : cases) {
    // Clears the message of the previous case; otherwise an accepted entry would seem to have
    // shown it.
    platform::headless_ui().reset();
    const int outcome = c.run();
    // An empty message stands for an accepted entry, so it also gives the expected outcome.
    EXPECT_EQ(outcome, *c.message ? 0 : 1) << c.name;
    EXPECT_EQ(value, c.stored) << c.name;
    EXPECT_EQ(last_message(), c.message) << c.name;
  }
}

TEST_F(GenericDialogsTest, DoubleDialogShowsTheHintAndUnitValueKeepsTheUnit) {
  double factor = 1.5;
  // The last argument completes the sentence "Enter a value ..." in the error message, so it must
  // read as its ending.
  CDialogDouble dialog(
      "Factor", &factor, [](double v) { return v > 0; }, "larger than 0");
  EXPECT_EQ(dialog.edit->text(), "1.5");
  dialog.edit->setText("-2");
  dialog.accept();
  EXPECT_EQ(factor, 1.5);
  EXPECT_EQ(last_message(), "-2 is not a valid value.\nEnter a value larger than 0");
  dialog.edit->setText("2.25");
  dialog.accept();
  EXPECT_EQ(factor, 2.25);

  // A UNIT_VALUE carries its own unit and is not converted: 10 mil is shown as such in a job in
  // inches, and "0.3 mm" is stored as 0.3 with UNIT_MM rather than as millionths of an inch.
  UNIT_VALUE size(10, UNIT_MIL);
  CDialogDim unit_dialog("Size", &size);
  EXPECT_EQ(unit_dialog.edit->text(), "10 mil");
  unit_dialog.edit->setText("0.3 mm");
  unit_dialog.accept();
  EXPECT_EQ(size.value, 0.3);
  EXPECT_EQ(size.unit, UNIT_MM);
}

TEST_F(GenericDialogsTest, PairDialogReadsCoordinatesAndPlainNumbers) {
  int xy[2] = {500000, 3};
  bool init_called = false;
  // The init callback is a lambda without captures, so it reaches the local flag through this
  // static pointer. It must be set before the dialog is built, since the constructor runs the
  // callback.
  static bool* init_flag;
  init_flag = &init_called;
  CDialogXY dialog("Offset", xy, CDialogXY::X_COORDINATE, nullptr, [](CDialogXY*) { *init_flag = true; });
  EXPECT_TRUE(init_called);
  // X_COORDINATE makes only the x field a coordinate: 500000 shows as 0.5, while y shows its 3
  // unscaled.
  EXPECT_EQ(dialog.x_edit->text(), "0.5");
  EXPECT_EQ(dialog.y_edit->text(), "3");

  show_with_focus_away(dialog);
  // 2000 lies past the coordinate bound of 1000, so the whole pair is refused even though y could
  // be stored. Rejected is also what result() gives for a dialog that has not been finished.
  dialog.x_edit->setText("2000");
  dialog.y_edit->setText("7.6");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.focusWidget(), dialog.x_edit);
  EXPECT_EQ(xy[0], 500000);

  // Only x is corrected. The 7.6 typed before is still in the y field and is stored now, rounded
  // to 8.
  dialog.x_edit->setText("-0.25");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(xy[0], -250000);
  EXPECT_EQ(xy[1], 8) << "a plain field is rounded";
}

TEST_F(GenericDialogsTest, CorWidthComboMeasuresAgainOnlyAfterAdding) {
  CCorWidthComboBox combo;
  EXPECT_EQ(combo.add_string("1"), 0);
  EXPECT_EQ(combo.add_string("a much longer entry of the list"), 1);
  // Adding an entry only marks the width as stale; opening the popup measures the entries and
  // widens the view to at least that width.
  EXPECT_TRUE(combo.width_out_of_date());
  combo.show();
  combo.showPopup();
  EXPECT_FALSE(combo.width_out_of_date());
  EXPECT_GE(combo.view()->minimumWidth(), combo.dropped_width());
  combo.hidePopup();
  // Even a short entry that cannot widen the list marks the width as stale again, because adding
  // does not compare lengths.
  combo.add_string("x");
  EXPECT_TRUE(combo.width_out_of_date());
}
