// fontgen: compiles the glyph source (fonts/glyphs.txt) into the eight stroke-font files the text
// engine loads ("hroman.fnt" ... "custom.fnt"), in the small ('1', 8-bit strokes, range 127) or the
// large format (16-bit strokes, range 32767). Styles not drawn apart are derived from the one grid:
// italic by shear, bold by doubled strokes, capitals by folding lower case onto upper case. A font
// with glyphs of its own (the symbol font) lists them in a "font STEM" section of the source; its
// other characters keep the plain glyphs.
//
//   fontgen GLYPH_SOURCE OUT_DIR

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads hand-drawn glyphs once and writes one binary font file for each entry of fonts.
// read_glyphs fills a GLYPH_SOURCE in grid units; for each plan build_font picks glyphs through
// glyph_for, gets their strokes from strokes_of and their advance from advance_of, and scales both
// to the plan's number range. A file consists of a header, a table of offsets and advances, and
// the stroke bytes. main stops at the first error, leaving the files already written in place.
constexpr uint32_t FONT_MAGIC = 0x29765341;
constexpr int GLYPH_COUNT = 96;  // characters 32..127
constexpr int CAP_HEIGHT = 6;    // grid units from the baseline to the top of a capital
constexpr int CELL_WIDTH = 6;
constexpr int CELL_HEIGHT = 10;

// Doubles, since the source may use fractions of a grid unit; place in strokes_of returns whole
// font units in the same type.
struct GRID_POINT {
  double x, y;
};
using POLYLINE = std::vector<GRID_POINT>;

// Each polyline is drawn on its own, without a stroke to the next; one with a single point is a
// dot.
struct GLYPH {
  std::vector<POLYLINE> lines;
  int advance = -1;  // grid units; -1: right edge + 2
};

enum class STYLE { PLAIN, ITALIC, BOLD, CAPITALS };

// stem is both the output file name without ".fnt" and the name a "font" section of the source
// must use.
struct FONT_PLAN {
  const char* stem;
  bool small_format;
  STYLE style;
  bool monospace;
};

// clang-format off
constexpr FONT_PLAN fonts[] = {
    {"hroman", true, STYLE::PLAIN, false},  {"hitalic", false, STYLE::ITALIC, false},
    {"hgothic", false, STYLE::BOLD, false}, {"dmpl", true, STYLE::PLAIN, true},
    {"view", true, STYLE::CAPITALS, false}, {"hsymbol", false, STYLE::PLAIN, true},
    {"odb", false, STYLE::PLAIN, true},     {"custom", true, STYLE::PLAIN, false},
};
// clang-format on

bool parse_point(const std::string& token, GRID_POINT& out) {
  const size_t comma = token.find(',');
  if (comma == std::string::npos) return false;
  try {
    // stod throws when there is no number or it is too large, so "4," is refused through the
    // catch. By then out.x may already have changed.
    out.x = std::stod(token.substr(0, comma));
    out.y = std::stod(token.substr(comma + 1));
  } catch (...) {
    return false;
  }
  return true;
}

using GLYPH_MAP = std::map<int, GLYPH>;

struct GLYPH_SOURCE {
  GLYPH_MAP plain;
  std::map<std::string, GLYPH_MAP> own;  // by font stem: the glyphs that replace the plain ones
};

// A misspelt section name is thus reported as an error instead of filling a map that no font looks
// up.
bool is_font_stem(const std::string& stem) {
  return std::any_of(std::begin(fonts), std::end(fonts), [&](const FONT_PLAN& plan) { return stem == plan.stem; });
}

