/*
 * Turns text typed into the editing dialogs into numbers that passed their range checks. Plain
 * numbers go through typed_number, and lengths in the display unit go through check_typed_length
 * with a range test and a message builder. A refused text is mostly read once more by
 * parse_double, so that the message can quote a number even where strict reading failed.
 */
#include "edit/edit_dialog_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "edit/arcs_to_chords.h"
#include "utility/dialog_values.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

// The whole text (blanks around it allowed, ',' read as '.') as a finite number; "2x", "" and "inf"
// are refused rather than read as a prefix.
bool typed_number(const std::string& text, double& out) {
  // "2,5" becomes "2.5", while "1,2,3" becomes "1.2.3": strtod stops after 1.2 and the tail check
  // below refuses the rest.
  std::string number;
  for (char c : text) number += c == ',' ? '.' : c;
  const char* start = skip_spaces(number.c_str());
  if (*start == '\0') return false;
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // strtod itself accepts "inf" and "nan", and turns "1e999" into infinity, so a successful parse
  // does not yet mean a usable number.
  if (end == start || !std::isfinite(value)) return false;
  if (*skip_spaces(end) != '\0') return false;
  out = value;
  return true;
}

// The message of a failed length check: the number as typed in the format of the check.
std::string length_message(const std::string& text, void (*builder)(std::string&)) {
  std::string format;
  builder(format);
  return value_error_text(parse_double(text), format.c_str(), nullptr);
}

// Shared body of the coordinate, dimension and chord length checks. The range test runs on the
// 64-bit value before it is narrowed, and the largest limit, 1,000,000,000, fits in 32 bits, so
// the cast loses nothing.
bool check_typed_length(const std::string& text, bool (*valid)(int64_t), void (*builder)(std::string&), int32_t& out,
                        std::string& message) {
  int64_t value = 0;
  if (!typed_length(text, value) || !valid(value)) {
    message = length_message(text, builder);
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

bool check_dcode_range_text(const std::string& text, DC_RANGE& out, std::string& message) {
  DC_RANGE parsed;
  // "All" of a job without D codes parses to no valid D code at all: not a range to take codes from.
  if (!parsed.parse(text.c_str()) || parsed.first > parsed.last || !is_valid_dcode(parsed.first) ||
      !is_valid_dcode(parsed.last)) {
    message = str_printf("%s is not a valid D Code range", text.c_str());
    return false;
  }
  out = parsed;
  return true;
}

bool valid_scale_factor(double factor) { return std::isfinite(factor) && factor > 0; }

bool check_scale_factor_text(const std::string& text, double& out, std::string& message) {
  double value = 0;
  const bool readable = typed_number(text, value);
  if (!readable || !valid_scale_factor(value)) {
    // A readable but refused value such as 0 is quoted as read; only unreadable text takes the
    // parse_double route.
    message =
        value_error_text(readable ? value : parse_double(text), "%g is not a valid scale factor", "larger than 0");
    return false;
  }
  out = value;
  return true;
}

bool check_repeat_count_text(const std::string& text, int32_t& out, std::string& message) {
  double value = 0;
  const bool readable = typed_number(text, value);
  // The limits are tested on the double, because casting one outside the range of int32_t is
  // undefined: 2.5 fails the floor test, 0 the lower limit and 2147483648 the upper one.
  if (!readable || value != std::floor(value) || value < 1 || value > static_cast<double>(MAX_REPEAT_COUNT)) {
    message = value_error_text(readable ? value : parse_double(text), nullptr, "between 1 and 2147483647");
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

bool check_coordinate_text(const std::string& text, int32_t& out, std::string& message) {
  return check_typed_length(text, is_valid_coordinate, coordinate_range_message, out, message);
}

bool check_dimension_text(const std::string& text, int32_t& out, std::string& message) {
  return check_typed_length(text, is_valid_dimension, dimension_message, out, message);
}

bool check_chord_length_text(const std::string& text, int32_t& out, std::string& message) {
  return check_typed_length(text, is_valid_length, length_range_message, out, message);
}

bool check_chord_angle_text(const std::string& text, double& out, std::string& message) {
  double value = 0;
  const bool readable = typed_number(text, value);
  if (!readable || !valid_chord_angle(value)) {
    message = chord_angle_error(readable ? value : parse_double(text));
    return false;
  }
  out = value;
  return true;
}
