#include "formats/aperture_lists.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "formats/aperture_defs.h"
#include "formats/data_file.h"
#include "formats/gerber_reader.h"
#include "formats/import_commands.h"
#include "geometry/poly_builder.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "model/transcode.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

std::string aperture_folder;
int32_t mda_address_setting = 0;
std::vector<std::string> next_file_queue;
std::vector<std::string> next_file_chain;

namespace {

constexpr const char ENV_MARKER[] = "---MVTenv:";
constexpr size_t ENV_MARKER_LENGTH = sizeof ENV_MARKER - 1;
// Milli-arcseconds in a whole turn: the unit of list sweeps.
constexpr double LIST_SWEEP_TURN = 1296000000.0;
// NEXT links followed in one import run: a longer chain is taken for a loop.
constexpr size_t MAX_NEXT_CHAIN = 64;

COMMENT_SOURCE comment_source;

const bool registered = register_reset_state("aperture-list readers", [] {
  comment_source = nullptr;
  aperture_folder.clear();
  mda_address_setting = 0;
  next_file_queue.clear();
  next_file_chain.clear();
});

// ---- Text helpers -------------------------------------------------------------------------------------

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(sep, start);
    out.push_back(trim(s.substr(start, at == std::string::npos ? std::string::npos : at - start)));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// A whole integer; false for anything else (or a value beyond 32 bits).
bool parse_int(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) return false;
  }
  out = text[0] == '-' ? -v : v;
  return true;
}

// "A<D>:" at the start of a record or environment text; the position after the ':' or npos.
size_t parse_dcode_prefix(const std::string& text, int32_t& dcode) {
  if (text.empty() || (text[0] != 'A' && text[0] != 'a')) return std::string::npos;
  const size_t colon = text.find(':');
  int64_t d = 0;
  if (colon == std::string::npos || !parse_int(text.substr(1, colon - 1), d) || d < 0) return std::string::npos;
  dcode = static_cast<int32_t>(d);
  return colon + 1;
}

// Defines the D code through transcoding and locks it; the reader's own current aperture stays.
bool store_for_dcode(int32_t dcode, const APERTURE_SHAPE& shape) {
  const DCODE_PAIR saved = current_aperture;
  current_aperture = {dcode, NO_APERTURE};
  const bool ok = define_current_aperture(shape, (import_options.flags & IMPF_AUTO_TRANSCODE) != 0);
  const uint32_t index = current_aperture.index;
  current_aperture = saved;
  if (ok && index < NO_APERTURE) apertures[index].flags |= APF_LOCKED;
  return ok;
}

// ---- Aperture list items ---------------------------------------------------------------------------------

struct LIST_ITEM_READER {
  std::vector<std::string> fields;
  size_t at = 1;  // fields[0] is the keyword
  double scale = 1;
  bool failed = false;

  bool more() const { return at < fields.size(); }
  bool next_is(char letter) const {
    return more() && !fields[at].empty() && std::toupper(static_cast<unsigned char>(fields[at][0])) == letter;
  }
  int64_t number() {
    int64_t v = 0;
    if (!more() || !parse_int(fields[at], v)) failed = true;
    ++at;
    return v;
  }
  int32_t size() { return static_cast<int32_t>(std::llround(std::fabs(static_cast<double>(number()) * scale))); }
  int32_t coordinate(int64_t v) const { return static_cast<int32_t>(std::llround(static_cast<double>(v) * scale)); }
  // ",X<x>,Y<y>"; the origin when omitted and optional.
  lPOINT point(bool required) {
    if (!next_is('X')) {
      if (required) failed = true;
      return {0, 0};
    }
    int64_t x = 0, y = 0;
    if (!parse_int(fields[at].substr(1), x)) failed = true;
    ++at;
    if (next_is('Y')) {
      if (!parse_int(fields[at].substr(1), y)) failed = true;
      ++at;
    } else {
      failed = true;
    }
    return {coordinate(x), coordinate(y)};
  }
};

