#include "utility/dialog_values.h"

#include <charconv>
#include <cmath>
#include <cstdarg>

#include "utility/process_state.h"
#include "utility/str_printf.h"

namespace {

constexpr double NEW_JOB_FACTOR = 1000000.0;

double plain_typed_value(const std::string& text) {
  std::string number;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    number += c == ',' ? '.' : c;
  }
  if (!number.empty() && number[0] == '+') number.erase(0, 1);
  double value = 0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

double plain_display_factor() { return NEW_JOB_FACTOR; }

int64_t plain_database_units(const std::string& text) {
  const double v = std::nearbyint(plain_typed_value(text) * length_text.display_factor());
  if (!(std::fabs(v) < 9e18)) return v < 0 ? INT64_MIN : INT64_MAX;
  return static_cast<int64_t>(v);
}

void plain_format(std::string& out, int value) {
  out = str_printf("%.6f", value / length_text.display_factor());
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
}

// A message format of the program's own table filled with the value.
std::string format_value(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = str_vprintf_table(format, args);
  va_end(args);
  return out;
}

}  // namespace

const LENGTH_TEXT plain_length_text = {plain_typed_value, plain_database_units, plain_format, plain_display_factor};
LENGTH_TEXT length_text = plain_length_text;

namespace {
const bool registered = register_process_state(
    "dialog length text",
    [] {
      return length_text.typed_value == plain_length_text.typed_value &&
             length_text.database_units == plain_length_text.database_units &&
             length_text.format == plain_length_text.format &&
             length_text.display_factor == plain_length_text.display_factor;
    },
    [] { length_text = plain_length_text; });
}  // namespace

bool is_valid_coordinate(int64_t v) { return v >= -COORDINATE_LIMIT && v <= COORDINATE_LIMIT; }
bool is_valid_length(int64_t v) { return v >= 1 && v <= COORDINATE_LIMIT; }
bool is_valid_dimension(int64_t v) { return v >= 0 && v <= COORDINATE_LIMIT; }
bool is_valid_dcode(int64_t d) { return d >= MIN_DCODE && d <= MAX_DCODE; }

void coordinate_range_message(std::string& out) {
  const double limit = static_cast<double>(COORDINATE_LIMIT) / length_text.display_factor();
  out = str_printf("%%.10g is not a valid coordinate.\nEnter a value between %g and %g", -limit, limit);
}

void length_range_message(std::string& out) {
  const double limit = static_cast<double>(COORDINATE_LIMIT) / length_text.display_factor();
  out = str_printf("%%.10g is not a valid length.\nEnter a value larger than 0 and smaller or equal to %g", limit);
}

void dimension_message(std::string& out) {
  const double limit = static_cast<double>(COORDINATE_LIMIT) / length_text.display_factor();
  out = str_printf("%%.10g is not a valid dimension.\nEnter a value between 0 and %g", limit);
}

void dcode_range_message(std::string& out) {
  out = str_printf("%%g is not a valid D Code\nEnter a value between %d and %d", MIN_DCODE, MAX_DCODE);
}

std::string value_error_text(double value, const char* format, const char* hint) {
  std::string text = format ? format_value(format, value) : str_printf("%.10g is not a valid value", value);
  if (hint) text += std::string(".\nEnter a value ") + hint;
  return text;
}

const char* layer_entry_error(const std::string& text, int& layer) {
  std::string number;
  for (char c : text)
    if (c != ' ' && c != '\t') number += c;
  size_t i = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
  const size_t first_digit = i;
  int64_t value = 0;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
    if (value <= 1000) value = value * 10 + (number[i] - '0');  // past 255 only "too large" matters
  if (i == first_digit) return "You need to type a layer number";
  if (i != number.size()) return ": You can pick one layer only. Enter a layer number";
  if (negative) value = -value;
  if (value < 1 || value > 255) return " is not a valid layer number";
  layer = static_cast<int>(value);
  return nullptr;
}
