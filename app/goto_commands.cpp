/*
 * Moves the crosshair to typed positions, the middle of the data or the next frame corner, and
 * sets the job frame from typed corners, dragging, the extents of the data or the stored default.
 * add_goto_commands binds the command ids and installs the shave-width hook that move_cursor_to
 * consults first. Crosshair moves end in view_window.go_to, while typed and default frames end in
 * set_job_frame. position_methods carries the last accepted coordinate method from one dialog to
 * the next.
 */
#include "app/goto_commands.h"

#include <QDialog>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dialogs/frame_dialogs.h"
#include "dialogs/move_to_dialog.h"
#include "dialogs/shave_width_dialog.h"
#include "edit/edit_tool.h"
#include "edit/rotate_mirror.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/walks.h"
#include "utility/busy_scope.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/text_units.h"
#include "view/overlays.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/transform.h"
#include "view/view_options.h"

// Slot 0 serves while no relative origin is set and slot 1 while one is, so each situation
// remembers its own last method.
int32_t position_methods[2] = {POSITION_ABSOLUTE, POSITION_INCREMENTAL};
// Null until add_goto_commands runs; until then move_cursor_to opens its normal dialog even in
// shave-pad mode.
void (*ask_shave_width)() = nullptr;

namespace {

constexpr uint32_t ID_SHAVE_PAD_MODE = 33765;
constexpr uint32_t FOUR_CORNERS_MODE = 0x20;
constexpr int NO_DATA_IN_ACTIVE_LAYERS = 144;
constexpr uint16_t SB_CONSIDER_SCRATCH = 1116;

lPOINT crosshair() { return {view_window.crosshair_x, view_window.crosshair_y}; }

void focus_view() {
  if (CK4170View* view = main_view()) view->focus_view();
}

std::string point_text(const lPOINT& p, const char* separator) {
  std::string x;
  std::string y;
  format_length(x, p.x);
  format_length(y, p.y);
  return x + separator + y;
}

// State handed through the element walk as a void pointer. total starts inverted, so the first box
// accepted replaces all four sides, and a total still inverted after the walk means that nothing
// was accepted.
struct CENTRE_WALK {
  lRECT frame;
  bool inside_only = false;
  bool skip_clear = false;
  lRECT total = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};

bool centre_bucket_filter(EL_BUCKET* bucket, void* arg) {
  const auto* walk = static_cast<CENTRE_WALK*>(arg);
  return bucket->is_visible() && !(walk->skip_clear && bucket->is_clear());
}

// Half the aperture's size, rounded up, for the bucket types drawn with an aperture.
lPOINT aperture_half_size(const EL_BUCKET* bucket) {
  const bool sized =
      bucket->type == EL_PAD || bucket->type == EL_TRACE || bucket->type == EL_ARC || bucket->type == EL_GROUP;
  // Other types, and aperture numbers beyond the table, add no width; their bare box is used.
  if (!sized || bucket->aperture > static_cast<uint32_t>(APERTURE_COUNT)) return {0, 0};
  const EXTENT extent = apertures[bucket->aperture].shape.extent(false);
  // Rounding up keeps the whole aperture covered: a width of 5 gives 3, a width of 4 gives 2. The
  // 64-bit step keeps the + 1 from overflowing at the largest extent.
  return {static_cast<int32_t>((int64_t{extent.w} + 1) / 2), static_cast<int32_t>((int64_t{extent.h} + 1) / 2)};
}

// Reads the element from current_element and shifts its box by repeat_offset, so a repeated copy
// counts where it lies. Skipped elements return true as well, so none of them cuts the walk short.
bool add_element_to_centre(void* arg) {
  auto* walk = static_cast<CENTRE_WALK*>(arg);
  const EL_BUCKET* bucket = current_element.bucket;
  if (!bucket || bucket->type > EL_PATH) return true;
  lRECT box = record_box(bucket->type, static_cast<const EL_REC*>(current_element.record));
  box = {box.xmin + repeat_offset.x, box.ymin + repeat_offset.y, box.xmax + repeat_offset.x,
         box.ymax + repeat_offset.y};
  // The frame test uses the box before the aperture is added. With the frame's xmax at 100, a
  // trace whose box starts at 101 is left out even if its half width of 5 reaches back to 96.
  if (walk->inside_only ? !box.is_inside(walk->frame) : box.disjoint(walk->frame)) return true;
  const lPOINT half = aperture_half_size(bucket);
  walk->total.xmin = std::min(walk->total.xmin, box.xmin - half.x);
  walk->total.ymin = std::min(walk->total.ymin, box.ymin - half.y);
  walk->total.xmax = std::max(walk->total.xmax, box.xmax + half.x);
  walk->total.ymax = std::max(walk->total.ymax, box.ymax + half.y);
  return true;
}

// Summed in 64 bits: 2,000,000,000 and 2,100,000,000 add up to more than 32 bits hold, yet their
// middle, 2,050,000,000, fits. Odd negative sums round towards zero.
lPOINT box_middle(const lRECT& box) {
  return {static_cast<int32_t>((int64_t{box.xmin} + box.xmax) / 2),
          static_cast<int32_t>((int64_t{box.ymin} + box.ymax) / 2)};
}

void run_frame_corners_dialog() {
  // A copy is edited, so cancelling leaves the job's frame alone.
  lRECT typed = job_display.frame;
  CSetupFrameCorners dialog(typed);
  if (dialog.exec() == QDialog::Accepted) set_frame_from_fields(typed);
}

void run_frame_around_data_dialog() {
  CFrameDataDlg dialog;
  if (dialog.exec() != QDialog::Accepted) return;
  // Apertures count towards the extents unless the display draws everything at zero width. This
  // and the settings words are read after the dialog closes, so changes made while it was open
  // take effect.
  const bool with_aperture = (view_options.display_option_byte & DISPLAY_ZERO_WIDTH) == 0;
  const bool positive_only = settings_block.word(SB_CONSIDER_SCRATCH) == 0;
  if (!frame_around_data(settings_block.word(SB_FRAME_MARGIN), settings_block.word(SB_FRAME_MARGIN + 4), with_aperture,
                         positive_only))
    show_error_number(NO_DATA_IN_ACTIVE_LAYERS);
}

// Choosing the active corner again ends the drag; choosing the other one switches straight to it.
void toggle_frame_drag(int8_t mode) { set_frame_drag_mode(job_frame_drag.mode == mode ? int8_t{FRAME_NO_DRAG} : mode); }

}  // namespace

