#pragma once
// An aperture's shape: a type (one of 18, each with a one-letter code), two sizes whose meaning
// depends on the type, type data (a thermal or custom data block, a macro name, an NC-tool link or
// own tool type, a corner radius, a saved size) and a rotation; the per-type flag table that drives
// the generic operations; validity, equality within a tolerance, extent, type changes, blanking,
// scaling, quarter turns, rounding to a grid and the thermal shape.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/poly_ops.h"

enum : uint8_t {
  SHAPE_ROUND = 0,
  SHAPE_SQUARE = 1,
  SHAPE_RECT = 2,
  SHAPE_OBROUND = 3,
  SHAPE_OBROUND2 = 4,
  SHAPE_THERMAL = 5,
  SHAPE_TARGET = 6,
  SHAPE_THERMAL_PENDING = 7,
  SHAPE_DIAMOND = 8,
  SHAPE_BLANKED = 9,
  SHAPE_MACRO = 10,
  SHAPE_POLYGON = 11,
  SHAPE_UNDEFINED = 12,
  SHAPE_CROSS = 13,
  SHAPE_CUSTOM = 14,
  SHAPE_NC_TOOL = 15,
  SHAPE_OCTAGON = 16,
  SHAPE_ROUNDED_RECT = 17,
  SHAPE_NO_TYPE = 18,
};

// One letter per type; blank for the two types that exist only in passing.
constexpr char SHAPE_LETTERS[] = "CSROXHT DB F?YMNEQ";

enum : uint8_t {
  SF_FIRST_NOT_DIM = 0x01,
  SF_SECOND_NOT_DIM = 0x02,
  SF_TWO_SIZES = 0x04,
  SF_TYPE_DATA = 0x08,
  SF_SOLID_CENTRE = 0x10,
  SF_HOLE = 0x20,
  SF_QUARTER_SAME = 0x40,
  SF_ANY_ROTATION_SAME = 0x80,
};

constexpr int32_t DIMENSION_LIMIT = 1000000000;
constexpr int32_t UNDEFINED_SHAPE_SIZE = 10000;
constexpr uint32_t THERMAL_BLOCK_BYTES = 240;
// The largest spoke angle (degrees, either sign) a thermal may have: every road that makes one and
// the job file that keeps it take the same angles.
constexpr double MAX_THERMAL_ANGLE = 1e6;
constexpr uint32_t CUSTOM_HEADER_BYTES = 56;

uint8_t shape_flags(uint8_t type);
char shape_letter_of(uint8_t type);
uint8_t shape_type_from_letter(char c);

struct EXTENT {
  int32_t w = 0;
  int32_t h = 0;
  bool operator==(const EXTENT&) const = default;
};

struct APERTURE_SHAPE;

struct THERMAL_PARAMS {
  int32_t outer = 0;
  int32_t inner = 0;
  int32_t cut_width = 0;
  double angle = 0;
  int32_t cut_count = 0;

  static THERMAL_PARAMS from_shape(const APERTURE_SHAPE& shape);
  // "Outer=%s Inner=%s Cut=%s X %d Angle=%s"
  std::string text() const;
  void defaults(int32_t outer_size, int32_t inner_size);
};

struct NC_TOOL;

struct APERTURE_SHAPE {
  // The numeric type data: 11 the saved first size, 15 the own tool type | 0x80 (0 when none or
  // registered), 17 the corner radius; 0 otherwise.
  uint32_t first_word = 0;
  // 15: the next shape of the same tool while registered in the tool's list.
  APERTURE_SHAPE* tool_next = nullptr;
  // The owned data block: 5 and 7 the thermal block, 14 the custom block, 10 the macro name.
  std::vector<uint8_t> data;
  int32_t first_size = 0;
  int32_t second_size = 0;
  double rotation = 0;
  uint8_t type = SHAPE_UNDEFINED;
  uint8_t base_type = SHAPE_UNDEFINED;

