/*
 * Maps command ids to small handlers and menu-state tests in one static table, which
 * find_view_command searches by id. The handlers change shared state (view_window for zoom and
 * crosshair, layer_attrs for visibility, the grid options, view_options and settings_block) and
 * then ask the main view to repaint or take the focus. Layer stepping makes the chosen layer
 * current first, then sets the visibility of the layers and repaints. Undo, the clipboard copy and
 * paging refuse while painting is suspended. The state kept here, view_command_state, is
 * registered with a check and a reset so that it can be put back to its defaults.
 */
#include "view/qt/view_commands.h"

#include <QApplication>
#include <QClipboard>

#include <algorithm>
#include <string>

#include "edit/trace_edit.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "view/overlays.h"
#include "view/qt/floating_windows.h"
#include "view/qt/main_view.h"
#include "view/qt/navigation_bar.h"
#include "view/qt/point_navigation.h"
#include "view/qt/view_input.h"
#include "view/render_pass.h"
#include "view/transform.h"
#include "view/view_options.h"

VIEW_COMMAND_STATE view_command_state;

namespace {

// These share view_visibility_flags with VISIBLE_SELECTED and VISIBLE_UNSELECTED, so a new bit
// must differ from those too.
constexpr uint8_t VISIBLE_PADS_BIT = 0x01, VISIBLE_TRACES_BIT = 0x02, VISIBLE_POLYGONS_BIT = 0x10;

// Does nothing without a main view, so handlers may end with it unconditionally.
void focus() {
  if (CK4170View* view = main_view()) view->focus_view();
}

void redraw() {
  if (CK4170View* view = main_view()) view->invalidate_view();
}

void redraw_if_needed() { view_hooks::redraw_if_needed(); }

int current_layer() { return model_hooks::filter_layer(); }

// The filter layer is set before the controls are synced, so that they pick up the new layer.
void make_current(int layer) {
  model_hooks::set_filter_layer(layer, false);
  model_hooks::sync_layer_controls(true);
}

// Board #0 Always Visible lives in the settings block (kept with the preferences).
bool board0_always_visible() { return (settings_block.word(SB_VIEW_OPTION_BITS) & SB_VIEW_BOARD0_VISIBLE) != 0; }
// True for layers of board number 0 while the option is on. Stepping passes over these layers,
// while the visibility loops keep them shown. The layer indexes layer_attrs directly, so callers
// pass 1 to MAX_LAYER.
bool skips_board0(int layer) { return board0_always_visible() && layer_attrs[layer].cfg.bnum == 0; }

void set_visible(int layer, bool on) { set_layer_state_bits(layer, on, LAYER_VISIBLE); }

// ---- Zoom and pan -------------------------------------------------------------------------------------

// A zoom before the first render still needs the window's size.
bool sized() { return main_view() && main_view()->apply_pending_size(); }

void zoom_show_all() {
  if (!sized()) return;
  // The job frame only stands in for empty extents: a board away from the frame fills the view.
  view_window.zoom_to_extents(!zoom_excludes_origin(), false, true);
  redraw_if_needed();
  focus();
}

void zoom_on_frame() {
  if (!sized()) return;
  view_window.zoom_to_rect(job_display.frame, 1, true);
  focus();
}

void zoom_step_at_crosshair(bool up) {
  view_window.zoom_step(up, nullptr, 0);
  redraw_if_needed();
}

// Passes the present zoom back in, so only the centre moves.
void centre_at_cursor() {
  view_window.set_centre_and_zoom(view_window.zoom, view_window.crosshair_x, view_window.crosshair_y, false);
  redraw_if_needed();
}

void pan(uint32_t direction) {
  step_crosshair(false, 0.9, direction);
  focus();
}

// ---- Grid and cursor ----------------------------------------------------------------------------------

bool grid_displayed() { return (grid_options() & GRID_DISPLAYED) != 0; }
bool grid_variable() { return (grid_options() & GRID_VARIABLE) != 0; }
bool grid_dragged() { return (grid_options() & GRID_DRAGGED) != 0; }

// Serves pairs of menu rows that each name one state. grid_command(n) takes no wanted value, so it
// runs only when the state differs; choosing the row that already holds changes nothing and just
// returns the focus.
void grid_choice(int n, bool wanted_on, bool now_on) {
  if (wanted_on != now_on) grid_command(n);
  focus();
}

// The cross is hidden under the old setting and shown again under the new one, so the option must
// flip between the two calls.
void toggle_full_screen_cursor() {
  show_cursor_cross(false);
  set_grid_options(grid_options() ^ FULL_SCREEN_CURSOR);
  show_cursor_cross(true);
  focus();
}

// ---- Visibility ---------------------------------------------------------------------------------------

void flip_visibility(uint8_t bit) {
  view_visibility_flags ^= bit;
  redraw();
  focus();
}

void select_display(int mode) {
  view_options.selection_display_mode = mode;
  focus();
  redraw();
}

// Enables the stepping rows from one used layer up. With exactly one, step_layer still beeps,
// since there is nowhere to step.
bool job_holds_elements() { return highest_used_layer() >= 1; }

// ---- The mark -----------------------------------------------------------------------------------------

// Edit > Undo: not while painting is held (a long operation or a print owns the picture).
void undo_last_step() {
  if (painting_suspended()) {
    beep_warning();
    return;
  }
  // Asked before undoing, because afterwards the answer would be about the steps that remain.
  // Undoing the last one would then leave the job unmarked.
  const bool step = undo_available();
  undo_last();
  // The job is no longer what was saved: dropping it asks the save question.
  if (step) model_hooks::set_job_modified();
  redraw_if_needed();
}

void mark_at_crosshair() { toggle_mark(view_window.crosshair_x, view_window.crosshair_y, true); }

// The menu row tests the same flag; this guard covers a run that did not ask the enabled test
// first.
void go_to_mark() {
  if (!job_display.position_marked) return;
  view_window.go_to(job_display.marked_position.x, job_display.marked_position.y, true);
}

void toggle_drag_cursor() {
  view_command_state.drag_cursor_with_mouse = !view_command_state.drag_cursor_with_mouse;
  // Placing the crosshair on itself brings the pointer to it when the option was switched on.
  set_crosshair_world(view_window.crosshair_x, view_window.crosshair_y);
}

void toggle_frame_visible_command() {
  if (CK4170View* view = main_view()) view->toggle_frame_visible();
}

// Rows of the view's commands.
const VIEW_COMMAND commands[] = {
    {32811, zoom_show_all, nullptr, nullptr},
    {33310, [] { settings_block.word(SB_PREFERENCES) ^= SB_PREF_EXCLUDE_ORIGIN; }, nullptr,
     [] { return !zoom_excludes_origin(); }},
    {32810, zoom_on_frame, nullptr, nullptr},
    {32808, [] { zoom_step_at_crosshair(true); }, nullptr, nullptr},
    {32809, [] { zoom_step_at_crosshair(false); }, nullptr, nullptr},
    {33034, zoom_to_reference, nullptr, nullptr},
    {33033, set_reference_zoom, nullptr, nullptr},
    {33097, centre_at_cursor, nullptr, nullptr},
    {32894, [] { pan(STEP_LEFT); }, nullptr, nullptr},
    {32896, [] { pan(STEP_RIGHT); }, nullptr, nullptr},
    {32898, [] { pan(STEP_UP); }, nullptr, nullptr},
    {32899, [] { pan(STEP_DOWN); }, nullptr, nullptr},
    {33004, redraw, nullptr, nullptr},
    {32789,
     [] {
       grid_command(0);
       focus();
     },
     nullptr, grid_displayed},
    {32914, [] { grid_choice(2, false, grid_dragged()); }, nullptr, [] { return !grid_dragged(); }},
    {32915, [] { grid_choice(2, true, grid_dragged()); }, nullptr, grid_dragged},
    {32916, [] { grid_choice(1, false, grid_variable()); }, nullptr, [] { return !grid_variable(); }},
    {32917, [] { grid_choice(1, true, grid_variable()); }, nullptr, grid_variable},
    {1287, [] { grid_command(2); }, grid_displayed, [] { return !grid_dragged(); }},
    {1288, [] { grid_command(1); }, grid_displayed, [] { return !grid_variable(); }},
    {32792, toggle_full_screen_cursor, nullptr, [] { return (grid_options() & FULL_SCREEN_CURSOR) != 0; }},
    {33086, [] { set_grid_options(grid_options() ^ PAN_AT_VIEW_MARGINS); }, nullptr,
     [] { return (grid_options() & PAN_AT_VIEW_MARGINS) != 0; }},
    {32802, [] { flip_visibility(VISIBLE_PADS_BIT); }, nullptr,
     [] { return (view_visibility_flags & VISIBLE_PADS_BIT) != 0; }},
    {32803, [] { flip_visibility(VISIBLE_TRACES_BIT); }, nullptr,
     [] { return (view_visibility_flags & VISIBLE_TRACES_BIT) != 0; }},
    {33221, [] { flip_visibility(VISIBLE_POLYGONS_BIT); }, nullptr,
     [] { return (view_visibility_flags & VISIBLE_POLYGONS_BIT) != 0; }},
    {32804, [] { flip_visibility(VISIBLE_SELECTED); }, nullptr,
     [] { return (view_visibility_flags & VISIBLE_SELECTED) != 0; }},
    {32805, [] { flip_visibility(VISIBLE_UNSELECTED); }, nullptr,
     [] { return (view_visibility_flags & VISIBLE_UNSELECTED) != 0; }},
    {33081, [] { select_display(0); }, nullptr, [] { return view_options.selection_display_mode == 0; }},
    {33082, [] { select_display(1); }, nullptr, [] { return view_options.selection_display_mode == 1; }},
    {33083, [] { select_display(2); }, nullptr, [] { return view_options.selection_display_mode == 2; }},
    {33084, [] { select_display(3); }, nullptr, [] { return view_options.selection_display_mode == 3; }},
    {33226,
     [] {
       view_options.draw_layer_colors_with_xor = !view_options.draw_layer_colors_with_xor;
       redraw();
     },
     nullptr, [] { return view_options.draw_layer_colors_with_xor; }},
    // The edit tool's own option: inserted chamfers are arcs.
    {33441, [] { arc_chamfer_mode = !arc_chamfer_mode; }, nullptr, [] { return arc_chamfer_mode; }},
    {32797, [] { step_layer(1); }, job_holds_elements, nullptr},
    {32798, [] { step_layer(-1); }, job_holds_elements, nullptr},
    {33262, [] { step_board_layer(1); }, job_holds_elements, nullptr},
    {33263, [] { step_board_layer(-1); }, job_holds_elements, nullptr},
    {33589, [] { settings_block.word(SB_VIEW_OPTION_BITS) ^= SB_VIEW_BOARD0_VISIBLE; }, nullptr, board0_always_visible},
    {32990, mark_at_crosshair, nullptr, nullptr},
    {57643, undo_last_step, undo_available, nullptr},
    {32997, go_to_mark, [] { return job_display.position_marked; }, nullptr},
    {33710, [] { copy_view_to_clipboard(); }, nullptr, nullptr},
    {33678, [] { navigate_selection("selected"); }, [] { return !element_dbs[SELECTED_DATABASE].is_empty(); }, nullptr},
    {32933, toggle_drag_cursor, nullptr, [] { return view_command_state.drag_cursor_with_mouse; }},
    {32930, [] { page_view_screenful(false); }, nullptr, nullptr},
    {32931, [] { page_view_screenful(true); }, nullptr, nullptr},
    {1726, focus_floating_window_or_view, nullptr, nullptr},
    {33360, toggle_frame_visible_command, nullptr, frame_shown},
    {2, [] {}, nullptr, nullptr},
};

// Compares field by field with a default-constructed state. A field added to VIEW_COMMAND_STATE
// must be added here as well, while reset_view_commands covers it by itself.
bool state_at_start() {
  const VIEW_COMMAND_STATE start;
  const VIEW_COMMAND_STATE& s = view_command_state;
  return s.reference_zoom == start.reference_zoom && s.previous_zoom == start.previous_zoom &&
         s.drag_cursor_with_mouse == start.drag_cursor_with_mouse;
}
const bool registered = register_process_state("view: command state", state_at_start, reset_view_commands);

}  // namespace

