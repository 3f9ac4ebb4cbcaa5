#include "formats/aperture_defs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "formats/data_file.h"
#include "formats/gerber_reader.h"
#include "formats/import_options.h"
#include "formats/reader_sink.h"
#include "geometry/poly_builder.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/step_repeat.h"
#include "model/transcode.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/repeat_bounds.h"
#include "utility/str_printf.h"

namespace {

std::vector<MACRO> macros;  // newest first

constexpr int MAX_VARIABLES = 50;
constexpr int MAX_MODIFIERS = 50;
constexpr int MAX_MACRO_NESTING = 8;

// Skips the definition being read (a question answered Yes).
struct SKIP_DEFINITION {};

// A bad definition costs only itself: its error is told with the file and line, and the file reads
// on without it; No to the question stops the read. Passed over without a question (the Batch and
// Background modes) it is counted with the errors passed over: the file was not read whole, and the
// import's result says so.
template <class... ARGS>
bool pass_over_definition(const char* extra, int number, ARGS... args) {
  if (!skip_after_error_number(extra, number, args...)) return false;
  if (messages_mode < MESSAGES_INTERACTIVE) ++errors_passed_over;
  return true;
}

template <class... ARGS>
[[noreturn]] void skip_definition(int number, ARGS... args) {
  if (!pass_over_definition("Definition will be ignored", number, args...)) throw OPERATION_ABORT{-1};
  throw SKIP_DEFINITION{};
}

std::string block_text() { return block_scanner.context_text(true); }

std::string current_text() {
  return std::string(reinterpret_cast<const char*>(block_scanner.current.data.get()), block_scanner.current.length);
}

std::string without_spaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool starts_with_nocase(const std::string& s, const char* prefix, size_t at = 0) {
  for (size_t k = 0; prefix[k]; ++k)
    if (at + k >= s.size() || std::toupper(static_cast<unsigned char>(s[at + k])) != prefix[k]) return false;
  return true;
}

// A decimal number in the "C" locale at s[pos]; pos advances past it.
bool read_number(const std::string& s, size_t& pos, double& out) {
  size_t p = pos;
  if (p < s.size() && s[p] == '+') ++p;
  const char* begin = s.data() + p;
  const char* end = s.data() + s.size();
  // from_chars takes no leading '+' and needs a digit or a point followed by one.
  const auto r = std::from_chars(begin, end, out, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr == begin) return false;
  pos = static_cast<size_t>(r.ptr - s.data());
  return true;
}

// "A%lfB%lf": missing values are 0.
void read_ab(const std::string& s, double& a, double& b) {
  a = b = 0;
  for (size_t pos = 0; pos < s.size();) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[pos++])));
    double v;
    if ((c == 'A' || c == 'B') && read_number(s, pos, v)) (c == 'A' ? a : b) = v;
  }
}

// ---- The size scale of the input transform -----------------------------------------------------

double size_scale() { return input_transform.factor * input_transform.sx; }

int32_t to_size(double v) {
  const double d = std::fabs(v * size_scale());
  return d >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(std::nearbyint(d));
}

// A point in file units of a definition to database units relative to the aperture centre.
lPOINT map_point(double x, double y) {
  lPOINT p;
  input_transform.apply_scaled_linear(p, x, y);
  return p;
}

bool point_in_range(double x, double y) {
  const double k = std::fabs(size_scale());
  return std::fabs(x * k) <= COORD_LIMIT && std::fabs(y * k) <= COORD_LIMIT;
}

bool mirrors_once() {
  const uint32_t m = input_transform.flags & 3;
  return m == 1 || m == 2;
}

// ---- Image polarity and layers -----------------------------------------------------------------

}  // namespace

void begin_image_polarity(bool negative_variant, bool requested) {
  if (import_layer != 0 && import_layer_current > import_layer && !layer_has_elements(import_layer_current))
    --import_layer_current;
  end_program();
  reset_reader_position();
  const uint8_t bit = negative_variant ? LAYER_NEGATIVE : LAYER_SCRATCH;
  const int layer = import_layer_current;
  const bool has = layer >= 1 && layer <= MAX_LAYER && (layer_attrs[layer].cfg.state & bit);
  if (has == requested) return;
  if (!import_hooks::prepare_next_layer()) throw OPERATION_ABORT{-1};
  set_layer_state_bits(import_layer_current, requested, bit);
}

namespace {

void layer_polarity(const std::string& t) {
  bool clear = !t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == 'C';
  IMPORT_FILE& f = current_import_file;
  if (f.first_polarity == 255) {
    // Elements read before it are as clear as their level is on this layer.
    if (current_element.bucket) f.first_polarity = current_element.bucket->is_clear() ? 1 : 0;
    else f.first_polarity = clear ? 1 : 0;
  }
  if (f.negative_image == 1) {
    if (import_options.negative_layer_start == 1) clear = !clear;
    else if (import_options.negative_layer_start == 2) clear = clear != (f.first_polarity == 1);
  }
  const int32_t level = clear ? -2 : -1;
  if (level == import_polarity) return;
  import_polarity = level;
  end_program();
}

// ---- Format statements ---------------------------------------------------------------------------

void apply_read_format(const COORD_FORMAT& f) {
  current_import_file.format_seen = 1;
  if (!(import_options.flags & IMPF_FORMAT_FIXED)) SetCoordinateFormat(f);
}

void format_statement(const std::string& t, COORD_FORMAT f) {
  for (size_t pos = 2; pos < t.size();) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[pos++])));
    switch (c) {
      case 'L': f.flags |= CF_LEADING_ZEROS_OMITTED; break;
      case 'T': f.flags &= ~CF_LEADING_ZEROS_OMITTED; break;
      case 'A': f.flags |= CF_ABSOLUTE; break;
      case 'I': f.flags &= ~CF_ABSOLUTE; break;
      case 'X': {
        uint8_t digits[2] = {0, 0};
        for (uint8_t& d : digits) {
          const char v = pos < t.size() ? t[pos] : '\0';
          if (v < '0' || v > '6') {
            const std::string b = block_text();
            if (!warning_number(49, WARN_YES_NO, b.c_str())) throw OPERATION_ABORT{-1};
            return;
          }
          d = static_cast<uint8_t>(v - '0');
          ++pos;
        }
        f.int_digits = digits[0];
        f.dec_digits = digits[1];
        break;
      }
      case 'D':
      case 'G':
      case 'M':
      case 'N':
      case 'Y':
      case 'Z':
        while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos]))) ++pos;
        break;
      default: return;  // the whole statement is rejected
    }
  }
  apply_read_format(f);
}

// ---- Step and repeat -----------------------------------------------------------------------------

