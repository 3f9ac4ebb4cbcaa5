#pragma once
// The checks of values typed into dialogs, with the system's messages. The dialogs' data exchange
// (utility/qt) shows the messages and keeps the dialog open; the checks themselves need no window.
//
// A message format of the table below is built in two steps: first with the limits, shown in the
// unit the user types in, which leaves one "%.10g" (or "%g") for the value; then with the value.

#include <cstdint>
#include <string>

constexpr int64_t COORDINATE_LIMIT = 1000000000;  // database units either side of 0
constexpr int MIN_DCODE = 4;
constexpr int MAX_DCODE = 9999;

// A length typed in the display unit (a number with ',' or '.' and an optional unit word), in
// database units; false for any other text, so that "10x" is refused rather than read as 10.
bool typed_length(const std::string& text, int64_t& out);

bool is_valid_coordinate(int64_t v);  // -1,000,000,000 .. 1,000,000,000
bool is_valid_length(int64_t v);      // 1 .. 1,000,000,000
bool is_valid_dimension(int64_t v);   // 0 .. 1,000,000,000
bool is_valid_dcode(int64_t d);       // 4 .. 9999

// The message formats of the four checks, limits filled in (display units for lengths).
void coordinate_range_message(std::string& out);
void length_range_message(std::string& out);
void dimension_message(std::string& out);
void dcode_range_message(std::string& out);

// The text of a failed value: the format filled with the value, or "%.10g is not a valid value"
// without a format; with a hint, ".\nEnter a value " and the hint follow.
std::string value_error_text(double value, const char* format, const char* hint);
// The same message for a text that does not read as a number: the text as typed stands where the
// value would ("10x is not a valid coordinate ..."), never a number read from its first digits.
std::string typed_text_error_text(const std::string& typed, const char* format);

// The layer typed into a layer combo box (blanks removed): null and the layer for a whole number
// 1..255; otherwise the message that follows the typed text and a blank.
const char* layer_entry_error(const std::string& text, int& layer);
