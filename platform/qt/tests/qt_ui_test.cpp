#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/qt/qt_ui.h"

namespace {

// Presses the button with the given role of the first message box that opens, and keeps its text.
void answer_next_box(QMessageBox::StandardButton button, QString* seen_text,
                     QMessageBox::StandardButton* seen_default) {
  QTimer::singleShot(0, [=] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        *seen_text = box->text();
        *seen_default = box->standardButton(box->defaultButton());
        box->button(button)->click();
        return;
      }
    }
  });
}

}  // namespace

TEST(QtUi, BoxShowsTextDefaultButtonAndReturnsTheButtonPressed) {
  QMainWindow frame;
  platform::QT_UI ui;
  ui.set_owner(&frame);
  QString text;
  QMessageBox::StandardButton def{};

  answer_next_box(QMessageBox::Cancel, &text, &def);
  auto answer = ui.message_box(
      "t", "Save changes?", platform::BOX_YES_NO_CANCEL | platform::BOX_ICON_QUESTION | platform::BOX_DEFAULT_SECOND);
  EXPECT_EQ(answer, platform::BoxAnswer::cancel);
  EXPECT_EQ(text, "Save changes?");
  EXPECT_EQ(def, QMessageBox::No);

  answer_next_box(QMessageBox::Yes, &text, &def);
  answer = ui.message_box("t", "Continue?", platform::BOX_YES_NO | platform::BOX_ICON_EXCLAMATION);
  EXPECT_EQ(answer, platform::BoxAnswer::yes);
  EXPECT_EQ(def, QMessageBox::Yes);
}

TEST(QtUi, StatusPanesWriteTheMainWindowsStatusBar) {
  QMainWindow frame;
  platform::QT_UI ui;
  EXPECT_FALSE(ui.set_status_pane(1, "lost")) << "no status bar attached yet";
  ui.attach_status_bar(frame.statusBar());
  EXPECT_TRUE(ui.set_status_pane(0, "Pick a point"));
  EXPECT_TRUE(ui.set_status_pane(1, "Working..."));
  const auto labels = frame.statusBar()->findChildren<QLabel*>();
  QStringList texts;
  for (auto* l : labels) texts << l->text();
  EXPECT_TRUE(texts.contains("Pick a point"));
  EXPECT_TRUE(texts.contains("Working..."));
}

// A report of many long lines in the status line neither widens nor heightens the window.
TEST(QtUi, ALongStatusTextKeepsTheWindowsSize) {
  QMainWindow frame;
  platform::QT_UI ui;
  ui.attach_status_bar(frame.statusBar());
  frame.setCentralWidget(new QWidget);
  frame.resize(600, 400);
  frame.show();
  QCoreApplication::processEvents();
  const QSize before = frame.size();
  std::string report;
  for (int line = 0; line < 40; ++line) report += "Pad D11 at 25.000000 15.000000 on layer 1 covers the crosshair\n";
  EXPECT_TRUE(ui.set_status_pane(1, report));
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.size(), before);
  EXPECT_LE(frame.minimumSizeHint().width(), before.width());
  const auto labels = frame.statusBar()->findChildren<QLabel*>();
  EXPECT_TRUE(std::none_of(labels.begin(), labels.end(), [](const QLabel* l) { return l->text().contains('\n'); }));
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
