/*
 * Runs one automation command line at a time and supplies the argument readers and result writers
 * that its handler calls. process_cmd turns away a command that arrives while another is running;
 * run_command then resets the per-command state, finds the handler by the first field and points
 * result_target at the response. The readers take fields off quote->args and the writers append to
 * result_target, both converting lengths with the unit scale fixed when the command starts.
 * Failures travel up as exceptions, which run_command turns into a status, so a handler needs no
 * error return.
 */
#include "analysis/automation.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <ios>
#include <new>

#include "analysis/analysis_support.h"
#include "analysis/automation_host.h"
#include "analysis/command_table.h"
#include "analysis/element_commands.h"
#include "analysis/window_commands.h"
#include "geometry/distance.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/undo.h"
#include "model/units.h"
#include "utility/debug_log.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "view/point_navigation.h"

QUOTE_DATA* quote = nullptr;
uint32_t DFM_debug_flags = 0;
std::string* result_target = nullptr;

const char* const bad_arguments_text = "Bad or missing arguments";

namespace {

// The first function tells whether the link is in its idle state, the second puts it back there; a
// global added to one belongs in the other too.
const bool registered_link = register_process_state(
    "automation link", [] { return quote == nullptr && result_target == nullptr && DFM_debug_flags == 0; },
    [] {
      quote = nullptr;
      result_target = nullptr;
      DFM_debug_flags = 0;
    });

// Commands record no undo: the budget is 0 while one runs and comes back on every path.
class UNDO_BUDGET_SCOPE {
 public:
  UNDO_BUDGET_SCOPE() : saved_(undo_memory.limit) { undo_memory.limit = 0; }
  ~UNDO_BUDGET_SCOPE() { undo_memory.limit = saved_; }
  UNDO_BUDGET_SCOPE(const UNDO_BUDGET_SCOPE&) = delete;
  UNDO_BUDGET_SCOPE& operator=(const UNDO_BUDGET_SCOPE&) = delete;

 private:
  uint32_t saved_;
};

// Puts a command's own arguments back after a file's lines were read through them.
class ARGS_RESTORE {
 public:
  // Holds a reference to the live tokenizer but a copy of its text, so the part of the line not
  // yet read survives being overwritten.
  explicit ARGS_RESTORE(FIELD_TOKENIZER& args) : args_(args), saved_(args.text) {}
  ~ARGS_RESTORE() { args_.text = saved_; }
  ARGS_RESTORE(const ARGS_RESTORE&) = delete;
  ARGS_RESTORE& operator=(const ARGS_RESTORE&) = delete;

