#include "platform/file_type/file_type_guess.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "utility/char_coding.h"
#include "utility/paths.h"
#include "utility/text_units.h"

namespace {

using std::string_view;

// ---- Small text helpers ------------------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

string_view trim(string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool starts_with_nocase(string_view text, string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (to_upper(text[i]) != to_upper(prefix[i])) return false;
  return true;
}

bool contains_nocase(string_view text, string_view word) {
  if (word.empty() || text.size() < word.size()) return word.empty();
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (starts_with_nocase(text.substr(i), word)) return true;
  return false;
}

// The value of the digits at text[i...] (at most 9 of them); -1 when none.
long read_number(string_view text, size_t i) {
  long value = -1;
  for (int n = 0; i < text.size() && is_digit(text[i]) && n < 9; ++i, ++n)
    value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
  return value;
}

// Trimmed, non-blank lines (LF, CR LF or CR ends), at most max_lines of them.
std::vector<string_view> nonblank_lines(string_view text, size_t max_lines) {
  std::vector<string_view> lines;
  size_t start = 0;
  while (start < text.size() && lines.size() < max_lines) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == string_view::npos) end = text.size();
    const string_view line = trim(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// ---- Coordinate digit strings and zero suppression -----------------------------------------------

struct DIGIT_STATS {
  int samples = 0;  // coordinate values of two or more digits
  bool decimal_point = false;
  bool leading_zero = false;   // a value of two or more digits begins with 0: leading zeros are kept
  bool trailing_zero = false;  // one ends with 0: trailing zeros are kept
};

// Records the value that starts at text[i] (after an X or Y); returns the index after it.
size_t note_coordinate(string_view text, size_t i, DIGIT_STATS& stats) {
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t first = i;
  bool point = false;
  while (i < text.size() && (is_digit(text[i]) || text[i] == '.')) {
    if (text[i] == '.') point = true;
    ++i;
  }
  const size_t length = i - first;
  if (point) {
    stats.decimal_point = true;
  } else if (length >= 2) {
    ++stats.samples;
    if (text[first] == '0') stats.leading_zero = true;
    if (text[i - 1] == '0') stats.trailing_zero = true;
  }
  return i;
}

// The zero suppression the values show, or `fallback` when they do not tell.
int32_t zeros_from_digits(const DIGIT_STATS& stats, int32_t fallback) {
  if (stats.decimal_point) return GUESS_DECIMAL_POINT;
  if (stats.leading_zero && stats.trailing_zero) return GUESS_ALL_DIGITS;
  if (stats.leading_zero) return GUESS_TRAILING_OMITTED;
  if (stats.trailing_zero) return GUESS_LEADING_OMITTED;
  // Values with leading zeros omitted end in 0 about one time in ten; none among many means the
  // trailing zeros were omitted.
  if (stats.samples >= 30) return GUESS_TRAILING_OMITTED;
  return fallback;
}

// ---- Binary signatures ---------------------------------------------------------------------------

uint32_t u32_le(string_view p, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[at + static_cast<size_t>(i)]);
  return v;
}

// A header line "<prefix>%d" with a version of at least 1, within the first 80 characters before NUL.
bool has_version_header(string_view p, string_view prefix) {
  string_view head = p.substr(0, std::min<size_t>(p.size(), 80));
  head = head.substr(0, std::min(head.size(), head.find('\0')));
  if (head.substr(0, prefix.size()) != prefix) return false;
  size_t i = prefix.size();
  if (i < head.size() && head[i] == '+') ++i;
  const long version = read_number(head, i);
  return version >= 1;
}

const char* guess_binary(string_view p, GUESS_RESULT& r) {
  if (has_version_header(p, "Morvast Technology K4170 JOB V")) {
    r.kind = GUESS_JOB;
    return "Job file";
  }
  if (has_version_header(p, "Quenterra DRC Violations V")) {
    r.kind = GUESS_DRC_ERRORS;
    return "DRC errors";
  }
  if (p.size() >= 4 && p.substr(0, 2) == "PK" && ((p[2] == 3 && p[3] == 4) || (p[2] == 5 && p[3] == 6))) {
    r.kind = GUESS_ZIP;
    return "Zip archive";
  }
  if (p.size() >= 26 && p.substr(0, 2) == "BM") {
    const uint32_t header = u32_le(p, 14);
    if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
        header == 124) {
      r.kind = GUESS_BITMAP;
      return "Bitmap";
    }
  }
  return nullptr;
}

// ---- Character codings ----------------------------------------------------------------------------

bool looks_like_ascii_text(string_view p) {
  size_t plain = 0;
  for (char ch : p) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) return false;
    // Printer escapes may lead HPGL; 0x1A ends old DOS text.
    if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0x1A || c == 0x1B) ++plain;
  }
  return plain * 100 >= p.size() * 95;
}

bool looks_like_ebcdic(string_view p) {
  size_t unknown = 0, high = 0;
  for (char ch : p) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != 0 && ebcdic_to_ascii[c] == 0) ++unknown;
    if (c >= 0x80) ++high;
  }
  return unknown * 100 <= p.size() * 2 && high * 100 >= p.size() * 30;
}

bool looks_like_eia(string_view p) {
  size_t listed = 0, ends = 0;
  for (char ch : p) {
    const auto c = static_cast<unsigned char>(ch & ~0x10);
    if (c == 0x80) ++ends;
    // Every code that reads as something other than a space is part of the code; so is blank tape.
    if (c == 0 || eia_to_ascii[c] != ' ') ++listed;
  }
  return ends > 0 && listed * 100 >= p.size() * 98;
}

std::string translate(string_view p, const std::array<uint8_t, 256>& table) {
  std::string text(p.size(), '\0');
  for (size_t i = 0; i < p.size(); ++i) text[i] = static_cast<char>(table[static_cast<unsigned char>(p[i])]);
  return text;
}