std::span<const VIEW_COMMAND> view_commands() { return commands; }

// Returns null for an unknown id. The pointer is into the static table, so it stays valid; with
// duplicate ids the first row wins.
const VIEW_COMMAND* find_view_command(int id) {
  for (const VIEW_COMMAND& c : commands)
    if (c.id == id) return &c;
  return nullptr;
}

void reset_view_commands() { view_command_state = VIEW_COMMAND_STATE{}; }

// The stored bit means exclude, the opposite of the menu's check mark and of the flag
// zoom_show_all passes on, so both negate this.
bool zoom_excludes_origin() { return (settings_block.word(SB_PREFERENCES) & SB_PREF_EXCLUDE_ORIGIN) != 0; }

// Toggles between the reference zoom and the last other zoom, about the crosshair. With reference
// 1 and zoom 4, the first call stores 4 as previous and targets 1; called again at zoom 1, it
// targets 4.
void zoom_to_reference() {
  const double target = view_window.zoom != view_command_state.reference_zoom ? view_command_state.reference_zoom
                                                                              : view_command_state.previous_zoom;
  // Stored only away from the reference; otherwise the zoom to return to would be overwritten by
  // the reference itself.
  if (view_window.zoom != view_command_state.reference_zoom) view_command_state.previous_zoom = view_window.zoom;
  view_window.zoom_to(target, view_window.crosshair_x, view_window.crosshair_y, true, true);
}

