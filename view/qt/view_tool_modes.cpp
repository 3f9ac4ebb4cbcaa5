/*
 * Runs the main view's pick tools that move, turn, measure, align or select, from entering a mode
 * to leaving it. enter_view_tool_mode may ask the user first and returns false when no clicks are
 * to follow; view_tool_mode_click then acts on each click, using the caller's step to tell first
 * picks from later ones, and returns whether the mode goes on. Between clicks the tools share the
 * mark in job_display, the state in edit_tool and pick_mode, and the layers in pick_globals.
 * Several questions go through replaceable function pointers in view_tool_hooks, whose defaults
 * ask nothing.
 */
#include "view/qt/view_tool_modes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>

#include "edit/edit_tool.h"
#include "edit/layer_alignment.h"
#include "edit/rotate_mirror.h"
#include "edit/trace_edit.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/qt/controls.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "view/blankouts.h"
#include "view/measurement.h"
#include "view/overlays.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/qt/pick_dispatch.h"
#include "view/qt/view_host.h"
#include "view/render_pass.h"
#include "view/transform.h"
#include "view/transform_tools.h"

namespace {

constexpr uint32_t MOVE = 32831, COPY_TOOL = 32862, ROTATE = 32863, MIRROR_X = 32892, MIRROR_Y = 32893;
constexpr uint32_t MOVE_LAYERS = 32840, BLANKOUT_DELETE = 33156, MOVE_CHOSEN_TOOL = 33182, CALIBRATE_SCREEN = 33189;
constexpr uint32_t ABSOLUTE_ORIGIN = 33215, EDGE_TO_EDGE_TOOL = 33257, INSERT_DIMENSION = 33291;
constexpr uint32_t MATCH_TWO_POINTS = 33308, LAYER_LIST_MOVE = 33331, MOVE_LAYER_TOOL = 33636;
constexpr uint32_t MARK_MIDPOINT = 33732, SHAVE_PAD = 33765;
constexpr uint32_t RELATIVE_ORIGIN_TOOL = 1740, PROPERTIES_TOOL = 33210, SELECT_NET = 33569;
constexpr uint32_t DISTANCE_TOOL = 33030, SELECT_CONNECTED = 33730;
constexpr int CLOSEST_PROPERTIES = 32939, ORIGIN_RELATIVE = 32907;
constexpr int MOVE_BY_ZERO_ERROR = 86;

// The job's frame while the calibration square stands in for it; a calibration left without its
// finishing click puts it back.
std::optional<lRECT> frame_before_calibration;
// The first function tells whether no frame is being kept, the second drops a kept one without
// putting it back into the job.
const bool calibration_registered = register_process_state(
    "frame before calibration", [] { return !frame_before_calibration; }, [] { frame_before_calibration.reset(); });

// Answers true without asking, so by default Rotate and Mirror go on with the stored around-cursor
// choice. The other defaults return false, which their callers take as nothing chosen.
bool decline_around(const char*) { return true; }
bool no_calibration(bool) { return false; }
bool no_pick_report(const lPOINT&) { return false; }
bool no_layer_choice(const char*, LAYER_SET&) { return false; }
bool no_radius(int32_t&) { return false; }
bool no_pad_dcode(uint32_t&) { return false; }

lPOINT crosshair() { return {view_window.crosshair_x, view_window.crosshair_y}; }

void redraw_view() {
  // Set even when no view exists; only the call to invalidate_view depends on one.
  view_values.needs_redraw = true;
  if (CK4170View* view = main_view()) view->invalidate_view();
}

// The way from the mark to the snapped click: a mark at (100, 200) and a click at (150, 180) give
// (50, -20). The subtraction is done in 64 bits so that it cannot overflow.
lPOINT displacement_from_mark() {
  const lPOINT click = snapped_click_point();
  const lPOINT mark = job_display.marked_position;
  return {static_cast<int32_t>(int64_t{click.x} - mark.x), static_cast<int32_t>(int64_t{click.y} - mark.y)};
}

// The real-number question of Rotate. The question is the field's label as well as the title: a
// window shown without a frame has no title bar. OK is offered only for a number.
bool ask_rotation_angle() {
  static const char* const QUESTION = "Degrees (CounterClockWise)";
  QDialog dialog(dialog_parent(main_view()));
  dialog.setWindowTitle(QUESTION);
  auto* label = new QLabel(QUESTION, &dialog);
  auto* edit = new QLineEdit(QString::fromStdString(str_printf("%.10g", rotation_angle_degrees)), &dialog);
  auto* number = new QDoubleValidator(edit);
  // The C locale makes the field accept a decimal point whatever the user's locale, which matches
  // the way c_atof reads the text below.
  number->setLocale(QLocale::c());
  edit->setValidator(number);
  edit->setMinimumWidth(200);
  label->setBuddy(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(edit, &QLineEdit::textChanged, buttons->button(QDialogButtonBox::Ok),
                   [edit, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(edit->hasAcceptableInput()); });
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  // On Cancel, or if the text is no number after all, the angle kept from last time stays
  // untouched.
  if (dialog.exec() != QDialog::Accepted || !edit->hasAcceptableInput()) return false;
  rotation_angle_degrees = c_atof(edit->text().toStdString().c_str());
  return true;
}

void rotate_or_mirror_at_centre(uint32_t id) {
  // Taken before the angle dialog opens, so a crosshair that moves meanwhile does not shift the
  // centre of rotation.
  const lPOINT centre = transform_centre();
  if (id == ROTATE) {
    if (ask_rotation_angle()) rotate_selection(centre.x, centre.y, rotation_angle_degrees);
  } else {
    mirror_selection(centre, id == MIRROR_X);
  }
  redraw_view();
}

bool move_layers_by_mark() {
  const lPOINT d = displacement_from_mark();
  // A click on the mark itself would move nothing, so it gets an error message in place of a move.
  if (d.x == 0 && d.y == 0) {
    show_error_number(MOVE_BY_ZERO_ERROR);
    return false;
  }
  // Has to be set before the move below, which is passed only the layer range and not the
  // distance.
  move_delta = d;
  // The range as an operation would fix it now (the filter's layer, or the visible used layers when
  // it takes all): what an earlier edit left there belongs to that edit.
  const LAYER_RANGE kept = shown_layer_range;
  // Writes its result into the global shown_layer_range. The result is copied out and the earlier
  // value put back before the move starts.
  set_shown_layer_range();
  const LAYER_RANGE range = shown_layer_range;
  shown_layer_range = kept;
  return move_layer_range_by_delta(range.first, range.last);
}

bool move_chosen_layers_click(int& step) {
  if (step == 0) {
    toggle_mark(view_window.crosshair_x, view_window.crosshair_y, false);
    step = 1;
    return true;
  }
  // Needed although choose_layers_to_move never stores an empty set: LAYER_LIST_MOVE shares this
  // click handler but is entered without that question, so the pointer may be null.
  if (!pick_globals.chosen_layers || !pick_globals.chosen_layers->any()) {
    show_error("There are no layers to move");
    return false;
  }
  const lPOINT d = displacement_from_mark();
  move_layers_by(d.x, d.y, *pick_globals.chosen_layers);
  // The chosen layers stay stored, so the next click sets a new mark and the same layers can be
  // moved again.
  step = 0;
  set_status_text(str_printf("Moving %s", layer_set_text(*pick_globals.chosen_layers, true).c_str()).c_str());
  redraw_view();
  return true;
}

bool move_layer_tool_click(int& step) {
  const bool ends_only = model_hooks::align_to_endpoints_only();
  if (step == 0) {
    if (!select_at_point(0, crosshair(), ends_only)) {
      beep_warning();
      return true;
    }
    step = 1;
    // Kept apart because the second pick gives a new active_element, while the layer to move is
    // still read from this first one.
    pick_mode.handle = active_element;
    edit_tool.click(TOOL_LAYER_DRAG);
    // The element to align with lies on another layer: the second pick must see them all.
    selection_filter.set_all_layers(true);
    set_status_text(str_printf("Preparing to move layer %d", pick_mode.handle.layer).c_str());
    return true;
  }
  if (!select_at_point(1, crosshair(), ends_only)) {
    beep_warning();
    return true;
  }
  lPOINT target;
  // The target is the end of the second element that lies nearest to the crosshair, not the
  // crosshair itself.
  active_element.nearest_end(target, view_window.crosshair_x, view_window.crosshair_y);
  // Copied before cancel, which ends the tool that holds the point.
  const lPOINT start = edit_tool.start_point;
  edit_tool.cancel(true);
  step = 0;
  select_passing_elements(-1, LAYER_SET(true), nullptr, false, true);
  LAYER_SET layer(false);
  layer.set(pick_mode.handle.layer, true);
  move_layers_by(static_cast<int32_t>(int64_t{target.x} - start.x), static_cast<int32_t>(int64_t{target.y} - start.y),
                 layer);
  redraw_view();
  return true;
}

// A refusal is beeped and left in the status line; the step stays, so the user can pick again.
bool shave_pad_click(int& step) {
  // Both functions return null on success and the reason as text otherwise. They share
  // pick_mode.handle: step 0 picks the pad into it, and step 1 shaves the pad it names.
  const char* refusal = step == 0 ? pick_pad_to_shave(pick_mode.handle) : shave_picked_pad(pick_mode.handle);
  if (refusal) {
    beep_warning();
    set_status_text(refusal);
    return true;
  }
  if (step == 0) {
    step = 1;
    return true;
  }
  step = 0;
  set_status_text("Done");
  redraw_view();
  return true;
}

bool move_or_copy_click(uint32_t id, int& step) {
  lPOINT mark = crosshair();
  if (step == 0) {
    toggle_mark(mark.x, mark.y, false);
    lRECT box;
    edit_tool.set_reference_from_selection(box, true);
    // The step is never set back here, so after the reference click each further click moves or
    // copies again.
    step = 1;
    return true;
  }
  mark = job_display.marked_position;
  move_or_copy_by_click(id == COPY_TOOL, snapped_click_point(), mark);
  // Move carries the mark along, Copy leaves it. Snapping aside, with a mark at x = 0 and clicks
  // at 100 and 150, Move shifts by 100 and then by 50, while Copy places copies at offsets of 100
  // and 150.
  if (id == MOVE) toggle_mark(view_window.crosshair_x, view_window.crosshair_y, false);
  redraw_view();
  return true;
}

// Move Chosen Tool's layers: the visible layers holding elements, as the user narrows them.
bool choose_layers_to_move() {
  LAYER_SET layers(
      [](int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) && layer_has_elements(layer); });
  if (!view_tool_hooks::choose_layers("Move", layers)) return false;
  if (!layers.any()) {
    show_error("You did not choose any layers");
    return false;
  }
  // Stored only after a non-empty choice, so a cancelled question leaves an earlier choice in
  // place. The copy must outlive this function, because move_chosen_layers_click reads it at each
  // click.
  pick_globals.chosen_layers = std::make_unique<LAYER_SET>(layers);
  set_status_text(str_printf("Moving %s", layer_set_text(layers, true).c_str()).c_str());
  return true;
}

}  // namespace