// ---- Gerber ---------------------------------------------------------------------------------------

// A block of Gerber words: optional N number, then letters G D M X Y I J each with a number; a G04
// comment takes the rest of the block.
bool is_gerber_block(string_view b, bool& operation, bool& comment) {
  operation = comment = false;
  size_t i = 0;
  if (i < b.size() && b[i] == 'N') {
    ++i;
    if (i >= b.size() || !is_digit(b[i])) return false;
    while (i < b.size() && is_digit(b[i])) ++i;
  }
  if (i == b.size()) return false;
  while (i < b.size()) {
    const char letter = b[i++];
    if (!std::strchr("GDMXYIJ", letter)) return false;
    const size_t first = i;
    if (i < b.size() && (b[i] == '+' || b[i] == '-')) ++i;
    while (i < b.size() && (is_digit(b[i]) || b[i] == '.')) ++i;
    if (i == first) return false;
    const long value = read_number(b, first);
    if (letter == 'G' && (value == 4)) {
      comment = true;
      return true;
    }
    if (letter == 'D' && value >= 1 && value <= 3) operation = true;
  }
  return true;
}

struct GERBER_SCAN {
  int blocks = 0;
  int gerber_blocks = 0;
  int operations = 0;
  bool aperture_list_comment = false;  // G04 APR: an embedded aperture list
  bool parameter_section = false;      // G04 PAR.: the parameter section
  int units = 0;                       // first G70 (1) or G71 (2)
  int absolute = 0;                    // first G90 (1) or G91 (2)
  int arcs = 0;                        // first G74 (1) or G75 (2)
  DIGIT_STATS digits;
};

// Every block of the text, cut at '*' (or at line ends when there is none), white space removed.
GERBER_SCAN scan_gerber_blocks(string_view text, bool asterisks) {
  GERBER_SCAN s;
  std::string block;
  const auto finish = [&] {
    if (block.empty()) return;
    ++s.blocks;
    bool operation = false, comment = false;
    if (is_gerber_block(block, operation, comment)) {
      ++s.gerber_blocks;
      if (operation) ++s.operations;
      if (comment) {
        const size_t g04 = block.find("G04");
        string_view body = string_view(block).substr(g04 == std::string::npos ? 0 : g04 + 3);
        while (!body.empty() && body.front() == ':') body.remove_prefix(1);
        if (starts_with_nocase(body, "APR")) s.aperture_list_comment = true;
        if (starts_with_nocase(body, "PAR.")) s.parameter_section = true;
      } else {
        for (size_t i = 0; i < block.size(); ++i) {
          const char c = block[i];
          if (c == 'X' || c == 'Y') {
            i = note_coordinate(block, i + 1, s.digits) - 1;
          } else if (c == 'G') {
            const long g = read_number(block, i + 1);
            if ((g == 70 || g == 71) && !s.units) s.units = g == 70 ? 1 : 2;
            if ((g == 90 || g == 91) && !s.absolute) s.absolute = g == 90 ? 1 : 2;
            if ((g == 74 || g == 75) && !s.arcs) s.arcs = g == 74 ? 1 : 2;
          }
        }
      }
    }
    block.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // A comment in the writer's form "G04%text%*": the text belongs to the G04 block.
      if (block.size() >= 3 && block.compare(block.size() - 3, 3, "G04") == 0) {
        const size_t close = text.find('%', i + 1);
        if (close == string_view::npos) break;
        for (size_t k = i + 1; k < close; ++k)
          if (!is_blank(text[k])) block.push_back(text[k]);
        i = close;
        continue;
      }
      // A parameter ("%FSLAX24Y24*%") is read on its own; a lone '%' (a rewind stop) is passed over.
      if (i + 2 < text.size() && is_upper(text[i + 1]) && is_upper(text[i + 2])) {
        finish();
        const size_t close = text.find('%', i + 1);
        if (close == string_view::npos) break;
        i = close;
      }
      continue;
    }
    if (asterisks ? c == '*' : (c == '\n' || c == '\r')) {
      finish();
      continue;
    }
    if (!is_blank(c)) block.push_back(c);
  }
  finish();
  return s;
}

// %FS: zero omission letter, A or I, then X with the integer and decimal digits.
bool parse_format_statement(string_view text, GUESS_RESULT& r) {
  const size_t at = text.find("%FS");
  if (at == string_view::npos) return false;
  bool zero_seen = false, mode_seen = false, digits_seen = false;
  for (size_t i = at + 3; i < text.size() && text[i] != '*' && text[i] != '%'; ++i) {
    const char c = text[i];
    if (!zero_seen && (c == 'L' || c == 'T' || c == 'D')) {
      r.zeros = c == 'L' ? GUESS_LEADING_OMITTED : c == 'T' ? GUESS_TRAILING_OMITTED : GUESS_ALL_DIGITS;
      zero_seen = true;
    } else if (!mode_seen && (c == 'A' || c == 'I')) {
      r.absolute = c == 'A' ? 1 : 0;
      mode_seen = true;
    } else if (c == 'X' && !digits_seen && i + 2 < text.size() && is_digit(text[i + 1]) && is_digit(text[i + 2])) {
      r.integer_digits = text[i + 1] - '0';
      r.decimal_digits = text[i + 2] - '0';
      digits_seen = true;
    }
  }
  return digits_seen;
}

void apply_gerber_scan(const GERBER_SCAN& s, GUESS_RESULT& r) {
  if (s.units) r.inch = s.units == 1 ? 1 : 0;
  if (s.absolute) r.absolute = s.absolute == 1 ? 1 : 0;
  if (s.arcs) r.all_quadrant = s.arcs == 2 ? 1 : 0;
}

