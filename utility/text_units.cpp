#include "utility/text_units.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/tokenizer.h"

bool job_metric = false;
int8_t display_unit = UNIT_INCH;
double display_factor = 1000000.0;
int display_decimals = 6;

const char* const display_unit_names[4] = {"inch", "mil", "cm", "mm"};
const char* const unit_words[5] = {"inches", "mils", "cm", "mm", nullptr};

namespace {

const bool registered_units = register_process_state(
    "job units",
    [] { return !job_metric && display_unit == UNIT_INCH && display_factor == 1000000.0 && display_decimals == 6; },
    [] {
      job_metric = false;
      display_unit = UNIT_INCH;
      display_factor = 1000000.0;
      display_decimals = 6;
    });

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A "-" before nothing but zero digits and the point ("-0", "-0.000") is dropped: a value that rounds
// to zero has no sign in the system's texts.
void drop_negative_zero(std::string& s) {
  if (s.empty() || s[0] != '-') return;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i] != '0' && s[i] != '.') return;
  s.erase(0, 1);
}

// Reads [sign] digits [. digits] [e [sign] digits] at p; returns the end, or p when there is no
// mantissa digit. '.' is the decimal point here; callers turn ',' into '.' first.
const char* scan_number(const char* p) {
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  bool digits = false;
  while (is_digit(*q)) ++q, digits = true;
  if (*q == '.') {
    ++q;
    while (is_digit(*q)) ++q, digits = true;
  }
  if (!digits) return p;
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (is_digit(*e)) {
      while (is_digit(*e)) ++e;
      q = e;
    }
  }
  return q;
}

// The text as parse_double reads it: trimmed, ',' as '.', "0" before a leading '.'.
std::string number_form(const std::string& text) {
  std::string s = trimmed(text);
  for (char& c : s)
    if (c == ',') c = '.';
  if (!s.empty() && s[0] == '.') s.insert(0, "0");
  return s;
}

}  // namespace

double db_units_per(int unit) {
  switch (unit) {
    case UNIT_INCH: return job_metric ? 2540000.0 : 1000000.0;
    case UNIT_MIL: return job_metric ? 2540.0 : 1000.0;
    case UNIT_CM: return job_metric ? 1000000.0 : 393700.7874015748;
    case UNIT_MM: return job_metric ? 100000.0 : 39370.07874015748;
    default: return 0;
  }
}

// ---- Numbers to text ------------------------------------------------------------------------------

std::string itoa(int value) { return str_printf("%d", value); }
std::string ftoa(double value) { return str_printf("%.10g", value); }
std::string ftoa_prec(double value, int decimals) { return str_printf("%.*f", decimals, value); }

std::string FormatTrimmedDouble(double value, int decimals) {
  // to_chars gives the digits of "%.*f" and, unlike printf, never the user's decimal comma: these
  // texts go into files.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 40));
  std::string s = result.ec == std::errc() ? std::string(buffer, result.ptr) : str_printf("%.*f", decimals, value);
  // Only a text with a point may lose its trailing zeros; they are the integer's own otherwise.
  if (s.find('.') != std::string::npos)
    while (!s.empty() && s.back() == '0') s.pop_back();
  drop_negative_zero(s);
  return s;
}

