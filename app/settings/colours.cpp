/*
 * Carries colour sets between the built-in tables, the saved defaults in the settings block, the
 * job's current state and a text file. A COLOR_SET is filled by its constructor or by read_file
 * and then passed on by apply or write_file. The file reader parses line by line over a copy of
 * the current set and leaves its verdict in layer index 0, which a caller must check before
 * applying the set. The hooks let the job model reset itself from the saved defaults.
 */
#include "app/settings/colours.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/settings_block.h"
#include "utility/files.h"
#include "utility/numbered_messages.h"
#include "utility/replace_file.h"
#include "utility/str_printf.h"

// Red is the low byte, so entry 1, 0x8F0000, is a blue.
const COLORREF builtin_colours[COLOUR_COUNT] = {0x000000, 0x8F0000, 0x007F00, 0x7F7F00, 0x00007F, 0x7F007F,
                                                0x007F7F, 0x4F4F4F, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                0x0000FF, 0xFF00FF, 0x00FFFF, 0x8080FF, 0x303030};
// Layer 1 takes 10, layer 7 takes 8, and layer 8 wraps round to entry 0, which is 14.
const uint8_t builtin_layer_cycle[8] = {14, 10, 12, 9, 2, 4, 1, 8};

namespace {

// is_header repeats this text in its scan format; change both together.
constexpr const char* COLOURS_HEADER = "Quenterra default colors V%d";
constexpr int COLOURS_FILE_VERSION = 1;
constexpr int COLOURS_LINE_MAX = 100;
// Indices a file may give a layer; 16 is the table's extra colour, never a layer's.
constexpr int LAYER_INDEX_LIMIT = 16;

// unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches fclose.
struct FILE_CLOSER {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Colours 0..15 lie 4 apart, so colour 15 is at SB_SAVED_COLOURS + 60; colour 16 has a place of
// its own and does not follow at + 64.
uint16_t saved_colour_offset(int i) {
  return static_cast<uint16_t>(i < 16 ? SB_SAVED_COLOURS + 4 * i : SB_SAVED_COLOUR_16);
}

void read_saved_colours(COLORREF out[COLOUR_COUNT]) {
  for (int i = 0; i < COLOUR_COUNT; ++i) out[i] = static_cast<COLORREF>(settings_block.word(saved_colour_offset(i)));
}

void write_saved_colours(const COLORREF in[COLOUR_COUNT]) {
  for (int i = 0; i < COLOUR_COUNT; ++i) settings_block.word(saved_colour_offset(i)) = static_cast<int32_t>(in[i]);
}

bool current_table_differs(const COLORREF colors[COLOUR_COUNT]) {
  for (int i = 0; i < COLOUR_COUNT; ++i)
    if (job_display.colours[i] != colors[i]) return true;
  return false;
}

// A whole-field parse of a number in the base; false on anything else, overflow included.
bool parse_number(std::string_view text, int base, long& out) {
  // from_chars skips no blanks and takes no "0x", but it does accept a minus sign, so callers
  // check the range themselves.
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
  return ec == std::errc() && ptr == end;
}

// Splits at blanks, after cutting the first field at its ':'.
bool split_colour_line(const std::string& line, std::string_view fields[], int wanted) {
  // The fields are views into the line, which must outlive them.
  std::string_view rest(line);
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  fields[0] = rest.substr(0, colon);
  rest.remove_prefix(colon + 1);
  int n = 1;
  while (!rest.empty()) {
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    // The last field has no blank after it; min turns npos into the length of the rest.
    const size_t stop = std::min(rest.find_first_of(" \t"), rest.size());
    // Tested before the store, so a surplus field cannot write past the caller's array.
    if (n == wanted) return false;
    fields[n++] = rest.substr(0, stop);
    rest.remove_prefix(stop);
  }
  return n == wanted;
}

// "NN: 0xRR  0xGG  0xBB" with the expected index; the components one byte each.
bool parse_colour_line(const std::string& line, int expected, COLORREF& out) {
  std::string_view f[4];
  long index = 0;
  if (!split_colour_line(line, f, 4) || !parse_number(f[0], 10, index) || index != expected) return false;
  COLORREF colour = 0;
  for (int c = 0; c < 3; ++c) {
    long component = 0;
    // At least one digit must follow the prefix, which is cut off before parsing. "0x-5" parses as
    // -5 and falls to the range test.
    if (f[c + 1].size() < 3 || f[c + 1][0] != '0' || (f[c + 1][1] != 'x' && f[c + 1][1] != 'X') ||
        !parse_number(f[c + 1].substr(2), 16, component) || component < 0 || component > 0xFF)
      return false;
    // The first component lands in the low byte: "0x00  0x7F  0x00" gives 0x007F00.
    colour |= static_cast<COLORREF>(component) << (8 * c);
  }
  out = colour;
  return true;
}

// "L: I" with the expected layer and an index below 16.
bool parse_layer_line(const std::string& line, int expected, uint8_t& out) {
  std::string_view f[2];
  long layer = 0, index = 0;
  if (!split_colour_line(line, f, 2) || !parse_number(f[0], 10, layer) || !parse_number(f[1], 10, index)) return false;
  if (layer != expected || index < 0 || index >= LAYER_INDEX_LIMIT) return false;
  out = static_cast<uint8_t>(index);
  return true;
}

bool is_header(const std::string& line) {
  int version = 0;
  char rest = 0;
  // A count of 1 means a number was read and nothing followed it; one more character, even a line
  // end, would make it 2.
  return std::sscanf(line.c_str(), "Quenterra default colors V%d%c", &version, &rest) == 1;
}

// The next line that is not blank; empty at the end of the file.
std::string next_line(FILE* file) {
  std::string line;
  fgets_nonblank(line, file, COLOURS_LINE_MAX);
  if (line.find_first_not_of(" \t\r\n") == std::string::npos) line.clear();
  return line;
}

// False when the file is malformed; the set holds what was read so far.
bool read_colour_lines(FILE* file, COLOR_SET& set) {
  if (!is_header(next_line(file))) return true;
  for (int i = 0; i < COLOUR_COUNT; ++i) {
    const std::string line = next_line(file);
    // A file may end early: the entries it does not reach keep the current set's values, which
    // read_file put there first.
    if (line.empty()) return true;
    if (!parse_colour_line(line, i, set.colors[i])) return false;
  }
  for (int layer = 1; layer < COLOUR_LAYER_ENTRIES; ++layer) {
    const std::string line = next_line(file);
    if (line.empty()) return true;
    if (!parse_layer_line(line, layer, set.layer_index[layer])) return false;
  }
  return true;
}

// The job model keeps layer colours in 1..15, as LAYER_ATTR::set_colour does.
int colour_of_saved_default(int layer) {
  // A saved index outside 1..15, such as 0, becomes 1.
  const int index = saved_layer_colour(layer);
  return index >= 1 && index <= 15 ? index : 1;
}
void display_colours_to_saved() { read_saved_colours(job_display.colours); }

}  // namespace

COLOR_SET::COLOR_SET(int source) {
  switch (source) {
    case COLORS_BUILTIN:
    case COLORS_BUILTIN_TABLE:
      // The table sources leave the layer indices 0, so such a set belongs with a table target;
      // APPLY_SAVED would store 0 for the layers.
      std::copy(std::begin(builtin_colours), std::end(builtin_colours), colors);
      if (source == COLORS_BUILTIN)
        for (int l = 1; l < COLOUR_LAYER_ENTRIES; ++l) layer_index[l] = builtin_layer_cycle[l % 8];
      break;
    case COLORS_SAVED:
    case COLORS_SAVED_TABLE:
      read_saved_colours(colors);
      if (source == COLORS_SAVED)
        for (int l = 0; l < COLOUR_LAYER_ENTRIES; ++l)
          layer_index[l] = static_cast<uint8_t>(settings_block.word(static_cast<uint16_t>(SB_LAYER_COLOUR_INDEX + l)));
      break;
    case COLORS_CURRENT:
    case COLORS_CURRENT_TABLE:
      std::copy(std::begin(job_display.colours), std::end(job_display.colours), colors);
      if (source == COLORS_CURRENT)
        for (int l = 0; l < COLOUR_LAYER_ENTRIES; ++l) layer_index[l] = static_cast<uint8_t>(layer_attrs[l].colour);
      break;
    default: break;
  }
  // The saved and current loops also copy layer 0's index. Clearing it makes is_read true and
  // keeps layer 0 out of comparisons between sets.
  layer_index[0] = COLOR_SET_READ;
}

bool COLOR_SET::apply(int target) const {
  switch (target) {
    case APPLY_SAVED:
      write_saved_colours(colors);
      for (int l = 0; l < COLOUR_LAYER_ENTRIES; ++l)
        settings_block.word(static_cast<uint16_t>(SB_LAYER_COLOUR_INDEX + l)) = layer_index[l];
      return false;
    case APPLY_SAVED_TABLE: write_saved_colours(colors); return false;
    case APPLY_CURRENT:
    case APPLY_CURRENT_TABLE: {
      bool changed = false;
      // Entry 0 carries the set's status, not a layer's colour.
      if (target == APPLY_CURRENT) {
        for (int l = COLOUR_LAYER_ENTRIES - 1; l >= 1; --l) {
          const int8_t before = layer_attrs[l].colour;
          // The index is compared as stored, after set_colour has had its say, so a request that
          // ends in the same colour is no change.
          layer_attrs[l].set_colour(layer_index[l]);
          changed |= layer_attrs[l].colour != before;
        }
      }
      // An equal table is not counted as a change, so applying the same set twice returns false
      // the second time.
      if (current_table_differs(colors)) {
        std::copy(std::begin(colors), std::end(colors), job_display.colours);
        changed = true;
      }
      return changed;
    }
    default: return false;
  }
}

COLOR_SET COLOR_SET::read_file(const char* path) {
  COLOR_SET set(COLORS_CURRENT);
  std::unique_ptr<FILE, FILE_CLOSER> file(std::fopen(path, "r"));
  bool ok = file != nullptr;
  // An empty line is taken for the end of the file, so ferror is asked as well to catch a read
  // that broke off.
  if (!ok) file_read_error(path);
  else ok = read_colour_lines(file.get(), set) && !std::ferror(file.get());
  if (!ok) {
    show_error_number(187, path);
    // The set may be half filled from the file by now; this mark is what keeps callers from
    // applying it.
    set.layer_index[0] = COLOR_SET_FAILED;
    return set;
  }
  set.layer_index[0] = COLOR_SET_READ;
  return set;
}

bool COLOR_SET::write_file(const char* path) const {
  std::string text = str_printf(COLOURS_HEADER, COLOURS_FILE_VERSION) + "\r\n";
  for (int i = 0; i < COLOUR_COUNT; ++i)
    text += str_printf("%02d: 0x%02X  0x%02X  0x%02X\r\n", i, colors[i] & 0xFF, colors[i] >> 8 & 0xFF,
                       colors[i] >> 16 & 0xFF);
  for (int l = 1; l < COLOUR_LAYER_ENTRIES; ++l) text += str_printf("%d: %d\r\n", l, layer_index[l]);
  REPLACING_FILE file;
  // The commit is reached only after the whole text is written; a failure before it leaves the old
  // file in place.
  return file.open(path) && file.write(text.data(), text.size()) && file.commit();
}

int saved_layer_colour(int layer) {
  if (layer < 0 || layer >= COLOUR_LAYER_ENTRIES) return 1;
  return settings_block.word(static_cast<uint16_t>(SB_LAYER_COLOUR_INDEX + layer));
}

// Both hooks read the settings block when called, so later changes to the saved defaults count
// without installing again.
void install_colour_hooks() {
  model_hooks::default_layer_colour = colour_of_saved_default;
  model_hooks::reset_display_colours = display_colours_to_saved;
}