 private:
  FIELD_TOKENIZER& args_;
  std::string saved_;
};

// The readers go through here, so using one without a link ends in an exception rather than a null
// dereference. The formatters use the two functions below instead and also work without a link.
QUOTE_DATA& link() {
  if (!quote) throw QTR_EXCEPTION("No automation link");
  return *quote;
}

// Display units per database unit. Without a running session the current display settings stand in
// for the values a command would have captured.
double current_unit_scale() { return quote ? quote->unit_scale : 1.0 / display_factor; }
int current_decimals() { return quote ? static_cast<int>(quote->decimals) : unit_decimals(display_unit); }

__attribute__((format(printf, 1, 0))) void append_result_v(const char* fmt, va_list args) {
  if (result_target) *result_target += str_vprintf(fmt, args);
}

std::string trimmed(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

// A length in display units to database units; a value outside the coordinate range is refused.
int32_t to_database_units(double value) {
  // With a scale of 1e-6, 0.25 becomes 250000. The range is checked on the double because
  // converting an infinite, NaN or too large value to int32_t is undefined. The lower bound is
  // -INT32_MAX, not INT32_MIN, so the result can always be negated.
  const double db = std::rint(value / current_unit_scale());
  if (!std::isfinite(db) || db > INT32_MAX || db < -static_cast<double>(INT32_MAX)) throw_bad_arguments();
  return static_cast<int32_t>(db);
}

}  // namespace

// ---- QUOTE_DATA ----------------------------------------------------------------------------------

QUOTE_DATA::QUOTE_DATA() {
  // A second object made while a link exists does not replace it, yet it still empties the shared
  // polygon cache below.
  if (!quote) quote = this;
  clear_layer_poly_cache();
  layer_poly_cache_invalid = true;
}

QUOTE_DATA::~QUOTE_DATA() {
  // Only the object that is the link may close the log window, stop click reporting and drop the
  // markers; a secondary object leaves the active session's state alone.
  if (quote == this) {
    if (log_window) automation_host().close_log_window();
    stop_reporting_clicks();
    // The markers were this session's results: DFM > Display Results must not offer them later, and
    // the window stepping through them closes with them.
    if (review_list && nav_state.mode == NAV_MARKERS) close_navigation();
    review_list.reset();
  }
  log_window = nullptr;
  clear_layer_poly_cache();
  if (quote == this) quote = nullptr;
}

void QUOTE_DATA::set_layer(int layer) {
  current_layer = layer;
  // Without continue_at_limit the counts run on across layers, so error_limit applies to the
  // command as a whole.
  if (!continue_at_limit) return;
  result_count = 0;
  for (uint32_t& k : kind_remaining) k = error_limit;
}

void QUOTE_DATA::progress_for_layer(int layer, const char* format) {
  set_layer(layer);
  // The format names the layer with its one %s.
  std::string text = format ? format : "";
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, layer_display_name(layer));
  // The finished text goes through "%s" because a layer name may itself contain a percent sign,
  // which must not be read as a format.
  progress_label_printf("%s", text.c_str());
}

void QUOTE_DATA::start_command(const std::string& line) {
  command_text = line;
  args.text = line;
  // Scale and decimals are taken once per command, so its arguments and its results use the same
  // units even if the display unit changes while it runs.
  unit_scale = 1.0 / display_factor;
  decimals = static_cast<uint32_t>(unit_decimals(display_unit));
  clear_progress_text();
  result_count = 0;
  for (uint32_t& k : kind_remaining) k = error_limit;
  last_error_number = 0;
  errors_passed_over = 0;
  forget_recorded_error();
}

int32_t QUOTE_DATA::run_command(DFM_RESPONSE* r) {
  int32_t status = QUOTE_OK;
  try {
    start_command(r->command);
    const std::string name = next_arg();
    const COMMAND_HANDLER handler = find_command(name);
    // This return comes before the scopes below are opened, so an unknown command never sets
    // result_target or touches the undo limit.
    if (!handler) {
      confirm_warning(WARN_INFO, true, "Unimplemented command:\n%s", command_text.c_str());
      return QUOTE_UNKNOWN_COMMAND;
    }
    // Both scopes live inside the try block: when a handler throws, result_target is null and the
    // undo limit restored before a catch body runs. Text already appended to r->result stays
    // there.
    RESULT_SCOPE scope(&r->result);
    UNDO_BUDGET_SCOPE budget;
    handler();
    // A negative last error is a cancel unless an error text was shown (which records it).
    // An error that nobody was asked about (Batch messages) was read past: what the command made is
    // kept, but it is not a success.
    if (last_error_number > 0 || (last_error_number < 0 && recorded_error()) || errors_passed_over > 0)
      status = QUOTE_ERROR;
    else if (last_error_number < 0) status = QUOTE_CANCELLED;
  } catch (QTR_EXCEPTION& e) {
    // The command line is put in front only when there is a text to show; an exception with an
    // empty text is passed on unchanged.
    if (!e.text.empty()) e.text = command_text + "\n" + e.text;
    report_exception(e);
    status = QUOTE_ERROR;
  } catch (const TOO_MANY_ERRORS&) {
    // The limit ended the command: what was written stands.
  } catch (const std::filesystem::filesystem_error& e) {
    show_error_text(e.what());
    status = QUOTE_FILE_ERROR;
  } catch (const std::ios_base::failure& e) {
    show_error_text(e.what());
    status = QUOTE_FILE_ERROR;
  } catch (const USER_CANCEL_EXCEPTION&) {
    drop_staging_aborted();
    status = QUOTE_CANCELLED;
  } catch (const QUOTE_EXCEPTION& e) {
    status = e.status;
  } catch (const std::bad_alloc&) {
    report_database_exception();
    status = QUOTE_BUSY;
  } catch (...) {
    show_error_number(15, "Unknown exception");
    status = QUOTE_ERROR;
  }
  return status;
}

