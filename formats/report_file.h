#pragma once
// The report file: a plain-text log to which operations append sections. One report is open at a
// time; a section starts with a dated header and ends with a rule, and the closing message names the
// file. While a section is open, a nested operation's open joins it. Lines end with CR LF.

#include <functional>
#include <string>

#include "formats/import_options.h"
#include "platform/dialog_port.h"

// ---- The report-file layer (writing does nothing while no report is open) ------------------------

// Opens a section titled `title` on the report `name` (the preset name when null). Already open: true,
// and the caller's lines join that section. An empty name: error 133 with must_open, else true with
// no report. A name that cannot be opened: error 130 with must_open, else error 130 is said (not
// recorded as the operation's error) and the answer is true with no report.
bool open_report(const char* title, bool must_open, const char* name);
bool report_is_open();
// Ends the section with the rule and closes the file (a failing close: error 25). out = text (empty
// for null), followed by ". Report added to " and the quoted report name, shortened to 50 characters,
// when a report was open and text is given.
void close_report(std::string& out, const char* text);
// As close_report; false when the section could not be written whole. It is then cut off again, and
// error 25 is the operation's error when it required its report, else only said.
bool finish_report(std::string& out, const char* text);
void report_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void report_puts(const char* text);
void report_newline();
void report_rule(int n);
void report_heading(const char* text, int n);
// "T%-3d --> T%d" for a tool, "D%-4d --> D%d" for a D code.
void report_renumber_line(bool is_tool, int old_number, int new_number);
// "2.4, Leading zeros suppressed, Absolute, English": digits, then the words of flag bits 0 to 2.
std::string format_record_text(const COORD_FORMAT& format);
// "<label> format: <format_record_text>" and a line break.
void report_format_line(const COORD_FORMAT& format, const char* label);

// ---- Report names ------------------------------------------------------------------------------------

// The name set by File > Report > Set Name... and the dialogs; empty: no report.
void set_report_name(const char* text);
const std::string& preset_report_name();
// The absolute name the last open_report used.
const std::string& last_report_name();
// The text made absolute against the current directory.
std::string absolute_path(const char* text);

// The report-name field of a dialog (NC tool setup, rule set-up), as the name services need it.
class REPORT_NAME_CONTROL {
 public:
  virtual ~REPORT_NAME_CONTROL() = default;
  virtual std::string text() const = 0;
  virtual void set_text(const std::string& text) = 0;
};
// Remembers a given control; to_string: the control's text becomes the preset name, else the control
// shows the preset name. A control that is destroyed must be forgotten with forget_report_name_control.
void report_name_exchange(bool to_string, REPORT_NAME_CONTROL* control);
void forget_report_name_control(REPORT_NAME_CONTROL* control);
// Takes the control's text as the preset name, then lets the user browse; a chosen path becomes the
// preset name and the control's text.
void browse_report_name(REPORT_NAME_CONTROL* control);
// The file dialog "Report File" (Report Files: txt, rep) from start: with view an open dialog of
// existing files, else a save dialog that may name a new file and asks no "replace?" question, as a
// report is only ever appended to.
platform::FILE_DIALOG_REQUEST report_file_request(const std::string& start, bool view);
// That dialog, starting at the last report's name when view is set and it is not empty, else at the
// preset name; each chosen path goes to on_path. False when the dialog was cancelled.
bool browse_report_file(const std::function<void(const std::string& path)>& on_path, bool view);
// Shows the last report with the desktop's handler for text files.
bool view_report();

// File > Report: Generate... (choose a file, append the job report to it; the number of reports
// written) and View... (choose a file, show it with the desktop's handler). Set Name... is the
// shell's name-edit dialog, which calls set_report_name.
int report_generate_command();
void report_view_command();

// Lets the job model's transcoding log write to the report file.
void install_report_file_hooks();
