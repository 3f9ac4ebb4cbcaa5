#include "utility/numbered_messages.h"

#include "platform/ui_port.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

int last_error_number = 0;
int last_message_code = 0;
int errors_passed_over = 0;
MESSAGE_SCOPE* active_message_scope = nullptr;
DATA_POSITION data_position;

namespace {

RECORDED_ERROR recorded;

const bool registered_record = register_reset_state("recorded error and data position", [] {
  recorded = RECORDED_ERROR();
  data_position = DATA_POSITION();
});

const bool registered_scope = register_process_state(
    "active message scope", [] { return active_message_scope == nullptr; }, [] { active_message_scope = nullptr; });
const bool registered_codes = register_reset_state("last error number and message code", [] {
  last_error_number = 0;
  last_message_code = 0;
  errors_passed_over = 0;
});

bool in_interactive_mode() { return messages_mode >= MESSAGES_INTERACTIVE; }

}  // namespace

MESSAGE_SCOPE::MESSAGE_SCOPE() {
  if (active_message_scope) return;
  active_message_scope = this;
  last_message_code = 0;
  last_error_number = 0;
  errors_passed_over = 0;
  forget_recorded_error();
}

const RECORDED_ERROR* recorded_error() {
  return last_error_number != 0 && recorded.number == last_error_number ? &recorded : nullptr;
}

std::string data_position_text() {
  if (data_position.path.empty()) return {};
  const std::string path = with_shown_folder(data_position.path);
  return data_position.line ? str_printf("File '%s', line %u", path.c_str(), data_position.line)
                            : str_printf("File '%s'", path.c_str());
}

void record_error(int number, std::string text, bool shown) {
  recorded.number = number;
  recorded.text = with_shown_folder(std::move(text));
  recorded.shown = shown;
  recorded.where = data_position_text();
}

void forget_recorded_error() { recorded = RECORDED_ERROR(); }

MESSAGE_SCOPE::~MESSAGE_SCOPE() {
  if (active_message_scope == this) active_message_scope = nullptr;
}

void format_message_text(std::string& out, bool is_error, int number, va_list args) {
  const char* fmt = nullptr;
  if (is_error) {
    if (number >= 0 && number < ERROR_TEXT_COUNT) fmt = error_texts[number];
  } else if (number >= 0 && number < WARNING_TEXT_COUNT) {
    fmt = warning_texts[number];
  }
  out = fmt ? str_vprintf_table(fmt, args) : std::string();
}

std::string format_message_text(bool is_error, int number, ...) {
  va_list args;
  va_start(args, number);
  std::string out;
  format_message_text(out, is_error, number, args);
  va_end(args);
  return out;
}

namespace {

void show_and_record_error(bool as_box, int number, std::string text) {
  if (as_box) show_error_text(text.c_str());
  else show_info_text(text.c_str());
  if (last_error_number <= 0) {
    last_error_number = number;
    record_error(number, std::move(text), true);
  }
}

}  // namespace

void report_error_number(bool as_box, int number, va_list args) {
  if (number == 0) {
    last_error_number = 0;
    return;
  }
  hooks::flush_edit_counts();
  if (number > 0) {
    std::string body;
    format_message_text(body, true, number, args);
    show_and_record_error(as_box, number, str_printf("Error %d:\n", number) + body);
    return;
  }
  if (last_error_number <= 0) last_error_number = number;
}

void show_error_number_with_reason(int number, const std::string& reason) {
  hooks::flush_edit_counts();
  show_and_record_error(true, number,
                        str_printf("Error %d:\n", number) + format_message_text(true, number) + "\n" + reason);
}

std::string error_text_with_typed(int number, const std::string& typed) {
  return number >= 0 && number < ERROR_TEXT_COUNT ? with_text_for_first_conversion(error_texts[number], typed)
                                                  : std::string();
}

void show_error_number_typed(int number, const std::string& typed) {
  hooks::flush_edit_counts();
  show_and_record_error(true, number, str_printf("Error %d:\n", number) + error_text_with_typed(number, typed));
}

void show_error_number(int number, ...) {
  va_list args;
  va_start(args, number);
  report_error_number(true, number, args);
  va_end(args);
}

void show_error_number_status(int number, ...) {
  va_list args;
  va_start(args, number);
  report_error_number(false, number, args);
  va_end(args);
}