void QUOTE_DATA::process_cmd(DFM_RESPONSE* r) {
  if (!r) return;
  if (DFM_debug_flags & 1) safe_debug_printf("Cmd= %s\n", r->command.c_str());
  if ((DFM_debug_flags & 8) && log_window) log_window(r->command);
  // A non-null target means a handler is still on the stack, for example when it lets window
  // messages through. Returning here, before run_command and drop_staging, keeps the running
  // command's arguments, counts and staged elements intact.
  if (result_target) {
    confirm_warning(WARN_INFO, true,
                    "Another command is being processed while receiving:\n--- %s ---\nThe command being processed "
                    "is:\n--- %s ---",
                    r->command.c_str(), command_text.c_str());
    r->status = QUOTE_BUSY;
    return;
  }
  const int32_t status = run_command(r);
  // Elements a failed command staged must not leak into the next command's commit.
  if (status != QUOTE_OK) drop_staging();
  r->status = status;
}

std::string status_text(int32_t status) { return status <= 0 ? std::string("Yes") : std::to_string(status); }

void log_answer(const DFM_RESPONSE& r) {
  if (DFM_debug_flags & 2)
    safe_debug_printf("Sending DFMDone for \"%s\". Status=%s\n", r.command.c_str(), status_text(r.status).c_str());
  if ((DFM_debug_flags & 4) && !r.result.empty()) safe_debug_printf("***Response: %s\n", r.result.c_str());
}

// ---- Argument readers ----------------------------------------------------------------------------

void throw_bad_arguments() { throw QTR_EXCEPTION(bad_arguments_text); }

std::string next_arg() {
  std::string field;
  link().args.next(field);
  field = trimmed(field);
  // Callers rely on a returned field having at least one character; next_path, for one, looks at
  // path[0] without a check.
  if (field.empty()) throw_bad_arguments();
  return field;
}

bool more_args() { return !trimmed(link().args.text).empty(); }

std::string next_path() {
  const std::string path = next_arg();
  // A leading slash or backslash, or a colon as second character, marks a path that is used as
  // given. Otherwise "a.txt" with the folder "/tmp" becomes "/tmp/a.txt"; with an empty folder it
  // stays "a.txt".
  if (path[0] == '\\' || path[0] == '/' || (path.size() > 1 && path[1] == ':')) return path;
  std::string folder = link().temp_folder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + path;
}

int next_choice(const char* const* words) {
  const std::string field = next_arg();
  const int index = keyword_index(field.c_str(), words);
  if (index >= 0) return index;
  std::string list;
  for (int i = 0; words[i]; ++i) list += (i ? ", " : "") + std::string(words[i]);
  throw QTR_EXCEPTION("Bad argument: " + field + "\nShould be one of: " + list);
}

bool next_bool() {
  // The comparison is case sensitive and takes no abbreviations: "on" is refused.
  const std::string field = next_arg();
  if (field == "On" || field == "True" || field == "Yes") return true;
  if (field == "Off" || field == "False" || field == "No") return false;
  throw_bad_arguments();
}

namespace {

// One layer from `lowest` up, read whole by the reader of layer sets: a text with more after the
// number ("20x", "8 6"), a range or a list is bad arguments, as it is where a set is read.
int single_layer(const std::string& text, int lowest) {
  LAYER_SET set;
  if (!LAYER_SET::parse(text.c_str(), set, -1) || set.count() != 1) throw_bad_arguments();
  const int layer = set.first_layer();
  if (layer < lowest || layer > MAX_LAYER) throw_bad_arguments();
  return layer;
}

}  // namespace

