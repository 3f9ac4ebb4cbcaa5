#pragma once
// Design-rules violations after a check: the violation record and the one array that holds them,
// the text errors file they are saved to and loaded or added from, the walk over the violations the
// user has chosen to see, and the review's navigation (first, next, previous, closest) with the
// status text of the violation it lands on.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "view/drc_overlay.h"

// The record as the check library fills it (fields in this order, 48 bytes).
struct CDRCViolation {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // first segment
  int32_t distance = 0;                    // 0 when none
  int32_t x3 = 0, y3 = 0, x4 = 0, y4 = 0;  // second segment, valid with has_second
  int32_t board_layer = 0;
  uint8_t has_second = 0;
  int32_t code = 0;

  bool operator==(const CDRCViolation&) const = default;
};
constexpr size_t DRC_VIOLATION_BYTES = 48;
static_assert(sizeof(CDRCViolation) == DRC_VIOLATION_BYTES, "the check library fills 48-byte records");

// Violation codes 1..17 name the rule; 0 and 18 are accepted from files and have no name.
constexpr int DRC_CODE_MAX = 18;
constexpr int DRC_KIND_COUNT = 15;
constexpr int DRC_COLOUR_COUNT = 16;
constexpr uint16_t SB_DRC_COLOURS = 468;
constexpr uint16_t SB_DRC_DISPLAY_FLAGS = 465;  // 0x01 polygons as pads, 0x80 X marker for all
constexpr uint8_t DRC_X_MARKER_FOR_ALL = 0x80;
// A drill without a pad: the view circles it.
constexpr int DRC_CODE_NO_PAD = 9;

const char* drc_code_name(int code);
int drc_code_kind(int code);
int drc_kind_colour_index(int kind);
// Whether the status text shows a zero distance of the code (the vector check's rings measure no
// distance, so theirs is not shown after a check run).
bool drc_shows_zero_distance(int code, bool from_vector_check);

struct DRC_VIOLATION_ARRAY {
  std::vector<CDRCViolation> records;
  int32_t current = 1;  // 1-based among the shown violations
  int32_t shown = 0;
};
extern DRC_VIOLATION_ARRAY drc_violations;
// Set by every check run: the violations came from the vector check.
extern bool drc_from_vector_check;
// Bit k: violations of kind k are shown. All set at start, not saved.
extern uint16_t drc_kind_mask;

// Calls made upward into the window that shows the review; the defaults do nothing.
namespace drc_review_hooks {
extern void (*close_review)();
extern void (*open_review)();
void reset_all();
}  // namespace drc_review_hooks

// Closes the review and empties the array; current back to 1.
void clear_drc_violations();
// Opens the review when messages are interactive and the array holds violations.
void show_drc_errors();

// Whether a violation on the board layer is shown: some visible layer has that board-layer number
// and the kind of the code is enabled in the mask.
bool drc_board_layer_visible(int board_layer);
bool drc_violation_shown(const CDRCViolation& v);
// Walks the shown violations in order; a true answer of fn stops the walk and makes the result true.
bool visit_shown_point_records(const std::function<bool(const CDRCViolation&)>& fn);
int count_shown_violations();
// Violations on a visible board layer, per kind, whatever the kind mask says.
void count_violations_per_kind(int counts[DRC_KIND_COUNT]);

// The colour of a colour index (0x00BBGGRR), kept in the settings block.
uint32_t drc_colour(int colour_index);
void set_drc_colour(int colour_index, uint32_t colour);
// The shown violations as the view's overlay draws them, the review's current one marked.
void collect_drc_marks(DRC_MARK_LIST& out);

// ---- Errors file ----------------------------------------------------------------------------------

// The file's text for the array: header with the job's name, the date and the display unit, then one
// line per segment.
std::string drc_errors_text(const std::vector<CDRCViolation>& records, const std::string& job_name,
                            const std::string& date);
bool write_drc_errors_file(const char* path);
// Loads (or with add appends) the file. The records go to the array only when the whole file is
// valid; an invalid file shows "%s is not a valid DRC errors file" and leaves the array as it was.
bool read_drc_errors_file(const char* path, bool add);
// "<job>_DRC_ERRS.txt" for the job's name without its extension.
std::string drc_errors_default_name();

// ---- Review navigation ----------------------------------------------------------------------------

enum class DRC_NAV { FIRST, NEXT, PREVIOUS, CLOSEST };

struct DRC_NAV_RESULT {
  bool found = false;  // false: nothing shown ("No errors")
  CDRCViolation record;
  std::string status;  // "Trace to trace gap violation, board layer 1 (4 mil)"
  std::string title;   // "DRC Error: #1/3"
  bool previous_enabled = false;
  bool next_enabled = false;
};

// Recounts the shown violations, moves current and presents the violation there; CLOSEST measures
// from the crosshair. Without a shown violation: a warning beep and "No errors" in the status line.
DRC_NAV_RESULT navigate_drc_violations(DRC_NAV how, int32_t crosshair_x, int32_t crosshair_y);
// The status text of one violation.
std::string drc_violation_status(const CDRCViolation& v);
