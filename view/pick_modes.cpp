/*
 * Keeps the view's current pick mode and step, and turns commands, clicks, window drags and
 * cancels into calls on two installed services, the edit tool port and the host. Commands enter
 * through set_pick_mode or toggle_pick_mode, where switch_to ends the old mode or suspends it
 * under a view tool. Clicks enter through pick_click, which passes tool modes to tool_click,
 * window modes to finish_window and the rest to the host. Static tables keyed by command number
 * supply cursors, prompts, step changes and action codes. The services must be installed first,
 * since clicks and cancels do nothing without a host.
 */
#include "view/pick_modes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "model/settings_block.h"
#include "utility/process_state.h"

// The one current mode: id 0 means none, and step counts the picks already made in it. The
// suspended mode is kept apart, in pick_globals.
PICK_MODE pick_mode;
PICK_MODE_GLOBALS pick_globals;

namespace {

// Not owned and never deleted here. Both service pointers are null until install_pick_services and
// again after reset_pick_modes, so they are tested before use.
EDIT_TOOL_PORT* edit_tool_port = nullptr;
PICK_HOST* host = nullptr;

// Command numbers double as mode ids, so a menu command can be passed straight to set_pick_mode.
// Several predicates below compare numeric ranges, so renumbering a command can move it into or
// out of a group.
constexpr uint32_t ZOOM_TOOL = 1336, SELECTION_TOOL = 32814, DRAW_NEW_FRAME = 32815, INSERT_PAD = 32818;
constexpr uint32_t MOVE = 32831, BREAK_AND_CLIP = 32837, COPY_TOOL = 32862, ROTATE = 32863;
constexpr uint32_t MIRROR_X = 32892, MIRROR_Y = 32893, DISTANCE_TOOL = 33030, STRETCH_TRACES = 33031;
constexpr uint32_t CONVERT_SINGLE_SHAPE = 33065, BLANKOUT_INSERT = 33155, MOVE_CHOSEN_TOOL = 33182;
constexpr uint32_t CALIBRATE_SCREEN = 33189, CLIP_AND_REPLACE = 33191, EDGE_TO_EDGE_TOOL = 33257;
constexpr uint32_t DRC_REVIEW_PICK = 33299, LAYER_LIST_MOVE = 33331;
constexpr uint32_t MOVE_TRACE = 33450, MOVE_ENDPOINT = 33451, DRAG_ENDPOINT = 33455, INSERT_CHAMFER = 33458;
constexpr uint32_t INSERT_CHAMFER_MENU = 33459, SET_PRECEDENCE = 33485, MOVE_LAYER_TOOL = 33636;
constexpr uint32_t TRIM_TRACES = 33655, MARK_MIDPOINT = 33732;
constexpr uint32_t SHAVE_PAD = 33765, MARK_AS_TEXT = 33770;
constexpr int FRAME_NEEDED_ERROR = 150;
// Bits of one mask, tested with & and combined with |. Where both are down, the order of the tests
// decides which one wins.
constexpr int SHIFT_KEY = 1, CTRL_KEY = 2;

bool in(uint32_t id, std::initializer_list<uint32_t> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
bool in_range(uint32_t id, uint32_t first, uint32_t last) { return id >= first && id <= last; }

constexpr const char* PICK_MOVE[] = {"Pick start of move point", "Pick move-to point"};
constexpr const char* TRACE_PROMPTS[] = {"Pick trace startpoint", "Pick trace endpoint"};
constexpr const char* CORNERS[] = {"Pick first corner", "Pick second corner"};
constexpr const char* STRETCH[] = {"Pick endpoint(s) to stretch", "Pick move-to point", "Pick starting point",
                                   "Pick move-to point"};
constexpr const char* CHAMFER_MOVE = "Pick the chamfer to be moved. Shift:add new, Ctrl:remove";
constexpr const char* CHAMFER_TO = "Pick the location where the chamfer will be moved to";
constexpr const char* CHAMFER_JOINT = "Pick joint where chamfer will be inserted";
constexpr const char* NET_CLICK = "Click to select (Shift adds, Ctrl removes)";
constexpr const char* CHOSEN_MOVE[] = {"Pick start of move point", "Pick move-to point"};

// Cursor resources: one number per image; the images are the window half's.
const MODE_ROW rows[] = {
    {1336, 301, 303, 303, false, {"Zoom up, down or drag zoom frame"}},
    {1740, 308, 0, 0, true, {}},
    {32814, 283, 309, 310, false, {"Select or add/remove from current selection"}},
    {32815, 304, 0, 0, false, {CORNERS[0], CORNERS[1]}},
    {32818, 284, 0, 0, true, {}},
    {32819, 295, 0, 0, false, {TRACE_PROMPTS[0], TRACE_PROMPTS[1]}},
    {32820, 293, 0, 0, false, {TRACE_PROMPTS[0], TRACE_PROMPTS[1]}},
    {32821, 285, 0, 0, true, {}},
    {32823, 288, 0, 0, false, {"Pick circle center", "Pick a point on circumference"}},
    {32824, 286, 0, 0, false, {"Pick first arc point", "Pick second arc point", "Pick third arc point"}},
    {32825, 290, 0, 0, false, {"Pick chord start point", "Pick chord end point", "Pick tangent"}},
    {32826,
     289,
     0,
     0,
     false,
     {"Pick chord start point", "Pick chord end point", "Pick a point on the arc circumference"}},
    {32827, 287, 0, 0, false, {"Pick arc center", "Pick chord start point", "Pick chord end point"}},
    {32831, 311, 0, 0, false, {PICK_MOVE[0], PICK_MOVE[1]}},
    {32836, 1354, 0, 0, false, {"Select text origin"}},
    {32837, 305, 0, 0, true, {}},
    {32840, 311, 0, 0, false, {PICK_MOVE[0], PICK_MOVE[1]}},
    {32845, 291, 0, 0, false, {"Pick a trace", "Select elbow point"}},
    {32846, 292, 0, 0, false, {"Pick a trace", "Select elbow point"}},
    {32862, 312, 0, 0, false, {"Pick copy start point", "Pick destination point of copy"}},
    {32863, 0, 0, 0, true, {}},  // cursor and prompt depend on the around-cursor choice
    {32877, 294, 0, 0, false, {CORNERS[0], CORNERS[1]}},
    {32892, 0, 0, 0, false, {"Select point"}},
    {32893, 0, 0, 0, false, {"Select point"}},
    {33025, 306, 309, 310, false, {"Pick starting point"}},
    {33026, 306, 309, 310, false, {"Pick starting point"}},
    {33030, 486, 0, 0, false, {"Pick the starting point of measurement"}},
    {33031, 307, 0, 0, false, {STRETCH[0], STRETCH[1], STRETCH[2], STRETCH[3]}},
    {33065, 0, 0, 0, false, {"Pick a drawn pad"}},
    {33155, 283, 0, 0, true, {}},
    {33156, 1353, 0, 0, true, {}},
    {33182, 311, 0, 0, false, {CHOSEN_MOVE[0], CHOSEN_MOVE[1]}},
    {33189, 0, 0, 0, false, {"Move UR corner to make a 2 inch frame then press Enter"}},
    {33191, 305, 0, 0, false, {"Drag (mouse) or construct a frame (Tab)"}},
    {33210, 477, 0, 0, false, {"Click to align and view properties"}},
    {33215, 308, 0, 0, true, {}},
    {33241, 520, 0, 0, true, {}},
    {33257, 486, 0, 0, false, {"Pick first element", "Pick second element"}},
    {33291,
     524,
     0,
     0,
     false,
     {"Pick first dimensioning point", "Pick second dimensioning point", "Pick dimension text position"}},
    {33299, 452, 0, 0, true, {}},
    {33305, 0, 0, 0, false, {"Pick element with which to align"}},
    {33308,
     0,
     0,
     0,
     false,
     {"Pick first source point", "Pick first destination point", "Pick second source point",
      "Pick second destination point"}},
    {33331, 311, 0, 0, false, {CHOSEN_MOVE[0], CHOSEN_MOVE[1]}},
    {33450, 567, 0, 0, false, {"Pick a trace", "Pick point to move to", "Pick starting point", "Pick move-to point"}},
    {33451,
     568,
     0,
     0,
     false,
     {"Pick trace endpoint", "Pick point to move to", "Pick starting point", "Pick move-to point"}},
    {33452, 569, 0, 0, false, {"Pick vertex", "Pick point to move to"}},
    {33453, 570, 0, 0, false, {"Pick chamfer to shift", "Pick point to move to"}},
    {33454, 573, 0, 0, false, {"Pick a trace", "Pick point to move to"}},
    {33455, 307, 0, 0, false, {STRETCH[0], STRETCH[1], STRETCH[2], STRETCH[3]}},
    {33456, 571, 0, 0, false, {"Pick vertex", "Pick point to move to"}},
    {33457, 572, 0, 0, false, {CHAMFER_MOVE, CHAMFER_TO}},
    {33458, 563, 0, 0, false, {CHAMFER_JOINT, CHAMFER_TO}},
    {33459, 561, 563, 564, false, {CHAMFER_MOVE, CHAMFER_TO}},
    {33537, 0, 0, 0, false, {"Pick head of arrow", "Pick tail of arrow"}},
    {33569, 617, 618, 619, false, {NET_CLICK}},
    {33636, 311, 0, 0, false, {"Pick an element from the layer to move", "Pick corresponding element on other layer"}},
    {33655, 632, 0, 0, false, {"Pick first trace", "Pick second trace"}},
    {33730, 617, 618, 619, false, {"Click on an element"}},
    {33732, 1355, 0, 0, false, {"Pick first point", "Pick second point"}},
    {33735, 563, 0, 0, false, {CHAMFER_JOINT}},
    {33738, 294, 0, 0, false, {CORNERS[0], CORNERS[1]}},
    {33744, 306, 0, 0, false, {"Pick a starting element"}},
    {33755, 288, 0, 0, false, {"Pick circle center", "Pick a point on circumference"}},
    {33765, 1355, 0, 0, false, {"Pick the pad to shave", "Pick the width of the shave ('X' to type)"}},
    {33770, 283, 0, 0, false, {"Drag a frame around the elements"}},
};

// Rows of the click table of the tool modes: how the step changes and the action code.
enum class STEP_CHANGE : uint8_t { none, to_one, flip, cycle3, window_drag };
// The action is the code handed to the edit tool's click. For a few ids tool_action_code replaces
// it according to step, keys or settings, and 0 means no click is sent.
struct TOOL_ROW {
  uint32_t id;
  STEP_CHANGE change;
  int action;
};
// Holds the same ids as is_tool_mode, and the two must stay in step: a mode listed only there is
// ignored by tool_click, while one listed only here never reaches tool_click from pick_click.
constexpr TOOL_ROW tool_rows[] = {
    {32818, STEP_CHANGE::none, 2},         {32819, STEP_CHANGE::to_one, 3},       {32820, STEP_CHANGE::to_one, 4},
    {32821, STEP_CHANGE::to_one, 5},       {32823, STEP_CHANGE::flip, 12},        {32824, STEP_CHANGE::cycle3, 13},
    {32825, STEP_CHANGE::cycle3, 14},      {32826, STEP_CHANGE::cycle3, 15},      {32827, STEP_CHANGE::cycle3, 16},
    {32845, STEP_CHANGE::flip, 6},         {32846, STEP_CHANGE::flip, 7},         {32877, STEP_CHANGE::flip, 9},
    {33031, STEP_CHANGE::window_drag, 18}, {33385, STEP_CHANGE::none, 0},         {33450, STEP_CHANGE::window_drag, 27},
    {33451, STEP_CHANGE::window_drag, 28}, {33452, STEP_CHANGE::flip, 30},        {33453, STEP_CHANGE::flip, 29},
    {33454, STEP_CHANGE::flip, 32},        {33455, STEP_CHANGE::window_drag, 18}, {33456, STEP_CHANGE::flip, 31},
    {33457, STEP_CHANGE::flip, 23},        {33458, STEP_CHANGE::flip, 23},        {33459, STEP_CHANGE::flip, 23},
    {33537, STEP_CHANGE::flip, 8},         {33735, STEP_CHANGE::none, 26},        {33738, STEP_CHANGE::flip, 10},
    {33755, STEP_CHANGE::flip, 11},
};

// Linear search; null for an id that isn't a tool mode, which callers take as nothing to do.
const TOOL_ROW* find_tool_row(uint32_t id) {
  for (const TOOL_ROW& row : tool_rows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// Gives the step that follows a click. flip sends any nonzero step back to 0, cycle3 runs 0, 1, 2,
// 0 for the three-point arcs, and to_one stays at 1 however many points follow. window_drag leaves
// the step alone because window_drag_step sets it.
int next_step(STEP_CHANGE change, int step) {
  switch (change) {
    case STEP_CHANGE::none: return step;
    case STEP_CHANGE::to_one: return 1;
    case STEP_CHANGE::flip: return step == 0 ? 1 : 0;
    case STEP_CHANGE::cycle3: return (step + 1) % 3;
    case STEP_CHANGE::window_drag: return step;
  }
  return step;
}

// The remembered edit-traces command is compared with a freshly built default, so changing its
// initial value needs no change here.
bool pick_modes_are_default() {
  const PICK_MODE_GLOBALS defaults;
  return pick_mode.id == 0 && pick_mode.step == 0 && pick_globals.suspended_id == 0 && !pick_globals.insertion_layers &&
         !pick_globals.chosen_layers && pick_globals.last_edit_traces == defaults.last_edit_traces;
}
// Exists for its initializer, which runs during static initialization and registers the check
// together with the reset function.
const bool registered = register_process_state("pick modes", pick_modes_are_default, reset_pick_modes);

// Clears only the record of the waiting mode. Where that mode also needs its cleanup, the caller
// runs end_mode on it first, while the id is still known.
void forget_suspended_mode() {
  pick_globals.suspended_id = 0;
  pick_globals.suspended_step = 0;
}

}  // namespace

// These tools can interrupt another mode and hand control back to it when they end; switch_to
// makes that choice.
bool is_view_tool(uint32_t id) { return in(id, {ZOOM_TOOL, SELECTION_TOOL, DRAW_NEW_FRAME, DISTANCE_TOOL}); }

// Modes in which a press starts a rubber frame and finish_window acts on it. A new id here also
// needs its case in finish_window's switch, and an entry in pick_click's list unless it has a
// branch of its own there.
bool is_window_mode(uint32_t id) {
  return in(
      id, {ZOOM_TOOL, SELECTION_TOOL, DRAW_NEW_FRAME, BREAK_AND_CLIP, BLANKOUT_INSERT, CLIP_AND_REPLACE, MARK_AS_TEXT});
}

// These modes accept either single picks or a window at step 0, and run through window_drag_step
// instead of next_step.
bool is_trace_drag_mode(uint32_t id) { return in(id, {STRETCH_TRACES, MOVE_TRACE, MOVE_ENDPOINT, DRAG_ENDPOINT}); }

bool is_edit_traces_mode(uint32_t id) { return in_range(id, 33450, 33459); }

// While such a mode is entered, set_pick_mode gives it an empty layer set in
// pick_globals.insertion_layers; switch_to releases that set when the mode is left.
bool is_insertion_mode(uint32_t id) {
  return in_range(id, 32818, 32821) || in_range(id, 32823, 32827) ||
         in(id, {32836, 32845, 32846, 32876, 32877, 32935, 32936, 33241, 33291, 33537, 33738, 33755});
}

// Modes whose clicks go to tool_click. Cancelling one of them beyond its first step returns to
// step 0 rather than leaving the mode.
bool is_tool_mode(uint32_t id) {
  return in_range(id, 32818, 32821) || in_range(id, 32823, 32827) ||
         in(id, {32845, 32846, 32877, 33031, 33385, 33537, 33735, 33738, 33755}) || is_edit_traces_mode(id);
}

// A selection from the mode table, not all of it: 33299 and 33331 have rows but are absent here.
// The array is static, so the returned span stays valid after the call.
std::span<const uint32_t> frame_pick_mode_ids() {
  static constexpr uint32_t ids[] = {
      1336,  1740,  32814, 32815, 32818, 32819, 32820, 32821, 32823, 32824, 32825, 32826, 32827, 32831, 32836, 32837,
      32840, 32845, 32846, 32862, 32863, 32877, 32892, 32893, 33025, 33026, 33030, 33031, 33065, 33155, 33156, 33182,
      33189, 33191, 33210, 33215, 33241, 33257, 33291, 33308, 33450, 33451, 33452, 33453, 33454, 33455, 33456, 33457,
      33458, 33459, 33537, 33569, 33636, 33655, 33732, 33735, 33738, 33744, 33755, 33765, 33770,
  };
  return ids;
}

// Sorts a mode by what must be present before it makes sense to start it. The groups are tested in
// order and an id listed in none of them needs nothing.
PICK_MODE_NEEDS pick_mode_needs(uint32_t id) {
  if (in_range(id, 33450, 33459) || in(id, {32814, 32837, 32840, 32845, 32846, 33025, 33026, 33031, 33182, 33191, 33569,
                                            33636, 33655, 33730, 33744, 33765, 33770, 33385}))
    return PICK_MODE_NEEDS::job_elements;
  if (in(id, {32831, 32862, 32863, 32892, 32893, 33308})) return PICK_MODE_NEEDS::shown_selection;
  if (id == 1740) return PICK_MODE_NEEDS::no_distance_gauge;
  return PICK_MODE_NEEDS::nothing;
}

// Steps through the items and wraps at both ends: forward from 33458 gives 33450, and backward
// from 33450 gives 33458. Any id outside that run, 33459 included, starts at 33450.
uint32_t adjacent_edit_traces_command(uint32_t id, bool forward) {
  // The Edit > Edit Traces items run from Move Trace to Insert Chamfer.
  if (!in_range(id, MOVE_TRACE, INSERT_CHAMFER)) return MOVE_TRACE;
  if (forward) return id == INSERT_CHAMFER ? MOVE_TRACE : id + 1;
  return id == MOVE_TRACE ? INSERT_CHAMFER : id - 1;
}

const MODE_ROW* mode_rows(int& count) {
  count = static_cast<int>(std::size(rows));
  return rows;
}

const MODE_ROW* find_mode_row(uint32_t id) {
  for (const MODE_ROW& row : rows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// Returns 0 when the mode has no cursor of its own at this step. Rotate and the mirrors have 0 in
// the table and are resolved here, at step 0 only.
int mode_cursor(uint32_t id, int step, const MODE_DISPLAY_CONTEXT& context) {
  const MODE_ROW* row = find_mode_row(id);
  if (!row) return 0;
  if (id == ROTATE) return step == 0 && context.around_cursor ? 314 : 0;
  if (id == MIRROR_X) return step == 0 ? 313 : 0;
  if (id == MIRROR_Y) return step == 0 ? 315 : 0;
  // Shift and Ctrl share one alternative image for zoom, so either key selects the shift cursor.
  if (id == ZOOM_TOOL) return context.modifier_keys & (SHIFT_KEY | CTRL_KEY) ? row->shift_cursor : row->cursor;
  // A zero in the table means no variant for that key, and the plain cursor remains. Mode 32814
  // shows 309 with Shift and 310 with Ctrl, while 32831 keeps 311 under both. Shift wins when both
  // are down.
  if (context.modifier_keys & SHIFT_KEY && row->shift_cursor) return row->shift_cursor;
  if (context.modifier_keys & CTRL_KEY && row->ctrl_cursor) return row->ctrl_cursor;
  return row->cursor;
}

// Null means that the table has no text to offer, either because the mode is unknown, supplies its
// own prompt or has none for this step. The step is limited to 0 through 3 because it indexes the
// row's prompts.
const char* mode_prompt(uint32_t id, int step, const MODE_DISPLAY_CONTEXT& context) {
  const MODE_ROW* row = find_mode_row(id);
  if (!row || step < 0 || step > 3) return nullptr;
  // Must come before the own_prompt test, since the Rotate row is flagged as having its own prompt
  // and would return null there.
  if (id == ROTATE) return context.around_cursor ? "Select point" : nullptr;
  if (id == DISTANCE_TOOL && context.from_edge) return "Pick an element";
  if (id == CALIBRATE_SCREEN && context.metric) return "Move UR corner to make a 6 cm frame then press Enter";
  // This mode changes its meaning with the keys: Shift prompts for inserting a chamfer, Ctrl for
  // removing one, and no key falls through to the row's prompts for moving one. tool_action_code
  // tests the keys in the same order, so prompt and action agree.
  if (id == INSERT_CHAMFER_MENU) {
    if (context.modifier_keys & SHIFT_KEY) return step == 0 ? CHAMFER_JOINT : CHAMFER_TO;
    if (context.modifier_keys & CTRL_KEY) return step == 0 ? "Pick the chamfer trace to remove" : nullptr;
  }
  if (row->own_prompt) return nullptr;
  // A one-prompt mode shows the same text at every step.
  if (row->prompts[1] == nullptr) return row->prompts[0];
  return row->prompts[step];
}

// Gives the edit tool's action for a click at the step before it advances. For INSERT_CHAMFER the
// first click yields 24 and the second 23, although its row holds 23. The menu variant does the
// same under Shift, gives 25 under Ctrl alone and 23 with no key.
int tool_action_code(uint32_t id, int step, int modifier_keys, bool orthogonal_stretch) {
  const TOOL_ROW* row = find_tool_row(id);
  if (!row) return 0;
  if (id == STRETCH_TRACES || id == DRAG_ENDPOINT) return orthogonal_stretch ? 19 : 18;
  if (id == INSERT_CHAMFER) return step != 0 ? 23 : 24;
  if (id == INSERT_CHAMFER_MENU) {
    if (modifier_keys & SHIFT_KEY) return step != 0 ? 23 : 24;
    if (modifier_keys & CTRL_KEY) return 25;
    return 23;
  }
  return row->action;
}

// When set, switch_to never suspends a mode under a view tool: starting zoom ends the mode that
// was running.
bool only_one_tool_active() { return (settings_block.word(SB_PREFERENCES) & SB_PREF_ONLY_ONE_TOOL) != 0; }

bool orthogonal_stretch_only() { return (settings_block.word(SB_ORTHOGONAL_STRETCH) & 0x01) != 0; }

bool crossing_windows() { return settings_block.bit(SB_PREFERENCES, SB_PREF_CROSSING_WINDOWS); }

void set_crossing_windows(bool on) { settings_block.set_bit(SB_PREFERENCES, SB_PREF_CROSSING_WINDOWS, on); }

// Ctrl gives -1 to remove, Shift 1 to add, and neither 0 for a new selection. Ctrl is tested
// first, so both keys together give -1.
int select_mode_from_keys(int modifier_keys) {
  if (modifier_keys & CTRL_KEY) return -1;
  if (modifier_keys & SHIFT_KEY) return 1;
  return 0;
}

// Stores plain pointers without taking ownership, so both objects must outlive their use here or
// be replaced by another call.
void install_pick_services(EDIT_TOOL_PORT* tool, PICK_HOST* pick_host) {
  edit_tool_port = tool;
  host = pick_host;
}

// Also drops the services, so they have to be installed again before clicks have any effect. No
// end_mode runs, so neither service is told that a mode stopped.
void reset_pick_modes() {
  pick_mode = PICK_MODE{};
  pick_globals = PICK_MODE_GLOBALS{};
  edit_tool_port = nullptr;
  host = nullptr;
}

// Changes id and step, running end_mode for what is left behind; a new_id of 0 returns to the
// suspended mode, or to none. Example: Move at step 1, then zoom, records 32831 with step 1 as
// suspended and starts 1336 at step 0. Switching to 0 then ends zoom and restores Move at step 1.
// Returns false, with the mode unchanged, when the switch is refused. The cursor is left for the
// caller to refresh.
bool PICK_MODE::switch_to(uint32_t new_id) {
  if (host) host->clear_progress_text();
  // The review pick holds on to the mode: every other request is refused, 0 included. Asking for
  // the review pick again is what ends it, by being turned into 0.
  if (id == DRC_REVIEW_PICK) {
    if (new_id != DRC_REVIEW_PICK) return false;
    new_id = 0;
  }
  if (is_insertion_mode(id)) pick_globals.insertion_layers.reset();
  // A view tool suspends the mode below it only if that mode isn't a view tool itself. Going from
  // zoom to the selection tool therefore ends zoom and also drops whatever zoom had suspended.
  bool transient = is_view_tool(new_id) && !is_view_tool(id) && !only_one_tool_active() && new_id != 0 &&
                   new_id != EDGE_TO_EDGE_TOOL;
  // The reverse case: this mode interrupts a view tool, which then resumes afterwards.
  if (new_id == CONVERT_SINGLE_SHAPE) transient = is_view_tool(id);
  if (!transient) end_mode(id);
  if (new_id != 0) {
    // Only one mode can wait, so a newly started one first ends the mode already waiting. With
    // nothing waiting the id is 0 and end_mode returns at once.
    end_mode(pick_globals.suspended_id);
    if (!transient) {
      forget_suspended_mode();
    } else if (pick_globals.suspended_id != new_id) {
      pick_globals.suspended_id = id;
      pick_globals.suspended_step = step;
    } else {
      // Reached when the requested tool is the one waiting, as when zoom is chosen while 33065
      // runs above it. The interrupting mode is ended and the tool starts afresh at step 0 with
      // nothing suspended.
      end_mode(id);
      forget_suspended_mode();
    }
    id = new_id;
    step = 0;
  } else {
    id = pick_globals.suspended_id;
    step = pick_globals.suspended_step;
    forget_suspended_mode();
  }
  return true;
}

// Undoes one level at a time: first the picks within a mode, then the mode itself, then leftovers
// once no mode is active. With no mode, the result says whether something was cleared; otherwise
// it says whether a mode remains, be it the same one at step 0 or a resumed one.
bool PICK_MODE::cancel(bool quiet, uint32_t cancel_id, bool keep_clipboard) {
  if (!host) return false;
  // The view tool on top isn't the mode this caller wants gone, so it is left running.
  if (cancel_id == CONVERT_SINGLE_SHAPE && is_view_tool(id)) return false;
  if (id == 0) {
    // With no mode, the first thing found is cleared and the rest waits for the next cancel: a
    // frame drag, then the clipboard elements, then the navigation mark.
    if (host->frame_drag_active()) {
      host->end_frame_drag(false);
      return true;
    }
    if (!keep_clipboard && host->clear_clipboard_elements()) {
      if (edit_tool_port) edit_tool_port->clear_reference_shape();
      return true;
    }
    return host->clear_navigation_mark();
  }
  if (id == DISTANCE_TOOL && edit_tool_port) {
    edit_tool_port->set_distance_reference(false);
  } else if (is_window_mode(id) && edit_tool_port) {
    edit_tool_port->rubber_frame(1, lPOINT{});
  } else if (is_tool_mode(id)) {
    // The flag tells the edit tool whether the mode is being left (step 0) or only its picks are
    // dropped. With picks made the function returns early, so a second cancel is needed to leave.
    if (edit_tool_port) edit_tool_port->cancel(step == 0);
    if (step != 0) {
      step = 0;
      set_mode_cursor();
      return true;
    }
  }
  if ((id == TRIM_TRACES || id == SHAVE_PAD) && step != 0) {
    // Trim deselects its first trace, Shave Pad stops its gauge; both back to their first pick.
    if (id == SHAVE_PAD && edit_tool_port) edit_tool_port->set_distance_reference(false);
    if (id == TRIM_TRACES) host->deselect_all();
    step = 0;
    set_mode_cursor();
    return true;
  }
  set_pick_mode(0, 0);
  // If the gauge still runs and no suspended mode came back, the distance tool becomes current by
  // direct assignment. switch_to is bypassed, so nothing is ended or armed again.
  if (edit_tool_port && edit_tool_port->distance_gauge_running() && id == 0) id = DISTANCE_TOOL;
  if (!quiet) host->clear_progress_text();
  set_mode_cursor();
  return id != 0;
}

// The clipboard is kept because clearing a job with no mode active would otherwise empty it
// through cancel's fallback.
void cancel_pick_mode_for_cleared_job(bool quiet) { pick_mode.cancel(quiet, 0, true); }

// Choosing the active command again cancels it. In a tool mode with picks made, that only returns
// to the first pick, and the next choice leaves the mode.
void toggle_pick_mode(uint32_t id, int layer) {
  if (id == pick_mode.id) {
    pick_mode.cancel(false);
  } else {
    set_pick_mode(id, layer);
  }
}

// Switches first and prepares second, because switch_to's end_mode calls would undo arming or
// layer sets made earlier. An id of 0 skips the preparation and only leaves the current mode. A
// refused switch returns with the cursor untouched.
void set_pick_mode(uint32_t id, int layer) {
  if (!pick_mode.switch_to(id)) return;
  if (id != 0) {
    if (is_edit_traces_mode(id)) {
      pick_globals.last_edit_traces = id;
      if (host) host->show_progress_text(id);
    } else if (is_insertion_mode(id)) {
      pick_globals.insertion_layers = std::make_unique<LAYER_SET>();
    }
    bool cancelled = false;
    if (edit_tool_port && id == INSERT_PAD) edit_tool_port->arm(0);
    if (edit_tool_port && (in_range(id, 32819, 32821) || id == 32877)) edit_tool_port->arm(1);
    if (edit_tool_port && in_range(id, 32823, 32827)) edit_tool_port->arm(2);
    if (edit_tool_port && id == DISTANCE_TOOL) edit_tool_port->set_distance_reference(true);
    if (id == LAYER_LIST_MOVE) {
      pick_globals.chosen_layers = std::make_unique<LAYER_SET>();
      // Layers outside 1 to 255 are ignored, which leaves the chosen set empty.
      if (layer >= 1 && layer <= 255) pick_globals.chosen_layers->set(layer, true);
    }
    // The mode is already current when its parameters are asked for, so declining has to switch
    // back to 0. That resumes a mode suspended on the way in, but one that was ended stays ended.
    if (host && !host->ask_mode_parameters(id, layer)) cancelled = true;
    if (cancelled) pick_mode.switch_to(0);
  }
  set_mode_cursor();
}

// Also reaches a mode waiting under a view tool. Its record is dropped, so the view tool keeps
// running and later returns to no mode.
void cancel_mode_if(uint32_t id) {
  if (id == 0) return;
  if (pick_mode.id == id) {
    pick_mode.cancel(true);
  } else if (pick_globals.suspended_id == id) {
    forget_suspended_mode();
  }
}

void cancel_precedence_mode() {
  if (pick_mode.id == SET_PRECEDENCE) pick_mode.cancel(true);
}

// Releases what a mode holds in the edit tool, the host and pick_globals, without touching
// pick_mode's id or step. It serves the current and the suspended mode alike, so it tests the id
// passed in rather than pick_mode.id.
void end_mode(uint32_t id) {
  if (id == 0) return;
  if (edit_tool_port && (is_tool_mode(id) || id == MARK_MIDPOINT || id == MOVE_LAYER_TOOL))
    edit_tool_port->cancel(true);
  if (host && (id == DRAW_NEW_FRAME || id == CALIBRATE_SCREEN) && host->frame_drag_active()) {
    host->end_frame_drag(false);
  }
  if (edit_tool_port && (id == MOVE || id == COPY_TOOL)) edit_tool_port->clear_reference_shape();
  if (edit_tool_port && (id == DISTANCE_TOOL || id == SHAVE_PAD)) edit_tool_port->set_distance_reference(false);
  if (id == MOVE_CHOSEN_TOOL || id == LAYER_LIST_MOVE) pick_globals.chosen_layers.reset();
  pick_mode.handle = EL_HANDLE{};
  if (host) host->mode_ended(id);
}

// These modes act on the selection, so they can't continue once it is empty. Other modes are left
// alone.
void cancel_modes_on_empty_selection() {
  if (!host || !host->selection_empty()) return;
  if (in(pick_mode.id, {MOVE, COPY_TOOL, ROTATE, MIRROR_X, MIRROR_Y})) pick_mode.cancel(true);
}

// Trace drags take a window only as their first pick; at later steps a press is an ordinary point.
bool press_starts_window() {
  return is_window_mode(pick_mode.id) || (is_trace_drag_mode(pick_mode.id) && pick_mode.step == 0);
}

// Needed after every change of id or step, since switch_to and the step assignments don't refresh
// the display themselves.
void set_mode_cursor() {
  if (host) host->show_cursor_and_prompt(pick_mode.id, pick_mode.step);
}

// Ends the rubber frame and acts on it as a window, or as a click when it is too small. True means
// that a window was handled; false also covers no active frame, which window_drag_step relies on
// to fall back to a single pick.
bool finish_window() {
  if (!host || !edit_tool_port || !edit_tool_port->rubber_frame_active()) return false;
  lRECT frame = edit_tool_port->rubber_frame_rect();
  frame.normalize();
  const lPOINT on_screen = host->screen_size_of(frame);
  // The limit is 1.5 mm on the screen whatever the zoom. At 4 pixels per mm it is 6 pixels, and a
  // frame must reach the limit in both directions to count as a window.
  const auto least = [](double pixels_per_mm) { return static_cast<int32_t>(std::lround(1.5 * pixels_per_mm)); };
  const bool window = on_screen.x >= least(host->pixels_per_mm_x()) && on_screen.y >= least(host->pixels_per_mm_y());
  const uint32_t id = pick_mode.id;
  // The rectangle was copied above, before this call. A trace-drag window passes 2 instead of 1,
  // because window_drag_step reads the rectangle again at its last step to stretch what lies
  // inside.
  edit_tool_port->rubber_frame(window && is_trace_drag_mode(id) ? 2 : 1, lPOINT{});
  const int keys = host->modifier_keys();
  const bool deselect_first = (keys & (SHIFT_KEY | CTRL_KEY)) == 0;
  if (window) {
    switch (id) {
      case BLANKOUT_INSERT: host->add_blankout(frame); break;
      case CLIP_AND_REPLACE: host->clip_window(frame, true, deselect_first); break;
      case BREAK_AND_CLIP: host->clip_window(frame, false, deselect_first); break;
      case MARK_AS_TEXT: host->mark_as_text(frame); break;
      case ZOOM_TOOL: host->zoom_to_window(frame); break;
      case SELECTION_TOOL: host->select_window(frame, select_mode_from_keys(keys), false); break;
      case DRAW_NEW_FRAME: host->set_job_frame(frame); break;
      default:
        if (is_trace_drag_mode(id)) host->select_window(frame, 0, id == MOVE_TRACE);
        break;
    }
    return true;
  }
  // A frame below the limit stands for a click at its lower left corner. Modes that have no
  // meaning for a single point report an error, except that drawing a frame and the trace drags
  // stay silent.
  const lPOINT corner{frame.xmin, frame.ymin};
  switch (id) {
    case DRAW_NEW_FRAME: break;
    case ZOOM_TOOL: host->zoom_step_at(corner, (keys & (SHIFT_KEY | CTRL_KEY)) == 0); break;
    case SELECTION_TOOL: host->select_at(corner, select_mode_from_keys(keys)); break;
    case BREAK_AND_CLIP: host->break_trace_at(corner, deselect_first); break;
    default:
      if (!is_trace_drag_mode(id)) host->error(FRAME_NEEDED_ERROR);
      break;
  }
  return false;
}

// Runs two sequences in one step counter. Single picks alternate between steps 0 and 1, while a
// window that selected something jumps to step 2 for the starting point and step 3 for the target.
// A window that selects nothing stays at step 0.
void window_drag_step(bool completion_moves) {
  if (!host || !edit_tool_port) return;
  const int keys = host->modifier_keys();
  switch (pick_mode.step) {
    case 0:
    case 1:
      if (pick_mode.step == 0 && edit_tool_port->rubber_frame_active()) {
        if (finish_window()) {
          if (!host->selection_empty()) pick_mode.step = 2;
          return;
        }
      }
      // The action code depends on the step, so it is taken before the step flips.
      edit_tool_port->click(tool_action_code(pick_mode.id, pick_mode.step, keys, orthogonal_stretch_only()));
      pick_mode.step = pick_mode.step == 0 ? 1 : 0;
      return;
    case 2:
      pick_mode.step = 3;
      host->set_mark(host->crosshair());
      return;
    default: {
      // The frame has to be read before the rubber frame is ended. The displacement is click minus
      // mark: a mark at (1000, 2000) and a click at (1500, 1800) give (500, -200). It is computed
      // before the mark is erased.
      lRECT frame = edit_tool_port->rubber_frame_rect();
      frame.normalize();
      edit_tool_port->rubber_frame(1, lPOINT{});
      const lPOINT click = host->snapped_click_point();
      const lPOINT mark = host->mark();
      const lPOINT displacement{click.x - mark.x, click.y - mark.y};
      host->erase_mark();
      if (completion_moves) {
        host->move_selection(displacement);
      } else {
        host->stretch_in_window(frame, displacement);
      }
      pick_mode.step = 0;
      return;
    }
  }
}

void tool_click() {
  if (!host || !edit_tool_port) return;
  // Routing > Set Lead-In (33385) builds nothing with the edit tool: each click re-anchors the lead
  // of the path it picks, and the mode stays for the next path.
  if (pick_mode.id == 33385) {
    // A throwaway step: the host may change it, but pick_mode.step stays as it was.
    int step = 0;
    host->mode_click(pick_mode.id, step);
    return;
  }
  const TOOL_ROW* row = find_tool_row(pick_mode.id);
  if (!row) return;
  if (row->change == STEP_CHANGE::window_drag) {
    window_drag_step(pick_mode.id == MOVE_TRACE || pick_mode.id == MOVE_ENDPOINT);
    return;
  }
  const int keys = host->modifier_keys();
  // Computed from the step before the click, so it must precede the assignment of the next step.
  const int action = tool_action_code(pick_mode.id, pick_mode.step, keys, orthogonal_stretch_only());
  STEP_CHANGE change = row->change;
  // Removing a chamfer takes a single click, so the step must not flip. Shift with Ctrl counts as
  // Shift, as in tool_action_code.
  if (pick_mode.id == INSERT_CHAMFER_MENU && (keys & CTRL_KEY) && !(keys & SHIFT_KEY)) change = STEP_CHANGE::none;
  pick_mode.step = next_step(change, pick_mode.step);
  if (action != 0) edit_tool_port->click(action);
  // With fewer than two points the edit tool has nothing under construction to continue, so the
  // next click counts as the first pick. This overrides the step just set, for example when a flip
  // to 1 found no trace.
  if (edit_tool_port->point_count() < 2) pick_mode.step = 0;
}

// Entry point for a completed click; it ends by refreshing cursor and prompt, since any branch may
// have changed the mode or step.
void pick_click() {
  if (!host || host->painting_suspended() || pick_mode.id == 0) return;
  const uint32_t id = pick_mode.id;
  if (is_tool_mode(id)) {
    tool_click();
  } else if (in(id, {ZOOM_TOOL, SELECTION_TOOL, BREAK_AND_CLIP, BLANKOUT_INSERT, CLIP_AND_REPLACE, MARK_AS_TEXT})) {
    finish_window();
  } else if (id == DRAW_NEW_FRAME) {
    // A new frame can be dragged in one stroke or made with two clicks, the first starting the
    // frame drag at the crosshair and the second accepting it. A stroke too small to be a window
    // leaves the step unchanged.
    if (edit_tool_port && edit_tool_port->rubber_frame_active()) {
      if (finish_window()) pick_mode.step = 0;
    } else if (pick_mode.step == 0) {
      host->start_frame_drag(host->crosshair());
      pick_mode.step = 1;
    } else {
      host->end_frame_drag(true);
      pick_mode.step = 0;
    }
  } else {
    // The host works on a copy of the step. If it returns false, the copy is discarded and cancel
    // still sees the step from before the click, which decides whether Trim and Shave Pad go back
    // to their first pick or end.
    int step = pick_mode.step;
    if (!host->mode_click(id, step)) {
      pick_mode.cancel(true);
    } else {
      pick_mode.step = step;
    }
  }
  set_mode_cursor();
}
