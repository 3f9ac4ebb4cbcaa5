#pragma once
// The progress display of one command: PROGRESS_DIALOG_SCOPE raises the busy level and shows either
// the modeless progress dialog with its Cancel button or the wait cursor, as the innermost progress
// reporter. Also the message pump of long operations, the wait cursor and the edit engine's element
// visit that aborts when a visitor stops it.

#include <cstdint>

#include "platform/progress_dialog_port.h"
#include "utility/busy_scope.h"
#include "utility/hooks.h"
#include "utility/progress.h"

class PROGRESS_DIALOG_SCOPE : public PROGRESS_REPORTER {
 public:
  // Busy level 3 with the Cancel button, 2 without; no owner.
  PROGRESS_DIALOG_SCOPE(const char* title, bool with_cancel);
  PROGRESS_DIALOG_SCOPE(const char* title, bool with_cancel, int busy_level, platform::WINDOW* owner);
  ~PROGRESS_DIALOG_SCOPE();

  BUSY_SCOPE busy;
  platform::WINDOW* owner;

 private:
  void take_down();
  bool opened_dialog_ = false;
  bool shows_wait_cursor_ = false;
};

// The scope whose progress dialog is open, or null. There is at most one dialog: a scope with Cancel
// opened inside another reports to the open dialog.
extern PROGRESS_DIALOG_SCOPE* progress_dialog;

// The callback of dialog scopes: pumps the pending events, throws USER_CANCEL_EXCEPTION when a
// cancel was asked for meanwhile, and shows the text with "..." in the dialog.
void progress_dialog_text(const char* text);
// The dialog's Cancel, whoever opened it: shows "Aborting...", "Aborted" in the status line while a
// progress text is up, and requests the cancel that the operation's next progress call or cancel
// check throws.
void progress_dialog_cancel();

// With run_idle, runs the application's idle processing before and after; in between dispatches the
// pending events. False when the application is quitting.
bool pump_messages(bool run_idle);

// The application's wait cursor (calls nest).
void begin_wait_cursor();
void end_wait_cursor();

class WAIT_CURSOR {
 public:
  WAIT_CURSOR() { begin_wait_cursor(); }
  ~WAIT_CURSOR() { end_wait_cursor(); }
  WAIT_CURSOR(const WAIT_CURSOR&) = delete;
  WAIT_CURSOR& operator=(const WAIT_CURSOR&) = delete;
};

// Runs the edit engine's element visit with trace visitor b, pad visitor c and arc visitor d and
// returns its nonzero result; a visit that a visitor stopped becomes abort_operation (-1).
uint8_t edit_visit_or_abort(uint8_t flags, hooks::EDIT_VISITOR b, hooks::EDIT_VISITOR c, hooks::EDIT_VISITOR d,
                            hooks::BUCKET_PREDICATE predicate, int arg);