// A parameter block ("%fslax24y24*%") written in lower case.
bool has_lower_case_parameter(string_view text) {
  for (size_t at = text.find('%'); at != string_view::npos && at + 2 < text.size(); at = text.find('%', at + 1)) {
    const char a = text[at + 1], b = text[at + 2];
    const bool letters = std::isalpha(static_cast<unsigned char>(a)) && std::isalpha(static_cast<unsigned char>(b));
    if (letters && (std::islower(static_cast<unsigned char>(a)) || std::islower(static_cast<unsigned char>(b))))
      return true;
  }
  return false;
}

const char* guess_gerber(string_view text, GUESS_RESULT& r) {
  // The reader takes parameter and word letters in either case; so does the guess.
  std::string upper;
  if (has_lower_case_parameter(text)) {
    upper.assign(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text = upper;
  }
  const bool asterisks = text.find('*') != string_view::npos;
  const bool extended = asterisks && (text.find("%FS") != string_view::npos || text.find("%MO") != string_view::npos ||
                                      text.find("%AD") != string_view::npos || text.find("%AM") != string_view::npos);
  const GERBER_SCAN s = scan_gerber_blocks(text, asterisks);
  if (extended) {
    r.kind = GUESS_GERBER_X;
    apply_gerber_scan(s, r);
    r.format_known = parse_format_statement(text, r) ? 1 : 0;
    if (text.find("%MOIN") != string_view::npos) r.inch = 1;
    if (text.find("%MOMM") != string_view::npos) r.inch = 0;
    return "Gerber RS-274X";
  }
  if (s.aperture_list_comment && s.operations == 0) {
    r.kind = GUESS_APERTURE_LIST;
    return "Aperture list";
  }
  // Word blocks throughout, and some of them draw or flash.
  if (s.blocks == 0 || s.operations < 2 || s.gerber_blocks * 10 < s.blocks * 9) return nullptr;
  r.kind = s.aperture_list_comment || s.parameter_section ? GUESS_GERBER_MDA : GUESS_GERBER_D;
  r.asterisk_ends_block = asterisks ? 1 : 0;
  apply_gerber_scan(s, r);
  r.zeros = zeros_from_digits(s.digits, GUESS_LEADING_OMITTED);
  return r.kind == GUESS_GERBER_MDA ? "Gerber with aperture list" : "Gerber RS-274-D";
}

// ---- NC -------------------------------------------------------------------------------------------

// The coordinate format that a Sieb & Meyer format number stands for.
void sieb_meyer_format(long number, GUESS_RESULT& r) {
  struct ROW {
    bool metric, leading_omitted;
    int integer_digits, decimal_digits;
  };
  static const ROW by_last_digit[10] = {
      {false, false, 2, 4}, {true, true, 4, 2},  {true, true, 3, 3},  {true, false, 3, 2}, {true, false, 4, 2},
      {true, false, 3, 3},  {true, false, 4, 3}, {false, true, 3, 3}, {false, true, 2, 4}, {false, false, 2, 3}};
  ROW row = by_last_digit[number % 10];
  if (number % 1000 == 0) row = number < 3000 ? ROW{true, true, 3, 2} : ROW{true, true, 3, 3};
  r.inch = row.metric ? 0 : 1;
  r.zeros = row.leading_omitted ? GUESS_LEADING_OMITTED : GUESS_TRAILING_OMITTED;
  r.integer_digits = row.integer_digits;
  r.decimal_digits = row.decimal_digits;
  r.absolute = 1;
  r.format_known = 1;
}

// The dialect that the first lines of an NC file decide: "%%" with a format number of at least 1000
// is Sieb & Meyer, M48 Excellon, M20 with an X Wessel.
int32_t nc_dialect_of_first_lines(const std::vector<string_view>& lines, long& format_number) {
  for (size_t n = 0; n < lines.size() && n < 8; ++n) {
    const string_view line = lines[n].substr(0, 100);
    if (line.substr(0, 2) == "%%") {
      size_t i = 2;
      while (i < line.size() && line[i] == ' ') ++i;
      format_number = read_number(line, i);
      if (format_number >= 1000) return GUESS_SIEB_MEYER;
    }
    if (starts_with_nocase(line, "M48")) return GUESS_EXCELLON;
    if (starts_with_nocase(line, "M20") && line.find_first_of("Xx") != string_view::npos) return GUESS_WESSEL;
  }
  return GUESS_UNKNOWN;
}

// The lines of an NC file without a deciding header: tool words, coordinates (alone or in the rout
// moves of a G code), G and M codes, comments and the rewind stop, and no Gerber block ends.
bool looks_like_nc_program(string_view text, const std::vector<string_view>& lines, bool& wessel) {
  if (text.find('*') != string_view::npos) return false;
  size_t nc = 0, tools = 0, coordinates = 0, m_lines = 0, wessel_hits = 0;
  for (const string_view line : lines) {
    const char c = to_upper(line[0]);
    bool ok = false;
    if (c == 'T' && line.size() > 1 && is_digit(line[1])) {
      ok = true;
      ++tools;
    } else if ((c == 'X' || c == 'Y') && line.size() > 1 && (is_digit(line[1]) || line[1] == '-' || line[1] == '+')) {
      ok = line.find_first_of("Dd") == string_view::npos;
      if (ok) ++coordinates;
    } else if ((c == 'G' || c == 'M') && line.size() > 2 && is_digit(line[1]) && is_digit(line[2])) {
      ok = true;
      if (c == 'M') ++m_lines;
      // A rout program's moves: "G00X..Y..", "G01X..Y..".
      if (c == 'G' && line.find_first_of("XxYy") != string_view::npos && line.find_first_of("Dd") == string_view::npos)
        ++coordinates;
      if (c == 'M' && line.substr(1, 2) == "01" && line.find_first_of("XxYy") != string_view::npos) ++wessel_hits;
    } else if (c == '%' || c == ';' || starts_with_nocase(line, "INCH") || starts_with_nocase(line, "METRIC")) {
      ok = true;
    }
    if (ok) ++nc;
  }
  // Wessel: every line an M code, the holes in M01 lines.
  wessel = m_lines == lines.size() && wessel_hits > 0;
  if (wessel) return true;
  return tools > 0 && coordinates > 0 && nc * 10 >= lines.size() * 7;
}

// The M code a Wessel line starts with ("M01", or one digit as our writer puts it: "M1X.."); -1 for
// a line of no M code. Only M01 holes carry coordinates: the X of M20 is a tool number and M03 is
// passed over.
long wessel_code(string_view line) {
  if (line.size() < 2 || to_upper(line[0]) != 'M' || !is_digit(line[1])) return -1;
  return read_number(line.substr(0, 3), 1);
}

// What an NC file states of its own format; the rest is guessed.
struct NC_STATED {
  bool units = false, zeros = false, digits = false, absolute = false;
};

void guess_excellon_format(const std::vector<string_view>& lines, bool wessel, GUESS_RESULT& r, NC_STATED& stated) {
  int units = 0, zeros = 0, integer_digits = -1, decimal_digits = -1, absolute = 0;
  DIGIT_STATS digits;
  for (const string_view line : lines) {
    if (wessel && wessel_code(line) != 1) continue;
    const std::string upper_line(line);
    if (starts_with_nocase(line, "MET") || starts_with_nocase(line, "INC")) {
      NC_NUMBER_FORMAT f;
      ParseNumberFormatSpec(f, upper_line.c_str());
      if (f.units) units = f.units;
      if (f.zeros) zeros = f.zeros;
      if (f.int_digits >= 0) integer_digits = f.int_digits;
      if (f.dec_digits >= 0) decimal_digits = f.dec_digits;
    } else if (starts_with_nocase(line, "M71")) {
      units = 2;
    } else if (starts_with_nocase(line, "M72") || starts_with_nocase(line, "M70")) {
      units = 1;
    } else if (starts_with_nocase(line, "ICI")) {
      if (!absolute) absolute = contains_nocase(line, "OFF") ? 1 : 2;
    } else if (starts_with_nocase(line, "G90") || starts_with_nocase(line, "G91")) {
      if (!absolute) absolute = line[2] == '0' ? 1 : 2;
    }
    // Coordinates of holes, slots and rout moves; not the C and other words of tool definitions.
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = to_upper(line[i]);
      if (c == ';' || c == '(') break;
      if (c == 'X' || c == 'Y') i = note_coordinate(line, i + 1, digits) - 1;
    }
  }
  if (units) r.inch = units == 1 ? 1 : 0;
  if (absolute) r.absolute = absolute == 1 ? 1 : 0;
  // LZ keeps the leading zeros (the trailing ones are omitted), TZ keeps the trailing ones.
  if (digits.decimal_point) r.zeros = GUESS_DECIMAL_POINT;
  else if (zeros) r.zeros = zeros == 2 ? GUESS_TRAILING_OMITTED : GUESS_LEADING_OMITTED;
  else r.zeros = zeros_from_digits(digits, GUESS_LEADING_OMITTED);
  r.integer_digits = integer_digits >= 0 ? integer_digits : (r.inch ? 2 : 3);
  r.decimal_digits = decimal_digits >= 0 ? decimal_digits : (r.inch ? 4 : 3);
  r.format_known = units && (zeros || digits.decimal_point) ? 1 : 0;
  stated = {units != 0, zeros != 0 || digits.decimal_point, integer_digits >= 0 || decimal_digits >= 0, absolute != 0};
}

