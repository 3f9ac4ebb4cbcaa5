/*
 * Carries out the commands that move the view to elements, change the selection and its filter,
 * and switch the grid, scroll bars and coordinate display. add_navigation_commands registers each
 * handler with the rule for its enabled state, check mark or caption, and also installs the hooks
 * through which the view's overlays and tools reach this code. The handlers share global state,
 * above all active_element, which the picks set and the stepping commands then walk along. A
 * handler that changes what is drawn asks for a redraw, and several give the keyboard focus back
 * to the view. Frame and view are looked up at each use and may be null.
 */
#include "app/navigation_commands.h"

#include <QDialog>

#include <algorithm>
#include <map>

#include "app/dialog_bars.h"
#include "app/layer_pick_commands.h"
#include "app/main_frame.h"
#include "app/settings/profile.h"
#include "dialogs/auto_snap_dialog.h"
#include "dialogs/generic_dialogs.h"
#include "dialogs/layer_pick_dialogs.h"
#include "dialogs/select_dialog.h"
#include "edit/dcode_table.h"
#include "edit/edit_tool.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/element_texts.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "utility/command_ids.h"
#include "utility/files.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/progress_dialog.h"
#include "view/overlays.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/qt/view_tool_modes.h"
#include "view/render_pass.h"
#include "view/transform.h"