// An arc about the centre from the start, turned by the sweep in milli-arcseconds (positive
// counter-clockwise, 0 or a whole turn a full circle).
lSEG arc_about(const lPOINT& centre, const lPOINT& start, int64_t sweep) {
  lSEG s;
  s.make_arc(sweep > 0);
  const double turn = std::fmod(static_cast<double>(sweep), LIST_SWEEP_TURN);
  const double a = turn / LIST_SWEEP_TURN * 2 * M_PI;
  const double dx = start.x - centre.x, dy = start.y - centre.y;
  lPOINT end = start;
  if (turn != 0)
    end = {static_cast<int32_t>(std::llround(centre.x + dx * std::cos(a) - dy * std::sin(a))),
           static_cast<int32_t>(std::llround(centre.y + dx * std::sin(a) + dy * std::cos(a)))};
  s.x1 = start.x, s.y1 = start.y, s.x2 = end.x, s.y2 = end.y;
  s.cx = centre.x, s.cy = centre.y;
  s.to_relative();
  s.normalize_arc(sweep > 0 && turn != 0);
  return s;
}

// A POL path: start point, then STR and CUR segments, closed back to the start.
bool read_polygon_item(LIST_ITEM_READER& r, PRIMITIVE& p) {
  const lPOINT start = r.point(true);
  if (r.failed) return false;
  POLY_BUILDER builder(&start);
  builder.add_point(start.x, start.y);
  lPOINT current = start;
  bool arcs = false;
  std::vector<lPOINT> points{start};
  while (r.more()) {
    const std::string word = r.fields[r.at];
    if (strcasecmp(word.c_str(), "STR") == 0) {
      ++r.at;
      current = r.point(true);
      if (r.failed) return false;
      builder.add_point(current.x, current.y);
      points.push_back(current);
    } else if (strcasecmp(word.c_str(), "CUR") == 0) {
      ++r.at;
      const int64_t sweep = r.number();
      const lPOINT centre = r.point(true);
      if (r.failed) return false;
      if (sweep == 0) continue;
      const lSEG arc = arc_about(centre, current, sweep);
      builder.add_arc(arc, -1, true);
      POINT_PAIR ends;
      arc.abs_ends(ends);
      current = sweep > 0 && !arc.is_full_circle() ? lPOINT{ends.x1, ends.y1} : lPOINT{ends.x2, ends.y2};
      if (arc.is_full_circle()) current = {arc.x1 + arc.cx, arc.y1 + arc.cy};
      arcs = true;
    } else {
      break;
    }
  }
  if (!arcs) {
    if (points.size() > 1 && points.back() == points.front()) points.pop_back();
    if (points.size() < 3) return true;  // nothing to draw
    p.type = PRIM_POLYGON;
    p.points = points;
    return true;
  }
  lPOLY* poly = builder.make_polygon(0, 0);
  if (!poly) return true;
  p.type = PRIM_CONTOURS;
  p.contours = new_polygroup(poly, NO_NET);
  return true;
}

// 1 primitive read, 0 nothing to add, 2 the record is a diamond (size in diamond), -1 a bad item.
int read_list_item(const std::string& item, double scale, PRIMITIVE& p, int32_t& diamond) {
  LIST_ITEM_READER r;
  r.fields = split(item, ',');
  r.scale = scale;
  std::string keyword = r.fields[0];
  p = PRIMITIVE();
  p.polarity = 1;
  if (!keyword.empty() && (keyword[0] == '+' || keyword[0] == '-')) {
    p.polarity = keyword[0] == '-' ? 0 : 1;
    keyword = trim(keyword.substr(1));
  }
  for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int result = 1;
  if (keyword == "CIR") {
    p.type = PRIM_CIRCLE;
    p.width = r.size();
    const lPOINT c = r.point(false);
    p.x1 = c.x, p.y1 = c.y;
  } else if (keyword == "SQR" || keyword == "REC") {
    p.type = PRIM_RECT;
    p.width = r.size();
    p.height = keyword == "SQR" ? p.width : r.size();
    const lPOINT c = r.point(false);
    p.x1 = c.x, p.y1 = c.y;
    if ((keyword == "SQR" && p.width == 0) || (p.width == 0 && p.height == 0)) result = 0;
  } else if (keyword == "LNE" || keyword == "REL") {
    p.width = r.size();
    const lPOINT a = r.point(false), b = r.point(false);
    if (keyword == "REL" && a == b) {
      p.type = PRIM_CIRCLE;
      p.x1 = a.x, p.y1 = a.y;
    } else {
      p.type = keyword == "LNE" ? PRIM_LINE_SQUARE : PRIM_LINE_ROUND;
      p.x1 = a.x, p.y1 = a.y, p.x2 = b.x, p.y2 = b.y;
    }
  } else if (keyword == "DIA") {
    diamond = r.size();
    result = 2;
  } else if (keyword == "ARC" || keyword == "REA") {
    p.type = keyword == "ARC" ? PRIM_ARC_SQUARE : PRIM_ARC_ROUND;
    p.width = r.size();
    const int64_t sweep = r.next_is('X') ? 0 : r.number();
    const lPOINT centre = r.point(false), start = r.point(false);
    set_arc_words(p.arc, arc_about(centre, start, sweep));
  } else if (keyword == "POL") {
    if (!read_polygon_item(r, p)) return -1;
    if (p.type != PRIM_POLYGON && p.type != PRIM_CONTOURS) result = 0;
  } else {
    return -1;
  }
  return r.failed ? -1 : result;
}