void set_reference_zoom() {
  view_command_state.reference_zoom = view_window.zoom;
  show_message_or_status(false, "Reference zoom level set to %g", view_window.zoom);
}

void show_only_layer(int layer) {
  for (int l = 1; l <= MAX_LAYER; ++l) set_visible(l, l == layer || skips_board0(l));
  redraw();
}

// Walks the used layers as a ring from the current one, stopping at the first that holds elements
// and is not passed over as board 0. Direction 0 skips the walk and just shows the current layer
// alone.
void step_layer(int direction) {
  const int highest = highest_used_layer();
  if (highest < 2 && direction != 0) {
    beep_warning();
    return;
  }
  // A current layer above the highest used one starts from the highest. The inner max keeps the
  // bounds ordered when no layer is used, since std::clamp needs low not above high.
  int layer = std::clamp(current_layer(), 1, std::max(highest, 1));
  if (direction != 0) {
    // At most one full turn: if no other layer qualifies, the walk ends on the layer it started
    // from.
    for (int tries = 0; tries < highest; ++tries) {
      layer += direction;
      if (layer > highest || layer < 1) {
        // With highest 4, stepping +1 from 4 gives 5 and wraps to 1; stepping -1 from 1 gives 0
        // and wraps to 4. The beep tells the user about the wrap.
        layer = layer > highest ? 1 : highest;
        beep_warning();
      }
      if (skips_board0(layer)) continue;
      if (layer_has_elements(layer)) break;
    }
  }
  make_current(layer);
  show_layer_status(layer);
  show_only_layer(layer);
}