namespace {

// Message numbers for show_error_number, used by the stepping commands in the order of their
// tests.
constexpr int INSPECT_FIRST = 83, ELEMENT_NOT_VISIBLE = 38, ONLY_ARCS_AND_POLYGONS = 51;
constexpr int CANCEL_OPERATION = 33011, TOOL_SETUP = 33292, DCODE_DIMENSIONS = 32975, POLAR_BUTTON = 1738;
constexpr int ONLY_CURRENT_LAYER = 1251, ONLY_CURRENT_DCODE = 1252, ONLY_CURRENT_NET = 1253;
constexpr int32_t AUTO_SNAP_ACTIVE = 0x80;
constexpr int32_t MAX_GRID_STEP = 1000000000;
constexpr uint8_t VISIBLE_PADS = 0x01, VISIBLE_TRACES = 0x02, VISIBLE_POLYGONS = 0x10;

void focus_view() {
  if (CK4170View* view = main_view()) view->focus_view();
}

// The flag is set even when there is no view to invalidate.
void redraw_view() {
  view_values.needs_redraw = true;
  if (CK4170View* view = main_view()) view->invalidate_view();
}

// Runs another command through the frame's route; false also when there is no frame.
bool send(int id) {
  CMainFrame* frame = main_frame();
  return frame && frame->send_frame_command(id);
}

void enable_with_elements(CMD_UI& ui) { ui.enabled = job_has_elements(); }
void enable_with_selection(CMD_UI& ui) { ui.enabled = !element_dbs[SELECTED_DATABASE].is_empty(); }

bool auto_snap_on() { return (settings_block.word(SB_GENERAL_FLAGS) & AUTO_SNAP_ACTIVE) != 0; }

// The sum is made in 64 bits because two valid coordinates can exceed 32: 2000000000 and
// 2100000000 add up to 4100000000, while their middle, 2050000000, fits again.
lPOINT box_middle(const lRECT& box) {
  return {static_cast<int32_t>((int64_t{box.xmin} + box.xmax) / 2),
          static_cast<int32_t>((int64_t{box.ymin} + box.ymax) / 2)};
}

// ---- Go > Closest Active Element --------------------------------------------------------------------

void align_to_closest() {
  // The pick has no distance limit, so it is not the distance from the crosshair that makes it
  // fail.
  if (!pick_element_at(active_element, PICK_BOTH, model_hooks::align_to_endpoints_only(), true, NO_DISTANCE_LIMIT))
    beep_warning();
  focus_view();
}

void closest_properties() {
  WAIT_CURSOR wait;
  pick_with_filter(true);
}

void centre_of_closest() {
  WAIT_CURSOR wait;
  // A failed pick must end here, otherwise the view would move to the middle of whatever element
  // was active before.
  if (!pick_element_at(active_element, PICK_BOTH, model_hooks::align_to_endpoints_only(), false, NO_DISTANCE_LIMIT)) {
    beep_warning();
    return;
  }
  lRECT box;
  active_element.bbox(box);
  const lPOINT middle = box_middle(box);
  view_window.go_to(middle.x, middle.y, true);
}

void run_auto_snap_dialog() {
  // The dialog works on local copies, so cancelling it leaves the settings block as it was.
  bool active = auto_snap_on();
  int32_t tolerance = settings_block.word(SB_AUTO_SNAP);
  CDlgAutoSnap dialog(&active, &tolerance, main_frame());
  if (dialog.exec() != QDialog::Accepted) return;
  settings_block.word(SB_AUTO_SNAP) = tolerance;
  int32_t& flags = settings_block.word(SB_GENERAL_FLAGS);
  // Only the one bit changes and the other general flags survive: 0x81 with the snap switched off
  // becomes 0x01.
  flags = active ? (flags | AUTO_SNAP_ACTIVE) : (flags & ~AUTO_SNAP_ACTIVE);
}

// ---- Other Endpoint, Arc Center ----------------------------------------------------------------------

bool current_element_visible() {
  const EL_HANDLE& element = active_element;
  // The range test must come before the table access, as the layer number is the index. It also
  // turns away an element whose layer is 0.
  if (element.layer < 1 || element.layer > MAX_LAYER || !(layer_attrs[element.layer].cfg.state & LAYER_VISIBLE))
    return false;
  // Arcs share the bit of the traces; every type other than pad, trace and arc is judged by the
  // polygon bit.
  const uint8_t bit = element.type == EL_PAD                               ? VISIBLE_PADS
                      : element.type == EL_TRACE || element.type == EL_ARC ? VISIBLE_TRACES
                                                                           : VISIBLE_POLYGONS;
  if (!(view_visibility_flags & bit)) return false;
  const bool drawn_with_aperture = element.type == EL_PAD || element.type == EL_TRACE || element.type == EL_ARC;
  // An aperture number above APERTURE_COUNT is not looked up in the table and counts as visible. A
  // blanked aperture hides a pad, trace or arc, but has no bearing on other types.
  return !drawn_with_aperture || element.aperture > static_cast<uint32_t>(APERTURE_COUNT) ||
         apertures[element.aperture].shape.type != SHAPE_BLANKED;
}

// Decides the captions of the two stepping commands and helps to enable the second, so the menu
// speaks of vertices for polygons and paths and of endpoints otherwise.
bool stepping_vertices() { return active_element.type == EL_POLYGON || active_element.type == EL_PATH; }

// ---- Selection ----------------------------------------------------------------------------------------

void global_select_command(int mode) {
  // The mode is 0 for a new selection, 1 to add and -1 to remove, as the three registrations below
  // pass it.
  global_select(mode, nullptr, false, false);
  redraw_view();
  focus_view();
}

void select_layers_command() {
  LAYER_SET layers;
  // Cancelling, or accepting with no layer chosen, returns before the present selection is
  // touched.
  if (!choose_layer_range("Select Layers", layers) || !layers.any()) return;
  select_all_elements(false);
  const uint32_t count = move_layer_set(layers, SELECTED_DATABASE, 0, false, true);
  std::string message;
  format_selection_message(message, 0, count, true, false);
  set_status_text(message.c_str());
  redraw_view();
}

void centre_of_selection() {
  // The box starts out empty and grows with the selected elements. If none contribute it stays
  // unordered, which is the sign below that there is no middle to go to.
  lRECT box = lRECT::empty();
  element_dbs[SELECTED_DATABASE].bbox(box, true, true, true, nullptr);
  if (!box.is_ordered()) {
    beep_warning();
    return;
  }
  const lPOINT middle = box_middle(box);
  view_window.go_to(middle.x, middle.y, true);
}

void run_select_dialog() {
  CSelectDialog dialog(main_frame());
  if (dialog.exec() == QDialog::Accepted) redraw_view();
}

// The flip comes first, because the bars read the filter when they are updated. A plain function
// pointer is enough since the switches capture nothing.
void only_switch(void (*flip)()) {
  flip();
  if (CMainFrame* frame = main_frame()) frame->update_bars();
  redraw_view();
}

// ---- Grid, scroll bars, coordinates --------------------------------------------------------------------

bool valid_grid_step(int step) { return step >= 1 && step <= MAX_GRID_STEP; }

void grid_units_command() {
  // The dialog edits this array; the job's grid step is written only after it is accepted.
  int steps[2] = {job_display.grid_step.x, job_display.grid_step.y};
  CDialogXY dialog("Grid units", steps, CDialogXY::X_COORDINATE | CDialogXY::Y_COORDINATE, valid_grid_step, nullptr,
                   main_frame());
  if (dialog.exec() == QDialog::Accepted) {
    const bool displayed = (grid_options() & GRID_DISPLAYED) != 0;
    // The same call stands on both sides of the change: this one has to run while the old step is
    // still in force, the later one after update_screen_grid has taken up the new step.
    if (displayed) draw_screen_grid(false);
    // Holds both steps at 1 or more whatever the dialog delivers; 0 would become 1.
    job_display.grid_step = {std::max(steps[0], 1), std::max(steps[1], 1)};
    update_screen_grid();
    if (displayed) draw_screen_grid(false);
    if (CMainFrame* frame = main_frame()) frame->update_bars();
  }
  focus_view();
}

// Without a view the answer is no, so the toggle would then ask for the bars to be shown.
bool scroll_bars_shown() {
  const CK4170View* view = main_view();
  return view && view->scroll_bars_shown();
}

void toggle_scroll_bars() {
  const bool show = !scroll_bars_shown();
  // The setting outlives the session: the profile's flag goes with the bars.
  profile_values.view_flags =
      show ? (profile_values.view_flags | VIEW_FLAG_SCROLL_BARS) : (profile_values.view_flags & ~VIEW_FLAG_SCROLL_BARS);
  // The profile flag has already changed, but the bars follow only when the deferred action runs;
  // until then scroll_bars_shown() still gives the old state. The parameter is 1 to show and 0 to
  // hide.
  if (CMainFrame* frame = main_frame()) frame->PostDeferredAction(DEFERRED_SCROLL_BARS, show);
}

bool polar_shown() { return (edit_tool.overlay_flags & OVERLAY_POLAR) != 0; }

void coordinate_display(bool polar) {
  // The button's command is sent only when the display differs from the one wanted, since it
  // switches between the two: choosing Polar while polar is shown must not turn it off.
  if (polar != polar_shown()) send(POLAR_BUTTON);
  focus_view();
}

// Esc and Edit > Cancel current operation: with the view holding the keyboard focus the mode (or, with
// none, a frame drag, the copied shape or the navigation mark) is cancelled; from anywhere else in
// the window the first Esc only gives the view the focus back.
void cancel_current_operation() {
  CK4170View* view = main_view();
  if (!view) return;
  if (!view->hasFocus()) {
    view->focus_view();
    return;
  }
  // While painting is suspended nothing is cancelled, even with the focus in the view.
  if (!painting_suspended()) pick_mode.cancel(false);
}

// The text windows by title; a window closed by the user clears its slot.
std::map<std::string, CShowTextDialog*> text_windows;

}  // namespace

