#pragma once
// Pick modes: the mode a command puts the view in, its step counter, the view tools that run over
// another mode, the cursor and prompt of every mode and step, and the dispatcher that does a mode's
// next step at the crosshair. The work a click starts belongs to the edit tool and to the view; both
// are reached through the interfaces below, which the window half installs (and tests fake).

#include <cstdint>
#include <memory>
#include <span>

#include "geometry/point.h"
#include "model/el_handle.h"
#include "utility/layer_set.h"

// The interactive edit tool as the pick modes use it: armed for an insertion, given the action code of
// a click, cancelled, and asked about its rubber-band frame and distance gauge.
class EDIT_TOOL_PORT {
 public:
  virtual ~EDIT_TOOL_PORT() = default;
  virtual void arm(int kind) = 0;  // 0 pads, 1 traces, 2 arcs
  virtual void click(int action_code) = 0;
  virtual int point_count() const = 0;
  virtual void cancel(bool drop_outline) = 0;
  // The rubber-band frame: op 0 starts it at a board point, 1 ends it, 2 freezes it on screen.
  virtual void rubber_frame(int op, const lPOINT& at) = 0;
  virtual bool rubber_frame_active() const = 0;
  virtual lRECT rubber_frame_rect() const = 0;
  virtual void set_distance_reference(bool on) = 0;
  virtual bool distance_gauge_running() const = 0;
  virtual void clear_reference_shape() = 0;
};

// What a click asks of the view and of the later operations. Each member is one named operation.
class PICK_HOST {
 public:
  virtual ~PICK_HOST() = default;
  virtual bool painting_suspended() const = 0;
  virtual lPOINT crosshair() const = 0;
  // Modifier keys held now: bit 0 Shift, bit 1 Ctrl, bit 2 Alt.
  virtual int modifier_keys() const = 0;
  // A board rectangle's size on screen in pixels, and the screen's pixels per mm.
  virtual lPOINT screen_size_of(const lRECT& rect) const = 0;
  virtual double pixels_per_mm_x() const = 0;
  virtual double pixels_per_mm_y() const = 0;
  virtual bool selection_empty() const = 0;
  virtual bool drag_cursor_with_mouse() const = 0;

  // Entering a mode: its dialogs and set-up; false when cancelled.
  virtual bool ask_mode_parameters(uint32_t id, int layer) = 0;
  // Leaving a mode: what the view set up for it at entry is undone (end_mode calls it last). A host
  // that sets nothing up at entry has nothing to undo; the window's host overrides it.
  virtual void mode_ended(uint32_t) {}
  virtual void show_cursor_and_prompt(uint32_t id, int step) = 0;
  virtual void show_progress_text(uint32_t id) = 0;
  virtual void clear_progress_text() = 0;
  virtual void error(int number) = 0;

  // Window and click operations of the window modes.
  virtual void zoom_to_window(const lRECT& window) = 0;
  virtual void zoom_step_at(const lPOINT& point, bool zoom_in) = 0;
  virtual void select_window(const lRECT& window, int select_mode, bool wholly_inside) = 0;
  virtual void select_at(const lPOINT& point, int select_mode) = 0;
  virtual void set_job_frame(const lRECT& window) = 0;
  virtual void add_blankout(const lRECT& window) = 0;
  virtual void clip_window(const lRECT& window, bool replace, bool deselect_first) = 0;
  virtual void break_trace_at(const lPOINT& point, bool deselect_first) = 0;
  virtual void mark_as_text(const lRECT& window) = 0;
  // Frame drag of Draw New Frame and the calibration.
  virtual void start_frame_drag(const lPOINT& corner) = 0;
  virtual void end_frame_drag(bool widen_if_empty) = 0;
  virtual bool frame_drag_active() const = 0;
  // The mark, and the snapped click point the displacement is taken from.
  virtual void set_mark(const lPOINT& point) = 0;
  virtual lPOINT mark() const = 0;
  virtual void erase_mark() = 0;
  virtual void deselect_all() = 0;
  virtual lPOINT snapped_click_point() const = 0;
  virtual void move_selection(const lPOINT& displacement) = 0;
  virtual void stretch_in_window(const lRECT& window, const lPOINT& displacement) = 0;
  // Leaving modes without a mode: the point navigation's mark and the program's own clipboard data.
  virtual bool clear_navigation_mark() = 0;
  virtual bool clear_clipboard_elements() = 0;
  // The click of a mode whose work another subsystem does (selection chains, trimming, transforms,
  // measurement, insertion of text and locations, ...): step is the mode's step, updated by the callee;
  // returns false when the mode is to be left.
  virtual bool mode_click(uint32_t id, int& step) = 0;
};

// Mode classes, each a fixed set of command ids.
bool is_view_tool(uint32_t id);
bool is_window_mode(uint32_t id);
bool is_trace_drag_mode(uint32_t id);
bool is_edit_traces_mode(uint32_t id);
bool is_insertion_mode(uint32_t id);
bool is_tool_mode(uint32_t id);

