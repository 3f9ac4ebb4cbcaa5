#include "edit/rotate_mirror.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "edit/edit_engine.h"
#include "edit/edit_tool.h"
#include "edit/swell_scale.h"
#include "geometry/boolean_engine.h"
#include "geometry/polygon_group.h"
#include "geometry/transform.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/stroke_text.h"
#include "model/text_block.h"
#include "model/undo.h"
#include "model/walks.h"
#include "utility/containers.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

constexpr double SHAVE_STEP = 0.1308996938995747;        // 7.5 degrees
constexpr double SHAVE_HALF_STEP = 0.06544984694978735;  // 3.75 degrees
// The apertures turned in place, recorded for undo under a flag of their own.
constexpr uint32_t APF_TURNED_FOR_UNDO = 0x400;

int32_t half_sum(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b) / 2); }

// The group of the outline that holds the point; null when none does.
const lPOLYGROUP* group_containing(const POLYGROUP_LIST& outline, const lPOINT& p) {
  for (const lPOLYGROUP* g = outline.first; g; g = g->next)
    if (g->contains_point(p.x, p.y)) return g;
  return nullptr;
}

// The slot rectangle about the origin (the line along +x), turned by the angle and moved to the midpoint.
lPOLY* slot_rectangle(int32_t length, int32_t margin, int32_t reach, double angle, const lPOINT& mid) {
  const double xs[4] = {-static_cast<double>(length + margin), static_cast<double>(length / 2),
                        static_cast<double>(length / 2), -static_cast<double>(length + margin)};
  const double ys[4] = {-2.0 * reach, -2.0 * reach, 2.0 * reach, 2.0 * reach};
  const double s = std::sin(angle), c = std::cos(angle);
  lPOINT corners[4];
  for (int i = 0; i < 4; ++i) corners[i].set_rounded(xs[i] * c - ys[i] * s + mid.x, xs[i] * s + ys[i] * c + mid.y);
  return lPOLY::from_points(corners, 4);
}

// ---------------------------------------------------------------------------------------------
// Rotate and mirror

struct TURN {
  bool mirror = false;
  bool mirror_x = false;
  uint8_t cls = ROT_NONE;
  dPOINT centre;
};
TURN turn;

// The rotation or mirror about the centre: the point transform of the whole command.
void turn_about_centre(dPOINT* p) {
  dPOINT d{p->x - turn.centre.x, p->y - turn.centre.y};
  apply_forward(&d);
  p->x = d.x + turn.centre.x;
  p->y = d.y + turn.centre.y;
}

// The turned copy of an aperture shape (the linear part of the transform only).
bool turned_shape(APERTURE_SHAPE& shape) {
  XFORM_SCOPE keep;
  set_point_transform(rotation_state().forward);
  if (turn.mirror || turn.cls < ROT_OTHER || shape.type == SHAPE_THERMAL) return shape.rotate_quarter();
  if (shape.type == SHAPE_TARGET) return true;
  if (!convert_to_custom_aperture(shape) || !shape.rotate_quarter()) return false;
  recognize_standard_aperture(shape);
  return true;
}

enum : uint8_t { USED_BY_PAD = 1, USED_BY_TRACE = 2 };

// What happens to the apertures of the selection, all decided before anything changes.
struct TURN_PLAN {
  std::map<uint32_t, uint8_t> users;          // aperture index -> USED_BY_* bits of the selection
  std::map<uint32_t, uint32_t> target;        // aperture index -> index the turned elements take
  std::map<uint32_t, APERTURE_SHAPE> turned;  // aperture index -> its turned shape
  std::vector<uint32_t> in_place;             // apertures turned in their own records
  SET_OF_INTS trace_shapes, trace_round, failed;
  int created = 0;
};

bool note_bucket_users(EL_BUCKET* b, void* arg) {
  if (b->type > EL_ARC || b->aperture > APERTURE_COUNT) return true;
  static_cast<TURN_PLAN*>(arg)->users[b->aperture] |= b->type == EL_PAD ? USED_BY_PAD : USED_BY_TRACE;
  return true;
}

// True when the transform leaves the shape as it is for this kind of user.
bool unchanged_for(const APERTURE_SHAPE& shape, bool trace) {
  const uint8_t flags = shape.flags();
  if (flags & SF_ANY_ROTATION_SAME) return true;
  if (turn.cls < ROT_OTHER && (flags & SF_QUARTER_SAME)) return true;
  return trace && turn.mirror;
}

