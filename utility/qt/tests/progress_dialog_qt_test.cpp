#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/qt/qt_cancel.h"
#include "utility/exceptions.h"
#include "utility/progress_dialog.h"
#include "utility/qt/progress_dialog_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"

namespace {

class ProgressDialogQt : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_cancel_port(&cancel);
    platform::set_progress_dialog_port(&port);
  }
  void TearDown() override {
    platform::set_progress_dialog_port(nullptr);
    platform::set_cancel_port(nullptr);
  }
  platform::QT_CANCEL cancel;
  QT_PROGRESS_DIALOG port;
};

}  // namespace

TEST_F(ProgressDialogQt, CancelThrowsFromTheNextProgressCallWhileOtherInputIsDropped) {
  QMainWindow frame;
  auto* command = new QPushButton("Command", &frame);
  frame.setCentralWidget(command);
  frame.show();
  int commands = 0;
  QObject::connect(command, &QPushButton::clicked, [&] { ++commands; });

  QPointer<CProgressDialog> dialog;
  bool cancelled = false;
  try {
    PROGRESS_DIALOG_SCOPE scope("Export", true);
    dialog = port.dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Export");
    EXPECT_EQ(dialog->text_control()->text(), "Working...");
    post_click(command);
    progress_note("Layer 1");
    EXPECT_EQ(commands, 0) << "a click into the main window must not run a command mid-operation";
    EXPECT_EQ(dialog->text_control()->text(), "Layer 1...");
    post_click(dialog->cancel_button());
    progress_note("Layer 2");
    ADD_FAILURE() << "the progress call after Cancel must throw";
  } catch (const USER_CANCEL_EXCEPTION&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(dialog.isNull()) << "the dialog is taken down with its scope";
  EXPECT_EQ(progress_dialog, nullptr);
  EXPECT_EQ(current_progress_reporter, nullptr);
  EXPECT_EQ(busy_state.nesting, 0u);

  post_click(command);
  QCoreApplication::processEvents();
  EXPECT_EQ(commands, 1) << "between operations input reaches the window";
}

TEST_F(ProgressDialogQt, WithoutCancelTheWaitCursorShowsForTheScope) {
  {
    PROGRESS_DIALOG_SCOPE scope("", false);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(port.dialog(), nullptr);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
