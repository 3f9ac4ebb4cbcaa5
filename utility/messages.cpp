#include "utility/messages.h"

#include "platform/string_resources.h"
#include "platform/ui_port.h"
#include "utility/hooks.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

int8_t messages_mode = MESSAGES_INTERACTIVE;
std::string status_line_text;
bool progress_text_shown = false;
const char* const error_marker_text = ">>> ERROR <<<";
std::string last_message_text;

namespace {

const bool registered_mode = register_process_state(
    "messages mode", [] { return messages_mode == MESSAGES_INTERACTIVE; },
    [] { messages_mode = MESSAGES_INTERACTIVE; });
const bool registered_status = register_reset_state("status line", [] {
  status_line_text.clear();
  progress_text_shown = false;
  last_message_text.clear();
});

bool interactive() { return messages_mode >= MESSAGES_INTERACTIVE; }

std::string shown_folder_path, shown_folder_name;
const bool registered_shown_folder = register_process_state(
    "shown folder", [] { return shown_folder_path.empty() && shown_folder_name.empty(); },
    [] {
      shown_folder_path.clear();
      shown_folder_name.clear();
    });

platform::BoxAnswer app_box(const std::string& text, unsigned flags) {
  auto& ui = platform::ui_port();
  return ui.message_box(ui.application_title(), with_shown_folder(text), flags);
}

__attribute__((format(printf, 2, 0))) bool ask_with_suffix(const char* suffix, const char* fmt, va_list args) {
  std::string text = str_vprintf(fmt, args);
  text += suffix;
  return ask_yes_no(text.c_str(), true, false) == 1;
}

}  // namespace

const char* messages_mode_help_text(int mode) {
  switch (mode) {
    case MESSAGES_BACKGROUND: return "No user interaction, as invisible as possible";
    case MESSAGES_BATCH: return "Minimal user interaction required";
    case MESSAGES_INTERACTIVE: return "Default mode, user interaction";
    case MESSAGES_DETAILED: return "Extra details";
    default: return "";
  }
}

void output_message(int severity, const char* text, unsigned box_flags) {
  if (!text) text = "";
  if (severity == -1) {
    progress_text_shown = true;
    set_status_text((std::string(text) + "...").c_str());
    return;
  }
  if (severity != 0 && interactive()) {
    if (severity == 2 && progress_text_shown) show_progress(nullptr);
    app_box(text, box_flags);
    return;
  }
  progress_text_shown = false;
  set_status_text(text);
}

SHOWN_FOLDER_SCOPE::SHOWN_FOLDER_SCOPE(std::string folder, std::string shown)
    : saved_folder_(std::move(shown_folder_path)), saved_shown_(std::move(shown_folder_name)) {
  shown_folder_path = std::move(folder);
  shown_folder_name = std::move(shown);
}

SHOWN_FOLDER_SCOPE::~SHOWN_FOLDER_SCOPE() {
  shown_folder_path = std::move(saved_folder_);
  shown_folder_name = std::move(saved_shown_);
}

std::string with_shown_folder(std::string text) {
  if (shown_folder_path.empty()) return text;
  for (size_t at = 0; (at = text.find(shown_folder_path, at)) != std::string::npos; at += shown_folder_name.size())
    text.replace(at, shown_folder_path.size(), shown_folder_name);
  return text;
}

void set_status_text(const char* text) {
  if (!text || !*text) {
    if (status_line_text.empty()) return;
    status_line_text.clear();
  } else {
    std::string clean;
    const std::string shown = with_shown_folder(text);
    for (const char* p = shown.c_str(); *p; ++p) {
      if (*p == '\r') continue;
      clean += *p == '\n' ? ' ' : *p;
    }
    status_line_text = std::move(clean);
  }
  platform::ui_port().set_status_pane(1, status_line_text);
}

void show_info_text(const char* text) { output_message(0, text, 0); }

void show_info(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = str_vprintf(fmt, args);
  va_end(args);
  show_info_text(text.c_str());
}

void show_message(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = str_vprintf(fmt, args);
  va_end(args);
  output_message(2, text.c_str(), platform::BOX_OK | platform::BOX_ICON_INFORMATION);
}