// The three sets of apertures that cannot follow, and the turned shapes of the others.
void check_apertures(TURN_PLAN& plan) {
  for (const auto& [index, users] : plan.users) {
    const APERTURE& a = aperture_at(index);
    const bool pad_changes = (users & USED_BY_PAD) && !unchanged_for(a.shape, false);
    const bool trace_changes = (users & USED_BY_TRACE) && !unchanged_for(a.shape, true);
    if (!pad_changes && !trace_changes) continue;
    if (trace_changes) {
      const uint8_t t = a.shape.real_type();
      if (t != SHAPE_ROUND && t != SHAPE_SQUARE && t != SHAPE_RECT) plan.trace_shapes.add(a.dcode);
      else if (turn.cls == ROT_OTHER) plan.trace_round.add(a.dcode);
    }
    if (!turn.mirror && turn.cls == ROT_OTHER && a.shape.type == SHAPE_TARGET) continue;
    APERTURE_SHAPE shape = a.shape;
    if (!turned_shape(shape)) plan.failed.add(a.dcode);
    else plan.turned.emplace(index, shape);
  }
}

void report_untransformable(const TURN_PLAN& plan) {
  std::string lines;
  const auto add_line = [&lines](const char* head, const SET_OF_INTS& set) {
    std::string text;
    if (set.size() > 0) lines += head + set.text(text) + "\n";
  };
  add_line("  Traces can only be mapped to C, S, or R: ", plan.trace_shapes);
  add_line("  Traces must be mapped to C: ", plan.trace_round);
  add_line("  ", plan.failed);
  if (!lines.empty() && lines.back() == '\n') lines.pop_back();
  show_error_number(79, lines.c_str());
  if (progress_text_shown) show_aborted();
}

// Every turned aperture gets its place: its own record when every user of it turns (and the
// whole job turns), else an existing or new D code of the turned shape. False (new D codes
// removed again) when one cannot be found or made.
bool resolve_targets(TURN_PLAN& plan, bool whole_job) {
  const DCODE_REMAP users(REMAP_SCALE);
  std::vector<uint32_t> made;
  for (const auto& [index, shape] : plan.turned) {
    if (whole_job && users.mark(index) == DCODE_CHANGED) {
      plan.in_place.push_back(index);
      plan.target[index] = index;
      continue;
    }
    const int32_t before = dcode_count;
    uint32_t found = NO_APERTURE;
    if (!find_dcode_for_shape(&found, shape, 3, 10, true) || found > APERTURE_COUNT) {
      for (uint32_t m : made) remove_aperture_if_unused(m);
      show_error_number(79, str_printf("  %d", aperture_at(index).dcode).c_str());
      return false;
    }
    if (dcode_count != before) made.push_back(found);
    plan.target[index] = found;
  }
  plan.created = static_cast<int>(made.size());
  return true;
}

void turn_in_place(const TURN_PLAN& plan) {
  if (plan.in_place.empty()) return;
  for (uint32_t index : plan.in_place) apertures[index].flags |= APF_TURNED_FOR_UNDO;
  const uint32_t mask = APF_TURNED_FOR_UNDO;
  undo_record_change(6, &mask);
  clear_aperture_flags(APF_TURNED_FOR_UNDO);
  for (uint32_t index : plan.in_place) apertures[index].set_shape(plan.turned.at(index));
}

struct TURN_WALK {
  const TURN_PLAN* plan = nullptr;
  uint32_t aperture = NO_APERTURE;
};

// A text group keeps its place and its group record: its anchor and angle follow the transform and
// it is stroked again from its text. False (nothing changed) for a plain group, a font that does not
// load, or strokes whose aperture is mapped to another D code: those are turned member by member.
bool turn_text_group(EL_BUCKET* group, const TURN_PLAN& plan) {
  TEXT_BLOCK* text = group->text_block();
  if (!text || !text_block_is_text(text) || !text->spec.load_font()) return false;
  const auto mapped = plan.target.find(group->aperture);
  if (mapped != plan.target.end() && mapped->second != group->aperture) return false;
  // The turned spec is made first, then put in by the restroke.
  TEXT_SPEC other = text->spec;
  // Mirroring about the horizontal axis is the vertical mirror turned half a turn.
  text->transform(!turn.mirror ? 0 : turn.mirror_x ? 1 : 2);
  std::swap(text->spec, other);
  restroke_text_group(group, [text, &other] { std::swap(text->spec, other); });
  return true;
}

int turn_bucket_visitor(void* arg) {
  auto* w = static_cast<TURN_WALK*>(arg);
  EL_BUCKET* b = engine_state.cursor_bucket;
  if (b->type == EL_SR_BLOCK) return BUCKET_SKIP;
  if (b->type == EL_GROUP) return turn_text_group(b, *w->plan) ? BUCKET_SKIP : BUCKET_ENTER_GROUP;
  w->aperture = b->aperture;
  if (b->type > EL_ARC || (b->type != EL_PAD && turn.mirror)) return BUCKET_WALK_RECORDS;
  const auto it = w->plan->target.find(b->aperture);
  if (it != w->plan->target.end()) w->aperture = it->second;
  return BUCKET_WALK_RECORDS;
}

