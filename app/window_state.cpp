/*
 * Tracks whether the program holds its main window minimised, and why, and links the busy guard
 * and the job model to that window through hooks. The state and the saved placement live in one
 * process-wide record that a minimise fills and the matching restore clears.
 */
#include "app/window_state.h"

#include <memory>
#include <vector>

#include "model/model_hooks.h"
#include "platform/qt/qt_window.h"
#include "utility/busy_scope.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/progress_dialog.h"
#include "view/qt/floating_windows.h"

WINDOW_STATE window_state;

void set_minimized(bool minimize, bool at_request) {
  const bool minimized_now = window_state.presentation_state < PRESENTATION_NORMAL;
  // The first minimise sets the reason: a guard's call during a requested one changes nothing.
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
  // A window the user has brought back meanwhile is left as it is.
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
  // Only a requested minimise counts as hidden; one by the guard does not.
  return window_state.presentation_state < PRESENTATION_BY_GUARD || messages_mode == MESSAGES_BACKGROUND;
}

namespace {
// The busy levels the job model opened, innermost last.
std::vector<std::unique_ptr<BUSY_SCOPE>> model_busy_scopes;
}  // namespace

void install_busy_guard_hooks() {
  hooks::enable_main_window = enable_main_window;
  hooks::set_main_window_minimized = [](bool minimize) { set_minimized(minimize, false); };
  // The job model's long operations (clearing, grouping text, step and repeat, picking) suspend
  // the drawing and show the wait cursor in the window as every other operation does.
  model_hooks::begin_busy = [](int level) { model_busy_scopes.push_back(std::make_unique<BUSY_SCOPE>(level)); };
  model_hooks::end_busy = [] {
    // Destroys the innermost scope; an end without a begin is ignored.
    if (!model_busy_scopes.empty()) model_busy_scopes.pop_back();
  };
  model_hooks::begin_wait_cursor = [] { ::begin_wait_cursor(); };
  model_hooks::end_wait_cursor = [] { ::end_wait_cursor(); };
}
