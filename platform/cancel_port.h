#pragma once
// The cancel port: whether the user asked to stop the running operation (Escape or Ctrl+Break, or
// the progress dialog's Cancel), and the message pump that long operations run between their steps.
// The desktop program installs the Qt implementation; the headless one answers from a scripted key
// queue.

namespace platform {

class CANCEL_PORT {
 public:
  virtual ~CANCEL_PORT() = default;
  // Looks at the pending key presses; true when a cancel key is among them (it is consumed), or when
  // a cancel was requested since the last poll.
  virtual bool escape_pressed() = 0;
  // Marks a cancel request (the progress dialog's Cancel): the next poll answers true. The operation
  // throws from its own poll, never from inside a window's event handler.
  virtual void request_cancel() = 0;
  // Takes a waiting cancel key (or a requested cancel) and leaves every other input waiting, so that
  // no handler runs while a render pass walks the databases.
  virtual bool take_cancel_key() { return escape_pressed(); }
  // Whether a wheel turn waits in the queue (it stays there for its own handler).
  virtual bool wheel_turn_waiting() { return false; }
  // Dispatches the pending events; false when the application is quitting.
  virtual bool pump_messages() { return true; }
  // Whether an operation is dispatching events from its poll right now: a handler run now would run
  // inside that operation.
  virtual bool pumping() const { return false; }
};

CANCEL_PORT& cancel_port();
CANCEL_PORT* set_cancel_port(CANCEL_PORT* port);

}  // namespace platform
