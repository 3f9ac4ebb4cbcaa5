#include "model/aperture_shapes.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geometry/transform.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/units.h"
#include "utility/layer_set.h"
#include "utility/le_codec.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

APERTURE_SHAPE current_output_aperture;
EXTENT current_aperture_extent;
EXTENT current_aperture_half_extent;
int32_t current_rounding_step = 0;

namespace {

constexpr uint8_t shape_flag_table[18] = {0xF0, 0x70, 0x14, 0x14, 0x14, 0x08, 0x02, 0x48, 0x70,
                                          0xC3, 0x0E, 0xD3, 0xC3, 0x52, 0x0C, 0xD2, 0x70, 0x1C};

// Thermal data block layout: inner, cut count, angle, then a primitive list (records size, record
// count, list polarity, 3 reserved bytes) with a ring record and up to eight cut records.
constexpr size_t TH_INNER = 0, TH_CUTS = 4, TH_ANGLE = 8, TH_LIST = 16, TH_RECORDS = 28;
constexpr size_t RING_BYTES = 20, CUT_BYTES = 24;

void set_block_i32(std::vector<uint8_t>& b, size_t at, int32_t v) { set_block_u32(b, at, static_cast<uint32_t>(v)); }

double block_f64(const std::vector<uint8_t>& b, size_t at) { return le::get_f64(b.data() + at); }

void set_block_f64(std::vector<uint8_t>& b, size_t at, double v) { le::put_f64(b.data() + at, v); }

void make_thermal_block(std::vector<uint8_t>& b) {
  b.assign(THERMAL_BLOCK_BYTES, 0);
  b[TH_RECORDS] = 1;
  b[TH_RECORDS + 1] = 5;
  for (size_t at = TH_RECORDS + RING_BYTES; at + CUT_BYTES <= THERMAL_BLOCK_BYTES; at += CUT_BYTES) b[at + 1] = 3;
}

bool in_dimension_range(int64_t v) { return v >= 0 && v <= DIMENSION_LIMIT; }

// A shape value for the D-code lists: display units, at most 4 decimals, trailing zeros removed.
std::string list_number(int64_t value) {
  return ftoa_trim(static_cast<double>(value) / display_factor, display_decimals < 4 ? display_decimals : 4);
}

std::string number_text(double v) { return ftoa_trim(v, 6); }

const char* polygon_kind_word(int kind) { return kind == 1 ? "POEX" : kind == 2 ? "POIN" : "Auto"; }
const char* polygon_kind_field(int kind) { return kind == 1 ? "POEX" : kind == 2 ? "POIN" : "    "; }

// The writers set the current output aperture for each bucket they write; what the last one left
// is renewed by the next.
const bool output_registered = register_reset_state("current output aperture", [] {
  current_output_aperture = APERTURE_SHAPE();
  current_aperture_extent = {};
  current_aperture_half_extent = {};
});
const bool rounding_registered = register_reset_state("aperture rounding step", [] { current_rounding_step = 0; });

}  // namespace

uint32_t block_u32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return le::get_u32(b.data() + at);
}

void set_block_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (at + 4 > b.size()) b.resize(at + 4, 0);
  le::put_u32(b.data() + at, v);
}

uint8_t shape_flags(uint8_t type) { return type < 18 ? shape_flag_table[type] : 0; }

char shape_letter_of(uint8_t type) { return type < 18 ? SHAPE_LETTERS[type] : ' '; }

uint8_t shape_type_from_letter(char c) {
  char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (uint8_t t = 0; t < 18; ++t)
    if (SHAPE_LETTERS[t] == u) return t;
  return SHAPE_NO_TYPE;
}

int32_t default_cut_width() { return job_metric ? 40000 : 15000; }

// ---------------------------------------------------------------------------------------------
// Copies and lifetime

APERTURE_SHAPE::APERTURE_SHAPE(const APERTURE_SHAPE& o)
    : first_word(o.first_word),
      data(o.data),
      first_size(o.first_size),
      second_size(o.second_size),
      rotation(o.rotation),
      type(o.type),
      base_type(o.base_type) {}

APERTURE_SHAPE& APERTURE_SHAPE::operator=(const APERTURE_SHAPE& o) {
  if (this == &o) return *this;
  if (real_type() == SHAPE_NC_TOOL) nc_tool_table.unlink_shape(this);
  first_word = o.first_word;
  tool_next = nullptr;
  data = o.data;
  first_size = o.first_size;
  second_size = o.second_size;
  rotation = o.rotation;
  type = o.type;
  base_type = o.base_type;
  return *this;
}

APERTURE_SHAPE::~APERTURE_SHAPE() {
  if (real_type() == SHAPE_NC_TOOL) nc_tool_table.unlink_shape(this);
}