// ---- The comment run from the Gerber reader's blocks ---------------------------------------------

// Reads the next block when it is a G04 comment. A block with another G code is handed back to the
// Gerber reader; any other block start is pushed back.
bool next_reader_comment(std::string& text) {
  int c = block_scanner.next_char();
  if (c != 'G') {
    if (c != -1) block_scanner.unget_char();
    return false;
  }
  int g = 0, digits = 0;
  while (digits < 2 && std::isdigit(block_scanner.peek_char())) {
    g = g * 10 + (block_scanner.take_char() - '0');
    ++digits;
  }
  if (g != 4) {
    set_parsed_g(g);
    return false;
  }
  block_scanner.end_block();
  text.clear();
  c = block_scanner.raw_char();
  const bool percent_form = c == '%';
  if (percent_form) c = block_scanner.raw_char();
  while (c != -1) {
    if (percent_form ? c == '%' : c == '*') break;
    if (c != '\r' && c != '\n') text += static_cast<char>(c);
    c = block_scanner.raw_char();
  }
  if (percent_form && c == '%') block_scanner.skip_block(true);  // the '*' after the closing '%'
  block_scanner.current_char = 0;
  return true;
}

bool next_comment(std::string& text) { return comment_source ? comment_source(text) : next_reader_comment(text); }

// ---- Parameter sections -------------------------------------------------------------------------------

const char* const section_keys[] = {"MODE", "UNIT", "ZERO", "FORM", "POEX", "POIN", "IMTP", "NEXT", "MRGE",
                                    "NFLG", "FSZE", "SUBF", "XSCL", "YSCL", "ADRS", "MIRR", nullptr};

// The first character of a value, upper-cased ('\0' for none).
char first_letter(const std::string& value) {
  return value.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
}

// The text between the first pair of double or single quotes.
std::string quoted_part(const std::string& value) {
  const size_t open = value.find_first_of("\"'");
  if (open == std::string::npos) return {};
  const size_t close = value.find(value[open], open + 1);
  return close == std::string::npos ? std::string() : value.substr(open + 1, close - open - 1);
}

void mark_outline_dcodes(const std::string& value, int kind) {
  for (const std::string& field : split(value, ',')) {
    int64_t d = 0;
    if (!parse_int(field, d) || !is_aperture_dcode(static_cast<int32_t>(d))) continue;
    APERTURE_SHAPE s(SHAPE_POLYGON, static_cast<int32_t>(d));
    s.second_size = kind;
    APERTURE* a = aperture_by_dcode_checked(static_cast<int32_t>(d));
    if (!a) continue;
    a->set_shape(s);
    a->flags |= APF_OUTLINE;
  }
}