// Steps by board number rather than layer number, so layers need not be in board order. One pass
// finds both the nearest board ahead and the one to wrap to, then all layers of the chosen board
// are shown together.
void step_board_layer(int direction) {
  const int current_board = layer_attrs[std::clamp(current_layer(), 1, MAX_LAYER)].cfg.bnum;
  // Layers count from 1, so 0 means none found yet.
  int found = 0, found_board = 0, wrap = 0, wrap_board = 0;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    if (!layer_has_elements(layer) || skips_board0(layer)) continue;
    const int board = layer_attrs[layer].cfg.bnum;
    const bool ahead = direction > 0 ? board > current_board : board < current_board;
    const bool better = direction > 0 ? board < found_board : board > found_board;
    // The comparison is strict, so among layers of the same board the lowest layer number is kept
    // and becomes current.
    if (ahead && (!found || better)) found = layer, found_board = board;
    const bool wrap_better = direction > 0 ? board < wrap_board : board > wrap_board;
    // The wrap target is the lowest board when going up and the highest when going down. With
    // boards 1, 2 and 4, up from 2 finds 4; up from 4 finds nothing ahead and wraps to 1.
    if (!wrap || wrap_better) wrap = layer, wrap_board = board;
  }
  if (!found) found = wrap, found_board = wrap_board;
  // No layer qualifies, so the current layer and visibility stay as they were.
  if (!found) return;
  make_current(found);
  const std::string type = layer_attrs[found].cfg.type_name();
  const std::string name = layer_name(found);
  if (name.empty()) show_message_or_status(false, "Board layer %d (%s)", found_board, type.c_str());
  else show_message_or_status(false, "Board layer %d (%s): %s", found_board, type.c_str(), name.c_str());
  int lowest = 0;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    const bool on_board = layer_attrs[layer].cfg.bnum == found_board;
    set_visible(layer, on_board || skips_board0(layer));
    // Remembers the board's lowest layer with elements, which alone decides the scratch message
    // below.
    if (on_board && !lowest && layer_has_elements(layer)) lowest = layer;
  }
  redraw();
  if (lowest && (layer_attrs[lowest].cfg.state & LAYER_SCRATCH)) {
    if (layer_attrs[lowest].cfg.state & LAYER_NEGATIVE) show_error_number(112, lowest, found_board);
    else show_error_number(111, lowest, found_board);
  }
}

bool copy_view_to_clipboard() {
  CK4170View* view = main_view();
  // The order matters: the view pointer is tested before use, and render_view runs only once no
  // suspension or other pass stands in the way.
  if (!view || painting_suspended() || render_pass_running() || !view->render_view(true)) {
    show_error_text("Can't render");
    return false;
  }
  // copy() gives the clipboard its own pixels, so later renders into the screen image cannot
  // change them.
  QApplication::clipboard()->setImage(view->screen_image().copy());
  show_message("View has been copied to clipboard. You can paste into a document");
  return true;
}

void page_view_screenful(bool next) {
  CK4170View* view = main_view();
  if (!view || painting_suspended() || !view->apply_pending_size()) {
    beep_warning();
    return;
  }
  lRECT box = lRECT::empty();
  visible_extents(box);
  // The box starts empty and visible_extents fills it in; if it is still not ordered there is no
  // visible data to page over.
  if (!box.is_ordered()) {
    beep_warning();
    return;
  }
  view->show_screenful(next, box);
  refresh_navigation_bar(false);
  focus();
}

void focus_floating_window_or_view() {
  if (!focus_last_floating_window()) focus();
}