  constexpr APERTURE_SHAPE() : first_size(UNDEFINED_SHAPE_SIZE) {}
  APERTURE_SHAPE(uint8_t t, int32_t size) : first_size(size), type(t) {}
  // Copies carry the sizes and data but never a tool-list membership.
  APERTURE_SHAPE(const APERTURE_SHAPE& o);
  APERTURE_SHAPE& operator=(const APERTURE_SHAPE& o);
  // A shape that dies while registered leaves its tool's list.
  ~APERTURE_SHAPE();

  uint8_t flags() const { return shape_flags(type); }
  char letter() const { return shape_letter_of(type); }
  // The real type (the base type while blanked).
  uint8_t real_type() const { return type == SHAPE_BLANKED ? base_type : type; }

  EXTENT extent(bool rotated) const;
  lRECT box() const;
  void grow_box(lRECT& r) const;
  int32_t inner_size() const;
  void make_square_or_rect();
  void make_round_or_obround();
  void simplify();
  uint32_t data_size(bool for_file) const;
  void copy_data(const APERTURE_SHAPE& source);
  void free_data(uint8_t new_type);
  bool set_type(uint8_t new_type, bool keep_tool);
  void convert_from(uint8_t new_type, const APERTURE_SHAPE& source);
  void toggle_blank();
  bool assign(const APERTURE_SHAPE& source, bool raw, int32_t dcode);
  bool is_valid(bool strict) const;
  int dimension_fields(const std::function<void(int32_t&)>& fn);
  int round_to_grid(int32_t grid);
  // Sizes become rint(factor x size), or what `round_size` makes of the size and the factor.
  bool scale(double factor, bool keep_tool, double (*round_size)(int64_t size, double factor) = nullptr);
  bool rotate_quarter();
  bool rotate(double angle);
  void normalize_rounded_rect();

  // NC-tool shapes (type 15).
  int tool_number() const { return second_size; }
  int tool_type() const;
  int effective_tool_type() const;
  bool has_own_tool_type() const { return first_word >= 1 && first_word <= 255; }
  void set_explicit_tool_type(int t) { first_word = static_cast<uint32_t>(t) | 0x80; }
  int own_tool_type() const { return static_cast<int>(first_word & ~0x80u); }
  void keep_table_tool_type();
  void take_tool_size();
  bool is_plated_tool() const;
  bool is_nonplated_tool() const;
  bool is_via_tool() const;
  bool matches_tool(const NC_TOOL& tool) const;
  bool find_or_free_tool_for_shape();

  // Thermal data block fields.
  uint32_t thermal_inner() const;
  uint32_t thermal_cut_count() const;
  double thermal_angle() const;
  void set_thermal_fields(uint32_t inner, uint32_t cuts, double angle);

  // Texts (the D-code lists and messages).
  std::string size_text() const;
  std::string description() const;
  std::string list_text() const;
  std::string spaced_description() const;
};

bool shapes_equal(const APERTURE_SHAPE& a, const APERTURE_SHAPE& b, double tolerance);
bool set_thermal_aperture(const THERMAL_PARAMS& params, APERTURE_SHAPE& shape);
bool normalize_thermal(APERTURE_SHAPE& shape);
bool build_thermal_shape(APERTURE_SHAPE& shape);
bool assign_thermal(APERTURE_SHAPE& shape, const APERTURE_SHAPE* source, int32_t dcode);
int32_t default_cut_width();

// The current output aperture: a copy of the shape with its rotated extent and half extent.
extern APERTURE_SHAPE current_output_aperture;
extern EXTENT current_aperture_extent;
extern EXTENT current_aperture_half_extent;
bool set_current_aperture(const APERTURE_SHAPE& shape);
// The current rounding step of round_to_grid.
extern int32_t current_rounding_step;

// A custom shape with an empty primitive list: a 56-byte header with the name and the size.
void make_bare_custom_shape(APERTURE_SHAPE& shape, const char* name, int32_t size);

// Little-endian access to data blocks.
uint32_t block_u32(const std::vector<uint8_t>& b, size_t at);
void set_block_u32(std::vector<uint8_t>& b, size_t at, uint32_t v);