std::string ftoa_trim(double value, int decimals) {
  std::string s = FormatTrimmedDouble(value, decimals);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

const char* format_temp(const char* fmt, ...) {
  static std::string buffer;
  va_list args;
  va_start(args, fmt);
  buffer = str_vprintf(fmt, args);
  va_end(args);
  return buffer.c_str();
}

std::string file_size_text(uint32_t size) {
  if (size < 1024) return str_printf("%u bytes", size);
  if (size < 1048576) return str_printf("%.2f KBytes", size / 1024.0);
  return str_printf("%.2f MBytes", size / 1048576.0);
}

std::string count_word(int count, bool capital) {
  if (count == 0) return capital ? "No" : "no";
  if (count == 1) return capital ? "One" : "one";
  return itoa(count);
}

std::string count_noun_text(int count, const char* noun, bool capital) {
  const std::string n = noun ? noun : "element";
  std::string out = count_word(count, capital) + " " + n;
  const bool ends_ed = n.size() >= 2 && n.compare(n.size() - 2, 2, "ed") == 0;
  if (count != 1 && !n.empty() && !ends_ed) out += 's';
  return out;
}

std::string count_found_text(int count, const char* noun, const char* verb) {
  return count_noun_text(count, noun, true) + " " + (verb ? verb : "found");
}

std::string parenthesize(const std::string& text) { return text.empty() ? std::string() : "(" + text + ")"; }
std::string paren_suffix(const std::string& text) { return text.empty() ? std::string() : " (" + text + ")"; }
std::string quote_text(const std::string& text) { return "\"" + text + "\""; }

// ---- Text to numbers ------------------------------------------------------------------------------

int c_atoi(const char* text) {
  if (!text) return 0;
  const char* p = skip_spaces(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; is_digit(*p); ++p) {
    v = v * 10 + (*p - '0');
    if (v > static_cast<int64_t>(INT_MAX) + 1) v = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

bool c_atoi_in_range(const char* text, int& value) {
  if (!text) return value = 0, true;
  const char* p = skip_spaces(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; is_digit(*p); ++p)
    if ((v = v * 10 + (*p - '0')) > static_cast<int64_t>(INT_MAX) + 1) return false;
  if (negative) v = -v;
  if (v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

double c_atof(const char* text) {
  if (!text) return 0;
  const char* p = skip_spaces(text);
  const char* end = scan_number(p);
  if (end == p) return 0;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double v = 0;
  // from_chars reads the same decimal form and never consults the locale; a value beyond the double
  // range is reported as such and becomes infinity, as strtod makes it.
  const auto r = std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Distinguish overflow from underflow by the exponent's sign.
    const char* e = p;
    while (e < end && *e != 'e' && *e != 'E') ++e;
    v = (e < end && e[1] == '-') ? 0.0 : HUGE_VAL;
  }
  return negative ? -v : v;
}

double parse_double(const std::string& text) { return c_atof(number_form(text).c_str()); }

bool is_number_char(unsigned char c) { return is_digit(static_cast<char>(c)) || c == '+' || c == '-' || c == '.'; }

bool is_all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

int number_text_length(const char* text) {
  if (!text) return 0;
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  int n = 0;
  bool point = false;
  for (; p[n] && !is_blank(p[n]); ++n) {
    if (p[n] == '.') {
      if (point) return 0;
      point = true;
    } else if (!is_digit(p[n])) {
      return 0;
    }
  }
  if (n == 1 && point) return 0;
  return n;
}

const char* skip_spaces(const char* text) {
  while (is_blank(*text)) ++text;
  return text;
}

int sign_of(double value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int common_prefix_length(const char* a, const char* b) {
  int n = 0;
  while (a[n] && b[n] && lower(a[n]) == lower(b[n])) ++n;
  return n;
}

bool is_prefix_nocase(const char* prefix, const char* text) {
  if (!text) return false;
  if (!prefix) return true;
  for (; *prefix; ++prefix, ++text)
    if (lower(*prefix) != lower(*text)) return false;
  return true;
}

int keyword_number(const char* word, const char* const* table) {
  if (!word || !table) return 0;
  for (int i = 0; table[i]; ++i)
    if (is_prefix_nocase(table[i], word)) return i + 1;
  return 0;
}

int keyword_index(const char* abbreviation, const char* const* table) {
  if (!abbreviation || !*abbreviation || !table) return -1;
  for (int i = 0; table[i]; ++i)
    if (is_prefix_nocase(abbreviation, table[i])) return i;
  return -1;
}

// ---- Arithmetic -----------------------------------------------------------------------------------

int round_to_multiple(int value, int step) {
  if (step <= 0) return value;
  const int64_t v = value, half = step / 2;
  int64_t r = v >= 0 ? v + half : v - half;
  r -= r % step;  // the remainder takes the dividend's sign
  while (r > INT_MAX) r -= step;
  while (r < INT_MIN) r += step;
  return static_cast<int>(r);
}

int round_divide(int& value, int step) {
  value = round_to_multiple(value, step);
  return step > 0 ? value / step : value;
}

bool nearly_equal_pct(double percent, double a, double b) {
  if (percent == 0) return a == b;
  if ((a < 0) != (b < 0)) return false;
  a = std::fabs(a);
  b = std::fabs(b);
  const double small = a < b ? a : b, large = a < b ? b : a;
  return (large - small) * 100 <= percent * small;
}

bool same_ordinal_parity(int a, int b) { return a == 0 || b == 0 || (a & 1) == (b & 1); }

int round_to_int(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);
  if (r >= 2147483647.0) return INT_MAX;
  if (r <= -2147483648.0) return INT_MIN;
  return static_cast<int>(r);
}

bool set_flag(uint8_t* flags, uint8_t bit, bool on) {
  const uint8_t old = *flags;
  *flags = on ? static_cast<uint8_t>(old | bit) : static_cast<uint8_t>(old & ~bit);
  return *flags != old;
}

// ---- Units and lengths ----------------------------------------------------------------------------

int unit_keyword_index(const char* text) { return text ? keyword_index(text, unit_words) : -1; }

int unit_suffix_at(const char* text, int& length) {
  length = 0;
  if (!text) return -1;
  if (is_prefix_nocase("cm", text)) return length = 2, UNIT_CM;
  if (is_prefix_nocase("mm", text)) return length = 2, UNIT_MM;
  if (is_prefix_nocase("mil", text)) {
    length = lower(text[3]) == 's' ? 4 : 3;
    return UNIT_MIL;
  }
  if (is_prefix_nocase("in", text)) {
    length = common_prefix_length(text, "inches");
    return UNIT_INCH;
  }
  return -1;
}

UNIT_VALUE::UNIT_VALUE(const std::string& text, int default_unit) : value(parse_double(text)), unit(default_unit) {
  const std::string t = trimmed(text);
  for (size_t i = 0; i < t.size(); ++i) {
    if (is_letter(t[i])) {
      const int u = unit_keyword_index(t.c_str() + i);
      if (u >= 0) unit = u;
      break;
    }
  }
}

UNIT_VALUE::UNIT_VALUE(const std::string& text) : UNIT_VALUE(text, display_unit) {}

void UNIT_VALUE::text(std::string& out, int shown_unit) const {
  out = ftoa(value);
  if (unit != shown_unit && unit >= 0 && unit <= 3) {
    out += ' ';
    out += display_unit_names[unit];
  }
}

void UNIT_VALUE::text(std::string& out) const { text(out, display_unit); }

int UNIT_VALUE::to_database_units() const {
  if (unit < 0 || unit > 3 || !(value >= 0)) return -1;
  return round_to_int(db_units_per(unit) * value);
}

namespace {

// The unit word that parse_length finds: from the first i, m or c of the trimmed text to its end.
int length_unit(const std::string& t) {
  const size_t at = t.find_first_of("iImMcC");
  return at == std::string::npos ? -1 : unit_keyword_index(t.c_str() + at);
}

}  // namespace

int parse_length(const std::string& text) {
  // Trimmed first: "10 mm " means millimetres as much as "10 mm" does.
  const std::string t = trimmed(text);
  const int unit = length_unit(t);
  const double factor = unit >= 0 ? db_units_per(unit) : display_factor;
  return round_to_int(parse_double(t) * factor);
}

bool parse_length_checked(const std::string& text, int& out) {
  const std::string t = number_form(text);
  const char* end = scan_number(t.c_str());
  if (end == t.c_str()) return false;
  const char* rest = skip_spaces(end);
  if (*rest && unit_keyword_index(rest) < 0) return false;
  out = parse_length(text);
  return true;
}

std::string& format_length(std::string& out, int64_t value) {
  out = ftoa_trim(value / display_factor, display_decimals);
  return out;
}

void format_xy(std::string& out, int x, int y, const char* separator, bool with_unit) {
  std::string sx, sy;
  format_length(sx, x);
  format_length(sy, y);
  out = sx + (separator ? separator : "") + sy;
  if (with_unit && display_unit >= 0 && display_unit <= 3) {
    out += ' ';
    out += display_unit_names[display_unit];
  }
}

void format_xy_labelled(std::string& out, int x, int y) {
  format_xy(out, x, y, " Y=", true);
  out.insert(0, "X=");
}

namespace text_units_detail {

bool parse_xy_with_unit(const char* text, int& x, int& y) {
  if (!text) return false;
  // Trimmed first, as parse_length is: a trailing blank does not hide the unit word.
  const std::string t = trimmed(text);
  const size_t blank = t.rfind(' ');
  if (blank == std::string::npos) return false;
  const int unit = unit_keyword_index(t.c_str() + blank + 1);
  if (unit < 0) return false;
  double v[2];
  const char* p = t.c_str();
  for (double& d : v) {
    p = skip_spaces(p);
    const char* end = scan_number(p);
    if (end == p) return false;
    d = c_atof(std::string(p, end).c_str());
    p = end;
  }
  const double f = db_units_per(unit);
  const double fx = std::nearbyint(v[0] * f), fy = std::nearbyint(v[1] * f);
  // A value the point cannot hold is no point rather than a wrapped one.
  if (!(std::fabs(fx) <= INT_MAX) || !(std::fabs(fy) <= INT_MAX)) return false;
  x = static_cast<int>(fx);
  y = static_cast<int>(fy);
  return true;
}

}  // namespace text_units_detail

// ---- NC number-format header --------------------------------------------------------------------

void ParseNumberFormatSpec(NC_NUMBER_FORMAT& out, const char* text) {
  out = NC_NUMBER_FORMAT();
  FIELD_TOKENIZER fields(", ", text ? text : "");
  std::string field;
  fields.next_upper(field);
  if (field.compare(0, 3, "MET") == 0) out.units = 2;
  else if (field.compare(0, 3, "INC") == 0) out.units = 1;
  else return;
  fields.next_upper(field);
  if (field == "LZ" || field == "TZ") {
    out.zeros = field == "LZ" ? 2 : 1;
    fields.next_upper(field);
  }
  if (field.empty()) return;
  switch (field[0]) {
    case '0': {
      size_t i = 0;
      while (i < field.size() && field[i] == '0') ++i;
      out.int_digits = static_cast<int>(i);
      if (i < field.size() && field[i] == '.') {
        size_t j = i + 1;
        while (j < field.size() && field[j] == '0') ++j;
        out.dec_digits = static_cast<int>(j - i - 1);
      } else {
        out.int_digits = -1;
      }
      break;
    }
    case '1': out.int_digits = 3, out.dec_digits = 2; break;
    case '2': out.int_digits = 4, out.dec_digits = 2; break;
    case '3': out.int_digits = 3, out.dec_digits = 3; break;
    default: break;
  }
}