// Some CAD tools write a drill program without any header and put its format into a parameter
// file beside it, one "KEY value" a line, in one of two forms: "FILE_TYPE=NC_PARAMETERS;" first and
// the digits as "FORMAT 3.5", or no such line and the digits as "INTEGER-PLACES 3" and
// "DECIMAL-PLACES 5". Both may give OUTPUT-UNITS ENGLISH|METRIC, COORDINATES ABSOLUTE|INCREMENTAL,
// SUPPRESS-LEAD-ZEROES YES|NO and SUPPRESS-TRAIL-ZEROES YES|NO. It fills in what the program does
// not state itself; false when the text is no such file.
bool apply_nc_parameter_file(string_view text, const NC_STATED& stated, GUESS_RESULT& r) {
  const std::vector<string_view> lines = nonblank_lines(text, 200);
  if (lines.empty()) return false;
  const bool with_file_type = starts_with_nocase(lines[0], "FILE_TYPE=NC_PARAMETERS");
  int integer_digits = -1, decimal_digits = -1, inch = -1, absolute = -1, lead = -1, trail = -1;
  int integer_places = -1, decimal_places = -1;
  bool only_key_lines = true;
  for (const string_view line : lines) {
    const size_t key_end = std::min(line.find_first_of(" \t"), line.size());
    const string_view key = line.substr(0, key_end), value = trim(line.substr(key_end));
    if (!std::all_of(key.begin(), key.end(), [](char c) { return is_upper(c) || is_digit(c) || c == '-' || c == '_'; }))
      only_key_lines = false;
    auto is = [](string_view a, string_view b) { return a.size() == b.size() && starts_with_nocase(a, b); };
    auto yes_no = [&](int& flag) {
      if (is(value, "YES")) flag = 1;
      if (is(value, "NO")) flag = 0;
    };
    // A count of digits "n", 0..6.
    auto places = [&](int& out, int least) {
      if (value.size() == 1 && value[0] >= '0' + least && value[0] <= '6') out = value[0] - '0';
    };
    if (is(key, "FORMAT")) {
      // "i.d", each count 1..6.
      if (value.size() == 3 && value[1] == '.' && value[0] >= '1' && value[0] <= '6' && value[2] >= '1' &&
          value[2] <= '6') {
        integer_digits = value[0] - '0';
        decimal_digits = value[2] - '0';
      }
    } else if (is(key, "INTEGER-PLACES")) {
      places(integer_places, 1);
    } else if (is(key, "DECIMAL-PLACES")) {
      places(decimal_places, 0);
    } else if (is(key, "OUTPUT-UNITS")) {
      if (is(value, "ENGLISH") || is(value, "INCH") || is(value, "INCHES")) inch = 1;
      if (is(value, "METRIC") || is(value, "MM")) inch = 0;
    } else if (is(key, "COORDINATES")) {
      if (is(value, "ABSOLUTE")) absolute = 1;
      if (is(value, "INCREMENTAL")) absolute = 0;
    } else if (is(key, "SUPPRESS-LEAD-ZEROES") || is(key, "SUPPRESS-LEAD-ZEROS")) {
      yes_no(lead);
    } else if (is(key, "SUPPRESS-TRAIL-ZEROES") || is(key, "SUPPRESS-TRAIL-ZEROS")) {
      yes_no(trail);
    }
  }
  if (!with_file_type) {
    // Without its first line only the two digit counts, on lines of keys and values alone, tell
    // the file from any other text of that name.
    if (!only_key_lines || integer_places < 0 || decimal_places < 0) return false;
    integer_digits = integer_places;
    decimal_digits = decimal_places;
  } else if (integer_digits < 0 && integer_places >= 0 && decimal_places >= 0) {
    integer_digits = integer_places;
    decimal_digits = decimal_places;
  }
  if (!stated.digits && integer_digits > 0) {
    r.integer_digits = integer_digits;
    r.decimal_digits = decimal_digits;
  }
  if (!stated.units && inch >= 0) r.inch = static_cast<uint8_t>(inch);
  if (!stated.absolute && absolute >= 0) r.absolute = static_cast<uint8_t>(absolute);
  if (!stated.zeros && (lead >= 0 || trail >= 0)) {
    r.zeros = lead == 1 ? GUESS_LEADING_OMITTED : trail == 1 ? GUESS_TRAILING_OMITTED : GUESS_ALL_DIGITS;
  }
  r.format_known = (stated.units || inch >= 0) && (stated.zeros || lead >= 0 || trail >= 0) ? 1 : 0;
  return true;
}

