#pragma once
// The checks of the values typed into the editing dialogs (swell, scale, step and repeat, arcs to
// chords), shared with the command line so that both refuse the same input with the same text. Each
// check leaves its output untouched and fills the message when it refuses.

#include <cstdint>
#include <string>

#include "model/dcode_table.h"

// A D-code range for new D codes ("200-250", "210" or an abbreviation of "All"); refused with
// "<text> is not a valid D Code range" unless both ends are D codes and first <= last.
bool check_dcode_range_text(const std::string& text, DC_RANGE& out, std::string& message);

// A scale factor: a number greater than 0; refused with "%g is not a valid scale factor" and the hint.
bool valid_scale_factor(double factor);
bool check_scale_factor_text(const std::string& text, double& out, std::string& message);

// A count of images in one direction: a whole number 1 .. 0x7FFFFFFF.
constexpr int64_t MAX_REPEAT_COUNT = 0x7FFFFFFF;
bool check_repeat_count_text(const std::string& text, int32_t& out, std::string& message);

// A coordinate typed in the display unit, within +-1,000,000,000 database units.
bool check_coordinate_text(const std::string& text, int32_t& out, std::string& message);
// A dimension typed in the display unit, 0 .. 1,000,000,000 database units.
bool check_dimension_text(const std::string& text, int32_t& out, std::string& message);
// A chord length typed in the display unit, 1 .. 1,000,000,000 database units.
bool check_chord_length_text(const std::string& text, int32_t& out, std::string& message);
// A chord angle in degrees, 0 < angle <= 90.
bool check_chord_angle_text(const std::string& text, double& out, std::string& message);

// The values of the step-and-repeat dialog: the counts and the distances (steps or gaps, database
// units), the radio index (0 steps, 1 gaps between image edges, 2 gaps between centre lines) and
// the blocks check box (New only).
struct STEP_REPEAT_VALUES {
  int32_t nx = 2;
  int32_t ny = 2;
  int32_t step_x = 1000000;
  int32_t step_y = 1000000;
  int radio_index = 0;
  bool blocks = false;
};
