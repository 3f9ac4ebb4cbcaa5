/*
 * Chooses a predicate for a bucket once, so that a walk can test each record without looking at
 * its type again. window_test_for_bucket first tries to drop the whole bucket by its box, then
 * picks from record_tests by element type and crossing flag. The predicates take no arguments:
 * they read current_element and engine_state, so both must be set before one is called. They end
 * in point_passes, which applies the inside or outside sense, except where a crossing or a
 * disjoint box has already decided.
 */
#include "edit/window_tests.h"

#include "geometry/line.h"
#include "geometry/polygon.h"
#include "geometry/segment.h"
#include "model/el_handle.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"

namespace {

bool inside_wanted() { return engine_state.inside != 0; }

// Outside mode where only elements clear of the window count as outside (the custom-aperture
// tracing asks for it): the element's box must be disjoint from the window.
bool disjoint_only() { return !inside_wanted() && model_hooks::window_test_disjoint_only != 0; }

bool box_outside_test(const lRECT& box) { return box.disjoint(current_window()); }

template <class T>
T* current_record() {
  // The cast is unchecked: the current element must be of the type whose row in record_tests
  // supplied the running test.
  return static_cast<T*>(current_element.record);
}

bool accept_all() { return true; }

bool pad_passes() {
  const PAD_REC* p = current_record<PAD_REC>();
  return point_passes(p->x, p->y);
}

bool trace_ends_pass() {
  const TRACE_REC* t = current_record<TRACE_REC>();
  if (disjoint_only()) return box_outside_test(record_box(EL_TRACE, t));
  return point_passes(t->x1, t->y1) && point_passes(t->x2, t->y2);
}

// Touching the window accepts the trace in either mode. Once the clip finds nothing, both ends lie
// outside, so the first alone settles it: rejected for inside, accepted for outside.
bool trace_crossing_passes() {
  const TRACE_REC* t = current_record<TRACE_REC>();
  POINT_PAIR clipped;
  if (clip_segment_to_rect(clipped, {t->x1, t->y1, t->x2, t->y2}, current_window()) != CLIP_OUTSIDE) return true;
  return point_passes(t->x1, t->y1);
}

bool arc_box_passes() {
  const lRECT box = record_box(EL_ARC, current_record<ARC_REC>());
  return disjoint_only() ? box_outside_test(box) : box_passes(box);
}

bool arc_crossing_passes() {
  const ARC_WORDS& a = current_record<ARC_REC>()->arc;
  if (arc_meets_rect(arc_segment(a), current_window())) return true;
  // Arc ends are stored relative to the centre: cx 100 with x2 -20 gives x 80.
  return point_passes(a.cx + a.x2, a.cy + a.y2);
}

const lPOLY* first_outline() {
  const POLY_REC* p = current_record<POLY_REC>();
  return p->group.polygons;
}

bool polygon_box_passes() {
  const lPOLY* outline = first_outline();
  if (!outline) return false;
  return disjoint_only() ? box_outside_test(outline->box) : box_passes(outline->box);
}

bool polygon_crossing_passes() {
  const lRECT& window = current_window();
  const lPOLY* first = first_outline();
  if (!first) return false;
  for (const lPOLY* p = first; p; p = p->next)
    if (!p->box.disjoint(window) && outline_meets_rect(*p, window)) return true;
  if (first->used < 2) return false;
  const lPOINT v = first->vertex_point(0);
  return point_passes(v.x, v.y);
}

bool path_box_passes() {
  const lRECT box = current_record<pkPOLY_D>()->bbox();
  return disjoint_only() ? box_outside_test(box) : box_passes(box);
}

bool path_crossing_passes() {
  const lPOLY* outline = current_record<pkPOLY_D>()->outline();
  if (!outline || outline->used < 2) return false;
  if (outline_meets_rect(*outline, current_window())) return true;
  const lPOINT v = outline->vertex_point(0);
  return point_passes(v.x, v.y);
}

// By element type: the test without crossing, then with crossing.
constexpr WINDOW_TEST record_tests[5][2] = {
    {pad_passes, pad_passes},
    {trace_ends_pass, trace_crossing_passes},
    {arc_box_passes, arc_crossing_passes},
    {polygon_box_passes, polygon_crossing_passes},
    {path_box_passes, path_crossing_passes},
};

}  // namespace

// The window is kept by pointer, so the caller's rectangle must outlive the scope.
WINDOW_SCOPE::WINDOW_SCOPE(const lRECT* window, bool crossing) : saved_(engine_state.window) {
  if (!window) return;
  engine_state.window = window;
  engine_state.crossing = crossing ? 1 : 0;
}

WINDOW_SCOPE::~WINDOW_SCOPE() {
  engine_state.window = saved_;
  engine_state.crossing = 0;
}

const lRECT& current_window() { return engine_state.window ? *engine_state.window : job_display.frame; }

bool point_passes(int32_t x, int32_t y) {
  const lRECT& w = current_window();
  // The borders belong to the window: with xmax 100, x 100 is within and 101 is not.
  const bool within = x >= w.xmin && x <= w.xmax && y >= w.ymin && y <= w.ymax;
  return inside_wanted() ? within : !within;
}

// Two opposite corners prove containment for inside mode. In outside mode the box may still
// overlap: -10 to 110 on both axes passes a window of 0 to 100.
bool box_passes(const lRECT& box) { return point_passes(box.xmin, box.ymin) && point_passes(box.xmax, box.ymax); }

bool bucket_can_be_passed(const lRECT& box) {
  if (!box.is_ordered()) return true;
  const lRECT& w = current_window();
  return inside_wanted() ? box.disjoint(w) : box.is_inside(w);
}

bool group_can_be_passed(const EL_BUCKET* group) {
  lRECT box = lRECT::empty();
  // Starts at the block's first member, so the answer is the same whichever member is passed in.
  for (const EL_BUCKET* m = group->first_in_block(); m; m = m->next)
    if (m->is_visible()) box.add(m->box);
  return bucket_can_be_passed(box);
}

WINDOW_TEST window_test_for_bucket(bool use_window, const EL_BUCKET* bucket) {
  if (!use_window) return accept_all;
  // Must precede the lookup below, because the type is used directly as the row of a five-row
  // table.
  if (bucket->type > EL_PATH) return nullptr;
  if (bucket_can_be_passed(bucket->box)) return nullptr;
  return record_tests[bucket->type][engine_state.crossing ? 1 : 0];
}