// ---- Other text kinds ---------------------------------------------------------------------------

bool is_environment(const std::vector<string_view>& lines) {
  if (lines.empty()) return false;
  const string_view first = lines[0];
  return first == "[" || (first.size() >= 3 && first.substr(0, 2) == "[<" && is_digit(first[2]));
}

bool is_ipc_d_356(const std::vector<string_view>& lines) {
  int parameters = 0, records = 0;
  for (const string_view line : lines) {
    if (line.size() >= 4 && line.substr(0, 3) == "P  " && is_upper(line[3])) ++parameters;
    if (line.size() >= 40 && (line[0] == '0' || line[0] == '3') && is_digit(line[1]) && line[2] == '7') ++records;
  }
  return (parameters > 0 && records > 0) || records >= 3;
}

bool is_hpgl(string_view text) {
  static const char* const mnemonics[] = {"AA", "AR", "BP", "CA", "CI", "CP", "CS", "DF", "DI", "DR", "DT", "EA", "ER",
                                          "EP", "EW", "FP", "FT", "IN", "IP", "IW", "LB", "LO", "LT", "PA", "PD", "PE",
                                          "PG", "PM", "PR", "PS", "PT", "PU", "PW", "RA", "RO", "RR", "SA", "SC", "SI",
                                          "SL", "SP", "SR", "SS", "TL", "VS", "WG", "WU", "XT", "YT", "NP", "MC", "OP"};
  // Leading printer-language escapes are passed over.
  size_t i = 0;
  while (i < text.size() && (text[i] == 0x1B || is_blank(text[i]))) {
    if (text[i] == 0x1B) {
      ++i;
      while (i < text.size() && !is_upper(text[i]) && text[i] != 0x1B) ++i;
      if (i < text.size() && text[i] != 0x1B) ++i;
    } else {
      ++i;
    }
  }
  int statements = 0, known = 0, pen = 0;
  while (i < text.size() && statements < 400) {
    size_t end = text.find_first_of(";\r\n", i);
    if (end == string_view::npos) end = text.size();
    const string_view s = trim(text.substr(i, end - i));
    i = end + 1;
    if (s.empty()) continue;
    ++statements;
    if (s.size() < 2) continue;
    const char a = to_upper(s[0]), b = to_upper(s[1]);
    for (const char* m : mnemonics)
      if (m[0] == a && m[1] == b) {
        ++known;
        if (a == 'P' && (b == 'U' || b == 'D' || b == 'A' || b == 'R')) ++pen;
        break;
      }
  }
  return statements >= 3 && pen > 0 && known * 10 >= statements * 8;
}

// A DPF file opens with its unit line: "U=INCH", "U=MIL" or "U=MM", then the box.
bool is_dpf(const std::vector<string_view>& lines) {
  for (string_view unit : {"U=INCH", "U=MIL", "U=MM"}) {
    const string_view first = lines.front();
    if (first.substr(0, unit.size()) == unit && (first.size() == unit.size() || first[unit.size()] == ' ')) return true;
  }
  return false;
}

bool is_aperture_table(const std::vector<string_view>& lines) {
  static const char* const shapes[] = {"ROUND",   "CIRC",   "SQUARE", "RECT",    "OBLONG",  "OVAL",  "OCTAGON",
                                       "THERMAL", "TARGET", "DONUT",  "ANNULUS", "DIAMOND", "CUSTOM"};
  int rows = 0, entries = 0;
  for (const string_view line : lines) {
    if (line[0] == ';' || line[0] == '#' || line[0] == '*') continue;
    ++rows;
    size_t i = to_upper(line[0]) == 'D' ? 1 : 0;
    const size_t first = i;
    while (i < line.size() && is_digit(line[i])) ++i;
    if (i - first < 2 || i - first > 4 || (i < line.size() && !is_blank(line[i]) && line[i] != ',')) continue;
    for (const char* shape : shapes)
      if (contains_nocase(line.substr(i), shape)) {
        ++entries;
        break;
      }
  }
  return entries >= 3 && entries * 2 >= rows;
}