int turn_record_visitor(void* arg) {
  const auto* w = static_cast<const TURN_WALK*>(arg);
  const uint8_t type = current_el_handle.type;
  EL_REC* rec = static_cast<EL_REC*>(current_element.record);
  if (type == EL_POLYGON) {
    // Turned on a copy first: running out of memory there leaves the polygon and the undo history
    // as they were.
    auto* polygon = static_cast<POLY_REC*>(rec);
    lPOLYGROUP turned(polygon->group);
    turned.apply_transform(!turn.mirror);
    undo_record_current(1);
    std::swap(polygon->group.polygons, turned.polygons);
    if (polygon->group.is_degenerate()) return EDIT_DELETE;
  } else {
    undo_record_current(1);
    transform_record(type, rec);
  }
  if (type <= EL_ARC) current_el_handle.aperture = w->aperture;
  return EDIT_REFILE;
}

// The selection's box through the transform stays within the coordinate range; the turned box of a
// convex hull holds every turned element, so its corners suffice.
bool turned_box_in_range() {
  lRECT box = lRECT::empty();
  element_dbs[1].bbox(box, true, true, true, nullptr);
  if (!box.is_ordered()) return true;
  for (const int32_t x : {box.xmin, box.xmax})
    for (const int32_t y : {box.ymin, box.ymax}) {
      dPOINT p{static_cast<double>(x), static_cast<double>(y)};
      turn_about_centre(&p);
      if (!(std::fabs(p.x) <= COORD_LIMIT && std::fabs(p.y) <= COORD_LIMIT)) return false;
    }
  return true;
}

// The unselected table is empty and every layer that holds elements is shown.
bool whole_job_selected() {
  for (int layer = 1; layer <= element_dbs[0].highest; ++layer)
    if (element_dbs[0].layers[layer].has_sublayers()) return false;
  for (int layer = 1; layer <= element_dbs[1].highest; ++layer)
    if (element_dbs[1].layers[layer].has_sublayers() && !layer_is_visible(layer)) return false;
  return true;
}

// True when an undo step was recorded since the history stood at (index, steps).
bool step_recorded_since(int32_t index, size_t steps) {
  return undo_history.index != index || undo_history.steps.size() != steps;
}

// The plan and the change; false after a refusal or a failure (reported), with what the failed
// step had done taken back.
int plan_and_turn() {
  if (!turned_box_in_range()) {
    show_error_number(60, str_printf("%d", COORD_LIMIT).c_str());
    return -1;
  }
  TURN_PLAN plan;
  for (int layer = element_dbs[1].highest; layer >= 1; --layer) {
    if (!layer_is_visible(layer)) continue;
    for (SUBLAYER* s = element_dbs[1].layers[layer].first; s; s = s->next)
      walk_bucket_list(s, true, true, 0, note_bucket_users, &plan);
  }
  check_apertures(plan);
  if (plan.trace_shapes.size() + plan.trace_round.size() + plan.failed.size() > 0) {
    report_untransformable(plan);
    return -1;
  }
  const int32_t index_before = undo_history.index;
  const size_t steps_before = undo_history.steps.size();
  bool walked = false;
  uint32_t processed = 0;
  try {
    LONG_EDIT_PROGRESS progress(turn.mirror ? "Mirror" : "Rotate");
    EDIT_SCOPE scope;
    if (!resolve_targets(plan, whole_job_selected())) return -1;
    turn_in_place(plan);
    keep_staged_on_failure();
    TURN_WALK walk{&plan};
    walked = run_on_selection(turn_bucket_visitor, turn_record_visitor, &walk);
    processed = engine_state.processed_count;
    commit_new_elements_quiet(true, false);
    update_highest_layers(0xF);
  } catch (const std::bad_alloc&) {
    report_database_exception();
    walked = false;
  }
  if (!walked) {
    // A half-turned selection is worse than none: the whole step goes back (the failure itself was
    // reported where it happened).
    if (step_recorded_since(index_before, steps_before)) {
      const std::string failure = status_line_text;
      undo_last();
      set_status_text(failure.c_str());
    }
    model_hooks::redraw_if_needed();
    return -1;
  }
  std::string text = count_found_text(static_cast<int>(processed), "element", turn.mirror ? "mirrored" : "rotated");
  if (plan.created > 0) text += ". " + count_found_text(plan.created, "new D Code", "created");
  show_info_text(text.c_str());
  if (!plan.in_place.empty()) model_hooks::job_changed(false, true);
  model_hooks::redraw_if_needed();
  return static_cast<int>(processed);
}

