/*
 * Holds the list of violations that a check returns or an errors file supplies, and serves
 * everything that reviews it. The kind mask and the visibility of board layers decide which
 * records are shown, and visit_shown_point_records applies both for counting, drawing and
 * stepping. The current position is 1-based and counts shown records, so it means something else
 * once the mask or the layers change, and navigation recounts at each step. The text file is
 * written in display units and read back through its Units line into database units. The review
 * window is reached through two hooks.
 */
#include "analysis/drc_violations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "analysis/element_commands.h"
#include "formats/import_commands.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/units.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/replace_file.h"
#include "utility/text_units.h"
#include "view/point_navigation.h"

// The library appends records of this type directly, so both sides must agree on the layout;
// moving a field stops the build here rather than corrupting results.
static_assert(offsetof(CDRCViolation, board_layer) == 36 && offsetof(CDRCViolation, has_second) == 40 &&
                  offsetof(CDRCViolation, code) == 44,
              "field offsets of the library's record");

DRC_VIOLATION_ARRAY drc_violations;
bool drc_from_vector_check = false;
// Bit n shows the violations of kind n; with all bits set no kind is hidden.
uint16_t drc_kind_mask = 0xFFFF;

namespace drc_review_hooks {
// The empty functions let callers use the hooks without a null test when no review window is
// installed.
void (*close_review)() = [] {};
void (*open_review)() = [] {};
void reset_all() {
  close_review = [] {};
  open_review = [] {};
}
}  // namespace drc_review_hooks