bool read_glyphs(const char* path, GLYPH_SOURCE& source) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", path);
    return false;
  }
  // Points to the section being filled. It stays valid while sections are added, as std::map does
  // not move its elements. No line leads back to the plain set, so plain glyphs must come before
  // the first "font" line.
  GLYPH_MAP* glyphs = &source.plain;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line of blanks only is not skipped: its name comes out empty and is refused below as a bad
    // glyph name.
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    if (name == "font") {
      std::string stem;
      fields >> stem;
      if (!is_font_stem(stem)) {
        std::fprintf(stderr, "fontgen: %s:%d: no font '%s'\n", path, line_number, stem.c_str());
        return false;
      }
      glyphs = &source.own[stem];
      continue;
    }
    // The blank has to be spelt "space" because fields are split at white space. The cast keeps
    // bytes above 127 from turning negative; the range check then refuses them.
    int character = name == "space" ? ' ' : static_cast<unsigned char>(name[0]);
    if ((name != "space" && name.size() != 1) || character < 32 || character > 127) {
      std::fprintf(stderr, "fontgen: %s:%d: bad glyph name '%s'\n", path, line_number, name.c_str());
      return false;
    }
    GLYPH g;
    POLYLINE current;
    std::string token;
    // For example, "T 0,6 4,6 ; 2,6 2,0" gives two polylines of two points each: the bar and the
    // stem.
    while (fields >> token) {
      if (token == ";") {
        if (!current.empty()) g.lines.push_back(current);
        current.clear();
      } else if (token.rfind("adv=", 0) == 0) {
        g.advance = std::stoi(token.substr(4));
      } else {
        GRID_POINT p;
        if (!parse_point(token, p)) {
          std::fprintf(stderr, "fontgen: %s:%d: bad point '%s'\n", path, line_number, token.c_str());
          return false;
        }
        current.push_back(p);
      }
    }
    // The last polyline needs no ";" after it. A character listed twice in a section keeps its
    // later definition.
    if (!current.empty()) g.lines.push_back(current);
    (*glyphs)[character] = g;
  }
  return true;
}

struct STROKE {
  int32_t x1, y1, x2, y2;
};

// The strokes of one glyph in font units, after the style's derivation.
std::vector<STROKE> strokes_of(const GLYPH& g, STYLE style, double unit) {
  // Italic moves a point right by a quarter of its height: the baseline stays, and the top of a
  // capital at y = 6 moves by 1.5. As the coordinate range ends at about 6 grid units, an italic
  // point at that height must not lie right of about 4.5, or build_font refuses the glyph.
  auto place = [&](GRID_POINT p, double dx) {
    double x = p.x + dx;
    if (style == STYLE::ITALIC) x += 0.25 * p.y;
    return GRID_POINT{std::lround(x * unit) * 1.0, std::lround(p.y * unit) * 1.0};
  };
  std::vector<STROKE> out;
  // Bold draws the whole glyph twice, the second time 0.2 grid units further right.
  const int passes = style == STYLE::BOLD ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const double dx = pass * 0.2;
    for (const POLYLINE& line : g.lines) {
      // A single point becomes a stroke of zero length; the loop below, which needs two points,
      // would drop it.
      if (line.size() == 1) {
        const GRID_POINT p = place(line[0], dx);
        out.push_back({int32_t(p.x), int32_t(p.y), int32_t(p.x), int32_t(p.y)});
        continue;
      }
      for (size_t i = 1; i < line.size(); ++i) {
        const GRID_POINT a = place(line[i - 1], dx), b = place(line[i], dx);
        out.push_back({int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y)});
      }
    }
  }
  return out;
}

// Measured on the glyph as drawn in the source, before slant or doubling. Monospace overrides even
// an explicit adv=. Otherwise a right edge of 3.4 gives 4 + 2 = 6, and a glyph without points
// gives 2.
int advance_of(const GLYPH& g, const FONT_PLAN& plan) {
  if (plan.monospace) return CELL_WIDTH;
  if (g.advance >= 0) return g.advance;
  double right = 0;
  for (const POLYLINE& line : g.lines)
    for (const GRID_POINT& p : line) right = std::max(right, p.x);
  return static_cast<int>(std::ceil(right)) + 2;
}

// Low byte first, written over bytes that must already exist at both positions.
void put_u16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Keeps only the low 8 or 16 bits, so the caller checks the range first. Negative values are
// stored in two's complement: -5 becomes FB, or FB FF in the large format.
void append_coordinate(std::vector<uint8_t>& out, int32_t v, bool small_format) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  if (!small_format) out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// The glyph a font draws for the character: its own, else the plain one, else none.
const GLYPH* glyph_for(const GLYPH_SOURCE& source, const FONT_PLAN& plan, int character) {
  // A glyph listed without points in the font's own section still counts as found and hides the
  // plain one.
  if (const auto own = source.own.find(plan.stem); own != source.own.end())
    if (const auto found = own->second.find(character); found != own->second.end()) return &found->second;
  const auto found = source.plain.find(character);
  return found == source.plain.end() ? nullptr : &found->second;
}