int layer_or_all(const std::string& text) {
  if (strcasecmp(text.c_str(), "All") == 0) return 0;
  // Layer 0 is accepted here, so "0" and "All" give the same answer.
  return single_layer(text, 0);
}

int next_layer_or_all() { return layer_or_all(next_arg()); }

int next_layer() { return single_layer(next_arg(), 1); }

std::string next_number_text() {
  std::string field = next_arg();
  if (number_text_length(field.c_str()) == 0) throw_bad_arguments();
  return field;
}

int next_int_in(int lo, int hi) {
  int value = 0;
  // A number beyond the int range is out of range too, not the nearest int.
  if (!c_atoi_in_range(next_number_text().c_str(), value) || value < lo || value > hi) throw_bad_arguments();
  return value;
}

double next_double() { return parse_double(next_number_text()); }

int32_t next_distance() { return to_database_units(next_double()); }

int32_t next_nonneg_distance() {
  const int32_t d = next_distance();
  if (d < 0) throw_bad_arguments();
  return d;
}

double next_area() {
  const double scale = current_unit_scale();
  // An area scales with the square of the length: at 1e-6, an area of 2 becomes 2e12. That is
  // beyond int32_t, so the result stays a double.
  return next_double() / (scale * scale);
}

lPOINT next_point() {
  // Two separate statements fix the reading order; as arguments of one call, x and y could be read
  // in either order.
  const int32_t x = next_distance();
  const int32_t y = next_distance();
  const lPOINT p{x, y};
  if (!p.is_in_range()) throw_bad_arguments();
  return p;
}

// Answers false instead of throwing when the fields are not of the form X1.5 Y2. Both fields are
// consumed either way, and out is written only on success.
bool next_xy_point(lPOINT& out) {
  std::string fx, fy;
  link().args.next(fx);
  link().args.next(fy);
  fx = trimmed(fx);
  fy = trimmed(fy);
  if (fx.size() < 2 || fy.size() < 2 || fx[0] != 'X' || fy[0] != 'Y') return false;
  const double scale = current_unit_scale();
  const double x = std::rint(c_atof(fx.c_str() + 1) / scale);
  const double y = std::rint(c_atof(fy.c_str() + 1) / scale);
  // Written as a negated test so that a NaN, for which every comparison is false, is refused too.
  // The bound also keeps the casts below within int32_t.
  if (!(std::fabs(x) <= 1e9 && std::fabs(y) <= 1e9)) return false;
  const lPOINT p{static_cast<int32_t>(x), static_cast<int32_t>(y)};
  if (!p.is_in_range()) return false;
  out = p;
  return true;
}

LAYER_SET next_layer_set(bool only_with_data, bool optional) {
  // Takes the whole remainder, since a layer list may contain the separators that next_arg splits
  // at. The layers must therefore be a command's last argument.
  const std::string rest = trimmed(link().args.text);
  if (rest.empty()) {
    if (optional) return LAYER_SET();
    throw_bad_arguments();
  }
  LAYER_SET set;
  if (strcasecmp(rest.c_str(), "Visible") == 0) {
    set = only_with_data ? LAYER_SET(layer_visible_with_elements)
                         : LAYER_SET([](int l) { return layer_attrs[l].cfg.state & LAYER_VISIBLE; });
    return set;
  }
  if (strcasecmp(rest.c_str(), "All") == 0) {
    set = only_with_data ? LAYER_SET(layer_has_elements) : LAYER_SET(true);
    return set;
  }
  // A text that does not read as layers must not become the empty set and let the command pass.
  if (!LAYER_SET::parse(rest.c_str(), set) || !set.any()) throw_bad_arguments();
  // This filter runs after the check for an empty set, so valid layers that hold no elements give
  // an empty set, not an error.
  if (only_with_data) set.keep_if(layer_has_elements);
  return set;
}

