/*
 * Turns outlines drawn with polygon apertures into a tree of contours, and fills the contours of
 * that tree with parallel strokes. Tracing walks the polygon IDs in rising order, gathers the
 * edges of one ID and kind in poly_edges, and hands them to the tracer. Filling takes a root
 * contour with its subtree, collects the crossings of one scan line after another, pairs them by
 * the even-odd rule and stages a stroke per span in database 2. The visitor callbacks have no
 * argument for context, so the steps share fill_state, tracer and the current polygon ID. A run
 * therefore has to finish before the next one starts, and its guard puts the borrowed globals
 * back.
 */
#include "model/contour_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "geometry/contour_nesting.h"
#include "geometry/polygon_tracer.h"
#include "geometry/scan_crossings.h"
#include "geometry/transform.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "utility/busy_scope.h"
#include "utility/exceptions.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress_dialog.h"
#include "utility/text_units.h"

FILL_STATE fill_state;
int32_t current_reader_dcode = 0;
int8_t polygon_gap_mode = 1;

namespace {
// The constant exists for the call in its initialiser, which registers the reset before any run
// can start.
const bool registered_fill = register_reset_state("contour fill state", [] { fill_state = FILL_STATE{}; });
const bool registered_dcode = register_process_state(
    "reader D code", [] { return current_reader_dcode == 0; }, [] { current_reader_dcode = 0; });
const bool registered_gap = register_process_state(
    "polygon gap mode", [] { return polygon_gap_mode == 1; }, [] { polygon_gap_mode = 1; });

// The span kinds are the largest values, so a test for less than KIND_START covers raw input and
// cancelled entries together.
constexpr int8_t KIND_INPUT = 2, KIND_START = 8, KIND_END = 9;

// Starts at -1 so that next_polygon_id, which looks for a larger ID, can find ID 0 first.
int32_t current_polygon_id = -1;
// Numbers the edges of one tracing pass; traces and arcs share the count, so no two edges of a
// pass get the same key.
uint32_t element_key = 0;

// The edit engine's answer that keeps the element and goes on; any other answer stops its walk.
constexpr int VISIT_ON = 0;

// ---- Element visit of the tracer

bool is_polygon_bucket(const EL_BUCKET* b) {
  // A polygon aperture keeps its ID in first_size and its kind in second_size. With D code 0 the
  // pass takes the apertures of kind 0 together; with another D code it takes that one aperture
  // alone.
  const APERTURE& a = aperture_at(b->aperture);
  if (a.shape.type != SHAPE_POLYGON || a.shape.first_size != current_polygon_id) return false;
  if (tracer.current_dcode == 0) return a.shape.second_size == 0;
  return tracer.current_dcode == a.dcode;
}

int add_trace_edge() {
  const auto* r = static_cast<const TRACE_REC*>(current_element.record);
  if (r != nullptr) poly_edges.add_pair({r->x1, r->y1, r->x2, r->y2}, element_key++, 0);
  return VISIT_ON;
}

// The arc as stored (clockwise from its start): the tracer walks it in that order or reversed.
lSEG stored_arc(const ARC_WORDS& a) {
  lSEG s = arc_segment(a);
  s.quadrants &= 31;
  s.flags &= ~SEG_CCW;
  return s;
}

// Arc ends are stored relative to the centre, so the centre is added to get edge points: centre
// (100, 50) and start (10, 0) give (110, 50). A full circle has no two ends to join to a
// neighbour, so here it is just noted for a second walk.
int add_arc_edge() {
  const auto* r = static_cast<const ARC_REC*>(current_element.record);
  if (r == nullptr) return VISIT_ON;
  if ((r->arc.quadrants & 31) == QUAD_FULL_CIRCLE) {
    tracer.circles_seen = true;
    return VISIT_ON;
  }
  const lSEG s = stored_arc(r->arc);
  poly_edges.add_pair({r->arc.x1 + r->arc.cx, r->arc.y1 + r->arc.cy, r->arc.x2 + r->arc.cx, r->arc.y2 + r->arc.cy},
                      element_key++, PE_ARC, &s);
  return VISIT_ON;
}

// Runs in the second walk and makes a closed contour of its own from a full circle; other arcs
// were already taken as edges by add_arc_edge.
int add_full_circle_contour() {
  const auto* r = static_cast<const ARC_REC*>(current_element.record);
  if (r == nullptr || (r->arc.quadrants & 31) != QUAD_FULL_CIRCLE) return VISIT_ON;
  vertex_list.reset();
  flatten_arc_edge(stored_arc(r->arc), false, [](const lPOINT& p) { vertex_list.add_point(p); });
  push_vertex_list_contour(tracer.current_dcode);
  return VISIT_ON;
}

// The smallest polygon ID above the current one among the used F apertures with traces or arcs.
bool next_polygon_id() {
  // The marker for no match lies outside the 32-bit range, so even an ID of INT32_MAX is told
  // apart from it.
  int64_t best = INT64_MAX;
  DCODE_ITER it;
  while (it.next_used()) {
    const APERTURE& a = *it.record;
    if (a.shape.type == SHAPE_POLYGON && a.trace_count + a.arc_count != 0 && a.shape.first_size > current_polygon_id)
      best = std::min<int64_t>(best, a.shape.first_size);
  }
  if (best == INT64_MAX) return false;
  current_polygon_id = static_cast<int32_t>(best);
  return true;
}

// The first used F aperture of the current ID with a nonzero kind and a D code above last, else 0.
int32_t next_kind_dcode(int32_t last) {
  // The caller passes the last result back in to step through the D codes. This reaches them one
  // by one when the iterator delivers them in rising order.
  DCODE_ITER it;
  while (it.next_used()) {
    const APERTURE& a = *it.record;
    if (a.dcode > last && a.shape.type == SHAPE_POLYGON && a.shape.first_size == current_polygon_id &&
        a.shape.second_size != 0)
      return a.dcode;
  }
  return 0;
}

// ---- Fill

void add_scan_crossing(int32_t x, int64_t tag) { fill_state.crossings.push_back({x, tag, KIND_INPUT}); }

// Places one entry below and one above the real crossings. They stay outside the sort, and
// resolve_spans_even_odd uses the lower one as the bottom of its stack.
void add_span_guard(bool start) {
  if (start) {
    // Swapping with an empty array releases the old memory as well as the entries; clear would
    // keep the capacity.
    H_LIST_ARRAY().swap(fill_state.crossings);
    fill_state.crossings.reserve(1000);
    fill_state.crossings.push_back({INT32_MIN, 0, KIND_START});
  } else {
    fill_state.crossings.push_back({INT32_MAX, 0, KIND_END});
  }
}

// The contour number fills the high 32 bits and the vertex number plus one the low ones: contour
// 2, vertex 4 gives 2 * 2^32 + 5. The added one keeps a tag different from the guards' 0.
int64_t edge_tag(int32_t vertex) { return (static_cast<int64_t>(fill_state.contour_number) << 32) + vertex + 1; }

void edge_crossing(const TRACED_CONTOUR& c, int32_t i) {
  const lPOINT v = c.points[i], w = c.points[i + 1];
  const int64_t dx = static_cast<int64_t>(w.x) - v.x, dy = static_cast<int64_t>(w.y) - v.y;
  if (dy == 0) return;
  const int64_t t = static_cast<int64_t>(fill_state.scan_y) - v.y;
  if (dy > 0 ? (t <= 0 || t >= dy) : (t >= 0 || t <= dy)) return;
  add_scan_crossing(static_cast<int32_t>(v.x + mul_div(dx, t, dy)), edge_tag(i));
}

int sign(int64_t v) { return (v > 0) - (v < 0); }

// Reads the neighbours from points[-1] up to points[count + 1], so the array must wrap round at
// both ends. The signs a and b agree when the outline passes through the line. With prev at y 10,
// v at 0 and next at -10 both are 1 and one crossing is added; with next at 10 they differ, and a
// tip that touches the line adds nothing.
void vertex_crossing(const TRACED_CONTOUR& c, int32_t i) {
  const lPOINT prev = c.points[i - 1], v = c.points[i], next = c.points[i + 1];
  if (v.y != fill_state.scan_y) return;
  const int a = sign(static_cast<int64_t>(prev.y) - v.y);
  int b;
  if (next.y > v.y) {
    b = -1;
  } else if (next.y < v.y) {
    b = 1;
  } else {
    // A level edge adds both its ends, tagged with the edges before and after it, so a flat top or
    // bottom gives a span of its own. The point after the edge then decides whether the outline
    // also passes through.
    b = sign(static_cast<int64_t>(next.y) - c.points[i + 2].y);
    add_scan_crossing(v.x, edge_tag(i == 0 ? c.count - 1 : i - 1));
    add_scan_crossing(next.x, edge_tag(i + 1 == c.count ? 0 : i + 1));
  }
  if (a == b) add_scan_crossing(v.x, edge_tag(i));
}

lPOINT turned_back(int32_t x, int32_t y) {
  const double c = fill_state.stroke_cos, s = fill_state.stroke_sin;
  return {round_i32(x * c - y * s), round_i32(x * s + y * c)};
}

void emit_fill_stroke(int32_t x1, int32_t x2) {
  EL_HANDLE& h = current_el_handle;
  h.x1 = x1;
  h.y1 = fill_state.scan_y;
  h.x2 = x2;
  h.y2 = fill_state.scan_y;
  // Without a slant the values are exactly 1 and 0, and the end points go out without a trip
  // through floating point.
  if (fill_state.stroke_sin != 0 || fill_state.stroke_cos != 1) {
    const lPOINT a = turned_back(x1, fill_state.scan_y), b = turned_back(x2, fill_state.scan_y);
    h.x1 = a.x, h.y1 = a.y, h.x2 = b.x, h.y2 = b.y;
  }
  insert_element(h, false);
}

void prepare_output_handle() {
  EL_HANDLE& h = current_el_handle;
  h.reset();
  h.type = fill_state.output_type;
  h.aperture = fill_state.fill_aperture;
  h.layer = fill_state.output_layer;
  h.ordinal = -1;
  // Strokes gather in staging database 2, where the commit after the fill picks them up and
  // drop_staging discards them after an abort.
  target_database = 2;
}

void fill_progress() {
  tracing_progress(false, "Filling (%d: %d)", fill_state.sequence, fill_state.scan_y - fill_state.box.ymin);
}

void fill_contour(TRACED_CONTOUR* contour) {
  fill_state.pitch_d = fill_state.pitch;
  fill_state.box = contour->box;
  scan_fill_pass(contour, contour->box.ymin);
  H_LIST_ARRAY().swap(fill_state.crossings);
}

// An allocation failure is reported and ends the fill here, while an abort is passed on after the
// staging is emptied. With the keep flag the strokes stay staged for the caller to commit.
void fill_traced_contours() {
  try {
    fill_state.sequence = 0;
    tracing_progress(true, "%s", "Filling polygons");
    XFORM_SCOPE transform;
    set_rotation_transform(0);
    for (TRACED_CONTOUR* c = traced_contour_roots; c != nullptr; c = c->next) fill_contour(c);
    if (!(fill_state.flags & FILL_FLAG_KEEP_STAGED)) {
      tracing_progress(true, "%s", "Storing elements");
      commit_new_elements_quiet(true, true);
    }
  } catch (const std::bad_alloc&) {
    H_LIST_ARRAY().swap(fill_state.crossings);
    report_database_exception();
  } catch (const OPERATION_ABORT&) {
    // Strokes staged before the abort must not reach a later commit.
    drop_staging();
    throw;
  }
}

// Saves what one run changes and restores it on every way out, an unwinding abort included.
struct RUN_STATE_GUARD {
  // The members copy the globals when the guard is built, so it must be declared before the run
  // changes them.
  int8_t target = target_database;
  uint8_t window_test = model_hooks::window_test_disjoint_only;
  bool progress_texts = tracer.progress_texts;
  ~RUN_STATE_GUARD() {
    tracer.progress_texts = progress_texts;
    target_database = target;
    model_hooks::window_test_disjoint_only = window_test;
    current_el_handle.reset();
    H_LIST_ARRAY().swap(fill_state.crossings);
    poly_edges.free_all();
    // run_slanted_fill sets the turn before the run starts; clearing it here keeps the next fill
    // level.
    fill_state.stroke_cos = 1;
    fill_state.stroke_sin = 0;
  }
};
}  // namespace

