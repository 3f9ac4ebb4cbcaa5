#include "view/transform_tools.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "edit/copy_move.h"
#include "edit/edit_engine.h"
#include "edit/edit_tool.h"
#include "edit/rotate_mirror.h"
#include "geometry/polygon_group.h"
#include "geometry/transform.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/progress_dialog.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "view/blankouts.h"
#include "view/point_navigation.h"
#include "view/transform.h"

namespace {

// Undo's layer-level change of the origin: the two words of the point.
constexpr int UNDO_ORIGIN_KIND = 4;

MATCH_TRANSFORM running_match;
lPOINT running_shift;
double running_unit_factor = 1.0;

void match_point(dPOINT* p) { *p = running_match.apply(p->x, p->y); }
void shift_point(dPOINT* p) { p->x += running_shift.x, p->y += running_shift.y; }
void scale_point_by_unit_factor(dPOINT* p) { p->x *= running_unit_factor, p->y *= running_unit_factor; }

bool in_coordinate_range(double v) { return v >= -COORD_LIMIT && v <= COORD_LIMIT; }

void report_out_of_range() { show_error_number(60, str_printf("%d", COORD_LIMIT).c_str()); }

// The four corners of the box through the match transform stay in range (a similarity maps the box
// into the hull of its corners' images).
bool matched_box_in_range(const lRECT& box, const MATCH_TRANSFORM& m) {
  if (!box.is_ordered()) return true;
  for (const double x : {static_cast<double>(box.xmin), static_cast<double>(box.xmax)})
    for (const double y : {static_cast<double>(box.ymin), static_cast<double>(box.ymax)}) {
      const dPOINT p = m.apply(x, y);
      if (!in_coordinate_range(p.x) || !in_coordinate_range(p.y)) return false;
    }
  return true;
}

bool shifted_in_range(const lPOINT& p, const lPOINT& d) {
  return in_coordinate_range(static_cast<double>(p.x) + d.x) && in_coordinate_range(static_cast<double>(p.y) + d.y);
}

bool shifted_box_in_range(const lRECT& box, const lPOINT& d) {
  return !box.is_ordered() || (shifted_in_range({box.xmin, box.ymin}, d) && shifted_in_range({box.xmax, box.ymax}, d));
}

int match_bucket_visitor(void*) {
  const EL_BUCKET* b = engine_state.cursor_bucket;
  if (b->type == EL_SR_BLOCK) return BUCKET_SKIP;
  if (b->type == EL_GROUP) return BUCKET_ENTER_GROUP;
  return BUCKET_WALK_RECORDS;
}

int match_record_visitor(void*) {
  const uint8_t type = current_el_handle.type;
  EL_REC* rec = static_cast<EL_REC*>(current_element.record);
  undo_record_current(1);
  if (type == EL_POLYGON) {
    auto* polygon = static_cast<POLY_REC*>(rec);
    polygon->group.apply_transform(true);
    return polygon->group.is_degenerate() ? EDIT_DELETE : EDIT_REFILE;
  }
  transform_record(type, rec);
  if (type == EL_TRACE) {
    const auto* t = static_cast<const TRACE_REC*>(rec);
    if (t->x1 == t->x2 && t->y1 == t->y2) return EDIT_DELETE;
  }
  return EDIT_REFILE;
}

// Everything the origin moves: the elements of both tables, the frame, the mark, the crosshair, the
// view centre and the blankout areas.
bool origin_move_in_range(const lPOINT& d) {
  lRECT elements;
  all_elements_bbox(elements, true, false, true, 0);
  lRECT blankouts;
  blankouts_bbox(blankouts);
  return shifted_box_in_range(elements, d) && shifted_box_in_range(job_display.frame, d) &&
         shifted_box_in_range(blankouts, d) && shifted_in_range(job_display.marked_position, d) &&
         shifted_in_range({view_window.crosshair_x, view_window.crosshair_y}, d) &&
         shifted_in_range({view_window.centre_x, view_window.centre_y}, d);
}

void shift_view_positions(const lPOINT& d) {
  view_window.crosshair_x += d.x;
  view_window.crosshair_y += d.y;
  job_display.marked_position.x += d.x;
  job_display.marked_position.y += d.y;
  job_display.frame.translated(job_display.frame, d);
  running_shift = d;
  XFORM_SCOPE shifting(shift_point);
  transform_blankouts();
  view_window.set_centre(view_window.centre_x + d.x, view_window.centre_y + d.y);
}

bool reverse_origin(int, const void* payload) {
  int32_t words[2];
  std::memcpy(words, payload, sizeof words);
  return set_absolute_origin(words[0], words[1], 1);
}

}  // namespace

