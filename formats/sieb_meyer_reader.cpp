// The Sieb & Meyer and Wessel dialects of the NC reader. A Sieb & Meyer program is a header line
// "%%<format number>", the program as a sequence of patterns (a body, then repeat blocks with M50 to
// M90 that place copies of it; M31 opens nested patterns; M30 closes a pattern) and a tool table
// behind a '$' line. A Wessel program is M01 holes and M20 tool changes.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "formats/expansion_bound.h"
#include "formats/import_commands.h"
#include "formats/nc_reader.h"
#include "formats/nc_reader_state.h"
#include "model/nc_tools.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/text_units.h"

namespace nc {

namespace {

struct SM_PATTERN {
  size_t start = 0;
  int32_t start_line = 0;
  size_t end = 0;
  int32_t end_line = 0;
  bool has_repeat = false;
  size_t repeat_offset = 0;
  int32_t repeat_line = 0;
};

struct FRAME {
  lPOINT origin;
  uint8_t mirror = 0;
};

// ---- Format numbers ----------------------------------------------------------------------------------

COORD_FORMAT format_for_number(int32_t number) {
  struct ROW {
    bool metric;
    bool leading_omitted;
    uint8_t int_digits, dec_digits;
  };
  static const ROW by_last_digit[10] = {
      {false, false, 2, 4},  // any other
      {true, true, 4, 2},   {true, true, 3, 3},  {true, false, 3, 2}, {true, false, 4, 2},  {true, false, 3, 3},
      {true, false, 4, 3},  {false, true, 3, 3}, {false, true, 2, 4}, {false, false, 2, 3},
  };
  ROW row = by_last_digit[number % 10];
  if (number % 1000 == 0) row = {true, true, 3, static_cast<uint8_t>(number < 3000 ? 2 : 3)};
  COORD_FORMAT f;
  f.flags = static_cast<uint8_t>(CF_ABSOLUTE | (row.metric ? CF_METRIC : 0) |
                                 (row.leading_omitted ? CF_LEADING_ZEROS_OMITTED : 0));
  f.int_digits = row.int_digits;
  f.dec_digits = row.dec_digits;
  return f;
}

void set_format_number(int32_t number) {
  reader.format_number = number;
  if (format_fixed()) return;
  reader.format.format = format_for_number(number);
  reader.format.nc_flags &= static_cast<uint8_t>(~0x0C);
  make_format_current();
}

// ---- Tool tables ---------------------------------------------------------------------------------

// Inch files give inches, metric files hundredths of a millimetre.
int64_t tool_size_units(double value) {
  const bool metric = (reader.format.format.flags & CF_METRIC) != 0;
  return checked_size(value * (metric ? db_units_per(UNIT_MM) / 100 : db_units_per(UNIT_INCH)));
}

// Before code 3000: the '$' line holds up to 15 tools, the size first in each tool's group of
// '$'-separated fields. Our writer (and the machines' own table) gives all fifteen tools six '$'
// each ("$" then "<size>$$$$$$" per tool, 91 in all); shorter lines are read as five-'$' groups.
int dollar_fields_per_tool(const std::string& line, size_t first_dollar) {
  constexpr std::ptrdiff_t FULL_SIX_FIELD_TABLE = 1 + 15 * 6;
  return std::count(line.begin() + static_cast<std::ptrdiff_t>(first_dollar), line.end(), '$') >= FULL_SIX_FIELD_TABLE
             ? 6
             : 5;
}

void read_dollar_line_tools() {
  const std::string& line = reader.line;
  size_t p = line.find('$');
  if (p == std::string::npos) return;
  const int fields = dollar_fields_per_tool(line, p);
  for (int tool = 1; tool <= 15 && p != std::string::npos; ++tool) {
    if (std::count(line.begin() + static_cast<std::ptrdiff_t>(p), line.end(), '$') < fields) break;
    const char* size_text = line.c_str() + p + 1;
    char* size_end = nullptr;
    const double size = std::strtod(size_text, &size_end);
    // An empty field is a tool the program does not use: it stays undefined.
    if (size_end != size_text && std::isfinite(size)) {
      select_tool(tool);
      define_tool(tool_size_units(size), TOOL_PLATED_IF_UNDEFINED);
    }
    for (int field = 0; field < fields && p != std::string::npos; ++field) p = line.find('$', p + 1);
  }
}

// From code 3000: the lines behind the '$' line select tools with T and size them with D.
void read_tool_lines() {
  while (read_line()) {
    for (int c = take(); c; c = take()) {
      if (c == 'T') {
        // A T without a number selects no tool, so that a D after it sizes none.
        const int32_t tool = read_unsigned(3, true);
        if (tool > 0) {
          select_tool(tool);
        } else {
          reader.tool_aperture = nullptr;
          reader.tool_number = 0;
        }
      } else if (c == 'D') {
        const double size = read_decimal();
        if (reader.tool_aperture) define_tool(tool_size_units(size), TOOL_PLATED_IF_UNDEFINED);
      }
    }
  }
}

// ---- Header --------------------------------------------------------------------------------------

// Reads the header; returns the offset of the '$' line (the end of the program) or the file's end.
size_t read_header(bool& dollar_found) {
  dollar_found = false;
  while (read_line()) {
    const std::string& line = reader.line;
    if (line[0] == '$') {
      dollar_found = true;
      return reader.line_start;
    }
    if (line[0] == '%') {
      reader.header_seen = true;
      take();
      if (peek() == '%') take();
      skip_blanks();
      const int32_t number = read_unsigned(4, true);
      if (number >= 1000) set_format_number(number);
      mark_program_start();
    } else if (reader.header_seen && (line.compare(0, 3, "M49") == 0 || line.compare(0, 3, "m49") == 0)) {
      size_t fa = line.find("FA");
      if (fa == std::string::npos) fa = line.find("fa");
      if (fa == std::string::npos) continue;
      reader.pos = fa + 2;
      int64_t x = 0, y = 0;
      for (skip_blanks(); at_xy(); skip_blanks()) {
        const int axis = take();
        (axis == 'X' ? x : y) = read_coordinate_number();
      }
      if (!import_settings().drill_ignore_zero_set)
        reader.zero_offset = checked_point(static_cast<int64_t>(std::nearbyint(x - reader.offset_x)),
                                           static_cast<int64_t>(std::nearbyint(y - reader.offset_y)));
      mark_program_start();
    }
  }
  return reader.text.size();
}

// ---- M codes of a line -----------------------------------------------------------------------------

// Calls fn(code) for each M code of the current line up to its end or a '('; fn returns false to stop.
// Text behind M34 .. M42, M97 and M98 is not examined. An 'M' without a digit is error 170.
template <class FN>
void for_each_m_code(FN fn) {
  reader.pos = 0;
  for (int c = take(); c && c != '('; c = take()) {
    if (c != 'M') continue;
    if (!std::isdigit(peek())) digit_expected();
    const int32_t m = read_unsigned(2);
    if (!fn(m)) return;
    if ((m >= 34 && m <= 42) || m == 97 || m == 98) return;
  }
}

int count_m31() {
  int n = 0;
  for_each_m_code([&](int32_t m) {
    if (m == 31) ++n;
    return true;
  });
  return n;
}

bool is_repeat_code(int32_t m) { return m == 50 || m == 60 || m == 70 || m == 80 || m == 90; }

// ---- Patterns ------------------------------------------------------------------------------------

SM_PATTERN locate_pattern(int k, size_t start, int32_t start_line, size_t enclosing_end, int32_t enclosing_end_line) {
  SM_PATTERN p;
  p.start = start;
  p.start_line = start_line;
  p.end = enclosing_end;
  p.end_line = enclosing_end_line;
  seek_line(start, start_line);
  int depth = 0;
  bool first = true;
  while (reader.next_offset < enclosing_end && read_line() && reader.line_start < enclosing_end) {
    int own_m31 = first ? k : 0;
    first = false;
    bool ended = false;
    for_each_m_code([&](int32_t m) {
      if (m == 31) {
        if (own_m31 > 0) --own_m31;
        else ++depth;
      } else if (is_repeat_code(m) && depth == 0 && !p.has_repeat) {
        p.has_repeat = true;
        p.repeat_offset = reader.line_start;
        p.repeat_line = reader.line_number - 1;
      } else if (m == 30) {
        if (depth > 0) {
          --depth;
        } else {
          p.end = reader.next_offset;
          p.end_line = reader.line_number;
          ended = true;
          return false;
        }
      } else if (m == 47) {
        skip_blanks();
        if (peek() == ',' && !ask_continue("Operator message: '%s'", reader.line.c_str() + reader.pos + 1))
          abort_file();
        return false;
      }
      return true;
    });
    if (ended) break;
  }
  return p;
}

lPOINT frame_point(int64_t x, int64_t y, const FRAME& frame) {
  lPOINT p = checked_point(static_cast<int64_t>(std::nearbyint(x - reader.offset_x)),
                           static_cast<int64_t>(std::nearbyint(y - reader.offset_y)));
  p = mirrored(p, frame.mirror);
  return checked_point(int64_t{p.x} + reader.zero_offset.x + frame.origin.x,
                       int64_t{p.y} + reader.zero_offset.y + frame.origin.y);
}

struct REPEAT_LINE {
  uint32_t codes = 0;  // M60 1, M70 2, M80 4, M90 8, M50 0x10, M30 0x20
  int32_t count = 1;
  int64_t x = 0, y = 0;
  bool v2 = false;
};

REPEAT_LINE read_repeat_line() {
  REPEAT_LINE r;
  reader.pos = 0;
  for (int c = take(); c && c != '('; c = take()) {
    switch (c) {
      case 'M': {
        if (!std::isdigit(peek())) digit_expected();
        switch (read_unsigned(2)) {
          case 30: r.codes |= 0x20; break;
          case 50: r.codes |= 0x10; break;
          case 60: r.codes |= 1; break;
          case 70: r.codes |= 2; break;
          case 80: r.codes |= 4; break;
          case 90: r.codes |= 8; break;
          default: break;
        }
        break;
      }
      case 'W': r.count = std::max(read_unsigned(5, true), 0); break;
      case 'X': r.x = read_coordinate_number(); break;
      case 'Y': r.y = read_coordinate_number(); break;
      case 'V':
        if (read_unsigned(1, true) == 2) r.v2 = true;
        break;
      default: break;
    }
  }
  return r;
}

// The mirror bits of the M60/M70/M80/M90 combination; -1 outside the table.
int mirror_bits_of(uint32_t codes) {
  switch (codes & 0x0F) {
    case 0: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 1 | 2: return 4;
    case 1 | 8: return 5;
    case 1: return 6;
    case 1 | 4: return 7;
    default: return -1;
  }
}

void run_pattern(const SM_PATTERN& p, int level, int k, const FRAME& enclosing);

struct BLOCK_STATE {
  bool has_point = false;
  lPOINT point;
  int row_mode = 0;  // 0 none, 1 two rows, 2 one row, 3 slot
  lPOINT first;
  bool point_after_first = false;  // an X or Y word followed the G85 or V word
  int32_t count = 0;
  int block_g = -1;
  bool tool_change = false;
  bool rout_was_on = false;
  bool move_only = false;  // a T0 word: the tool comes up and moves to the point
};

lPOINT block_point(const BLOCK_STATE& b) { return b.has_point ? b.point : reader.position; }

// A slot may be written on two lines ("X..Y..G85" then "X..Y.."): the start waits for the next
// block's point.
std::optional<lPOINT> open_slot_start;

void slot_or_hole(const lPOINT& start, const lPOINT& end) {
  if (start == end) drill_hit(end);
  else slot(start, end);
}

// The start of a two-line slot is drilled as a hole when no end point follows.
void drill_open_slot_start() {
  if (open_slot_start) drill_hit(*open_slot_start);
  open_slot_start.reset();
}

void canned_text_here(BLOCK_STATE& b, bool vertical) {
  skip_blanks();
  if (peek() == ',') take();
  canned_text(reader.line.substr(reader.pos), block_point(b), vertical, "5X7");
  reader.pos = reader.line.size();
  // The point placed the text: the block drills nothing there.
  b.has_point = false;
}

// The block's end: a hole, a row, a slot, a circle or a rout move at the block's point.
void finish_block(BLOCK_STATE& b) {
  if (open_slot_start && b.has_point && b.row_mode == 0 && b.block_g < 0 && !b.move_only) {
    slot_or_hole(*open_slot_start, b.point);
    open_slot_start.reset();
    b.has_point = false;
  } else if (b.has_point || b.row_mode != 0) {
    drill_open_slot_start();
  }
  if (b.has_point) {
    switch (b.row_mode) {
      case 1: dual_rows(b.first, b.point, 0, 0); break;
      case 2:
        hole_row(b.first, checked_point(int64_t{b.first.x} - b.point.x, int64_t{b.first.y} - b.point.y), b.count);
        break;
      case 3:
        if (b.point_after_first) slot_or_hole(b.first, b.point);
        else open_slot_start = b.first;
        break;
      default:
        if (b.block_g == 84) drilled_circle(b.point, 2 * std::llabs(int64_t{reader.radius}));
        else if (b.block_g >= 45 && b.block_g <= 48) routed_circle(b.point, b.block_g);
        else if (b.block_g == 49 || b.block_g == 50) routed_rectangle(b.point, b.block_g);
        else if (reader.rout_mode) rout_move_to(b.point);
        else if (b.move_only) reader.position = b.point;
        else drill_hit(b.point);
        break;
    }
  }
  if (b.tool_change) {
    if (b.has_point) reader.position = b.point;
    if (b.rout_was_on) {
      finish_rout_contour();
      reader.compensation = 0;
    }
  }
}

void g_code(BLOCK_STATE& b) {
  const int32_t g = read_unsigned(2);
  reader.last_g = g;
  switch (g) {
    case 1:
    case 2:
    case 3:
      reader.rout_mode = true;
      reader.interpolation = g == 1 ? 0 : g == 2 ? 1 : 3;
      break;
    case 40:
    case 41:
    case 42: reader.compensation = static_cast<uint8_t>(g - 40); break;
    case 11:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 84: b.block_g = g; break;
    case 85:
      b.first = block_point(b);
      b.point_after_first = false;
      b.row_mode = 3;
      break;
    case 90: reader.absolute = true; break;
    case 91: reader.absolute = false; break;
    default: ask_block_ignored(37, "Unsupported G command"); reader.pos = reader.line.size();
  }
}

// Returns false when the block ends.
bool m_code(BLOCK_STATE& b) {
  const int32_t m = read_unsigned(2);
  if (m == 20 || (m >= 34 && m <= 42)) return false;
  if (m == 30 || m == 31) return true;
  if (is_repeat_code(m)) return false;
  if (m == 97 || m == 98) {
    canned_text_here(b, m == 98);
    return false;
  }
  ask_block_ignored(168);
  return false;
}

void sieb_meyer_block() {
  BLOCK_STATE b;
  reader.pos = 0;
  bool go_on = true;
  while (go_on) {
    const int c = take();
    switch (c) {
      case 0:
      case '(': go_on = false; break;
      case ' ': break;
      case 'C':
      case 'F':
      case 'N':
      case 'S': read_decimal(); break;
      case 'G': g_code(b); break;
      case 'I':
      case 'J': {
        const int64_t v = std::clamp<int64_t>(read_coordinate_number(), -2000000000, 2000000000);
        (c == 'I' ? reader.centre_offset.x : reader.centre_offset.y) = static_cast<int32_t>(v);
        reader.ij_given = true;
        break;
      }
      case 'M': go_on = m_code(b); break;
      case 'R':
        reader.radius = static_cast<int32_t>(std::clamp<int64_t>(read_coordinate_number(), -1000000000, 1000000000));
        reader.ij_given = false;
        break;
      case 'T': {
        const int32_t tool = read_unsigned(3);
        b.tool_change = true;
        if (reader.rout_mode) {
          // The contour was cut with the tool before this one.
          finish_rout_contour();
          reader.rout_mode = false;
          b.rout_was_on = true;
        }
        // T0 lifts the router (the vertex lines around a contour or a cycle): no tool, no hole.
        if (tool == 0) b.move_only = true;
        else select_tool(tool);
        break;
      }
      case 'V': {
        const int32_t v = read_unsigned(1, true);
        if (v == 1 || v == 2) {
          b.first = block_point(b);
          b.point_after_first = false;
          b.row_mode = v;
        } else {
          ask_block_ignored(168);
          go_on = false;
        }
        break;
      }
      case 'W':
        b.count = read_unsigned(5);
        if (b.count < 2) ask_block_ignored(37, "Syntax error");
        break;
      case 'X':
      case 'Y':
        --reader.pos;
        if (reader.absolute) {
          b.point = read_absolute_point();
        } else {
          const lPOINT base = block_point(b);
          const lPOINT d = read_increment();
          b.point = checked_point(int64_t{base.x} + d.x, int64_t{base.y} + d.y);
        }
        b.has_point = true;
        b.point_after_first = true;
        break;
      default: ask_block_ignored(168); break;
    }
  }
  finish_block(b);
}

// Runs the lines of a pattern's body (up to its repeat blocks) in the frame.
void run_body(const SM_PATTERN& p, int level, int k, const FRAME& frame) {
  const size_t body_end = p.has_repeat ? p.repeat_offset : p.end;
  reader.nesting = level;
  reader.patterns[level].origin = frame.origin;
  reader.patterns[level].mirror = frame.mirror;
  seek_line(p.start, p.start_line);
  bool first = true;
  while (reader.next_offset < body_end && read_line() && reader.line_start < body_end) {
    const int calls = count_m31();
    const bool own_first_line = first && calls == k;
    if (calls > 0 && !own_first_line) {
      if (level + 1 > MAX_PATTERN_NESTING) {
        show_error_number(84, reader.line_number);
        abort_file();
      }
      const int inner_k = first ? k + 1 : 1;
      const SM_PATTERN inner = locate_pattern(inner_k, reader.line_start, reader.line_number - 1, body_end, p.end_line);
      run_pattern(inner, level + 1, inner_k, frame);
      reader.nesting = level;
      reader.patterns[level].origin = frame.origin;
      reader.patterns[level].mirror = frame.mirror;
      seek_line(inner.end, inner.end_line);
      first = false;
      continue;
    }
    first = false;
    sieb_meyer_block();
  }
  finish_rout_contour();
  reader.rout_mode = false;
}

void run_pattern(const SM_PATTERN& p, int level, int k, const FRAME& enclosing) {
  if (!p.has_repeat) {
    run_body(p, level, k, enclosing);
    return;
  }
  size_t mark = p.repeat_offset;
  int32_t mark_line = p.repeat_line;
  int64_t copy_cost = -1;
  while (mark < p.end) {
    seek_line(mark, mark_line);
    if (!read_line() || reader.line_start >= p.end) break;
    REPEAT_LINE r = read_repeat_line();
    if ((r.codes & 0x3F) == 0) {
      ask_block_ignored(37, "Syntax error");
      break;
    }
    if (r.codes == 0x20) break;
    const lPOINT first_point = frame_point(r.x, r.y, enclosing);
    lPOINT second_point = first_point;
    if (r.v2 && reader.next_offset < p.end && read_line()) {
      const REPEAT_LINE second = read_repeat_line();
      second_point = frame_point(second.x, second.y, enclosing);
      r.codes |= second.codes;
    }
    mark = reader.next_offset;
    mark_line = reader.line_number;
    const int bits = mirror_bits_of(r.codes);
    if (bits < 0) {
      ask_block_ignored(37, "Syntax error");
      break;
    }
    FRAME copy{first_point, static_cast<uint8_t>(enclosing.mirror ^ bits)};
    int64_t step_x = 0, step_y = 0;
    if (r.count >= 2 && r.v2) {
      step_x = (int64_t{second_point.x} - first_point.x) / (r.count - 1);
      step_y = (int64_t{second_point.y} - first_point.y) / (r.count - 1);
    } else if (r.count >= 2) {
      // Without a second point the copies step by the block's point, its offset from the frame's origin.
      step_x = int64_t{first_point.x} - enclosing.origin.x;
      step_y = int64_t{first_point.y} - enclosing.origin.y;
    }
    for (int32_t n = 0; n < r.count; ++n) {
      // Every copy costs what the first did (lines read, nested patterns, holes): the copies still
      // to come are counted before they are made.
      if (copy_cost >= 0) expect_work(expansion_product(copy_cost, r.count - n));
      const int64_t work_before = reader.work;
      run_body(p, level, k, copy);
      if (copy_cost < 0) copy_cost = std::max<int64_t>(reader.work - work_before, 1);
      if (n + 1 < r.count)
        copy.origin = checked_point(int64_t{copy.origin.x} + step_x, int64_t{copy.origin.y} + step_y);
    }
  }
}

}  // namespace

void read_sieb_meyer() {
  reader.format_number = 0;
  open_slot_start.reset();
  bool dollar_found = false;
  const size_t program_end = read_header(dollar_found);
  const int32_t program_end_line = dollar_found ? reader.line_number - 1 : reader.line_number;
  if (reader.format_number != 0 && dollar_found) {
    if (reader.format_number < 3000) read_dollar_line_tools();
    else read_tool_lines();
  }
  reader.tool_aperture = nullptr;
  reader.tool_number = 0;
  const FRAME base{reader.patterns[0].origin, 0};
  size_t at = reader.patterns[0].start_offset;
  int32_t at_line = reader.patterns[0].start_line;
  while (at < program_end) {
    const SM_PATTERN p = locate_pattern(0, at, at_line, program_end, program_end_line);
    if (p.start >= p.end) break;
    run_pattern(p, 1, 0, base);
    if (p.end <= at) break;
    at = p.end;
    at_line = p.end_line;
  }
  drill_open_slot_start();
  reader.nesting = 0;
}

void read_wessel() {
  while (read_line()) {
    // The code has two digits ("M01") or, as our writer puts it, one ("M1X..", "M3X0Y0").
    if (peek() != 'M' || reader.line.size() < 2 || !std::isdigit(static_cast<unsigned char>(reader.line[1]))) {
      ask_block_ignored(37, "Syntax error");
      continue;
    }
    take();
    switch (read_unsigned(2)) {
      case 1: drill_hit(read_point()); break;
      case 3: break;
      case 20:
        take();
        select_tool(read_unsigned(3));
        break;
      default: ask_block_ignored(37, "Syntax error"); break;
    }
  }
}

}  // namespace nc