bool build_font(const FONT_PLAN& plan, const GLYPH_SOURCE& source, std::vector<uint8_t>& out) {
  const int range = plan.small_format ? 127 : 32767;
  // Whole font units per grid unit, chosen so that a capital just fills the range: 127 / 6 gives
  // 21 and 32767 / 6 gives 5461.
  const double unit = std::floor(static_cast<double>(range) / CAP_HEIGHT);
  const size_t header = plan.small_format ? 8 : 10;
  const size_t entry = plan.small_format ? 3 : 4;
  // The table is reserved before any strokes are added, so the first glyph starts at 8 + 3 * 97 =
  // 299 in the small format and at 10 + 4 * 97 = 398 in the large one.
  out.assign(header + entry * (GLYPH_COUNT + 1), 0);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>((FONT_MAGIC >> (8 * i)) & 0xFF);
  // Both fit their fields: 126 and 210 in one byte each, 32766 and 54610 in two.
  const auto cell_w = static_cast<uint32_t>(CELL_WIDTH * unit), cell_h = static_cast<uint32_t>(CELL_HEIGHT * unit);
  if (plan.small_format) {
    out[5] = '1';
    out[6] = static_cast<uint8_t>(cell_w);
    out[7] = static_cast<uint8_t>(cell_h);
  } else {
    out[5] = '2';
    put_u16(out, 6, cell_w);
    put_u16(out, 8, cell_h);
  }
  const GLYPH empty;
  // Runs one step past the last glyph to store the end offset, so each glyph's strokes end where
  // the next entry's begin. That extra entry keeps advance 0.
  for (int i = 0; i <= GLYPH_COUNT; ++i) {
    const size_t at = header + entry * static_cast<size_t>(i);
    if (out.size() > 0xFFFF) {
      std::fprintf(stderr, "fontgen: %s does not fit 16-bit offsets\n", plan.stem);
      return false;
    }
    put_u16(out, at, static_cast<uint32_t>(out.size()));
    if (i == GLYPH_COUNT) break;
    int character = 32 + i;
    // Only the lookup changes: entry 'g' stays in place but gets its own copy of the strokes of
    // 'G'.
    if (plan.style == STYLE::CAPITALS && character >= 'a' && character <= 'z') character -= 'a' - 'A';
    const GLYPH* found = glyph_for(source, plan, character);
    const GLYPH& g = found ? *found : empty;
    const auto advance = static_cast<uint32_t>(std::lround(advance_of(g, plan) * unit));
    if (plan.small_format) out[at + 2] = static_cast<uint8_t>(advance);
    else put_u16(out, at + 2, advance);
    for (const STROKE& s : strokes_of(g, plan.style, unit)) {
      for (int32_t v : {s.x1, s.y1, s.x2, s.y2}) {
        // The bounds of a signed 8- or 16-bit number. In the small format y = 6 gives 126 and
        // fits, while y = 7 gives 147 and fails the build.
        if (v < -range - 1 || v > range) {
          std::fprintf(stderr, "fontgen: %s: glyph '%c' leaves the coordinate range\n", plan.stem, character);
          return false;
        }
        append_coordinate(out, v, plan.small_format);
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen GLYPH_SOURCE OUT_DIR\n");
    return 2;
  }
  GLYPH_SOURCE source;
  if (!read_glyphs(argv[1], source)) return 1;
  for (const FONT_PLAN& plan : fonts) {
    std::vector<uint8_t> bytes;
    if (!build_font(plan, source, bytes)) return 1;
    const std::string path = std::string(argv[2]) + "/" + plan.stem + ".fnt";
    // Does not create folders, so OUT_DIR must exist; an older font file of the same name is
    // replaced.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may fail to reach the disk only now; the
    // destructor would not report that.
    file.close();
    if (!file) {
      std::fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
