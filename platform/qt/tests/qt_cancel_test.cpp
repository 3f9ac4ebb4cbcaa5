#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/cancel_port.h"
#include "platform/qt/qt_cancel.h"

namespace {

void post_key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
}

}  // namespace

TEST(QtCancel, CancelKeysAreFoundBehindOtherInputWhichIsDropped) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  window.show();
  platform::QT_CANCEL cancel;
  EXPECT_FALSE(cancel.escape_pressed());

  post_key(edit, Qt::Key_X, Qt::NoModifier, "x");
  post_key(edit, Qt::Key_Escape);
  EXPECT_TRUE(cancel.escape_pressed());
  EXPECT_EQ(edit->text(), "") << "other input is dropped while an operation pumps";
  EXPECT_FALSE(cancel.escape_pressed()) << "the cancel was consumed";

  post_key(edit, Qt::Key_Pause, Qt::ControlModifier);  // Ctrl+Break
  EXPECT_TRUE(cancel.escape_pressed());
  cancel.request_cancel();
  EXPECT_TRUE(cancel.escape_pressed());

  QWidget progress;
  progress.setProperty(platform::QT_CANCEL::INPUT_WHILE_BUSY, true);
  auto* field = new QLineEdit(&progress);
  post_key(field, Qt::Key_Z, Qt::NoModifier, "z");
  EXPECT_TRUE(cancel.pump_messages());
  EXPECT_EQ(field->text(), "z") << "the marked window takes input";

  post_key(edit, Qt::Key_Y, Qt::NoModifier, "y");
  QCoreApplication::processEvents();
  EXPECT_EQ(edit->text(), "y") << "outside the operation's pumps input is the window's";
}

// A menu row's command runs from the event loop after the click, and never inside the cancel poll of
// an operation that runs meanwhile (a render pass walking the databases): it waits for the pass after.
TEST(QtCancel, MenuCommandsWaitForTheEventLoopOutsideOperations) {
  platform::QT_CANCEL cancel;
  platform::CANCEL_PORT* saved = platform::set_cancel_port(&cancel);
  QObject context;
  QAction row(nullptr);
  int runs = 0;
  bool ran_while_pumping = false;
  platform::connect_menu_command(&row, &context, [&] {
    ++runs;
    ran_while_pumping = ran_while_pumping || cancel.pumping();
  });
  row.trigger();
  EXPECT_EQ(runs, 0) << "not inside the click";
  EXPECT_TRUE(cancel.pump_messages());
  EXPECT_TRUE(cancel.pump_messages());
  EXPECT_EQ(runs, 0) << "not inside an operation's poll";
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(ran_while_pumping);
  platform::set_cancel_port(saved);
}