// ---------------------------------------------------------------------------------------------
// Extent and sizes

EXTENT APERTURE_SHAPE::extent(bool rotated) const {
  if (type == SHAPE_POLYGON || type >= SHAPE_NO_TYPE) return {};
  double w = first_size;
  double h = (flags() & SF_TWO_SIZES) ? second_size : first_size;
  if (rotated && rotation != 0) {
    double a = rotation * M_PI / 180.0;
    double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    return {static_cast<int32_t>(std::rint(c * w + s * h)), static_cast<int32_t>(std::rint(s * w + c * h))};
  }
  return {static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

lRECT APERTURE_SHAPE::box() const {
  EXTENT e = extent(true);
  int32_t hx = static_cast<int32_t>((static_cast<uint32_t>(e.w) + 1) >> 1);
  int32_t hy = static_cast<int32_t>((static_cast<uint32_t>(e.h) + 1) >> 1);
  return lRECT{-hx, -hy, e.w - hx, e.h - hy};
}

void APERTURE_SHAPE::grow_box(lRECT& r) const {
  EXTENT e = extent(true);
  int32_t hx = static_cast<int32_t>((static_cast<uint32_t>(e.w) + 1) >> 1);
  int32_t hy = static_cast<int32_t>((static_cast<uint32_t>(e.h) + 1) >> 1);
  r.xmin -= hx, r.xmax += hx, r.ymin -= hy, r.ymax += hy;
}

int32_t APERTURE_SHAPE::inner_size() const {
  if ((flags() & SF_HOLE) && second_size != 0) return second_size;
  if (type == SHAPE_THERMAL) return static_cast<int32_t>(thermal_inner());
  return 0;
}

void APERTURE_SHAPE::make_square_or_rect() {
  if (first_size != 0 && second_size != 0 && first_size != second_size) {
    type = SHAPE_RECT;
  } else {
    type = SHAPE_SQUARE;
    if (first_size == 0) first_size = second_size;
    second_size = 0;
  }
  first_word = 0;
}

void APERTURE_SHAPE::make_round_or_obround() {
  if (second_size != 0 && second_size != first_size) {
    type = SHAPE_OBROUND;
  } else {
    type = SHAPE_ROUND;
    second_size = 0;
  }
  first_word = 0;
}

void APERTURE_SHAPE::simplify() {
  if (type == SHAPE_RECT && first_size == second_size) make_square_or_rect();
  else if ((type == SHAPE_OBROUND || type == SHAPE_OBROUND2) && first_size == second_size) make_round_or_obround();
}

uint32_t APERTURE_SHAPE::data_size(bool for_file) const {
  switch (real_type()) {
    case SHAPE_THERMAL:
    case SHAPE_THERMAL_PENDING: return for_file ? 16 : THERMAL_BLOCK_BYTES;
    case SHAPE_CUSTOM: return block_u32(data, 44) + CUSTOM_HEADER_BYTES;
    default: return 0;
  }
}

void APERTURE_SHAPE::copy_data(const APERTURE_SHAPE& source) {
  if (type == SHAPE_THERMAL_PENDING) {
    make_thermal_block(data);
    return;
  }
  if (source.data_size(false) == 0 && source.real_type() != SHAPE_MACRO) {
    data.clear();
    return;
  }
  data = source.data;
}

void APERTURE_SHAPE::free_data(uint8_t new_type) {
  if (real_type() == SHAPE_NC_TOOL) nc_tool_table.unlink_shape(this);
  tool_next = nullptr;
  data.clear();
  if (new_type == SHAPE_UNDEFINED) {
    *this = APERTURE_SHAPE();
    return;
  }
  first_word = new_type == SHAPE_POLYGON ? static_cast<uint32_t>(first_size) : 0;
  type = new_type;
  base_type = SHAPE_UNDEFINED;
}

bool APERTURE_SHAPE::find_or_free_tool_for_shape() {
  int tool = nc_tool_table.find_or_free_tool(first_size);
  if (tool == 0) {
    free_data(SHAPE_UNDEFINED);
    return false;
  }
  second_size = tool;
  nc_tool_table.register_shape(this, TOOL_PLATED_IF_UNDEFINED);
  return true;
}

bool APERTURE_SHAPE::set_type(uint8_t new_type, bool keep_tool) {
  if (new_type == type) return true;
  if (new_type == SHAPE_CUSTOM) return convert_to_custom_aperture(*this);
  int32_t size = type == SHAPE_POLYGON ? static_cast<int32_t>(first_word) : first_size;
  // The tool is found before anything changes, so that a full tool table leaves the shape as it was.
  int tool = 0;
  if (new_type == SHAPE_NC_TOOL && !keep_tool) {
    tool = nc_tool_table.find_or_free_tool(size);
    if (tool == 0) {
      show_error_number(55);
      return false;
    }
  }
  if (type == SHAPE_POLYGON) {
    first_size = size;
    second_size = 0;
  }
  free_data(new_type);
  switch (new_type) {
    case SHAPE_THERMAL: return assign_thermal(*this, nullptr, 0);
    case SHAPE_UNDEFINED: return true;
    case SHAPE_CROSS:
      if (second_size < 4 || second_size > 9999) second_size = 10;
      return true;
    case SHAPE_NC_TOOL:
      if (!keep_tool) {
        second_size = tool;
        nc_tool_table.register_shape(this, TOOL_PLATED_IF_UNDEFINED);
      }
      return true;
    case SHAPE_ROUNDED_RECT: normalize_rounded_rect(); return true;
    default: break;
  }
  if (!(flags() & SF_TWO_SIZES)) second_size = 0;
  else if (second_size == 0) second_size = first_size;
  return true;
}

void APERTURE_SHAPE::convert_from(uint8_t new_type, const APERTURE_SHAPE& source) {
  APERTURE_SHAPE src(source);  // the source may be this shape itself
  if (real_type() == SHAPE_NC_TOOL) nc_tool_table.unlink_shape(this);
  tool_next = nullptr;
  data.clear();
  type = new_type;
  base_type = SHAPE_UNDEFINED;
  first_size = src.first_size;
  second_size = src.second_size;
  rotation = src.rotation;
  first_word = 0;
  EXTENT e = src.extent(false);
  int32_t m = src.type == SHAPE_POLYGON ? src.first_size : (e.w > e.h ? e.w : e.h);
  bool changed = new_type != src.type;
  switch (new_type) {
    case SHAPE_ROUND:
    case SHAPE_SQUARE:
    case SHAPE_DIAMOND:
    case SHAPE_OCTAGON:
      if (changed) {
        first_size = m;
        second_size = src.inner_size();
      }
      break;
    case SHAPE_RECT:
    case SHAPE_OBROUND:
    case SHAPE_OBROUND2:
      if (!(src.flags() & SF_TWO_SIZES)) second_size = first_size;
      break;
    case SHAPE_THERMAL: {
      THERMAL_PARAMS p;
      if (changed) p.defaults(m, src.inner_size());
      else p = THERMAL_PARAMS::from_shape(src);
      set_thermal_aperture(p, *this);
      break;
    }
    case SHAPE_TARGET:
      if (changed) second_size = 6;
      break;
    case SHAPE_CROSS:
      if (changed) second_size = 10;
      break;
    case SHAPE_POLYGON:
      if (changed) {
        first_size = m;
        first_word = static_cast<uint32_t>(m);
        second_size = 0;
        rotation = 0;
      }
      break;
    case SHAPE_UNDEFINED: *this = APERTURE_SHAPE(); break;
    case SHAPE_CUSTOM:
      if (!changed) {
        data = src.data;
      } else {
        int32_t size = m != 0 ? m : (job_metric ? 150000 : 50000);
        first_size = size;
        make_placeholder_custom(*this, nullptr, size);
      }
      break;
    case SHAPE_NC_TOOL:
      if (changed) {
        int32_t size = m != 0 ? m : default_tool_size();
        int tool = nc_tool_table.find_or_free_tool(size);
        first_size = size;
        second_size = tool == 0 ? 1 : tool;
      }
      keep_table_tool_type();
      break;
    case SHAPE_ROUNDED_RECT:
      if (!changed) {
        first_word = src.first_word;
        break;
      }
      if (!(src.flags() & SF_TWO_SIZES)) second_size = first_size;
      normalize_rounded_rect();
      break;
    default: break;
  }
}

void APERTURE_SHAPE::toggle_blank() {
  if (type != SHAPE_BLANKED) {
    if (type == SHAPE_NC_TOOL) nc_tool_table.unlink_shape(this);
    base_type = type;
    type = SHAPE_BLANKED;
  } else {
    type = base_type;
    base_type = SHAPE_UNDEFINED;
    if (type == SHAPE_NC_TOOL) nc_tool_table.register_shape(this, TOOL_PLATED_IF_UNDEFINED);
  }
}

bool APERTURE_SHAPE::assign(const APERTURE_SHAPE& source_in, bool raw, int32_t dcode) {
  if (&source_in == this) return true;
  const APERTURE_SHAPE& source = source_in;
  if (source.type == SHAPE_POLYGON) {
    int32_t id = source.first_size;
    if (id == -1) id = type == SHAPE_POLYGON ? first_size : dcode;
    if (!raw) free_data(SHAPE_POLYGON);
    type = SHAPE_POLYGON;
    base_type = SHAPE_UNDEFINED;
    first_word = source.first_word;
    first_size = id;
    second_size = source.second_size;
    rotation = 0;
    return true;
  }
  if (raw) {
    tool_next = nullptr;
    data.clear();
    first_word = 0;
    type = source.type;
    base_type = SHAPE_UNDEFINED;
  } else {
    free_data(source.type);
  }
  first_size = source.first_size;
  second_size = source.second_size;
  rotation = source.rotation;
  switch (source.type) {
    case SHAPE_THERMAL:
    case SHAPE_THERMAL_PENDING: return assign_thermal(*this, &source, dcode);
    case SHAPE_TARGET:
      if (second_size >= 15) second_size = 6;
      break;
    case SHAPE_BLANKED:
      base_type = source.base_type;
      first_word = source.first_word;
      data = source.data;
      break;
    case SHAPE_MACRO: {
      std::string name(source.data.begin(), source.data.end());
      name = name.c_str();
      make_placeholder_custom(*this, name.c_str(), source.first_size);
      break;
    }
    case SHAPE_UNDEFINED: *this = APERTURE_SHAPE(); break;
    case SHAPE_CUSTOM: data = source.data; break;
    case SHAPE_NC_TOOL:
      if (second_size == 0) second_size = first_unused_tool(1);
      if (first_size == -1) first_size = 0;
      if (!raw) {
        int code = source.has_own_tool_type() ? source.own_tool_type() : TOOL_KEEP_TYPE;
        nc_tool_table.register_shape(this, code);
      } else {
        keep_table_tool_type();
      }
      break;
    case SHAPE_ROUNDED_RECT:
      first_word = source.first_word;
      normalize_rounded_rect();
      break;
    default: break;
  }
  return true;
}

bool APERTURE_SHAPE::is_valid(bool strict) const {
  if (type >= SHAPE_NO_TYPE) return false;
  uint8_t f = flags();
  if (!(f & SF_FIRST_NOT_DIM) && !in_dimension_range(first_size)) return false;
  if (!(f & SF_SECOND_NOT_DIM)) {
    if (!in_dimension_range(second_size)) return false;
    if (f & SF_HOLE) {
      if (!strict && second_size > first_size) return false;
      if (strict && second_size != 0 && second_size >= first_size) return false;
    }
    if (strict && (f & SF_TWO_SIZES) && second_size == 0) return false;
  }
  if (type == SHAPE_NC_TOOL && (second_size < 1 || second_size > 255)) return false;
  return true;
}

bool shapes_equal(const APERTURE_SHAPE& a, const APERTURE_SHAPE& b, double tol) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case SHAPE_THERMAL: {
      THERMAL_PARAMS p = THERMAL_PARAMS::from_shape(a), q = THERMAL_PARAMS::from_shape(b);
      return p.cut_count == q.cut_count && nearly_equal_pct(tol, p.outer, q.outer) &&
             nearly_equal_pct(tol, p.inner, q.inner) && nearly_equal_pct(tol, p.cut_width, q.cut_width) &&
             std::fabs(p.angle - q.angle) <= 0.004363323129985824;
    }
    case SHAPE_TARGET:
    case SHAPE_CROSS: return nearly_equal_pct(tol, a.first_size, b.first_size) && a.second_size == b.second_size;
    case SHAPE_BLANKED: {
      APERTURE_SHAPE x(a), y(b);
      x.type = a.base_type;
      y.type = b.base_type;
      x.base_type = y.base_type = SHAPE_UNDEFINED;
      return shapes_equal(x, y, tol);
    }
    case SHAPE_POLYGON:
      if (a.first_size != -1 && b.first_size != -1 && a.first_size != b.first_size) return false;
      return a.second_size == b.second_size;
    case SHAPE_UNDEFINED: return true;
    case SHAPE_CUSTOM: return primitive_lists_equal(a.data, b.data);
    case SHAPE_NC_TOOL:
      if (a.first_size != -1 && b.first_size != -1 && !nearly_equal_pct(tol, a.first_size, b.first_size)) return false;
      if (a.second_size != 0 && b.second_size != 0) return a.second_size == b.second_size;
      return tool_type_compatible(b.second_size, a.effective_tool_type()) &&
             tool_type_compatible(a.second_size, b.effective_tool_type());
    case SHAPE_ROUNDED_RECT:
      if (!nearly_equal_pct(tol, a.first_word, b.first_word)) return false;
      [[fallthrough]];
    default:
      return nearly_equal_pct(tol, a.first_size, b.first_size) && nearly_equal_pct(tol, a.second_size, b.second_size);
  }
}

