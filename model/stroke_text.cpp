/*
 * Turns text into the strokes of a font and puts them into the job as traces and pads, into a
 * collector, or just into a bounding box. All stroking shares one loaded font, one stroking state
 * and one stroke target, so the order matters: load a font, call setup_stroking, set the origin,
 * then feed characters, each of which moves the pen. Text blocks wrap this for text kept as a
 * group with its description, so it can be stroked again, and labels wrap it for lines placed by
 * an origin code. Insertion makes one such group per chosen layer and may dissolve it into plain
 * buckets.
 */
#include "model/stroke_text.h"

#include <strings.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/dot_fonts.h"
#include "model/el_handle.h"
#include "model/model_hooks.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "model/walks.h"
#include "utility/le_codec.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"

const FONT_TABLE_ENTRY font_table[FONT_COUNT] = {
    {"Roman (Hershey)", "hroman"},
    {"Italic (Hershey)", "hitalic"},
    {"Gothic (Hershey)", "hgothic"},
    {"DMPL", "dmpl"},
    {"Uppercase", "view"},
    {"Symbol", "hsymbol"},
    {"ODB Standard", "odb"},
    {"Custom", "custom"},
    {"4X7", nullptr},
    {"5X7", nullptr},
};

STROKE_TARGET stroke_target;
TEXT_DEFAULTS text_defaults;