bool read_whole_nonblank_line(FILE* file, std::string& out) {
  for (;;) {
    out.clear();
    int c = 0;
    // Tells a blank line from the end of the file: both leave out empty, but only the end reads no
    // character at all. A last line without a line break is still returned.
    bool any = false;
    while ((c = std::getc(file)) != EOF) {
      any = true;
      if (c == '\n') break;
      if (c == '\r') {
        // Looks one character ahead so that CR LF ends one line, while a lone CR also ends one and
        // the character after it is put back for the next.
        const int next = std::getc(file);
        if (next != '\n' && next != EOF) std::ungetc(next, file);
        break;
      }
      out += static_cast<char>(c);
    }
    out = trimmed(out);
    if (!out.empty()) return true;
    if (!any) return false;
  }
}

void for_each_file_line(const std::function<bool()>& fn) {
  const std::string path = next_path();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw QTR_EXCEPTION(str_printf("Can't open file '%s'", path.c_str()));
  std::string line;
  bool failed = false;
  {
    // The path must be read before this point, as the loop overwrites the arguments. The block
    // ends before the error is thrown, so the command's own arguments are back by then. A cancel
    // or another exception type passes through, with the arguments restored and the file closed as
    // well.
    ARGS_RESTORE restore(link().args);
    while (read_whole_nonblank_line(file.get(), line)) {
      link().args.text = line;
      try {
        if (!fn()) failed = true;
      } catch (const QTR_EXCEPTION&) {
        failed = true;
      }
      if (failed) break;
    }
  }
  if (failed) throw QTR_EXCEPTION(str_printf("Error in file '%s':\n%s", path.c_str(), line.c_str()));
}

// ---- Result writers ------------------------------------------------------------------------------

void add_result(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  append_result_v(fmt, args);
  va_end(args);
}

bool add_counted_result(const char* fmt, ...) {
  QUOTE_DATA& q = link();
  // Checked before writing: with a limit of 50, the 51st call writes nothing and either ends the
  // command or, with continue_at_limit, returns false until set_layer resets the count.
  if (q.result_count >= q.error_limit) {
    if (!q.continue_at_limit) throw TOO_MANY_ERRORS();
    return false;
  }
  ++q.result_count;
  va_list args;
  va_start(args, fmt);
  append_result_v(fmt, args);
  va_end(args);
  return true;
}

void write_line(const std::string& text) { add_result("%s\n", text.c_str()); }

void write_violation(const POINT_PAIR& segment, int severity) {
  add_result("%s, %d, %s\n", severity ? "Error" : "Warning", quote ? quote->current_layer : 0,
             format_segment(segment).c_str());
}

int32_t write_counted_violation(const POINT_PAIR& segment, int severity) {
  write_violation(segment, severity);
  const int32_t length = segment_length(segment);
  // The line is written whether or not it counts. Warnings and places at or above count_limit use
  // up none of the error limit: with a count_limit of 98, a length of 97 counts and 98 does not.
  if (severity == 1 && length < count_limit) {
    QUOTE_DATA& q = link();
    if (q.result_count >= q.error_limit) throw TOO_MANY_ERRORS();
    ++q.result_count;
  }
  return length;
}

void for_each_layer_result(const LAYER_SET& layers, const std::function<void(std::string& out, int layer)>& fn) {
  layers.for_each_layer([&](int layer) {
    // Each layer starts with a fresh text, and a layer for which fn adds nothing still gets its
    // line with the number.
    std::string text;
    fn(text, layer);
    add_result("%d, %s\n", layer, text.c_str());
  });
}

// The reverse of reading a distance: at a scale of 1e-6, 250000 is formatted from 0.25. It takes a
// double, so computed lengths need no rounding to whole database units first.
std::string format_distance(double value) { return ftoa_trim(value * current_unit_scale(), current_decimals()); }

std::string format_result_point(const lPOINT& p) { return format_distance(p.x) + ", " + format_distance(p.y); }

std::string format_segment(const POINT_PAIR& s) {
  return format_result_point({s.x1, s.y1}) + ", " + format_result_point({s.x2, s.y2});
}
