/*
 * Turns database points into output counts, and counts into the text of coordinate words. Setting
 * a number format on a record derives its scale and zero mode, then installs a point transform
 * with its origin and scale. A writer then maps a point, which also yields its difference from the
 * last one, and appends the pair, which makes that point the last. The unit factor, the
 * displacement and the installed transform are shared by all records, so the record set up last
 * governs them. Digits that exceed the format end in an exception instead of shortened output.
 */
#include "formats/output_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "geometry/transform.h"
#include "model/units.h"
#include "utility/exceptions.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

OUTPUT_FORMAT output_format;
double output_unit_factor = 1.0;
OUTPUT_POINT sr_displacement;

namespace {

// Every export leaves the record, the unit factor and the displacement set, by design.
const bool registered = register_reset_state("output number format", [] {
  output_format = OUTPUT_FORMAT();
  output_unit_factor = 1.0;
  sr_displacement = OUTPUT_POINT();
});

constexpr double powers_of_ten[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The table holds these powers exactly; int_power serves exponents outside 0 to 9, which large
// decimal counts can reach.
double power_of_ten(int n) { return n >= 0 && n <= 9 ? powers_of_ten[n] : int_power(10.0, n); }

// Rounds half to even into 64 bits; false for a value that leaves the range.
bool round_to_count(double value, int64_t& out) {
  const double r = std::nearbyint(value);
  // The bound lies just under 2^63, so the cast below is defined. The negated comparison also
  // turns away NaN.
  if (!(std::fabs(r) < 9.2e18)) return false;
  out = static_cast<int64_t>(r);
  return true;
}

// The point transforms of the number format: database points minus the origin, times the scale.
// They read the origin and scale of the record that installed them, copied at installation.
OUTPUT_POINT transform_origin;
double transform_factor = 1.0;

void transform_offset(dPOINT* p) {
  p->x -= transform_origin.x;
  p->y -= transform_origin.y;
}
void transform_scale(dPOINT* p) {
  p->x *= transform_factor;
  p->y *= transform_factor;
}
// The offset comes first because the origin is in database units, not in output counts.
void transform_offset_scale(dPOINT* p) {
  transform_offset(p);
  transform_scale(p);
}

}  // namespace

double int_power(double x, int n) {
  const bool invert = n < 0;
  // The negation is done in 64 bits, so even the lowest int has a valid magnitude. For 10 to the
  // power 3 the loop takes 10, squares x to 100, then multiplies to 1000.
  uint64_t e = invert ? 0 - static_cast<uint64_t>(static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
  double result = 1.0;
  while (e) {
    if (e & 1) result *= x;
    x *= x;
    e >>= 1;
  }
  return invert ? 1.0 / result : result;
}

double job_to_output_factor(bool metric_output) {
  if (metric_output == job_metric) return 1.0;
  return job_metric ? 0.39370078740157477 : 2.54;
}

std::string decimal_text(double value, int decimals, bool trim_zeros) {
  if (decimals < 0) decimals = 0;
  if (decimals > 300) decimals = 300;
  if (!std::isfinite(value)) value = 0.0;
  // to_chars writes the same digits as "%.*f" and never a locale's decimal comma.
  char buffer[1100];
  // The longest finite double has 309 integer digits; with a sign, a point and the 300 decimals
  // allowed above, it still fits the buffer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
  if (text.empty()) text = "0";
  const size_t point = text.find('.');
  // Text without a point is left alone, or 100 with no decimals would become 1. With trimming,
  // 1.5000 becomes 1.5 and 2.0000 becomes 2.0.
  if (point != std::string::npos && trim_zeros) {
    size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0') --end;
    if (end == point + 1) ++end;  // keep one '0' after a bare point
    text.resize(end);
  }
  // A value that rounds to zero is never written as "-0.0".
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

// ---- OUTPUT_FORMAT ------------------------------------------------------------------------------

void OUTPUT_FORMAT::set_number_format(const NUMBER_FORMAT& format) {
  flags = format.flags;
  integer_digits = format.integer_digits;
  decimal_digits = format.decimal_digits;
  metric = (flags & OUTPUT_METRIC) ? 1 : 0;
  set_unit_factor();
  // An inch job written in inches with 4 decimals gets 1 / 100, so 1,000,000 database units become
  // 10000 counts. A metric job written in millimetres with 5 decimals gets 10 / 10, exactly 1.0,
  // which the test below relies on to skip scaling.
  scale = decimal_digits <= 6 ? output_unit_factor / power_of_ten(6 - decimal_digits)
                              : output_unit_factor * power_of_ten(decimal_digits - 6);
  // The transform works on this copy, so the origin must be set before this call; changing it
  // later does not move the points until the format is set again.
  transform_origin = origin;
  transform_factor = scale;
  const bool at_zero = origin.x == 0 && origin.y == 0;
  if (scale == 1.0) set_point_transform(at_zero ? xform::identity : transform_offset);
  else set_point_transform(at_zero ? transform_scale : transform_offset_scale);
  total_digits = integer_digits + decimal_digits;
  mode = (flags & OUTPUT_LEADING_ZEROS) ? OUTPUT_MODE_LEADING : OUTPUT_MODE_TRAILING;
  d_state = 0;
  sr_displacement = OUTPUT_POINT();
  reset_modal();
}

void OUTPUT_FORMAT::set_nc_number_format(uint8_t nc_options, const NUMBER_FORMAT& format) {
  set_number_format(format);
  both_coordinates = (nc_options & NC_BOTH_COORDINATES) ? 1 : 0;
  // The decimal point wins when both option bits are set. With neither, the suppression chosen by
  // the format flags stays.
  if (nc_options & NC_DECIMAL_POINT) {
    mode = OUTPUT_MODE_DECIMAL;
    divisor = power_of_ten(decimal_digits);
  } else if (nc_options & NC_ALL_DIGITS) {
    mode = OUTPUT_MODE_ALL;
  }
}

void OUTPUT_FORMAT::reset_modal() {
  // No real G code equals -1, so the next one is written even if it repeats the code before the
  // reset.
  last_g = -1;
  pending_compensation = -1;
  last_size = -1.0;
}

void OUTPUT_FORMAT::set_unit_factor() const {
  output_unit_factor = job_to_output_factor(metric != 0) * (metric ? 10.0 : 1.0);
}

std::string OUTPUT_FORMAT::description() const {
  return str_printf("%d.%d, %s zeros suppressed, %s, %s", integer_digits, decimal_digits,
                    (flags & OUTPUT_LEADING_ZEROS) ? "Leading" : "Trailing",
                    (flags & OUTPUT_ABSOLUTE) ? "Absolute" : "Incremental",
                    (flags & OUTPUT_METRIC) ? "Metric" : "English");
}

namespace {

// A value the format cannot hold is refused as the writers refuse a point the transform cannot hold
// (error 195), with the value on its axis in the display unit: a job coordinate when the output is
// absolute, else the step.
[[noreturn]] void refuse_value(const OUTPUT_FORMAT& f, char letter, double counts) {
  // Undoes the scaling: 15000 counts at scale 0.01 are 1,500,000 database units, and adding an
  // origin of 500,000 gives back the job coordinate 2,000,000.
  double value = counts / f.scale;
  if (f.flags & OUTPUT_ABSOLUTE) {
    if (letter == 'X') value += f.origin.x;
    else if (letter == 'Y') value += f.origin.y;
  }
  const std::string at = str_printf("%c=%s", letter, decimal_text(value / display_factor, display_decimals).c_str());
  throw QTR_EXCEPTION(195, at.c_str(), display_unit_name(), f.description().c_str());
}

}  // namespace

std::string OUTPUT_FORMAT::format_value(char letter, int64_t counts) const {
  std::string text;
  append_value(text, letter, counts);
  return text;
}

void OUTPUT_FORMAT::append_value(std::string& out, char letter, int64_t counts) const {
  // Decimal mode has no digit limit: total_digits is not checked here. With 4 decimals, 15000
  // counts become 1.5.
  if (mode == OUTPUT_MODE_DECIMAL) {
    out += letter;
    out += decimal_text(static_cast<double>(counts) / divisor, decimal_digits);
    return;
  }
  const int min_digits = mode == OUTPUT_MODE_LEADING ? 1 : total_digits;
  char number[24];
  // Negating as unsigned also holds for the lowest int64_t, whose magnitude no int64_t can
  // represent.
  const uint64_t magnitude = counts < 0 ? 0 - static_cast<uint64_t>(counts) : static_cast<uint64_t>(counts);
  const char* number_end = std::to_chars(number, number + sizeof number, magnitude).ptr;
  // printf's "%.0d" writes no digit for 0.
  if (min_digits == 0 && magnitude == 0) number_end = number;
  const int number_length = static_cast<int>(number_end - number);
  // Checked before anything is appended, so a refused value leaves no partial word in the buffer.
  // The sign does not count as a digit.
  if (std::max(number_length, min_digits) > total_digits) refuse_value(*this, letter, static_cast<double>(counts));
  out += letter;
  const size_t digits_start = out.size();
  if (counts < 0) out += '-';
  if (number_length < min_digits) out.append(static_cast<size_t>(min_digits - number_length), '0');
  out.append(number, static_cast<size_t>(number_length));
  // In a 2.4 format 15000 is padded to 015000 and cut to 015; the leading zero must stay because a
  // reader places the digits from the left. Zero keeps a single 0.
  if (mode == OUTPUT_MODE_TRAILING)
    while (out.size() > digits_start + 1 && out.back() == '0') out.pop_back();
}

std::string OUTPUT_FORMAT::format_coordinate(char letter, int32_t value) const {
  int64_t counts = 0;
  // Only the scale is applied here; unlike transform, this does not subtract the origin.
  if (!round_to_count(static_cast<double>(value) * scale, counts))
    refuse_value(*this, letter, static_cast<double>(value) * scale);
  return format_value(letter, counts);
}

std::string OUTPUT_FORMAT::format_output_xy(int32_t x, int32_t y) const {
  return format_coordinate('X', x) + format_coordinate('Y', y);
}

std::string OUTPUT_FORMAT::format_point_pair(int64_t x, int64_t y, bool force) {
  std::string text;
  append_point_pair(text, x, y, force);
  return text;
}

void OUTPUT_FORMAT::append_point_pair(std::string& out, int64_t x, int64_t y, bool force) {
  last = COUNT_POINT{x, y};
  const bool absolute = (flags & OUTPUT_ABSOLUTE) != 0;
  // delta must already belong to this point, as to_output_point_with_delta leaves it; it is not
  // computed from x and y here. An incremental pair that is forced writes a 0 step for an
  // unchanged axis.
  if (delta.x != 0 || force) append_value(out, 'X', absolute ? x : delta.x);
  if (delta.y != 0 || force) append_value(out, 'Y', absolute ? y : delta.y);
}

std::string OUTPUT_FORMAT::g_code_text(int code) {
  std::string text;
  append_g_code(text, code);
  return text;
}

bool OUTPUT_FORMAT::append_g_code(std::string& out, int code) {
  // Passing -1 right after a reset writes nothing, since it matches the empty state.
  if (code == last_g) return false;
  last_g = code;
  out += 'G';
  if (g_two_digits && code >= 0 && code < 10) out += '0';
  char number[16];
  out.append(number, std::to_chars(number, number + sizeof number, code).ptr);
  return true;
}

OUTPUT_POINT OUTPUT_FORMAT::transform(int64_t x, int64_t y) const {
  // Through the current point transform, which set_number_format installed for this record.
  dPOINT d{static_cast<double>(x), static_cast<double>(y)};
  current_point_transform()(&d);
  const double rx = std::nearbyint(d.x), ry = std::nearbyint(d.y);
  constexpr double limit = 2147483647.0;
  // The limit itself is refused, so a valid x can never equal the OUTPUT_OVERFLOW marker. NaN
  // fails the negated tests too.
  if (!(std::fabs(rx) < limit) || !(std::fabs(ry) < limit)) return OUTPUT_POINT{OUTPUT_OVERFLOW, 0};
  return OUTPUT_POINT{static_cast<int32_t>(rx), static_cast<int32_t>(ry)};
}

OUTPUT_POINT OUTPUT_FORMAT::to_output_point(int32_t dx, int32_t dy, int32_t x, int32_t y) const {
  return transform(static_cast<int64_t>(x) + dx, static_cast<int64_t>(y) + dy);
}

OUTPUT_POINT OUTPUT_FORMAT::to_output_point_with_delta(int32_t x, int32_t y) {
  const OUTPUT_POINT p = to_output_point(sr_displacement.x, sr_displacement.y, x, y);
  // Subtracting rounded points keeps incremental output from drifting: at scale 0.01, x values 140
  // and 280 round to 1 and 3, giving steps 1 and 2, where rounding each step of 140 would end at
  // 2. After an overflow delta has no meaning, so the caller must test the returned x first.
  delta = COUNT_POINT{p.x - last.x, p.y - last.y};
  return p;
}