namespace {

// The current font. A file font is held whole in memory: the glyph reads are then bounds checks on
// a buffer instead of seeks, and a text block strokes without touching the disk.
struct FONT_STATE {
  // -1 means that no font is loaded.
  int index = -1;
  bool small_format = false;
  int cell_width = 0;
  int cell_height = 0;
  // The number of glyph units that the text height spans; setup_stroking divides height and width
  // by it.
  int range = 0;
  std::vector<uint8_t> data;
  // The strokes of glyph i run from offsets[i] to offsets[i + 1], counted in bytes from the start
  // of the file, so the last glyph (95, character 127) also needs entry 96.
  uint32_t offsets[FONT_INDEX_ENTRIES] = {};
  uint32_t advances[FONT_INDEX_ENTRIES] = {};
};
FONT_STATE font;
std::string font_folder;

// The pen and the divided-mode extras are in glyph units, the origin is in job coordinates;
// exact_glyph_point brings the two together.
struct STROKING_STATE {
  double scale_x = 0, scale_y = 0;
  double extra_x = 0, extra_y = 0;  // divided mode: glyph units added; added mode: advance factors
  double pen_x = 0, pen_y = 0;
  double origin_x = 0, origin_y = 0;
  double sine = 0, cosine = 1;
  bool mirrored = false;
  SPACING_MODE mode = SPACING_MODE::DIVIDED;
};
STROKING_STATE stroking;

void reset_stroke_state() {
  font = FONT_STATE();
  stroking = STROKING_STATE();
  stroke_target = STROKE_TARGET();
}
// The loaded font and the stroking state stay behind each operation by design (the next text reuses
// the font); tests start from nothing.
const bool stroke_state_registered = register_reset_state("stroke text", reset_stroke_state);

const bool font_folder_registered = register_process_state(
    "font folder", [] { return font_folder.empty(); }, [] { font_folder.clear(); });

// The text settings are the user's choices that commands leave changed by design.
const bool text_defaults_registered = register_reset_state("text defaults", [] { text_defaults = TEXT_DEFAULTS(); });

// A font folder that has been set is the one place searched, with no fall back to the program
// files. An empty result means the file was not found.
std::string font_file_of(const char* stem) {
  const std::string file_name = std::string(stem) + ".fnt";
  std::string path;
  if (font_folder.empty()) find_program_file(path, file_name.c_str());
  else if (std::error_code ec; std::filesystem::is_regular_file(font_folder + "/" + file_name, ec))
    path = font_folder + "/" + file_name;
  return path;
}

bool read_font_file(int index, const char* stem) {
  const std::string file_name = std::string(stem) + ".fnt";
  const std::string path = font_file_of(stem);
  std::ifstream in;
  if (!path.empty()) in.open(path, std::ios::binary);
  if (path.empty() || !in) {
    file_find_error(file_name.c_str());
    return false;
  }
  std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The sixth byte selects the format: '1' means byte-sized fields and strokes, anything else
  // 16-bit ones.
  const bool small_format = data.size() > 5 && data[5] == '1';
  const size_t header = small_format ? SMALL_FONT_HEADER_BYTES : LARGE_FONT_HEADER_BYTES;
  const size_t entry = small_format ? SMALL_FONT_ENTRY_BYTES : LARGE_FONT_ENTRY_BYTES;
  // A file too short for its glyph index is as unusable as one of another kind.
  if (data.size() < 8 || le::get_u32(data.data()) != FONT_MAGIC || data.size() < header + entry * FONT_INDEX_ENTRIES) {
    show_error_number(12);
    return false;
  }
  // The shared font is filled in only after every check on the file has passed.
  font = FONT_STATE();
  font.index = index;
  font.small_format = small_format;
  font.range = small_format ? SMALL_FONT_RANGE : LARGE_FONT_RANGE;
  font.cell_width = small_format ? data[6] : le::get_u16(&data[6]);
  font.cell_height = small_format ? data[7] : le::get_u16(&data[8]);
  for (int i = 0; i < FONT_INDEX_ENTRIES; ++i) {
    const uint8_t* e = &data[header + entry * static_cast<size_t>(i)];
    font.offsets[i] = le::get_u16(e);
    font.advances[i] = small_format ? e[2] : le::get_u16(e + 2);
  }
  // The move comes last because the index loop above still reads through pointers into data.
  font.data = std::move(data);
  return true;
}

// One glyph-point pair as a stroke: the extent grows, or a trace (a flash for equal ends) goes to the
// stroke target or its collector.
void emit_stroke(double x1, double y1, double x2, double y2, lRECT* extent) {
  // Both ends are rounded to job coordinates before anything else, so a measured extent matches
  // the strokes that would be drawn.
  const lPOINT a = place_glyph_point(x1, y1), b = place_glyph_point(x2, y2);
  if (extent) {
    extent->extend(a.x, a.y);
    extent->extend(b.x, b.y);
    return;
  }
  if (stroke_target.collector) {
    stroke_target.collector->push_back({a.x, a.y, b.x, b.y});
    return;
  }
  // The ends are compared after rounding, so a short stroke that shrinks to one point at a small
  // text size becomes a pad as well.
  const bool flash = a == b;
  find_or_create_bucket(stroke_target.level, flash ? EL_PAD : EL_TRACE, stroke_target.aperture);
  if (flash) add_pad_record(a.x, a.y);
  else add_trace_record(a.x, a.y, b.x, b.y);
}

// A value of 0 stands for a whole cell, which also covers glyphs whose stored advance is 0.
// Divided mode adds: with scale 2 and spacing 10 the extra is 5 units, so a cell of 20 advances 25
// units, or 50 in the job, which is 40 plus the spacing. Added mode multiplies: spacing 0.5 gives
// factor 1.5 and 30 units.
double advance(int axis, double value) {
  if (value == 0) value = axis == 0 ? font.cell_width : font.cell_height;
  const double extra = axis == 0 ? stroking.extra_x : stroking.extra_y;
  return stroking.mode == SPACING_MODE::DIVIDED ? value + extra : value * extra;
}

// Each column is a bit mask whose bit 0 is the lowest row. A set bit is sent as a stroke with
// equal ends, which emit_stroke turns into a pad.
bool stroke_dot_glyph(int character, lRECT* extent) {
  const std::span<const uint8_t> columns = dot_glyph(font.index, character);
  for (size_t col = 0; col < columns.size(); ++col)
    for (int row = 0; row < 7; ++row)
      if (columns[col] & (1u << row)) {
        const double x = static_cast<double>(col), y = row;
        emit_stroke(x, y, x, y, extent);
      }
  stroking.pen_x += advance(0, 0);
  return true;
}

bool stroke_file_glyph(int character, lRECT* extent) {
  // Characters above 127 have no glyph in a font file; they leave a blank one cell wide and do not
  // fail the text.
  if (character > 127) {
    stroking.pen_x += advance(0, 0);
    return true;
  }
  // The subtraction cannot go negative, because stroke_char handles everything below 32 itself.
  const int glyph = character - 32;
  const size_t start = font.offsets[glyph], end = font.offsets[glyph + 1];
  if (start > font.data.size()) return false;
  const size_t stroke_bytes = font.small_format ? SMALL_STROKE_BYTES : LARGE_STROKE_BYTES;
  // An end at or before the start means a glyph without strokes, such as a blank; it still
  // advances the pen.
  const size_t count = end > start ? (end - start) / stroke_bytes : 0;
  // The whole glyph is checked against the file data before its first stroke goes out, so a glyph
  // cut short by the end of the file draws nothing. The test on start above keeps this subtraction
  // from wrapping around.
  if (count * stroke_bytes > font.data.size() - start) return false;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = &font.data[start + i * stroke_bytes];
    double v[4];
    // Glyph coordinates are signed, so strokes may reach left of the pen or below the base line.
    for (int k = 0; k < 4; ++k)
      v[k] = font.small_format ? static_cast<int8_t>(s[k]) : static_cast<int16_t>(le::get_u16(s + 2 * k));
    emit_stroke(v[0], v[1], v[2], v[3], extent);
  }
  stroking.pen_x += advance(0, font.advances[glyph]);
  return true;
}