int polygon_kind_of_dcode(int32_t dcode) {
  const APERTURE* a = dcode != 0 ? aperture_by_dcode(dcode) : nullptr;
  if (a == nullptr || a->shape.type != SHAPE_POLYGON) return 0;
  return a->shape.second_size;
}

// Works in two walks over the same buckets: first the edges, which are traced into chains, then
// the full circles if the first walk met one. tracer.found is reset here, so a caller with several
// passes has to combine the results.
bool trace_dcode_polygons(int32_t polygon_id) {
  current_polygon_id = polygon_id;
  tracer.found = false;
  tracer.circles_seen = false;
  poly_edges.guard(true);
  element_key = 0;
  edit_visit_or_abort(1, add_trace_edge, nullptr, add_arc_edge, is_polygon_bucket, 0);
  if (poly_edges.guard(false) > 0) {
    trace_collected_edges();
    // A pass empties both staging databases, so a caller must not keep staged elements of its own
    // across this call.
    element_dbs[2].clear(false);
    element_dbs[3].clear(false);
  }
  poly_edges.free_all();
  if (tracer.circles_seen) {
    edit_visit_or_abort(1, nullptr, nullptr, add_full_circle_contour, is_polygon_bucket, 0);
    element_dbs[2].clear(false);
    element_dbs[3].clear(false);
  }
  return tracer.found;
}

