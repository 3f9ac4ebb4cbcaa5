// The built-in dot fonts: glyph bitmaps, case folding, and the placement of a text's dots.

#include "model/dot_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/text_block.h"

namespace {

std::vector<uint8_t> columns(int font, int c) {
  const auto g = dot_glyph(font, c);
  return {g.begin(), g.end()};
}

size_t dot_count(int font, int c) {
  size_t n = 0;
  for (uint8_t col : dot_glyph(font, c)) n += static_cast<size_t>(__builtin_popcount(col));
  return n;
}

}  // namespace

TEST(DotFonts, GlyphsAndCoverage) {
  // The letter A of both fonts as the stroke-text engine documents it.
  EXPECT_EQ(columns(FONT_4X7, 'A'), (std::vector<uint8_t>{0x3F, 0x48, 0x48, 0x3F}));
  EXPECT_EQ(columns(FONT_5X7, 'A'), (std::vector<uint8_t>{0x3F, 0x48, 0x48, 0x48, 0x3F}));
  EXPECT_EQ(columns(FONT_4X7, 'q'), columns(FONT_4X7, 'Q'));
  for (int c = 0; c < 128; ++c) {
    const bool in_4x7 =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/';
    const bool in_5x7 = (c >= '!' && c <= '?') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    EXPECT_EQ(dot_count(FONT_4X7, c) > 0, in_4x7) << c;
    EXPECT_EQ(dot_count(FONT_5X7, c) > 0, in_5x7) << c;
    for (uint8_t col : dot_glyph(FONT_5X7, c)) EXPECT_EQ(col & 0x80, 0) << c;  // seven rows only
  }
  EXPECT_TRUE(dot_glyph(7, 'A').empty());
  EXPECT_EQ(dot_font_index("5x7"), FONT_5X7);
  EXPECT_EQ(dot_font_index("4X"), -1);
}

TEST(DotFonts, TextPlacement) {
  TEXT_SPEC spec;
  spec.font = "5X7";
  spec.text = "AA";
  spec.height = 700;  // 100 units per dot
  spec.origin_x = 1000;
  spec.origin_y = 2000;
  std::vector<lPOINT> dots;
  dot_text_points(dots, spec);
  ASSERT_EQ(dots.size(), 2 * dot_count(FONT_5X7, 'A'));
  // The second A starts one cell (six dots) to the right of the first.
  EXPECT_NE(std::find(dots.begin(), dots.end(), lPOINT{1000, 2000}), dots.end());
  EXPECT_NE(std::find(dots.begin(), dots.end(), lPOINT{1600, 2000}), dots.end());
  EXPECT_NE(std::find(dots.begin(), dots.end(), lPOINT{1100, 2600}), dots.end());  // the top of A

  // A quarter turn puts the text above the origin, its rows to the left; a mirror to the left.
  spec.angle = 90;
  dots.clear();
  dot_text_points(dots, spec);
  EXPECT_NE(std::find(dots.begin(), dots.end(), lPOINT{1000 - 600, 2000 + 100}), dots.end());
  spec.angle = 0;
  spec.mirrored = 1;
  dots.clear();
  dot_text_points(dots, spec);
  EXPECT_NE(std::find(dots.begin(), dots.end(), lPOINT{1000 - 600, 2000}), dots.end());
  EXPECT_TRUE(std::all_of(dots.begin(), dots.end(), [](const lPOINT& p) { return p.x <= 1000; }));
}