namespace view_tool_hooks {
bool (*ask_around_cursor)(const char* word) = decline_around;
// Called with false when the mode is entered, where a false result stops it, and with true at the
// finishing click, where the result is not used.
bool (*calibrate_screen)(bool finish) = no_calibration;
bool (*report_pick_click)(const lPOINT& world) = no_pick_report;
bool (*choose_layers)(const char* title, LAYER_SET& layers) = no_layer_choice;
bool (*ask_radius)(int32_t& radius) = no_radius;
bool (*ask_pad_dcode)(uint32_t& aperture) = no_pad_dcode;
void reset() {
  choose_layers = no_layer_choice;
  ask_radius = no_radius;
  ask_pad_dcode = no_pad_dcode;
  ask_around_cursor = decline_around;
  calibrate_screen = no_calibration;
  report_pick_click = no_pick_report;
}
}  // namespace view_tool_hooks

bool around_cursor_choice() { return settings_block.bit(SB_TRANSFORM_OPTIONS, 0x01); }

void set_around_cursor_choice(bool on) { settings_block.set_bit(SB_TRANSFORM_OPTIONS, 0x01, on); }

// Starts at 90 degrees; afterwards it holds the last angle accepted, which ask_rotation_angle
// offers again.
double rotation_angle_degrees = 90.0;

