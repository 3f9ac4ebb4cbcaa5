/*
 * Sends progress texts to the callback of the innermost reporter and turns a user's cancel into an
 * exception or an abort. Reporters link themselves into a stack through current_progress_reporter,
 * and the free functions act on its top. Throttled notes share one clock and interval across the
 * whole stack, while cancel polls keep a separate clock. A reporter whose callback is
 * progress_no_op is silent: notes and polls return early under it.
 */
#include "utility/progress.h"

#include <chrono>
#include <cmath>
#include <cstdarg>

#include "platform/cancel_port.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

// Points to the innermost live reporter, which it does not own; reporters must therefore end in
// the reverse order of their creation.
PROGRESS_REPORTER* current_progress_reporter = nullptr;
int64_t progress_update_clock = 0;
int progress_update_interval = 2000;
int cancel_poll_interval = DEFAULT_CANCEL_POLL_INTERVAL;

namespace {

const bool registered = register_process_state(
    "progress reporter stack", [] { return current_progress_reporter == nullptr; },
    [] { current_progress_reporter = nullptr; });
const bool registered_poll = register_process_state(
    "cancel poll interval", [] { return cancel_poll_interval == DEFAULT_CANCEL_POLL_INTERVAL; },
    [] { cancel_poll_interval = DEFAULT_CANCEL_POLL_INTERVAL; });

int64_t last_cancel_poll = 0;

bool has_live_callback() { return current_progress_reporter && current_progress_reporter->callback != progress_no_op; }

}  // namespace

