#include "view/qt/pick_dispatch.h"

#include <QGuiApplication>

#include <cmath>
#include <string>

#include "edit/chains.h"
#include "edit/clip.h"
#include "edit/copy_move.h"
#include "edit/draw_to_flash.h"
#include "edit/edit_engine.h"
#include "edit/edit_tool.h"
#include "edit/path_lead_in.h"
#include "edit/trim.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/stroke_text.h"
#include "model/text_commands.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/text_units.h"
#include "view/blankouts.h"
#include "view/overlays.h"
#include "view/qt/edit_tool_adapter.h"
#include "view/qt/main_view.h"
#include "view/qt/view_cursors.h"
#include "view/qt/view_host.h"
#include "view/qt/view_input.h"
#include "view/qt/view_tool_modes.h"
#include "view/render_pass.h"
#include "view/transform.h"

namespace {

lPOINT to_screen(const lPOINT& world) {
  lPOINT p;
  return world_to_screen(p, world.x, world.y);
}

EDIT_TOOL_ADAPTER edit_tool_adapter;
// The pick mode shared by the cursor report of the automation link and the design-check review.
constexpr uint32_t SHARED_REPORT_PICK = 33299;
// The editing modes whose clicks run here.
constexpr uint32_t BLANKOUT_INSERT_MODE = 33155;
constexpr uint32_t INSERT_TEXT_MODE = 32836, INSERT_LOCATION_MODE = 33241, CHAIN_PLAIN_MODE = 33025,
                   CHAIN_BRANCHING_MODE = 33026, CONNECTED_MODE = 33744, TRIM_TRACES_MODE = 33655,
                   ALIGN_ELEMENTS_MODE = 33305, DRAW_TO_FLASH_MODE = 33065, CHAMFER_OF_RADIUS_MODE = 33735,
                   CLIP_AND_REPLACE_MODE = 33191;
constexpr uint32_t SET_LEAD_IN_MODE = 33385;

void redraw_view() {
  view_values.needs_redraw = true;
  if (CK4170View* view = main_view()) view->invalidate_view();
}

LAYER_SET all_layers() { return LAYER_SET(true); }

class VIEW_PICK_HOST : public PICK_HOST {
 public:
  bool painting_suspended() const override { return ::painting_suspended(); }
  lPOINT crosshair() const override { return {view_window.crosshair_x, view_window.crosshair_y}; }
  int modifier_keys() const override { return current_modifier_keys(); }
  lPOINT screen_size_of(const lRECT& rect) const override {
    lPOINT size{rect.xmax - rect.xmin, rect.ymax - rect.ymin};
    world_delta_to_screen(size);
    return {std::abs(size.x), std::abs(size.y)};
  }
  double pixels_per_mm_x() const override { return view_values.screen_pixels_per_mm_x; }
  double pixels_per_mm_y() const override { return view_values.screen_pixels_per_mm_y; }
  bool selection_empty() const override { return element_dbs[SELECTED_DATABASE].is_empty(); }
  bool drag_cursor_with_mouse() const override { return view_hooks::drag_cursor_with_mouse(); }
  bool ask_mode_parameters(uint32_t id, int) override {
    if (id == CHAMFER_OF_RADIUS_MODE) return ask_chamfer_radius();
    if (id == CLIP_AND_REPLACE_MODE) return ask_replacing_pad_dcode();
    // Insert > Text...: the text and its settings come first; the clicks place it.
    if (id == INSERT_TEXT_MODE) return run_text_entry_dialog(nullptr) && !text_defaults.last_text.empty();
    // The areas being drawn are shown with the ones there already.
    if (id == BLANKOUT_INSERT_MODE) {
      set_blankouts_shown(true);
      redraw_view();
    }
    return !is_view_tool_mode(id) || enter_view_tool_mode(id);
  }
  void mode_ended(uint32_t id) override { leave_view_tool_mode(id); }
  void show_cursor_and_prompt(uint32_t, int) override { set_mode_cursor(main_view(), 3); }
  // An Edit Traces mode names itself in the status line: its menu text, without mnemonic and key.
  void show_progress_text(uint32_t id) override {
    const char* label = view_host::menu_label(static_cast<int>(id));
    if (!label) return;
    std::string text;
    for (const char* c = label; *c && *c != '\t'; ++c) {
      if (*c == '&' && c[1] != '&') continue;
      if (*c == '&') ++c;
      text += *c;
    }
    show_progress("%s", text.c_str());
  }
  // Only a progress text goes: a result a mode's last click reported stays.
  void clear_progress_text() override {
    if (progress_text_shown) ::clear_progress_text();
  }
  void error(int number) override { show_error_number(number); }
  void zoom_to_window(const lRECT& window) override {
    view_window.zoom_to_rect(window, drag_cursor_with_mouse() ? 0 : 1, true);
    redraw_view();
  }
  void zoom_step_at(const lPOINT& point, bool zoom_in) override {
    const lPOINT anchor = to_screen(point);
    view_window.zoom_step(zoom_in, &anchor, 0);
    redraw_view();
  }
  void select_window(const lRECT& window, int select_mode, bool wholly_inside) override {
    // The trace-drag modes take what crosses the window too (their stretched ends), Move Trace only
    // what lies wholly inside; the selection tool follows the Crossing switch.
    const bool crossing = is_trace_drag_mode(pick_mode.id) ? !wholly_inside : crossing_windows();
    // Only the layers the selection filter shows ("Only L2": that layer alone).
    select_passing_elements(select_mode, filter_layer_set(), &window, crossing, false);
    redraw_view();
  }
  void select_at(const lPOINT& point, int select_mode) override {
    select_at_point(select_mode, point, model_hooks::align_to_endpoints_only());
    redraw_view();
  }
  void set_job_frame(const lRECT& window) override { ::set_job_frame(window); }
  void add_blankout(const lRECT& window) override { insert_blankout(window); }
  void clip_window(const lRECT& window, bool replace, bool deselect_first) override {
    clip_to_window(deselect_first, window, replace, replace ? replacing_pad_aperture : NO_APERTURE);
    redraw_view();
  }
  // The trace under the click: the crosshair is there.
  void break_trace_at(const lPOINT&, bool deselect_first) override {
    break_trace_at_point(deselect_first);
    redraw_view();
  }
  void mark_as_text(const lRECT& window) override {
    // What the selection filter shows is what is grouped, on its layers.
    select_passing_elements(0, filter_layer_set(), &window, false, true);
    if (!element_dbs[SELECTED_DATABASE].is_empty()) group_selected_as_text(false);
    redraw_view();
  }
  void start_frame_drag(const lPOINT&) override { enter_frame_drag(FRAME_DRAW_NEW); }
  void end_frame_drag(bool) override { ::end_frame_drag(); }
  bool frame_drag_active() const override { return job_frame_drag.mode != FRAME_NO_DRAG; }
  void set_mark(const lPOINT& point) override { toggle_mark(point.x, point.y, false); }
  lPOINT mark() const override { return job_display.marked_position; }
  void erase_mark() override { ::erase_mark(); }
  void deselect_all() override { select_passing_elements(-1, all_layers(), nullptr, false, true); }
  lPOINT snapped_click_point() const override { return ::snapped_click_point(); }
  void move_selection(const lPOINT& displacement) override {
    move_delta = displacement;
    copy_selection(COPY_MODE_MOVE, 0);
    redraw_view();
  }
  void stretch_in_window(const lRECT& window, const lPOINT& displacement) override {
    move_delta = displacement;
    ::stretch_in_window(window);
    redraw_view();
  }
  bool clear_navigation_mark() override { return false; }
  bool clear_clipboard_elements() override { return edit_tool_hooks::clear_clipboard_elements(); }
  // The editing modes' clicks, then the view tools'; a mode that neither takes keeps its step.
  bool mode_click(uint32_t id, int& step) override {
    if (id == SHARED_REPORT_PICK && view_tool_hooks::report_pick_click(crosshair())) return true;
    if (const int kept = edit_mode_click(id, step); kept >= 0) return kept != 0;
    return !is_view_tool_mode(id) || view_tool_mode_click(id, step);
  }