uint32_t replacing_pad_aperture = NO_APERTURE;

bool ask_replacing_pad_dcode() {
  // The hook fills a local value, so a cancelled question leaves replacing_pad_aperture unchanged.
  uint32_t aperture = NO_APERTURE;
  if (!view_tool_hooks::ask_pad_dcode(aperture)) return false;
  replacing_pad_aperture = aperture;
  return true;
}

bool ask_chamfer_radius() {
  // A reference into the settings, so assigning to it below stores the radius that is offered next
  // time. The question works on a copy, and a cancelled or rejected radius changes neither the
  // setting nor chamfer_radius.
  int32_t& kept = settings_block.word(SB_CHAMFER_RADIUS);
  int32_t radius = kept;
  if (!view_tool_hooks::ask_radius(radius) || !check_chamfer_radius(radius)) return false;
  kept = radius;
  chamfer_radius = static_cast<uint32_t>(radius);
  return true;
}

// Keep this list in step with view_tool_mode_click: an id listed here without a case there would
// accept clicks and do nothing.
bool is_view_tool_mode(uint32_t id) {
  switch (id) {
    case MOVE:
    case COPY_TOOL:
    case ROTATE:
    case MIRROR_X:
    case MIRROR_Y:
    case MOVE_LAYERS:
    case BLANKOUT_DELETE:
    case MOVE_CHOSEN_TOOL:
    case CALIBRATE_SCREEN:
    case ABSOLUTE_ORIGIN:
    case EDGE_TO_EDGE_TOOL:
    case INSERT_DIMENSION:
    case MATCH_TWO_POINTS:
    case LAYER_LIST_MOVE:
    case MOVE_LAYER_TOOL:
    case MARK_MIDPOINT:
    case SHAVE_PAD:
    case RELATIVE_ORIGIN_TOOL:
    case PROPERTIES_TOOL:
    case SELECT_NET:
    case SELECT_CONNECTED:
    case DISTANCE_TOOL: return true;
    default: return false;
  }
}

