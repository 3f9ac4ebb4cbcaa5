#pragma once
// The two built-in dot-matrix fonts "4X7" and "5X7" that NC canned text is written in. A glyph is
// 7 rows of dots, one byte per column with bit j for row j (row 0 at the bottom). "4X7" has the
// letters, the digits, '-' and '/'; "5X7" has '!' to '?' and the letters; letters fold to upper case
// and every other character draws nothing but still advances the pen by one cell.

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/point.h"

struct TEXT_SPEC;

// The indexes of the two fonts in the font table.
enum : int { FONT_4X7 = 8, FONT_5X7 = 9 };

constexpr int DOT_FONT_CELL_HEIGHT = 8;
// The glyph coordinates run from 0 to 7: a text's height spans this many glyph units.
constexpr int DOT_FONT_RANGE = 7;

// Index of "4X7" or "5X7" (case ignored, whole name), else -1.
int dot_font_index(const char* name);
// 5 for "4X7", 6 for "5X7".
int dot_font_cell_width(int font);
// The glyph's column bytes; empty for a character the font does not draw.
std::span<const uint8_t> dot_glyph(int font, int character);

// Every dot of the text in database units: the glyph placement of the stroke-text engine
// (scale by height / 7, or width / 7 across when a width is given; extra spacing added per cell;
// mirror, then rotate about the origin; rounded to the nearest unit). Line feed starts a line one
// cell height lower and carriage return goes back to the left edge. Empty for a description whose font is
// not a dot font.
void dot_text_points(std::vector<lPOINT>& out, const TEXT_SPEC& spec);
