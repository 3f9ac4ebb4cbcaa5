/*
 * Shows the progress of a long operation either in one shared modeless dialog or through the wait
 * cursor and status line, both driven through the progress dialog port. The global pointer marks
 * the scope that opened the dialog: while it is null the text callback does nothing, and that
 * scope's teardown clears it. Each dialog text pumps events first, so a Cancel click surfaces as
 * an exception from the reporting call.
 */
#include "utility/progress_dialog.h"

#include <string>

#include "platform/cancel_port.h"
#include "platform/progress_dialog_port.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/process_state.h"

PROGRESS_DIALOG_SCOPE* progress_dialog = nullptr;

namespace {

const bool registered = register_process_state(
    "progress dialog",
    [] {
      return progress_dialog == nullptr && platform::progress_dialog_port_is_default() &&
             platform::progress_dialog_port().is_idle();
    },
    [] {
      // The port is replaced before reset() runs, so the reset reaches the port in force from now
      // on and not the one being dropped.
      progress_dialog = nullptr;
      platform::set_progress_dialog_port(nullptr);
      platform::progress_dialog_port().reset();
    });
const bool registered_log = register_reset_state("progress log", [] { platform::progress_dialog_port().reset(); });

void run_idle_processing() {
  for (int count = 0; hooks::on_idle(count); ++count) {}
}

}  // namespace

PROGRESS_DIALOG_SCOPE::PROGRESS_DIALOG_SCOPE(const char* title, bool with_cancel)
    : PROGRESS_DIALOG_SCOPE(title, with_cancel, with_cancel ? 3 : 2, nullptr) {}

PROGRESS_DIALOG_SCOPE::PROGRESS_DIALOG_SCOPE(const char* title, bool with_cancel, int busy_level,
                                             platform::WINDOW* owner_window)
    : PROGRESS_REPORTER(with_cancel ? progress_dialog_text : progress_to_status_line),
      busy(busy_level),
      owner(owner_window) {
  auto& port = platform::progress_dialog_port();
  if (with_cancel) {
    // A scope nested in an open dialog leaves opened_dialog_ false, so its end does not close the
    // outer dialog.
    if (!progress_dialog) {
      port.open(title ? title : "", owner);
      progress_dialog = this;
      opened_dialog_ = true;
    }
  } else {
    port.begin_wait_cursor();
    shows_wait_cursor_ = true;
  }
  // A cancel can already reach this first text; the destructor does not run then.
  try {
    progress_printf("Working");
  } catch (...) {
    take_down();
    throw;
  }
}

PROGRESS_DIALOG_SCOPE::~PROGRESS_DIALOG_SCOPE() { take_down(); }

// Clearing each flag makes a second call do nothing, and only what this scope itself began is
// ended.
void PROGRESS_DIALOG_SCOPE::take_down() {
  auto& port = platform::progress_dialog_port();
  if (opened_dialog_) {
    port.close();
    progress_dialog = nullptr;
    opened_dialog_ = false;
  }
  if (shows_wait_cursor_) {
    show_progress(nullptr);
    port.end_wait_cursor();
    shows_wait_cursor_ = false;
  }
}

void progress_dialog_text(const char* text) {
  if (!progress_dialog) return;
  // Pumping comes before the check so that a click still in the queue is thrown by this very call.
  // The throw also skips set_text, which would overwrite "Aborting...".
  pump_messages(false);
  check_user_cancel();
  platform::progress_dialog_port().set_text(std::string(text ? text : "") + "...");
}

void progress_dialog_cancel() {
  // Only an open dialog calls this, and it may be one the netlist engine opened through the port
  // without a scope of ours: its run polls the cancel port too.
  platform::progress_dialog_port().set_text("Aborting...");
  show_aborted_if_working();
  platform::cancel_port().request_cancel();
}

bool pump_messages(bool run_idle) {
  if (run_idle) run_idle_processing();
  if (!platform::cancel_port().pump_messages()) return false;
  if (run_idle) run_idle_processing();
  return true;
}

void begin_wait_cursor() { platform::progress_dialog_port().begin_wait_cursor(); }
void end_wait_cursor() { platform::progress_dialog_port().end_wait_cursor(); }

uint8_t edit_visit_or_abort(uint8_t flags, hooks::EDIT_VISITOR b, hooks::EDIT_VISITOR c, hooks::EDIT_VISITOR d,
                            hooks::BUCKET_PREDICATE predicate, int arg) {
  // The engine's slots run pad, trace, arc, so c and b change places here; the last two slots stay
  // unused.
  const hooks::EDIT_VISITOR record[5] = {c, b, d, nullptr, nullptr};
  const uint8_t result = hooks::run_on_all_layers_with_predicate(flags, record, predicate, arg);
  if (result == 0) abort_operation(-1);
  return result;
}