void step_and_repeat(const std::string& t) {
  int64_t nx = 1, ny = 1;
  double step_i = 0, step_j = 0;
  for (size_t pos = 2; pos < t.size();) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[pos++])));
    double v = 0;
    size_t p = pos;
    if ((c != 'X' && c != 'Y' && c != 'I' && c != 'J') || !read_number(t, p, v)) {
      show_error_number(74, block_text().c_str());
      throw OPERATION_ABORT{-1};
    }
    pos = p;
    if (c == 'X') nx = static_cast<int64_t>(std::clamp(v, -1e6, 1e6));
    else if (c == 'Y') ny = static_cast<int64_t>(std::clamp(v, -1e6, 1e6));
    else if (c == 'I') step_i = v;
    else step_j = v;
  }
  // Repeats beyond a million copies, or steps beyond the database, are no image but an error.
  if (std::llabs(nx) * std::llabs(ny) > MAX_REPEAT_COPIES || !point_in_range(step_i, step_j)) {
    show_error_number(74, block_text().c_str());
    throw OPERATION_ABORT{-1};
  }
  flush_current_dcode();
  forget_last_flash();
  if (!current_import_file.converter) {
    insert_sr_stack.clear();
    if (nx < 2 && ny < 2) return;
  } else if (nx <= 0 && ny <= 0) {
    if (!insert_sr_stack.empty()) insert_sr_stack.pop();
    return;
  }
  lPOINT step = map_point(step_i, step_j);
  if (input_transform.rotation & 1) std::swap(nx, ny);
  // A block repeated no time on one axis draws nothing and no job file holds it, and one whose
  // copies reach beyond the coordinate range cannot be stored: both are a bad command, not an image.
  // Nor is a block nested deeper than a job file may hold.
  if (nx < 1 || ny < 1 || std::llabs(static_cast<int64_t>(step.x)) * (nx - 1) > 2000000000ll ||
      std::llabs(static_cast<int64_t>(step.y)) * (ny - 1) > 2000000000ll ||
      insert_sr_stack.levels.size() >= static_cast<size_t>(MAX_REPEAT_NESTING)) {
    show_error_number(74, block_text().c_str());
    throw OPERATION_ABORT{-1};
  }
  SR_PARAMS p;
  p.nx = static_cast<int32_t>(nx);
  p.ny = static_cast<int32_t>(ny);
  p.step_x = step.x;
  p.step_y = step.y;
  p.id = next_sr_block_id();
  insert_sr_stack.push(p);
}

// ---- Aperture definitions ------------------------------------------------------------------------

[[noreturn]] void shape_error(const std::string& name) { skip_definition(24, name.c_str()); }

// Modifiers separated by 'X'.
std::vector<double> read_modifiers(const std::string& s, const std::string& name) {
  std::vector<double> out;
  if (s.empty()) return out;
  double variables[MAX_VARIABLES + 1] = {};
  MACRO_EXPRESSION e{s};
  e.x_separates = true;
  e.variables = variables;
  for (;;) {
    double v;
    if (!evaluate_expression(e, v)) shape_error(name);
    out.push_back(v);
    if (out.size() > MAX_MODIFIERS) shape_error(name);
    if (e.pos >= s.size()) break;
    if (s[e.pos] != 'X' && s[e.pos] != 'x') shape_error(name);
    ++e.pos;
  }
  return out;
}

[[noreturn]] void missing_dimension(int32_t dcode, const std::string& name) {
  const std::string b = block_text();
  skip_definition(132, dcode, name.c_str(), b.c_str());
}

PRIMITIVE circle_prim(uint8_t pol, int32_t d, const lPOINT& c) {
  PRIMITIVE p;
  p.polarity = pol, p.type = PRIM_CIRCLE, p.width = d, p.x1 = c.x, p.y1 = c.y;
  return p;
}

PRIMITIVE rect_prim(uint8_t pol, int32_t w, int32_t h, const lPOINT& c) {
  PRIMITIVE p;
  p.polarity = pol, p.type = PRIM_RECT, p.width = w, p.height = h, p.x1 = c.x, p.y1 = c.y;
  return p;
}

// The vertices of a regular polygon in file units, first vertex at the rotation.
std::vector<lPOINT> regular_polygon(double cx, double cy, double diameter, int n, double degrees) {
  std::vector<lPOINT> pts;
  for (int k = 0; k < n; ++k) {
    const double a = (degrees + 360.0 * k / n) * M_PI / 180;
    pts.push_back(map_point(cx + diameter / 2 * std::cos(a), cy + diameter / 2 * std::sin(a)));
  }
  if (mirrors_once()) std::reverse(pts.begin(), pts.end());
  return pts;
}

// A shape made custom with a clear hole: round (one hole value) or rectangular (two).
bool add_hole(APERTURE_SHAPE& shape, const std::vector<double>& hole) {
  if (!convert_to_custom_aperture(shape)) return false;
  PRIM_LIST_BUILDER b(shape.data);
  for (const PRIMITIVE& p : primitives_of(shape.data)) b.append(p);
  if (hole.size() == 1) b.append(circle_prim(0, to_size(hole[0]), {0, 0}), 0);
  else
    b.append(rect_prim(0, std::abs(map_point(hole[0], hole[1]).x), std::abs(map_point(hole[0], hole[1]).y), {0, 0}), 0);
  return set_custom_from_builder(b, shape);
}

// A size beyond what an aperture can hold would be clipped to the largest word: the definition is
// refused instead (the user may skip it and read on).
void check_sizes(int32_t dcode, const std::vector<double>& m, std::initializer_list<size_t> size_fields) {
  for (const size_t i : size_fields) {
    if (i >= m.size() || std::fabs(m[i] * size_scale()) <= DIMENSION_LIMIT) continue;
    const std::string b = block_text();
    skip_definition(39, b.c_str(), dcode);
  }
}