bool match_transform(const lPOINT& s1, const lPOINT& s2, const lPOINT& d1, const lPOINT& d2, MATCH_TRANSFORM& out,
                     const char*& refusal) {
  const double sx = static_cast<double>(s2.x) - s1.x, sy = static_cast<double>(s2.y) - s1.y;
  const double dx = static_cast<double>(d2.x) - d1.x, dy = static_cast<double>(d2.y) - d1.y;
  refusal = nullptr;
  if (sx == 0 && sy == 0) refusal = "Source points are the same";
  else if (dx == 0 && dy == 0) refusal = "Destination points are the same";
  if (refusal) return false;
  const double n = sx * sx + sy * sy;
  out.a = (dx * sx + dy * sy) / n;
  out.b = (dy * sx - dx * sy) / n;
  out.tx = d1.x - out.a * s1.x + out.b * s1.y;
  out.ty = d1.y - out.b * s1.x - out.a * s1.y;
  return true;
}

int32_t match_two_points(const lPOINT points[4]) {
  MATCH_TRANSFORM m;
  const char* refusal = nullptr;
  if (!match_transform(points[0], points[2], points[1], points[3], m, refusal)) {
    show_error("%s", refusal);
    return -1;
  }
  WAIT_CURSOR wait;
  if (!confirm_ignore_step_repeat()) return -1;
  lRECT box = lRECT::empty();
  element_dbs[1].bbox(box, true, false, true, nullptr);
  if (!matched_box_in_range(box, m)) {
    report_out_of_range();
    return -1;
  }
  EDIT_SCOPE scope;
  running_match = m;
  XFORM_SCOPE transform(match_point);
  keep_staged_on_failure();
  const bool walked = run_on_selection(match_bucket_visitor, match_record_visitor, nullptr);
  return finish_operation(walked && edit_status() == 0, "element", "matched", false);
}

bool set_absolute_origin(int32_t x, int32_t y, int mode) {
  const lPOINT d = mode == 1 ? lPOINT{x, y} : lPOINT{-x, -y};
  if (mode != 1 && (x < -COORD_LIMIT || x > COORD_LIMIT || y < -COORD_LIMIT || y > COORD_LIMIT)) {
    report_out_of_range();
    return false;
  }
  if (!origin_move_in_range(d)) {
    report_out_of_range();
    return false;
  }
  WAIT_CURSOR wait;
  {
    std::unique_ptr<UNDO_GROUP_SCOPE> undo;
    if (mode != 1) {
      undo = std::make_unique<UNDO_GROUP_SCOPE>();
      const int32_t words[2] = {x, y};
      undo_record_change(UNDO_ORIGIN_KIND, words);
    }
    const lPOINT saved_delta = move_delta;
    move_delta = d;
    for (int layer = 1; layer <= MAX_LAYER; ++layer) move_layer(layer);
    move_delta = saved_delta;
  }
  shift_view_positions(d);
  if (mode == 0) {
    std::string text;
    format_xy(text, d.x, d.y, " ", true);
    show_message("Absolute origin set at crosshair location\nOrigin has been displaced by %s", text.c_str());
  }
  if (mode != 1) model_hooks::job_changed(false, true);
  model_hooks::redraw_if_needed();
  return true;
}

