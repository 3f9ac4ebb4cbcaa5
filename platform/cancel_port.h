#pragma once
// The cancel port: whether the user asked to stop the running operation (Escape or Ctrl+Break, or
// the progress dialog's Cancel). The desktop program installs the Qt implementation; the headless
// one answers from a scripted key queue.

namespace platform {

class CANCEL_PORT {
 public:
  virtual ~CANCEL_PORT() = default;
  // Looks at the pending key presses; true when a cancel key is among them (it is consumed).
  virtual bool escape_pressed() = 0;
};

CANCEL_PORT& cancel_port();
CANCEL_PORT* set_cancel_port(CANCEL_PORT* port);

}  // namespace platform