namespace {

// A units switch converts the violations with the job's data: their segments and distance are
// lengths in database units (the board layer and the code are not).
void rescale_violations(double factor) {
  // Rounds to the nearest unit, halves away from zero: 5 times 0.5 gives 3. Switching units and
  // back may therefore not restore each value exactly.
  const auto scaled = [factor](int32_t& v) { v = static_cast<int32_t>(std::lround(v * factor)); };
  for (CDRCViolation& v : drc_violations.records) {
    for (int32_t* w : {&v.x1, &v.y1, &v.x2, &v.y2, &v.distance, &v.x3, &v.y3, &v.x4, &v.y4}) scaled(*w);
  }
}
// The comma expression exists to run the registration during static initialisation; the constant
// itself is just its carrier.
const bool violations_registered = (register_length_list(rescale_violations), true);

struct CODE_INFO {
  const char* name;
  int kind;
};

// Indexed by violation code, so the order of the rows is fixed by the library and by saved files.
// Several codes can share a kind: 10, 11 and 12 are all kind 3 and are switched on and off
// together.
const CODE_INFO CODE_TABLE[DRC_CODE_MAX + 1] = {
    {"", 0},
    {"Trace to trace gap", 0},
    {"Pad to pad gap", 2},
    {"Trace to pad gap", 1},
    {"Silkscreen to pad", 5},
    {"Annular ring (outer)", 6},
    {"Annular ring", 10},
    {"Annular ring (plane)", 7},
    {"Annular ring (thermal)", 8},
    {"Annular ring (no pad)", 9},
    {"Soldermask to pad", 3},
    {"Soldermask to trace", 3},
    {"Soldermask", 3},
    {"Outline", 4},
    {"Pad to pad contact", 11},
    {"Unterminated trace", 13},
    {"Intersecting trace", 14},
    {"Centerline disconnect", 12},
    {"", 0},
};

// Indexed by kind. Kinds 6 to 10, the annular rings, share colour 4, so they look alike although
// each has its own mask bit.
const int KIND_COLOUR[DRC_KIND_COUNT] = {0, 1, 2, 3, 5, 6, 4, 4, 4, 4, 4, 7, 8, 9, 10};

// Used as the format for both printing and scanning, so a change to the text makes files written
// before it unreadable.
constexpr const char* ERRORS_FILE_HEADER = "Quenterra DRC Violations V%d";
constexpr int ERRORS_FILE_VERSION = 1;
constexpr double MAX_FILE_LENGTH = 1000000000.0;

// Must test the same values that reset_state sets; a new piece of state belongs in both.
bool state_is_default() {
  return drc_violations.records.empty() && drc_violations.current == 1 && drc_violations.shown == 0 &&
         !drc_from_vector_check && drc_kind_mask == 0xFFFF;
}
void reset_state() {
  drc_violations = DRC_VIOLATION_ARRAY{};
  drc_from_vector_check = false;
  drc_kind_mask = 0xFFFF;
  drc_review_hooks::reset_all();
}
const bool registered = register_process_state("DRC violations", state_is_default, reset_state);

// The board-layer numbers that some visible layer carries.
struct VISIBLE_BOARD_LAYERS {
  // Indexed by board-layer number, not layer number. Several layers may carry one number, and a
  // single visible one is enough to set it. The table is a snapshot: changes of visibility after
  // construction do not show in it.
  bool visible[256] = {};
  VISIBLE_BOARD_LAYERS() {
    for (int layer = 1; layer <= 255; ++layer)
      if (layer_attrs[layer].cfg.state & LAYER_VISIBLE) visible[layer_attrs[layer].cfg.bnum] = true;
  }
  bool operator()(int board_layer) const { return board_layer >= 0 && board_layer <= 255 && visible[board_layer]; }
};

// Code 3 is kind 1, for example, so it is shown when bit 0x02 of the mask is set.
bool kind_enabled(int code) { return (drc_kind_mask >> drc_code_kind(code)) & 1; }

std::string length_in_display_unit(double db_length) { return ftoa_trim(db_length / display_factor, display_decimals); }

// The distance is passed apart from the record because the caller has rounded it.
void append_record_line(std::string& out, int seq, const CDRCViolation& v, int distance, int32_t xa, int32_t ya,
                        int32_t xb, int32_t yb) {
  out += format_temp("%d) %d, %d, ", seq, v.code, v.board_layer);
  out += length_in_display_unit(distance) + ", " + length_in_display_unit(xa) + ", " + length_in_display_unit(ya) +
         ", " + length_in_display_unit(xb) + ", " + length_in_display_unit(yb) + "\r\n";
}

bool scaled_length(double value, double scale, int32_t& out) {
  double db = std::nearbyint(value * scale);
  // Written as a negated range test so that NaN, which fails every comparison, is refused too. It
  // must precede the cast, which is undefined for values outside int32_t.
  if (!(db >= -MAX_FILE_LENGTH && db <= MAX_FILE_LENGTH)) return false;
  out = static_cast<int32_t>(db);
  return true;
}

std::string after_colon(const std::string& line) {
  size_t colon = line.find(':');
  if (colon == std::string::npos) return {};
  return skip_spaces(line.c_str() + colon + 1);
}

// Parses the file's lines into records; false at the first fault.
bool parse_errors_text(const std::string& text, std::vector<CDRCViolation>& out) {
  // Records go into out as they are parsed and are not withdrawn at a fault; read_drc_errors_file
  // relies on this to keep those that came before it.
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // The last line may lack its line break.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  size_t next = 0;
  int version = 0;
  if (next >= lines.size() || std::sscanf(lines[next++].c_str(), ERRORS_FILE_HEADER, &version) != 1) return false;
  // A file of a later version is refused rather than read by rules that may not fit it.
  if (version > ERRORS_FILE_VERSION) return false;
  double scale = 0;
  // Reads header lines up to "<Begin>", in any order. Lines it does not know, such as Date and
  // Format, are passed over; text that ends before "<Begin>" is a fault.
  for (;; ++next) {
    if (next >= lines.size()) return false;
    const std::string& line = lines[next];
    if (line == "<Begin>") break;
    if (is_prefix_nocase("Job", line.c_str())) {
      if (line.find(':') == std::string::npos) return false;
      std::string name = after_colon(line);
      std::string job = import_shell_hooks::job_file_name();
      // A file from another job is accepted if the user agrees; answering no counts as a fault and
      // stops the parsing before any record.
      if (!same_file_name(name.c_str(), job.c_str()) && !warning_number(14, WARN_YES_NO, name.c_str())) return false;
    } else if (is_prefix_nocase("Units", line.c_str())) {
      scale = db_units_per(unit_keyword_index(after_colon(line).c_str()));
    }
  }
  // The scale is still 0 when no Units line was found; without a unit the lengths have no meaning.
  if (scale == 0) return false;
  int previous_seq = -1;
  for (++next; next < lines.size(); ++next) {
    const std::string& line = lines[next];
    if (line == "<End>") break;
    int seq = 0, code = 0, board_layer = 0;
    double length[5];
    if (std::sscanf(line.c_str(), "%d) %d, %d, %lf, %lf, %lf, %lf, %lf", &seq, &code, &board_layer, &length[0],
                    &length[1], &length[2], &length[3], &length[4]) != 8)
      return false;
    // The casts test both ends at once: -1 becomes 4294967295 and fails like any number that is
    // too large. The limit on the code keeps it within CODE_TABLE.
    if (static_cast<unsigned>(board_layer) > 255u || static_cast<unsigned>(code) > unsigned(DRC_CODE_MAX)) return false;
    int32_t db[5];
    for (int i = 0; i < 5; ++i)
      if (!scaled_length(length[i], scale, db[i])) return false;
    // A line that repeats the number before it carries the second segment of the same violation:
    // two lines starting "7)" make one record with has_second set. The test for an empty list
    // protects out.back() when the first line is numbered -1, the starting value of previous_seq.
    if (seq != previous_seq || out.empty()) {
      CDRCViolation v;
      v.distance = db[0];
      v.x1 = db[1], v.y1 = db[2], v.x2 = db[3], v.y2 = db[4];
      v.code = code;
      v.board_layer = board_layer;
      out.push_back(v);
    } else {
      CDRCViolation& last = out.back();
      last.x3 = db[1], last.y3 = db[2], last.x4 = db[3], last.y4 = db[4];
      last.has_second = 1;
    }
    previous_seq = seq;
  }
  return true;
}

// The differences are formed in double because two int32_t coordinates of opposite sign can lie
// further apart than int32_t holds.
int64_t rounded_distance(int32_t x, int32_t y, int32_t px, int32_t py) {
  return std::llround(vector_length(double(x) - px, double(y) - py));
}

}  // namespace

