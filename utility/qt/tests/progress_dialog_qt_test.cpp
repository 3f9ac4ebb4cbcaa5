#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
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

// The netlist engine opens the dialog through the port, with no progress scope of the program's: the
// bar shows from the engine's first range and follows its steps, and Cancel reaches the engine's
// next poll of the cancel port.
TEST_F(ProgressDialogQt, ARunWithoutAScopeGetsItsBarAndItsCancel) {
  {
    PROGRESS_DIALOG_SCOPE scope("Export", true);
    ASSERT_NE(port.dialog(), nullptr);
    EXPECT_FALSE(port.dialog()->progress_bar()->isVisible()) << "an operation without steps shows no bar";
  }
  port.open("Extracting Netlist Data (board)", nullptr);
  QPointer<CProgressDialog> dialog = port.dialog();
  ASSERT_TRUE(dialog);
  QProgressBar* bar = dialog->progress_bar();
  port.set_range(11);
  port.set_position(4);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 11);
  EXPECT_EQ(bar->value(), 4);
  port.set_position(40);
  EXPECT_EQ(bar->value(), 11) << "steps past the range keep the bar full";

  EXPECT_FALSE(cancel.escape_pressed());
  post_click(dialog->cancel_button());
  ASSERT_TRUE(cancel.pump_messages());
  EXPECT_TRUE(cancel.escape_pressed()) << "the run's next poll sees the Cancel";
  EXPECT_TRUE(dialog->isVisible()) << "Cancel only asks; the run closes the dialog";
  port.close();
  EXPECT_TRUE(dialog.isNull());
}
