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

// Installed for its life over the port in place: passes every call on and remembers whether it
// answered a cancel, whoever polled (the operation's own loop, a render pass, the geometry), so that
// the operation can tell a stop the user asked for from a failure.
class CANCEL_WATCH final : public CANCEL_PORT {
 public:
  CANCEL_WATCH() : inner_(cancel_port()), previous_(set_cancel_port(this)) {}
  ~CANCEL_WATCH() override { set_cancel_port(previous_); }
  CANCEL_WATCH(const CANCEL_WATCH&) = delete;
  CANCEL_WATCH& operator=(const CANCEL_WATCH&) = delete;

  bool escape_pressed() override { return note(inner_.escape_pressed()); }
  void request_cancel() override { inner_.request_cancel(); }
  bool take_cancel_key() override { return note(inner_.take_cancel_key()); }
  bool wheel_turn_waiting() override { return inner_.wheel_turn_waiting(); }
  bool pump_messages() override { return inner_.pump_messages(); }
  bool pumping() const override { return inner_.pumping(); }

  bool seen = false;  // a poll answered a cancel

 private:
  bool note(bool cancel) {
    seen = seen || cancel;
    return cancel;
  }
  CANCEL_PORT& inner_;
  CANCEL_PORT* previous_;
};

}  // namespace platform