bool queue_next_file(const std::string& value) {
  std::string name = value;
  if (!name.empty() && name[0] == '=') name.erase(0, 1);
  const std::string q = quoted_part(name);
  if (!q.empty()) name = q;
  if (name.empty()) return true;
  std::string path;
  std::string folder;
  folder_of(folder, current_import_file.path.c_str());
  make_absolute_path(path, name.c_str(), folder.c_str());
  std::error_code ec;
  const auto same = [&](const std::string& other) {
    return std::filesystem::equivalent(path, other, ec) || strcasecmp(path.c_str(), other.c_str()) == 0;
  };
  if (same(current_import_file.path)) {
    show_error_number(128);
    return false;
  }
  // A link back to a file of the chain, or an endless chain, would never end the import.
  for (const std::string& seen : next_file_chain) {
    if (same(seen)) {
      show_error_number(128);
      return false;
    }
  }
  if (next_file_chain.size() >= MAX_NEXT_CHAIN) {
    show_error_number(128);
    return false;
  }
  if (next_file_chain.empty()) next_file_chain.push_back(current_import_file.path);
  next_file_chain.push_back(path);
  next_file_queue.push_back(path);
  return true;
}

}  // namespace

void set_comment_source(COMMENT_SOURCE source) { comment_source = std::move(source); }

// ---------------------------------------------------------------------------------------------
// Environment comments