// Answers only whether something lies within the snap tolerance. The element found is dropped, and
// with the snap switched off no search is made.
bool auto_snap_at_crosshair() {
  if (!auto_snap_on()) return false;
  // The snap is a look, not a pick: the current element and the pick state stay as they were.
  const EL_HANDLE current = active_element;
  // A copy, not a reference, because the pick overwrites the global state that is put back below.
  const PICK_STATE state = pick_state;
  EL_HANDLE snapped;
  // A negative setting is raised to 0 before the cast; -1 would otherwise turn into 4294967295 and
  // make the tolerance practically unlimited.
  const uint32_t tolerance = static_cast<uint32_t>(std::max(settings_block.word(SB_AUTO_SNAP), 0));
  const bool found = pick_element_at(snapped, PICK_BOTH, model_hooks::align_to_endpoints_only(), true, tolerance);
  // Both are put back whether or not the pick succeeded.
  active_element = current;
  pick_state = state;
  return found;
}

// Serves both stepping commands: false goes to the other endpoint or next vertex, true to the arc
// centre or previous vertex. The tests run from the general to the particular, so the user sees
// the first reason that applies, and the view moves only after all have passed.
bool step_current_element(bool alternate) {
  if (active_element.type == EL_NONE) {
    show_error_number(INSPECT_FIRST);
    return false;
  }
  if (!current_element_visible()) {
    show_error_number(ELEMENT_NOT_VISIBLE);
    return false;
  }
  if (!active_element.cycle_pick(alternate)) {
    show_error_number(ONLY_ARCS_AND_POLYGONS);
    return false;
  }
  lPOINT at;
  // cycle_pick has just changed which point of the element is picked, so the position must be read
  // after it.
  active_element.pick_point(at);
  view_window.go_to(at.x, at.y, true);
  return true;
}

