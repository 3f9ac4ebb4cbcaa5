// Stroke text: the generated font files, the reader's failures, glyph placement against an
// independent evaluation over the glyph data, text groups, insertion and the re-stroking on load.

#include "model/stroke_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "model/dot_fonts.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/model_hooks.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/units.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/testing/test_files.h"

namespace {

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string installed_font(const char* stem) {
  std::string path;
  find_program_file(path, (std::string(stem) + ".fnt").c_str());
  return path;
}

unsigned u16_at(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

// The test's own reading of a font file: the format as documented, nothing shared with the reader.
struct PARSED_FONT {
  bool small = false;
  int cell_width = 0, cell_height = 0, range = 0;
  std::vector<unsigned> offsets, advances;
  std::vector<uint8_t> bytes;

  explicit PARSED_FONT(std::vector<uint8_t> data) : bytes(std::move(data)) {
    small = bytes[5] == '1';
    range = small ? 127 : 32767;
    cell_width = small ? bytes[6] : static_cast<int>(u16_at(bytes, 6));
    cell_height = small ? bytes[7] : static_cast<int>(u16_at(bytes, 8));
    const size_t header = small ? 8 : 10, entry = small ? 3 : 4;
    for (size_t i = 0; i < 97; ++i) {
      offsets.push_back(u16_at(bytes, header + entry * i));
      advances.push_back(small ? bytes[header + entry * i + 2] : u16_at(bytes, header + entry * i + 2));
    }
  }
  // Strokes of glyph i in glyph units.
  std::vector<std::array<int, 4>> strokes(int glyph) const {
    std::vector<std::array<int, 4>> out;
    const size_t size = small ? 4 : 8;
    for (size_t at = offsets[glyph]; at + size <= offsets[glyph + 1]; at += size) {
      std::array<int, 4> s;
      for (int k = 0; k < 4; ++k)
        s[k] = small ? static_cast<int8_t>(bytes[at + k]) : static_cast<int16_t>(u16_at(bytes, at + 2 * k));
      out.push_back(s);
    }
    return out;
  }
};

using SEGMENT = std::array<int32_t, 4>;

// The placement formulas evaluated independently: scale, pen, mirror, rotation, origin, rounding.
std::vector<SEGMENT> expected_strokes(const TEXT_SPEC& spec) {
  std::vector<SEGMENT> out;
  const int dot = spec.font == "4X7" ? 8 : spec.font == "5X7" ? 9 : -1;
  std::optional<PARSED_FONT> file;
  if (dot < 0) file.emplace(read_bytes(installed_font(font_table[find_font(spec.font)].stem)));
  const int range = dot >= 0 ? 7 : file->range;
  const int cell_w = dot >= 0 ? dot_font_cell_width(dot) : file->cell_width;
  const int cell_h = dot >= 0 ? 8 : file->cell_height;
  const double sy = static_cast<double>(spec.height) / range;
  const double sx = spec.width ? static_cast<double>(spec.width) / range : sy;
  const double ex = sx ? spec.spacing_x / sx : 0, ey = sy ? spec.spacing_y / sy : 0;
  const double a = spec.angle * M_PI / 180;
  double pen_x = 0, pen_y = 0;
  auto place = [&](double gx, double gy) {
    double x = (gx + pen_x) * sx, y = (gy + pen_y) * sy;
    if (spec.mirrored) x = -x;
    return std::array<int32_t, 2>{
        static_cast<int32_t>(std::nearbyint(std::cos(a) * x - std::sin(a) * y + spec.origin_x)),
        static_cast<int32_t>(std::nearbyint(std::sin(a) * x + std::cos(a) * y + spec.origin_y))};
  };
  for (unsigned char c : spec.text) {
    if (c == '\n') pen_y -= cell_h + ey;
    if (c == '\r') pen_x = 0;
    if (c < 32) continue;
    double adv = cell_w;
    if (dot >= 0) {
      const auto columns = dot_glyph(dot, c);
      for (size_t col = 0; col < columns.size(); ++col)
        for (int row = 0; row < 7; ++row)
          if (columns[col] >> row & 1) {
            const auto p = place(static_cast<double>(col), row);
            out.push_back({p[0], p[1], p[0], p[1]});
          }
    } else if (c <= 127) {
      for (const auto& s : file->strokes(c - 32)) {
        const auto p = place(s[0], s[1]), q = place(s[2], s[3]);
        out.push_back({p[0], p[1], q[0], q[1]});
      }
      if (file->advances[c - 32]) adv = file->advances[c - 32];
    }
    pen_x += adv + ex;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The strokes a block holds, flashes as segments of equal ends.
std::vector<SEGMENT> block_strokes(const TEXT_BLOCK& t) {
  std::vector<SEGMENT> out;
  for (const EL_BUCKET* b = t.first; b; b = b->next)
    for (const EL_REC* r = b->first; r; r = r->next) {
      if (b->type == EL_PAD) {
        const auto* p = static_cast<const PAD_REC*>(r);
        out.push_back({p->x, p->y, p->x, p->y});
      } else if (b->type == EL_TRACE) {
        const auto* tr = static_cast<const TRACE_REC*>(r);
        out.push_back({tr->x1, tr->y1, tr->x2, tr->y2});
      }
    }
  std::sort(out.begin(), out.end());
  return out;
}

class StrokeTextTest : public JobTest {
 protected:
  // A text block in layer 1 of the unselected table, stroked.
  TEXT_BLOCK* stroked(const TEXT_SPEC& spec, bool expect_ok = true) {
    TEXT_BLOCK* t = make_text_group(target_sublayer(0, 1, 1), round_aperture(10, 1000));
    t->spec = spec;
    EXPECT_EQ(t->stroke(), expect_ok);
    return t;
  }
  static TEXT_SPEC spec_of(const char* font, const char* text, int32_t height, double angle = 0, bool mirrored = false,
                           int32_t spacing_x = 0, int32_t spacing_y = 0, uint32_t width = 0) {
    TEXT_SPEC s;
    s.font = font, s.text = text, s.height = height, s.angle = angle, s.mirrored = mirrored ? 1 : 0;
    s.spacing_x = spacing_x, s.spacing_y = spacing_y, s.width = width;
    s.origin_x = 123456, s.origin_y = -65432;
    return s;
  }
};

}  // namespace

TEST(StrokeFonts, GeneratedFilesAreWellFormed) {
  for (int i = 0; i < FONT_COUNT; ++i) {
    SCOPED_TRACE(font_table[i].name);
    ASSERT_TRUE(load_font(i));
    const FONT_METRICS m = current_font_metrics();
    EXPECT_EQ(m.index, i);
    if (!font_table[i].stem) {
      EXPECT_EQ(m.range, DOT_FONT_RANGE);
      EXPECT_EQ(m.cell_height, DOT_FONT_CELL_HEIGHT);
      continue;
    }
    const std::vector<uint8_t> bytes = read_bytes(installed_font(font_table[i].stem));
    ASSERT_GT(bytes.size(), 400u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24, FONT_MAGIC);
    const PARSED_FONT f(bytes);
    EXPECT_EQ(m.small_format, f.small);
    EXPECT_EQ(m.range, f.range);
    EXPECT_EQ(m.cell_width, f.cell_width);
    EXPECT_EQ(m.cell_height, f.cell_height);
    const size_t index_end = (f.small ? 8 : 10) + (f.small ? 3 : 4) * 97;
    EXPECT_EQ(f.offsets.front(), index_end);
    EXPECT_EQ(f.offsets.back(), bytes.size());
    EXPECT_TRUE(std::is_sorted(f.offsets.begin(), f.offsets.end()));
    size_t drawn = 0;
    for (int g = 0; g < 96; ++g) {
      EXPECT_EQ((f.offsets[g + 1] - f.offsets[g]) % (f.small ? 4 : 8), 0u) << g;
      for (const auto& s : f.strokes(g)) {
        for (int v : s) EXPECT_TRUE(v >= -f.range - 1 && v <= f.range) << g;
        ++drawn;
      }
      // Letters and digits carry strokes and fit the line.
      if (std::isalnum(32 + g)) {
        EXPECT_FALSE(f.strokes(g).empty()) << char(32 + g);
      }
    }
    EXPECT_GT(drawn, 200u);
  }
}

TEST(StrokeFonts, SymbolFontDrawsItsOwnGlyphsAndKeepsThePlainOnes) {
  // The symbol and ODB fonts share format, cell and spacing: only the symbol font's own glyphs
  // (Greek letters, the micro and ohm signs, degree, plus-minus, approximately) set them apart.
  const PARSED_FONT symbol(read_bytes(installed_font("hsymbol"))), plain(read_bytes(installed_font("odb")));
  ASSERT_EQ(symbol.small, plain.small);
  EXPECT_EQ(symbol.cell_width, plain.cell_width);
  EXPECT_EQ(symbol.cell_height, plain.cell_height);
  for (const char c : std::string("abdgmpqWDGLPS`#~"))
    EXPECT_NE(symbol.strokes(c - 32), plain.strokes(c - 32)) << c << " is drawn as a symbol";
  for (const char c : std::string("0123456789AEHMOT.,+-=()o"))
    EXPECT_EQ(symbol.strokes(c - 32), plain.strokes(c - 32)) << c << " keeps the plain glyph";
}

TEST(StrokeFonts, NamesAreFoundByPrefix) {
  struct CASE {
    const char* name;
    int found;
  };
  for (const CASE& c : {CASE{"rom", 0}, CASE{"Roman (Hershey) x", -1}, CASE{"xyz", -1}, CASE{"", -1}, CASE{"ITALIC", 1},
                        CASE{"4x7", 8}, CASE{"5X7", 9}, CASE{"odb standard", 6}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_font(c.name), c.found);
    EXPECT_EQ(is_font_name(c.name), c.found >= 0);
    EXPECT_EQ(font_index(c.name), c.found < 0 ? 0 : c.found);
  }
  TEXT_SPEC s;
  EXPECT_EQ(s.font, "<Unknown>");
  s.set_font_name("dmpl");
  EXPECT_EQ(s.font, "DMPL");
  s.set_font_name("Wingdings");
  EXPECT_EQ(s.font, "Wingdings");
  s.set_font_name("5x");
  EXPECT_TRUE(s.is_dot_font());
}

TEST(StrokeFonts, MissingAndImproperFilesFail) {
  TEST_FOLDER folder;
  set_font_folder(folder.path());
  EXPECT_FALSE(load_font(0));
  EXPECT_EQ(last_error_number, 25);
  ASSERT_NE(recorded_error(), nullptr);
  EXPECT_NE(recorded_error()->text.find("find"), std::string::npos);
  EXPECT_NE(recorded_error()->text.find("hroman.fnt"), std::string::npos);

  std::vector<uint8_t> good = read_bytes(installed_font("hroman"));
  std::vector<uint8_t> wrong_magic = good;
  wrong_magic[0] ^= 0xFF;
  std::vector<uint8_t> short_index(good.begin(), good.begin() + 100);
  for (const auto* bytes : {&wrong_magic, &short_index}) {
    last_error_number = 0;
    write_bytes(folder / "hroman.fnt", *bytes);
    set_font_folder(folder.path());
    EXPECT_FALSE(load_font(0));
    EXPECT_EQ(last_error_number, 12);
  }
  last_error_number = 0;
  set_font_folder("");
}

TEST_F(StrokeTextTest, DamagedGlyphDataStopsTheText) {
  TEST_FOLDER folder;
  const std::vector<uint8_t> good = read_bytes(installed_font("hroman"));
  const PARSED_FONT f(good);
  const unsigned b_start = f.offsets['B' - 32];
  // Cut inside the strokes of 'B'; and an index whose 'B' ends (where 'C' starts) past the end.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + b_start + 6);
  std::vector<uint8_t> far_offset = good;
  far_offset[8 + 3 * ('C' - 32)] = 0xFF;
  far_offset[8 + 3 * ('C' - 32) + 1] = 0xFF;
  for (const auto* bytes : {&truncated, &far_offset}) {
    write_bytes(folder / "hroman.fnt", *bytes);
    set_font_folder(folder.path());
    const TEXT_SPEC spec = spec_of("Roman", "ABA", 127000);
    TEXT_BLOCK* t = stroked(spec);
    TEXT_SPEC only_a = spec;
    only_a.text = "A";
    EXPECT_EQ(block_strokes(*t), expected_strokes(only_a));
  }
  set_font_folder("");
}

TEST_F(StrokeTextTest, PlacementFollowsTheFormulas) {
  const TEXT_SPEC cases[] = {
      spec_of("Roman", "AB1 xyz", 127000),
      spec_of("Italic", "Ag", 250000, 90),
      spec_of("Gothic", "Text", 100000, 37, true),
      spec_of("ODB", "x y\nz", 50000, 37, false, 7000, 3000),
      spec_of("DMPL", "Wide", 80000, 0, true, 0, 0, 160000),
      spec_of("Uppercase", "mixed Case", 60000, 200.5),
      spec_of("5X7", "AB\r\nc!", 70000, 37, true, 1000, 500),
      spec_of("4X7", "R2-D2/x", 70000, 90),
  };
  for (const TEXT_SPEC& spec : cases) {
    SCOPED_TRACE(spec.font + " " + spec.text);
    TEXT_BLOCK* t = stroked(spec);
    const auto strokes = block_strokes(*t);
    EXPECT_FALSE(strokes.empty());
    EXPECT_EQ(strokes, expected_strokes(spec));
    // The extent is the box of the same strokes.
    lRECT box, ends = lRECT::empty();
    text_extent(box, spec);
    for (const SEGMENT& s : strokes) {
      ends.extend(s[0], s[1]);
      ends.extend(s[2], s[3]);
    }
    EXPECT_EQ(box.as_pair(), ends.as_pair());
  }
}

TEST_F(StrokeTextTest, EdgeCasesOfTheCell) {
  // "AB" in 5X7 advances two cells of 6 plus the extra spacing (height 700: 100 units a glyph unit).
  ASSERT_TRUE(load_font(FONT_5X7));
  setup_stroking(0, 700, 0, false, 50, 0, SPACING_MODE::DIVIDED);
  lRECT box = lRECT::empty();
  for (char c : std::string("AB")) stroke_char(c, &box);
  EXPECT_DOUBLE_EQ(stroke_pen().x, 2 * (6 + 0.5));
  // The labels' mode multiplies instead.
  setup_stroking(0, 700, 0, false, 0.5, 0, SPACING_MODE::ADDED);
  for (char c : std::string("AB")) stroke_char(c, &box);
  EXPECT_DOUBLE_EQ(stroke_pen().x, 2 * 6 * 1.5);
  // A line feed goes one cell height plus line spacing down, a return back to the left edge.
  setup_stroking(0, 700, 0, false, 0, 200, SPACING_MODE::DIVIDED);
  for (char c : std::string("AB\n")) stroke_char(c, &box);
  EXPECT_DOUBLE_EQ(stroke_pen().y, -(8 + 2));
  stroke_char('\r', &box);
  EXPECT_DOUBLE_EQ(stroke_pen().x, 0);

  // Height 0: every stroke a flash at the origin.
  TEXT_BLOCK* zero = stroked(spec_of("Roman", "HI", 0));
  for (const SEGMENT& s : block_strokes(*zero)) EXPECT_EQ(s, (SEGMENT{123456, -65432, 123456, -65432}));
  EXPECT_EQ(zero->first->type, EL_PAD);
  EXPECT_EQ(zero->first->next, nullptr);

  // "I" turned by 90 degrees stands left of the origin's x, its stem vertical.
  TEXT_SPEC turned = spec_of("Roman", "I", 127000, 90);
  for (const SEGMENT& s : block_strokes(*stroked(turned))) {
    EXPECT_LE(s[0], turned.origin_x);
    EXPECT_LE(s[2], turned.origin_x);
  }
}

TEST_F(StrokeTextTest, BytesOutsideAsciiDrawNothingAndAdvanceOneCell) {
  for (const char* font : {"Roman", "ODB", "5X7"}) {
    SCOPED_TRACE(font);
    const TEXT_SPEC high = spec_of(font,
                                   "A\xE9\x80"
                                   "B",
                                   100000, 0, false, 2000);
    const auto strokes = block_strokes(*stroked(high));
    ASSERT_TRUE(load_font(find_font(font)));
    const FONT_METRICS m = current_font_metrics();
    // The same as "A", two blank cells and "B" drawn where the pen then stands.
    TEXT_SPEC a = high, b = high;
    a.text = "A";
    b.text = "B";
    const double scale = 100000.0 / m.range;
    double a_advance = m.cell_width;
    if (m.range != DOT_FONT_RANGE) {
      const PARSED_FONT f(read_bytes(installed_font(font_table[find_font(font)].stem)));
      if (f.advances['A' - 32]) a_advance = f.advances['A' - 32];
    }
    b.origin_x += static_cast<int32_t>(std::lround((a_advance + 2.0 * m.cell_width) * scale + 3 * 2000));
    auto expected = expected_strokes(a);
    for (const SEGMENT& s : expected_strokes(b)) expected.push_back(s);
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(strokes.size(), expected.size());
    for (size_t i = 0; i < strokes.size(); ++i)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(strokes[i][k], expected[i][k], 1);
  }
}

TEST_F(StrokeTextTest, TransformsAndLineVector) {
  TEXT_BLOCK t;
  t.spec = spec_of("Roman", "X", 127000, 30);
  t.transform(1);
  EXPECT_EQ(t.spec.mirrored, 1);
  EXPECT_DOUBLE_EQ(t.spec.angle, 330);
  t.transform(1);
  EXPECT_EQ(t.spec.mirrored, 0);
  EXPECT_DOUBLE_EQ(t.spec.angle, 30);
  t.transform(2);
  EXPECT_DOUBLE_EQ(t.spec.angle, 150);

  TEXT_SPEC s = spec_of("5X7", "X", 700, 90, false, 0, 100);
  ASSERT_TRUE(s.load_font());
  EXPECT_EQ(s.line_vector(), (lPOINT{900, 0}));  // one line (8 + 1 units of 100) down, turned left
}

TEST_F(StrokeTextTest, InsertTextOnEveryInsertionLayer) {
  model_hooks::insertion_layers = [](LAYER_SET& out) {
    out = LAYER_SET(false);
    out.set(2, true);
    out.set(5, true);
  };
  text_defaults.text_dcode = 0;
  EXPECT_FALSE(insert_text(0, 0, "AB", 0, 0, false, true));  // no text aperture
  last_error_number = 0;
  text_defaults.text_dcode = 21;
  EXPECT_FALSE(insert_text(0, 0, "AB", 0, 0, false, true));  // a D code the job does not define
  EXPECT_EQ(last_error_number, 50);
  last_error_number = 0;
  round_aperture(20, 2000);
  text_defaults.text_dcode = 20;
  EXPECT_FALSE(insert_text(0, 0, "", 0, 0, false, true));
  ASSERT_TRUE(insert_text(1000, 2000, "AB", 0, 0, false, true));
  ASSERT_TRUE(insert_text(1000, 2000, "AB", 0, 0, false, false));
  for (int layer : {2, 5}) {
    SCOPED_TRACE(layer);
    int groups = 0, plain = 0;
    for (SUBLAYER* s = element_dbs[2].layers[layer].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next) {
        if (b->type == EL_GROUP) {
          ++groups;
          EXPECT_EQ(b->text_block()->spec.text, "AB");
          EXPECT_EQ(b->text_block()->spec.font, "Roman (Hershey)");
          EXPECT_EQ(b->aperture, dcode_index(20));
        } else {
          plain += static_cast<int>(b->record_count());
          EXPECT_EQ(b->owner, s);
        }
      }
    EXPECT_EQ(groups, 1);
    EXPECT_GT(plain, 10);
  }
  model_hooks::insertion_layers = [](LAYER_SET& out) { out = LAYER_SET(false); };
  EXPECT_FALSE(insert_text(0, 0, "AB", 0, 0, false, true));
  EXPECT_EQ(last_error_number, 53);
  last_error_number = 0;
  text_defaults = TEXT_DEFAULTS();
  model_hooks::reset_all();
}

TEST_F(StrokeTextTest, TextStrokeDcode) {
  // 14000 / 14 = 1000 units; an aperture within 0.2 percent is kept, another is found or made.
  uint32_t index = round_aperture(30, 1001);
  EXPECT_TRUE(text_stroke_dcode(index, 14000, 10));
  EXPECT_EQ(index, dcode_index(30));
  index = round_aperture(31, 1200);
  EXPECT_TRUE(text_stroke_dcode(index, 14000, 10));
  EXPECT_EQ(apertures[index].shape.type, SHAPE_ROUND);
  EXPECT_EQ(apertures[index].shape.first_size, 1000);
  EXPECT_EQ(apertures[index].dcode, 10);  // made at the hint: D30 is no exact match for the search
  index = NO_APERTURE;
  EXPECT_TRUE(text_stroke_dcode(index, 3, 40));  // at least one unit
  EXPECT_EQ(apertures[index].shape.first_size, 1);
  EXPECT_EQ(apertures[index].dcode, 40);
}

TEST_F(StrokeTextTest, LoadStrokesTextBlocksAgainKeepingThemWhenTheFontIsMissing) {
  TEST_FOLDER folder;
  TEXT_BLOCK* t = make_text_group(target_sublayer(0, 1, 1), round_aperture(10, 1000));
  const TEXT_SPEC spec = spec_of("Roman", "OK", 127000);
  t->spec = spec;
  // Strokes that are not the font's: a load replaces them by the font's own.
  override_sublayer = t;
  add_trace(0, 1, 1, dcode_index(10), 0, 0, 5, 5);
  override_sublayer = nullptr;
  current_element = {};
  const std::string path = folder / "t.job";
  ASSERT_TRUE(save_job_file(path, 12, 0, LAYER_SET(true), 1));

  for (bool with_font : {true, false}) {
    SCOPED_TRACE(with_font);
    clear_database(true, false);
    if (!with_font) set_font_folder(folder.path());
    const bool loaded = load_job_file(path, false);
    set_font_folder("");
    ASSERT_TRUE(loaded);
    const EL_BUCKET* b = element_dbs[0].layers[1].first->first;
    ASSERT_EQ(b->type, EL_GROUP);
    const auto strokes = block_strokes(*b->text_block());
    if (with_font) EXPECT_EQ(strokes, expected_strokes(spec));
    else EXPECT_EQ(strokes, (std::vector<SEGMENT>{{0, 0, 5, 5}}));
  }
  last_error_number = 0;
}

// The character width of a text (an ODB++ text's own, say) is saved with it: a load strokes the text
// as it was, an import into a metric job at the width scaled with the rest, and a file of an older
// writer, which holds 0 in that word, at the default width.
TEST_F(StrokeTextTest, TextsComeBackAtTheirCharacterWidth) {
  TEST_FOLDER folder;
  const std::string path = folder / "w.job", old_path = folder / "v8.job";
  auto block = [] { return element_dbs[0].layers[1].first->first->text_block(); };
  for (uint32_t width : {0u, 50000u, 320000u}) {
    SCOPED_TRACE(width);
    clear_database(true, false);
    const TEXT_SPEC spec = spec_of("ODB Standard", "R1 A", 200000, 30, false, 0, 0, width);
    stroked(spec);
    ASSERT_TRUE(save_job_file(path, 12, 0, LAYER_SET(true), 1));
    ASSERT_TRUE(save_job_file(old_path, 8, 0, LAYER_SET(true), 1));

    clear_database(true, false);
    ASSERT_TRUE(load_job_file(path, false));
    EXPECT_EQ(block()->spec.width, width);
    EXPECT_EQ(block_strokes(*block()), expected_strokes(spec));

    clear_database(true, false);
    set_unit_globals(UNIT_MM);
    ASSERT_TRUE(import_job_file(path, 1, 0, 0, false, false));
    TEXT_SPEC metric = spec;
    metric.width = static_cast<uint32_t>(std::nearbyint(width * 2.54));
    metric.height = static_cast<int32_t>(std::nearbyint(spec.height * 2.54));
    metric.origin_x = static_cast<int32_t>(std::nearbyint(spec.origin_x * 2.54));
    metric.origin_y = static_cast<int32_t>(std::nearbyint(spec.origin_y * 2.54));
    EXPECT_EQ(block()->spec.width, metric.width);
    EXPECT_EQ(block_strokes(*block()), expected_strokes(metric));
    clear_database(true, false);
    set_unit_globals(UNIT_INCH);

    // Version 8, the first with text blocks, as an older writer left it: 0 in the word after the
    // height.
    std::vector<uint8_t> bytes = read_bytes(old_path), fields;
    for (const uint32_t v : {static_cast<uint32_t>(spec.height), width})
      for (int k = 0; k < 4; ++k) fields.push_back(static_cast<uint8_t>(v >> 8 * k));
    const auto at = std::search(bytes.begin(), bytes.end(), fields.begin(), fields.end());
    ASSERT_NE(at, bytes.end());
    ASSERT_EQ(std::search(at + 1, bytes.end(), fields.begin(), fields.end()), bytes.end());
    std::fill(at + 4, at + 8, 0);
    write_bytes(old_path, bytes);
    ASSERT_TRUE(load_job_file(old_path, false));
    TEXT_SPEC older = spec;
    older.width = 0;
    EXPECT_EQ(block()->spec.width, 0u);
    EXPECT_EQ(block_strokes(*block()), expected_strokes(older));
  }
}

// Texts of every kind through the job file: each font, stroke and dot, upright, turned and mirrored,
// of one line and of several, at the default character width and spacing and at their own: the load
// gives back the description and strokes it as it was stroked.
TEST_F(StrokeTextTest, TextsOfEveryKindComeBackThroughTheJobFile) {
  TEST_FOLDER folder;
  const std::string path = folder / "k.job";
  auto block = [] { return element_dbs[0].layers[1].first->first->text_block(); };
  const struct {
    double angle;
    bool mirrored;
  } placements[] = {{0, false}, {30, false}, {0, true}, {90, true}};
  const struct {
    uint32_t width;
    int32_t spacing_x, spacing_y;
  } sizes[] = {{0, 0, 0}, {50000, 0, 0}, {0, 7000, 3000}, {80000, 2000, 5000}};
  for (int f = 0; f < FONT_COUNT; ++f)
    for (const char* text : {"R1 A", "R1\nA b"})
      for (const auto& p : placements)
        for (const auto& z : sizes) {
          SCOPED_TRACE(std::string(font_table[f].name) + " '" + text + "' at " + std::to_string(p.angle) +
                       (p.mirrored ? " mirrored, width " : ", width ") + std::to_string(z.width) + ", spacing " +
                       std::to_string(z.spacing_x) + "," + std::to_string(z.spacing_y));
          clear_database(true, false);
          const TEXT_SPEC spec =
              spec_of(font_table[f].name, text, 200000, p.angle, p.mirrored, z.spacing_x, z.spacing_y, z.width);
          const std::vector<SEGMENT> strokes = block_strokes(*stroked(spec));
          ASSERT_TRUE(save_job_file(path, 12, 0, LAYER_SET(true), 1));
          clear_database(true, false);
          ASSERT_TRUE(load_job_file(path, false));
          const TEXT_SPEC& back = block()->spec;
          EXPECT_EQ(back.text, spec.text);
          EXPECT_EQ(back.font, spec.font);
          EXPECT_EQ(back.width, spec.width);
          EXPECT_EQ(back.height, spec.height);
          EXPECT_EQ(back.spacing_x, spec.spacing_x);
          EXPECT_EQ(back.spacing_y, spec.spacing_y);
          EXPECT_EQ(back.angle, spec.angle);
          EXPECT_EQ(back.mirrored, spec.mirrored);
          EXPECT_EQ(block_strokes(*block()), strokes);
        }
}

TEST_F(StrokeTextTest, LabelOriginsMoveEachLine) {
  // 5X7 at height 700: one glyph unit is 100 database units, a cell 600 x 800; "AB" is 1200 long.
  stroke_target.level = {2, 1, 1};
  stroke_target.aperture = round_aperture(10, 1000);
  struct CASE {
    int origin;
    const char* text;
    double angle;
    lPOINT shift;  // of the text's start, unturned
    lPOINT end;    // the position afterwards
  };
  const CASE cases[] = {
      {1, "AB", 0, {0, 0}, {11200, 20000}},        {7, "AB", 0, {-1200, 0}, {10000, 20000}},
      {3, "AB", 0, {0, -400}, {11200, 19600}},     {5, "AB", 0, {-600, -200}, {10600, 19800}},
      {13, "AB", 0, {-150, -200}, {11050, 19800}}, {17, "AB", 0, {-1050, -200}, {10150, 19800}},
      {7, "AB", 90, {-1200, 0}, {10000, 20000}},   {1, "AB\r\nC", 0, {0, 0}, {10600, 19200}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.origin << " " << c.angle);
    clear_database(true, false);
    stroke_target.aperture = round_aperture(10, 1000);
    LABEL_STATE label;
    label.height = 700;
    label.angle = c.angle;
    label.font = FONT_5X7;
    label.text = c.text;
    label.position = {10000, 20000};
    label.label_origin = c.origin;
    ASSERT_TRUE(stroke_label(label));
    const double a = c.angle * M_PI / 180;
    const lPOINT start{static_cast<int32_t>(std::lround(10000 + std::cos(a) * c.shift.x - std::sin(a) * c.shift.y)),
                       static_cast<int32_t>(std::lround(20000 + std::sin(a) * c.shift.x + std::cos(a) * c.shift.y))};
    TEXT_SPEC spec = spec_of("5X7", c.text, 700, c.angle);
    spec.origin_x = start.x, spec.origin_y = start.y;
    std::vector<SEGMENT> strokes;
    for (const EL_BUCKET* b = element_dbs[2].layers[1].first->first; b; b = b->next)
      for (const EL_REC* r = b->first; r; r = r->next) {
        const auto* p = static_cast<const PAD_REC*>(r);
        strokes.push_back({p->x, p->y, p->x, p->y});
      }
    std::sort(strokes.begin(), strokes.end());
    EXPECT_EQ(strokes, expected_strokes(spec));
    const lPOINT end{static_cast<int32_t>(std::lround(label.position.x)),
                     static_cast<int32_t>(std::lround(label.position.y))};
    if (c.angle == 0) {
      EXPECT_EQ(end, c.end);
    }
  }
  LABEL_STATE flat;
  flat.font = FONT_5X7;
  flat.text = "A";
  EXPECT_FALSE(stroke_label(flat));  // height 0
  stroke_target = STROKE_TARGET();
}