// ---- Extents of the data -------------------------------------------------------------------------

bool measures_extents(int32_t kind) {
  return kind == GUESS_GERBER_X || kind == GUESS_GERBER_D || kind == GUESS_GERBER_MDA || kind == GUESS_EXCELLON ||
         kind == GUESS_WESSEL;
}

// The coordinates of Gerber or NC data, block by block, in the guessed format and in file units; the
// text may come in pieces (a block cut at the end of one piece is finished with the next).
class EXTENT_SCANNER {
 public:
  explicit EXTENT_SCANNER(const GUESS_RESULT& r)
      : r_(r), nc_(r.kind == GUESS_EXCELLON || r.kind == GUESS_WESSEL), asterisks_(!nc_ && r.asterisk_ends_block) {}

  void feed(string_view text) {
    for (const char c : text) {
      if (!nc_ && c == '%') {
        // Parameter blocks of RS-274X hold no coordinates; elsewhere a '%' is a rewind stop or
        // frames a comment, which is passed over as a G04 block. A '%' in the text of a comment
        // ("G04 50% copper*") is text; only a '%' right after the G04 opens a framed comment.
        if (r_.kind == GUESS_GERBER_X && !in_comment_) {
          in_percent_ = !in_percent_;
          block_.clear();
        }
        continue;
      }
      if (in_percent_) continue;
      if (asterisks_ ? c == '*' : (c == '\n' || c == '\r')) {
        finish_block();
        continue;
      }
      if (!in_comment_ && block_.size() >= 3 && block_.compare(block_.size() - 3, 3, "G04") == 0) in_comment_ = true;
      if (!is_blank(c) && block_.size() < 4096) block_.push_back(c);
    }
  }
  void finish() { finish_block(); }

  // Fills the extents and whether the data lies beyond the coordinate range of a job in the data's
  // own unit (1000 inches, 10 metres).
  void result(GUESS_RESULT& r) const {
    if (!seen_[0] && !seen_[1]) return;
    for (int a = 0; a < 2; ++a) {
      r.extents[a] = seen_[a] ? min_[a] : 0;
      r.extents[a + 2] = seen_[a] ? max_[a] : 0;
    }
    const double limit = r.inch ? 1000.0 : 10000.0;
    r.needs_offset = 0;
    for (double e : r.extents)
      if (std::fabs(e) > limit) r.needs_offset = 1;
  }

 private:
  void finish_block() {
    const std::string b = std::move(block_);
    block_.clear();
    in_comment_ = false;
    if (b.empty() || (!nc_ && b.find("G04") != std::string::npos) || (nc_ && (b[0] == ';' || b[0] == '('))) return;
    if (r_.kind == GUESS_WESSEL && wessel_code(b) != 1) return;
    for (size_t i = 0; i < b.size(); ++i) {
      const int axis = b[i] == 'X' ? 0 : b[i] == 'Y' ? 1 : -1;
      if (axis < 0) continue;
      size_t j = i + 1;
      double v;
      if (!read_value(b, j, v)) continue;
      pos_[axis] = r_.absolute ? v : pos_[axis] + v;
      if (!seen_[axis] || pos_[axis] < min_[axis]) min_[axis] = pos_[axis];
      if (!seen_[axis] || pos_[axis] > max_[axis]) max_[axis] = pos_[axis];
      seen_[axis] = true;
      i = j - 1;
    }
  }

  // A coordinate word's value in file units, by the zero suppression and digits of the format.
  bool read_value(const std::string& b, size_t& i, double& out) const {
    const size_t start = i;
    bool negative = false, point = false;
    if (i < b.size() && (b[i] == '+' || b[i] == '-')) negative = b[i++] == '-';
    const size_t first = i;
    for (; i < b.size() && (is_digit(b[i]) || b[i] == '.'); ++i)
      if (b[i] == '.') point = true;
    const size_t n = i - first;
    if (n == 0 || n > 20) {
      i = std::max(i, start + 1);
      return false;
    }
    const std::string digits = b.substr(first, n);
    double v;
    if (point) {
      v = c_atof(digits.c_str());
    } else {
      v = 0;
      for (char d : digits) v = v * 10 + (d - '0');
      const int decimals =
          r_.zeros == GUESS_TRAILING_OMITTED ? static_cast<int>(n) - r_.integer_digits : r_.decimal_digits;
      v /= std::pow(10.0, decimals);
    }
    out = negative ? -v : v;
    return true;
  }

  const GUESS_RESULT& r_;
  const bool nc_, asterisks_;
  bool in_percent_ = false;
  bool in_comment_ = false;  // in the text of a G04 block, up to its end
  std::string block_;
  double pos_[2] = {0, 0}, min_[2] = {0, 0}, max_[2] = {0, 0};
  bool seen_[2] = {false, false};
};

void measure_extents(string_view text, GUESS_RESULT& r) {
  if (!measures_extents(r.kind)) return;
  EXTENT_SCANNER scanner(r);
  scanner.feed(text);
  scanner.finish();
  scanner.result(r);
}