// Builds a standard shape; false when the definition is skipped.
void standard_shape(int32_t dcode, char letter, const std::vector<double>& m, APERTURE_SHAPE& shape) {
  const std::string name = "<Embedded>";
  switch (letter) {
    case 'C': check_sizes(dcode, m, {0, 1, 2}); break;
    case 'O':
    case 'R': check_sizes(dcode, m, {0, 1, 2, 3}); break;
    case 'P': check_sizes(dcode, m, {0, 3, 4}); break;
    default: break;
  }
  switch (letter) {
    case 'C': {
      if (m.empty()) missing_dimension(dcode, name);
      const int32_t d = to_size(m[0]);
      shape = APERTURE_SHAPE(SHAPE_ROUND, d);
      if (m.size() == 2) {
        int32_t inner = to_size(m[1]);
        if (inner > d) {
          shape.first_size = inner;
          inner = d;
        }
        shape.second_size = inner;
      } else if (m.size() >= 3) {
        const int32_t hx = to_size(m[1]), hy = to_size(m[2]);
        if (hx >= 1 && hy >= 1 && hy < d) {
          std::vector<double> hole = {m[1], m[2]};
          shape.second_size = 0;
          if (!add_hole(shape, hole)) shape = APERTURE_SHAPE(SHAPE_ROUND, d);
        }
      }
      return;
    }
    case 'O':
    case 'R': {
      if (m.size() < 2) missing_dimension(dcode, name);
      const lPOINT size = map_point(m[0], m[1]);
      const int32_t w = std::abs(size.x), h = std::abs(size.y);
      if (w == 0 || h == 0) {
        const std::string b = block_text();
        warning_number(53, WARN_INFO, b.c_str());
        shape = APERTURE_SHAPE(SHAPE_POLYGON, -1);
        shape.second_size = 0;
        return;
      }
      shape = APERTURE_SHAPE(letter == 'O' ? SHAPE_OBROUND : SHAPE_RECT, w);
      shape.second_size = h;
      shape.simplify();
      if (m.size() > 2) add_hole(shape, std::vector<double>(m.begin() + 2, m.begin() + std::min<size_t>(m.size(), 4)));
      return;
    }
    case 'P': {
      if (m.size() < 2) missing_dimension(dcode, name);
      const int n = static_cast<int>(m[1]);
      if (n < 3 || n > 360) missing_dimension(dcode, name);
      const double rotation = m.size() > 2 ? m[2] : 0;
      std::vector<double> hole(m.begin() + std::min<size_t>(m.size(), 3), m.begin() + std::min<size_t>(m.size(), 5));
      const double folded = std::fmod(std::fmod(rotation, 45.0) + 45.0, 45.0);
      if (n == 8 && hole.size() < 2 && std::fabs(folded - 22.5) <= 0.01 && !(input_transform.rotation & 1)) {
        shape = APERTURE_SHAPE(SHAPE_OCTAGON, round_i32(to_size(m[0]) * 0.9238795325));
        if (hole.size() == 1) shape.second_size = std::min(to_size(hole[0]), shape.first_size);
        return;
      }
      PRIM_LIST_BUILDER b("<Embedded>", 2);
      PRIMITIVE poly;
      poly.type = PRIM_POLYGON;
      poly.points = regular_polygon(0, 0, m[0], n, rotation);
      b.append(poly, 1);
      if (hole.size() == 1) b.append(circle_prim(0, to_size(hole[0]), {0, 0}), 0);
      else if (hole.size() == 2)
        b.append(rect_prim(0, std::abs(map_point(hole[0], hole[1]).x), std::abs(map_point(hole[0], hole[1]).y), {0, 0}),
                 0);
      if (!set_custom_from_builder(b, shape)) missing_dimension(dcode, name);
      return;
    }
    default: {
      const std::string b = block_text();
      skip_definition(178, dcode, letter, b.c_str());
    }
  }
}

void define_aperture(const std::string& t) {
  // t: "AD" and the definition, spaces removed.
  const std::string body = t.substr(2);
  if (body.empty()) return;
  if (std::toupper(static_cast<unsigned char>(body[0])) != 'D') {
    const std::string b = block_text();
    if (!warning_number(41, WARN_YES_NO, b.c_str())) throw OPERATION_ABORT{-1};
    return;
  }
  size_t pos = 1;
  int64_t dcode = 0;
  while (pos < body.size() && std::isdigit(static_cast<unsigned char>(body[pos])) && dcode < 100000)
    dcode = dcode * 10 + (body[pos++] - '0');
  while (pos < body.size() && std::isdigit(static_cast<unsigned char>(body[pos]))) ++pos;
  if (!is_aperture_dcode(static_cast<int32_t>(std::min<int64_t>(dcode, INT32_MAX)))) {
    // A D code no aperture can take: said, and skipped when the user agrees.
    const std::string b = block_text();
    if (!pass_over_definition("Definition will be ignored", 2, b.c_str())) throw OPERATION_ABORT{-1};
    return;
  }
  const int32_t d = static_cast<int32_t>(dcode);
  flush_current_dcode();
  if (const APERTURE* a = aperture_by_dcode(d); a && (a->flags & APF_LOCKED)) return;
  const std::string rest = body.substr(pos);
  APERTURE_SHAPE shape;
  current_aperture = {d, NO_APERTURE};
  try {
    const size_t comma = rest.find(',');
    const std::string name = rest.substr(0, comma);
    const std::string mods = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    // A one-letter name is a standard shape unless a macro of that name was defined.
    const bool standard = name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])) && !find_macro(name);
    if (standard) {
      standard_shape(d, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))),
                     read_modifiers(mods, "<Embedded>"), shape);
    } else {
      const std::string display = embedded_display_name(name);
      const std::vector<double> m = read_modifiers(mods, name);
      if (const MACRO* macro = find_macro(name)) {
        if (!instantiate_macro(*macro, m, shape, display)) return;
      } else {
        const std::string b = block_text();
        if (!pass_over_definition("It will be mapped to a default custom", 22, name.c_str())) throw OPERATION_ABORT{-1};
        shape = APERTURE_SHAPE(SHAPE_MACRO, m.empty() ? 0 : to_size(m[0]));
        std::string n = display.substr(0, 30);
        shape.data.assign(n.begin(), n.end());
      }
    }
  } catch (const SKIP_DEFINITION&) {
    return;
  }
  note_aperture_change(d);
  define_current_aperture(shape, (import_options.flags & IMPF_AUTO_TRANSCODE) != 0);
}

// ---- Macro bodies --------------------------------------------------------------------------------

// Reads the statements of an AM up to the closing '%'.
void define_macro(const std::string& name) {
  MACRO m;
  m.name = name;
  int drop = 0;
  for (;;) {
    const int end = block_scanner.read_raw_block(false);
    const std::string s = without_spaces(current_text());
    if (end == -1) {
      show_error_number(33, reader_message_name().c_str());
      throw OPERATION_ABORT{-1};
    }
    if (end == '%') {
      if (!s.empty()) {
        if (!warning_number(42, WARN_YES_NO, s.c_str())) throw OPERATION_ABORT{-1};
      }
      break;
    }
    if (s.empty()) continue;
    if (drop > 0) {
      --drop;
      continue;
    }
    if (s[0] == '0') {
      // The system's own statement in a comment stands for the three plain statements after it.
      static const char marker[] = "0---MVTenv:";
      if (s.compare(0, sizeof marker - 1, marker) == 0 && s.size() > sizeof marker - 1) {
        m.statements.push_back(s.substr(sizeof marker - 1));
        drop = 3;
      }
      continue;
    }
    m.statements.push_back(s);
  }
  store_macro(std::move(m));
}

// ---- Macro instantiation -------------------------------------------------------------------------

struct INSTANCE {
  PRIM_LIST_BUILDER* builder;
  double* variables;
  int32_t dcode;
  std::string display;
  int primitives = 0;  // primitive statements that produced records
  bool thermal_only = false;
  THERMAL_PARAMS thermal;
};