int APERTURE_SHAPE::dimension_fields(const std::function<void(int32_t&)>& fn) {
  int n = 0;
  uint8_t f = shape_flags(real_type());
  if (!(f & SF_FIRST_NOT_DIM)) fn(first_size), ++n;
  if (!(f & SF_SECOND_NOT_DIM)) fn(second_size), ++n;
  return n;
}

namespace {
// Nearest multiple of the step, halves away from zero.
int64_t round_to_step(int64_t v, int64_t step) {
  int64_t a = v < 0 ? -v : v;
  int64_t r = (a + step / 2) / step * step;
  return v < 0 ? -r : r;
}
}  // namespace

int APERTURE_SHAPE::round_to_grid(int32_t grid) {
  current_rounding_step = grid;
  EXTENT before = extent(false);
  if (grid == 0 || grid == 1 || type == SHAPE_CUSTOM) return -1;
  int64_t step = grid < 0 ? -static_cast<int64_t>(grid) : grid;
  bool overflow = false;
  int n = dimension_fields([&](int32_t& v) {
    int64_t r = round_to_step(v, step);
    if (r > INT32_MAX || r < INT32_MIN) overflow = true;
    else v = static_cast<int32_t>(r);
  });
  if (n == 0) return -1;
  if (overflow) return 0;
  bool extra_changed = false;
  switch (real_type()) {
    case SHAPE_THERMAL: {
      uint32_t inner = thermal_inner();
      uint32_t r = static_cast<uint32_t>(round_to_step(inner, step));
      if (r != inner) {
        set_thermal_fields(r, thermal_cut_count(), thermal_angle());
        extra_changed = true;
      }
      if (!build_thermal_shape(*this)) return 0;
      break;
    }
    case SHAPE_NC_TOOL:
      if (has_own_tool_type()) return first_size <= DIMENSION_LIMIT ? 1 : 0;
      nc_tool_table.set({second_size, first_size, TOOL_KEEP_TYPE});
      break;
    case SHAPE_ROUNDED_RECT: {
      uint32_t r = static_cast<uint32_t>(round_to_step(first_word, step));
      if (r != first_word) {
        first_word = r;
        extra_changed = true;
      }
      break;
    }
    default: break;
  }
  if (!is_valid(false)) return 0;
  if (extra_changed) return 1;
  return extent(false) == before ? -1 : 1;
}