// Saves what stroking into a group changes: the element cursor, the target table, the current
// group and the usage context.
class STROKE_SCOPE {
 public:
  STROKE_SCOPE()
      : element_(current_element),
        target_(target_database),
        group_(override_sublayer),
        usage_(usage),
        stroke_target_(stroke_target) {}
  // Restoring in the destructor covers every way out of the stroking, including an exception.
  ~STROKE_SCOPE() {
    current_element = element_;
    target_database = target_;
    override_sublayer = group_;
    usage = usage_;
    stroke_target = stroke_target_;
  }
  // A copy would put the saved state back a second time, possibly over newer values.
  STROKE_SCOPE(const STROKE_SCOPE&) = delete;
  STROKE_SCOPE& operator=(const STROKE_SCOPE&) = delete;

 private:
  DBP element_;
  int8_t target_;
  BUCKET_HEAD* group_;
  COUNT_CONTEXT usage_;
  STROKE_TARGET stroke_target_;
};

// Stops at the first character that fails; strokes already sent stay where they went. The cast
// keeps bytes from 128 up positive.
bool stroke_text_chars(const std::string& text, lRECT* extent) {
  for (const char c : text)
    if (!stroke_char(static_cast<unsigned char>(c), extent)) return false;
  return true;
}

// Where a label line starts relative to its position, in glyph units, for label-origin codes 2..9
// and 11..19: the column of the code picks the left edge, the middle or the end of the line, its
// row none, half or all of the height; the codes above 10 add a quarter cell of offset.
dPOINT label_origin_shift(const std::string& line, int label_origin) {
  // Codes 11 to 19 share the grid of 1 to 9: 15 becomes 5, which is column 1 and row 1, the middle
  // of the line at half height.
  const int code = label_origin > 10 ? label_origin - 10 : label_origin;
  const STROKING_STATE saved = stroking;
  // The line is measured by stroking it into a throwaway extent and reading how far the pen moved.
  // The whole stroking state is then put back, as line feeds in the text move pen_y too.
  lRECT unused = lRECT::empty();
  stroke_text_chars(line, &unused);
  const double line_length = stroking.pen_x - saved.pen_x;
  stroking = saved;
  const int column = (code - 1) / 3, row = (code - 1) % 3;
  // pen_y goes down with each line feed, so the height grows with the lines above: a cell height
  // of 20 gives 10 on the first line and 30 once the pen stands at -20.
  const double height = font.cell_height / 2.0 - stroking.pen_y;
  dPOINT shift{0, 0};
  if (column == 1) shift.x -= line_length / 2;
  if (column == 2) shift.x -= line_length;
  if (row == 1) shift.y -= height / 2;
  if (row == 2) shift.y -= height;
  const double quarter_height = font.cell_height / 4.0;
  if (label_origin >= 11 && label_origin <= 13) shift.x -= font.cell_width / 4.0;
  if (label_origin >= 17 && label_origin <= 19) shift.x += font.cell_width / 4.0;
  if (label_origin == 11 || label_origin == 14 || label_origin == 17) shift.y -= quarter_height;
  if (label_origin == 13 || label_origin == 16 || label_origin == 19) shift.y += quarter_height;
  return shift;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Font table and loading

int find_font(std::string_view name) {
  // An empty name would otherwise match the first entry, since any entry starts with it.
  if (name.empty()) return -1;
  for (int i = 0; i < FONT_COUNT; ++i) {
    const std::string_view entry = font_table[i].name;
    // A name may be shortened and its case is ignored: "sym" finds Symbol. When several entries
    // fit, the first in table order wins. The length test also keeps the comparison inside the
    // entry.
    if (entry.size() >= name.size() && strncasecmp(entry.data(), name.data(), name.size()) == 0) return i;
  }
  return -1;
}

bool is_font_name(std::string_view name) { return find_font(name) >= 0; }

// An unknown name gives font 0 here; callers that must tell the difference use find_font or
// is_font_name.
int font_index(std::string_view name) {
  const int i = find_font(name);
  return i < 0 ? 0 : i;
}

bool load_font(int index) {
  if (index < 0 || index >= FONT_COUNT) return false;
  // The dot fonts come from built-in tables and have no file stem, so they must be handled before
  // read_font_file, which builds a file name from it.
  if (index == FONT_4X7 || index == FONT_5X7) {
    font = FONT_STATE();
    font.index = index;
    font.cell_width = dot_font_cell_width(index);
    font.cell_height = DOT_FONT_CELL_HEIGHT;
    font.range = DOT_FONT_RANGE;
    return true;
  }
  // The file font already in memory is kept, so stroking many texts in one font reads the disk
  // once.
  if (font.index == index && !font.data.empty()) return true;
  // Clearing first means a failed load leaves no font at all, and stroke_char then refuses to draw
  // instead of using the previous one.
  font = FONT_STATE();
  return read_font_file(index, font_table[index].stem);
}

std::string font_file_path(int index) {
  if (index < 0 || index >= FONT_COUNT || !font_table[index].stem) return {};
  return font_file_of(font_table[index].stem);
}

void set_font_folder(const std::string& folder) {
  font_folder = folder;
  // Without dropping the loaded font, load_font would keep returning the copy from the old folder
  // for the same index.
  font = FONT_STATE();
}

FONT_METRICS current_font_metrics() {
  return {font.cell_width, font.cell_height, font.range, font.small_format, font.index};
}

// ---------------------------------------------------------------------------------------------
// Stroking

void setup_stroking(uint32_t width, int32_t height, double angle, bool mirrored, double spacing_x, double spacing_y,
                    SPACING_MODE mode) {
  // The range comes from the loaded font, so the font must be loaded before this call; the
  // fallback to 1 just avoids a division by zero.
  const double range = font.range > 0 ? font.range : 1;
  stroking.scale_y = height / range;
  // Width 0 means the same scale as the height: height 700 over a range of 35 gives 20 job units
  // per glyph unit in both directions.
  stroking.scale_x = width != 0 ? width / range : stroking.scale_y;
  const double radians = angle * 0.017453292519943295;
  stroking.sine = std::sin(radians);
  stroking.cosine = std::cos(radians);
  // The pen starts afresh, but the origin is left alone; set_stroke_origin must be called for each
  // new text.
  stroking.pen_x = stroking.pen_y = 0;
  stroking.mirrored = mirrored;
  stroking.mode = mode;
  if (mode == SPACING_MODE::DIVIDED) {
    // A text of no size has every stroke at its origin; spacing cannot move it either.
    stroking.extra_x = stroking.scale_x != 0 ? spacing_x / stroking.scale_x : 0;
    stroking.extra_y = stroking.scale_y != 0 ? spacing_y / stroking.scale_y : 0;
  } else {
    // The spacing becomes a factor on the advance, so 0 leaves the font's own advance unchanged.
    stroking.extra_x = spacing_x + 1;
    stroking.extra_y = spacing_y + 1;
  }
}

void set_stroke_origin(double x, double y) {
  stroking.origin_x = x;
  stroking.origin_y = y;
}

dPOINT stroke_pen() { return {stroking.pen_x, stroking.pen_y}; }

// The order is pen, scale, mirror, rotation, origin. Mirroring before rotation flips the text
// along its own line. With scale 10, pen 20 and gx 5 on the base line, x is 250; mirrored and
// turned by 90 degrees the point lies 250 below the origin.
dPOINT exact_glyph_point(double gx, double gy) {
  double x = (gx + stroking.pen_x) * stroking.scale_x;
  const double y = (gy + stroking.pen_y) * stroking.scale_y;
  if (stroking.mirrored) x = -x;
  return {stroking.cosine * x - stroking.sine * y + stroking.origin_x,
          stroking.sine * x + stroking.cosine * y + stroking.origin_y};
}

lPOINT place_glyph_point(double gx, double gy) {
  const dPOINT p = exact_glyph_point(gx, gy);
  // Rounding, not truncation, keeps strokes on both sides of the origin even; by default exact
  // halves go to the even number, so 2.5 becomes 2.
  return {static_cast<int32_t>(std::nearbyint(p.x)), static_cast<int32_t>(std::nearbyint(p.y))};
}

bool stroke_char(int character, lRECT* extent) {
  if (character < 0) character += 256;  // a signed char of the text
  // Control characters draw nothing. A line feed lowers the pen without moving it back and a
  // carriage return moves it back without lowering it, so a new line needs both; the rest are
  // skipped without failing.
  if (character < 32) {
    if (character == '\n') stroking.pen_y -= advance(1, 0);
    if (character == '\r') stroking.pen_x = 0;
    return true;
  }
  if (font.index == FONT_4X7 || font.index == FONT_5X7) return stroke_dot_glyph(character, extent);
  // Empty data means no file font is loaded, either because none was asked for or because the load
  // failed.
  if (font.data.empty()) return false;
  return stroke_file_glyph(character, extent);
}

// ---------------------------------------------------------------------------------------------
// Text descriptions and blocks

bool TEXT_SPEC::load_font() const {
  // Unlike font_index, an unknown name fails here and does not fall back to font 0.
  const int index = find_font(font);
  return index >= 0 && ::load_font(index);
}

void TEXT_SPEC::set_font_name(const std::string& name) {
  const int index = find_font(name);
  // An abbreviation is stored as the full table name; an unknown name is kept as given and makes a
  // later load_font fail.
  font = index >= 0 ? font_table[index].name : name;
}

bool TEXT_SPEC::is_dot_font() const {
  const int index = find_font(font);
  return index == FONT_4X7 || index == FONT_5X7;
}

// Reads the range and cell size of the current font, so load_font must have succeeded for this
// description first.
void TEXT_SPEC::setup() const {
  setup_stroking(width, height, angle, mirrored != 0, spacing_x, spacing_y, SPACING_MODE::DIVIDED);
  set_stroke_origin(origin_x, origin_y);
}

// The step from one text line to the next in job coordinates, found by lowering the pen one line
// and placing glyph point (0, 0), so rotation, mirroring and line spacing are included. It uses
// the current font and leaves the shared pen moved.
lPOINT TEXT_SPEC::line_vector() const {
  setup();
  stroking.pen_y -= advance(1, 0);
  const lPOINT p = place_glyph_point(0, 0);
  return {p.x - origin_x, p.y - origin_y};
}

// The box stays empty, with its minimum above its maximum, when the font cannot be loaded or the
// text draws nothing; callers must test is_ordered().
void text_extent(lRECT& out, const TEXT_SPEC& spec) {
  out = lRECT::empty();
  if (!spec.load_font()) return;
  spec.setup();
  stroke_text_chars(spec.text, &out);
}

// Adds strokes without clearing those already there, so a block that has some must give them up
// first, as restroke_text does. The font is loaded before any global is changed.
bool TEXT_BLOCK::stroke() {
  if (!spec.load_font()) return false;
  STROKE_SCOPE scope;
  EL_BUCKET* bucket = owner;
  stroke_target.level = SUBLAYER_ID::from_bucket(bucket);
  stroke_target.aperture = bucket ? bucket->aperture : NO_APERTURE;
  target_database = static_cast<int8_t>(stroke_target.level.database);
  // Makes this block the list that new buckets go to, so the strokes land inside the group and not
  // directly in its layer.
  override_sublayer = this;
  spec.setup();
  stroke_text_chars(spec.text, nullptr);
  if (bucket) bucket->recompute_bbox();
  return true;
}

bool restroke_text(TEXT_BLOCK* block) {
  // The old strokes are set aside until the new ones exist, so a font that cannot be loaded leaves
  // the text looking as before.
  EL_BUCKET* old_strokes = block->first;
  block->first = nullptr;
  if (!block->stroke()) {
    free_bucket_list(block);
    block->first = old_strokes;
    return false;
  }
  while (EL_BUCKET* b = old_strokes) {
    old_strokes = b->next;
    // The usage is updated while the bucket still holds its elements, so this must come before
    // free_contents.
    update_bucket_usage(b, true);
    b->free_contents();
    delete b;
  }
  if (block->owner) block->owner->recompute_bbox();
  return true;
}

// Takes over the description and properties but not the strokes. The copy is made before the old
// list is freed, so assigning a block to itself works.
void TEXT_BLOCK::assign(const TEXT_BLOCK& other) {
  spec = other.spec;
  CUST_PROP* copy = copy_property_list(other.props);
  free_property_list(props);
  props = copy;
}

void TEXT_BLOCK::discard_strokes() {
  while (EL_BUCKET* b = first) {
    // The undo hook comes first, while the bucket is still linked and whole.
    model_hooks::undo_bucket_removed(b);
    update_bucket_usage(b, true);
    first = b->next;
    b->free_contents();
    delete b;
  }
}

// Updates only the description, not the strokes. Mode 0 rotates, other modes mirror. Mirroring
// flips the flag and negates the angle, and mode 2 adds half a turn for the other axis: 30 degrees
// becomes 330 in mode 1 and 150 in mode 2.
void TEXT_BLOCK::transform(int mode) {
  lPOINT origin{spec.origin_x, spec.origin_y};
  origin.transform();
  spec.origin_x = origin.x;
  spec.origin_y = origin.y;
  if (mode == 0) {
    spec.angle += rotation_state().degrees;
  } else {
    spec.mirrored = spec.mirrored ? 0 : 1;
    spec.angle = -spec.angle;
    if (mode == 2) spec.angle += 180;
  }
  spec.angle = std::fmod(spec.angle, 360.0);
  // fmod keeps the sign of its argument, so negative angles are lifted to keep the result from 0
  // up to 360.
  if (spec.angle < 0) spec.angle += 360;
}

// ---------------------------------------------------------------------------------------------
// Labels

bool stroke_label(LABEL_STATE& label) {
  // Writing the test as a negated comparison also turns away a height that is not a number.
  if (!load_font(label.font) || !(label.height > 0)) return false;
  setup_stroking(static_cast<uint32_t>(std::max(0.0, label.width)), static_cast<int32_t>(label.height), label.angle,
                 false, 0, 0, SPACING_MODE::ADDED);
  const dPOINT start = label.position;
  set_stroke_origin(start.x, start.y);
  // The text is split at carriage returns so that each line is measured and shifted by its own
  // length; centred lines of different lengths share one middle.
  size_t begin = 0;
  for (;;) {
    size_t end = label.text.find('\r', begin);
    if (end == std::string::npos) end = label.text.size();
    const std::string line = label.text.substr(begin, end - begin);
    // Only pen_x goes back: a line feed at the start of the next piece has to add to the depth
    // already reached.
    stroking.pen_x = 0;
    if (label.label_origin > 1) {
      const dPOINT shift = label_origin_shift(line, label.label_origin);
      // The shift is in glyph units, so it is scaled and rotated like the text. It is added to the
      // original start each time, so shifts do not build up from line to line.
      const double ox = shift.x * stroking.scale_x, oy = shift.y * stroking.scale_y;
      set_stroke_origin(start.x + stroking.cosine * ox - stroking.sine * oy,
                        start.y + stroking.sine * ox + stroking.cosine * oy);
    }
    if (!stroke_text_chars(line, nullptr)) return false;
    if (end == label.text.size()) break;
    begin = end + 1;
  }
  // Leaves the position where the pen stopped, so a following label can carry on from there; a
  // failure above leaves it unchanged.
  label.position = exact_glyph_point(0, 0);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Text groups and insertion

TEXT_BLOCK* make_text_group(BUCKET_HEAD* level, uint32_t aperture) {
  auto block = std::make_unique<TEXT_BLOCK>();
  EL_BUCKET* bucket = push_new_bucket(level, EL_GROUP, aperture);
  bucket->block = block.get();
  block->owner = bucket;
  // From here the block belongs to its bucket; until then the smart pointer frees it if creating
  // the bucket throws.
  return block.release();
}

void dissolve_text_group(TEXT_BLOCK* block) {
  EL_BUCKET* group = block->owner;
  EL_BUCKET* strokes = block->first;
  // The strokes are detached first, so that freeing the group does not free them too.
  block->first = nullptr;
  BUCKET_HEAD* head = group->owner;
  EL_BUCKET** link = &head->first;
  while (*link && *link != group) link = &(*link)->next;
  EL_BUCKET* after = group->next;
  if (strokes) {
    *link = strokes;
    EL_BUCKET* last = strokes;
    for (EL_BUCKET* s = strokes; s; s = s->next) {
      // The strokes move up one level in the group's old place, so their owner changes from the
      // text block to the list that held the group.
      s->owner = head;
      last = s;
    }
    last->next = after;
  } else {
    *link = after;
  }
  // The group no longer belongs to the chain, so its link is cut before it is freed.
  group->next = nullptr;
  group->free_contents();
  delete group;
  ++structure_generation;
}

bool insert_text(int32_t x, int32_t y, const std::string& text, int32_t spacing_x, int32_t spacing_y, bool mirrored,
                 bool grouped) {
  if (text.empty()) return false;
  TEXT_SPEC spec;
  spec.text = text;
  spec.origin_x = x, spec.origin_y = y;
  spec.spacing_x = spacing_x, spec.spacing_y = spacing_y;
  spec.mirrored = mirrored ? 1 : 0;
  spec.font = font_table[current_text_font()].name;
  spec.height = default_text_height();
  spec.angle = text_defaults.angle;
  if (!spec.load_font()) return false;
  const uint32_t aperture = dcode_index(text_defaults.text_dcode);
  if (aperture == NO_APERTURE) {
    // A D code the job does not define (the dialog takes any valid number): said, not silently skipped.
    show_error_number(50, text_defaults.text_dcode);
    return false;
  }
  lRECT box;
  text_extent(box, spec);
  // A text of blanks draws nothing and has no box; its insertion point stands in, so the sublayer
  // choice below has a valid position.
  if (!box.is_ordered()) box.extend(x, y);
  LAYER_SET layers;
  model_hooks::insertion_layers(layers);
  int inserted = 0;
  for (int layer = layers.first; layers.next(layer);) {
    // A set with a negative first also yields layer 0, which takes no text.
    if (layer < 1) continue;
    // A trace across the diagonal of the text box stands for the whole text when the sublayer is
    // chosen.
    EL_HANDLE probe(EL_TRACE);
    probe.aperture = aperture;
    probe.database = 2;
    probe.layer = layer;
    probe.x1 = box.xmin, probe.y1 = box.ymin, probe.x2 = box.xmax, probe.y2 = box.ymax;
    probe.choose_sublayer(model_hooks::insert_polarity());
    BUCKET_HEAD* level = target_sublayer(2, layer, probe.ordinal);
    if (layer > element_dbs[2].highest) element_dbs[2].highest = layer;
    TEXT_BLOCK* block = make_text_group(level, aperture);
    block->spec = spec;
    if (!block->stroke()) {
      EL_BUCKET* group = block->owner;
      // The group without strokes is unlinked and its usage updated before it is freed, so this
      // layer keeps no empty group.
      unlink_bucket(group);
      update_bucket_usage(group, true);
      group->free_contents();
      delete group;
      return false;
    }
    // Dissolving must wait until the strokes exist, since it moves them into the layer.
    if (!grouped) dissolve_text_group(block);
    ++inserted;
  }
  if (inserted == 0) {
    show_error_number(53);
    return false;
  }
  return true;
}

bool insert_text_at(int32_t x, int32_t y, const std::string& text, bool commit, bool grouped) {
  const bool ok = insert_text(x, y, text, default_char_spacing(), default_line_spacing(),
                              (text_defaults.option_bits & TEXT_OPT_MIRRORED) != 0, grouped);
  // The undo group brackets the commit, which runs even when the insertion failed, so groups
  // finished on earlier layers are still recorded.
  undo_group(true);
  model_hooks::commit_pending_with_undo(false, false);
  undo_group(false);
  if (commit) model_hooks::job_changed(false, true);
  return ok;
}

bool text_stroke_dcode(uint32_t& aperture_index, int32_t height, int32_t hint) {
  // The stroke width is a fourteenth of the height, rounded to a multiple of 10: height 1000 gives
  // 71.4 and so 70. Heights too small for that round to 0 and are raised to 1.
  int32_t diameter = static_cast<int32_t>(std::nearbyint(height / 14.0 / 10.0)) * 10;
  if (diameter < 1) diameter = 1;
  const APERTURE_SHAPE round(SHAPE_ROUND, diameter);
  // An aperture that is already close enough is kept. The index and D code tests come first, so
  // the shape is read only for a defined entry; otherwise aperture_index is passed on to be set by
  // the search.
  if (aperture_index < APERTURE_COUNT && apertures[aperture_index].dcode != 0 &&
      shapes_equal(apertures[aperture_index].shape, round, 0.2))
    return true;
  return find_dcode_for_shape(&aperture_index, round, 4, hint, false);
}

// ---------------------------------------------------------------------------------------------
// Settings

int32_t default_text_height() { return settings_block.word(SB_TEXT_HEIGHT); }
void set_default_text_height(int32_t height) { settings_block.word(SB_TEXT_HEIGHT) = height; }
int current_text_font() {
  const int f = settings_block.word(SB_TEXT_FONT);
  // A stored number outside the table reads as font 0, so the result can index font_table
  // directly; the setter below stores its value unchecked.
  return f >= 0 && f < FONT_COUNT ? f : 0;
}
void set_current_text_font(int f) { settings_block.word(SB_TEXT_FONT) = f; }
int32_t default_char_spacing() { return settings_block.word(SB_TEXT_CHAR_SPACING); }
int32_t default_line_spacing() { return settings_block.word(SB_TEXT_LINE_SPACING); }
void set_default_spacings(int32_t char_spacing, int32_t line_spacing) {
  settings_block.word(SB_TEXT_CHAR_SPACING) = char_spacing;
  settings_block.word(SB_TEXT_LINE_SPACING) = line_spacing;
}