namespace {

// The table text of an error question, then extra and the place being read, each on a line of its own.
std::string text_with_place(const char* extra, int number, va_list args) {
  std::string text;
  va_list copy;
  va_copy(copy, args);
  format_message_text(text, true, number, copy);
  va_end(copy);
  if (extra) text += std::string("\n") + extra;
  if (const std::string where = data_position_text(); !where.empty()) text += "\n" + where;
  return text;
}

// As the status line tells an error passed over: "Error N:\n" and text_with_place.
std::string error_text_with_place(const char* extra, int number, va_list args) {
  return with_shown_folder(str_printf("Error %d:\n", number) + text_with_place(extra, number, args));
}

}  // namespace

void file_write_error(const char* path) { show_error_number(25, "write", path); }
void file_read_error(const char* path) { show_error_number(25, "read", path); }
void file_find_error(const char* path) { show_error_number(25, "find", path); }

bool confirm_error_number(const char* extra, int number, ...) {
  if (active_message_scope && number > 0 && number < ERROR_TEXT_COUNT) {
    if (active_message_scope->errors_asked.test(static_cast<size_t>(number))) return true;
    active_message_scope->errors_asked.set(static_cast<size_t>(number));
  }
  va_list args;
  va_start(args, number);
  if (in_interactive_mode()) {
    // The box names the file and line being read, as the status line does where nobody is asked: a
    // folder's import reads many files.
    va_list copy;
    va_copy(copy, args);
    const std::string text = text_with_place(extra, number, copy);
    va_end(copy);
    if (!confirm_warning_text(WARN_YES_NO, text)) {
      report_error_number(false, number, args);
      va_end(args);
      return false;
    }
  } else {
    // The Batch and Background modes answer "go on" without asking, as the user's Yes would: the
    // last error number stays as it was, so the rest of the file is read and kept. The error is
    // still told, with its place, and counted, so that the operation's result can say it.
    show_info_text(error_text_with_place(extra, number, args).c_str());
    ++errors_passed_over;
  }
  va_end(args);
  last_message_code = number;
  return true;
}

bool skip_after_error_number(const char* extra, int number, ...) {
  va_list args;
  va_start(args, number);
  bool ask = in_interactive_mode();
  if (active_message_scope && number > 0 && number < ERROR_TEXT_COUNT) {
    ask = ask && !active_message_scope->errors_asked.test(static_cast<size_t>(number));
    active_message_scope->errors_asked.set(static_cast<size_t>(number));
  }
  hooks::flush_edit_counts();
  if (ask && !confirm_warning_text(WARN_YES_NO, text_with_place(extra, number, args))) {
    report_error_number(false, number, args);
    va_end(args);
    return false;
  }
  if (!ask) show_info_text(error_text_with_place(extra, number, args).c_str());
  va_end(args);
  last_message_code = number;
  return true;
}

bool warning_number(int number, int mode, ...) {
  last_message_code = 10000 + number;
  const bool remembered = mode < WARN_ASK_ALWAYS && active_message_scope && number > 0 && number < WARNING_TEXT_COUNT;
  if (remembered) {
    if (active_message_scope->warnings_asked.test(static_cast<size_t>(number)))
      return active_message_scope->warnings_accepted.test(static_cast<size_t>(number));
    active_message_scope->warnings_asked.set(static_cast<size_t>(number));
  }
  va_list args;
  va_start(args, mode);
  std::string text;
  format_message_text(text, false, number, args);
  va_end(args);
  if (!confirm_warning_text(mode, std::move(text))) return false;
  if (active_message_scope && number > 0 && number < WARNING_TEXT_COUNT)
    active_message_scope->warnings_accepted.set(static_cast<size_t>(number));
  return true;
}

bool confirm_warning_text(int mode, std::string text) {
  if (!in_interactive_mode()) {
    show_info_text(("WARNING: " + text).c_str());
    return mode != WARN_DEFAULT_NO;
  }
  text = "---WARNING---\n" + text;
  auto& ui = platform::ui_port();
  if (mode == WARN_INFO) {
    text += '.';
    ui.message_box(ui.application_title(), text, platform::BOX_OK | platform::BOX_ICON_EXCLAMATION);
    return true;
  }
  if (text.empty() || text.back() != '?') text += ".\nContinue?";
  unsigned flags = platform::BOX_YES_NO | platform::BOX_ICON_EXCLAMATION;
  if (mode != WARN_YES_NO && mode != WARN_ASK_ALWAYS) flags |= platform::BOX_DEFAULT_SECOND;
  return ui.message_box(ui.application_title(), text, flags) == platform::BoxAnswer::yes;
}

bool confirm_warning(int mode, bool format_it, const char* fmt, ...) {
  std::string text;
  if (format_it) {
    va_list args;
    va_start(args, fmt);
    text = str_vprintf(fmt, args);
    va_end(args);
  } else if (fmt) {
    text = fmt;
  }
  return confirm_warning_text(mode, std::move(text));
}
