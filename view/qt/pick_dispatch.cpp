#include "view/qt/pick_dispatch.h"

#include <QGuiApplication>

#include <cmath>
#include <string>

#include "model/element_db.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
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
  // The modes' dialogs come with their operations; until then every other mode enters without asking.
  bool ask_mode_parameters(uint32_t id, int) override { return !is_view_tool_mode(id) || enter_view_tool_mode(id); }
  void show_cursor_and_prompt(uint32_t, int) override { set_mode_cursor(main_view(), 3); }
  void show_progress_text(uint32_t) override {}
  void clear_progress_text() override {}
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
  void select_window(const lRECT& window, int select_mode, bool) override {
    select_passing_elements(select_mode, all_layers(), &window, pick_globals.crossing, false);
    redraw_view();
  }
  void select_at(const lPOINT& point, int select_mode) override {
    select_at_point(select_mode, point, model_hooks::align_to_endpoints_only());
    redraw_view();
  }
  void set_job_frame(const lRECT& window) override { ::set_job_frame(window); }
  void add_blankout(const lRECT& window) override { insert_blankout(window); }
  // Clipping, breaking and text marking arrive with the editing operations.
  void clip_window(const lRECT&, bool, bool) override { beep_warning(); }
  void break_trace_at(const lPOINT&, bool) override { beep_warning(); }
  void mark_as_text(const lRECT&) override { beep_warning(); }
  void start_frame_drag(const lPOINT&) override { enter_frame_drag(FRAME_DRAW_NEW); }
  void end_frame_drag(bool) override { ::end_frame_drag(); }
  bool frame_drag_active() const override { return job_frame_drag.mode != FRAME_NO_DRAG; }
  void set_mark(const lPOINT& point) override { toggle_mark(point.x, point.y, false); }
  lPOINT mark() const override { return job_display.marked_position; }
  void erase_mark() override { ::erase_mark(); }
  void deselect_all() override { select_passing_elements(-1, all_layers(), nullptr, false, true); }
  lPOINT snapped_click_point() const override { return ::snapped_click_point(); }
  void move_selection(const lPOINT&) override { beep_warning(); }
  void stretch_in_window(const lRECT&, const lPOINT&) override { beep_warning(); }
  bool clear_navigation_mark() override { return false; }
  bool clear_clipboard_elements() override { return false; }
  // Modes whose click belongs to operations not built yet keep their step.
  bool mode_click(uint32_t id, int& step) override {
    if (id == SHARED_REPORT_PICK && view_tool_hooks::report_pick_click(crosshair())) return true;
    return !is_view_tool_mode(id) || view_tool_mode_click(id, step);
  }
};

VIEW_PICK_HOST view_pick_host;

}  // namespace

void attach_pick_services() {
  install_pick_services(&edit_tool_adapter, &view_pick_host);
  install_edit_tool_on_view();
  model_hooks::cancel_pick_mode = [](bool quiet) { pick_mode.cancel(quiet); };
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
  if (flags & 2) view->set_view_cursor(mode_cursor(pick_mode.id, pick_mode.step, context));
  if (flags & 1) {
    const char* prompt = mode_prompt(pick_mode.id, pick_mode.step, context);
    view_host::set_status_prompt(prompt ? prompt : "");
  }
}