struct STATEMENT {
  const std::string& text;
  size_t pos = 0;
};

[[noreturn]] void statement_error(const INSTANCE& in, const std::string& stmt) {
  skip_definition(77, in.display.c_str(), stmt.c_str());
}

bool at_end(const STATEMENT& s) { return s.pos >= s.text.size(); }

double field(INSTANCE& in, STATEMENT& s) {
  if (at_end(s)) missing_dimension(in.dcode, in.display);
  MACRO_EXPRESSION e{s.text};
  e.pos = s.pos;
  e.variables = in.variables;
  double v;
  if (!evaluate_expression(e, v) || (e.pos < s.text.size() && s.text[e.pos] != ',')) {
    if (e.bad_variable) skip_definition(24, in.display.c_str());
    statement_error(in, s.text);
  }
  s.pos = e.pos < s.text.size() ? e.pos + 1 : e.pos;
  return v;
}

int remaining_fields(const STATEMENT& s) {
  if (at_end(s)) return 0;
  return 1 + static_cast<int>(std::count(s.text.begin() + static_cast<long>(s.pos), s.text.end(), ','));
}

double angle_value(INSTANCE& in, STATEMENT& s) {
  const double a = field(in, s);
  return (import_options.flags & IMPF_MACRO_ROTATION_CW) ? -a : a;
}

// (x, y) turned by degrees about (px, py).
void turn(double& x, double& y, double degrees, double px = 0, double py = 0) {
  if (degrees == 0) return;
  const double r = degrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
  const double dx = x - px, dy = y - py;
  x = px + dx * c - dy * s;
  y = py + dx * s + dy * c;
}

// Thrown by a primitive statement that reaches beyond the coordinate range: the statement is left
// out after warning 55, as an outline out of range is (its records would overflow the 32-bit words).
struct OUT_OF_RANGE {};

// A point already in database units moved by the offset of the statement's macro call.
lPOINT shifted(const lPOINT& p, const lPOINT& offset) {
  const int64_t x = int64_t{p.x} + offset.x, y = int64_t{p.y} + offset.y;
  if (std::llabs(x) > COORD_LIMIT || std::llabs(y) > COORD_LIMIT) throw OUT_OF_RANGE{};
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

lPOINT place(const lPOINT& offset, double x, double y) {
  if (!point_in_range(x, y)) throw OUT_OF_RANGE{};
  return shifted(map_point(x, y), offset);
}

// A width or diameter of a primitive in database units.
int32_t primitive_size(double v) {
  if (!(std::fabs(v * size_scale()) <= COORD_LIMIT)) throw OUT_OF_RANGE{};
  return to_size(v);
}

// A w x h rectangle centred at (cx, cy), turned by degrees about (px, py), in file units; none when
// it is narrower than a unit.
std::optional<PRIMITIVE> rectangle(uint8_t pol, double w, double h, double cx, double cy, double degrees, double px,
                                   double py, const lPOINT& offset) {
  if (primitive_size(w) < 1 || primitive_size(h) < 1) return std::nullopt;
  double x1 = cx - w / 2, y1 = cy, x2 = cx + w / 2, y2 = cy;
  turn(x1, y1, degrees, px, py);
  turn(x2, y2, degrees, px, py);
  const lPOINT a = place(offset, x1, y1), b = place(offset, x2, y2);
  PRIMITIVE p;
  p.polarity = pol;
  if (a.y == b.y || a.x == b.x) {
    double mx = cx, my = cy;
    turn(mx, my, degrees, px, py);
    const lPOINT c = place(offset, mx, my);
    const bool horizontal = a.y == b.y;
    p.type = PRIM_RECT;
    p.width = horizontal ? std::abs(b.x - a.x) : to_size(h);
    p.height = horizontal ? to_size(h) : std::abs(b.y - a.y);
    p.x1 = c.x, p.y1 = c.y;
  } else {
    p.type = PRIM_LINE_SQUARE;
    p.width = to_size(h);
    p.x1 = a.x, p.y1 = a.y, p.x2 = b.x, p.y2 = b.y;
  }
  return p;
}

void add_rectangle(INSTANCE& in, uint8_t pol, double w, double h, double cx, double cy, double degrees, double px,
                   double py, const lPOINT& offset) {
  if (const std::optional<PRIMITIVE> p = rectangle(pol, w, h, cx, cy, degrees, px, py, offset))
    in.builder->append(*p, pol);
}

// The four pieces of a thermal ring (centre c, radii and gap in database units, cuts at theta).
void add_thermal_pieces(INSTANCE& in, const lPOINT& c, double ro, double ri, double gap, double theta_degrees) {
  const double g = gap / 2;
  for (int k = 0; k < 4; ++k) {
    const double a = (theta_degrees + 90.0 * k) * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
    auto at = [&](double x, double y) { return lPOINT(c.x + x * ca - y * sa, c.y + x * sa + y * ca); };
    auto arc_seg = [&](const lPOINT& s, const lPOINT& e, bool ccw) {
      lSEG seg;
      seg.x1 = s.x, seg.y1 = s.y, seg.x2 = e.x, seg.y2 = e.y, seg.cx = c.x, seg.cy = c.y;
      seg.flags = SEG_ARC | (ccw ? SEG_CCW : 0);
      seg.to_relative();
      seg.normalize_arc(ccw);
      seg.flags |= SEG_NORMALIZED;
      return seg;
    };
    const double ho = std::sqrt(ro * ro - g * g);
    const lPOINT ao = at(ho, g), bo = at(g, ho);
    POLY_BUILDER b;
    b.add_arc(arc_seg(ao, bo, true), 1, false);
    b.add_point(bo.x, bo.y);
    if (ri > g) {
      const double hi = std::sqrt(ri * ri - g * g);
      const lPOINT ci = at(g, hi), di = at(hi, g);
      b.add_arc(arc_seg(ci, di, false), 0, false);
      b.add_point(di.x, di.y);
    } else {
      const lPOINT corner = at(g, g);
      b.add_point(corner.x, corner.y);
    }
    lPOLY* poly = b.make_polygon(0x20, 0);
    if (!poly) continue;
    PRIMITIVE p;
    p.type = PRIM_CONTOURS;
    p.contours = new_polygroup(poly, NO_NET);
    in.builder->append(p, 1);
  }
}

void run_statements(const MACRO& macro, INSTANCE& in, const lPOINT& offset, uint8_t invert, int depth);

// One primitive statement being run: its fields from after the code, the aperture being built, and
// where (and how inverted) the statement's macro was called.
struct PRIMITIVE_RUN {
  INSTANCE& in;
  STATEMENT& s;
  int code;
  const lPOINT& offset;
  uint8_t invert;
  int depth;

  double next() { return field(in, s); }
  double angle() { return at_end(s) ? 0 : angle_value(in, s); }
  uint8_t exposure() { return static_cast<uint8_t>((next() != 0 ? 1 : 0) ^ invert); }
  [[noreturn]] void fail() { statement_error(in, s.text); }
};

// $n=expression: a variable of the aperture.
void assign_variable(const std::string& text, INSTANCE& in) {
  size_t pos = 1;
  int n = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && n <= MAX_VARIABLES)
    n = n * 10 + (text[pos++] - '0');
  if (n < 1 || n > MAX_VARIABLES) skip_definition(24, in.display.c_str());
  if (pos >= text.size() || text[pos] != '=') statement_error(in, text);
  MACRO_EXPRESSION e{text};
  e.pos = pos + 1;
  e.variables = in.variables;
  double v;
  if (!evaluate_expression(e, v) || e.pos != text.size()) statement_error(in, text);
  in.variables[n] = v;
}