void show_next_polygon_outline() {
  if (active_element.type == EL_NONE) {
    show_error_number(INSPECT_FIRST);
    return;
  }
  if (!current_element_visible()) {
    show_error_number(ELEMENT_NOT_VISIBLE);
    return;
  }
  EL_HANDLE& polygon = active_element;
  // Stays null both for an element of another type and for a polygon without data, so one test
  // below covers the two.
  lPOLY* outer = polygon.type == EL_POLYGON && polygon.polygon ? polygon.polygon->polygons : nullptr;
  if (!outer) {
    beep_warning();
    show_error_text("Need a polygon (Properties/Select)");
    return;
  }
  // The first outline is the container and those linked after it are its holes, so a missing
  // second outline means that there is nothing to switch to.
  if (!outer->next) {
    beep_warning();
    show_error_text("No holes");
    return;
  }
  // The container and its first hole take turns.
  lPOLY* shown = polygon.picked_poly && polygon.picked_poly != outer ? outer : outer->next;
  // The index and end belong to the outline shown before and could lie outside this one, so they
  // start again at 0. The ends are refreshed before pick_point reads the position.
  polygon.picked_poly = shown;
  polygon.picked_index = 0;
  polygon.picked_end = 0;
  polygon.refresh_ends();
  lPOINT at;
  polygon.pick_point(at);
  view_window.go_to(at.x, at.y, true);
  // The polygon itself is passed on only for the container; a hole is described by its outline
  // alone. The element's offset goes along in both cases.
  const std::string text =
      std::string(shown == outer ? "Container" : "Hole") +
      polygon_text(*shown, shown == outer ? polygon.polygon : nullptr, {polygon.offset_x, polygon.offset_y});
  set_status_text(text.c_str());
}

void show_text_window(const char* title, const std::string& text) {
  // A title not seen before gets a null slot here. References into a std::map stay valid when
  // other titles are added, which is why the window can be given the address of its slot.
  CShowTextDialog*& slot = text_windows[title];
  if (slot) {
    // A second request with the same title refills the open window and brings it forward instead
    // of opening another.
    slot->set_text(text);
    slot->raise();
    slot->activateWindow();
    return;
  }
  // The frame is passed as parent and the slot's address goes with it; the pointer returned by new
  // is not kept here.
  new CShowTextDialog(title, text, &slot, main_frame());
}

bool view_text_file(const char* path) {
  // A window of text is for reading: a file past this size is left to the user's own program.
  constexpr int64_t LARGEST_SHOWN_FILE = 64 << 20;
  std::string text;
  // A null path, a failed read or a file above the limit of 67108864 bytes gives false and opens
  // no window. The path serves as the title, so viewing the same file again refreshes its window.
  if (!path || !read_text_file(path, text, LARGEST_SHOWN_FILE)) return false;
  show_text_window(path, text);
  return true;
}

