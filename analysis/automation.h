#pragma once
// The automation link: the state of the hosted control's command session, the interpreter that runs
// one command line (process_cmd), and the argument readers and result writers every command handler
// uses, so that all commands read numbers, layers and choices alike and report places in one format.
// Handlers take no parameters: they read from quote->args and write to the running result target.

#include <cstdint>
#include <functional>
#include <string>

#include "geometry/distance.h"
#include "geometry/point.h"
#include "platform/progress_dialog_port.h"
#include "utility/layer_set.h"
#include "utility/tokenizer.h"

// One command exchange with the control.
struct DFM_RESPONSE {
  std::string command;  // the line as received
  std::string result;   // what the handler wrote
  int32_t status = 0;
};

// Ends a command with that status.
struct QUOTE_EXCEPTION {
  int32_t status = 0;
};
// Ends a command when error_limit counted lines are written (status 0).
struct TOO_MANY_ERRORS {};

// Automation statuses.
enum : int32_t {
  QUOTE_OK = 0,
  QUOTE_NOT_SAVED = 1,
  QUOTE_NOT_IMPORTED = 2,
  QUOTE_UNKNOWN_COMMAND = 4,
  QUOTE_ERROR = 5,
  QUOTE_FILE_ERROR = 6,
  QUOTE_CANCELLED = 7,
  QUOTE_BUSY = 8,
  QUOTE_CLOSE = -1,
};

// The per-kind allowances of the drill reports.
constexpr int QUOTE_KIND_COUNT = 3;

class QUOTE_DATA {
 public:
  // Becomes the link (quote) while no other exists; empties the layer polygon cache and marks it
  // invalid.
  QUOTE_DATA();
  ~QUOTE_DATA();
  QUOTE_DATA(const QUOTE_DATA&) = delete;
  QUOTE_DATA& operator=(const QUOTE_DATA&) = delete;

  // Runs r->command; writes r->result and r->status.
  void process_cmd(DFM_RESPONSE* r);
  // The layer written into violation lines; with continue_at_limit the counts start again per layer.
  void set_layer(int layer);
  void progress_for_layer(int layer, const char* format);

  uint32_t result_count = 0;
  uint32_t decimals = 6;
  std::string temp_folder;   // relative paths in arguments are taken from here
  std::string command_text;  // the running command's line
  FIELD_TOKENIZER args{", "};
  // The hosted dialog's window, owner of the analyses' progress windows; null without a window.
  platform::WINDOW* owner_window = nullptr;
  uint32_t error_limit = 50;
  uint32_t kind_remaining[QUOTE_KIND_COUNT] = {50, 50, 50};
  uint8_t continue_at_limit = 0;
  double unit_scale = 1e-6;  // display units per database unit
  int32_t current_layer = 0;
  std::string pick_kind_text;
  std::string cursor_text;
  // Raised when the user changed the job while the dialog is open (the document's modified flag is
  // frozen meanwhile).
  bool job_changed = false;
  // The debug log window's line sink (Debug bit 8); empty when no window is open.
  std::function<void(const std::string&)> log_window;

 private:
  int32_t run_command(DFM_RESPONSE* r);
  void start_command(const std::string& line);
};

// The link, or null while no hosted dialog exists.
extern QUOTE_DATA* quote;
// Bit 1 log each command, 2 each answer, 4 each non-empty result, 8 show the log window.
extern uint32_t DFM_debug_flags;
// The text result lines go to; non-null exactly while a handler runs.
extern std::string* result_target;

// Holds the result target for one command.
class RESULT_SCOPE {
 public:
  explicit RESULT_SCOPE(std::string* target) { result_target = target; }
  ~RESULT_SCOPE() { result_target = nullptr; }
  RESULT_SCOPE(const RESULT_SCOPE&) = delete;
  RESULT_SCOPE& operator=(const RESULT_SCOPE&) = delete;
};

// The control's answer text of a status: "Yes" for 0 and negative statuses, else the number.
std::string status_text(int32_t status);
// The debug log of an answer sent to the control (Debug bits 2 and 4).
void log_answer(const DFM_RESPONSE& r);

// ---- Argument readers (bad input throws QTR_EXCEPTION "Bad or missing arguments") ---------------

extern const char* const bad_arguments_text;
[[noreturn]] void throw_bad_arguments();

std::string next_arg();
bool more_args();
std::string next_path();
int next_choice(const char* const* words);  // null-terminated table, abbreviations allowed
bool next_bool();
int layer_or_all(const std::string& text);  // "All" is 0
int next_layer_or_all();
int next_layer();
std::string next_number_text();
int next_int_in(int lo, int hi);
double next_double();
int32_t next_distance();
int32_t next_nonneg_distance();
double next_area();
lPOINT next_point();
bool next_xy_point(lPOINT& out);
// The rest of the line as one layer set ("Visible", "All" or numbers and ranges); the args stay.
LAYER_SET next_layer_set(bool only_with_data, bool optional);
// Runs fn once per non-blank line of the file named by the next argument, the line as the args.
// A false answer or a bad line ends it with "Error in file '%s':\n%s".
void for_each_file_line(const std::function<bool()>& fn);
// Lines of any length, trimmed; blank lines skipped. False at the end of the file.
bool read_whole_nonblank_line(FILE* file, std::string& out);

// ---- Result writers ------------------------------------------------------------------------------

void add_result(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool add_counted_result(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void write_line(const std::string& text);
void write_violation(const POINT_PAIR& segment, int severity);
int32_t write_counted_violation(const POINT_PAIR& segment, int severity);
void for_each_layer_result(const LAYER_SET& layers, const std::function<void(std::string& out, int layer)>& fn);

std::string format_distance(double value);
std::string format_result_point(const lPOINT& p);
std::string format_segment(const POINT_PAIR& segment);