bool enter_view_tool_mode(uint32_t id) {
  switch (id) {
    case ROTATE:
    case MIRROR_X:
    case MIRROR_Y:
      if (!view_tool_hooks::ask_around_cursor(id == ROTATE ? "Rotate" : "Mirror")) return false;
      if (around_cursor_choice()) return true;
      // Around the selection's centre nothing is left to pick: the transform runs at once.
      rotate_or_mirror_at_centre(id);
      return false;
    case CALIBRATE_SCREEN: {
      // Read before calibrate_screen can replace the job's frame, but kept only if calibration
      // really starts, so a refusal leaves nothing for leave_view_tool_mode to restore.
      const lRECT job_frame = job_display.frame;
      if (!view_tool_hooks::calibrate_screen(false)) return false;
      frame_before_calibration = job_frame;
      enter_frame_drag(FRAME_GRAB_UR);
      return true;
    }
    case MOVE_CHOSEN_TOOL: return choose_layers_to_move();
    default: return true;
  }
}

// Handles one click of the given mode. A result of true keeps the mode for further clicks and
// false ends it; the step belongs to the caller and is changed here as picks are completed.
bool view_tool_mode_click(uint32_t id, int& step) {
  switch (id) {
    case MOVE:
    case COPY_TOOL: return move_or_copy_click(id, step);
    case ROTATE:
    case MIRROR_X:
    // Reached when the around-cursor choice is on. One click ends the mode, even if the angle
    // question is then cancelled.
    case MIRROR_Y: rotate_or_mirror_at_centre(id); return false;
    case MOVE_LAYERS:
      if (step == 0) {
        toggle_mark(view_window.crosshair_x, view_window.crosshair_y, false);
        step = 1;
      } else {
        move_layers_by_mark();
        step = 0;
        redraw_view();
      }
      return true;
    case MOVE_CHOSEN_TOOL:
    case LAYER_LIST_MOVE: return move_chosen_layers_click(step);
    case MOVE_LAYER_TOOL: return move_layer_tool_click(step);
    case SHAVE_PAD: return shave_pad_click(step);
    case BLANKOUT_DELETE: {
      // The mode lasts as long as delete_nearest_blankout reports that blankouts remain.
      const bool remain = delete_nearest_blankout(crosshair(), screen_transform.visible);
      redraw_view();
      return remain;
    }
    case CALIBRATE_SCREEN:
      // Finished: the square measured stays as the frame.
      frame_before_calibration.reset();
      // The kept frame is dropped before the mode ends, since leave_view_tool_mode would otherwise
      // put it back over the measured square. The drag is ended only if one is still running.
      if (job_frame_drag.mode != FRAME_NO_DRAG) end_frame_drag();
      view_tool_hooks::calibrate_screen(true);
      return false;
    case RELATIVE_ORIGIN_TOOL:
      edit_tool.set_relative_origin();
      // The origin just set is meant to be used: coordinates are shown from it.
      view_host::post_command(ORIGIN_RELATIVE);
      return false;
    case PROPERTIES_TOOL: view_host::post_command(CLOSEST_PROPERTIES); return true;
    case SELECT_NET:
    case SELECT_CONNECTED:
      // The keys held at the click decide how the net joins the selection.
      select_net_at_point(select_mode_from_keys(current_modifier_keys()), crosshair());
      redraw_view();
      return true;
    case DISTANCE_TOOL:
      // Each click measures anew from the crosshair (or, From Edge, from the element picked there).
      edit_tool.set_distance_reference(true, nullptr);
      return true;
    case ABSOLUTE_ORIGIN:
      set_absolute_origin(view_window.crosshair_x, view_window.crosshair_y, 0);
      redraw_view();
      return false;
    case EDGE_TO_EDGE_TOOL:
      edge_to_edge_click(step, crosshair());
      redraw_view();
      return true;
    case INSERT_DIMENSION:
      dimension_click(step, pick_mode.dimension_points, snapped_click_point(), crosshair(),
                      static_cast<uint32_t>(current_modifier_keys()));
      // Redrawn only when the step is 0 after the click, that is, when no dimension is left half
      // picked.
      if (step == 0) redraw_view();
      return true;
    case MARK_MIDPOINT:
      if (step == 0) {
        edit_tool.click(TOOL_LAYER_DRAG_END);
        step = 1;
      } else {
        // Worked out before cancel ends the tool holding the first point; the mark then goes
        // midway between the two clicks.
        const lPOINT middle = measurement_midpoint(edit_tool.start_point, crosshair());
        edit_tool.cancel(true);
        toggle_mark(middle.x, middle.y, true);
        step = 0;
      }
      return true;
    case MATCH_TWO_POINTS:
      // Steps 0 to 3 fill the four points, and the mask keeps the index in that range. The fourth
      // click raises the step to 4, which runs the match and ends the mode.
      pick_mode.match_points[step & 3] = crosshair();
      if (++step < 4) return true;
      match_two_points(pick_mode.match_points);
      redraw_view();
      return false;
    default: return true;
  }
}

