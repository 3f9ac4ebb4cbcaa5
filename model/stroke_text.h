#pragma once
// Stroke text: the font table, the stroke-font files and their reader, the two built-in dot fonts,
// the stroking of characters and whole texts (scale, rotation, mirroring, extra spacing, line feed
// and return), the plain label stroking with origin codes, text groups and the insertion of text on
// the insertion layers.
//
// One font is current at a time and one stroking state is set up at a time (the user-interface
// thread strokes one text after the other); both are rebuilt by the next load and setup.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/point.h"
#include "model/element_db.h"
#include "model/text_block.h"

constexpr int FONT_COUNT = 10;
constexpr uint32_t FONT_MAGIC = 0x29765341;
// Glyph index entries: characters 32..127 plus the end entry of the last glyph.
constexpr int FONT_INDEX_ENTRIES = 97;
constexpr int SMALL_FONT_HEADER_BYTES = 8;
constexpr int LARGE_FONT_HEADER_BYTES = 10;
constexpr int SMALL_FONT_ENTRY_BYTES = 3;
constexpr int LARGE_FONT_ENTRY_BYTES = 4;
constexpr int SMALL_STROKE_BYTES = 4;
constexpr int LARGE_STROKE_BYTES = 8;
constexpr int SMALL_FONT_RANGE = 127;
constexpr int LARGE_FONT_RANGE = 32767;

struct FONT_TABLE_ENTRY {
  const char* name;
  const char* stem;  // file stem; null for the built-in fonts
};
extern const FONT_TABLE_ENTRY font_table[FONT_COUNT];

// The first table entry whose name begins with the text (case ignored); -1 for none or empty text.
int find_font(std::string_view name);
bool is_font_name(std::string_view name);
// find_font, with 0 for an unknown name.
int font_index(std::string_view name);

// Where font files are sought: empty (the default) for the program's folder and then the executable
// search path; else only this folder (a test's own fonts).
void set_font_folder(const std::string& folder);

// Where the font's file is found, as load_font looks for it; empty when it is not there and for the
// built-in fonts (which need none).
std::string font_file_path(int font);

// Makes the font current. A file font is read whole: a missing file reports error 25 with "find",
// a wrong magic or a file too short for its glyph index error 12; both fail.
bool load_font(int font);
// The metrics of the current font (tests and the extent code): cell width and height, coordinate
// range, small format, the loaded index (-1 for none).
struct FONT_METRICS {
  int cell_width = 0;
  int cell_height = 0;
  int range = 0;
  bool small_format = false;
  int index = -1;
};
FONT_METRICS current_font_metrics();

enum class SPACING_MODE : uint8_t {
  DIVIDED,  // text blocks: extra spacing in database units, divided by the scale into glyph units
  ADDED,    // labels: the advance is multiplied by spacing + 1
};

void setup_stroking(uint32_t width, int32_t height, double angle, bool mirrored, double spacing_x, double spacing_y,
                    SPACING_MODE mode);
// The glyph point (glyph units relative to the pen) in database units, unrounded and rounded.
dPOINT exact_glyph_point(double x, double y);
lPOINT place_glyph_point(double x, double y);
// The origin and pen of the stroking state.
void set_stroke_origin(double x, double y);
dPOINT stroke_pen();

// Where the strokes of stroke_char go: the level and aperture of new traces and flashes. A text
// block sets it from its bucket while it strokes. With a collector set the strokes go there instead
// (a flash as a pair of equal points), for callers that queue them through a reader's sink.
struct STROKE_TARGET {
  SUBLAYER_ID level;
  uint32_t aperture = NO_APERTURE;
  std::vector<POINT_PAIR>* collector = nullptr;
};
extern STROKE_TARGET stroke_target;

// Strokes one character at the pen and advances it. With an extent the strokes only grow the
// rectangle. Text is bytes: characters outside 32..127 draw nothing and advance one cell. False when
// a glyph's strokes lie outside the font file (the caller stops stroking its text there).
bool stroke_char(int character, lRECT* extent);

// The box of a text's strokes at its origin (empty when the font does not load).
void text_extent(lRECT& out, const TEXT_SPEC& spec);

// The plain stroking of HPGL labels.
struct LABEL_STATE {
  double width = 0;
  double height = 0;
  double angle = 0;
  int font = 0;
  std::string text;
  dPOINT position;       // where the next line starts; the end of the last line afterwards
  int label_origin = 1;  // 1..9 and 11..19
};
bool stroke_label(LABEL_STATE& label);

// Strokes the block again from its description: the new strokes replace the old ones (their usage
// counted off), or, when the font fails, the old ones stay and the result is false.
bool restroke_text(TEXT_BLOCK* block);

// A new group bucket (type 6) with an empty text block at the front of the level.
TEXT_BLOCK* make_text_group(BUCKET_HEAD* level, uint32_t aperture);
// Replaces the group's bucket by its stroke buckets in the same list and frees the block.
void dissolve_text_group(TEXT_BLOCK* block);

bool insert_text(int32_t x, int32_t y, const std::string& text, int32_t spacing_x, int32_t spacing_y, bool mirrored,
                 bool grouped);
bool insert_text_at(int32_t x, int32_t y, const std::string& text, bool commit, bool grouped);

// The round aperture for the strokes of a text height (diameter height / 14 to the nearest 10
// units): the given one when it already has that shape, else one found or made from the hint.
bool text_stroke_dcode(uint32_t& aperture_index, int32_t height, int32_t hint);

// The text settings the stroke engine reads (kept in the settings block and the job's globals).
struct TEXT_DEFAULTS {
  double angle = 0;         // degrees
  int32_t text_dcode = 0;   // the aperture of new text (0: none chosen)
  uint8_t option_bits = 0;  // 0x01 mirrored, 0x02 extend bars, 0x04 horizontal or vertical only, 0x08 grouped
  std::string last_text;
};
extern TEXT_DEFAULTS text_defaults;
enum : uint8_t {
  TEXT_OPT_MIRRORED = 0x01,
  TEXT_OPT_EXTEND_BARS = 0x02,
  TEXT_OPT_HV_ONLY = 0x04,
  TEXT_OPT_GROUPED = 0x08,
};
// The settings-block fields of text.
int32_t default_text_height();
void set_default_text_height(int32_t height);
int current_text_font();
void set_current_text_font(int font);
int32_t default_char_spacing();
int32_t default_line_spacing();
void set_default_spacings(int32_t char_spacing, int32_t line_spacing);
