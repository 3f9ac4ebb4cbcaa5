#pragma once
// Qt cancel port. Long operations run on the user-interface thread and pump events between their
// steps; while they pump, an application-wide event filter turns Escape and Ctrl+Break into a cancel
// request and drops every other user input, except input to windows marked with INPUT_WHILE_BUSY
// (the progress dialog). So no menu command, shortcut or click can run in the middle of an operation,
// and the operation itself throws the cancel from its next poll.

#include <QObject>

#include <functional>

#include "platform/cancel_port.h"

class QAction;

namespace platform {

class QT_CANCEL : public QObject, public CANCEL_PORT {
 public:
  // The boolean property of a top-level window that lets it take input while an operation pumps.
  static constexpr const char* INPUT_WHILE_BUSY = "lumora_input_while_busy";

  // Installs the filter on the application object (which must exist).
  QT_CANCEL();
  ~QT_CANCEL() override;

  bool escape_pressed() override;
  // take_cancel_key keeps the default, escape_pressed: Qt cannot look into its queue without
  // dispatching, and while this port pumps the filter lets no user input reach a handler, so the render
  // pass that polls it runs no command; a wheel turn held back meanwhile is reported below.
  void request_cancel() override { cancel_requested_ = true; }
  bool pump_messages() override;
  bool pumping() const override { return pumping_ > 0; }
  // A wheel turn that arrived while an operation pumped (it was held back from the view).
  bool wheel_turn_waiting() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int pumping_ = 0;
  bool cancel_requested_ = false;
  bool quitting_ = false;
  bool wheel_turned_ = false;
};

// Connects a menu row to its command so that the command runs from the event loop once the menu has
// finished with the click, never inside the menu's own signal: a command that polls cancel pumps
// events, and the pump may delete a menu that deletes itself on close while that menu still handles
// the click. The command is dropped when context goes first.
void connect_menu_command(QAction* action, QObject* context, std::function<void()> command);
// Runs the command from the event loop, on a pass outside any operation's cancel poll; dropped when
// context goes first.
void post_outside_operations(QObject* context, const std::function<void()>& command);

}  // namespace platform
