#pragma once
// Headless cancel port: never cancels until a test queues keys. Only a cancel key (Escape or
// Ctrl+Break) stops the operation; other keys are consumed as the desktop program would dispatch them.

#include <deque>

#include "platform/cancel_port.h"

namespace platform {

enum : int { KEY_CTRL_BREAK = 3, KEY_ESCAPE = 27 };

class HEADLESS_CANCEL : public CANCEL_PORT {
 public:
  bool escape_pressed() override;
  bool take_cancel_key() override;
  bool wheel_turn_waiting() override { return wheel_waiting_; }
  void queue_wheel_turn() { wheel_waiting_ = true; }
  // A requested cancel is a queued Escape: the next poll finds it.
  void request_cancel() override { keys_.push_back(KEY_ESCAPE); }
  void queue_key(int key) { keys_.push_back(key); }
  bool is_clean() const { return keys_.empty() && !wheel_waiting_; }
  void reset() {
    keys_.clear();
    wheel_waiting_ = false;
  }
  const std::deque<int>& keys() const { return keys_; }

 private:
  std::deque<int> keys_;
  bool wheel_waiting_ = false;
};

HEADLESS_CANCEL& headless_cancel();

}  // namespace platform
