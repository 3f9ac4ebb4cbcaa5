// The around-cursor question of Rotate and Mirror: its texts by word, and the choice kept or stored.

#include "dialogs/around_cursor_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(AroundCursorDialog, TextsFollowTheWord) {
  struct CASE {
    const char* word;
    const char* caption;
    const char* group;
  } cases[] = {
      {"Rotate", "Rotate Selected Elements ", "Rotate around"},
      {"Mirror", "Mirror Selected Elements ", "Mirror across"},
  };
  for (const CASE& c : cases) {
    const CAroundCursorDlg dialog(c.word, true);
    EXPECT_EQ(dialog.windowTitle().toStdString(), c.caption);
    EXPECT_EQ(dialog.group->title().toStdString(), c.group);
    EXPECT_TRUE(dialog.cursor_radio->isChecked());
  }
}

// Answers the shown dialog: picks the cursor radio and presses OK or Cancel.
void answer_with_cursor(bool ok) {
  QTimer::singleShot(0, [ok] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<CAroundCursorDlg*>(w); dialog && dialog->isVisible()) {
        dialog->cursor_radio->setChecked(true);
        ok ? dialog->accept() : dialog->reject();
      }
  });
}

TEST(AroundCursorDialog, OkStoresTheChoiceAndCancelKeepsIt) {
  bool around_cursor = false;
  answer_with_cursor(false);
  EXPECT_FALSE(run_around_cursor_dialog("Rotate", around_cursor));
  EXPECT_FALSE(around_cursor);
  answer_with_cursor(true);
  EXPECT_TRUE(run_around_cursor_dialog("Mirror", around_cursor));
  EXPECT_TRUE(around_cursor);
}

}  // namespace
