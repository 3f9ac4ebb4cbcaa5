/*
 * Appends timestamped sections to a text report and keeps the name and edit control that choose
 * its file. open_report resolves the name, opens the file and writes the section's title; the
 * report_ printing functions then pass their text through write_text, and finish_report or
 * close_report rules the section off and closes the file. One report at most is open, held in
 * file-level state, and printing without one does nothing, so callers need not check. The preset
 * name is what the user chose for the next report, while the last name is the path that
 * open_report most recently worked out. The dialog functions feed the preset name and the commands
 * built on it.
 */
#include "formats/report_file.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "formats/job_report.h"
#include "model/model_hooks.h"
#include "platform/dialog_port.h"
#include "platform/file_type/file_type_guess.h"
#include "platform/ui_port.h"
#include "utility/clock.h"
#include "utility/file_dialogs.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

constexpr int CLOSING_RULE = 65;
constexpr int SHOWN_NAME_LENGTH = 50;

FILE* report = nullptr;
std::string preset_name;
std::string report_name;
// Not owned: whoever owns the control must call forget_report_name_control before destroying it,
// or later name exchanges would use a dead pointer.
REPORT_NAME_CONTROL* name_control = nullptr;
// Stays -1 when the length could not be read, and finish_report then leaves the file uncut.
long section_start = 0;         // the report's length before the open section
bool section_required = false;  // the open section's operation needs its report

// The last report's name stays behind by design; an open report or a preset name would not.
bool report_state_is_default() { return report == nullptr && preset_name.empty() && name_control == nullptr; }
void reset_report_state() {
  if (report) std::fclose(report);
  report = nullptr;
  preset_name.clear();
  report_name.clear();
  name_control = nullptr;
}
const bool registered = register_process_state("report file", report_state_is_default, reset_report_state);
// The leftover name is not counted by report_state_is_default, so it has a reset of its own.
const bool name_registered = register_reset_state("last report name", [] { report_name.clear(); });

// Writes text with every line feed as CR LF.
void write_text(const char* text, size_t length) {
  // The single guard that makes printing without an open report harmless.
  if (!report) return;
  // start marks the first byte not yet written. For "a\n\nb" the loop writes "a", CR LF, CR LF,
  // and the tail "b" goes out after it.
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    if (i > start) std::fwrite(text + start, 1, i - start, report);
    std::fwrite("\r\n", 1, 2, report);
    start = i + 1;
  }
  if (length > start) std::fwrite(text + start, 1, length - start, report);
}

// Judges by the first 64 bytes, not by the extension. A file that cannot be opened, such as a
// report that does not exist yet, counts as no job file.
bool is_job_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[64];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  GUESS_RESULT result;
  return guess_file_content(std::string_view(head, n), result) && result.kind == GUESS_JOB;
}

// A report that cannot be written while its operation goes on without it is said all the same,
// as an error the user reads but not as the operation's own.
void tell_report_error(int number, ...) {
  va_list args;
  va_start(args, number);
  std::string body;
  format_message_text(body, true, number, args);
  va_end(args);
  message_beep(platform::BEEP_STOP);
  output_message(2, (str_printf("Error %d:\n", number) + body).c_str(), platform::BOX_OK | platform::BOX_ICON_STOP);
}

// Formats in two passes, the first only measuring. That pass consumes its argument list, so it
// runs on a copy and leaves args intact for the second. A negative or zero length gives an empty
// string.
__attribute__((format(printf, 2, 0))) std::string& take_text(std::string& out, const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = c_vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  out.assign(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) c_vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

}  // namespace

// True means the caller may go on, not that a report is open: without must_open, a missing name or
// a failed open also returns true and later printing is dropped. With a report already open, the
// title, name and must_open are ignored and the text joins the current section.
bool open_report(const char* title, bool must_open, const char* name) {
  if (report) return true;
  // Only a null name falls back to the preset; an empty one counts as no name.
  report_name = name ? name : preset_name;
  if (report_name.empty()) {
    if (!must_open) return true;
    show_error_number(133);
    return false;
  }
  // Made absolute so that the cut in finish_report and view_report still reach the same file after
  // a change of working directory.
  report_name = absolute_path(report_name.c_str());
  // A report never overwrites a job file: it goes beside it as a text file.
  if (is_job_file(report_name)) change_extension(report_name, "txt");
  // Append mode keeps earlier sections; binary mode leaves the line ends to write_text.
  report = std::fopen(report_name.c_str(), "ab");
  if (!report) {
    if (must_open) {
      show_error_number(130, report_name.c_str());
      return false;
    }
    tell_report_error(130, report_name.c_str());
    return true;
  }
  // A section that cannot be written whole is cut off again, so the file never ends in half a section.
  section_start = std::fseek(report, 0, SEEK_END) == 0 ? std::ftell(report) : -1;
  section_required = must_open;
  char when[32] = "";
  const std::tm local = local_time(clock_now());
  std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", &local);
  report_printf("\n\n   ---- %s ----   %s\n\n", title ? title : "", when);
  return true;
}

bool report_is_open() { return report != nullptr; }