void reset_position_methods() {
  position_methods[0] = POSITION_ABSOLUTE;
  position_methods[1] = POSITION_INCREMENTAL;
}

void go_to_point(int32_t x, int32_t y) {
  if (progress_text_shown) clear_progress_text();
  view_window.go_to(x, y, true);
}

// Returns true only when a position was accepted and the crosshair sent there; cancelling, or
// handing over to the shave-width question, gives false.
bool move_cursor_to(int id, QWidget* parent) {
  if (pick_mode.id == ID_SHAVE_PAD_MODE && ask_shave_width) {
    ask_shave_width();
    return false;
  }
  // The coordinate fields and position buttons follow the polar overlay, whereas ID_GO_POLAR is
  // always polar and ID_GO_COORDINATES never is.
  const bool polar_shown = (edit_tool.overlay_flags & OVERLAY_POLAR) != 0;
  bool polar = false;
  bool first_field = true;
  switch (id) {
    case ID_GO_POLAR: polar = true; break;
    case ID_GO_COORDINATE_FIRST:
    case ID_POSITION_BUTTON_X: polar = polar_shown; break;
    case ID_GO_COORDINATE_SECOND:
    case ID_POSITION_BUTTON_Y:
      polar = polar_shown;
      first_field = false;
      break;
    default: break;
  }
  // A reference, so the assignment after the dialog updates the global slot.
  int32_t& method = position_methods[edit_tool.relative_origin_set ? 1 : 0];
  const lPOINT start = crosshair();
  // The dialog opens with the crosshair expressed in the remembered method. With the crosshair at
  // (500, 300) and the relative origin at (200, 100), relative shows (300, 200), incremental (0,
  // 0) and absolute (500, 300).
  lPOINT point = start;
  if (method == POSITION_RELATIVE)
    point = {point.x - edit_tool.relative_origin.x, point.y - edit_tool.relative_origin.y};
  else if (method == POSITION_INCREMENTAL) point = {0, 0};
  const std::string origin = point_text(edit_tool.relative_origin, polar ? " " : ", ");
  int32_t chosen = method;
  const int result = polar ? CMoveToPolarDlg(point, chosen, first_field, origin, parent).exec()
                           : CMoveToDlg(point, chosen, first_field, origin, parent).exec();
  if (result != QDialog::Accepted) return false;
  // Stored only once accepted, so a cancelled dialog does not change the next default. The
  // conversion back uses chosen, since the user may have switched method in the dialog.
  method = chosen;
  // Coordinates stay within +-1,000,000,000, so the sums below cannot overflow 32 bits.
  if (chosen == POSITION_RELATIVE)
    point = {point.x + edit_tool.relative_origin.x, point.y + edit_tool.relative_origin.y};
  else if (chosen == POSITION_INCREMENTAL) point = {point.x + start.x, point.y + start.y};
  go_to_point(point.x, point.y);
  return true;
}