const char* drc_code_name(int code) { return code >= 0 && code <= DRC_CODE_MAX ? CODE_TABLE[code].name : ""; }
int drc_code_kind(int code) { return code >= 0 && code <= DRC_CODE_MAX ? CODE_TABLE[code].kind : 0; }
int drc_kind_colour_index(int kind) { return kind >= 0 && kind < DRC_KIND_COUNT ? KIND_COLOUR[kind] : 0; }

// Tells whether a distance of 0 is worth printing. For the ring codes 5 to 9 it depends on the
// source of the list; for 14 and above it is left out.
bool drc_shows_zero_distance(int code, bool from_vector_check) {
  if (code >= 5 && code <= 9) return !from_vector_check;
  return code <= 13;
}

// The windows are closed before the records are freed, since they show positions in this list.
void clear_drc_violations() {
  // The one tool window closes, whichever it is: the review, or the markers of the list freed below.
  drc_review_hooks::close_review();
  if (nav_state.mode != NAV_NONE) close_navigation();
  drc_violations.records.clear();
  drc_violations.records.shrink_to_fit();
  drc_violations.current = 1;
  drc_violations.shown = 0;
  // The DFM control's markers are reviewed with the errors and go with them.
  review_list.reset();
}

void show_drc_errors() {
  if (messages_mode >= MESSAGES_INTERACTIVE && !drc_violations.records.empty()) drc_review_hooks::open_review();
}

// Builds the whole table for one answer. Loops over many records should build VISIBLE_BOARD_LAYERS
// once, as the functions below do.
bool drc_board_layer_visible(int board_layer) { return VISIBLE_BOARD_LAYERS()(board_layer); }

bool drc_violation_shown(const CDRCViolation& v) {
  return kind_enabled(v.code) && drc_board_layer_visible(v.board_layer);
}

// Passes the shown records to fn in list order until fn returns true, and returns whether it was
// stopped that way. An unsorted list, as after adding a file, still gives the right result and
// merely repeats the test more often.
bool visit_shown_point_records(const std::function<bool(const CDRCViolation&)>& fn) {
  VISIBLE_BOARD_LAYERS visible;
  // Records come sorted by board layer and code, so the test is redone only when those change.
  int last_layer = 0, last_code = 0;
  // The first flag is needed because a record with board layer 0 and code 0 equals the starting
  // values and would otherwise be skipped without a test.
  bool shown = false, first = true;
  for (const CDRCViolation& v : drc_violations.records) {
    if (first || v.board_layer != last_layer || v.code != last_code) {
      shown = kind_enabled(v.code) && visible(v.board_layer);
      last_layer = v.board_layer;
      last_code = v.code;
      first = false;
    }
    if (shown && fn(v)) return true;
  }
  return false;
}

