#pragma once
// The report file: a plain-text log to which operations append sections. One report is open at a
// time; a section starts with a dated header and ends with a rule, and the closing message names the
// file. While a section is open, a nested operation's open joins it. Lines end with CR LF.

#include <string>

// ---- The report-file layer (writing does nothing while no report is open) ------------------------

// Opens a section titled `title` on the report `name` (the preset name when null). Already open: true,
// and the caller's lines join that section. An empty name: error 133 with must_open, else true with
// no report. A name that cannot be opened: error 130 with must_open, else true with no report.
bool open_report(const char* title, bool must_open, const char* name);
bool report_is_open();
// Ends the section with the rule and closes the file (a failing close: error 25). out = text (empty
// for null), followed by ". Report added to " and the quoted report name, shortened to 50 characters,
// when a report was open and text is given.
void close_report(std::string& out, const char* text);
void report_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void report_puts(const char* text);
void report_newline();
void report_rule(int n);
void report_heading(const char* text, int n);
// "T%-3d --> T%d" for a tool, "D%-4d --> D%d" for a D code.
void report_renumber_line(bool is_tool, int old_number, int new_number);

// ---- Report names ------------------------------------------------------------------------------------

// The name set by File > Report > Set Name... and the dialogs; empty: no report.
void set_report_name(const char* text);
const std::string& preset_report_name();
// The absolute name the last open_report used.
const std::string& last_report_name();
// The text made absolute against the current directory.
std::string absolute_path(const char* text);

// Lets the job model's transcoding log write to the report file.
void install_report_file_hooks();
