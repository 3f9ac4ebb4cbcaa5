#pragma once
// The output layer every user-visible text passes through: information to the status line, progress
// texts with "...", warnings and errors as message boxes, questions as Yes/No boxes. The messages mode
// decides whether boxes and beeps happen: in the Batch and Background modes every text goes to the
// status line and every question takes its default answer.

#include <cstdarg>
#include <cstdint>
#include <string>

enum : int8_t {
  MESSAGES_BACKGROUND = -1,
  MESSAGES_BATCH = 0,
  MESSAGES_INTERACTIVE = 1,
  MESSAGES_DETAILED = 2,
};

extern int8_t messages_mode;
// The message pane's text, without carriage returns and with line feeds turned into blanks.
extern std::string status_line_text;
// True while the status line shows a progress text.
extern bool progress_text_shown;
// The marker that reports and logs put in front of an error line.
extern const char* const error_marker_text;
// The text of the last message an automation command left for its caller; empty at start.
extern std::string last_message_text;

// Restores messages_mode when it goes out of scope.
class MESSAGES_MODE_SCOPE {
 public:
  explicit MESSAGES_MODE_SCOPE(int8_t mode) : saved_(messages_mode) { messages_mode = mode; }
  ~MESSAGES_MODE_SCOPE() { messages_mode = saved_; }
  MESSAGES_MODE_SCOPE(const MESSAGES_MODE_SCOPE&) = delete;
  MESSAGES_MODE_SCOPE& operator=(const MESSAGES_MODE_SCOPE&) = delete;

 private:
  int8_t saved_;
};

// The menu help text of a messages mode ("" for an unknown value).
const char* messages_mode_help_text(int mode);

// severity -1 progress text, 0 information, 2 a message that deserves a box.
void output_message(int severity, const char* text, unsigned box_flags);
void set_status_text(const char* text);

void show_info_text(const char* text);
void show_info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void show_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void show_message_or_status(bool as_box, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void show_error_text(const char* text);
void show_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void message_box_f(const char* caption, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void show_progress(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void show_progress_v(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));
void clear_progress_text();
void show_working();
void show_done();
void show_aborted();
void show_aborted_if_working();
// "Aborted" unless the status line says it already: the progress dialog's Cancel tells it when it is
// pressed, and the run it stops is told once.
void show_aborted_once();
// After an import or export that failed: the error that stopped it, with the file and line where it
// happened, in the status line whatever the messages mode. False when no error is recorded (a
// cancel): the caller then shows "Aborted".
bool show_recorded_error();
// count_found_text in the status line: "3 traces changed", "No elements found".
void show_count_status(int count, const char* noun, const char* verb);

void message_beep(unsigned type);
void beep_warning();

// 1 Yes, 0 No, -1 Cancel. In the Batch and Background modes the question goes to the status line
// and the default is the answer.
int ask_yes_no(const char* text, bool default_yes, bool with_cancel);
bool ask_ignore(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool ask_continue(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool ask_sure(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool ask_question(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// While it lives, every text shown, asked or recorded names a file below `folder` (a private folder a
// file was unpacked into) as `shown` followed by the rest of its path, the way the user knows it
// ("board.zip/top.gbr" for "/tmp/.../zipX/top.gbr"). Scopes nest; the innermost holds.
class SHOWN_FOLDER_SCOPE {
 public:
  SHOWN_FOLDER_SCOPE(std::string folder, std::string shown);
  ~SHOWN_FOLDER_SCOPE();
  SHOWN_FOLDER_SCOPE(const SHOWN_FOLDER_SCOPE&) = delete;
  SHOWN_FOLDER_SCOPE& operator=(const SHOWN_FOLDER_SCOPE&) = delete;

 private:
  std::string saved_folder_, saved_shown_;
};
// The text with the folder of the innermost SHOWN_FOLDER_SCOPE replaced wherever it occurs.
std::string with_shown_folder(std::string text);

// Pane 0 of the status bar: the prompt.
void set_status_pane_text(const char* text);
// The prompt part (before the first line feed) of a string resource, or an empty pane.
void show_status_resource(unsigned string_id);

// Prepares the shared state at the start of an edit operation.
void begin_operation_state();