// The job changed units: the view's own lengths in database units follow the elements (the window's
// centre and crosshair, the relative origin of the coordinate display, markers and blank-out areas);
// the zoom stays, since the pixel scale is recomputed for the new system.
void rescale_view_values(double factor) {
  rescale_markers(factor);
  running_unit_factor = factor;
  XFORM_SCOPE scaling(scale_point_by_unit_factor);
  transform_blankouts();
  const auto scale = [](int32_t& x, int32_t& y) {
    lPOINT p{x, y};
    p.transform();
    x = p.x, y = p.y;
  };
  scale(view_window.centre_x, view_window.centre_y);
  scale(view_window.crosshair_x, view_window.crosshair_y);
  scale(edit_tool.relative_origin.x, edit_tool.relative_origin.y);
}

void install_transform_tool_hooks() {
  undo_hooks::reverse_change[UNDO_ORIGIN_KIND] = reverse_origin;
  model_hooks::rescale_view_values = rescale_view_values;
}

int32_t move_or_copy_by_click(bool copy, const lPOINT& click, lPOINT& mark) {
  const lPOINT displacement{static_cast<int32_t>(int64_t{click.x} - mark.x),
                            static_cast<int32_t>(int64_t{click.y} - mark.y)};
  const lPOINT saved_delta = move_delta;
  move_delta = displacement;
  const int32_t count = copy_selection(copy ? COPY_MODE_COPY : COPY_MODE_MOVE, copy ? 0 : 1);
  move_delta = saved_delta;
  if (!copy && count >= 0) mark = click;
  return count;
}

namespace {

// The pad's outline without degenerate pieces; null when nothing drawable is left.
std::unique_ptr<POLYGROUP_LIST> shaveable_outline(const EL_HANDLE& pad) {
  std::unique_ptr<POLYGROUP_LIST> outline = pad.outline_list();
  if (outline) outline->remove_degenerate();
  if (!outline || !outline->first) return nullptr;
  return outline;
}

// The pad nearest the crosshair. Only pads are looked at, whatever element type the selection
// filter is set to: a trace running through the pad's centre lies nearer the crosshair than the
// pad's centre does.
bool pick_nearest_pad(EL_HANDLE& pad) {
  ANY_ELEMENT_TYPE_SCOPE any_type;
  return nearest_pad(pad, false) && pad.type == EL_PAD;
}

}  // namespace

const char* pick_pad_to_shave(EL_HANDLE& handle) {
  EL_HANDLE pad;
  if (!pick_nearest_pad(pad)) return "Could not pick a pad";
  const std::unique_ptr<POLYGROUP_LIST> outline = shaveable_outline(pad);
  // The pad is the one under the crosshair: a click beside every pad picks none.
  if (!outline || !outline->contains_point(view_window.crosshair_x, view_window.crosshair_y))
    return "Could not pick a pad";
  // A drill hole is the tool's own circle: there is no copper edge to cut.
  if (aperture_at(pad.aperture).shape.type == SHAPE_NC_TOOL) return "Cannot shave NC drill holes";
  if (!edit_tool.set_distance_reference(true, outline.get())) return "Could not pick a pad";
  handle = pad;
  return nullptr;
}

const char* shave_picked_pad(const EL_HANDLE& handle) {
  // A press can come before the view has redrawn the gauge at the moved crosshair: bring it along.
  if (edit_tool.gauge_cursor != lPOINT{view_window.crosshair_x, view_window.crosshair_y}) edit_tool.redraw();
  const std::unique_ptr<POLYGROUP_LIST> outline = shaveable_outline(handle);
  if (!outline || !shave_pad(*outline, handle.layer, edit_tool.gauge_near_point, edit_tool.gauge_cursor))
    return "Point must be inside pad";
  edit_tool.set_distance_reference(false, nullptr);
  return nullptr;
}