 private:
  // The clicks of the editing modes: 1 keeps the mode (at the new step), 0 leaves it, -1 when the
  // mode is not one of them.
  int edit_mode_click(uint32_t id, int& step) {
    const lPOINT at = crosshair();
    switch (id) {
      case INSERT_TEXT_MODE:
        insert_text_here(at.x, at.y);
        redraw_view();
        return 0;
      case SET_LEAD_IN_MODE:
        // A miss says why; the mode stays for the next path either way.
        set_lead_in_at_crosshair();
        redraw_view();
        return 1;
      case INSERT_LOCATION_MODE:
        insert_location(snapped_click_point().x, snapped_click_point().y);
        redraw_view();
        return 1;
      case CHAIN_PLAIN_MODE:
      case CHAIN_BRANCHING_MODE: {
        const int keys = modifier_keys();
        if (!(keys & (INPUT_SHIFT | INPUT_CTRL))) select_all_elements(false);
        select_chain((keys & INPUT_CTRL) != 0, id == CHAIN_BRANCHING_MODE);
        redraw_view();
        return 1;
      }
      case CONNECTED_MODE:
        select_connected_at_crosshair();
        redraw_view();
        return 1;
      case TRIM_TRACES_MODE: trim_click(step); return 1;
      case DRAW_TO_FLASH_MODE:
        // One pad a click; the mode stays for the next one.
        flash_drawn_pad_at_cursor();
        redraw_view();
        return 1;
      case ALIGN_ELEMENTS_MODE: {
        // Done once aligned; a miss keeps the mode for another pick.
        const bool aligned = align_selection_to_pick();
        redraw_view();
        return aligned ? 0 : 1;
      }
      default: return -1;
    }
  }

