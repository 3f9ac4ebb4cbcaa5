#pragma once
// The commands that create and change text: Change Text over the selected text blocks (its edit
// record, field bits and the text entry dialog's values, validation and font choice, so that the
// dialog itself stays a thin view), Ungroup, grouping selected elements as text, and the location and
// dimension annotations with their numbers and apertures.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "model/custom_props.h"
#include "model/text_block.h"

// Editable fields of a Change Text record.
enum : uint32_t {
  TEXT_FIELD_TEXT = 0x01,
  TEXT_FIELD_FONT = 0x02,
  TEXT_FIELD_HEIGHT = 0x04,
  TEXT_FIELD_ANGLE = 0x08,
  TEXT_FIELD_MIRRORED = 0x10,
  TEXT_FIELD_SPACING = 0x20,
  TEXT_FIELD_DCODE = 0x40,
  TEXT_FIELD_ALL = 0x7F,
  // Not a field of the record: the text entry dialog's line spacing, which the record keeps with the
  // character spacing under TEXT_FIELD_SPACING, named apart when a typed value is refused.
  TEXT_ENTRY_LINE_SPACING = 0x80,
};

struct PROPERTY_LIST_DELETER {
  void operator()(CUST_PROP* list) const { free_property_list(list); }
};
using PROPERTY_LIST = std::unique_ptr<CUST_PROP, PROPERTY_LIST_DELETER>;

// The edit record of Change Text: a text block's description with the fields the edit may change.
struct TEXT_CHANGE {
  TEXT_SPEC spec;
  PROPERTY_LIST props;
  uint32_t editable = TEXT_FIELD_ALL;
  int32_t dcode = 0;
  uint8_t grouped = 1;

  // The block's text description, a copy of its properties and the D code of its bucket's aperture.
  static TEXT_CHANGE from_block(const TEXT_BLOCK& block);
  // The fields in which the other record differs (both spacings count as one field).
  uint32_t differing_fields(const TEXT_CHANGE& other) const;
  // Clears the bit of every field in which the other record differs.
  void compare(const TEXT_CHANGE& other) { editable &= ~differing_fields(other); }
};

// ---------------------------------------------------------------------------------------------
// The text entry dialog's values ("Add Text" / "Change Text")

constexpr const char* SEVERAL_FONTS = "<Several>";

struct TEXT_ENTRY_VALUES {
  std::string text;
  std::string height;        // display units
  std::string char_spacing;  // display units
  std::string line_spacing;
  bool mirrored = false;
  std::string angle;  // degrees; ',' is accepted as the decimal point
  std::string font;   // a font table name, the eleventh entry, or what the user chose
  std::string dcode;
  bool grouped = false;
};

// The font combo: the ten names plus, when needed, an eleventh entry: "<Several>" when the record's
// font bit is clear, the record's font name when it is no font name; empty when none is needed.
std::string font_combo_extra_entry(const TEXT_CHANGE& record);
// Whether the control of a field is enabled: the font box always, the others by their field bit.
bool text_entry_field_enabled(const TEXT_CHANGE& record, uint32_t field);
// The dialog's start values: from the text defaults (Add, no record) or from the record (Change).
// Add offers the text D code when it is defined, else the round stroke aperture of the default text
// height, found or made.
TEXT_ENTRY_VALUES text_entry_start_values(const TEXT_CHANGE* record);
// Checks the values; false with the validation message (and the offending field:
// TEXT_FIELD_SPACING for the character spacing, TEXT_ENTRY_LINE_SPACING for the line spacing) when
// one is out of range: D code 4..9999, height 1..1,000,000,000 database units, spacings
// 0..1,000,000,000, the angle a number. The dialog stays open then. Only the fields given are
// checked: a field the record does not let change keeps the blocks' own value, which the user
// could not correct (a first block of height 0, a D code below 4 read from a file).
bool validate_text_entry(const TEXT_ENTRY_VALUES& values, std::string& message, uint32_t& field,
                         uint32_t fields = TEXT_FIELD_ALL);
// OK of the dialog (values validated): Change mode writes the record (font bit set when the chosen
// font is a font name, else cleared); Add mode (no record) stores the values as the new defaults.
void accept_text_entry(const TEXT_ENTRY_VALUES& values, TEXT_CHANGE* record);

// The dialog as the commands run it: false for Cancel. Installed by the dialogs; the default
// answers Cancel.
extern bool (*run_text_entry_dialog)(TEXT_CHANGE* record);

// ---------------------------------------------------------------------------------------------
// Commands

void insert_text_here(int32_t x, int32_t y);
// Edit > Edit Selection > Text > Change...; the number of blocks changed.
int change_selected_text();
// Edit > Edit Selection > Text > Ungroup; the number of blocks replaced.
int ungroup_selected_text();
// Groups the selected elements of the filter's layers (every layer with all_layers) into one text
// group per layer and polarity level; the number of elements grouped.
int group_selected_as_text(bool all_layers);
// Whether Change... and Ungroup are enabled: some selected group carries a known font.
bool selection_has_text();

// ---------------------------------------------------------------------------------------------
// Annotations

// The D code of a round aperture of the default text height / divisor (to the nearest 1000 units),
// found or made (searching every aperture, else a new D code); the text variant also makes it the
// text D code. 0 when none can be had.
int32_t annotation_dcode(int divisor, bool for_text);
// The value (database units) in the display unit with the annotation decimals; without exact digits
// trailing zeros and a trailing point go, and "-0" becomes "0".
std::string format_annotation_number(double value);
// A blank and the display unit name, unless unit names are switched off.
void append_unit_name(std::string& text);

void insert_location(int32_t x, int32_t y);

// The values of Insert > Loc and Dim Setup..., the location and dimension tools' setup dialog.
struct LOCATION_SETUP_VALUES {
  std::string height;  // the default text height in display units
  int font = 0;        // font table index
  int decimals = 0;    // digits to the right of the decimal point, 0..6
  bool exact_digits = false;
  bool append_units = true;
  bool extend_bars = false;
  bool hv_only = false;
};
LOCATION_SETUP_VALUES location_setup_start_values();
// False with the message when the height is no length of 1..1,000,000,000 database units; the
// dialog stays open then.
bool validate_location_setup(const LOCATION_SETUP_VALUES& values, std::string& message);
// OK: the height becomes the default text height; the font, the decimals, the two tool option bits
// and the number options are stored.
void accept_location_setup(const LOCATION_SETUP_VALUES& values);

enum : uint32_t { DIM_SHIFT = 0x01, DIM_CTRL = 0x02 };

// Step 2 of the dimension: with the horizontal-or-vertical rule in force (the option differs from
// Shift) the measured points are made vertical or horizontal by where the placement point lies.
void orient_dimension_points(uint32_t flags, lPOINT& p1, lPOINT& p2, const lPOINT& p3);

// The lines of a dimension in its own frame (x along the measured vector, the text box centred on
// the origin, y up), before the move onto the board.
struct DIMENSION_SHAPE {
  std::vector<POINT_PAIR> lines;
  lPOINT origin;  // the frame point that goes to the placement: (0, 0), or below the text
  bool fits = true;
};
// length: the measured length; w, h: half the text box's width and height; offset: the signed
// distance of the placement point from the measured line (positive to the left of p1 -> p2).
DIMENSION_SHAPE dimension_shape(uint32_t flags, double length, int32_t w, int32_t h, double offset);

void insert_dimension(uint32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
