#include "app/window_state.h"

#include "platform/qt/qt_window.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "view/qt/floating_windows.h"

WINDOW_STATE window_state;

void set_minimized(bool minimize, bool at_request) {
  const bool minimized_now = window_state.presentation_state < PRESENTATION_NORMAL;
  if (minimize == minimized_now) return;
  QWidget* frame = platform::main_window();
  if (minimize) {
    if (frame && !frame->isMinimized()) {
      window_state.saved_states = frame->windowState();
      window_state.placement_saved = true;
      frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
    }
    window_state.presentation_state = at_request ? PRESENTATION_AT_REQUEST : PRESENTATION_BY_GUARD;
    return;
  }
  if (frame && window_state.placement_saved && frame->isMinimized()) frame->setWindowState(window_state.saved_states);
  window_state.placement_saved = false;
  window_state.presentation_state = PRESENTATION_NORMAL;
}

void enable_main_window(bool enable) {
  QWidget* frame = platform::main_window();
  if (!frame) return;
  frame->setEnabled(enable);
  enable_floating_windows(enable);
}

bool main_window_hidden() {
  return window_state.presentation_state < PRESENTATION_BY_GUARD || messages_mode == MESSAGES_BACKGROUND;
}

void install_busy_guard_hooks() {
  hooks::enable_main_window = enable_main_window;
  hooks::set_main_window_minimized = [](bool minimize) { set_minimized(minimize, false); };
}
