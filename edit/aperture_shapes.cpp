/*
 * Holds the rules between a shape record and its dimension dialog: picks the dialog and labels for
 * a type, checks entered values and writes them back into the shape. The shape's general fields
 * change meaning with its type, so second_size may hold a length, a list index or a tool number,
 * depending on the setter. Most choices are stored as plain list indexes, while the custom kind is
 * stored as index + 1 in the header bytes. The setters for targets, polygon outlines, rounded
 * rectangles and tools check no ranges, so the caller checks the result, for example with
 * shape_edit_acceptable().
 */
#include "edit/aperture_shapes.h"

#include <algorithm>
#include <cstring>

#include "model/custom_apertures.h"
#include "model/nc_tools.h"
#include "model/units.h"

namespace {
// Byte positions in the data of a custom shape: one byte for the kind, and the start of the name
// field.
constexpr size_t CUSTOM_KIND_OFFSET = 4;
constexpr size_t CUSTOM_NAME_OFFSET = 12;
}  // namespace

// A type without a case here gets NONE. A new type with the two-value dialog needs a case here and
// its labels in xy_dialog_fields().
SHAPE_DIALOG shape_dialog_of(uint8_t type) {
  switch (type) {
    case SHAPE_ROUND:
    case SHAPE_SQUARE:
    case SHAPE_RECT:
    case SHAPE_OBROUND:
    case SHAPE_OBROUND2:
    case SHAPE_DIAMOND:
    case SHAPE_OCTAGON:
    case SHAPE_CROSS: return SHAPE_DIALOG::XY;
    case SHAPE_THERMAL: return SHAPE_DIALOG::THERMAL;
    case SHAPE_TARGET: return SHAPE_DIALOG::TARGET;
    case SHAPE_POLYGON: return SHAPE_DIALOG::POLYGON_OUTLINE;
    case SHAPE_ROUNDED_RECT: return SHAPE_DIALOG::ROUNDED_RECT;
    case SHAPE_CUSTOM: return SHAPE_DIALOG::CUSTOM;
    case SHAPE_NC_TOOL: return SHAPE_DIALOG::NC_TOOL;
    default: return SHAPE_DIALOG::NONE;
  }
}

XY_DIALOG_FIELDS xy_dialog_fields(uint8_t type) {
  const auto dimensions = [](const char* word) { return std::string(word) + " Dimensions"; };
  switch (type) {
    case SHAPE_ROUND: return {dimensions("Circle"), "Size:", "Hole:", true};
    case SHAPE_SQUARE: return {dimensions("Square"), "Size:", "Hole:", true};
    case SHAPE_RECT: return {dimensions("Rectangle"), "&X:", "&Y:", true};
    case SHAPE_OBROUND:
    case SHAPE_OBROUND2: return {dimensions("Obround"), "&X:", "&Y:", true};
    case SHAPE_DIAMOND: return {dimensions("Diamond"), "Size:", "Hole:", true};
    case SHAPE_OCTAGON: return {dimensions("Octagon"), "Size:", "Hole:", true};
    // The second value of a cross is a D code, hence the false: it must not be read or checked as
    // a length.
    case SHAPE_CROSS: return {"Drawn Cross", "Size:", "D Code:", false};
    default: return {std::string(), "&X:", "&Y:", true};
  }
}

// Both ends are included: 1 and 8 pass, 0 and 9 fail. The wide parameter lets a large entered
// number be compared before it is narrowed.
bool thermal_cut_count_valid(int64_t cuts) { return cuts >= MIN_THERMAL_CUTS && cuts <= MAX_THERMAL_CUTS; }

// Strictly less, so a cut of exactly 8 mils is not narrow.
bool thermal_cut_is_narrow(int32_t cut_width) { return cut_width < 8 * units_per_mil; }

bool apply_thermal_values(APERTURE_SHAPE& shape, const THERMAL_PARAMS& params) {
  return set_thermal_aperture(params, shape);
}

// The builder takes a shape it may change, so it gets a copy and the caller's shape stays as it
// was.
bool thermal_is_buildable(const APERTURE_SHAPE& shape) {
  APERTURE_SHAPE trial(shape);
  return build_thermal_shape(trial);
}

