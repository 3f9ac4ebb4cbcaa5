/*
 * Keeps the blankout rectangles of job_display.blankouts, a cached merged outline of them, and
 * their exchange as mask text. The functions here that add, remove or transform areas also drop
 * the outline, and the next build_blankout_outline call makes it again from the current list.
 * Drawing takes its polygons from that outline and XORs them into the render target. Reading a
 * mask file passes the text line by line through parse_mask_file into add_blankout_area, so its
 * areas join those already present.
 */
#include "view/blankouts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/polygon_group.h"
#include "geometry/transform.h"
#include "model/job_file.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/replace_file.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "utility/tokenizer.h"
#include "view/blit.h"
#include "view/point_navigation.h"
#include "view/render_target.h"

namespace {

// Null means not built yet or dropped. References and group pointers taken from it die with the
// next drop.
std::unique_ptr<POLYGROUP_LIST> blankout_outline;

// The diagonal-cross hatch: both diagonals of each 8 x 8 cell.
constexpr uint8_t DIAGONAL_CROSS[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};

constexpr int MASK_LINE_LIMIT = 120;
constexpr int64_t MASK_FILE_SIZE_LIMIT = 64 << 20;
constexpr const char* MASK_HEADER = "Quenterra mask file V%d";
// The order matters: parse_mask_file takes index 1 as centimetres.
constexpr const char* const MASK_UNIT_KEYWORDS[] = {"inch", "cm", nullptr};

// One coordinate in inches or centimetres: six decimals, trailing zeros and a trailing point dropped.
std::string mask_number(int32_t value) {
  // 2540000 prints as "2.540000" and is cut to "2.54"; 3000000 goes through "3." to "3".
  std::string text = str_printf("%.*f", 6, value / 1000000.0);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

// The lines of the mask file one at a time: up to a line feed or MASK_LINE_LIMIT characters (the rest
// of a longer line comes as the next line), trimmed, blank ones skipped; empty at the end.
class MASK_LINE_READER {
 public:
  explicit MASK_LINE_READER(const std::string& text) : text_(text) {}
  bool next(std::string& line) {
    while (at_ < text_.size()) {
      // The nearest of line feed, end of text and length limit ends the piece, so a line of 300
      // characters comes as 120, 120 and 60. Without a line feed, find gives npos, which the other
      // two always undercut.
      const size_t end = std::min({text_.find('\n', at_), text_.size(), at_ + MASK_LINE_LIMIT});
      line.assign(text_, at_, end - at_);
      // The line feed is stepped over only when the piece stopped on it; after a cut by length the
      // rest starts right at end.
      at_ = end < text_.size() && text_[end] == '\n' ? end + 1 : end;
      trim(line);
      if (!line.empty()) return true;
    }
    line.clear();
    return false;
  }

 private:
  static void trim(std::string& s) {
    // Carriage return counts as blank, which lets CR LF files through although lines are split at
    // the line feed alone.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    s = s.substr(b, e - b);
  }
  // Only a reference is held, so the text must outlive the reader.
  const std::string& text_;
  size_t at_ = 0;
};

// A coordinate of the file in database units; false beyond the coordinate range (or not a number).
bool mask_coordinate(const std::string& word, double factor, int32_t& out) {
  // Rounds to the nearest unit, since a product a hair below a whole number would otherwise lose a
  // unit in the cast.
  const double v = std::nearbyint(c_atof(word.c_str()) * factor);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. The test
  // has to precede the cast, because converting an out-of-range double to an integer is undefined.
  if (!(v >= -COORD_LIMIT && v <= COORD_LIMIT)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// The words are xmin, ymin, xmax and ymax, in that order. Further words on the line are ignored,
// while fewer than four or a minimum above its maximum refuse the line.
bool parse_mask_area(const std::string& line, double factor, lRECT& out) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    const size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  if (words.size() < 4) return false;
  int32_t v[4];
  for (int i = 0; i < 4; ++i)
    if (!mask_coordinate(words[i], factor, v[i])) return false;
  out = lRECT{v[0], v[1], v[2], v[3]};
  // Equal edges pass here; parse_mask_file decides what to do with an area without extent.
  return out.xmin <= out.xmax && out.ymin <= out.ymax;
}

// Restores the render target's brush on leaving the scope.
class BRUSH_GUARD {
 public:
  // Takes its copy on construction, so it must be created before the first change to the brush.
  BRUSH_GUARD()
      : colour_(render_target.brush_colour), patterned_(render_target.brush_patterned), xor_(render_target.brush_xor) {
    std::copy(render_target.brush_pattern, render_target.brush_pattern + 8, pattern_);
  }
  ~BRUSH_GUARD() {
    render_target.brush_colour = colour_;
    render_target.brush_patterned = patterned_;
    render_target.brush_xor = xor_;
    std::copy(pattern_, pattern_ + 8, render_target.brush_pattern);
  }
  BRUSH_GUARD(const BRUSH_GUARD&) = delete;
  BRUSH_GUARD& operator=(const BRUSH_GUARD&) = delete;

 private:
  COLORREF colour_;
  bool patterned_, xor_;
  uint8_t pattern_[8];
};

// Copies job_display.blankouts_shown into the navigation state's flag bit, leaving the other bits
// alone. set_blankouts_shown calls it so that the two agree.
void sync_navigation_flag() {
  if (job_display.blankouts_shown) nav_state.flags |= NAV_BLANKOUTS_SHOWN;
  else nav_state.flags &= static_cast<uint8_t>(~NAV_BLANKOUTS_SHOWN);
}

bool outline_at_start() { return !blankout_outline; }
void reset_outline() { blankout_outline.reset(); }
// The constant exists for its initialiser, which makes the registration during static
// initialisation.
const bool registered = register_process_state("view: blankout outline", outline_at_start, reset_outline);

}  // namespace

bool blankouts_active() { return job_display.blankouts_shown && !job_display.blankouts.empty(); }

void set_blankouts_shown(bool on) {
  job_display.blankouts_shown = on;
  sync_navigation_flag();
}

void blankouts_bbox(lRECT& out) {
  out = lRECT::empty();
  for (const lRECT& area : job_display.blankouts) out.add_in_place(area);
}

const POLYGROUP_LIST& build_blankout_outline() {
  if (blankout_outline) return *blankout_outline;
  auto outline = std::make_unique<POLYGROUP_LIST>();
  // Walking backwards while pushing to the front leaves the groups in the order of the areas.
  for (auto area = job_display.blankouts.rbegin(); area != job_display.blankouts.rend(); ++area) {
    auto group = std::make_unique<lPOLYGROUP>();
    polygon_group_from_shape(*group, *area);
    // The list takes over the released group.
    outline->push_front(group.release());
  }
  // The merge works on the local list and the cache is set only afterwards, so an exception on the
  // way leaves no half-built outline behind.
  outline->merge_in_session();
  blankout_outline = std::move(outline);
  return *blankout_outline;
}

void drop_blankout_outline() { blankout_outline.reset(); }

void add_blankout_area(const lRECT& area) {
  // Works on an ordered copy, so callers may pass the two corners in any order.
  lRECT ordered = area;
  ordered.normalize();
  drop_blankout_outline();
  job_display.blankouts.push_back(ordered);
}

// The result tells whether areas remain, not whether one was removed: with areas present but none
// in the window it beeps and still returns true.
bool delete_nearest_blankout(const lPOINT& point, const lRECT& visible_window) {
  auto& areas = job_display.blankouts;
  auto nearest = areas.end();
  int64_t best = INT64_MAX;
  for (auto area = areas.begin(); area != areas.end(); ++area) {
    if (area->disjoint(visible_window)) continue;
    const int64_t d = area->distance_to_point(point.x, point.y);
    // The strict comparison keeps the earlier area on a tie, for example when the point lies
    // inside two overlapping ones.
    if (d < best) {
      best = d;
      nearest = area;
    }
  }
  if (nearest == areas.end()) {
    beep_warning();
    return !areas.empty();
  }
  drop_blankout_outline();
  areas.erase(nearest);
  return !areas.empty();
}

void remove_all_blankouts() {
  job_display.blankouts.clear();
  drop_blankout_outline();
}

// Builds a new list and swaps it in at the end, so dropped areas need no erasing during the loop.
void transform_blankouts() {
  std::vector<lRECT> moved;
  moved.reserve(job_display.blankouts.size());
  for (const lRECT& area : job_display.blankouts) {
    lPOINT a{area.xmin, area.ymin}, b{area.xmax, area.ymax};
    a.transform();
    b.transform();
    // A corner pushed past the coordinate range has no position left to keep.
    if (a.x == NO_POINT || b.x == NO_POINT) continue;
    lRECT kept{a.x, a.y, b.x, b.y};
    // A mirroring transform swaps the edges: x from 1 to 5 becomes -1 to -5, and is ordered back
    // to -5 to -1.
    kept.normalize();
    moved.push_back(kept);
  }
  job_display.blankouts = std::move(moved);
  drop_blankout_outline();
}

void draw_blankouts() {
  if (job_display.blankouts.empty() || !render_target.image) return;
  const POLYGROUP_LIST& outline = build_blankout_outline();
  std::vector<const lPOLYGROUP*> groups;
  // The pointers are borrowed from the cached outline, which must not be dropped before the fill
  // is done.
  for (const lPOLYGROUP* g = outline.first; g; g = g->next) groups.push_back(g);
  const BRUSH_GUARD brush;
  // XOR with white flips all 24 colour bits, so the hatch shows on any background and a second
  // drawing restores the pixels.
  render_target.brush_colour = 0xFFFFFF;
  render_target.brush_patterned = true;
  render_target.brush_xor = true;
  std::copy(DIAGONAL_CROSS, DIAGONAL_CROSS + 8, render_target.brush_pattern);
  fill_polygons_gdi(groups);
}

std::string mask_file_text() {
  std::string text = str_printf("Quenterra mask file V%d\r\n", 1);
  text += str_printf("Units=%s\r\n", job_metric ? "cm" : "inch");
  // parse_mask_file reads exactly this many area lines, so the count must match the rows that
  // follow.
  text += str_printf("Number of masks=%d\r\n", static_cast<int>(job_display.blankouts.size()));
  for (const lRECT& area : job_display.blankouts) {
    text += mask_number(area.xmin) + ' ' + mask_number(area.ymin) + ' ' + mask_number(area.xmax) + ' ' +
            mask_number(area.ymax) + "\r\n";
  }
  return text;
}

bool write_mask_file(const char* path) {
  const std::string text = mask_file_text();
  REPLACING_FILE file;
  // The short-circuit order lets commit run only after the whole text has been written.
  if (!file.open(path) || !file.write(text.data(), text.size()) || !file.commit()) {
    show_error_number(25, "write", path);
    return false;
  }
  return true;
}

bool parse_mask_file(const std::string& text) {
  MASK_LINE_READER reader(text);
  std::string line;
  int version = 0;
  // The version must be present as an integer, but its value is not compared.
  if (!reader.next(line) || std::sscanf(line.c_str(), MASK_HEADER, &version) != 1) return false;
  uint8_t unit = 0;
  if (!reader.next(line) || !parse_keyword_field(line, MASK_UNIT_KEYWORDS, &unit)) return false;
  const bool file_metric = unit == 1;
  // Converts between file and job units. An inch file in a metric job gets 2.54, so "1" becomes
  // 2540000 units; a centimetre file in an inch job turns "2.54" into 1000000.
  const double unit_factor = file_metric == job_metric ? 1.0 : (job_metric ? 2.54 : 0.39370078740157477);
  const double factor = 1000000.0 * unit_factor;
  int count = 0;
  if (!reader.next(line) || !parse_int_field(line, &count, 0, INT32_MAX)) return false;
  // A count larger than the number of lines fails at the first missing one; nothing is reserved
  // from the count beforehand.
  for (int i = 0; i < count; ++i) {
    lRECT area;
    if (!reader.next(line) || !parse_mask_area(line, factor, area)) return false;
    // A single point is skipped but still uses up one of the counted lines. An area flat in one
    // direction only is kept.
    if (area.xmin == area.xmax && area.ymin == area.ymax) continue;
    add_blankout_area(area);
  }
  return true;
}

// Error 25 stands for a file that could not be read, error 33 for text that could not be parsed.
// In the second case, areas parsed before the bad line stay in the list.
bool read_mask_file(const char* path) {
  std::string text;
  if (!read_text_file(path, text, MASK_FILE_SIZE_LIMIT)) {
    show_error_number(25, "read", path);
    return false;
  }
  if (parse_mask_file(text)) return true;
  show_error_number(33, path);
  return false;
}