lPOINT data_centre(const LAYER_SET& set, bool skip_clear) {
  CENTRE_WALK walk;
  walk.frame = job_display.frame;
  walk.inside_only = model_hooks::frame_selects_inside();
  walk.skip_clear = skip_clear;
  walk_layer_set_elements(0x3, set, centre_bucket_filter, add_element_to_centre, &walk, true);
  const lRECT& total = walk.total;
  // Nothing accepted leaves total inverted, and the middle of the frame is returned instead, so
  // callers always get a usable point.
  if (total.xmin <= total.xmax && total.ymin <= total.ymax) return box_middle(total);
  return box_middle(job_display.frame);
}

void go_to_data_centre(bool skip_clear) {
  lPOINT centre;
  {
    // The inner block ends the busy state before the view moves.
    BUSY_SCOPE busy(1);
    centre = data_centre(filter_layer_set(), skip_clear);
  }
  view_window.go_to(centre.x, centre.y, true);
}

void go_to_next_frame_corner() {
  end_frame_drag();
  const lRECT& frame = job_display.frame;
  lPOINT corners[4];
  int count = 2;
  if (settings_block.word(SB_GENERAL_FLAGS) & FOUR_CORNERS_MODE) {
    // The returned pointer is taken as the last corner written, so the difference needs one added:
    // corners + 3 gives 4.
    count = static_cast<int>(rect_outline(corners, frame) - corners) + 1;
  } else {
    corners[0] = {frame.xmin, frame.ymin};
    corners[1] = {frame.xmax, frame.ymax};
  }
  const lPOINT here = crosshair();
  // Scanned from the last point, so that a later point wins a tie; standing on a corner moves on to
  // the one before it.
  int target = count - 1;
  uint32_t best = UINT32_MAX;
  for (int index = count - 1; index >= 0; --index) {
    const double dx = static_cast<double>(corners[index].x) - here.x;
    const double dy = static_cast<double>(corners[index].y) - here.y;
    // Corner differences can reach about 4.29 billion on each axis, so a diagonal may exceed 32
    // bits; it is rounded in 64 bits and capped before narrowing.
    const auto distance = static_cast<uint32_t>(std::min<int64_t>(std::llround(std::hypot(dx, dy)), UINT32_MAX));
    if (distance >= best) continue;
    best = distance;
    target = index;
    // Stepping back from an exact hit makes repeated use cycle: with four corners 3, 2, 1, 0 and
    // then 3 again, with two corners back and forth between them.
    if (distance == 0) {
      target = target == 0 ? count - 1 : target - 1;
      break;
    }
  }
  view_window.go_to(corners[target].x, corners[target].y, true);
}

