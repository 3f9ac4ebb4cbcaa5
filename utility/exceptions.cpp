/*
 * Raises errors as exceptions and turns caught ones into messages. An empty text means there is
 * nothing left to show: the numbered constructor reports at once and leaves it empty, and
 * report_exception then returns without showing anything.
 */
#include "utility/exceptions.h"

#include <cstdarg>

#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "version.h"

QTR_EXCEPTION::QTR_EXCEPTION(int number, ...) {
  va_list args;
  va_start(args, number);
  report_error_number(true, number, args);
  va_end(args);
}

int abort_operation(int code) {
  if (code != 0) throw OPERATION_ABORT{code};
  return 0;
}

void throw_error(const char* fmt, ...) {
  QTR_EXCEPTION e;
  // A null fmt still throws, but with an empty text, so report_exception stays silent.
  if (fmt) {
    va_list args;
    va_start(args, fmt);
    e.text = str_vprintf(fmt, args);
    va_end(args);
  }
  throw e;
}

void throw_system_error(const char* fmt, ...) {
  std::string text = "System error.\n";
  if (fmt) {
    va_list args;
    va_start(args, fmt);
    text += str_vprintf(fmt, args);
    va_end(args);
    text += '\n';
  }
  text += "Please report to Quenterra technical support:\n";
  text += LUMORA_SUPPORT_ADDRESS;
  throw QTR_EXCEPTION(std::move(text));
}

void report_exception(const QTR_EXCEPTION& e) {
  if (e.text.empty()) return;
  if (e.number != 0) show_error_number(e.number, e.text.c_str());
  else show_error_text(e.text.c_str());
}

void exception_text(std::string& out, const std::exception& e) {
  constexpr size_t buffer_size = 200;
  out = e.what();
  // Keeps at most 199 characters, leaving one of the 200 for a terminator.
  if (out.size() > buffer_size - 1) out.resize(buffer_size - 1);
}