void leave_view_tool_mode(uint32_t id) {
  // Acts only when a calibration is left before its finishing click, because that click clears the
  // kept frame. Dropping the frame after restoring it makes a second call harmless.
  if (id != CALIBRATE_SCREEN || !frame_before_calibration) return;
  set_job_frame(*frame_before_calibration);
  frame_before_calibration.reset();
  redraw_view();
}

void insert_blankout(const lRECT& window) {
  add_blankout_area(window);
  // Switches blankouts on, so that the new area can be seen even if they were hidden before.
  set_blankouts_shown(true);
  model_hooks::job_changed(false, false);
  redraw_view();
}

lPOINT selection_centre() {
  lRECT box = lRECT::empty();
  element_dbs[1].bbox(box, true, true, true, nullptr);
  // The box starts empty and stays unordered when the selection adds nothing to it; the crosshair
  // then serves as the centre.
  if (!box.is_ordered()) return crosshair();
  // Added in 64 bits so that the sum cannot overflow. Half units are cut off: edges at 100 and 301
  // give 200.
  return {static_cast<int32_t>((int64_t{box.xmin} + box.xmax) / 2),
          static_cast<int32_t>((int64_t{box.ymin} + box.ymax) / 2)};
}

lPOINT transform_centre() { return around_cursor_choice() ? crosshair() : selection_centre(); }