const char* classify_text(string_view text, GUESS_RESULT& r, NC_STATED& stated) {
  const std::vector<string_view> lines = nonblank_lines(text, 4000);
  if (lines.empty()) return nullptr;
  if (is_dpf(lines)) {
    r.kind = GUESS_DPF;
    return "DPF";
  }
  if (is_environment(lines)) {
    r.kind = GUESS_ENVIRONMENT;
    return "Environment";
  }
  if (is_ipc_d_356(lines)) {
    r.kind = GUESS_IPC_D_356;
    return "IPC-D-356";
  }
  long format_number = 0;
  int32_t dialect = nc_dialect_of_first_lines(lines, format_number);
  if (dialect == GUESS_SIEB_MEYER) {
    r.kind = dialect;
    sieb_meyer_format(format_number, r);
    return "Sieb & Meyer";
  }
  if (dialect == GUESS_UNKNOWN) {
    if (const char* name = guess_gerber(text, r)) return name;
    bool wessel = false;
    if (looks_like_nc_program(text, lines, wessel)) dialect = wessel ? GUESS_WESSEL : GUESS_EXCELLON;
  }
  if (dialect == GUESS_EXCELLON || dialect == GUESS_WESSEL) {
    r.kind = dialect;
    r.asterisk_ends_block = 0;
    guess_excellon_format(lines, dialect == GUESS_WESSEL, r, stated);
    return dialect == GUESS_EXCELLON ? "Excellon" : "Wessel";
  }
  if (is_hpgl(text)) {
    r.kind = GUESS_HPGL;
    return "HPGL";
  }
  if (is_aperture_table(lines)) {
    r.kind = GUESS_APERTURE_LIST;
    return "Aperture list";
  }
  return nullptr;
}

const char* guess_content(string_view prefix, GUESS_RESULT& result, NC_STATED& stated) {
  prefix = prefix.substr(0, std::min(prefix.size(), GUESS_PREFIX_BYTES));
  if (prefix.empty()) return nullptr;
  if (const char* name = guess_binary(prefix, result)) return name;
  if (looks_like_ascii_text(prefix)) {
    result.coding = CODING_ASCII;
    const char* name = classify_text(prefix, result, stated);
    if (name) measure_extents(prefix, result);
    return name;
  }
  // Paper-tape data: only the Gerber and NC kinds come in these codings.
  const struct {
    int coding;
    bool (*test)(string_view);
    const std::array<uint8_t, 256>& table;
  } codings[] = {{CODING_EBCDIC, looks_like_ebcdic, ebcdic_to_ascii}, {CODING_EIA, looks_like_eia, eia_to_ascii}};
  for (const auto& c : codings) {
    if (!c.test(prefix)) continue;
    GUESS_RESULT r = result;
    r.coding = c.coding;
    const std::string text = translate(prefix, c.table);
    const char* name = classify_text(text, r, stated);
    if (name && (r.kind == GUESS_GERBER_X || r.kind == GUESS_GERBER_D || r.kind == GUESS_GERBER_MDA ||
                 r.kind == GUESS_EXCELLON || r.kind == GUESS_WESSEL || r.kind == GUESS_SIEB_MEYER)) {
      measure_extents(text, r);
      result = r;
      return name;
    }
  }
  return nullptr;
}

// Up to `bytes` bytes from the start of the file; empty when it cannot be opened.
std::string file_start(const std::string& path, size_t bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::string();
  std::string text(bytes, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file.get()));
  return text;
}

// The parameter file beside an NC program, when there is one ("nc_param.txt", any case).
std::string read_nc_parameter_file(const std::string& program) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = fs::path(program).parent_path();
  if (folder.empty()) folder = ".";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if (name.size() != 12 || !starts_with_nocase(name, "nc_param.txt") || !it->is_regular_file(type_ec)) continue;
    return file_start(it->path().string(), GUESS_PREFIX_BYTES);
  }
  return std::string();
}

// The data format an environment file's header gives: "[" or "[<" and the version on the first line,
// the job's name on a line of its own from version 2 on, then the integer digits, the decimal digits
// and the format flags (0x01 leading zeros omitted, 0x02 absolute, 0x04 metric, 0x08 360-degree
// arcs). False when the text is no environment or its header gives no usable format.
bool environment_format(string_view text, GUESS_RESULT& r) {
  const std::vector<string_view> first = nonblank_lines(text, 1);
  if (first.empty() || text[0] != '[' || !is_environment(first)) return false;
  const bool versioned = first[0].size() > 1;
  if (versioned) {
    const long version = read_number(first[0], 2);
    if (version < 2 || version > 4) return false;
  }
  // Past the end of a line (CR LF, LF or CR).
  const auto next_line = [&](size_t at) {
    const size_t end = text.find_first_of("\r\n", at);
    if (end == string_view::npos) return text.size();
    return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  };
  size_t i = next_line(0);
  if (versioned) i = next_line(i);
  long bytes[3];
  for (long& b : bytes) {
    while (i < text.size() && is_blank(text[i])) ++i;
    b = read_number(text, i);
    if (b < 0) return false;
    while (i < text.size() && is_digit(text[i])) ++i;
  }
  if (bytes[0] > 6 || bytes[1] > 6 || bytes[0] + bytes[1] == 0 || bytes[2] > 255) return false;
  const long flags = bytes[2];
  r.integer_digits = static_cast<int32_t>(bytes[0]);
  r.decimal_digits = static_cast<int32_t>(bytes[1]);
  r.zeros = (flags & 0x01) ? GUESS_LEADING_OMITTED : GUESS_TRAILING_OMITTED;
  r.absolute = (flags & 0x02) ? 1 : 0;
  r.inch = (flags & 0x04) ? 0 : 1;
  r.all_quadrant = (flags & 0x08) ? 1 : 0;
  return true;
}

// The environment file of the same stem beside a data file ("top.gbr" -> "top.env", the extension in
// any case), named as the export names it; empty when there is none.
std::string environment_beside(const std::string& data_path) {
  namespace fs = std::filesystem;
  std::string exact;
  with_extension(exact, data_path.c_str(), "env");
  std::error_code ec;
  if (fs::is_regular_file(exact, ec)) return exact;
  const std::string wanted = file_name_part(exact.c_str());
  fs::path folder = fs::path(exact).parent_path();
  if (folder.empty()) folder = ".";
  std::vector<fs::path> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t stem = wanted.size() - 3;
    std::error_code type_ec;
    if (name.size() == wanted.size() && name.compare(0, stem, wanted, 0, stem) == 0 &&
        starts_with_nocase(string_view(name).substr(stem), "env") && it->is_regular_file(type_ec))
      found.push_back(it->path());
  }
  if (found.empty()) return std::string();
  return std::min_element(found.begin(), found.end())->string();
}