// The command ids the main frame routes to toggle_pick_mode.
std::span<const uint32_t> frame_pick_mode_ids();

// What a pick-mode command of the frame needs to be enabled.
enum class PICK_MODE_NEEDS {
  nothing,
  job_elements,       // an element in the job: the modes whose clicks act on elements or layers
  shown_selection,    // selected elements shown: Move, Copy Tool, Rotate, Mirror, Match Two Points
  no_distance_gauge,  // Relative Origin Tool: the gauge already measures from its own origin
};
PICK_MODE_NEEDS pick_mode_needs(uint32_t id);

// The Edit Traces command after or before id (Insert Chamfer wraps to Move Trace and back).
uint32_t adjacent_edit_traces_command(uint32_t id, bool forward);

// One row of the mode table. A prompt of nullptr past the first is "no text for that step"; own_prompt
// marks a mode that shows its command's own status text.
struct MODE_ROW {
  uint32_t id;
  int cursor;        // cursor resource, 0 the standard arrow
  int shift_cursor;  // with Shift held (0: as cursor)
  int ctrl_cursor;   // with Ctrl held (0: as cursor)
  bool own_prompt;
  const char* prompts[4];
};
const MODE_ROW* mode_rows(int& count);
const MODE_ROW* find_mode_row(uint32_t id);

// Options and state the cursor and prompt depend on beyond id and step.
struct MODE_DISPLAY_CONTEXT {
  int modifier_keys = 0;  // bit 0 Shift, bit 1 Ctrl
  bool around_cursor = false;
  bool from_edge = false;
  bool metric = false;
};
// The cursor resource and the prompt (nullptr: the command's own text or none) of a mode at a step.
int mode_cursor(uint32_t id, int step, const MODE_DISPLAY_CONTEXT& context);
const char* mode_prompt(uint32_t id, int step, const MODE_DISPLAY_CONTEXT& context);

// The edit tool's action code for a click of a tool mode at a step (0: none). modifier_keys as in
// MODE_DISPLAY_CONTEXT; orthogonal_stretch is Edit > Orthogonal Stretch Only.
int tool_action_code(uint32_t id, int step, int modifier_keys, bool orthogonal_stretch);

// -1 with Ctrl held (remove), 1 with Shift held (add), 0 otherwise (new selection).
int select_mode_from_keys(int modifier_keys);

struct PICK_MODE {
  uint32_t id = 0;
  int32_t step = 0;
  EL_HANDLE handle;
  lPOINT dimension_points[2];
  lPOINT match_points[4];

  bool switch_to(uint32_t new_id);
  // Without a mode it ends a frame drag, else drops the copied elements, else the navigation mark;
  // keep_clipboard passes the copied elements over.
  bool cancel(bool quiet, uint32_t cancel_id = 0, bool keep_clipboard = false);
};
extern PICK_MODE pick_mode;

// State beside the current mode.
struct PICK_MODE_GLOBALS {
  uint32_t suspended_id = 0;
  int32_t suspended_step = 0;
  std::unique_ptr<LAYER_SET> insertion_layers;
  std::unique_ptr<LAYER_SET> chosen_layers;
  uint32_t last_edit_traces = 33450;
};
extern PICK_MODE_GLOBALS pick_globals;

// The options of the settings block the modes read at each entry and click: Setup > Preferences >
// Only One Tool Can Be Active (a view tool ends the current mode instead of suspending it) and Edit >
// Orthogonal Stretch Only.
bool only_one_tool_active();
bool orthogonal_stretch_only();
// Crossing (Ctrl+Shift+S, the selection bar and the Select dialog): selection windows also take what
// crosses their edge.
bool crossing_windows();
void set_crossing_windows(bool on);

// The edit tool and the host the dispatcher calls; null until installed (then clicks do nothing).
void install_pick_services(EDIT_TOOL_PORT* tool, PICK_HOST* host);
// Back to no mode, no suspended mode, default options and no services (tests).
void reset_pick_modes();

// Clearing the job (File > New, File > Open, a start-up) ends the mode; the copied elements stay on
// the clipboard, to be pasted into the next job or by another instance.
void cancel_pick_mode_for_cleared_job(bool quiet);

void toggle_pick_mode(uint32_t id, int layer);
void set_pick_mode(uint32_t id, int layer);
void cancel_mode_if(uint32_t id);
// Leaves Routing > Set Precedence when it is the current mode.
void cancel_precedence_mode();
void end_mode(uint32_t id);
// The application's idle pass: leaves the selection-edit modes when nothing is selected.
void cancel_modes_on_empty_selection();
bool press_starts_window();
void pick_click();
bool finish_window();
// completion_moves: Move Trace and Move Endpoint move the selection; otherwise the ends in the
// window are stretched.
void window_drag_step(bool completion_moves);
void tool_click();
// The cursor and prompt of the current mode and step, shown by the host.
void set_mode_cursor();