bool search_f_polygons() {
  free_traced_contours();
  current_polygon_id = -1;
  bool found = false;
  while (next_polygon_id()) {
    const int32_t id = current_polygon_id;
    bool any = false;
    int32_t last = 0;
    // The apertures with a kind are traced one D code at a time, and the last round, with D code
    // 0, takes those of kind 0 together. With D20 of kind 1, D21 of kind 0 and D22 of kind 2 the
    // rounds are 20, 22 and 0.
    do {
      tracer.current_dcode = last = next_kind_dcode(last);
      any |= trace_dcode_polygons(id);
    } while (tracer.current_dcode != 0);
    found |= any;
  }
  return found;
}

bool select_fill_dcode(int32_t dcode) {
  uint32_t index = 0;
  if (!check_dcode(index, dcode)) return false;
  fill_state.fill_aperture = index;
  fill_state.fill_size = aperture_at(index).shape.first_size;
  fill_state.half_size = fill_state.fill_size / 2;
  // Integer halving turns a size of 1 into 0, so such an aperture is refused together with one of
  // size 0.
  if (fill_state.half_size == 0) {
    show_error_number(11, dcode);
    return false;
  }
  return true;
}

// Breaks ties at the same x by kind and tag, so the sorted order does not depend on the order in
// which the contours were walked.
int compare_crossings(const H_LIST& a, const H_LIST& b) {
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if ((a.kind == KIND_INPUT) != (b.kind == KIND_INPUT)) return a.kind == KIND_INPUT ? -1 : 1;
  if (a.tag != b.tag) return a.tag < b.tag ? -1 : 1;
  return (a.kind > b.kind) - (a.kind < b.kind);
}