// Returns false only when an open report could not be written whole. The text goes to out in
// either case, with the report's name added after a successful write.
bool finish_report(std::string& out, const char* text) {
  const bool was_open = report != nullptr;
  bool written = true;
  if (report) {
    // Written before the flush so that a failure in the rule itself is caught too.
    report_rule(CLOSING_RULE);
    // write_text ignores the results of its writes; ferror still remembers an earlier failure
    // here.
    written = std::fflush(report) == 0 && std::ferror(report) == 0;
    // fclose stands first in the condition so that the file is closed even when the flush has
    // already failed.
    written = std::fclose(report) == 0 && written;
    report = nullptr;
    if (!written) {
      // A full disk or a failing device: the half section goes again where it can.
      if (section_start >= 0 && ::truncate(report_name.c_str(), section_start) != 0) {
        // A device such as /dev/full has no length to cut back to.
      }
      if (section_required) file_write_error(report_name.c_str());
      else tell_report_error(25, "write", report_name.c_str());
    }
  }
  out = text ? text : "";
  if (was_open && written && text) {
    std::string shown;
    out += ". Report added to " + quote_text(abbreviate_path(shown, report_name, SHOWN_NAME_LENGTH));
  }
  return !was_open || written;
}

// Drops the result; finish_report has already told the user of a failure.
void close_report(std::string& out, const char* text) { finish_report(out, text); }

void report_printf(const char* fmt, ...) {
  if (!report) return;
  std::string text;
  va_list args;
  va_start(args, fmt);
  take_text(text, fmt, args);
  va_end(args);
  write_text(text.data(), text.size());
}

void report_puts(const char* text) {
  if (text) write_text(text, std::char_traits<char>::length(text));
}

void report_newline() { write_text("\n", 1); }

void report_rule(int n) {
  if (!report) return;
  const std::string rule(n > 0 ? static_cast<size_t>(n) : 0, '-');
  write_text(rule.data(), rule.size());
  report_newline();
}

void report_heading(const char* text, int n) {
  report_newline();
  report_rule(n);
  report_puts(text);
  report_newline();
  report_rule(n);
}

void report_renumber_line(bool is_tool, int old_number, int new_number) {
  if (is_tool) report_printf("T%-3d --> T%d\n", old_number, new_number);
  else report_printf("D%-4d --> D%d\n", old_number, new_number);
}

// Bits 0, 1 and 2 of the flags each pick one of two words. With 2 and 4 digits and flags 6, the
// text is "2.4, Trailing zeros suppressed, Absolute, Metric".
std::string format_record_text(const COORD_FORMAT& format) {
  static const char* const words[3][2] = {{"Trailing", "Leading"}, {"Incremental", "Absolute"}, {"English", "Metric"}};
  auto word = [&](int bit) { return words[bit][(format.flags >> bit) & 1]; };
  return str_printf("%d.%d, %s zeros suppressed, %s, %s", format.int_digits, format.dec_digits, word(0), word(1),
                    word(2));
}

void report_format_line(const COORD_FORMAT& format, const char* label) {
  report_printf("%s format: %s\n", label ? label : "", format_record_text(format).c_str());
}

// Copies from the control to the preset name when to_string is set, otherwise the other way. A
// null control means the one remembered from an earlier call.
void report_name_exchange(bool to_string, REPORT_NAME_CONTROL* control) {
  if (control) name_control = control;
  if (!name_control) return;
  if (to_string) preset_name = name_control->text();
  else name_control->set_text(preset_name);
}

void forget_report_name_control(REPORT_NAME_CONTROL* control) {
  if (name_control == control) name_control = nullptr;
}

void browse_report_name(REPORT_NAME_CONTROL* control) {
  if (control) name_control = control;
  // Picks up what was typed in the control, so the dialog starts from it.
  if (name_control) preset_name = name_control->text();
  browse_report_file(
      [](const std::string& path) {
        preset_name = path;
        if (name_control) name_control->set_text(path);
      },
      false);
}

platform::FILE_DIALOG_REQUEST report_file_request(const std::string& start, bool view) {
  platform::FILE_DIALOG_REQUEST request;
  request.title = "Report File";
  build_filter_string(request.filter, -1, {{"Report Files", "txt;rep"}});
  request.default_extension = "txt";
  request.start = start;
  request.save = !view;
  // No overwrite question, since open_report appends to an existing file.
  request.confirm_overwrite = false;
  return request;
}

bool browse_report_file(const std::function<void(const std::string& path)>& on_path, bool view) {
  const platform::FILE_DIALOG_REQUEST request =
      report_file_request(view && !report_name.empty() ? report_name : preset_name, view);
  const std::vector<std::string> chosen = platform::dialog_port().choose_files(request);
  for (const std::string& path : chosen) on_path(path);
  return !chosen.empty();
}

bool view_report() { return shell_open_by_class("TXTFILE", report_name.c_str(), nullptr); }

int report_generate_command() {
  int written = 0;
  browse_report_file(
      [&written](const std::string& path) {
        // Set before generating, because open_report takes the preset when it is given no name.
        set_report_name(path.c_str());
        if (!generate_report().empty()) ++written;
      },
      false);
  return written;
}

void report_view_command() {
  browse_report_file([](const std::string& path) { shell_open_by_class("TXTFILE", path.c_str(), nullptr); }, true);
}

void set_report_name(const char* text) { preset_name = text ? text : ""; }
const std::string& preset_report_name() { return preset_name; }
const std::string& last_report_name() { return report_name; }

std::string absolute_path(const char* text) {
  std::string out;
  make_absolute_path(out, text ? text : "", nullptr);
  return out;
}

// finish_report is not among the hooks set here; callers of the close hook learn of a failed write
// only through the message shown.
void install_report_file_hooks() {
  model_hooks::open_report = open_report;
  model_hooks::report_is_open = report_is_open;
  model_hooks::report_renumber_line = report_renumber_line;
  model_hooks::close_report = close_report;
}