int count_shown_violations() {
  int n = 0;
  visit_shown_point_records([&](const CDRCViolation&) {
    ++n;
    return false;
  });
  return n;
}

// The kind mask is left out on purpose of the test here: a kind that is switched off still gets
// its count, while records on hidden board layers do not.
void count_violations_per_kind(int counts[DRC_KIND_COUNT]) {
  std::fill(counts, counts + DRC_KIND_COUNT, 0);
  VISIBLE_BOARD_LAYERS visible;
  for (const CDRCViolation& v : drc_violations.records)
    if (visible(v.board_layer)) ++counts[drc_code_kind(v.code)];
}

// An index out of range is clamped for reading, but set_drc_colour ignores it, so that a wrong
// index cannot overwrite another colour.
uint32_t drc_colour(int colour_index) {
  return uint32_t(
      settings_block.word(uint16_t(SB_DRC_COLOURS + 4 * std::clamp(colour_index, 0, DRC_COLOUR_COUNT - 1))));
}

void set_drc_colour(int colour_index, uint32_t colour) {
  if (colour_index < 0 || colour_index >= DRC_COLOUR_COUNT) return;
  settings_block.word(uint16_t(SB_DRC_COLOURS + 4 * colour_index)) = int32_t(colour);
}

void collect_drc_marks(DRC_MARK_LIST& out) {
  out.x_marker_for_all = (settings_block.word(SB_DRC_DISPLAY_FLAGS) & DRC_X_MARKER_FOR_ALL) != 0;
  visit_shown_point_records([&](const CDRCViolation& v) {
    // Before the push, size() + 1 is the 1-based position of the record at hand: with current 3
    // the match comes when two marks are stored, and out.current becomes index 2. This needs
    // out.marks to be empty on entry.
    if (static_cast<int>(out.marks.size()) + 1 == drc_violations.current) out.current = int(out.marks.size());
    DRC_MARK mark;
    mark.first = {v.x1, v.y1, v.x2, v.y2};
    mark.second = {v.x3, v.y3, v.x4, v.y4};
    mark.has_second = v.has_second != 0;
    mark.ring = v.code == DRC_CODE_NO_PAD;
    mark.colour = drc_colour(drc_kind_colour_index(drc_code_kind(v.code)));
    out.marks.push_back(mark);
    return false;
  });
}

std::string drc_errors_text(const std::vector<CDRCViolation>& records, const std::string& job_name,
                            const std::string& date) {
  std::string out = format_temp(ERRORS_FILE_HEADER, ERRORS_FILE_VERSION);
  out += "\r\nJob: " + job_name + "\r\nDate: " + date + "\r\nUnits: " + display_unit_name() + "\r\n";
  out += "Format: <seq #>) <violation code>, <board layer number>, <distance>, <X1>, <Y1>, <X2>, <Y2>\r\n";
  out += "<Begin>\r\n";
  int seq = 0;
  for (const CDRCViolation& v : records) {
    // The number advances per record, not per line. Both lines of a two-segment violation carry
    // the same one, which is how parse_errors_text joins them again.
    ++seq;
    // Only the distance is rounded, to a multiple of 10 database units, so 1234 is written as
    // 1230; the coordinates are not.
    int distance = round_to_multiple(v.distance, 10);
    append_record_line(out, seq, v, distance, v.x1, v.y1, v.x2, v.y2);
    if (v.has_second) append_record_line(out, seq, v, distance, v.x3, v.y3, v.x4, v.y4);
  }
  out += "<End>\r\n";
  return out;
}

bool write_drc_errors_file(const char* path) {
  std::time_t now = std::time(nullptr);
  char date[32] = "";
  std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", std::localtime(&now));
  std::string text = drc_errors_text(drc_violations.records, import_shell_hooks::job_file_name(), date);
  REPLACING_FILE file;
  if (!file.open(path)) {
    file_write_error(path);
    return false;
  }
  // The commit is reached only after the whole text was written, so a short write is reported
  // without committing it.
  if (!file.write(text.data(), text.size()) || !file.commit()) {
    file_write_error(path);
    return false;
  }
  show_info("DRC errors saved to %s", path);
  return true;
}