bool read_environment_comment(const std::string& text, size_t offset) {
  if (offset < text.size() && text[offset] == ':') ++offset;
  if (text.compare(offset, ENV_MARKER_LENGTH, ENV_MARKER) != 0) return false;
  std::string record = text.substr(offset + ENV_MARKER_LENGTH);
  while (!record.empty() &&
         (record.back() == '%' || record.back() == '*' || std::isspace(static_cast<unsigned char>(record.back()))))
    record.pop_back();
  int32_t dcode = 0;
  const size_t body = parse_dcode_prefix(record, dcode);
  if (body == std::string::npos || !is_aperture_dcode(dcode)) return true;
  size_t i = body;
  int type = 0;
  if (i >= record.size() || !std::isdigit(static_cast<unsigned char>(record[i]))) return true;
  while (i < record.size() && std::isdigit(static_cast<unsigned char>(record[i])))
    type = type * 10 + (record[i++] - '0');
  if (i >= record.size()) return true;  // no fields: nothing happens, not even the lock
  const std::vector<std::string> fields = split(record.substr(i + 1), ',');
  auto field = [&](size_t k) { return k < fields.size() ? c_atof(fields[k].c_str()) : 0.0; };
  // Lengths are inches, or centimetres in a metric file.
  const bool metric_file = current_coord_format().flags & CF_METRIC;
  const double per_unit = metric_file ? db_units_per(UNIT_CM) : db_units_per(UNIT_INCH);
  auto length = [&](size_t k) { return round_to_int(field(k) * per_unit); };
  auto integer = [&](size_t k) { return round_to_int(field(k)); };

  APERTURE* record_of = aperture_by_dcode_checked(dcode);
  if (!record_of) return true;
  record_of->flags |= APF_LOCKED;
  if (type < 5 || type > 17 || type == 9 || type == 10 || type == 12 || type == 13 || type == 14) return true;
  APERTURE_SHAPE shape(static_cast<uint8_t>(type), 0);
  switch (type) {
    case SHAPE_THERMAL:
    case SHAPE_THERMAL_PENDING: {
      THERMAL_PARAMS t;
      t.outer = length(0);
      t.cut_width = length(1);
      t.inner = length(2);
      t.cut_count = integer(3);
      t.angle = field(4);
      if (!set_thermal_aperture(t, shape)) return true;
      break;
    }
    case SHAPE_TARGET:
      shape.first_size = length(0);
      shape.second_size = integer(1);
      break;
    case SHAPE_DIAMOND:
    case SHAPE_OCTAGON:
      shape.first_size = length(0);
      shape.second_size = length(1);
      break;
    case SHAPE_POLYGON:
      shape.first_size = integer(0);
      shape.second_size = 0;
      break;
    case SHAPE_NC_TOOL:
      shape.first_size = length(0);
      shape.second_size = integer(1);
      shape.set_explicit_tool_type(integer(2));
      break;
    case SHAPE_ROUNDED_RECT:
      shape.first_size = length(0);
      shape.second_size = length(1);
      shape.first_word = static_cast<uint32_t>(length(2));
      break;
    default: return true;
  }
  store_for_dcode(dcode, shape);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Aperture lists

double aperture_list_scale(const std::string& header) {
  double n = 1000;
  const size_t comma = header.find(',');
  if (comma != std::string::npos) {
    const double v = c_atof(header.c_str() + comma + 1);
    if (v > 0) n = v;
  }
  return (job_metric ? 2.54e6 : 1e6) / n;
}

int read_aperture_list_record(const std::string& record, double list_scale, const std::string& display_name) {
  int32_t dcode = 0;
  const size_t body = parse_dcode_prefix(trim(record), dcode);
  if (body == std::string::npos || !is_aperture_dcode(dcode)) return 0;
  const std::string items_text = trim(record).substr(body);
  PRIM_LIST_BUILDER builder(display_name.c_str(), 2);
  int zero_circles = 0;
  for (const std::string& item : split(items_text, ';')) {
    if (item.empty()) continue;
    PRIMITIVE p;
    int32_t diamond = 0;
    const int r = read_list_item(item, list_scale, p, diamond);
    if (r < 0) {
      show_error_number(24, display_name.c_str());
      return -1;
    }
    if (r == 2) {
      // A diamond replaces whatever came before it and ends the record.
      return store_for_dcode(dcode, APERTURE_SHAPE(SHAPE_DIAMOND, diamond)) ? 1 : -1;
    }
    if (r != 1) continue;
    builder.append(p);
    if (p.type == PRIM_CIRCLE && p.width == 0 && p.polarity && p.x1 == 0 && p.y1 == 0) ++zero_circles;
  }
  // A round aperture of size 0 is written as a circle of no size: it comes back as that round
  // aperture, which strokes traces, not as a custom shape of nothing.
  if (zero_circles == 1 && builder.count() == 1) return store_for_dcode(dcode, APERTURE_SHAPE(SHAPE_ROUND, 0)) ? 1 : -1;
  APERTURE_SHAPE shape;
  if (builder.count() == 0 || !set_custom_from_builder(builder, shape)) {
    show_error_number(24, display_name.c_str());
    return -1;
  }
  // A list writes the standard shapes as their primitives (CIR, SQR, REC, REL): they come back as
  // the shapes they were, which draw and stroke traces and arcs as such.
  recognize_standard_aperture(shape);
  return store_for_dcode(dcode, shape) ? 1 : -1;
}

bool read_embedded_aperture_list(double list_scale) {
  const std::string name = embedded_display_name("");
  std::string pending;
  std::string text;
  while (next_comment(text)) {
    pending += text;
    size_t dot;
    while ((dot = pending.find('.')) != std::string::npos) {
      const std::string record = trim(pending.substr(0, dot));
      pending.erase(0, dot + 1);
      if (strcasecmp(record.c_str(), "EOA") == 0) return true;
      if (!record.empty() && read_aperture_list_record(record, list_scale, name) < 0) return false;
    }
  }
  return true;
}

bool ReadApertureListFile(std::string& message) {
  APERTURE* record = aperture_by_dcode(current_aperture.dcode);
  if (!record || record->shape.type != SHAPE_CUSTOM) {
    show_error_number(50, current_aperture.dcode);
    return false;
  }
  const std::string name = custom_block_name(record->shape.data);
  std::string path = name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) && !aperture_folder.empty()) {
    std::string folder;
    CFolderUtils::StandardName(folder, aperture_folder.c_str());
    path = folder + file_name_part(name.c_str());
  }
  std::ifstream in(path, std::ios::binary);
  if (name.empty() || !std::filesystem::is_regular_file(path, ec) || !in) {
    file_find_error(name.c_str());
    return false;
  }
  // Read beside the Gerber file that names it: the shared data file stays the Gerber reader's.
  std::string first;
  while (std::getline(in, first) && trim(first).empty()) {}
  first = trim(first);
  const char* kind = nullptr;
  if (!first.empty() && first[0] == '%') {
    kind = "GerberX";
    // The statements of the file are a macro body in the file's own unit.
    MACRO body;
    body.name = file_name_part(name.c_str());
    std::string all = first.substr(1) + "\n";
    std::string line;
    while (std::getline(in, line)) all += line + "\n";
    std::string statement;
    for (char c : all) {
      if (c == '*') {
        statement = trim(statement);
        // The "AM" statement that opens the file only names the macro.
        const bool macro_name = body.statements.empty() && statement.rfind("AM", 0) == 0;
        if (!statement.empty() && statement[0] != '%' && !macro_name) body.statements.push_back(statement);
        statement.clear();
      } else if (c != '\r' && c != '\n' && c != '%') {
        statement += c;
      }
    }
    APERTURE_SHAPE shape;
    const QuarterTurnXform saved = input_transform;
    input_transform = QuarterTurnXform();
    const bool metric = first.size() > 3 ? std::toupper(static_cast<unsigned char>(first[3])) == 'M' : job_metric;
    input_transform.factor = metric ? db_units_per(UNIT_MM) : db_units_per(UNIT_INCH);
    const bool ok = instantiate_macro(body, {}, shape, name);
    input_transform = saved;
    if (!ok || !store_for_dcode(current_aperture.dcode, shape)) {
      show_error_number(24, name.c_str());
      return false;
    }
  } else if (!first.empty() && (first[0] == 'G' || first[0] == 'g')) {
    kind = "MDA";
    std::string text = first;
    std::string line;
    while (std::getline(in, line)) text += "\n" + line;
    // The G04 comments of the file, without their "%...%" or '*' framing.
    std::vector<std::string> comments;
    size_t at = 0;
    while ((at = text.find("G04", at)) != std::string::npos) {
      at += 3;
      size_t end;
      if (at < text.size() && text[at] == '%') {
        end = text.find('%', at + 1);
        if (end == std::string::npos) end = text.size();
        comments.push_back(text.substr(at + 1, end - at - 1));
      } else {
        end = text.find('*', at);
        if (end == std::string::npos) end = text.size();
        comments.push_back(text.substr(at, end - at));
      }
      at = end;
    }
    if (comments.empty() || strncasecmp(trim(comments[0]).c_str(), "APR", 3) != 0) {
      show_error_number(24, name.c_str());
      return false;
    }
    const double scale = aperture_list_scale(trim(comments[0]));
    size_t next = 1;
    const COMMENT_SOURCE saved = comment_source;
    comment_source = [&](std::string& out) {
      if (next >= comments.size()) return false;
      out = comments[next++];
      return true;
    };
    // The list of the file defines only the D code that names it.
    const int32_t wanted = current_aperture.dcode;
    std::string pending;
    std::string comment;
    bool found = false, ok = true;
    while (ok && !found && next_comment(comment)) {
      pending += comment;
      size_t dot;
      while (ok && !found && (dot = pending.find('.')) != std::string::npos) {
        const std::string r = trim(pending.substr(0, dot));
        pending.erase(0, dot + 1);
        int32_t d = 0;
        if (parse_dcode_prefix(r, d) != std::string::npos && d == wanted) {
          ok = read_aperture_list_record(r, scale, name) > 0;
          found = true;
        }
      }
    }
    comment_source = saved;
    if (!ok) return false;
    if (!found) {
      show_error_number(50, wanted);
      return false;
    }
  } else {
    show_error_number(24, name.c_str());
    return false;
  }
  const char* source = record->shape.data.size() > 4 && record->shape.data[4] == 3 ? "Subfigure" : kind;
  message = str_printf("D%d loaded from file '%s' (%s)", current_aperture.dcode, path.c_str(), source);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Parameter sections