int64_t progress_clock() {
  using namespace std::chrono;
  // Time counts from the first call, and the steady clock keeps differences right when the system
  // time is changed.
  static const steady_clock::time_point start = steady_clock::now();
  return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

void progress_no_op(const char*) {}

void progress_to_status_line(const char* text) {
  // Comes first, so after a cancel the exception leaves before the text is shown.
  check_user_cancel();
  output_message(-1, text, 0);
}

PROGRESS_REPORTER::PROGRESS_REPORTER(PROGRESS_CALLBACK cb)
    : callback(cb ? cb : progress_no_op), previous(current_progress_reporter) {
  // Only the outermost reporter restarts the timer, setting the interval to 2000 ms; nested ones
  // leave the running throttle alone.
  start_clock = current_progress_reporter ? progress_clock() : reset_progress_timer(2);
  current_progress_reporter = this;
}

PROGRESS_REPORTER::~PROGRESS_REPORTER() { current_progress_reporter = previous; }

void PROGRESS_REPORTER::compose(std::string& out, const char* sub) const {
  if (!label.empty()) {
    out = label;
    if (sub) {
      // The label's last character picks the form: "Reading " with "12" gives "Reading 12", and
      // "Reading" gives "Reading (12)".
      if (label.back() == ' ') out += sub;
      else out += std::string(" (") + sub + ")";
    }
  } else {
    out = sub ? sub : "";
  }
  out += suffix;
}

bool progress_printf(const char* fmt, ...) {
  if (!current_progress_reporter) return false;
  va_list args;
  va_start(args, fmt);
  const std::string text = str_vprintf(fmt, args);
  va_end(args);
  current_progress_reporter->callback(text.c_str());
  return true;
}

bool progress_note(const char* sub) {
  if (!has_live_callback()) return false;
  std::string text;
  current_progress_reporter->compose(text, sub);
  current_progress_reporter->callback(text.c_str());
  return true;
}

namespace {

// The order matters: progress_interval_elapsed restarts the interval when it says yes, so a silent
// reporter must not get to ask it.
bool throttled_note_due() { return has_live_callback() && progress_interval_elapsed(); }

void send_throttled_note(const char* sub) {
  std::string text;
  current_progress_reporter->compose(text, sub);
  const PROGRESS_CALLBACK cb = current_progress_reporter->callback;
  cb(text.c_str());
  // The callback tested for a cancel before its output; this catches one that arrived meanwhile.
  if (cb == progress_to_status_line) check_user_cancel();
}

}  // namespace

void progress_note_throttled(const char* sub) {
  if (throttled_note_due()) send_throttled_note(sub);
}

// The count's text is only made when a note is due: loops call this for every item.
void progress_count_throttled(int count) {
  if (throttled_note_due()) send_throttled_note(std::to_string(count).c_str());
}

void progress_label_printf(const char* fmt, ...) {
  if (!current_progress_reporter) return;
  va_list args;
  va_start(args, fmt);
  current_progress_reporter->label = str_vprintf(fmt, args);
  va_end(args);
  // Sends the bare label at once, without suffix or throttle.
  current_progress_reporter->callback(current_progress_reporter->label.c_str());
}

// Pair with progress_restore_label under the same reporter, handing back old; nothing is shown by
// the change itself.
void progress_push_label(std::string& old, const char* label) {
  if (!current_progress_reporter) {
    old.clear();
    return;
  }
  old = current_progress_reporter->label;
  current_progress_reporter->label = label ? label : "";
}

void progress_restore_label(const std::string& old) {
  if (current_progress_reporter) current_progress_reporter->label = old;
}

void progress_push_label_count(std::string& old, const char* label, int count) {
  progress_push_label(old, label);
  progress_note(std::to_string(count).c_str());
}

void progress_elapsed_text(std::string& out) {
  const int64_t start = current_progress_reporter ? current_progress_reporter->start_clock : progress_clock();
  elapsed_time_suffix(out, static_cast<int>(progress_clock() - start));
}

int64_t reset_progress_timer(double seconds) {
  // Zero keeps the current interval and restarts only the clock; 0.5 sets 500 ms.
  if (seconds != 0) progress_update_interval = static_cast<int>(std::nearbyint(seconds * 1000));
  progress_update_clock = progress_clock();
  return progress_update_clock;
}

bool progress_interval_elapsed() {
  const int64_t now = progress_clock();
  if (now - progress_update_clock <= progress_update_interval) return false;
  // A yes uses up the interval, so ask only when an update will follow.
  progress_update_clock = now;
  return true;
}

void duration_text(std::string& out, int milliseconds) {
  // Rounds to whole seconds: 499 ms gives 0 and "under 1 sec", 500 ms gives "1sec", and 3725000 ms
  // gives "1hr 2min 5sec".
  int seconds = static_cast<int>(std::nearbyint((static_cast<double>(milliseconds) + 1) / 1000.0));
  out.clear();
  if (seconds == 0) {
    out = "under 1 sec";
    return;
  }
  if (seconds >= 3600) {
    const int h = seconds / 3600;
    out = h == 1 ? std::string("1hr") : str_printf("%dhrs", h);
    seconds -= 3600 * h;
  }
  if (seconds >= 60) {
    if (!out.empty()) out += ' ';
    const int m = seconds / 60;
    out += str_printf("%dmin", m);
    seconds -= 60 * m;
  }
  if (seconds != 0) {
    if (!out.empty()) out += ' ';
    out += str_printf("%dsec", seconds);
  }
}

void elapsed_time_suffix(std::string& out, int milliseconds) {
  std::string d;
  duration_text(d, milliseconds);
  // Only a text that starts with a digit is wrapped, which drops "under 1 sec"; this depends on
  // duration_text's wording.
  if (!d.empty() && d[0] >= '0' && d[0] <= '9') out = " (" + d + ")";
  else out.clear();
}

bool escape_pressed() { return platform::cancel_port().escape_pressed(); }

bool check_user_cancel() {
  if (escape_pressed()) throw USER_CANCEL_EXCEPTION();
  return false;
}

void poll_user_cancel() {
  if (!has_live_callback()) return;
  const int64_t now = progress_clock();
  // Keeps the cancel test, which may be costlier than a clock reading, to one per interval in
  // tight loops.
  if (now - last_cancel_poll < cancel_poll_interval) return;
  last_cancel_poll = now;
  check_user_cancel();
}

bool user_abort_pending() {
  if (!escape_pressed()) return false;
  // Reports without throwing, so the caller chooses how to stop; AbortIfCancelled goes on to
  // abort_operation.
  show_aborted_if_working();
  return true;
}

bool AbortIfCancelled() {
  if (user_abort_pending()) abort_operation(-1);
  return false;
}