void show_message_or_status(bool as_box, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = str_vprintf(fmt, args);
  va_end(args);
  output_message(as_box ? 2 : 0, text.c_str(), platform::BOX_OK | platform::BOX_ICON_INFORMATION);
}

void show_error_text(const char* text) {
  message_beep(platform::BEEP_STOP);
  output_message(2, text, platform::BOX_OK | platform::BOX_ICON_STOP);
  last_error_number = -1;
  record_error(-1, text ? text : "", true);
}

bool show_recorded_error() {
  const RECORDED_ERROR* e = recorded_error();
  if (!e || e->text.empty()) return false;
  show_info_text((e->where.empty() ? e->text : e->text + "\n" + e->where).c_str());
  return true;
}

void show_error(const char* fmt, ...) {
  if (!fmt) return;
  va_list args;
  va_start(args, fmt);
  const std::string text = str_vprintf(fmt, args);
  va_end(args);
  show_error_text(text.c_str());
}

void message_box_f(const char* caption, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = str_vprintf(fmt, args);
  va_end(args);
  platform::ui_port().message_box(caption ? caption : "", text, platform::BOX_OK);
}

void show_progress_v(const char* fmt, va_list args) {
  if (!fmt) {
    if (progress_text_shown) clear_progress_text();
    return;
  }
  const std::string text = str_vprintf(fmt, args);
  if (!progress_note(text.c_str())) output_message(-1, text.c_str(), 0);
}

void show_progress(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  show_progress_v(fmt, args);
  va_end(args);
}

void clear_progress_text() {
  progress_text_shown = false;
  set_status_text(nullptr);
}

void show_working() { show_progress("%s", "Working"); }
void show_done() { show_info_text("Done"); }
void show_aborted() { show_info_text("Aborted"); }
void show_aborted_if_working() {
  if (progress_text_shown) show_aborted();
}
void show_aborted_once() {
  if (status_line_text != "Aborted") show_aborted();
}

void show_count_status(int count, const char* noun, const char* verb) {
  show_info_text(count_found_text(count, noun, verb).c_str());
}

void message_beep(unsigned type) {
  if (interactive()) platform::ui_port().beep(type);
}

void beep_warning() { message_beep(platform::BEEP_EXCLAMATION); }

int ask_yes_no(const char* text, bool default_yes, bool with_cancel) {
  if (!interactive()) {
    show_info_text(text);
    return default_yes ? 1 : 0;
  }
  unsigned flags = (with_cancel ? platform::BOX_YES_NO_CANCEL : platform::BOX_YES_NO) | platform::BOX_ICON_QUESTION;
  if (!default_yes) flags |= platform::BOX_DEFAULT_SECOND;
  switch (app_box(text ? text : "", flags)) {
    case platform::BoxAnswer::yes: return 1;
    case platform::BoxAnswer::cancel: return -1;
    default: return 0;
  }
}

bool ask_ignore(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const bool yes = ask_with_suffix(".\nIgnore?", fmt, args);
  va_end(args);
  return yes;
}

bool ask_continue(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const bool yes = ask_with_suffix(".\nContinue?", fmt, args);
  va_end(args);
  return yes;
}

bool ask_sure(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const bool yes = ask_with_suffix(".\nAre you sure?", fmt, args);
  va_end(args);
  return yes;
}

bool ask_question(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const bool yes = ask_with_suffix("?", fmt, args);
  va_end(args);
  return yes;
}

void set_status_pane_text(const char* text) { platform::ui_port().set_status_pane(0, text ? text : ""); }

void show_status_resource(unsigned string_id) {
  std::string prompt;
  if (string_id != 0) {
    prompt = platform::string_resource(string_id);
    const auto lf = prompt.find('\n');
    if (lf != std::string::npos) prompt.resize(lf);
  }
  set_status_pane_text(prompt.c_str());
}

void begin_operation_state() {
  show_working();
  last_error_number = 0;
  hooks::reset_edit_counters();
  hooks::clear_all_aperture_flags();
  hooks::set_shown_layer_range();
}