// 1: exposure, diameter, centre, rotation.
void run_circle(PRIMITIVE_RUN& r) {
  const uint8_t e = r.exposure();
  const double d = r.next();
  double x = r.next(), y = r.next();
  turn(x, y, r.angle());
  if (primitive_size(d) >= 1) r.in.builder->append(circle_prim(e, to_size(d), place(r.offset, x, y)), e);
}

// 2, 20 (square ends) and 120 (round ends): exposure, width, start, end, rotation.
void run_vector_line(PRIMITIVE_RUN& r) {
  const uint8_t e = r.exposure();
  const double w = r.next();
  double x1 = r.next(), y1 = r.next(), x2 = r.next(), y2 = r.next();
  const double a = r.angle();
  turn(x1, y1, a);
  turn(x2, y2, a);
  PRIMITIVE p;
  p.type = r.code == 120 ? PRIM_LINE_ROUND : PRIM_LINE_SQUARE;
  // A line narrower than a unit is a line without width, the thinnest line; without length as
  // well it is nothing.
  p.width = primitive_size(w) < 1 ? 0 : to_size(w);
  const lPOINT pa = place(r.offset, x1, y1), pb = place(r.offset, x2, y2);
  if (p.width == 0 && pa == pb) return;
  p.x1 = pa.x, p.y1 = pa.y, p.x2 = pb.x, p.y2 = pb.y;
  r.in.builder->append(p, e);
}

// 21 (placed by its centre) and 22 (by its lower-left corner): exposure, width, height, point,
// rotation.
void run_rectangle_line(PRIMITIVE_RUN& r) {
  const uint8_t e = r.exposure();
  const double w = r.next(), h = r.next();
  double x = r.next(), y = r.next();
  const double a = r.angle();
  if (r.code == 22) x += w / 2, y += h / 2;
  // RS-274X turns every primitive about the macro origin; only an explicit choice of the
  // primitive's own centre turns it about itself.
  const bool own = import_options.macro_rotation_centre == ROTATION_CENTRE_PRIMITIVE;
  const double px = own ? x : 0, py = own ? y : 0;
  const bool no_width = primitive_size(w) < 1, no_height = primitive_size(h) < 1;
  if (no_width == no_height) {
    add_rectangle(r.in, e, w, h, x, y, a, px, py, r.offset);
    return;
  }
  // A rectangle without width (or height) is its centre line: a line without width, drawn as the
  // thinnest line, as other Gerber viewers draw it.
  double x1 = no_width ? x : x - w / 2, y1 = no_width ? y - h / 2 : y;
  double x2 = no_width ? x : x + w / 2, y2 = no_width ? y + h / 2 : y;
  turn(x1, y1, a, px, py);
  turn(x2, y2, a, px, py);
  PRIMITIVE p;
  p.type = PRIM_LINE_SQUARE;
  p.width = 0;
  const lPOINT pa = place(r.offset, x1, y1), pb = place(r.offset, x2, y2);
  p.x1 = pa.x, p.y1 = pa.y, p.x2 = pb.x, p.y2 = pb.y;
  r.in.builder->append(p, e);
}

// 4: exposure, vertex count, the points, rotation.
void run_outline(PRIMITIVE_RUN& r) {
  const uint8_t e = r.exposure();
  const double count = r.next();
  if (count < 1 || count > MAX_POLYGON_POINTS - 1) r.fail();
  const int n = static_cast<int>(count);
  // n + 1 points (the last repeats the first) and the rotation; a body written with only n points
  // is read as such.
  const int fields = remaining_fields(r.s);
  const int points = fields >= 2 * (n + 1) + 1 ? n + 1 : n;
  std::vector<double> xs, ys;
  bool in_range = true;
  for (int k = 0; k < points; ++k) {
    xs.push_back(r.next());
    ys.push_back(r.next());
    in_range = in_range && point_in_range(xs.back(), ys.back());
  }
  const double a = r.angle();
  if (!in_range) {
    if (!warning_number(55, WARN_YES_NO, r.in.display.c_str(), "Coordinates out of range", r.s.text.c_str()))
      throw OPERATION_ABORT{-1};
    return;
  }
  double px = 0, py = 0;
  if (import_options.macro_rotation_centre == ROTATION_CENTRE_PRIMITIVE) {
    const auto [xmin, xmax] = std::minmax_element(xs.begin(), xs.end());
    const auto [ymin, ymax] = std::minmax_element(ys.begin(), ys.end());
    px = (*xmin + *xmax) / 2, py = (*ymin + *ymax) / 2;
  }
  PRIMITIVE p;
  p.type = PRIM_POLYGON;
  for (size_t k = 0; k < xs.size(); ++k) {
    double x = xs[k], y = ys[k];
    turn(x, y, a, px, py);
    p.points.push_back(place(r.offset, x, y));
  }
  if (p.points.size() > 1 && p.points.front() == p.points.back()) p.points.pop_back();
  if (mirrors_once()) std::reverse(p.points.begin(), p.points.end());
  if (p.points.size() >= 3) r.in.builder->append(p, e);
}

// 5: exposure, vertex count, centre, diameter, rotation.
void run_regular_polygon(PRIMITIVE_RUN& r) {
  const uint8_t e = r.exposure();
  const int n = static_cast<int>(r.next());
  double x = r.next(), y = r.next();
  const double d = r.next();
  const double a = r.angle();
  if (n < 3 || n > 360) r.fail();
  turn(x, y, a);
  if (!point_in_range(x, y)) throw OUT_OF_RANGE{};
  if (primitive_size(d) < 1) return;
  PRIMITIVE p;
  p.type = PRIM_POLYGON;
  p.points = regular_polygon(x, y, d, n, a);
  for (lPOINT& q : p.points) q = shifted(q, r.offset);
  r.in.builder->append(p, e);
}