// Uses the array as its own stack: open is the last entry not cancelled and n the number of such
// entries. For x values 10, 20, 20, 30 the first 20 ends a span, the second cancels it, and 30
// becomes the end, leaving one span from 10 to 30. Returns the number of entries left, not of
// spans. The input must be sorted, with a guard at both ends.
int resolve_spans_even_odd(H_LIST_ARRAY& e) {
  size_t open = 0;
  int n = 0;
  for (size_t i = 1; i + 1 < e.size(); ++i) {
    const int p = n % 2;
    if (e[i].x == e[open].x) {
      e[i].kind = e[open].kind = static_cast<int8_t>(5 - p);
      // Steps back over cancelled entries to the last one that still counts; the lower guard stops
      // the search at index 0.
      while (open > 0 && e[--open].kind < KIND_START) {}
      --n;
    } else {
      e[i].kind = static_cast<int8_t>(KIND_START + p);
      open = i;
      ++n;
    }
  }
  return n;
}

void add_contour_crossings(TRACED_CONTOUR* c) {
  // Counts before the early return, so a contour keeps its number on every scan line, whether or
  // not the line meets it.
  ++fill_state.contour_number;
  if (c->count < 3 || fill_state.scan_y < c->box.ymin || fill_state.scan_y > c->box.ymax) return;
  for (int32_t i = 0; i < c->count; ++i) edge_crossing(*c, i);
  for (int32_t i = 0; i < c->count; ++i) vertex_crossing(*c, i);
}