bool APERTURE_SHAPE::scale(double factor, bool keep_tool, double (*round_size)(int64_t size, double factor)) {
  if (factor == 1.0) return true;
  const auto scaled_size = [&](int64_t v) { return round_size ? round_size(v, factor) : std::rint(factor * v); };
  APERTURE_SHAPE scaled(*this);
  bool out_of_range = false;
  scaled.dimension_fields([&](int32_t& v) {
    double r = scaled_size(v);
    if (r < 0 || r > DIMENSION_LIMIT) out_of_range = true;
    else v = static_cast<int32_t>(r);
  });
  if (out_of_range) return false;
  if (real_type() == SHAPE_NC_TOOL && (second_size < 1 || second_size > 255)) return false;
  first_size = scaled.first_size;
  second_size = scaled.second_size;
  switch (real_type()) {
    case SHAPE_THERMAL:
      if (type == SHAPE_THERMAL) {
        set_thermal_fields(static_cast<uint32_t>(scaled_size(thermal_inner())), thermal_cut_count(), thermal_angle());
        build_thermal_shape(*this);
      }
      break;
    case SHAPE_CUSTOM: return scale_custom_primitives(*this, factor);
    case SHAPE_NC_TOOL:
      if (!keep_tool) nc_tool_table.set({second_size, first_size, TOOL_KEEP_TYPE});
      break;
    case SHAPE_ROUNDED_RECT: first_word = static_cast<uint32_t>(scaled_size(first_word)); break;
    default: break;
  }
  return true;
}

