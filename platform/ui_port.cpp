#include "platform/ui_port.h"

#include "platform/headless/headless_ui.h"

namespace platform {

BoxAnswer default_answer(unsigned flags) {
  const unsigned buttons = flags & BOX_BUTTONS_MASK;
  const unsigned def = flags & BOX_DEFAULT_MASK;
  switch (buttons) {
    case BOX_YES_NO: return def == BOX_DEFAULT_SECOND ? BoxAnswer::no : BoxAnswer::yes;
    case BOX_YES_NO_CANCEL:
      if (def == BOX_DEFAULT_SECOND) return BoxAnswer::no;
      if (def == BOX_DEFAULT_THIRD) return BoxAnswer::cancel;
      return BoxAnswer::yes;
    default: return BoxAnswer::ok;
  }
}

namespace {
UI_PORT* installed_port = nullptr;
}

UI_PORT& ui_port() {
  if (installed_port) return *installed_port;
  return headless_ui();
}

UI_PORT* set_ui_port(UI_PORT* port) {
  UI_PORT* old = installed_port;
  installed_port = port;
  return old;
}

}  // namespace platform