// An RS-274-D file cannot state its format or its apertures: our Basic Gerber export writes them into
// an environment file beside it. When one reads as an environment, the data format is taken from it
// and its path becomes the second name, whose apertures the import loads before the file is read.
// The extents are measured again in that format.
void apply_environment_beside(string_view prefix, GUESS_RESULT& r) {
  const std::string env = environment_beside(r.path);
  if (env.empty()) return;
  const std::string header = file_start(env, 4096);
  GUESS_RESULT with_env = r;
  if (!environment_format(header, with_env)) return;
  with_env.format_known = 1;
  with_env.second_name = env;
  r = with_env;
  if (r.coding == CODING_EBCDIC) measure_extents(translate(prefix, ebcdic_to_ascii), r);
  else if (r.coding == CODING_EIA) measure_extents(translate(prefix, eia_to_ascii), r);
  else measure_extents(prefix, r);
}

// Our Basic Gerber export of one flash or one draw is too short to be told by its blocks alone; word
// blocks throughout with an operation, and an environment beside it that reads as one, make it that
// file.
const char* guess_basic_beside_environment(string_view prefix, GUESS_RESULT& r) {
  if (prefix.find('*') == string_view::npos) return nullptr;
  const GERBER_SCAN s = scan_gerber_blocks(prefix, true);
  if (s.blocks == 0 || s.operations < 1 || s.gerber_blocks != s.blocks) return nullptr;
  GUESS_RESULT basic = r;
  basic.kind = GUESS_GERBER_D;
  basic.asterisk_ends_block = 1;
  apply_gerber_scan(s, basic);
  basic.zeros = zeros_from_digits(s.digits, GUESS_LEADING_OMITTED);
  apply_environment_beside(prefix, basic);
  if (basic.second_name.empty()) return nullptr;
  r = basic;
  return "Gerber RS-274-D";
}

}  // namespace

const char* guess_file_content(string_view prefix, GUESS_RESULT& result) {
  NC_STATED stated;
  return guess_content(prefix, result, stated);
}

const char* GuessFileType(IMPORT_GUESSFILE* record, int verbose, const char* text, int product_id) {
  (void)verbose, (void)text, (void)product_id;
  if (!record) return nullptr;
  GUESS_RESULT& r = record->result;
  r = GUESS_RESULT();
  r.path = record->path;
  std::error_code ec;
  if (std::filesystem::is_directory(record->path, ec)) {
    r.kind = GUESS_FOLDER;
    return "Folder";
  }
  r.kind = GUESS_UNKNOWN;
  // Only regular files: a pipe or a device could block or never end.
  if (!std::filesystem::is_regular_file(record->path, ec)) return nullptr;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(record->path.c_str(), "rb"), &std::fclose);
  if (!file) return nullptr;
  std::string prefix(GUESS_PREFIX_BYTES, '\0');
  prefix.resize(std::fread(prefix.data(), 1, prefix.size(), file.get()));
  NC_STATED stated;
  const char* name = guess_content(prefix, r, stated);
  if (name && r.kind == GUESS_EXCELLON && r.coding == CODING_ASCII && !r.format_known &&
      apply_nc_parameter_file(read_nc_parameter_file(record->path), stated, r))
    measure_extents(prefix, r);
  if (name && r.kind == GUESS_GERBER_D) apply_environment_beside(prefix, r);
  if (!name) name = guess_basic_beside_environment(prefix, r);
  // Data beyond the coordinate range is shifted by the centre of its extents: measure the whole file
  // then, so that the offset centres all of it.
  if (name && r.needs_offset && r.coding == CODING_ASCII && prefix.size() == GUESS_PREFIX_BYTES) {
    std::rewind(file.get());
    EXTENT_SCANNER scanner(r);
    std::string chunk(1 << 20, '\0');
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0;)
      scanner.feed(string_view(chunk.data(), n));
    scanner.finish();
    scanner.result(r);
  }
  return name;
}

std::string GetImportDirectoryInformation(IMPORT_DIR_INFO* info) {
  if (!info) return std::string();
  info->entries.clear();
  info->unpacked_folder.clear();
  info->refused.clear();
  info->error.clear();
  string_view request = info->request;
  if (starts_with_nocase(request, "Zip=")) {
    request.remove_prefix(4);
    ZIP_UNPACKED unpacked;
    unpack_zip_archive(std::string(request).c_str(), info->zip_limits, unpacked);
    info->unpacked_folder = unpacked.folder;
    info->refused = unpacked.refused;
    info->error = unpacked.error;
    std::string names;
    for (const std::string& name : unpacked.names) {
      IMPORT_GUESSFILE record;
      record.path = unpacked.folder + name;
      GuessFileType(&record, 0, nullptr, info->product_id);
      info->entries.push_back(record.result);
      if (!names.empty()) names += ", ";
      names += name;
    }
    return names;
  }
  if (starts_with_nocase(request, "Directory=")) request.remove_prefix(10);
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(fs::path(request), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if (name.empty() || name[0] == '.' || !it->is_regular_file(type_ec)) continue;
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::string names;
  for (const fs::path& path : files) {
    IMPORT_GUESSFILE record;
    record.path = path.string();
    GuessFileType(&record, 0, nullptr, info->product_id);
    info->entries.push_back(record.result);
    if (!names.empty()) names += ", ";
    names += path.filename().string();
  }
  return names;
}