bool APERTURE_SHAPE::rotate_quarter() {
  const double turn = rotation_state().angle;
  if (type == SHAPE_THERMAL) {
    double a = thermal_angle();
    a = turn < 1 ? -a : a + turn;
    set_thermal_fields(thermal_inner(), thermal_cut_count(), a);
    return build_thermal_shape(*this);
  }
  if (type == SHAPE_TARGET) {
    if (turn != 180 && second_size >= 2 && second_size <= 5) second_size ^= 1;
    return true;
  }
  if (type == SHAPE_CUSTOM) return rotate_custom_primitives(*this);
  if (flags() & SF_QUARTER_SAME) return false;
  lPOINT p{first_size, second_size};
  p.transform();
  first_size = std::abs(p.x);
  second_size = std::abs(p.y);
  return true;
}

bool APERTURE_SHAPE::rotate(double angle) {
  XFORM_SCOPE keep;
  if (set_rotation_transform(angle) == ROT_NONE) return true;
  return rotate_quarter();
}

void APERTURE_SHAPE::normalize_rounded_rect() {
  if (first_size < 1) {
    type = SHAPE_POLYGON;
    first_word = static_cast<uint32_t>(first_size);
    first_size = -1;
    second_size = 0;
    return;
  }
  if (second_size < 1) second_size = first_size;
  int32_t smaller = first_size < second_size ? first_size : second_size;
  if (static_cast<int32_t>(first_word) < 1) {
    int32_t r = static_cast<int32_t>(std::rint(8.0 * units_per_mil));
    int32_t q = smaller / 4;
    first_word = static_cast<uint32_t>(r < q ? r : q);
  }
  if (2 * static_cast<int64_t>(first_word) >= smaller) {
    first_word = 0;
    if (first_size != second_size) type = SHAPE_OBROUND;
    else {
      type = SHAPE_ROUND;
      second_size = 0;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// NC-tool shapes

int APERTURE_SHAPE::tool_type() const {
  int t = second_size;
  return t >= 1 && t <= 255 ? static_cast<int>(nc_tool_table.type[t]) : static_cast<int>(TOOL_UNDEFINED);
}

int APERTURE_SHAPE::effective_tool_type() const { return has_own_tool_type() ? own_tool_type() : tool_type(); }

void APERTURE_SHAPE::keep_table_tool_type() {
  if (type != SHAPE_NC_TOOL) return;
  nc_tool_table.unlink_shape(this);
  first_word = static_cast<uint32_t>(tool_type()) | 0x80;
}

void APERTURE_SHAPE::take_tool_size() {
  if (second_size >= 1 && second_size <= 255) first_size = static_cast<int32_t>(nc_tool_table.size[second_size]);
}

bool APERTURE_SHAPE::is_plated_tool() const {
  return type == SHAPE_NC_TOOL && (tool_type() == TOOL_PLATED || tool_type() == TOOL_VIA);
}
bool APERTURE_SHAPE::is_nonplated_tool() const { return type == SHAPE_NC_TOOL && tool_type() == TOOL_NON_PLATED; }
bool APERTURE_SHAPE::is_via_tool() const { return type == SHAPE_NC_TOOL && tool_type() == TOOL_VIA; }

bool APERTURE_SHAPE::matches_tool(const NC_TOOL& tool) const {
  return type == SHAPE_NC_TOOL && NC_TOOL::from_shape(*this).matches(tool);
}

// ---------------------------------------------------------------------------------------------
// Thermals

uint32_t APERTURE_SHAPE::thermal_inner() const { return block_u32(data, TH_INNER); }
uint32_t APERTURE_SHAPE::thermal_cut_count() const { return block_u32(data, TH_CUTS); }
double APERTURE_SHAPE::thermal_angle() const { return data.size() >= TH_ANGLE + 8 ? block_f64(data, TH_ANGLE) : 0.0; }

void APERTURE_SHAPE::set_thermal_fields(uint32_t inner, uint32_t cuts, double angle) {
  if (data.size() < THERMAL_BLOCK_BYTES) make_thermal_block(data);
  set_block_u32(data, TH_INNER, inner);
  set_block_u32(data, TH_CUTS, cuts);
  set_block_f64(data, TH_ANGLE, angle);
}

THERMAL_PARAMS THERMAL_PARAMS::from_shape(const APERTURE_SHAPE& s) {
  THERMAL_PARAMS p;
  p.outer = s.first_size;
  p.cut_width = s.second_size;
  p.inner = static_cast<int32_t>(s.thermal_inner());
  p.cut_count = static_cast<int32_t>(s.thermal_cut_count());
  p.angle = s.thermal_angle();
  return p;
}

std::string THERMAL_PARAMS::text() const {
  return str_printf("Outer=%s Inner=%s Cut=%s X %d Angle=%s", length_text(outer).c_str(), length_text(inner).c_str(),
                    length_text(cut_width).c_str(), cut_count, number_text(angle).c_str());
}

void THERMAL_PARAMS::defaults(int32_t outer_size, int32_t inner_size) {
  outer = outer_size;
  cut_count = 4;
  angle = 45.0;
  int32_t fifth = outer_size / 5;
  cut_width = default_cut_width() < fifth ? default_cut_width() : fifth;
  inner =
      inner_size >= 1 && inner_size <= outer_size - 1 ? inner_size : static_cast<int32_t>(std::rint(0.6 * outer_size));
}

bool set_thermal_aperture(const THERMAL_PARAMS& p, APERTURE_SHAPE& shape) {
  if (shape.real_type() == SHAPE_NC_TOOL) nc_tool_table.unlink_shape(&shape);
  shape.type = SHAPE_THERMAL;
  shape.base_type = SHAPE_UNDEFINED;
  shape.first_word = 0;
  shape.first_size = p.outer;
  shape.second_size = p.cut_width;
  if (shape.data.size() != THERMAL_BLOCK_BYTES) make_thermal_block(shape.data);
  shape.set_thermal_fields(static_cast<uint32_t>(p.inner), static_cast<uint32_t>(p.cut_count), p.angle);
  return normalize_thermal(shape);
}

bool normalize_thermal(APERTURE_SHAPE& s) {
  int32_t outer = s.first_size;
  int32_t cuts = static_cast<int32_t>(s.thermal_cut_count());
  if (outer < 1 || outer > DIMENSION_LIMIT || cuts < 1 || cuts > 8) return false;
  int32_t cut = s.second_size;
  if (cut == 0) cut = default_cut_width();
  if (cut > outer / 2) cut = outer / 2;
  s.second_size = cut;
  int64_t inner = static_cast<int32_t>(s.thermal_inner());
  if (inner < 1 || inner > outer - 1) {
    inner = outer - 2 * static_cast<int64_t>(cut);
    if (inner < 1) inner = static_cast<int64_t>(std::rint(0.8 * outer));
  }
  double angle = s.thermal_angle();
  if (!std::isfinite(angle) || std::fabs(angle) > MAX_THERMAL_ANGLE) return false;
  if (cuts % 4 != 0) {
    if (cuts % 2 == 0) {
      angle = std::fmod(angle, 180.0);
      if (angle > 90) angle -= 180;
      else if (angle < -90) angle += 180;
    }
  } else {
    angle = std::fmod(angle, 90.0);
    if (angle < 0) angle += 90;
  }
  s.set_thermal_fields(static_cast<uint32_t>(inner), static_cast<uint32_t>(cuts), angle);
  return true;
}

bool build_thermal_shape(APERTURE_SHAPE& s) {
  if (s.type == SHAPE_THERMAL_PENDING) {
    s.type = SHAPE_THERMAL;
    s.set_thermal_fields(0, 4, 45.0);
  }
  if (!normalize_thermal(s)) return false;
  int32_t outer = s.first_size;
  int32_t cuts = static_cast<int32_t>(s.thermal_cut_count());
  double angle = s.thermal_angle();
  double r = std::rint(0.53 * outer);
  double step = 360.0 / cuts;
  int n = cuts % 2 == 1 ? cuts : cuts / 2;
  std::vector<uint8_t>& b = s.data;
  set_block_u32(b, TH_LIST, static_cast<uint32_t>(n * CUT_BYTES + RING_BYTES));
  set_block_u32(b, TH_LIST + 4, static_cast<uint32_t>(n + 1));
  b[TH_LIST + 8] = 0;
  size_t at = TH_RECORDS;
  b[at] = 1;
  b[at + 1] = 5;
  b[at + 2] = b[at + 3] = 0;
  set_block_u32(b, at + 4, static_cast<uint32_t>(outer));
  set_block_u32(b, at + 8, s.thermal_inner());
  set_block_i32(b, at + 12, 0);
  set_block_i32(b, at + 16, 0);
  at += RING_BYTES;
  for (int k = 0; k < n; ++k, at += CUT_BYTES) {
    double a = (angle + (n - 1 - k) * step) * M_PI / 180.0;
    int32_t x = static_cast<int32_t>(std::rint(r * std::cos(a)));
    int32_t y = static_cast<int32_t>(std::rint(r * std::sin(a)));
    bool from_centre = cuts % 2 == 1;
    b[at] = 0;
    b[at + 1] = 3;
    b[at + 2] = b[at + 3] = 0;
    set_block_u32(b, at + 4, static_cast<uint32_t>(s.second_size));
    set_block_i32(b, at + 8, from_centre ? 0 : -x);
    set_block_i32(b, at + 12, from_centre ? 0 : -y);
    set_block_i32(b, at + 16, x);
    set_block_i32(b, at + 20, y);
  }
  return true;
}

bool assign_thermal(APERTURE_SHAPE& shape, const APERTURE_SHAPE* source, int32_t dcode) {
  if (!source) {
    shape.type = SHAPE_THERMAL_PENDING;
    shape.second_size = 0;
    make_thermal_block(shape.data);
  } else {
    shape.type = source->type;
    if (source->data.size() == THERMAL_BLOCK_BYTES) shape.data = source->data;
    else make_thermal_block(shape.data);
  }
  shape.base_type = SHAPE_UNDEFINED;
  if (!build_thermal_shape(shape)) {
    report_invalid_shape(shape, dcode);
    return false;
  }
  return true;
}

bool set_current_aperture(const APERTURE_SHAPE& shape) {
  current_output_aperture = shape;
  if (shape.type == SHAPE_UNDEFINED) {
    current_aperture_extent = {};
    current_aperture_half_extent = {};
    return false;
  }
  EXTENT e = shape.extent(true);
  current_aperture_extent = e;
  current_aperture_half_extent = {static_cast<int32_t>((static_cast<uint32_t>(e.w) + 1) >> 1),
                                  static_cast<int32_t>((static_cast<uint32_t>(e.h) + 1) >> 1)};
  return true;
}

void make_bare_custom_shape(APERTURE_SHAPE& shape, const char* name, int32_t size) {
  if (shape.real_type() == SHAPE_NC_TOOL) nc_tool_table.unlink_shape(&shape);
  shape.type = SHAPE_CUSTOM;
  shape.base_type = SHAPE_UNDEFINED;
  shape.first_word = 0;
  shape.first_size = size;
  shape.second_size = size;
  shape.data.assign(CUSTOM_HEADER_BYTES, 0);
  shape.data[4] = 2;
  set_block_u32(shape.data, 8, static_cast<uint32_t>(size));
  std::string n = name && *name ? name : "<Undefined>";
  if (n.size() > 29) n.resize(29);
  std::memcpy(shape.data.data() + 12, n.c_str(), n.size());
}

// ---------------------------------------------------------------------------------------------
// Texts

std::string APERTURE_SHAPE::size_text() const {
  std::string s(1, letter());
  s += ' ';
  switch (type) {
    case SHAPE_ROUND:
    case SHAPE_SQUARE:
    case SHAPE_DIAMOND:
    case SHAPE_OCTAGON:
      s += length_text(first_size);
      if (second_size != 0) s += " Hole=" + length_text(second_size);
      break;
    case SHAPE_THERMAL: s += THERMAL_PARAMS::from_shape(*this).text(); break;
    case SHAPE_TARGET: s += str_printf("%s, Type=%d", length_text(first_size).c_str(), second_size); break;
    case SHAPE_BLANKED:
    case SHAPE_UNDEFINED: break;
    case SHAPE_POLYGON: s += str_printf("ID=%d %s", first_size, polygon_kind_word(second_size)); break;
    case SHAPE_CROSS: s += str_printf("(D%d)", second_size); break;
    case SHAPE_NC_TOOL:
      s += str_printf("%s T%d %s", length_text(first_size).c_str(), second_size, nc_tool_table.type_name(second_size));
      break;
    case SHAPE_ROUNDED_RECT:
      s += str_printf("%s %s, R=%s", length_text(first_size).c_str(), length_text(second_size).c_str(),
                      length_text(first_word).c_str());
      break;
    default: {
      EXTENT e = extent(false);
      s += length_text(e.w) + " " + length_text(e.h);
    }
  }
  return s;
}

std::string APERTURE_SHAPE::description() const {
  std::string s(1, letter());
  if (type == SHAPE_BLANKED || type == SHAPE_UNDEFINED) return s;
  if (type == SHAPE_POLYGON) return s + str_printf(" %d %s", first_size, polygon_kind_field(second_size));
  s += ' ' + length_text(first_size) + ' ';
  s += type == SHAPE_CROSS ? 'D' : type == SHAPE_NC_TOOL ? 'T' : ' ';
  s += (flags() & SF_SECOND_NOT_DIM) ? str_printf("%d", second_size) : length_text(second_size);
  if (type == SHAPE_NC_TOOL) s += std::string(" ") + nc_tool_table.type_name(second_size)[0];
  if (type == SHAPE_ROUNDED_RECT) s += " R=" + length_text(first_word);
  return s;
}

std::string APERTURE_SHAPE::list_text() const {
  std::string s(1, letter());
  if (type == SHAPE_BLANKED || type == SHAPE_UNDEFINED) return s;
  if (type == SHAPE_POLYGON) return s + str_printf("%-6d %s", first_size, polygon_kind_field(second_size));
  s += str_printf("%-6s ", list_number(first_size).c_str());
  if (type == SHAPE_CROSS || type == SHAPE_NC_TOOL)
    s += str_printf("%c%-5d", type == SHAPE_CROSS ? 'D' : 'T', second_size);
  else if (flags() & SF_SECOND_NOT_DIM) s += str_printf("%-6d", second_size);
  else s += str_printf("%-6s", list_number(second_size).c_str());
  return s;
}

std::string APERTURE_SHAPE::spaced_description() const {
  std::string s = list_text();
  s.insert(1, " ");
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : s.substr(start);
}