// With add the records are appended to the present list, otherwise they replace it. A file that
// cannot be read leaves the present list as it was, because clearing comes after the read.
bool read_drc_errors_file(const char* path, bool add) {
  std::string text;
  if (!read_text_file(path, text, -1)) {
    file_read_error(path);
    return false;
  }
  // A load starts a new list; whatever a faulty file held before its fault stays in it, so the user
  // can review the errors that did read.
  if (!add) clear_drc_violations();
  std::vector<CDRCViolation> read;
  const bool valid = parse_errors_text(text, read);
  // Inserted before the validity test, so false does not mean that the list is unchanged.
  drc_violations.records.insert(drc_violations.records.end(), read.begin(), read.end());
  if (!valid) {
    show_error("%s is not a valid DRC errors file", path);
    return false;
  }
  return true;
}

std::string drc_errors_default_name() {
  std::string name = import_shell_hooks::job_file_name();
  change_extension(name, nullptr);
  return name + "_DRC_ERRS.txt";
}

std::string drc_violation_status(const CDRCViolation& v) {
  std::string text = format_temp("%s violation, board layer %d", drc_code_name(v.code), v.board_layer);
  // A distance of 0 is printed just for the codes where it says something about the violation; the
  // rounding is the one used in the errors file.
  if (v.distance != 0 || drc_shows_zero_distance(v.code, drc_from_vector_check)) {
    text += " (" + ftoa_prec(round_to_multiple(v.distance, 10) / display_factor, display_decimals) + " " +
            display_unit_name() + ")";
  }
  return text;
}

// Moves the current position and returns the record there with the texts and button states for the
// review. When nothing is shown, found keeps its initial value and the position is not changed.
DRC_NAV_RESULT navigate_drc_violations(DRC_NAV how, int32_t crosshair_x, int32_t crosshair_y) {
  DRC_NAV_RESULT result;
  DRC_VIOLATION_ARRAY& a = drc_violations;
  // Counted anew at each call, since the mask, the layers or the list may have changed since the
  // last step.
  a.shown = count_shown_violations();
  if (a.shown == 0) {
    beep_warning();
    set_status_text("No errors");
    return result;
  }
  int wanted = a.current;
  switch (how) {
    case DRC_NAV::FIRST: wanted = 1; break;
    case DRC_NAV::NEXT: wanted = a.current + 1; break;
    case DRC_NAV::PREVIOUS: wanted = a.current - 1; break;
    case DRC_NAV::CLOSEST: {
      int64_t best = INT64_MAX;
      int position = 0;
      visit_shown_point_records([&](const CDRCViolation& v) {
        ++position;
        // Nearness is measured to the two end points of the first segment, not to the line between
        // them or to the second segment.
        int64_t d = std::min(rounded_distance(v.x1, v.y1, crosshair_x, crosshair_y),
                             rounded_distance(v.x2, v.y2, crosshair_x, crosshair_y));
        // The strict comparison keeps the earlier record when two are equally near; a distance of
        // 0 cannot be beaten and ends the walk.
        if (d < best) {
          best = d;
          wanted = position;
        }
        return d == 0;
      });
      break;
    }
  }
  // A step past either end is ignored. The minimum then pulls back a position left too high by a
  // shorter list: with current 8 and 5 shown, NEXT wants 9, is refused, and the position becomes
  // 5.
  if (wanted >= 1 && wanted <= a.shown) a.current = wanted;
  a.current = std::min(a.current, a.shown);
  int position = 0;
  visit_shown_point_records([&](const CDRCViolation& v) {
    if (++position < a.current) return false;
    result.record = v;
    return true;
  });
  result.found = true;
  result.status = drc_violation_status(result.record);
  set_status_text(result.status.c_str());
  result.title = format_temp("DRC Error: #%d/%d", a.current, a.shown);
  result.previous_enabled = a.current != 1;
  result.next_enabled = a.current != a.shown;
  return result;
}
