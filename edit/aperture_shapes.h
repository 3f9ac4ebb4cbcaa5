#pragma once
// The values behind each shape type's dimension dialog: which dialog a type gets, the two-value
// dialogs' titles and labels, the checks of a thermal (cut count, narrow cut, buildability), the
// target and polygon-outline choices, and the custom aperture's name and kind. The dialogs in
// dialogs/ show these and write back through the setters here, so the rules are tested without a
// window.

#include <cstdint>
#include <string>
#include <vector>

#include "model/aperture_shapes.h"

enum class SHAPE_DIALOG : uint8_t {
  NONE,  // "Nothing to set for this shape type"
  XY,    // the two-value dimension dialog
  THERMAL,
  TARGET,
  POLYGON_OUTLINE,
  ROUNDED_RECT,
  CUSTOM,
  NC_TOOL,
};
SHAPE_DIALOG shape_dialog_of(uint8_t type);

// The two-value dialog of a simple shape.
struct XY_DIALOG_FIELDS {
  std::string title;
  const char* x_label;
  const char* y_label;
  // Whether y is a length (checked as a dimension) rather than a plain whole number.
  bool y_is_length;
};
// Valid only for types whose dialog is SHAPE_DIALOG::XY.
XY_DIALOG_FIELDS xy_dialog_fields(uint8_t type);

constexpr const char NOTHING_TO_SET_MESSAGE[] = "Nothing to set for this shape type";
constexpr const char NARROW_CUT_WARNING[] = "Cut is smaller than 8 mils";
constexpr int MIN_THERMAL_CUTS = 1;
constexpr int MAX_THERMAL_CUTS = 8;

bool thermal_cut_count_valid(int64_t cuts);
// Below 8 mils asks warning 9 before the thermal is taken.
bool thermal_cut_is_narrow(int32_t cut_width);
// Writes the parameters as a thermal (type 5); false when they make no thermal.
bool apply_thermal_values(APERTURE_SHAPE& shape, const THERMAL_PARAMS& params);
// Whether the thermal's ring and cuts can be built (checked on a copy).
bool thermal_is_buildable(const APERTURE_SHAPE& shape);

// Combo lists; the index is the stored value.
const std::vector<std::string>& target_type_names();
const std::vector<std::string>& polygon_outline_kinds();
void apply_target_values(APERTURE_SHAPE& shape, int32_t diameter, int target_type);
void apply_polygon_outline_values(APERTURE_SHAPE& shape, int32_t polygon_id, int fill_kind);
void apply_rounded_rect_values(APERTURE_SHAPE& shape, int32_t x, int32_t y, int32_t radius);

// The NC tool chosen for the shape: its number, the table's size and the explicit "keep" type.
void apply_tool_choice(APERTURE_SHAPE& shape, int tool);

constexpr size_t CUSTOM_NAME_CHARS = 30;
const std::vector<std::string>& custom_kind_names();  // "MDA", "GerberX", "Subfigure"
std::string custom_name(const APERTURE_SHAPE& shape);
// Name (first 30 characters) and kind (combo index + 1) into the header; only for a custom shape.
void apply_custom_fields(APERTURE_SHAPE& shape, const std::string& name, int kind_index);

// The buttons the custom dialog enables: a sub-figure cannot be built, exploded or imported, and
// an import replaces a single D code's shape only.
struct CUSTOM_DIALOG_BUTTONS {
  bool build_shape;
  bool make_primitives;
  bool import;
};
CUSTOM_DIALOG_BUTTONS custom_dialog_buttons(const APERTURE_SHAPE& shape, bool single);

// The edited shape is taken only when valid (a hole smaller than the size and the like).
bool shape_edit_acceptable(const APERTURE_SHAPE& shape);

// Unique Shapes' kinds from its two checks: bit 1 other shapes, bit 2 NC tools.
uint8_t unique_shape_kinds(bool n_type, bool other_types);
