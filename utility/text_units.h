#pragma once
// Numbers to text and back, unit words and suffixes, lengths and points in the job's display unit,
// count phrases, keyword lookup by abbreviation, rounding to a step, flag packing and the NC
// number-format header. Numbers are read and written in the "C" conventions whatever the user's locale.

#include <cmath>
#include <cstdint>
#include <string>

// ---- The job's unit system and display settings ------------------------------------------------
// The job model keeps these current (Setup > Units, job load); the values here are a new job's.

enum : int { UNIT_INCH = 0, UNIT_MIL = 1, UNIT_CM = 2, UNIT_MM = 3 };

extern bool job_metric;        // false: 1,000,000 database units per inch; true: 100,000 per mm
extern int8_t display_unit;    // UNIT_INCH .. UNIT_MM
extern double display_factor;  // database units per display unit
extern int display_decimals;   // decimals shown for lengths

// Database units per one unit in the job's system; 0 for an index outside 0..3.
double db_units_per(int unit);

// Indexed by unit: the names ("inch", ...) and the words ("inches", ...) that abbreviations match.
extern const char* const display_unit_names[4];
extern const char* const unit_words[5];  // null-terminated

// ---- Numbers to text ------------------------------------------------------------------------------

std::string itoa(int value);                        // "%d"
std::string ftoa(double value);                     // "%.10g"
std::string ftoa_prec(double value, int decimals);  // "%.*f"
// "%.*f" without trailing zeros and without a trailing point; a value that rounds to zero is "0",
// never "-0". decimals is at least 1.
std::string ftoa_trim(double value, int decimals);
// "%.*f" without trailing zeros; a trailing point stays ("12."). No "-0" either.
std::string FormatTrimmedDouble(double value, int decimals);
// printf into one shared buffer, valid until the next call.
const char* format_temp(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string file_size_text(uint32_t size);
std::string count_word(int count, bool capital);
// "3 traces", "One element", "no layers"; the noun takes no "s" for a count of 1, when it is empty
// or when it ends in "ed". A null noun is "element".
std::string count_noun_text(int count, const char* noun, bool capital);
// count_noun_text capitalised, a blank and the verb ("found" when null): "3 traces changed".
std::string count_found_text(int count, const char* noun, const char* verb);
std::string parenthesize(const std::string& text);  // "(text)", empty for empty
std::string paren_suffix(const std::string& text);  // " (text)", empty for empty
std::string quote_text(const std::string& text);    // "\"text\""

// ---- Text to numbers ------------------------------------------------------------------------------

// atoi and atof in the "C" conventions: leading white space, a sign, then the longest number; 0 when
// there is none. c_atoi saturates at the int range; c_atof reads no hexadecimal, infinity or NaN.
int c_atoi(const char* text);
// c_atoi for a number that must be exact: false, leaving value, when it lies beyond the int range.
bool c_atoi_in_range(const char* text, int& value);
double c_atof(const char* text);

// Trimmed, every ',' read as '.', a leading '.' read as "0."; trailing garbage is ignored and an
// unreadable text gives 0.
double parse_double(const std::string& text);
bool is_number_char(unsigned char c);
bool is_all_digits(const std::string& text);
// Length of the number (digits and one point, after an optional sign) that fills the text up to the
// first white space; 0 when something else stands there or there is no digit.
int number_text_length(const char* text);
const char* skip_spaces(const char* text);
int sign_of(double value);
int common_prefix_length(const char* a, const char* b);
bool is_prefix_nocase(const char* prefix, const char* text);
// 1-based position of the first entry (null-terminated table) that is a prefix of word; 0 for none.
int keyword_number(const char* word, const char* const* table);
// 0-based position of the first entry that begins with the abbreviation; -1 for none or an empty
// abbreviation. Every abbreviation lookup uses this rule: the first entry that fits wins.
int keyword_index(const char* abbreviation, const char* const* table);

// ---- Arithmetic -----------------------------------------------------------------------------------

// The multiple of step (positive) nearest to value, halves away from zero; value itself for a step
// that is not positive. A multiple beyond the int range gives the nearest one inside it.
int round_to_multiple(int value, int step);
// round_to_multiple stored back into value; returns the quotient.
int round_divide(int& value, int step);
bool nearly_equal_pct(double percent, double a, double b);
// sqrt(dx^2 + dy^2); exactly the absolute value of the other when one is 0.
inline double vector_length(double dx, double dy) {
  if (dx == 0) return std::fabs(dy);
  if (dy == 0) return std::fabs(dx);
  return std::sqrt(dx * dx + dy * dy);
}
bool same_ordinal_parity(int a, int b);
// Rounds to the nearest int, halves to even, saturating at the int range; NaN gives 0.
int round_to_int(double value);

// ---- Flags (dialog check boxes are 0 or 1) ---------------------------------------------------------

bool set_flag(uint8_t* flags, uint8_t bit, bool on);

inline void unpack_flags(uint32_t) {}
// unpack_flags(mask, bit, &out, bit, &out, ...): each out becomes 1 when its bit is set in mask.
template <class OUT, class... REST>
void unpack_flags(uint32_t mask, uint32_t bit, OUT* out, REST... rest) {
  *out = (mask & bit) ? 1 : 0;
  unpack_flags(mask, rest...);
}

namespace text_units_detail {
template <class WORD>
void pack(WORD*) {}
template <class WORD, class ON, class... REST>
void pack(WORD* flags, uint32_t bit, ON on, REST... rest) {
  if (on) *flags = static_cast<WORD>(*flags | bit);
  else *flags = static_cast<WORD>(*flags & ~bit);
  pack(flags, rest...);
}
}  // namespace text_units_detail

// pack_flagsN(&word, bit, on, bit, on, ...): sets each bit whose on value is nonzero, clears the others.
template <class... REST>
void pack_flags8(uint8_t* flags, REST... rest) {
  text_units_detail::pack(flags, rest...);
}
template <class... REST>
void pack_flags16(uint16_t* flags, REST... rest) {
  text_units_detail::pack(flags, rest...);
}
template <class... REST>
void pack_flags32(uint32_t* flags, REST... rest) {
  text_units_detail::pack(flags, rest...);
}

// ---- Units and lengths ----------------------------------------------------------------------------

// The unit that the text abbreviates ("m" mil, "mm" mm, "c" cm, "in" inch); -1 for none or null.
int unit_keyword_index(const char* text);
// A unit suffix at the start of text ("cm", "mm", "mil"/"mils", "in" .. "inches"); -1 and length 0
// for none.
int unit_suffix_at(const char* text, int& length);

struct UNIT_VALUE {
  double value = 0;
  int unit = -1;  // 0..3, -1 for none

  UNIT_VALUE() = default;
  UNIT_VALUE(double v, int u) : value(v), unit(u) {}
  // The number of the text and the unit word that follows it; default_unit when there is none.
  UNIT_VALUE(const std::string& text, int default_unit);
  explicit UNIT_VALUE(const std::string& text);  // default: the display unit

  // ftoa of the value, then a blank and the unit name unless the unit is the given display unit.
  void text(std::string& out, int shown_unit) const;
  void text(std::string& out) const;
  // A size in database units: -1 for no unit or a negative value.
  int to_database_units() const;
};

// A number with an optional unit word (the display unit when none), in database units rounded to
// the nearest integer (halves to even), saturating at the int range. Trailing garbage is ignored,
// as parse_double does.
int parse_length(const std::string& text);
// As parse_length, but false (out unchanged) unless the text is exactly a number, optionally followed
// by a unit word: the check behind dialog entry, so that "10x" is refused rather than read as 10.
bool parse_length_checked(const std::string& text, int& out);

inline void parse_lengths() {}
// parse_lengths(&value, &text, &value, &text, ...)
template <class... REST>
void parse_lengths(int* out, const std::string* text, REST... rest) {
  *out = parse_length(*text);
  parse_lengths(rest...);
}

// A database length in the display unit with the display decimals, trimmed.
std::string& format_length(std::string& out, int64_t value);
inline void format_lengths() {}
// format_lengths(&text, value, &text, value, ...)
template <class... REST>
void format_lengths(std::string* out, int value, REST... rest) {
  format_length(*out, value);
  format_lengths(rest...);
}

// x and y as format_length makes them, joined by the separator; with_unit adds a blank and the
// display unit's name.
void format_xy(std::string& out, int x, int y, const char* separator, bool with_unit);
// "X=<x> Y=<y> <unit>"
void format_xy_labelled(std::string& out, int x, int y);
template <class POINT>
void format_point(const POINT& p, std::string& out, const char* separator) {
  format_xy(out, p.x, p.y, separator, false);
}

// The point value that marks "no point".
constexpr int32_t NO_POINT_X = 0x7FFFFFFF;

namespace text_units_detail {
bool parse_xy_with_unit(const char* text, int& x, int& y);
}
// "x y unit": two numbers and a unit word separated by blanks, in database units. On failure (no
// blank, no known unit, not two numbers, a value outside the int range) out.x becomes NO_POINT_X and
// out.y is left as it was.
template <class POINT>
void parse_point_with_unit(POINT& out, const char* text) {
  int x, y;
  if (text_units_detail::parse_xy_with_unit(text, x, y)) {
    out.x = x;
    out.y = y;
  } else {
    out.x = NO_POINT_X;
  }
}

// ---- NC number-format header --------------------------------------------------------------------

struct NC_NUMBER_FORMAT {
  int units = 0;        // 0 not given, 1 inch, 2 metric
  int zeros = 0;        // 0 not given, 1 trailing zeros kept, 2 leading zeros kept
  int int_digits = -1;  // -1 not given
  int dec_digits = -1;
};

// Reads an Excellon units header such as "METRIC,LZ,000.000".
void ParseNumberFormatSpec(NC_NUMBER_FORMAT& out, const char* text);