int turn_selection() {
  try {
    return plan_and_turn();
  } catch (const std::bad_alloc&) {
    // Only the plan was being made: nothing changed.
    report_database_exception();
    return -1;
  }
}

}  // namespace

double snapped_shave_angle(const lPOINT& near_point, const lPOINT& cursor) {
  const double a = std::atan2(static_cast<double>(int64_t{cursor.y} - near_point.y),
                              static_cast<double>(int64_t{cursor.x} - near_point.x));
  const double snapped = std::floor((std::fabs(a) + SHAVE_HALF_STEP) / SHAVE_STEP) * SHAVE_STEP;
  return a < 0 ? -snapped : snapped;
}

bool shave_pad(const POLYGROUP_LIST& outline, int layer, const lPOINT& near_point, const lPOINT& cursor) {
  const lPOLYGROUP* pad = group_containing(outline, cursor);
  if (!pad || !pad->polygons) return false;
  const lRECT& box = pad->polygons->box;
  const int32_t w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  const int32_t smaller = std::min(w, h), larger = std::max(w, h);
  const int32_t margin = std::min(smaller / 5, 1000);
  const double dx = static_cast<double>(int64_t{cursor.x} - near_point.x);
  const double dy = static_cast<double>(int64_t{cursor.y} - near_point.y);
  const auto length = static_cast<int32_t>(std::lround(std::hypot(dx, dy)));
  const lPOINT mid{half_sum(near_point.x, cursor.x), half_sum(near_point.y, cursor.y)};
  std::unique_ptr<lPOLYGROUP> slot(
      make_polygroup(slot_rectangle(length, margin, larger, snapped_shave_angle(near_point, cursor), mid)));
  lPOLYGROUP* pieces = nullptr;
  {
    BOOLEAN_ENGINE_GUARD guard(0);
    POLYGROUP_LIST grown;
    grown.init_from_group_copy(*pad);
    grown.offset(margin, false, nullptr, true);
    keep_largest_group(grown);
    if (!grown.first) return false;
    intersect_polygroup_pair(&pieces, grown.first, slot.get());
  }
  POLYGROUP_LIST result;
  result.prepend_list(pieces);
  result.remove_degenerate();
  if (!result.first) return false;
  UNDO_GROUP_SCOPE undo;
  target_database = 2;
  while (lPOLYGROUP* g = result.pop_front()) {
    EL_HANDLE handle;
    handle.type = EL_POLYGON;
    handle.aperture = 0;
    handle.layer = layer;
    handle.ordinal = -2;
    handle.polygon = g;
    insert_element(handle, false);
  }
  model_hooks::commit_pending_with_undo(false, false);
  return true;
}

int32_t shave_line_length() {
  const double dx = static_cast<double>(int64_t{edit_tool.gauge_cursor.x} - edit_tool.gauge_near_point.x);
  const double dy = static_cast<double>(int64_t{edit_tool.gauge_cursor.y} - edit_tool.gauge_near_point.y);
  return static_cast<int32_t>(std::lround(std::hypot(dx, dy)));
}

bool set_shave_width(double width, lPOINT& far_end) {
  const lPOINT& from = edit_tool.gauge_near_point;
  const double dx = static_cast<double>(int64_t{edit_tool.gauge_cursor.x} - from.x);
  const double dy = static_cast<double>(int64_t{edit_tool.gauge_cursor.y} - from.y);
  const double length = std::hypot(dx, dy);
  if (!(length > 0) || !(width > 0)) return false;
  const double x = from.x + dx / length * width, y = from.y + dy / length * width;
  if (!(std::fabs(x) <= COORD_LIMIT && std::fabs(y) <= COORD_LIMIT)) return false;
  far_end.set_rounded(x, y);
  edit_tool.gauge_cursor = far_end;
  return true;
}

int rotate_or_mirror_selection(int32_t centre_x, int32_t centre_y, bool mirror, double angle_degrees, bool mirror_x) {
  if (!mirror && std::fmod(angle_degrees, 360.0) == 0) return 0;
  if (!confirm_ignore_step_repeat()) return -1;
  XFORM_SCOPE keep;
  if (mirror) set_mirror(mirror_x);
  else set_rotation_angle(angle_degrees);
  turn.mirror = mirror;
  turn.mirror_x = mirror_x;
  turn.cls = rotation_state().cls;
  turn.centre = {static_cast<double>(centre_x), static_cast<double>(centre_y)};
  set_point_transform(turn_about_centre);
  return turn_selection();
}
