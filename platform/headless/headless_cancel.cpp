#include "platform/headless/headless_cancel.h"

namespace platform {

bool HEADLESS_CANCEL::escape_pressed() {
  while (!keys_.empty()) {
    const int key = keys_.front();
    keys_.pop_front();
    if (key == KEY_ESCAPE || key == KEY_CTRL_BREAK) return true;
  }
  return false;
}

bool HEADLESS_CANCEL::take_cancel_key() {
  for (auto key = keys_.begin(); key != keys_.end(); ++key) {
    if (*key == KEY_ESCAPE || *key == KEY_CTRL_BREAK) {
      keys_.erase(key);
      return true;
    }
  }
  return false;
}

HEADLESS_CANCEL& headless_cancel() {
  static HEADLESS_CANCEL port;
  return port;
}

namespace {
CANCEL_PORT* installed = nullptr;
}

CANCEL_PORT& cancel_port() { return installed ? *installed : headless_cancel(); }

CANCEL_PORT* set_cancel_port(CANCEL_PORT* port) {
  CANCEL_PORT* old = installed;
  installed = port;
  return old;
}

}  // namespace platform