bool read_parameter_section(const std::string&) {
  COORD_FORMAT format{CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE | CF_ALL_QUADRANT, 3, 3};
  std::string text;
  while (next_comment(text)) {
    std::string comment = trim(text);
    if (!comment.empty() && (comment.back() == ';' || comment.back() == '.'))
      comment = trim(comment.substr(0, comment.size() - 1));
    if (strcasecmp(comment.c_str(), "EOP") == 0) break;
    const size_t eq = comment.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(comment.substr(0, eq));
    const std::string value = trim(comment.substr(eq + 1));
    const int k = key.empty() ? -1 : keyword_index(key.c_str(), section_keys);
    const char letter = first_letter(value);
    auto set_flag = [&](uint8_t flag, bool on) {
      format.flags = static_cast<uint8_t>(on ? format.flags | flag : format.flags & ~flag);
    };
    switch (k) {
      case 0: set_flag(CF_ABSOLUTE, letter == 'A'); break;
      case 1: set_flag(CF_METRIC, letter == 'M'); break;
      case 2: set_flag(CF_LEADING_ZEROS_OMITTED, letter != 'T'); break;
      case 3: {
        int a = -1, b = -1;
        if (std::sscanf(value.c_str(), "%d.%d", &a, &b) == 2 && a >= 0 && a <= 6 && b >= 0 && b <= 6) {
          format.int_digits = static_cast<uint8_t>(a);
          format.dec_digits = static_cast<uint8_t>(b);
        }
        break;
      }
      case 4: mark_outline_dcodes(value, 1); break;
      case 5: mark_outline_dcodes(value, 2); break;
      case 6: begin_image_polarity(true, letter == 'N'); break;
      case 8: {
        const int before = import_layer_current;
        begin_image_polarity(false, letter == 'S');
        // A merged layer that starts a layer of its own looks like the one it merges into.
        const int l = model_hooks::filter_layer();
        if (import_layer_current != before && l > 1 && l > import_layer) {
          layer_attrs[l].colour = layer_attrs[l - 1].colour;
          layer_attrs[l].cfg.bnum = layer_attrs[l - 1].cfg.bnum;
          layer_attrs[l].cfg.type = layer_attrs[l - 1].cfg.type;
        }
        break;
      }
      case 7:
        if (!queue_next_file(value)) return false;
        break;
      case 10: {
        const std::vector<std::string> wh = split(value, ',');
        const double f = job_metric ? 2540000.0 : 1000000.0;
        const double w = c_atof(wh[0].c_str()) * f, h = wh.size() > 1 ? c_atof(wh[1].c_str()) * f : 0;
        auto clamp = [](double v) { return static_cast<int32_t>(std::max(-1e9, std::min(1e9, std::round(v)))); };
        lRECT frame{0, 0, clamp(w), clamp(h)};
        if (frame.xmin > frame.xmax) frame.xmin = frame.xmax;
        if (frame.ymin > frame.ymax) frame.ymin = frame.ymax;
        model_hooks::set_job_frame(frame);
        break;
      }
      case 11: {
        // SUBF=<D>,<number>,"<name>": the D code stands for a sub-figure file.
        const std::vector<std::string> fields = split(value[0] == '=' ? value.substr(1) : value, ',');
        int64_t d = 0;
        const std::string name = quoted_part(value);
        if (fields.empty() || !parse_int(fields[0], d) || !is_aperture_dcode(static_cast<int32_t>(d)) || name.empty())
          break;
        APERTURE_SHAPE shape;
        make_bare_custom_shape(shape, name.c_str(), 100000);
        shape.data[4] = 3;
        int64_t number = 0;
        if (fields.size() > 1 && parse_int(fields[1], number))
          shape.data[5] = static_cast<uint8_t>(std::clamp<int64_t>(number, 0, 255));
        if (APERTURE* a = aperture_by_dcode_checked(static_cast<int32_t>(d))) a->set_shape(shape);
        break;
      }
      case 12:
      case 13: {
        const double v = c_atof(value.c_str());
        if (v > 0) input_transform.set_scale_one(k == 12 ? 0 : 1, v);
        break;
      }
      case 14:
        if (letter == 'E') mda_address_setting = 4;
        else if (letter == 'Q') mda_address_setting = 3;
        else if (letter == 'H') mda_address_setting = 2;
        break;
      case 15: input_transform.set_mirror(letter == 'B' || letter == 'X', letter == 'B' || letter == 'Y'); break;
      default: break;  // NFLG and keys outside the table
    }
  }
  SetCoordinateFormat(format);
  return true;
}

void install_aperture_list_hooks() {
  comment_hooks::read_environment_comment = read_environment_comment;
  comment_hooks::read_parameter_section = read_parameter_section;
  comment_hooks::read_embedded_aperture_list = read_embedded_aperture_list;
}