// 6: centre, outer diameter, ring thickness, gap, ring count, cross-hair thickness and length,
// rotation.
void run_moire(PRIMITIVE_RUN& r) {
  double x = r.next(), y = r.next();
  const double outer = r.next(), thickness = r.next(), gap = r.next();
  const int rings = static_cast<int>(r.next());
  const double hair = r.next(), hair_length = r.next();
  const double a = r.angle();
  const uint8_t e = static_cast<uint8_t>(1 ^ r.invert);
  double cx = x, cy = y;
  turn(cx, cy, a);
  const lPOINT c = place(r.offset, cx, cy);
  // Everything is measured before anything is added, so that a statement out of range adds nothing.
  primitive_size(outer);
  primitive_size(thickness);
  const std::optional<PRIMITIVE> across = rectangle(e, hair_length, hair, x, y, a, 0, 0, r.offset);
  const std::optional<PRIMITIVE> upright = rectangle(e, hair, hair_length, x, y, a, 0, 0, r.offset);
  // A ring count from the file is no loop bound by itself: rings must shrink, and there are few.
  const double step = 2 * (thickness + gap);
  const int ring_limit = step > 0 ? std::clamp(rings, 0, 1000) : std::min(rings, 1);
  double d = outer;
  for (int k = 0; k < ring_limit && d > 0; ++k, d -= step) {
    PRIMITIVE ring;
    ring.type = PRIM_RING;
    ring.width = to_size(d);
    ring.height = to_size(std::max(0.0, d - 2 * thickness));
    ring.x1 = c.x, ring.y1 = c.y;
    if (ring.width > ring.height) r.in.builder->append(ring, e);
  }
  if (across) r.in.builder->append(*across, e);
  if (upright) r.in.builder->append(*upright, e);
}

// 7: centre, outer and inner diameters, gap, rotation.
void run_thermal(PRIMITIVE_RUN& r) {
  double x = r.next(), y = r.next();
  const double outer = r.next(), inner = r.next(), gap = r.next();
  const double a = r.angle();
  if (!(outer > 0 && inner >= 0 && inner < outer && gap >= 0 && gap < outer / std::sqrt(2.0))) {
    if (!warning_number(55, WARN_YES_NO, r.in.display.c_str(), "Incorrect thermal parameters", r.s.text.c_str()))
      throw OPERATION_ABORT{-1};
    return;
  }
  turn(x, y, a);
  const lPOINT c = place(r.offset, x, y);
  primitive_size(outer);
  // The cut directions in database space: a mirror reverses the turn, a quarter turn adds to it.
  const double theta = (mirrors_once() ? -a : a) + 90.0 * input_transform.rotation;
  const double k = std::fabs(size_scale());
  INSTANCE& in = r.in;
  if (in.primitives == 0) {
    in.thermal_only = c == lPOINT{0, 0} && r.invert == 0 && to_size(inner) >= 1;
    in.thermal = {to_size(outer), to_size(inner), to_size(gap), std::fmod(std::fmod(theta, 90.0) + 90.0, 90.0), 4};
  }
  add_thermal_pieces(in, c, outer * k / 2, inner * k / 2, gap * k, theta);
}

// 121: exposure, width, centre, start, end, direction (3 counter-clockwise).
void run_arc(PRIMITIVE_RUN& r) {
  const uint8_t e = r.exposure();
  const double w = r.next();
  const double cx = r.next(), cy = r.next(), sx = r.next(), sy = r.next(), ex = r.next(), ey = r.next();
  const bool ccw = (at_end(r.s) ? 2 : static_cast<int>(r.next())) == 3;
  if (primitive_size(w) < 1) return;
  const lPOINT c = place(r.offset, cx, cy), ps = place(r.offset, sx, sy), pe = place(r.offset, ex, ey);
  lSEG seg;
  seg.x1 = ps.x, seg.y1 = ps.y, seg.x2 = pe.x, seg.y2 = pe.y, seg.cx = c.x, seg.cy = c.y;
  const bool dir = ccw != mirrors_once();
  seg.flags = SEG_ARC | (dir ? SEG_CCW : 0);
  seg.to_relative();
  seg.normalize_arc(dir);
  PRIMITIVE p;
  p.type = PRIM_ARC_SQUARE;
  p.width = to_size(w);
  set_arc_words(p.arc, seg);
  r.in.builder->append(p, e);
}

// 122: exposure, the name of another macro, position: that macro's statements run there.
void run_macro_call(PRIMITIVE_RUN& r) {
  const uint8_t e = r.exposure();
  const std::string& text = r.s.text;
  const size_t comma = text.find(',', r.s.pos);
  const std::string name = text.substr(r.s.pos, comma == std::string::npos ? std::string::npos : comma - r.s.pos);
  r.s.pos = comma == std::string::npos ? text.size() : comma + 1;
  const double x = r.next(), y = r.next();
  const MACRO* called = find_macro(name);
  if (!called || r.depth >= MAX_MACRO_NESTING) r.fail();
  const uint32_t had = r.in.builder->count();
  run_statements(*called, r.in, place(r.offset, x, y), static_cast<uint8_t>(e ? r.invert : r.invert ^ 1), r.depth + 1);
  if (r.in.builder->count() != had) r.in.thermal_only = false;
}

struct PRIMITIVE_CODE {
  int code;
  void (*run)(PRIMITIVE_RUN&);  // null: a statement that draws nothing (comment, end)
};

const PRIMITIVE_CODE primitive_codes[] = {
    {0, nullptr},
    {3, nullptr},
    {1, run_circle},
    {2, run_vector_line},
    {20, run_vector_line},
    {120, run_vector_line},
    {21, run_rectangle_line},
    {22, run_rectangle_line},
    {4, run_outline},
    {5, run_regular_polygon},
    {6, run_moire},
    {7, run_thermal},
    {121, run_arc},
    {122, run_macro_call},
};

void run_statement(const std::string& text, INSTANCE& in, const lPOINT& offset, uint8_t invert, int depth) {
  if (text[0] == '$') {
    assign_variable(text, in);
    return;
  }
  STATEMENT s{text};
  const double code_value = field(in, s);
  const int code = static_cast<int>(code_value);
  if (code != code_value) statement_error(in, text);
  const PRIMITIVE_CODE* entry = std::find_if(std::begin(primitive_codes), std::end(primitive_codes),
                                             [code](const PRIMITIVE_CODE& p) { return p.code == code; });
  if (entry == std::end(primitive_codes)) statement_error(in, text);
  if (!entry->run) return;
  PRIMITIVE_RUN run{in, s, code, offset, invert, depth};
  const uint32_t before = in.builder->count();
  try {
    entry->run(run);
  } catch (const OUT_OF_RANGE&) {
    if (!warning_number(55, WARN_YES_NO, in.display.c_str(), "Coordinates out of range", text.c_str()))
      throw OPERATION_ABORT{-1};
    return;
  }
  // A macro call counts through the statements it ran.
  if (code == 122 || in.builder->count() == before) return;
  if (code != 7 || in.primitives > 0) in.thermal_only = false;
  ++in.primitives;
}

