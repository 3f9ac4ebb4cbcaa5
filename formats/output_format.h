#pragma once
// The number formatting of every writer of coordinates (Gerber, DPF, the shape writer and the NC
// writer): database coordinates become the integer or decimal digits of the output format, with
// leading, trailing or no zero suppression, absolute or incremental, in inches or millimetres, from
// an origin. The record also keeps the last point written (incremental output and omitted unchanged
// coordinates) and the last G code (G codes are modal).
//
// The Gerber, DPF and shape writers share the global output_format; the NC writer keeps its own
// record. Texts are made in the "C" conventions whatever the user's locale.

#include <cstdint>
#include <string>

// The three bytes of a number format as the settings keep them.
struct NUMBER_FORMAT {
  uint8_t flags = 0;  // OUTPUT_* flags below
  uint8_t integer_digits = 2;
  uint8_t decimal_digits = 4;
};

enum : uint8_t {
  OUTPUT_LEADING_ZEROS = 0x01,  // leading zeros suppressed (clear: trailing zeros suppressed)
  OUTPUT_ABSOLUTE = 0x02,       // absolute coordinates (clear: incremental)
  OUTPUT_METRIC = 0x04,         // millimetres (clear: inches)
  OUTPUT_G75 = 0x08,            // multi-quadrant arcs (clear: G74, arcs split per quadrant)
};

// The option bits of the NC output format that the number formatting reads.
enum : uint8_t {
  NC_BOTH_COORDINATES = 0x02,  // X and Y in every coordinate block
  NC_ALL_DIGITS = 0x04,        // no zero suppression
  NC_DECIMAL_POINT = 0x08,     // decimal numbers with a point
};

enum : int {
  OUTPUT_MODE_LEADING = 0,   // leading zeros suppressed
  OUTPUT_MODE_TRAILING = 1,  // zero-padded to all digits, then trailing zeros cut
  OUTPUT_MODE_ALL = 2,       // zero-padded to all digits
  OUTPUT_MODE_DECIMAL = 3,   // decimal text with a point
};

// A point in database units; x = OUTPUT_OVERFLOW marks a point that left the 32-bit range.
struct OUTPUT_POINT {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const OUTPUT_POINT&) const = default;
};

// A point or difference in output counts.
struct COUNT_POINT {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const COUNT_POINT&) const = default;
};

constexpr int32_t OUTPUT_OVERFLOW = 0x7FFFFFFF;

struct OUTPUT_FORMAT {
  int32_t mode = OUTPUT_MODE_LEADING;
  int32_t last_g = -1;  // last G code written; -1 none
  uint8_t flags = 0;    // byte 0 of the number format
  uint8_t integer_digits = 0;
  uint8_t decimal_digits = 0;
  double scale = 1.0;        // output counts per database unit
  double divisor = 1.0;      // decimal mode: counts per output unit
  int32_t total_digits = 0;  // integer_digits + decimal_digits
  uint8_t metric = 0;
  uint8_t both_coordinates = 0;       // write X and Y in every coordinate block (NC)
  bool g_two_digits = false;          // G codes as "%02d" rather than "%d"
  OUTPUT_POINT origin;                // subtracted from every coordinate (set by the export command)
  OUTPUT_POINT cursor;                // the cursor location the export command stores (NC zero set)
  int32_t d_state = 0;                // what the last Gerber coordinate block ended with
  COUNT_POINT last;                   // last point written
  COUNT_POINT delta;                  // the new point minus last
  int32_t pending_compensation = -1;  // cutter compensation G code still to write; -1 none
  double last_size = -1.0;            // feed rate written last by the rout output; -1 none

  bool operator==(const OUTPUT_FORMAT&) const = default;

  // Sets the record up for the three bytes: unit factor, scale, mode, modal state, displacement, and
  // installs the current point transform (origin subtracted, times the scale) for this record's
  // origin; callers hold an XFORM_SCOPE around the writing.
  void set_number_format(const NUMBER_FORMAT& format);
  // set_number_format, then the NC option bits: both coordinates, and decimal mode (point) or no
  // suppression (all digits).
  void set_nc_number_format(uint8_t nc_options, const NUMBER_FORMAT& format);
  void reset_modal();
  // The global unit factor from this record's metric flag.
  void set_unit_factor() const;

  // "%d.%d, %s zeros suppressed, %s, %s" for messages.
  std::string description() const;
  // The letter and the digits of a value already in output counts. When the digits do not fit,
  // shows error 195 (the value in the display unit and the format) and throws the QTR_EXCEPTION
  // that carries it.
  std::string format_value(char letter, int64_t counts) const;
  // format_value appended to out (the writers' reused block buffer).
  void append_value(std::string& out, char letter, int64_t counts) const;
  // format_value of the database value times the scale, rounded half to even.
  std::string format_coordinate(char letter, int32_t value) const;
  // X and Y, both always written.
  std::string format_output_xy(int32_t x, int32_t y) const;
  // The Gerber coordinate pair of a point in output counts: last := the point; each axis whose delta
  // is not 0 (or every axis when forced) as its absolute value or its delta.
  std::string format_point_pair(int64_t x, int64_t y, bool force);
  void append_point_pair(std::string& out, int64_t x, int64_t y, bool force);
  std::string format_point_changed(int64_t x, int64_t y) { return format_point_pair(x, y, both_coordinates); }
  std::string format_point_both(int64_t x, int64_t y) { return format_point_pair(x, y, true); }
  // Empty when code equals last_g; else last_g := code and "G" with the code.
  std::string g_code_text(int code);
  // g_code_text appended to out; false when nothing was appended.
  bool append_g_code(std::string& out, int code);

  // The database point through the current point transform, rounded half to even; x becomes
  // OUTPUT_OVERFLOW when a result's magnitude is not below 2147483647.
  OUTPUT_POINT transform(int64_t x, int64_t y) const;
  // (x + dx, y + dy) through transform.
  OUTPUT_POINT to_output_point(int32_t dx, int32_t dy, int32_t x, int32_t y) const;
  // (x, y) plus the step-and-repeat displacement through transform; delta := result - last.
  OUTPUT_POINT to_output_point_with_delta(int32_t x, int32_t y);
};

// The record of the Gerber, DPF and shape writers.
extern OUTPUT_FORMAT output_format;
// Output inches or millimetres per job unit (so a database value v is v * F / 1,000,000).
extern double output_unit_factor;
// The step-and-repeat displacement added to points by writers that expand repeated blocks.
extern OUTPUT_POINT sr_displacement;

// The job-to-output unit factor without the metric factor 10: 1.0 when both are in the same system,
// 2.54 from an inch job to metric output, 1 / 2.54 from a metric job to inch output.
double job_to_output_factor(bool metric_output);

// A double as text with decimals, trailing zeros cut, one '0' kept after a bare point: 2.0, 0.0, 1.5.
// Without trim_zeros every decimal stays ("%.*f": 2.000000).
std::string decimal_text(double value, int decimals, bool trim_zeros = true);
// x to the power n by binary exponentiation; a negative n gives 1 / x^|n|.
double int_power(double x, int n);
