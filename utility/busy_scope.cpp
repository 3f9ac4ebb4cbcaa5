#include "utility/busy_scope.h"

#include "utility/hooks.h"
#include "utility/process_state.h"

BUSY_STATE busy_state;

namespace {

const bool registered = register_process_state(
    "busy state", [] { return busy_state.nesting == 0 && busy_state.level == 0 && !busy_state.busy; },
    [] { busy_state = BUSY_STATE{}; });

}  // namespace

BUSY_SCOPE::BUSY_SCOPE(int level) {
  ++busy_state.nesting;
  if (level <= busy_state.level) return;
  const int old_level = busy_state.level;
  busy_state.busy = true;
  busy_state.level = level;
  // Each effect is applied once, when the level first reaches it; redraws stop on the first entry.
  if (old_level == 0) hooks::suspend_redraw(true);
  if (level >= 2 && old_level < 2) hooks::enable_main_window(false);
  if (level >= 3 && old_level < 3) hooks::set_main_window_minimized(true);
}

BUSY_SCOPE::~BUSY_SCOPE() {
  if (busy_state.nesting == 0 || --busy_state.nesting != 0) return;
  busy_state.busy = false;
  if (busy_state.level >= 3) hooks::set_main_window_minimized(false);
  if (busy_state.level >= 2) hooks::enable_main_window(true);
  if (busy_state.level > 0) hooks::suspend_redraw(false);
  busy_state.level = 0;
}