// The first line is scanned before the box is checked, so a flat contour still gets one pass. The
// loop ends by moving past the box, so pitch_d must be large enough to move the rounded line;
// run_polygon_tracing passes at least 1.
void scan_fill_pass(TRACED_CONTOUR* contour, int32_t first_y) {
  ++fill_state.sequence;
  fill_state.scan_y = first_y;
  double y_acc = first_y;
  prepare_output_handle();
  H_LIST_ARRAY& e = fill_state.crossings;
  for (;;) {
    fill_progress();
    add_span_guard(true);
    fill_state.contour_number = 0;
    // The contour and its nested ones are collected on one line, which lets the even-odd rule
    // leave holes open and fill islands inside them.
    TRACED_CONTOUR::walk_subtree(contour, add_contour_crossings);
    add_span_guard(false);
    std::sort(e.begin() + 1, e.end() - 1, [](const H_LIST& a, const H_LIST& b) { return compare_crossings(a, b) < 0; });
    if (resolve_spans_even_odd(e) > 0) {
      // The index of the last entry before the upper guard.
      const size_t last = e.size() - 2;
      size_t i = 1;
      for (;;) {
        while (i <= last && e[i].kind < KIND_START) ++i;
        if (i >= last) break;
        size_t j = i + 1;
        while (j <= last && e[j].kind != KIND_END) ++j;
        if (j > last) break;
        if (static_cast<int64_t>(e[j].x) - e[i].x >= fill_state.min_stroke_length) emit_fill_stroke(e[i].x, e[j].x);
        i = j + 1;
      }
    }
    // The exact position is kept in a double and rounded for use, so a fractional pitch does not
    // drift: 2.5 from 0 puts the third line at 5.
    y_acc += fill_state.pitch_d;
    fill_state.scan_y = round_i32(y_acc);
    if (fill_state.scan_y > fill_state.box.ymax) break;
  }
}

// The result is true whether or not a warning was shown.
bool report_open_polygon(bool interactive) {
  if (interactive && tracer.open_state != 0) {
    std::string at;
    format_point(tracer.open_point, at, " ");
    warning_number(4, 0, at.c_str());
  }
  return true;
}

void run_slanted_fill(uint16_t flags, int32_t pitch, double stroke_angle) {
  const double a = stroke_angle * 3.14159265358979323846 / 180.0;
  // Set before the run, which reads them for its strokes and puts the level direction back when it
  // ends.
  fill_state.stroke_cos = std::cos(a);
  fill_state.stroke_sin = std::sin(a);
  run_polygon_tracing(11, flags, 0, pitch);
}

void run_polygon_tracing(int8_t mode, uint16_t flags, int32_t min_stroke_length, int32_t pitch) {
  // Mode 11 fills the tree that is already there, so it must not be freed first.
  if (mode != 11) free_traced_contours();
  if (mode == 100) return;
  BUSY_SCOPE busy(1);
  RUN_STATE_GUARD guard;
  fill_state.flags = flags;
  fill_state.output_type = EL_TRACE;
  fill_state.min_stroke_length = min_stroke_length;
  tracer.progress_texts = true;
  if (mode == 11) {
    if (!select_fill_dcode(current_reader_dcode)) return;
    fill_state.output_layer = model_hooks::filter_layer();
    // A pitch below 2 becomes 1, so the scan line moves on with every step.
    fill_state.pitch = pitch >= 2 ? pitch : 1;
    tracer.progress_texts = false;
    // The grouping has to come before the fill, which treats a root and its subtree as one shape.
    group_traced_contours(2, polygon_kind_of_dcode);
    fill_traced_contours();
  } else if (mode == 2) {
    model_hooks::window_test_disjoint_only = 1;
    begin_tracing(polygon_gap_mode);
    if (search_f_polygons()) group_traced_contours(2, polygon_kind_of_dcode);
    // Also when the open chain was all there was: otherwise the user sees nothing happen.
    report_open_polygon(true);
  }
}