// The index goes into second_size as it is, so entries must keep their places; the number in each
// text repeats its index. The list is built on the first call and lives on, so the reference stays
// valid.
const std::vector<std::string>& target_type_names() {
  static const std::vector<std::string> names = {"0    RPG cross (negative)",
                                                 "1    RPG cross (positive)",
                                                 "2    RPG butterfly",
                                                 "3    RPG butterfly",
                                                 "4    Butterfly",
                                                 "5    Butterfly",
                                                 "6    Crosshair",
                                                 "7    Square with square hole",
                                                 "8    Diamond with diamond hole",
                                                 "9    Drill symbol",
                                                 "10  Diagonal cross",
                                                 "11  Right arrow",
                                                 "12  Up arrow",
                                                 "13  Left arrow",
                                                 "14  Down arrow"};
  return names;
}

const std::vector<std::string>& polygon_outline_kinds() {
  static const std::vector<std::string> kinds = {"Auto", "POEX", "POIN"};
  return kinds;
}

void apply_target_values(APERTURE_SHAPE& shape, int32_t diameter, int target_type) {
  shape.first_size = diameter;
  shape.second_size = target_type;
}

void apply_polygon_outline_values(APERTURE_SHAPE& shape, int32_t polygon_id, int fill_kind) {
  shape.first_size = polygon_id;
  shape.second_size = fill_kind;
}

// The two sizes are taken by the sides, so the radius goes into first_word.
void apply_rounded_rect_values(APERTURE_SHAPE& shape, int32_t x, int32_t y, int32_t radius) {
  shape.first_size = x;
  shape.second_size = y;
  shape.first_word = static_cast<uint32_t>(radius);
}

void apply_tool_choice(APERTURE_SHAPE& shape, int tool) {
  shape.second_size = tool;
  // The mask keeps the table index within 0 to 255. The size is copied at the time of the choice.
  shape.first_size = static_cast<int32_t>(nc_tool_table.size[tool & 0xFF]);
  shape.set_explicit_tool_type(TOOL_KEEP_TYPE);
}

const std::vector<std::string>& custom_kind_names() {
  static const std::vector<std::string> names = {"MDA", "GerberX", "Subfigure"};
  return names;
}

// The type is tested first because data is read as a custom header only for a custom shape.
std::string custom_name(const APERTURE_SHAPE& shape) {
  return shape.type == SHAPE_CUSTOM ? custom_block_name(shape.data) : std::string();
}

void apply_custom_fields(APERTURE_SHAPE& shape, const std::string& name, int kind_index) {
  // The length test guards the writes into the header below; with shorter data neither name nor
  // kind is changed.
  if (shape.type != SHAPE_CUSTOM || shape.data.size() < CUSTOM_HEADER_BYTES) return;
  // The header keeps 30 characters and a terminating zero.
  char* field = reinterpret_cast<char*>(shape.data.data() + CUSTOM_NAME_OFFSET);
  // Clears the whole field, so a shorter new name leaves no tail of the old one. A name of 35
  // characters keeps its first 30, and the 31st byte stays zero as the terminator.
  std::memset(field, 0, CUSTOM_NAME_CHARS + 1);
  std::memcpy(field, name.data(), std::min(name.size(), CUSTOM_NAME_CHARS));
  const int kinds = static_cast<int>(custom_kind_names().size());
  // The stored kind starts at 1: index 0 gives 1 and index 2 gives 3. An index outside the list,
  // such as -1 for no choice, keeps the old kind while the name is still written.
  if (kind_index >= 0 && kind_index < kinds) shape.data[CUSTOM_KIND_OFFSET] = static_cast<uint8_t>(kind_index + 1);
}

CUSTOM_DIALOG_BUTTONS custom_dialog_buttons(const APERTURE_SHAPE& shape, bool single) {
  const bool subfigure = custom_kind(shape) == CUSTOM_KIND_SUBFIGURE;
  return {!subfigure, !subfigure, !subfigure && single};
}

bool shape_edit_acceptable(const APERTURE_SHAPE& shape) { return shape.is_valid(false); }

// The two bits combine freely: 0 for neither check, 1 for other shapes, 2 for NC tools, 3 for
// both.
uint8_t unique_shape_kinds(bool n_type, bool other_types) {
  return static_cast<uint8_t>((other_types ? 1 : 0) | (n_type ? 2 : 0));
}