void run_statements(const MACRO& macro, INSTANCE& in, const lPOINT& offset, uint8_t invert, int depth) {
  for (const std::string& text : macro.statements)
    if (!text.empty()) run_statement(text, in, offset, invert, depth);
}

// ---- Parameters ------------------------------------------------------------------------------------

enum class PARAM_RESULT { NEXT_STATEMENT, BLOCK_DONE };

// Attributes and names carry no image: they are read past without a word.
bool is_silent_parameter(const std::string& key) {
  return key == "TF" || key == "TA" || key == "TO" || key == "TD" || key == "IN";
}

PARAM_RESULT execute_parameter(const std::string& raw) {
  const std::string lead = trimmed(raw);
  if (lead.size() < 2) return PARAM_RESULT::NEXT_STATEMENT;
  std::string key = lead.substr(0, 2);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string t = without_spaces(lead);
  const COORD_FORMAT format = current_coord_format();
  if (key == "AD") {
    define_aperture(t);
  } else if (key == "AM") {
    const MACRO* old = find_macro(t.substr(2));
    if (old) {
      const std::string name = old->name;
      macros.erase(std::remove_if(macros.begin(), macros.end(), [&](const MACRO& m) { return m.name == name; }),
                   macros.end());
    }
    define_macro(t.substr(2));
    return PARAM_RESULT::BLOCK_DONE;
  } else if (key == "FS") {
    format_statement(t, format);
  } else if (key == "IP") {
    const bool negative = t.size() > 2 && std::toupper(static_cast<unsigned char>(t[2])) == 'N';
    current_import_file.negative_image = negative ? 1 : 0;
    begin_image_polarity(true, negative);
  } else if (key == "LP") {
    layer_polarity(t.substr(2));
  } else if (key == "MO") {
    COORD_FORMAT f = format;
    if (starts_with_nocase(t, "MM", 2)) f.flags |= CF_METRIC;
    else if (starts_with_nocase(t, "IN", 2)) f.flags &= ~CF_METRIC;
    else return PARAM_RESULT::NEXT_STATEMENT;
    apply_read_format(f);
  } else if (key == "IF") {
    const std::string name = trimmed(lead.substr(2));
    // The rest of the block is skipped before the file switches.
    for (int end = '*'; end == '*';) end = block_scanner.read_raw_block(false);
    if (!include_file(name)) throw OPERATION_ABORT{-1};
    return PARAM_RESULT::BLOCK_DONE;
  } else if (key == "SR") {
    step_and_repeat(t);
  } else if (key == "OF") {
    double a, b;
    read_ab(t.substr(2), a, b);
    set_reader_offset(lPOINT(a * size_scale(), b * size_scale()));
  } else if (key == "SF") {
    double a, b;
    read_ab(t.substr(2), a, b);
    input_transform.set_scale(a > 0 ? a : 1.0, b > 0 ? b : 1.0);
  } else if (key == "MI") {
    double a, b;
    read_ab(t.substr(2), a, b);
    input_transform.set_mirror(a != 0 ? 1 : 0, b != 0 ? 1 : 0);
  } else if (key == "IR") {
    int degrees = 0;
    std::from_chars(t.data() + 2, t.data() + t.size(), degrees);
    input_transform.set_rotation(((degrees % 360) + 360) % 360);
  } else if (key == "LN") {
    end_program();
    pending_layer_name = trimmed(lead.substr(2));
  } else if (!is_silent_parameter(key) && std::isalpha(static_cast<unsigned char>(key[0])) &&
             std::isalpha(static_cast<unsigned char>(key[1]))) {
    note_unread_parameter(key);
  }
  return PARAM_RESULT::NEXT_STATEMENT;
}

bool is_environment_comment(const std::string& t) {
  const size_t at = !t.empty() && t[0] == ':' ? 1 : 0;
  return t.compare(at, 10, "---MVTenv:") == 0;
}

// The look-ahead after a parameter block or comment run stays for the Gerber reader.
void hand_back_look_ahead() {
  block_scanner.current.length = 0;
  const int c = block_scanner.current_char;
  if (c > 0) block_scanner.current.append_char(c);
}

bool read_parameters() {
  for (;;) {
    for (;;) {
      const int end = block_scanner.read_raw_block(false);
      const std::string raw = current_text();
      if (end == -1) {
        show_error_number(33, reader_message_name().c_str());
        throw OPERATION_ABORT{-1};
      }
      if (end == '*') {
        if (execute_parameter(raw) == PARAM_RESULT::BLOCK_DONE) break;
        continue;
      }
      const std::string t = trimmed(raw);
      if (!t.empty()) {
        if (is_environment_comment(t)) {
          if (comment_hooks::read_environment_comment) comment_hooks::read_environment_comment(t, 0);
        } else if (!warning_number(43, WARN_YES_NO, t.c_str())) {
          return false;
        }
      }
      break;
    }
    // Old files run parameter blocks together: "%...*%AD...*%" read as one.
    if (block_scanner.peek_char() != 'A') break;
  }
  hand_back_look_ahead();
  return true;
}

double list_scale_of(const std::string& t) {
  double n = 1000;
  size_t pos = 3;
  if (pos < t.size() && t[pos] == ',') {
    ++pos;
    double v;
    if (read_number(t, pos, v) && v > 0) n = v;
  }
  return (job_metric ? 2.54e6 : 1e6) / n;
}

// The text of the comment after a G04: up to its '*', or, in the form the system's own writer uses
// ("G04%", text, "%*"), up to the closing '%', whose '*' is passed over. A '%' later in an ordinary
// comment is comment text: X2 writers put attributes in comments ("G04 #@! %TF.FileFunction,...*"),
// some with the attribute's closing '%' after the '*', which then belongs to the comment too.
std::string read_comment_text() {
  if (block_scanner.current_char == 0) block_scanner.raw_char();
  if (block_scanner.current_char != '%') {
    const int end = block_scanner.read_raw_block(false, RAW_BLOCK_PERCENT_IS_TEXT);
    std::string text = current_text();
    const bool percent_open = std::count(text.begin(), text.end(), '%') % 2 == 1;
    if (end == '*' && percent_open) {
      if (block_scanner.raw_char() == '%') block_scanner.current_char = 0;
      else block_scanner.unget_char();
    }
    return text;
  }
  std::string text;
  int c;
  while ((c = block_scanner.raw_char()) != -1 && c != '%')
    if (c != '\r' && c != '\n') text += static_cast<char>(c);
  if (c == '%') {
    block_scanner.raw_char();
    block_scanner.skip_block(true);
  }
  block_scanner.current_char = 0;
  block_scanner.current.length = 0;
  return text;
}

