#pragma once
// The aperture of a Gerber file in its three written forms: the RS-274X aperture definition (with an
// aperture macro where the shape needs one), the entry of an MDA file's embedded aperture list, and
// the "---MVTenv:" comment that tells our own reader which aperture type a definition stands for.
// Everything is printed through the data-file layer; numbers through the output number formatting.

#include <cstdint>
#include <string>

#include "model/aperture_shapes.h"

struct APERTURE;

// The RS-274X definition of an aperture record under its own D code. A blanked aperture writes
// nothing. Throws QTR_EXCEPTION for a shape that has no RS-274X form here.
void write_aperture_definition(const APERTURE& rec);
// The environment comment of the aperture (types H, T, D, F, N, E and Q only): in RS-274X form
// "G04:---MVTenv:A010:16,... *" + line_end, in MDA form "%---MVTenv:A010:16,... %" + line_end.
void write_environment_comment(const APERTURE& rec, bool mda_form, const char* line_end);
// "G04%APR,n." with n the list units per inch (mils) or per job unit (database units).
void write_aperture_list_header(bool mils, const std::string& mda_line_end);
// One MDA list record of the aperture; nothing for blanked and polygon pseudo-apertures, nor for a
// sub-figure reference (its SUBF line in the header names it).
void write_aperture_list_entry(const APERTURE& rec, const std::string& mda_line_end);

// The statements of the aperture macro that draws the shape, after its name line: each starts a
// new line, and the body ends with "*%" and the line end. dcode names the aperture in warnings.
void write_macro_body(const APERTURE_SHAPE& shape, int32_t dcode);
// The definition "%ADDnnP,..." when the shape's primitive list is one regular polygon of fewer than
// 13 vertices; false (nothing written) otherwise.
bool write_regular_polygon_definition(const APERTURE& rec, const APERTURE_SHAPE& shape);
// The MDA list items of the shape's primitive list, each on a new "G04%" line, ';' between them.
void write_list_items(const APERTURE_SHAPE& shape, const std::string& mda_line_end);

// The shape as the writers write it: a shape whose type measures its first size and has a first
// size of 0 is a plain round aperture of size 0.
APERTURE_SHAPE effective_shape(const APERTURE_SHAPE& shape);

// A definition number: value * F / 1,000,000 with six decimals for inch output and four for metric,
// trailing zeros cut.
std::string definition_number(double value);

// While one lives, definition numbers keep all their decimals ("0.066900", "0.000000"): the file of
// one custom aperture is written so, where a Gerber file's definitions are trimmed.
class FULL_DECIMALS_SCOPE {
 public:
  FULL_DECIMALS_SCOPE();
  ~FULL_DECIMALS_SCOPE();
  FULL_DECIMALS_SCOPE(const FULL_DECIMALS_SCOPE&) = delete;
  FULL_DECIMALS_SCOPE& operator=(const FULL_DECIMALS_SCOPE&) = delete;

 private:
  bool saved_;
};