// Accepts corners in either order. Equal values on an axis mean "move, keep the size": with a
// current frame from 0 to 1000, typing 200 for both xmin and xmax gives 200 to 1200.
void set_frame_from_fields(lRECT rect) {
  if (rect.xmin > rect.xmax) std::swap(rect.xmin, rect.xmax);
  if (rect.ymin > rect.ymax) std::swap(rect.ymin, rect.ymax);
  const lRECT& current = job_display.frame;
  // Within +-1,000,000,000 plus a frame's size stays inside 32 bits; the frame is clamped after.
  if (rect.xmin == rect.xmax)
    rect.xmax = static_cast<int32_t>(std::min<int64_t>(int64_t{rect.xmin} + current.xmax - current.xmin, INT32_MAX));
  if (rect.ymin == rect.ymax)
    rect.ymax = static_cast<int32_t>(std::min<int64_t>(int64_t{rect.ymin} + current.ymax - current.ymin, INT32_MAX));
  set_job_frame(rect);
}

// Takes in layers 1 to 255 that pass the selection filter. False makes the dialog command report
// that there is no data.
bool frame_around_data(int32_t margin_x, int32_t margin_y, bool with_aperture, bool positive_only) {
  LAYER_SET set(false);
  const auto accepts = filter_layer_predicate(model_hooks::filter_all_layers());
  for (int layer = 1; layer <= 255; ++layer) set.set(layer, accepts(layer));
  return frame_to_extents(set, margin_x, margin_y, with_aperture, positive_only);
}

void set_frame_drag_mode(int8_t mode) {
  // The cross is hidden before the mode changes and shown again only after the frame has followed,
  // so that it is not left drawn at a stale place.
  show_cursor_cross(false);
  if (mode == FRAME_NO_DRAG) end_frame_drag();
  else enter_frame_drag(mode);
  follow_frame_drag(true);
  show_cursor_cross(true);
}

bool apply_shave_width(int32_t width) {
  lPOINT far_end;
  // A refused width leaves the crosshair where it is; otherwise it jumps to the far end that
  // set_shave_width reports.
  if (!set_shave_width(width, far_end)) return false;
  go_to_point(far_end.x, far_end.y);
  return true;
}

void ask_typed_shave_width() {
  // An empty answer changes nothing.
  if (const std::optional<int32_t> width = ask_shave_width_value(main_view(), shave_line_length()))
    apply_shave_width(*width);
}

void add_goto_commands(const ADD_COMMAND& add) {
  ask_shave_width = ask_typed_shave_width;
  // Each handler captures id by value because the loop variable is gone by the time the command
  // runs.
  for (const int id : {ID_GO_COORDINATES, ID_GO_POLAR, ID_GO_COORDINATE_FIRST, ID_GO_COORDINATE_SECOND,
                       ID_POSITION_BUTTON_X, ID_POSITION_BUTTON_Y})
    add(id, [id] { move_cursor_to(id, main_view()); }, {});
  add(ID_GO_DATA_CENTRE,
      [] {
        go_to_data_centre(false);
        focus_view();
      },
      {});
  add(ID_GO_ABSOLUTE_ORIGIN,
      [] {
        go_to_point(0, 0);
        focus_view();
      },
      {});
  add(ID_GO_FRAME_CORNER, go_to_next_frame_corner, {});
  add(ID_SETUP_FRAME_AROUND_DATA, run_frame_around_data_dialog, {});
  // Both grab marks are read from job_frame_drag.mode at each update, so at most one of them is
  // shown and a drag ended elsewhere needs no extra bookkeeping here.
  add(
      ID_SETUP_FRAME_GRAB_LL, [] { toggle_frame_drag(FRAME_GRAB_LL); },
      [](CMD_UI& ui) { ui.set_check(job_frame_drag.mode == FRAME_GRAB_LL); });
  add(
      ID_SETUP_FRAME_GRAB_UR, [] { toggle_frame_drag(FRAME_GRAB_UR); },
      [](CMD_UI& ui) { ui.set_check(job_frame_drag.mode == FRAME_GRAB_UR); });
  add(ID_SETUP_FRAME_CORNERS, run_frame_corners_dialog, {});
  add(ID_SETUP_FRAME_MAKE_DEFAULT,
      [] {
        set_default_frame(job_display.frame);
        show_info_text("Done");
      },
      {});
  add(ID_SETUP_FRAME_FROM_DEFAULT, [] { set_job_frame(default_job_frame()); }, {});
}
