#pragma once
// Numbered errors and warnings: the two tables, showing an error by number, error and warning
// questions, the message scope that asks each numbered question once per operation, and the two
// status words through which callers learn what happened.

#include <bitset>
#include <cstdarg>
#include <cstdint>
#include <string>

constexpr int ERROR_TEXT_COUNT = 198;
constexpr int WARNING_TEXT_COUNT = 75;

extern const char* const error_texts[ERROR_TEXT_COUNT];
extern const char* const warning_texts[WARNING_TEXT_COUNT];

// 0 when no error was reported since it was cleared, a positive error number, or -1 when an error was
// shown by text or the operation was cancelled. 0 means success to the guards.
extern int last_error_number;
// The last numbered question: the error number, or 10000 + the warning number.
extern int last_message_code;
// The error questions answered "go on" without asking (Batch and Background modes) since the
// outermost message scope began: what the operation read past. Its result says so by this count.
extern int errors_passed_over;

// Where the data file of the running reader or writer stands, so that an error can name its place.
// The data-file layer sets the path when it opens a file, counts the lines of a file it reads, and
// empties the record when the file closes.
struct DATA_POSITION {
  std::string path;
  uint32_t line = 0;  // the line being read, from 1; 0 for a file being written
};
extern DATA_POSITION data_position;

// The error that last_error_number names, kept with its text and its place, so that an operation it
// stopped can say why at its end, also in the modes that show no box. Every function here that sets
// last_error_number records it; a cancel leaves nothing recorded.
struct RECORDED_ERROR {
  int number = 0;      // as last_error_number: an error number, or -1 for an error shown by text
  std::string text;    // as the user reads it ("Error 45:\nSyntax error:\n...")
  std::string where;   // "File '%s', line %u" or "File '%s'"; empty when no data file was open
  bool shown = false;  // the user has seen it (a box or the status line) when it was recorded
};
// The recorded error while it is the one last_error_number names, else null.
const RECORDED_ERROR* recorded_error();
// Records the error that last_error_number now names, at the current data position; shown says
// whether it was put before the user as it was recorded.
void record_error(int number, std::string text, bool shown = false);
void forget_recorded_error();

// The warning modes of warning_number, confirm_warning and confirm_warning_text.
enum : int {
  WARN_INFO = 0,        // information box with OK; answer true
  WARN_YES_NO = 1,      // question, default Yes, remembered in a scope
  WARN_DEFAULT_NO = 2,  // question, default No, remembered in a scope
  WARN_ASK_ALWAYS = 3,  // question, default Yes, asked every time
};

// The message memory of one operation. Only the outermost scope is active; an inner one is inert.
class MESSAGE_SCOPE {
 public:
  MESSAGE_SCOPE();
  ~MESSAGE_SCOPE();
  MESSAGE_SCOPE(const MESSAGE_SCOPE&) = delete;
  MESSAGE_SCOPE& operator=(const MESSAGE_SCOPE&) = delete;

  std::bitset<ERROR_TEXT_COUNT> errors_asked;
  std::bitset<WARNING_TEXT_COUNT> warnings_asked;
  std::bitset<WARNING_TEXT_COUNT> warnings_accepted;
};

extern MESSAGE_SCOPE* active_message_scope;

void format_message_text(std::string& out, bool is_error, int number, va_list args);
std::string format_message_text(bool is_error, int number, ...);

// The common core of the error functions (see show_error_number).
void report_error_number(bool as_box, int number, va_list args);
// "Error N:\n" + the table text as an error; 0 only clears the last error number.
void show_error_number(int number, ...);
// As show_error_number (a table text without arguments), with the reason on a line of its own.
void show_error_number_with_reason(int number, const std::string& reason);
// As show_error_number for a table text with one number (error 158's layer), the number given as the
// text that was typed: one past the int range is named as typed, not as the nearest int.
void show_error_number_typed(int number, const std::string& typed);
// The table text of that error with the typed text in place of its number.
std::string error_text_with_typed(int number, const std::string& typed);
// As show_error_number, but in the status line only.
void show_error_number_status(int number, ...);

// Error 25 with "write", "read" or "find".
void file_write_error(const char* path);
void file_read_error(const char* path);
void file_find_error(const char* path);

// Asks whether to go on after error `number` (once per scope); extra, when given, follows the text.
// The modes that ask nothing go on: the error, extra and the place being read go to the status
// line, errors_passed_over counts it, and the last error number stays as it was.
bool confirm_error_number(const char* extra, int number, ...);
// For an error that costs only the item it names (a bad aperture definition): the text, extra and
// the place being read ("File '%s', line %u") are shown every time, so each item passed over is
// told. The first time in a scope the interactive modes ask whether to go on (No reports the error
// as confirm_error_number does and returns false); later, and in the modes that ask nothing, the
// text goes to the status line and the answer is Yes. Going on leaves the last error number as it
// was: the rest of the operation is not failed by the item.
bool skip_after_error_number(const char* extra, int number, ...);
// The place being read or written as errors name it: "File '%s', line %u", "File '%s'", or empty.
std::string data_position_text();
// Asks warning `number` in the given mode (remembered in a scope unless the mode is 3).
bool warning_number(int number, int mode, ...);
bool confirm_warning_text(int mode, std::string text);
bool confirm_warning(int mode, bool format_it, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
