/*
 * Checks values typed into dialogs and builds the messages for refused ones. The range messages
 * put the limits in first, while "%%" leaves one conversion standing; value_error_text later fills
 * it with a number, or typed_text_error_text with the text as typed. Length limits are held in
 * database units and divided by display_factor, so they read in the unit shown to the user.
 */
#include "utility/dialog_values.h"

#include <cmath>
#include <cstdarg>

#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

// A message format of the program's own table filled with the value.
std::string format_value(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = str_vprintf_table(format, args);
  va_end(args);
  return out;
}

}  // namespace

bool typed_length(const std::string& text, int64_t& out) {
  int value = 0;
  // On failure out keeps its former value.
  if (!parse_length_checked(text, value)) return false;
  out = value;
  return true;
}

bool is_valid_coordinate(int64_t v) { return v >= -COORDINATE_LIMIT && v <= COORDINATE_LIMIT; }
bool is_valid_length(int64_t v) { return v >= 1 && v <= COORDINATE_LIMIT; }
bool is_valid_dimension(int64_t v) { return v >= 0 && v <= COORDINATE_LIMIT; }
bool is_valid_dcode(int64_t d) { return d >= MIN_DCODE && d <= MAX_DCODE; }

void coordinate_range_message(std::string& out) {
  const double limit = static_cast<double>(COORDINATE_LIMIT) / display_factor;
  out = str_printf("%%.10g is not a valid coordinate.\nEnter a value between %g and %g", -limit, limit);
}

void length_range_message(std::string& out) {
  const double limit = static_cast<double>(COORDINATE_LIMIT) / display_factor;
  out = str_printf("%%.10g is not a valid length.\nEnter a value larger than 0 and smaller or equal to %g", limit);
}

void dimension_message(std::string& out) {
  const double limit = static_cast<double>(COORDINATE_LIMIT) / display_factor;
  out = str_printf("%%.10g is not a valid dimension.\nEnter a value between 0 and %g", limit);
}

void dcode_range_message(std::string& out) {
  // Leaves "%g is not a valid D Code" with the limits 4 and 9999 already in place, ready for the
  // value.
  out = str_printf("%%g is not a valid D Code\nEnter a value between %d and %d", MIN_DCODE, MAX_DCODE);
}

std::string value_error_text(double value, const char* format, const char* hint) {
  // The value travels as a double through a variadic call, so format must hold a single
  // floating-point conversion such as %g.
  std::string text = format ? format_value(format, value) : str_printf("%.10g is not a valid value", value);
  if (hint) text += std::string(".\nEnter a value ") + hint;
  return text;
}

std::string typed_text_error_text(const std::string& typed, const char* format) {
  return with_text_for_first_conversion(format ? format : "%g is not a valid value", typed);
}

const char* layer_entry_error(const std::string& text, int& layer) {
  std::string number;
  // Blanks inside the number go too, so "1 2" is read as layer 12.
  for (char c : text)
    if (c != ' ' && c != '\t') number += c;
  size_t i = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
  const size_t first_digit = i;
  int64_t value = 0;
  // The value stops growing once past 1000, so a long entry cannot overflow, but i still runs over
  // every digit: "99999999" stops at 9999 and is reported as out of range, not as several layers.
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
    if (value <= 1000) value = value * 10 + (number[i] - '0');  // past 255 only "too large" matters
  // Tested before the leftover check, so "", "-" and "abc" ask for a number, while "3,5" stops at
  // the comma and gets the one-layer message.
  if (i == first_digit) return "You need to type a layer number";
  if (i != number.size()) return ": You can pick one layer only. Enter a layer number";
  if (negative) value = -value;
  if (value < 1 || value > 255) return " is not a valid layer number";
  layer = static_cast<int>(value);
  return nullptr;
}