// An empty update rule, written {}, leaves a command without any condition or mark of its own.
void add_navigation_commands(const ADD_COMMAND& add) {
  overlay_hooks::auto_snap_at_crosshair = auto_snap_at_crosshair;
  // The caller should use the layers only when this returns true, that is, when the dialog was
  // accepted.
  view_tool_hooks::choose_layers = [](const char* title, LAYER_SET& layers) {
    CLayersChooseDialog dialog(title, &layers, nullptr, main_frame());
    return dialog.exec() == QDialog::Accepted;
  };
  add(ID_GO_CLOSEST_ALIGN, align_to_closest, enable_with_elements);
  add(ID_GO_CLOSEST_PROPERTIES, closest_properties, enable_with_elements);
  add(ID_GO_CLOSEST_CENTER, centre_of_closest, enable_with_elements);
  add(ID_GO_AUTO_SNAP, run_auto_snap_dialog, {});
  add(ID_SELECT_OPTIONS, run_select_dialog, {});
  add(
      ID_GO_ACTIVE_FIRST, [] { go_to_active_element(0); }, enable_with_elements);
  add(
      ID_GO_ACTIVE_NEXT, [] { go_to_active_element(1); }, enable_with_elements);
  add(
      ID_GO_ACTIVE_PREVIOUS, [] { go_to_active_element(-1); }, enable_with_elements);
  add(
      ID_GO_OTHER_ENDPOINT, [] { step_current_element(false); },
      [](CMD_UI& ui) {
        // Any active element enables the command, even one with no second point;
        // step_current_element then explains the refusal.
        ui.enabled = active_element.type != EL_NONE;
        ui.text = stepping_vertices() ? "N&ext Vertex\tE" : "Other &Endpoint\tE";
      });
  add(
      ID_GO_ARC_CENTER, [] { step_current_element(true); },
      [](CMD_UI& ui) {
        // Stricter than the rule above: an arc has a centre and polygons and paths have vertices,
        // so a pad or trace leaves this disabled.
        ui.enabled = active_element.type == EL_ARC || stepping_vertices();
        ui.text = stepping_vertices() ? "B&ack Vertex\tShift+E" : "Arc Ce&nter\tShift+E";
      });
  add(ID_GO_CENTER_OF_SELECTION, centre_of_selection, enable_with_selection);
  add(
      ID_SELECT_GLOBAL_NEW, [] { global_select_command(0); }, enable_with_elements);
  add(
      ID_SELECT_GLOBAL_ADD, [] { global_select_command(1); }, enable_with_elements);
  add(
      ID_SELECT_GLOBAL_REMOVE, [] { global_select_command(-1); }, enable_with_elements);
  add(ID_SELECT_LAYERS, select_layers_command, enable_with_elements);
  // The keys of the current bar's "Only" switches (0, Ctrl+D, Ctrl+F).
  add(
      ONLY_CURRENT_LAYER, [] { only_switch([] { selection_filter.set_all_layers(!selection_filter.all_layers); }); },
      [](CMD_UI& ui) { ui.set_check(selection_filter.all_layers == 0); });
  // The mark is the reverse of the filter's flag, as in the switches on either side: all_dcodes at
  // 0 restricts to the current one and shows the check.
  add(
      ONLY_CURRENT_DCODE, [] { only_switch([] { selection_filter.set_all_dcodes(!selection_filter.all_dcodes); }); },
      [](CMD_UI& ui) { ui.set_check(selection_filter.all_dcodes == 0); });
  // This flag is flipped directly between 1 and 0, where the other two go through a setter of the
  // filter.
  add(
      ONLY_CURRENT_NET, [] { only_switch([] { selection_filter.all_nets = selection_filter.all_nets ? 0 : 1; }); },
      [](CMD_UI& ui) { ui.set_check(selection_filter.all_nets == 0); });
  add(ID_VIEW_GRID_UNITS, grid_units_command, {});
  add(ID_VIEW_SCROLL_BARS, toggle_scroll_bars, [](CMD_UI& ui) { ui.set_check(scroll_bars_shown()); });
  add(
      ID_SETUP_CONTRAST_BY_RGB,
      [] {
        set_intensity_contrast_by_rgb(!intensity_contrast_by_rgb());
        redraw_view();
      },
      [](CMD_UI& ui) { ui.set_check(intensity_contrast_by_rgb()); });
  // The two coordinate commands test the same flag in opposite ways, so exactly one of them is
  // marked.
  add(
      ID_VIEW_COORDINATES_XY, [] { coordinate_display(false); }, [](CMD_UI& ui) { ui.set_check(!polar_shown()); });
  add(
      ID_VIEW_COORDINATES_POLAR, [] { coordinate_display(true); }, [](CMD_UI& ui) { ui.set_check(polar_shown()); });
  add(CANCEL_OPERATION, cancel_current_operation, {});
  add(TOOL_SETUP, [] { send(ID_INSERT_LOC_DIM_SETUP); }, {});
  add(DCODE_DIMENSIONS,
      [] {
        // The job is reported as changed only when the edit returns true.
        if (edit_current_dcode_dimensions()) model_hooks::job_changed(true, false);
      },
      {});
}