  // The first click picks a trace as a new selection, the second adds one and trims the pair.
  void trim_click(int& step) {
    const lPOINT at = crosshair();
    const PICK_CANDIDATE* chosen = pick_at_point(step == 0 ? 0 : 1, at.x, at.y, model_hooks::align_to_endpoints_only());
    const bool trace = chosen && !chosen->group && chosen->bucket &&
                       (chosen->bucket->type == EL_TRACE || chosen->bucket->type == EL_ARC);
    if (chosen) move_picked_element(*chosen, true);
    pick_state.candidates.clear();
    const char* failure = nullptr;
    if (!trace) failure = "You need to pick a trace";
    else if (step == 0) step = 1;
    else if (trim_picked_pair()) step = 0;
    else failure = "";  // the trim said why
    if (failure) {
      beep_warning();
      if (*failure) set_status_text(failure);
      deselect_all();
      step = 0;
    }
    redraw_view();
  }
};

VIEW_PICK_HOST view_pick_host;

}  // namespace

void attach_pick_services() {
  install_pick_services(&edit_tool_adapter, &view_pick_host);
  install_edit_tool_on_view();
  model_hooks::cancel_pick_mode = cancel_pick_mode_for_cleared_job;
}

void start_rubber_frame_at(const lPOINT& world) { edit_tool_adapter.rubber_frame(0, world); }

bool rubber_frame_is_active() { return edit_tool_adapter.rubber_frame_active(); }

void select_element_at(const lPOINT& world, int select_mode) { view_pick_host.select_at(world, select_mode); }

void move_rubber_frame_to(int32_t x, int32_t y) {
  lPOINT world;
  view_window.screen_to_world(world, x, y);
  edit_tool_adapter.move_frame_corner(world);
}

int last_edit_tool_action() { return edit_tool_adapter.last_action; }

int current_modifier_keys() {
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  return (held & Qt::ShiftModifier ? INPUT_SHIFT : 0) | (held & Qt::ControlModifier ? INPUT_CTRL : 0) |
         (held & Qt::AltModifier ? INPUT_ALT : 0);
}

void set_mode_cursor(CK4170View* view, unsigned flags) {
  if (!view || view_is_dragged()) return;
  MODE_DISPLAY_CONTEXT context;
  context.modifier_keys = current_modifier_keys();
  context.around_cursor = around_cursor_choice();
  context.from_edge = edit_tool.from_edge != 0;
  context.metric = job_metric;
  if (flags & 2) view->set_view_cursor(mode_cursor(pick_mode.id, pick_mode.step, context));
  if (flags & 1) {
    const char* prompt = mode_prompt(pick_mode.id, pick_mode.step, context);
    const MODE_ROW* row = find_mode_row(pick_mode.id);
    // A mode marked so in its row, or a mode without a row, shows its command's status text, which
    // the frame holds.
    if (!prompt && pick_mode.id != 0 && (!row || row->own_prompt)) view_host::set_idle_prompt(pick_mode.id);
    else view_host::set_status_prompt(prompt ? prompt : "");
  }
}
