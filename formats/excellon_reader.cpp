// The Excellon dialect of the NC reader: the header (M48 ... %), tool definitions and comments, holes,
// repeats, slots, drilled circles, package patterns, step-and-repeat patterns and canned text.
// Rout blocks (G00 ... M15 ... M16/M17, G01 to G03, G32/G33) go to the rout reader (nc_rout_reader.cpp).

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/expansion_bound.h"
#include "formats/import_commands.h"
#include "formats/nc_reader.h"
#include "formats/nc_reader_state.h"
#include "model/nc_tools.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace nc {

namespace {

// Set when a line was read ahead (after canned text) and must still be parsed as a block.
bool reparse_line = false;

// ---- Units and sizes -----------------------------------------------------------------------------

void unit_statement(const std::string& statement) {
  if (format_fixed()) return;
  NC_NUMBER_FORMAT spec;
  ParseNumberFormatSpec(spec, statement.c_str());
  NC_FORMAT& f = reader.format;
  if (spec.units == 1) f.format.flags &= static_cast<uint8_t>(~CF_METRIC);
  if (spec.units == 2) f.format.flags |= CF_METRIC;
  // LZ keeps leading zeros (trailing ones omitted), TZ keeps trailing zeros.
  if (spec.zeros == 2) set_nc_zero_mode(f, 0);
  if (spec.zeros == 1) set_nc_zero_mode(f, 1);
  if (spec.int_digits >= 0) f.format.int_digits = static_cast<uint8_t>(spec.int_digits);
  if (spec.dec_digits >= 0) f.format.dec_digits = static_cast<uint8_t>(spec.dec_digits);
  make_format_current();
}

void set_units(int word) {
  reader.units_word = word;
  if (format_fixed()) return;
  if (word == 1) reader.format.format.flags |= CF_METRIC;
  else reader.format.format.flags &= static_cast<uint8_t>(~CF_METRIC);
  make_format_current();
}

// A unit word at the cursor ("inches", "mils", "cm", "mm" or an abbreviation): its unit, consumed.
int read_unit_word() {
  skip_blanks();
  int length = 0;
  const int unit = unit_suffix_at(reader.line.c_str() + reader.pos, length);
  if (unit < 0) return -1;
  const char after = reader.line.c_str()[reader.pos + length];
  if (std::isalpha(static_cast<unsigned char>(after))) return -1;
  reader.pos += static_cast<size_t>(length);
  return unit;
}

// The size a tool parameter gives, in database units.
int64_t read_tool_size() {
  const size_t start = reader.pos;
  const bool decimal = reader.decimal_tool_sizes;
  double in_units = 0;
  int64_t implied = 0;
  if (decimal) in_units = read_decimal();
  else implied = read_coordinate_number();
  const int unit = read_unit_word();
  if (unit >= 0) {
    // A unit word names the unit of the number as written.
    if (!decimal) {
      reader.pos = start;
      in_units = read_decimal();
      read_unit_word();
    }
    return checked_size(in_units * db_units_per(unit));
  }
  const bool file_metric = (reader.format.format.flags & CF_METRIC) != 0;
  bool opposite = (reader.format.nc_flags & 0x80) != 0;
  if (reader.units_word != 0 && (reader.units_word == 1) != file_metric) opposite = !opposite;
  double value = decimal ? in_units * db_per_file_unit() : static_cast<double>(implied);
  if (opposite) value = file_metric ? value * 25.4 : value / 25.4;
  return checked_size(value);
}

// ---- Comments ------------------------------------------------------------------------------------

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Holesize comments of the form "T1 Holesize 1. = 35.000 PLATED MILS" define a tool.
void holesize_comment(const std::string& text, const std::string& up) {
  const size_t at = up.find("HOLESIZE");
  if (at == std::string::npos) return;
  int tool = 0;
  double value = 0;
  char mark = 0;
  if (std::sscanf(up.c_str() + at, "HOLESIZE %d%c = %lf", &tool, &mark, &value) != 3) {
    if (std::sscanf(up.c_str() + at, "HOLESIZE %d = %lf", &tool, &value) != 2) return;
  }
  int explicit_tool = 0;
  if (std::sscanf(up.c_str(), "T%d HOLESIZE", &explicit_tool) == 1) tool = explicit_tool;
  if (!std::isfinite(value)) return;
  // The unit word and the tool type may follow the value in either order.
  int unit = -1;
  int type = TOOL_UNDEFINED;
  const size_t eq = up.find('=', at);
  size_t p = up.find_first_of(" \t", eq == std::string::npos ? at : up.find_first_not_of(" =\t", eq + 1));
  while (p != std::string::npos && p < text.size()) {
    const size_t word_start = up.find_first_not_of(" \t", p);
    if (word_start == std::string::npos) break;
    const size_t word_end = up.find_first_of(" \t", word_start);
    const std::string word = text.substr(word_start, word_end - word_start);
    if (unit < 0) unit = unit_keyword_index(word.c_str());
    if (type == TOOL_UNDEFINED) type = tool_type_from_name(word.c_str());
    p = word_end;
  }
  const double factor = unit >= 0 ? db_units_per(unit) : 1000.0;
  if (type == TOOL_UNDEFINED) type = TOOL_PLATED_IF_UNDEFINED;
  select_tool(tool);
  define_tool(checked_size(value * factor), type);
  reader.tool_aperture = nullptr;
}

void comment(const std::string& text) {
  const std::string up = upper(text);
  const size_t type_at = up.find("TYPE=");
  if (type_at != std::string::npos) {
    const char* rest = up.c_str() + type_at + 5;
    if (std::strncmp(rest, "PLATED", 6) == 0) reader.default_tool_type = TOOL_PLATED;
    else if (std::strncmp(rest, "NON_PLATED", 10) == 0) reader.default_tool_type = TOOL_NON_PLATED;
  }
  // Some CAD tools give the digits of an LZ/TZ file only in a comment ";FILE_FORMAT=2:5".
  int int_digits = 0, dec_digits = 0;
  const size_t file_format = up.find("FILE_FORMAT=");
  if (file_format != std::string::npos && !format_fixed() &&
      std::sscanf(up.c_str() + file_format, "FILE_FORMAT=%d:%d", &int_digits, &dec_digits) == 2 && int_digits >= 0 &&
      int_digits <= 9 && dec_digits >= 0 && dec_digits <= 9) {
    reader.format.format.int_digits = static_cast<uint8_t>(int_digits);
    reader.format.format.dec_digits = static_cast<uint8_t>(dec_digits);
    make_format_current();
  }
  holesize_comment(text, up);
}

// ---- Tools ---------------------------------------------------------------------------------------

void tool_parameters() {
  int type = reader.default_tool_type;
  int64_t diameter = 0;
  const auto unknown_word = [] {
    if (!warning_number(71, WARN_YES_NO, reader.line_number, reader.line.c_str())) abort_file();
    while (peek() && peek() != ' ' && peek() != ';') take();
  };
  for (;;) {
    skip_blanks();
    const int c = peek();
    if (c == 0 || c == ';') break;
    if (c == 'B' || c == 'F' || c == 'S' || c == 'Z') {
      take();
      read_decimal();
    } else if (c == 'C') {
      take();
      diameter = read_tool_size();
    } else if (c == 'H' && follows("HOLESIZE")) {
      break;
    } else if (std::isdigit(c) || c == '.') {
      // A point with no number after it is no diameter (and would be met again and again).
      const size_t before = reader.pos;
      const int64_t size = read_tool_size();
      if (reader.pos == before) unknown_word();
      else diameter = size;
    } else if (c == 'N' && follows("NON_PLATED")) {
      reader.pos += 10;
      type = TOOL_NON_PLATED;
    } else if (c == 'P' && follows("PLATED")) {
      reader.pos += 6;
      type = TOOL_PLATED;
    } else if (read_unit_word() >= 0) {
      // A unit word after its number was taken with the number.
    } else {
      unknown_word();
    }
  }
  if (diameter > 0) define_tool(diameter, type);
}

void tool_definition() {
  for (size_t k = reader.pos; k + 1 < reader.line.size(); ++k)
    if (reader.line[k] == ',' && std::isdigit(static_cast<unsigned char>(reader.line[k + 1]))) reader.line[k] = '.';
  tool_parameters();
  const size_t semicolon = reader.line.find(';', reader.pos);
  if (semicolon != std::string::npos) comment(reader.line.substr(semicolon + 1));
}

// ---- Header --------------------------------------------------------------------------------------

std::string next_token() {
  const size_t comma = reader.line.find(',');
  if (comma == std::string::npos) return {};
  const size_t end = reader.line.find(',', comma + 1);
  std::string t = upper(reader.line.substr(comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  return t;
}

void zero_set_from_header() {
  // Z,X..Y.. sets the zero; ZC,X..Y.. moves it.
  const bool relative = follows("ZC");
  reader.pos += relative ? 2 : 1;
  skip_blanks();
  if (peek() != ',') return;
  take();
  skip_blanks();
  if (relative) {
    const lPOINT d = read_increment();
    reader.zero_offset = checked_point(int64_t{reader.zero_offset.x} + d.x, int64_t{reader.zero_offset.y} + d.y);
    return;
  }
  int64_t x = 0, y = 0;
  while (at_xy()) {
    const int axis = take();
    (axis == 'X' ? x : y) = read_coordinate_number();
  }
  reader.zero_offset = checked_point(x, y);
}

void read_header() {
  while (read_line()) {
    const std::string up = upper(reader.line);
    if (up[0] == '%' || up.compare(0, 3, "M95") == 0) break;
    if (up[0] == ';') {
      comment(reader.line.substr(1));
    } else if (up[0] == 'B') {
      if (reader.block_delete & 2) {
        const std::string t = next_token();
        reader.block_delete = (reader.block_delete & ~1u) | (t.size() > 1 && t[1] == 'N' ? 1u : 0u);
      }
    } else if (up.compare(0, 4, "FMAT") == 0) {
      reader.format1 = next_token() == "1";
    } else if (up.compare(0, 3, "ICI") == 0) {
      if (!format_fixed()) {
        if (next_token() == "OFF") reader.format.format.flags |= CF_ABSOLUTE;
        else reader.format.format.flags &= static_cast<uint8_t>(~CF_ABSOLUTE);
        make_format_current();
      }
    } else if (up.compare(0, 2, "IN") == 0) {
      reader.units_word = 2;
      unit_statement(up);
    } else if (up.compare(0, 3, "M71") == 0) {
      set_units(1);
    } else if (up.compare(0, 3, "M72") == 0) {
      set_units(2);
    } else if (up.compare(0, 2, "ME") == 0) {
      reader.units_word = 1;
      unit_statement(up);
    } else if (up[0] == 'T') {
      take();
      select_tool(read_unsigned(3));
      tool_definition();
    } else if (up[0] == 'X' || up[0] == 'Y') {
      show_error_number(196, reader.line.c_str());
      abort_file();
    } else if (up[0] == 'Z') {
      zero_set_from_header();
    }
  }
  make_format_current();
  mark_program_start();
}

// ---- Patterns ------------------------------------------------------------------------------------

struct REPEAT_BLOCK {
  lPOINT offset;
  uint8_t mirror = 0;
};

// The X/Y words (increments from 0) and mirror codes of the rest of a repeat block.
REPEAT_BLOCK read_repeat_block() {
  REPEAT_BLOCK b;
  int64_t x = 0, y = 0;
  for (int c = peek(); c; c = peek()) {
    if (c == 'X' || c == 'Y') {
      take();
      (c == 'X' ? x : y) = read_coordinate_number();
    } else if (c == 'M') {
      take();
      switch (read_unsigned(2)) {
        case 21:
        case 80: b.mirror ^= MIRROR_X; break;
        case 22:
        case 90: b.mirror ^= MIRROR_Y; break;
        case 23:
        case 70: b.mirror ^= MIRROR_SWAP; break;
        default: break;
      }
    } else {
      take();
    }
  }
  b.offset = checked_point(x, y);
  return b;
}

bool next_line_starts_with_any(const char* const* codes, int n) {
  const std::string& text = reader.text;
  size_t p = reader.next_offset;
  while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
  for (int k = 0; k < n; ++k)
    if (text.compare(p, std::strlen(codes[k]), codes[k]) == 0) return true;
  return false;
}

// Pattern levels: the body is read at level 0 with the transform of the copy being drilled; level k
// (k >= 1) is the pattern that the k-th end-of-pattern line closes (the body and the repeats of the
// levels below it) and keeps the repeat that runs it with the origin and mirror of its current copy.
// All levels share the body's start, so "M01 R2M02Y.. M01 R3M02X.." repeats rows, then columns.

// Every level above the body starts its first copy where the body stands.
void start_pattern_levels() {
  const NC_PATTERN& body = reader.patterns[0];
  for (int k = 1; k <= MAX_PATTERN_NESTING; ++k) {
    NC_PATTERN& e = reader.patterns[k];
    e.origin = body.origin;
    e.mirror = body.mirror;
    e.repeat_offset = NO_OFFSET;
    e.count = 0;
  }
}

bool any_repeat_running() {
  for (int k = 1; k <= MAX_PATTERN_NESTING; ++k)
    if (reader.patterns[k].repeat_offset != NO_OFFSET) return true;
  return false;
}

// Moves the level to its next copy and reads the body again: the levels inside start afresh there.
void apply_repeat(int level, const REPEAT_BLOCK& b) {
  NC_PATTERN& e = reader.patterns[level];
  const lPOINT d = mirrored(b.offset, e.mirror);
  e.origin = checked_point(int64_t{e.origin.x} + d.x, int64_t{e.origin.y} + d.y);
  e.mirror ^= b.mirror;
  for (int k = 0; k < level; ++k) {
    reader.patterns[k].origin = e.origin;
    reader.patterns[k].mirror = e.mirror;
    reader.patterns[k].repeat_offset = NO_OFFSET;
  }
  for (int k = 0; k <= level; ++k) reader.patterns[k].copy_start_work = reader.work;
  reader.nesting = 0;
  seek_line(reader.patterns[0].start_offset, reader.patterns[0].start_line);
}

// Each further copy costs what the level's current copy cost (re-read lines, holes): counted before
// any is made.
void expect_copies(const NC_PATTERN& e, int32_t copies) {
  expect_work(expansion_product(std::max<int64_t>(reader.work - e.copy_start_work, 1), copies));
}

// M02 (Format 2) and M26: runs the pattern closed last again from its start, moved and mirrored.
void repeat_pattern(int32_t repeat_count) {
  if (reader.nesting == 0) {
    ask_block_ignored(37, "Syntax error");
    return;
  }
  const int level = reader.nesting;
  NC_PATTERN& e = reader.patterns[level];
  const REPEAT_BLOCK b = read_repeat_block();
  if (e.repeat_offset != reader.line_start) {
    if (b.offset == lPOINT() && b.mirror == 0) return;
    static const char* const closing[] = {"M01", "M08", "M24", "M27"};
    e.repeat_offset = reader.line_start;
    e.repeat_line = reader.line_number - 1;
    e.count = std::max(repeat_count, 0) - (next_line_starts_with_any(closing, 4) ? 1 : 0);
    expect_copies(e, std::max(e.count, 1));
    apply_repeat(level, b);
    return;
  }
  if (--e.count > 0) {
    expect_copies(e, e.count);
    apply_repeat(level, b);
    return;
  }
  // Done: the next time this block is reached it starts a new repeat.
  e.repeat_offset = NO_OFFSET;
}

// M01 (Format 2) and M24: one more level closes. While a repeat of that level runs, reading returns
// to its block, so that the repeat blocks before it are not met again.
void end_of_pattern() {
  if (reader.nesting >= MAX_PATTERN_NESTING) {
    show_error_number(84, reader.line_number);
    abort_file();
  }
  // A body reached without any repeat running is a pattern's first copy (also when no M25 began it).
  if (reader.nesting == 0 && !any_repeat_running()) start_pattern_levels();
  const NC_PATTERN& closed = reader.patterns[++reader.nesting];
  if (closed.repeat_offset != NO_OFFSET) seek_line(closed.repeat_offset, closed.repeat_line);
}

void restore_base_pattern() {
  reader.nesting = 0;
  NC_PATTERN& base = reader.patterns[0];
  base.origin = reader.base_origin;
  base.mirror = 0;
  base.repeat_offset = NO_OFFSET;
  start_pattern_levels();
  for (NC_PATTERN& p : reader.patterns) p.copy_start_work = reader.work;
}

// M25, M31: the body starts here, drilled where the current level stands.
void pattern_start() {
  const NC_PATTERN current = reader.patterns[reader.nesting];
  reader.nesting = 0;
  NC_PATTERN& body = reader.patterns[0];
  body.origin = current.origin;
  body.mirror = current.mirror;
  body.start_offset = reader.next_offset;
  body.start_line = reader.line_number;
  body.repeat_offset = NO_OFFSET;
  start_pattern_levels();
  for (NC_PATTERN& p : reader.patterns) p.copy_start_work = reader.work;
}

// ---- Blocks --------------------------------------------------------------------------------------

// M00 in Format 2 and M02 in Format 1, by the M00 choice.
void m00_action() {
  switch (import_options.nc_m00) {
    case 1: break;
    case 2:
      reader.tool_aperture = nullptr;
      reader.new_bucket_due = true;
      break;
    default: end_of_program(); break;
  }
}

void canned_text_block(bool vertical) {
  skip_blanks();
  if (peek() != ',') {
    ask_block_ignored(37, "Syntax error");
    return;
  }
  const std::string text = reader.line.substr(reader.pos + 1);
  reader.pos = reader.line.size();
  const lPOINT fallback = reader.position;
  if (!read_line()) {
    canned_text(text, fallback, vertical, "4X7");
    return;
  }
  if (at_xy()) {
    canned_text(text, read_point(), vertical, "4X7");
    reader.pos = reader.line.size();
    return;
  }
  canned_text(text, fallback, vertical, "4X7");
  // The line is an ordinary block: parse it from its start.
  reader.pos = 0;
  reparse_line = true;
}

// Returns false when the block ends.
bool m_code(int32_t repeat_count) {
  const int32_t m = read_unsigned(2);
  switch (m) {
    case 0:
      if (!reader.format1) m00_action();
      return true;
    case 1:
      if (!reader.format1) end_of_pattern();
      return true;
    case 2:
      if (reader.format1) m00_action();
      else repeat_pattern(repeat_count);
      return false;
    case 4:
    case 6:
    case 9:
    case 60:
    case 61: return true;
    case 8:
    case 27:
      restore_base_pattern();
      skip_blanks();
      if (peek()) end_of_program();
      return false;
    case 15: begin_rout_contour(); return true;
    case 16:
    case 17:
      if (reader.rout_mode) retract_rout_tool();
      return true;
    case 24: end_of_pattern(); return true;
    case 25:
    case 31: pattern_start(); return true;
    case 26: repeat_pattern(repeat_count); return false;
    case 30: end_of_program(); return false;
    case 47:
      skip_blanks();
      if (peek() == ',' && !ask_continue("Operator message: '%s'", reader.line.c_str() + reader.pos + 1)) abort_file();
      return false;
    case 48: read_header(); return false;
    case 70:
    case 72: set_units(2); return true;
    case 71: set_units(1); return true;
    case 97:
    case 98: canned_text_block(m == 98); return false;
    case 99:
      ask_block_ignored(169);
      read_line();
      reader.pos = reader.line.size();
      return false;
    default: ask_block_ignored(168); return false;
  }
}

void repeat_holes(int32_t count) {
  const lPOINT step = read_increment();
  expect_work(count);
  for (int32_t k = 0; k < count; ++k)
    drill_hit(checked_point(int64_t{reader.position.x} + step.x, int64_t{reader.position.y} + step.y));
  // Absolute coordinates go on from the last hole.
  const NC_PATTERN& frame = reader.patterns[reader.nesting];
  lPOINT rel{reader.position.x - reader.zero_offset.x - frame.origin.x,
             reader.position.y - reader.zero_offset.y - frame.origin.y};
  if (frame.mirror & MIRROR_SWAP) std::swap(rel.x, rel.y);
  if (frame.mirror & MIRROR_Y) rel.y = -rel.y;
  if (frame.mirror & MIRROR_X) rel.x = -rel.x;
  reader.abs_x = static_cast<int64_t>(rel.x + reader.offset_x);
  reader.abs_y = static_cast<int64_t>(rel.y + reader.offset_y);
}

// An R count as the writers write it, with as many digits as a block's copies take: a count of more
// digits than an int holds is read as one no bound of copies lets through, never cut short.
int32_t read_repeat_count() {
  if (peek() == '+') take();
  size_t digits = 0;
  while (std::isdigit(static_cast<unsigned char>(reader.line[reader.pos + digits]))) ++digits;
  if (digits <= 9) return read_unsigned(9);
  reader.pos += digits;
  return INT32_MAX;
}

// 'R': a repeat count followed by an M code or X/Y words. False when the block ends.
bool repeat_word() {
  const int32_t count = read_repeat_count();
  if (peek() == 'M') {
    take();
    return m_code(count);
  }
  if (at_xy()) {
    repeat_holes(count);
    return true;
  }
  ask_block_ignored(37, "Syntax error");
  return false;
}

// X/Y at the start of a block: a hole, a slot, a drilled circle, a repeat or a rout move.
// Returns false when the block ends.
bool coordinates() {
  lPOINT p = read_point();
  skip_blanks();
  if (follows("G85")) {
    reader.pos += 3;
    const lPOINT p2 = read_point();
    if (p2 != p) {
      slot(p, p2);
      return true;
    }
    p = p2;
  } else if (follows("G84")) {
    reader.pos += 3;
    skip_blanks();
    if (peek() == 'X') take();
    const int64_t diameter = read_coordinate_number();
    drilled_circle(p, diameter);
    return true;
  }
  if (reader.rout_mode) {
    record_rout_move(p);
    return true;
  }
  if (follows("M97") || follows("M98")) {
    // Canned text placed at the block's point.
    reader.position = p;
    const bool vertical = follows("M98");
    reader.pos += 3;
    skip_blanks();
    if (peek() == ',') {
      canned_text(reader.line.substr(reader.pos + 1), p, vertical, "4X7");
      reader.pos = reader.line.size();
    }
    return false;
  }
  drill_hit(p);
  if (peek() == 'R') {
    take();
    const int32_t count = read_repeat_count();
    if (at_xy()) repeat_holes(count);
    return true;
  }
  if (peek() == 'M') {
    take();
    return m_code(0);
  }
  return true;
}

void zero_set() {
  int64_t x = 0, y = 0;
  while (at_xy()) {
    const int axis = take();
    (axis == 'X' ? x : y) = read_coordinate_number();
  }
  if (import_settings().drill_ignore_zero_set) return;
  reader.zero_offset = checked_point(static_cast<int64_t>(std::nearbyint(x - reader.offset_x)),
                                     static_cast<int64_t>(std::nearbyint(y - reader.offset_y)));
  const NC_PATTERN& frame = reader.patterns[reader.nesting];
  reader.position =
      checked_point(int64_t{reader.zero_offset.x} + frame.origin.x, int64_t{reader.zero_offset.y} + frame.origin.y);
  reader.abs_x = reader.abs_y = 0;
}

// The two points of a package pattern on the next two lines.
bool two_points(lPOINT& p1, lPOINT& p2) {
  if (!read_line() || !at_xy()) return false;
  p1 = read_point();
  if (!read_line() || !at_xy()) return false;
  p2 = read_point();
  reader.pos = reader.line.size();
  return true;
}

void eight_pin_package() {
  lPOINT p1, p2;
  if (!two_points(p1, p2)) {
    ask_block_ignored(37, "Syntax error");
    return;
  }
  const int64_t r = 2 * tenth_inch();
  const int64_t dx = int64_t{p2.x} - p1.x, dy = int64_t{p2.y} - p1.y;
  int64_t cx = p1.x, cy = p1.y;
  if (std::llabs(dx) > std::llabs(dy)) cx += dx > 0 ? r : -r;
  else cy += dy > 0 ? r : -r;
  const auto diagonal = static_cast<int64_t>(std::nearbyint(static_cast<double>(r) * 0.7071067811865476));
  const int64_t offsets[8][2] = {{r, 0},  {diagonal, diagonal},   {0, r},  {-diagonal, diagonal},
                                 {-r, 0}, {-diagonal, -diagonal}, {0, -r}, {diagonal, -diagonal}};
  for (const auto& o : offsets) drill_hit(checked_point(cx + o[0], cy + o[1]));
}

void dual_inline_package() {
  int64_t pitch = 0, spacing = 0;
  while (at_xy()) {
    const int axis = take();
    (axis == 'X' ? pitch : spacing) = std::llabs(read_coordinate_number());
  }
  lPOINT p1, p2;
  if (!two_points(p1, p2)) {
    ask_block_ignored(37, "Syntax error");
    return;
  }
  dual_rows(p1, p2, pitch, spacing);
}

// An A word: the signed radius, held within the coordinate range.
int32_t radius_word() {
  return static_cast<int32_t>(std::clamp<int64_t>(read_coordinate_number(), -COORDINATE_LIMIT, COORDINATE_LIMIT));
}

// Returns false when the block ends.
bool g_code() {
  const int32_t g = read_unsigned(2);
  reader.last_g = g;
  switch (g) {
    case 0: {
      reader.rout_mode = true;
      if (at_xy()) {
        const lPOINT p = read_point();
        rapid_to(&p);
      } else {
        rapid_to(nullptr);
      }
      reader.compensation = 0;
      return false;
    }
    case 1: reader.interpolation &= static_cast<uint8_t>(~1u); return true;
    case 2: reader.interpolation = 1; return true;
    case 3: reader.interpolation = 3; return true;
    case 40:
    case 41:
    case 42: reader.compensation = static_cast<uint8_t>(g - 40); return true;
    case 4: return false;
    case 5:
    case 81:
      if (reader.rout_mode) finish_rout_contour();
      reader.rout_mode = false;
      return false;
    case 32:
    case 33: {
      const lPOINT centre = read_point();
      skip_blanks();
      if (peek() == 'A') {
        take();
        reader.radius = radius_word();
      }
      routed_circle(centre, g);
      return true;
    }
    case 82: dual_inline_package(); return false;
    case 83: eight_pin_package(); return false;
    case 90: reader.absolute = true; return true;
    case 91: reader.absolute = false; return true;
    case 92:
    case 93: zero_set(); return true;
    default: ask_block_ignored(168); return false;
  }
}

void tool_word() {
  size_t digits = 0;
  while (reader.pos + digits < reader.line.size() &&
         std::isdigit(static_cast<unsigned char>(reader.line[reader.pos + digits])))
    ++digits;
  int32_t number = 0;
  if (digits == 4) {
    // T0102: tool 01 with offset 02.
    number = (reader.line[reader.pos] - '0') * 10 + (reader.line[reader.pos + 1] - '0');
    reader.pos += 4;
  } else {
    number = read_unsigned(3);
  }
  if (reader.rout_mode) finish_rout_contour();
  select_tool(number);
  if (!reader.tool_aperture || reader.tool_number != number) return;
  skip_blanks();
  if (at_xy()) {
    coordinates();
    return;
  }
  tool_definition();
}

void percent_block() {
  if (reader.line_start < 101 && reader.line.size() > 2 && reader.line[1] == '%' &&
      std::isdigit(static_cast<unsigned char>(reader.line[2])))
    ask_block_ignored(37, "Syntax error");
  reader.abs_x = reader.abs_y = 0;
  mark_program_start();
}

// One block.
void parse_block() {
  for (;;) {
    const int c = take();
    switch (c) {
      case 0:
      case '=':
      case 'F': return;
      case ' ': continue;
      case '%': percent_block(); return;
      case '/':
        if (reader.block_delete & 1) return;
        continue;
      case ';': comment(reader.line.substr(reader.pos)); return;
      case 'A':
        // The sign is kept: a negative radius takes the arc's other centre.
        reader.radius = radius_word();
        reader.ij_given = false;
        return;
      case 'D': ask_block_ignored(177); return;
      case 'G':
        if (!g_code()) return;
        continue;
      case 'I':
        if (follows("NC")) {
          reader.units_word = 2;
          unit_statement(reader.line);
          return;
        }
        [[fallthrough]];
      case 'J': {
        const int64_t v = read_coordinate_number();
        const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(v, -2000000000, 2000000000));
        (c == 'I' ? reader.centre_offset.x : reader.centre_offset.y) = clamped;
        reader.ij_given = true;
        continue;
      }
      case 'M':
        if (follows("ETR")) {
          reader.units_word = 1;
          unit_statement(reader.line);
          return;
        }
        if (!m_code(0)) return;
        continue;
      case 'N': read_unsigned(9, true); continue;
      case 'P': ask_block_ignored(169); return;
      case 'R':
        if (!repeat_word()) return;
        continue;
      case 'T': tool_word(); return;
      case 'X':
      case 'Y':
        --reader.pos;
        if (!coordinates()) return;
        continue;
      default: {
        const std::string message = str_printf("Unknown field delimiter: '%c'", c);
        ask_block_ignored(37, message.c_str());
        return;
      }
    }
  }
}

// Whether the file's first tool definition with a C word writes its value with a decimal point.
bool first_tool_size_is_decimal() {
  const std::string& text = reader.text;
  size_t p = 0;
  while (p < text.size()) {
    size_t end = text.find_first_of("\r\n", p);
    if (end == std::string::npos) end = text.size();
    const size_t first = text.find_first_not_of(" \t", p);
    if (first + 1 < end && (text[first] == 'T' || text[first] == 't') &&
        std::isdigit(static_cast<unsigned char>(text[first + 1]))) {
      for (size_t k = first; k < end; ++k) {
        if (text[k] != 'C' && text[k] != 'c') continue;
        size_t q = k + 1;
        while (q < end && (std::isdigit(static_cast<unsigned char>(text[q])) || text[q] == ' ')) ++q;
        return q < end && text[q] == '.';
      }
    }
    p = end + 1;
  }
  return false;
}

}  // namespace

void read_excellon() {
  reader.decimal_tool_sizes = first_tool_size_is_decimal();
  reparse_line = false;
  while (reparse_line || read_line()) {
    reparse_line = false;
    parse_block();
    flush_rout_move();
  }
}

}  // namespace nc