bool read_comments() {
  for (;;) {
    const std::string raw = read_comment_text();
    const std::string t = trimmed(raw);
    if (comment_hooks::converter_comment) {
      if (is_environment_comment(t)) {
        if (comment_hooks::read_environment_comment) comment_hooks::read_environment_comment(t, 0);
      } else {
        comment_hooks::converter_comment(raw);
      }
    } else if (is_environment_comment(t)) {
      if (comment_hooks::read_environment_comment) comment_hooks::read_environment_comment(t, 0);
    } else if (starts_with_nocase(t, "PAR.")) {
      if (comment_hooks::read_parameter_section && !comment_hooks::read_parameter_section(t)) return false;
    } else if (starts_with_nocase(t, "APR") && (t.size() == 3 || t[3] == ',')) {
      if (comment_hooks::read_embedded_aperture_list && !comment_hooks::read_embedded_aperture_list(list_scale_of(t)))
        return false;
    }
    if (parsed_g_pending()) break;
    // A run of comments ends at the first block that is not G04; its G code goes back to the reader.
    block_scanner.current.length = 0;
    if (block_scanner.peek_char() != 'G') break;
    block_scanner.take_char();
    int g = 0, digits = 0;
    while (digits < 2 && std::isdigit(block_scanner.peek_char())) {
      g = g * 10 + (block_scanner.take_char() - '0');
      ++digits;
    }
    if (digits == 0) break;
    if (g != 4) {
      set_parsed_g(g);
      break;
    }
  }
  hand_back_look_ahead();
  return true;
}

bool macros_empty() { return macros.empty(); }
const bool registered = register_process_state("aperture macros", macros_empty, [] { macros.clear(); });

}  // namespace

// ---- Entry -----------------------------------------------------------------------------------------

bool ReadParameterBlock(bool comment_mode) {
  try {
    return comment_mode ? read_comments() : read_parameters();
  } catch (const OPERATION_ABORT& a) {
    if (a.code == -3) {
      hand_back_look_ahead();
      return true;
    }
    if (a.code != -1) show_error_number(a.code);
    return false;
  }
}

// ---- Macros ----------------------------------------------------------------------------------------

const MACRO* find_macro(const std::string& name) {
  for (const MACRO& m : macros)
    if (m.name == name) return &m;
  return nullptr;
}

void store_macro(MACRO macro) {
  macros.erase(std::remove_if(macros.begin(), macros.end(), [&](const MACRO& m) { return m.name == macro.name; }),
               macros.end());
  macros.insert(macros.begin(), std::move(macro));
}

void free_macros() { macros.clear(); }

int macro_count() { return static_cast<int>(macros.size()); }

std::string embedded_display_name(const std::string& macro_name) { return "<Embedded>" + macro_name; }

namespace {

struct PARSER {
  MACRO_EXPRESSION& e;
  int depth = 0;

  int peek() const { return e.pos < e.text.size() ? static_cast<unsigned char>(e.text[e.pos]) : -1; }
  bool is_multiply(int c) const { return (c == 'x' || c == 'X') && !e.x_separates; }

  bool primary(double& out) {
    const int c = peek();
    if (c == '(') {
      if (++depth > 64) return false;
      ++e.pos;
      if (!sum(out) || peek() != ')') return false;
      ++e.pos;
      --depth;
      return true;
    }
    if (c == '$') {
      ++e.pos;
      int n = 0, digits = 0;
      while (std::isdigit(peek()) && n <= MAX_VARIABLES) n = n * 10 + (e.text[e.pos++] - '0'), ++digits;
      if (digits == 0 || n < 1 || n > MAX_VARIABLES) {
        e.bad_variable = true;
        return false;
      }
      out = e.variables ? e.variables[n] : 0;
      return true;
    }
    return read_number(e.text, e.pos, out);
  }

  bool unary(double& out) {
    const int c = peek();
    if (c == '-' || c == '+') {
      if (++depth > 64) return false;
      ++e.pos;
      if (!unary(out)) return false;
      --depth;
      if (c == '-') out = -out;
      return true;
    }
    return primary(out);
  }

  bool product(double& out) {
    if (!unary(out)) return false;
    for (;;) {
      const int c = peek();
      if (!is_multiply(c) && c != '/') return true;
      ++e.pos;
      double r;
      if (!unary(r)) return false;
      if (c == '/') {
        if (r == 0) return false;
        out /= r;
      } else {
        out *= r;
      }
    }
  }

  bool sum(double& out) {
    if (!product(out)) return false;
    for (;;) {
      const int c = peek();
      if (c != '+' && c != '-') return true;
      ++e.pos;
      double r;
      if (!product(r)) return false;
      out = c == '+' ? out + r : out - r;
    }
  }
};

}  // namespace

bool evaluate_expression(MACRO_EXPRESSION& e, double& out) {
  PARSER p{e};
  out = 0;
  if (!p.sum(out)) return false;
  return std::isfinite(out);
}

bool instantiate_macro(const MACRO& macro, const std::vector<double>& modifiers, APERTURE_SHAPE& shape,
                       const std::string& display_name) {
  double variables[MAX_VARIABLES + 1] = {};
  for (size_t k = 0; k < modifiers.size() && k < MAX_VARIABLES; ++k) variables[k + 1] = modifiers[k];
  PRIM_LIST_BUILDER builder(display_name.c_str(), 2);
  INSTANCE in{&builder, variables, current_aperture.dcode, display_name};
  shape = APERTURE_SHAPE(SHAPE_NO_TYPE, 0);
  try {
    run_statements(macro, in, {0, 0}, 0, 0);
  } catch (const SKIP_DEFINITION&) {
    shape = APERTURE_SHAPE();
    return false;
  }
  if (builder.count() == 0) {
    shape = APERTURE_SHAPE();
    return true;
  }
  if (in.thermal_only && in.primitives == 1) {
    APERTURE_SHAPE t;
    if (set_thermal_aperture(in.thermal, t)) {
      shape = t;
      return true;
    }
  }
  if (!set_custom_from_builder(builder, shape)) shape = APERTURE_SHAPE();
  return true;
}

// ---- Hooks -------------------------------------------------------------------------------------------

namespace comment_hooks {

void (*converter_comment)(const std::string&) = nullptr;
bool (*read_environment_comment)(const std::string&, size_t) = nullptr;
bool (*read_parameter_section)(const std::string&) = nullptr;
bool (*read_embedded_aperture_list)(double) = nullptr;

void reset_all() {
  converter_comment = nullptr;
  read_environment_comment = nullptr;
  read_parameter_section = nullptr;
  read_embedded_aperture_list = nullptr;
}

namespace {
const bool registered = register_reset_state("comment extension hooks", reset_all);
}

}  // namespace comment_hooks
