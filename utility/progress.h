#pragma once
// Scoped progress reporting. Reporters form a stack, the innermost current; each forwards composed
// texts to one callback (the status line, the progress dialog, or nothing), throttled to one update
// per interval. A cancel reaches the operation as USER_CANCEL_EXCEPTION from its own progress or
// cancel-check call.

#include <cstdint>
#include <string>

using PROGRESS_CALLBACK = void (*)(const char* text);

// Milliseconds between two cancel polls of poll_user_cancel: a tenth of a second lets a Cancel stop
// a long loop well within a second.
constexpr int DEFAULT_CANCEL_POLL_INTERVAL = 100;

void progress_no_op(const char* text);
void progress_to_status_line(const char* text);

class PROGRESS_REPORTER {
 public:
  explicit PROGRESS_REPORTER(PROGRESS_CALLBACK callback = nullptr);
  ~PROGRESS_REPORTER();
  PROGRESS_REPORTER(const PROGRESS_REPORTER&) = delete;
  PROGRESS_REPORTER& operator=(const PROGRESS_REPORTER&) = delete;

  void compose(std::string& out, const char* sub) const;

  PROGRESS_CALLBACK callback;
  int64_t start_clock;
  uint32_t counters[5] = {0, 0, 0, 0, 0};
  std::string label;
  std::string suffix;
  PROGRESS_REPORTER* previous;
};

extern PROGRESS_REPORTER* current_progress_reporter;
extern int64_t progress_update_clock;
extern int progress_update_interval;

// Milliseconds since the program started.
int64_t progress_clock();

bool progress_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool progress_note(const char* sub);
void progress_note_throttled(const char* sub);
void progress_count_throttled(int count);
void progress_label_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void progress_push_label(std::string& old, const char* label);
void progress_restore_label(const std::string& old);
void progress_push_label_count(std::string& old, const char* label, int count);
void progress_elapsed_text(std::string& out);

int64_t reset_progress_timer(double seconds);
bool progress_interval_elapsed();
void duration_text(std::string& out, int milliseconds);
void elapsed_time_suffix(std::string& out, int milliseconds);

// True when the user asked to stop (Escape, Ctrl+Break, or the progress dialog's Cancel).
bool escape_pressed();
// Throws USER_CANCEL_EXCEPTION when the user asked to stop; otherwise false.
bool check_user_cancel();
// The cancel poll of long loops that show no text (a merge, a distance search): under a reporter
// that shows something it runs check_user_cancel at most once per cancel_poll_interval
// milliseconds, so a Cancel is seen within that time at little cost per call. A silent reporter (a
// geometry session) makes no cancel test.
void poll_user_cancel();
extern int cancel_poll_interval;
// When the user asked to stop, shows "Aborted" if a progress text was up and returns true.
bool user_abort_pending();
// The cancel poll of the exchange-format readers and writers: when the user asked to stop, shows
// "Aborted" if a progress text was up and unwinds to the running operation's recovery point with -1
// (OPERATION_ABORT); otherwise false.
bool AbortIfCancelled();
