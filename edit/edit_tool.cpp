/*
 * Turns clicks into trace, arc, circle, polygon, elbow, stretch and chamfer edits, and draws a
 * preview of the pending one on an XOR overlay. click() starts an operation through begin(), takes
 * the second chord point of an arc, or finishes through complete(), which changes the model and
 * leaves the tool idle, armed or ready for the next chained point. show() toggles the preview by
 * drawing the same shapes once to display and again to erase. A change to the state or to a cached
 * outline therefore belongs between show(false) and show(true).
 */
#include "edit/edit_tool.h"

#include <cmath>
#include <cstdio>

#include "edit/edit_tool_constructions.h"
#include "edit/overlay_port.h"
#include "edit/trace_edit.h"
#include "geometry/polygon.h"
#include "model/commit.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/text_units.h"

void TRACE_EDIT_DELETER::operator()(TRACE_EDIT* edit) const { delete edit; }

// The hooks in the view (overlay, snap_crosshair, coordinates_changed) may be empty, so they are
// tested before use.
EDIT_TOOL_VIEW edit_tool_view;
EDIT_TOOL edit_tool;

namespace {

// The variable exists to run the registration during static initialization; the two globals the
// lambdas use are defined above it and so are constructed first. The first lambda reports whether
// the tool is at rest, the second puts tool and view back to that condition.
const bool tool_registered = register_process_state(
    "edit tool",
    [] {
      return edit_tool.state == TOOL_IDLE && edit_tool.overlay_flags == 0 && !edit_tool.shown &&
             !edit_tool.reference_shape && !edit_tool.clockwise && !edit_tool.relative_origin_set;
    },
    [] {
      edit_tool.reset();
      edit_tool_view = {};
    });

lPOINT crosshair() { return model_hooks::cursor_position(); }

// Headless the preview is kept up to date but drawn nowhere.
class NO_OVERLAY : public OVERLAY_PORT {
 public:
  void prepare() override {}
  void xor_line(const lPOINT&, const lPOINT&) override {}
  void xor_arc(const lPOINT&, const lPOINT&, const lPOINT&, bool) override {}
  void xor_outline(const lPOLYGROUP*, const lPOINT&, bool) override {}
  void xor_text(const lPOINT&, const std::string&) override {}
};

// Falls back to an overlay that does nothing, so the drawing code needs no null test of its own.
OVERLAY_PORT& overlay() {
  static NO_OVERLAY nowhere;
  return edit_tool_view.overlay ? *edit_tool_view.overlay : nowhere;
}

void snap_crosshair() {
  if (edit_tool_view.snap_crosshair) edit_tool_view.snap_crosshair();
}

// Codes 6 and 7 fall between the two ranges: they start at the cursor position as it is, without a
// snap.
bool first_point_snaps(int32_t code) { return (code >= 3 && code <= 5) || (code >= 8 && code <= 16); }

// Trace editing, stretching and chamfer states: a cancel leaves them for good.
bool is_trace_edit_state(int32_t state) {
  return (state >= TOOL_STRETCH && state <= TOOL_REMOVE_CHAMFER) ||
         (state >= TOOL_MOVE_TRACE && state <= TOOL_ONE_RAIL_CHAMFER);
}

// States whose first click repeated ends the operation without an element.
bool resets_on_repeated_point(int32_t state) {
  return (state >= 3 && state <= 5) || (state >= 8 && state <= 11) || state == TOOL_ARC_CHORD || state == 18 ||
         state == 19;
}

// TOOL_IDLE is not excluded here, because draw() has already returned for it before asking.
bool shows_aperture(int32_t state) {
  return state != TOOL_ARROW && state != TOOL_RECT_POLYGON && state != TOOL_CIRCLE_POLYGON &&
         state != TOOL_LAYER_DRAG_END && state != TOOL_LAYER_DRAG;
}

// Takes 64 bits because the difference of two 32-bit coordinates may not fit an int. The clamp
// makes the cast safe from overflow; a longer length is shown as COORD_LIMIT.
std::string length_string(int64_t value) {
  std::string out;
  format_length(out, static_cast<int>(std::clamp<int64_t>(value, -COORD_LIMIT, COORD_LIMIT)));
  return out;
}

// "%.3f" without trailing zeros and then without a trailing point.
std::string trimmed_degrees(double degrees) {
  // The fixed three decimals guarantee a point in the text, which stops the zero stripping: 22.5
  // gives "22.500" and then "22.5", while 100 gives "100.000", "100." and then "100" instead of
  // "1".
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", degrees);
  std::string text = buffer;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text + "\xC2\xB0";
}

// The point of the segment a-b nearest to p.
lPOINT nearest_on_segment(const lPOINT& a, const lPOINT& b, const lPOINT& p) {
  // Projects p on the line and clamps the parameter t to the segment. For a=(0,0), b=(10,0),
  // p=(4,3), t is 40/100=0.4 and the result (4,0); for p=(15,2), t is 1.5, clamped to 1, and the
  // result is b. Doubles keep the coordinate differences from overflowing 32 bits.
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const double length2 = dx * dx + dy * dy;
  // A segment of no length would otherwise divide zero by zero below.
  if (length2 == 0) return a;
  const double t =
      std::clamp(((static_cast<double>(p.x) - a.x) * dx + (static_cast<double>(p.y) - a.y) * dy) / length2, 0.0, 1.0);
  return {round_i32(a.x + t * dx), round_i32(a.y + t * dy)};
}

// Left squared: comparing distances needs no square root.
double distance2(const lPOINT& a, const lPOINT& b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return dx * dx + dy * dy;
}

// The point of the outlines nearest to p (arcs by their vertices).
lPOINT nearest_on_outlines(const POLYGROUP_LIST& outlines, const lPOINT& p) {
  // With no outline to search, p itself comes back, which gives the gauge zero length, so neither
  // its line nor its text is drawn.
  lPOINT best = p;
  double best_distance = INFINITY;
  for (const lPOLYGROUP* g = outlines.first; g; g = g->next)
    for (const lPOLY* poly = g->polygons; poly; poly = poly->next) {
      std::vector<lPOINT> vertices;
      for (int32_t i = 0; i < poly->used; i += 2) {
        const int32_t* v = poly->vertex_at(i);
        // An arc entry takes ARC_HEAD_WORDS more words than a plain vertex. They are skipped here
        // on top of the loop's own step of 2; v was taken before the skip and still points at the
        // entry's first two words.
        if (poly->is_arc_entry(i)) i += ARC_HEAD_WORDS;
        vertices.push_back({v[0], v[1]});
      }
      for (size_t i = 0; i < vertices.size(); ++i) {
        // The modulo joins the last vertex to the first, closing the outline. If the first vertex
        // is repeated at the end, or there is just one, the segment has no length and
        // nearest_on_segment() returns its start.
        const lPOINT q = nearest_on_segment(vertices[i], vertices[(i + 1) % vertices.size()], p);
        if (const double d = distance2(q, p); d < best_distance) best_distance = d, best = q;
      }
    }
  return best;
}

// One undo step, or a part of the caller's when it has one open (undo groups do not nest).
class UNDO_STEP_SCOPE {
 public:
  // Ownership is decided once, here: at destruction a group is open in either case, so group_open
  // could no longer tell whose it is.
  UNDO_STEP_SCOPE() : own_(!undo_history.group_open) {
    if (own_) undo_group(true);
  }
  ~UNDO_STEP_SCOPE() {
    if (own_) undo_group(false);
  }
  UNDO_STEP_SCOPE(const UNDO_STEP_SCOPE&) = delete;
  UNDO_STEP_SCOPE& operator=(const UNDO_STEP_SCOPE&) = delete;

 private:
  bool own_;
};

std::vector<POINT_PAIR> polyline_segments(const std::vector<lPOINT>& points) {
  std::vector<POINT_PAIR> out;
  // Written as i + 1 < size() because size() - 1 would wrap around for an empty list. Fewer than
  // two points give no segment.
  for (size_t i = 0; i + 1 < points.size(); ++i)
    out.push_back({points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
  return out;
}

std::unique_ptr<POLYGROUP_LIST> rectangle_list(const lRECT& box) {
  auto list = std::make_unique<POLYGROUP_LIST>();
  list->push_front(new lPOLYGROUP(new lPOLY(box)));
  return list;
}

}  // namespace

// Also true for a box that is a single point.
bool is_line(const lRECT& box) { return box.xmin == box.xmax || box.ymin == box.ymax; }

EDIT_TOOL::EDIT_TOOL() = default;
EDIT_TOOL::~EDIT_TOOL() = default;

// Clears shown without erasing: a caller that still has a preview on the overlay must hide it
// first, or the later drawing no longer matches what is on it.
void EDIT_TOOL::reset() {
  construction_line = {};
  preview_cursor = {};
  aperture_point = {0x7FFFFFFF, 0x7FFFFFFF};
  aperture_outline.reset();
  trace_edit.reset();
  construction_valid = 0;
  state = TOOL_IDLE;
  shown = 0;
  overlay_flags = 0;
  relative_origin = {};
  clockwise = relative_origin_set = from_edge = pair_order = 0;
  start_point = current_point = {};
  frame = {0, 0, 0, 0};
  polar_anchor = polar_end = gauge_near_point = gauge_cursor = {};
  drawn_reference_shape.reset();
  reference_shape.reset();
  reference_anchor = {};
  element.reset();
  picked.reset();
  picked_reversed = 0;
  chord_start = chord_end = {};
  distance_reference_.reset();
  distance_point_ = {};
}

// ---------------------------------------------------------------------------------------------
// Clicks

void EDIT_TOOL::click(int32_t code) {
  // Only a first click and an arc's second click look at the code. Once an operation is under way,
  // state alone decides what complete() does.
  if (state == TOOL_IDLE || state == TOOL_ARMED) {
    begin(code);
    return;
  }
  if (state == TOOL_ARC_CHORD) {
    // The chord's second point: the construction proper begins.
    snap_crosshair();
    const lPOINT c = crosshair();
    if (c == start_point) {
      cancel(false);
      return;
    }
    // The erase must come before the points and the state change, since it redraws the chord line
    // from start_point to the old current_point.
    show(false);
    current_point = c;
    chord_start = start_point;
    chord_end = c;
    // The arc kind comes from the code of this second click; the first click stored nothing but
    // TOOL_ARC_CHORD.
    state = code;
    if (code != TOOL_ARC_CENTRE_CHORD) construction_line = LINE_EQ::bisector(chord_start.x, chord_start.y, c.x, c.y);
    // From here on start_point is the chord's end, so that is what the repeated-point test in
    // complete() compares with. The chord's first point survives in chord_start.
    start_point = c;
    show(true);
    return;
  }
  complete();
}

// The points move before the erase. That does no harm to an armed tool, whose own preview is just
// the aperture, erased at its saved aperture_point.
void EDIT_TOOL::begin(int32_t code) {
  if (first_point_snaps(code)) snap_crosshair();
  start_point = current_point = crosshair();
  construction_valid = 0;
  const int32_t next = first_step_state(code);
  // Refused or unknown: state stays as it was, so an armed tool remains armed, and the preview has
  // not been touched.
  if (next == TOOL_IDLE) return;
  show(false);
  state = next;
  show(true);
}

// Does the work of the first click and returns the state to enter, with TOOL_IDLE meaning that no
// operation starts. A pad is complete after one click, so it is inserted here and the tool goes
// straight to armed.
int32_t EDIT_TOOL::first_step_state(int32_t code) {
  switch (code) {
    case TOOL_PAD: {
      element.reset();
      element.type = EL_PAD;
      element.aperture = insert_aperture_index();
      element.x1 = element.x2 = start_point.x;
      element.y1 = element.y2 = start_point.y;
      insert_element_command(element, true);
      return TOOL_ARMED;
    }
    case TOOL_ELBOW:
    case TOOL_RIGHT_ANGLE_ELBOW: {
      lPOINT at;
      if (!pick_straight_trace(at)) {
        show_error_number(76, "");
        return TOOL_IDLE;
      }
      picked_reversed = 0;
      // The right-angle elbow gets its trace with y1 <= y2. A trace picked as (0,50)-(30,10)
      // becomes (30,10)-(0,50), and picked_reversed tells replace_picked_trace() to swap the ends
      // back before it looks for the stored trace.
      if (code == TOOL_RIGHT_ANGLE_ELBOW && picked.y2 < picked.y1) {
        std::swap(picked.x1, picked.x2);
        std::swap(picked.y1, picked.y2);
        picked_reversed = 1;
      }
      return code;
    }
    case TOOL_STRETCH:
    case TOOL_STRETCH_ORTHOGONAL: return begin_stretch(*this, code);
    case TOOL_DRAG_CHAMFER:
    case TOOL_INSERT_CHAMFER:
    case TOOL_REMOVE_CHAMFER:
    case TOOL_CHAMFER_OF_RADIUS: return begin_chamfer(*this, code);
    case TOOL_MOVE_TRACE:
    case TOOL_MOVE_ENDPOINT:
    case TOOL_MOVE_CHAMFER:
    case TOOL_MOVE_VERTEX:
    case TOOL_DRAG_VERTEX:
    case TOOL_DRAG_TRACE: return begin_trace_move(*this, code);
    default:
      // The arc kinds share one intermediate state in which the chord's second point is awaited;
      // click() then moves on to the kind itself.
      if (code >= TOOL_ARC_3_POINT && code <= TOOL_ARC_CENTRE_CHORD) return TOOL_ARC_CHORD;
      // Layer drags are not handled by this tool yet.
      return code >= TOOL_TRACE && code <= TOOL_ARC_CENTRE_CHORD ? code : TOOL_IDLE;
  }
}

void EDIT_TOOL::arm(uint8_t element_type) {
  show(false);
  state = TOOL_ARMED;
  element.reset();
  element.type = element_type;
  show(true);
}

// Goes back to armed only if an aperture outline is cached, the caller wants to keep it and the
// state is not a trace edit; otherwise the tool becomes idle.
void EDIT_TOOL::cancel(bool drop_outline) {
  show(false);
  if (drop_outline || !aperture_outline) {
    state = TOOL_IDLE;
    aperture_outline.reset();
  } else state = is_trace_edit_state(state) ? TOOL_IDLE : TOOL_ARMED;
  // Dropped only now because erasing a trace move, done by show(false) above, still reads
  // trace_edit.
  trace_edit.reset();
  show(true);
}

void EDIT_TOOL::reset_after_repeat() { cancel(false); }

// Finishes the pending operation at the cursor. The two early exits go through cancel(), which
// shows the preview again itself; the other paths reach show(true) at the end.
void EDIT_TOOL::complete() {
  const bool orthogonal = state == TOOL_ORTHOGONAL_TRACE || state == TOOL_STRETCH_ORTHOGONAL;
  // The orthogonal states use the raw cursor, and orthogonal_point() derives the end from it and
  // the start point.
  if (!orthogonal) snap_crosshair();
  const lPOINT c = crosshair();
  current_point = orthogonal ? orthogonal_point(start_point, c) : c;
  show(false);
  if (resets_on_repeated_point(state) && current_point == start_point) {
    reset_after_repeat();
    return;
  }
  switch (state) {
    case TOOL_TRACE:
    case TOOL_ORTHOGONAL_TRACE:
      element.reset();
      element.type = EL_TRACE;
      element.aperture = insert_aperture_index();
      element.x1 = start_point.x, element.y1 = start_point.y;
      element.x2 = current_point.x, element.y2 = current_point.y;
      // Chains the traces: the state is kept and the next one starts where this one ends. It has
      // to follow the filling of element, which reads the old start_point.
      start_point = current_point;
      insert_element_command(element, true);
      break;
    case TOOL_TRACE_PAIR:
      // The points are computed from start_point, so the insertion must precede the chaining
      // assignment.
      insert_traces_everywhere(polyline_segments(trace_pair_points()));
      start_point = current_point;
      break;
    case TOOL_ELBOW:
    case TOOL_RIGHT_ANGLE_ELBOW: complete_elbow(); break;
    case TOOL_ARROW:
      state = TOOL_IDLE;
      insert_traces_everywhere(arrow_segments(start_point, current_point));
      break;
    case TOOL_RECT_TRACES:
    case TOOL_RECT_POLYGON:
      // A rectangle without width or height is refused with a beep, before either the traces or
      // the polygon is made.
      if (start_point.x == current_point.x || start_point.y == current_point.y) {
        beep_warning();
        reset_after_repeat();
        return;
      }
      if (state == TOOL_RECT_TRACES) {
        state = TOOL_ARMED;
        insert_traces_everywhere(polyline_segments(rectangle_corners()));
      } else {
        state = TOOL_IDLE;
        lRECT box{start_point.x, start_point.y, current_point.x, current_point.y};
        // The second click may lie on any side of the first, so the corners are put in order
        // before the polygon is built.
        box.normalize();
        insert_polygon_everywhere(new lPOLY(box));
      }
      break;
    case TOOL_CIRCLE_POLYGON:
      state = TOOL_IDLE;
      // The constructor is given twice the radius. If circle_through() yields no circle, nothing
      // is inserted and the tool still goes idle.
      if (const auto circle = circle_through(start_point, current_point))
        insert_polygon_everywhere(new lPOLY(circle->centre.x, circle->centre.y, 2 * circle->radius));
      break;
    case TOOL_CIRCLE_TRACE:
      state = TOOL_ARMED;
      if (const auto circle = circle_through(start_point, current_point)) {
        element.reset();
        element.type = EL_ARC;
        element.aperture = insert_aperture_index();
        element.arc = circle->words();
        insert_element_command(element, true);
      }
      break;
    case TOOL_ARC_3_POINT:
    case TOOL_ARC_CHORD_TANGENT:
    case TOOL_ARC_CHORD_POINT:
    case TOOL_ARC_CENTRE_CHORD: {
      // The arc the preview shows at this point; no construction, no arc.
      std::optional<ARC_CONSTRUCTION> arc;
      // Computed afresh from the chord and this click. The arc that the preview left in element
      // may belong to an earlier cursor position.
      if (state == TOOL_ARC_3_POINT) arc = three_point_arc(chord_start, chord_end, current_point);
      else if (state == TOOL_ARC_CHORD_TANGENT)
        arc = chord_tangent_arc(chord_start, chord_end, current_point, clockwise);
      else if (state == TOOL_ARC_CHORD_POINT) arc = chord_point_arc(chord_start, chord_end, current_point);
      else arc = centre_chord_arc(chord_start, chord_end, current_point, clockwise);
      // Set only after the choice above, which still needs to know the arc kind.
      state = TOOL_ARMED;
      if (!arc) {
        beep_warning();
        break;
      }
      element.reset();
      element.type = EL_ARC;
      element.aperture = insert_aperture_index();
      element.arc = arc->words();
      insert_element_command(element, true);
      break;
    }
    case TOOL_DRAG_CHAMFER:
    case TOOL_ONE_RAIL_CHAMFER:
      // Unlike the stretch and move cases, the commit runs while state still names the chamfer
      // operation.
      commit_chamfer_drag(*this);
      state = TOOL_IDLE;
      break;
    case TOOL_STRETCH:
    case TOOL_STRETCH_ORTHOGONAL:
    case TOOL_STRETCH_ARC:
      state = TOOL_IDLE;
      commit_stretch();
      picked.reset();
      break;
    case TOOL_MOVE_TRACE:
    case TOOL_MOVE_CHAMFER:
    case TOOL_MOVE_VERTEX:
    case TOOL_DRAG_VERTEX:
    case TOOL_DRAG_TRACE: {
      // Saved because state goes idle before the commit, which needs the kind of move.
      const int32_t moving = state;
      state = TOOL_IDLE;
      commit_trace_move(*this, moving);
      break;
    }
    // A state without a case of its own ends here without any change to the model.
    default: state = TOOL_IDLE; break;
  }
  show(true);
}

// From (0,0) to (30,20) the corner is (30,0) with pair_order 0, horizontal part first, and (0,20)
// with pair_order 1. If both points share a row or a column, one of the two segments has no length
// and is skipped on drawing and insertion.
std::vector<lPOINT> EDIT_TOOL::trace_pair_points() const {
  const lPOINT corner = pair_order ? lPOINT{start_point.x, current_point.y} : lPOINT{current_point.x, start_point.y};
  return {start_point, corner, current_point};
}

// Depends on state, so it must be called before the state is changed.
std::vector<lPOINT> EDIT_TOOL::elbow_points() const {
  const lPOINT s{picked.x1, picked.y1}, e{picked.x2, picked.y2};
  if (state == TOOL_RIGHT_ANGLE_ELBOW) return right_angle_elbow(s, e, current_point);
  return {s, current_point, e};
}

// The first corner is repeated at the end, so that the five points give four sides.
std::vector<lPOINT> EDIT_TOOL::rectangle_corners() const {
  const lPOINT& a = start_point;
  const lPOINT& b = current_point;
  return {a, {b.x, a.y}, b, {a.x, b.y}, a};
}

// Inserts the segments on the current insertion layers and commits them together. Returns false,
// without a commit or a status message, if nothing was inserted.
bool EDIT_TOOL::insert_traces_everywhere(const std::vector<POINT_PAIR>& segments) {
  EL_HANDLE trace(EL_TRACE);
  trace.aperture = insert_aperture_index();
  model_hooks::set_insertion_aperture(trace.aperture);
  LAYER_SET layers;
  model_hooks::insertion_layers(layers);
  int inserted = 0;
  for (const POINT_PAIR& s : segments) {
    if (s.x1 == s.x2 && s.y1 == s.y2) continue;
    // The same handle serves for each segment, so the ordinal is set back to -1 before every
    // insertion.
    trace.ordinal = -1;
    trace.x1 = s.x1, trace.y1 = s.y1, trace.x2 = s.x2, trace.y2 = s.y2;
    inserted += trace.insert_into_layers(layers, true);
  }
  if (inserted == 0) return false;
  model_hooks::commit_pending_with_undo(false, false);
  show_count_status(inserted, "element", "inserted");
  return true;
}

// The outline comes in newly allocated and goes into a new polygroup held by element.
bool EDIT_TOOL::insert_polygon_everywhere(lPOLY* outline) {
  element.reset();
  element.type = EL_POLYGON;
  element.aperture = 0;
  element.polygon = new lPOLYGROUP(outline);
  LAYER_SET layers;
  model_hooks::insertion_layers(layers);
  element.ordinal = -1;
  const int inserted = element.insert_into_layers(layers, true);
  if (inserted == 0) return false;
  model_hooks::commit_pending_with_undo(false, false);
  show_count_status(inserted, "element", "inserted");
  return true;
}

void EDIT_TOOL::complete_elbow() {
  // Taken before the state goes idle, because elbow_points() chooses the construction by state.
  const std::vector<lPOINT> points = elbow_points();
  state = TOOL_IDLE;
  UNDO_STEP_SCOPE one_step;
  replace_picked_trace(points.data(), static_cast<int>(points.size()));
}

bool EDIT_TOOL::pick_straight_trace(lPOINT& out) {
  // A pick that is not a plain trace counts as a failure. picked is then cleared, so no earlier
  // pick can be taken for the current one, and out is left unset.
  if (!pick_element_at(picked, PICK_BOTH, false, false, NO_DISTANCE_LIMIT) || picked.type != EL_TRACE) {
    picked.reset();
    return false;
  }
  picked.pick_point(out);
  return true;
}

// Removes the stored trace and inserts one trace for each pair of neighbouring points. If the
// stored trace is no longer found it beeps and returns false before anything is changed.
bool EDIT_TOOL::replace_picked_trace(const lPOINT* points, int count, bool first_selected) {
  EL_HANDLE stored = picked;
  // The search needs the ends in the order in which they are stored, so the swap made at the pick
  // is undone on the copy.
  if (picked_reversed) {
    std::swap(stored.x1, stored.x2);
    std::swap(stored.y1, stored.y2);
  }
  const int database = stored.database;
  if (!find_stored_element(database, stored)) {
    beep_warning();
    return false;
  }
  // Order matters: the undo record is made while the element is still in place, then it is
  // unlinked, and only then is its record freed. Clearing current_element keeps it from pointing
  // at freed memory.
  undo_record_current(1);
  unlink_element(stored, 1u << database, false);
  free_record(EL_TRACE, static_cast<EL_REC*>(current_element.record));
  current_element = {};
  // Starts as a copy of the old trace, so the new ones take over its other properties and differ
  // in their end points.
  EL_HANDLE trace = stored;
  trace.database = database;
  bool first = true;
  for (int i = 0; i + 1 < count; ++i) {
    // An elbow placed on an end of the trace gives a piece without length, which is dropped. first
    // is cleared only after an insertion, so a dropped piece does not use up the selected place.
    if (points[i] == points[i + 1]) continue;
    trace.x1 = points[i].x, trace.y1 = points[i].y, trace.x2 = points[i + 1].x, trace.y2 = points[i + 1].y;
    if (first && first_selected) {
      target_database = 3;  // the staging table of new selected elements
      insert_element(trace, false);
    } else {
      insert_handle_as_new(trace);
    }
    first = false;
  }
  model_hooks::commit_pending_with_undo(false, !first_selected && database == 1);
  // The commit draws the new traces only: the old one leaves the screen with a full redraw.
  full_redraw = true;
  model_hooks::redraw_if_needed();
  set_status_text("One trace replaced with two");
  return true;
}

// ---------------------------------------------------------------------------------------------
// The preview

void EDIT_TOOL::show(bool on) {
  // Does nothing if the preview is already as asked. A second XOR drawing would turn a wanted
  // preview off, or an erased one on.
  if (on != static_cast<bool>(shown)) draw(on);
}

// The erase uses the remembered cursor position, the new drawing reads the current one; this is
// what moves the preview.
void EDIT_TOOL::redraw() {
  show(false);
  show(true);
}

void EDIT_TOOL::refresh() {
  show(false);
  // The cached outlines are needed for the erase and may be dropped only after it; draw() builds
  // them anew from the current aperture and reference shape.
  aperture_outline.reset();
  drawn_reference_shape.reset();
  show(true);
}

// For changes to what the preview reads: the callback runs with the preview off, and the result is
// drawn afterwards.
void EDIT_TOOL::run_hidden(const std::function<void(EDIT_TOOL&)>& callback) {
  show(false);
  callback(*this);
  show(true);
}

bool EDIT_TOOL::toggle_pair_order() {
  if (state != TOOL_TRACE_PAIR) return false;
  // The corner depends on pair_order, so the old corner must be erased before the flip.
  show(false);
  pair_order ^= 1;
  show(true);
  return true;
}

// Draws overlays first, then the preview of the operation. The same code serves for showing and
// erasing, so positions are refreshed only when showing and reused as they are when erasing.
void EDIT_TOOL::draw(bool on) {
  // Returns without touching shown: an idle tool with no overlay stays marked as hidden, even
  // after show(true).
  if (state == TOOL_IDLE && !(overlay_flags & 31)) return;
  if (on != static_cast<bool>(shown)) {
    shown = on;
    // Read once per showing. Reading the cursor again for the erase would draw the shapes in a new
    // place and leave the old ones behind.
    if (on) preview_cursor = crosshair();
  }
  OVERLAY_PORT& port = overlay();
  port.prepare();
  if (overlay_flags & OVERLAY_DISTANCE) draw_gauge();
  if (overlay_flags & OVERLAY_POLAR) {
    if (on) polar_end = preview_cursor;
    draw_line(polar_anchor, polar_end);
  }
  if (overlay_flags & OVERLAY_FRAME_FOLLOWS) {
    if (on) frame.xmax = preview_cursor.x, frame.ymax = preview_cursor.y;
    draw_rect({frame.xmin, frame.ymin}, {frame.xmax, frame.ymax});
  }
  if (overlay_flags & OVERLAY_FRAME_FROZEN) draw_rect({frame.xmin, frame.ymin}, {frame.xmax, frame.ymax});
  if ((overlay_flags & OVERLAY_REFERENCE_SHAPE) && reference_shape) {
    // A separate copy is drawn, offset by cursor minus anchor: with the anchor at (100,100) and
    // the cursor at (130,90) it appears moved by (30,-10).
    if (!drawn_reference_shape) drawn_reference_shape = std::make_unique<POLYGROUP_LIST>(*reference_shape);
    port.xor_outline(drawn_reference_shape->first,
                     {preview_cursor.x - reference_anchor.x, preview_cursor.y - reference_anchor.y}, true);
  }
  if (state == TOOL_IDLE) return;
  if (on)
    current_point = state == TOOL_ORTHOGONAL_TRACE ? orthogonal_point(start_point, preview_cursor) : preview_cursor;
  draw_state_preview();
  if (shows_aperture(state)) draw_aperture_at_current_point();
}

void EDIT_TOOL::draw_gauge() {
  // draw() sets shown before calling this, so true means the gauge is being displayed and its ends
  // are renewed; on an erase the saved ends are used. relative_vector() reads the same two points.
  if (shown) {
    gauge_cursor = preview_cursor;
    gauge_near_point =
        distance_reference_ ? nearest_on_outlines(*distance_reference_, preview_cursor) : distance_point_;
  }
  draw_line(gauge_near_point, gauge_cursor);
  if (gauge_near_point != gauge_cursor) overlay().xor_dimension_text(gauge_near_point, gauge_cursor);
}

// An XOR line drawn twice vanishes. Where the operation's line would fall on the distance or polar
// line, in either direction, it is left out. The test relies on draw() having updated those
// overlay lines first.
bool EDIT_TOOL::coincides_with_overlay_line(const lPOINT& a, const lPOINT& b) const {
  const auto same = [&](const lPOINT& p, const lPOINT& q) { return (a == p && b == q) || (a == q && b == p); };
  return ((overlay_flags & OVERLAY_DISTANCE) && same(gauge_near_point, gauge_cursor)) ||
         ((overlay_flags & OVERLAY_POLAR) && same(polar_anchor, polar_end));
}

void EDIT_TOOL::draw_line(const lPOINT& a, const lPOINT& b) {
  if (a != b) overlay().xor_line(a, b);
}

void EDIT_TOOL::draw_polyline(const std::vector<lPOINT>& points) {
  for (size_t i = 0; i + 1 < points.size(); ++i) draw_line(points[i], points[i + 1]);
}

void EDIT_TOOL::draw_rect(const lPOINT& a, const lPOINT& b) { draw_polyline({a, {b.x, a.y}, b, {a.x, b.y}, a}); }

void EDIT_TOOL::draw_state_preview() {
  OVERLAY_PORT& port = overlay();
  switch (state) {
    case TOOL_TRACE:
    case TOOL_ORTHOGONAL_TRACE:
    case TOOL_ARC_CHORD:
    case TOOL_ARROW:
    case TOOL_STRETCH:
    case TOOL_STRETCH_ORTHOGONAL:
      if (!coincides_with_overlay_line(start_point, current_point)) draw_line(start_point, current_point);
      break;
    case TOOL_TRACE_PAIR: draw_polyline(trace_pair_points()); break;
    case TOOL_ELBOW:
    case TOOL_RIGHT_ANGLE_ELBOW: draw_polyline(elbow_points()); break;
    case TOOL_RECT_TRACES: draw_rect(start_point, current_point); break;
    case TOOL_RECT_POLYGON:
      draw_rect(start_point, current_point);
      // The status text is written on showing only; an erase would just repeat it. The subtraction
      // is done in 64 bits, as the corners may be far apart.
      if (shown)
        set_status_text((length_string(std::llabs(static_cast<int64_t>(current_point.x) - start_point.x)) + " X " +
                         length_string(std::llabs(static_cast<int64_t>(current_point.y) - start_point.y)))
                            .c_str());
      break;
    case TOOL_CIRCLE_POLYGON:
    case TOOL_CIRCLE_TRACE:
      if (const auto circle = circle_through(start_point, current_point)) {
        // The current point is passed as both start and end, which asks for the whole circle.
        port.xor_arc(circle->centre, current_point, current_point, false);
        if (shown) set_status_text(("Radius=" + length_string(circle->radius)).c_str());
      }
      break;
    case TOOL_ARC_3_POINT:
    case TOOL_ARC_CHORD_TANGENT:
    case TOOL_ARC_CHORD_POINT:
    case TOOL_ARC_CENTRE_CHORD: draw_arc_construction(); break;
    case TOOL_STRETCH_ARC: draw_element(stretched_element(*this)); break;
    case TOOL_MOVE_TRACE:
    case TOOL_MOVE_CHAMFER:
    case TOOL_MOVE_VERTEX:
    case TOOL_DRAG_VERTEX:
    case TOOL_DRAG_TRACE:
      // The offset is measured from the cursor position at the start of the edit: from (200,100)
      // to (230,80) it is (30,-20). The callback draws each handle it is given.
      if (trace_edit)
        apply_trace_moves(*trace_edit, state,
                          {current_point.x - trace_edit->start_cursor.x, current_point.y - trace_edit->start_cursor.y},
                          [this](const EL_HANDLE& h) { draw_element(h); });
      break;
    case TOOL_DRAG_CHAMFER:
    case TOOL_ONE_RAIL_CHAMFER: {
      std::vector<lPOINT> points;
      CHAMFER_SHAPE chamfer;
      // Without a valid chamfer nothing is drawn, neither rails nor chamfer.
      if (!chamfer_preview(*this, points, chamfer)) break;
      // The rails as shortened (one rail: only the real one), then the chamfer between its ends.
      draw_line(points[0], points[1]);
      if (points.size() == 4) draw_line(points[2], points[3]);
      if (!chamfer.is_arc) {
        draw_line(chamfer.e0, chamfer.e1);
        break;
      }
      port.xor_arc(chamfer.centre, chamfer.e0, chamfer.e1, chamfer.clockwise_from_e0);
      if (shown)
        set_status_text(("Radius=" + length_string(chamfer.radius) +
                         ", Length=" + length_string(std::llround(chamfer_arc_length(chamfer))))
                            .c_str());
      break;
    }
    default: break;
  }
}

// A moved or stretched trace or arc by its centre line.
void EDIT_TOOL::draw_element(const EL_HANDLE& h) {
  if (h.type == EL_TRACE) {
    draw_line({h.x1, h.y1}, {h.x2, h.y2});
  } else if (h.type == EL_ARC) {
    int32_t ends[4];
    arc_abs_ends(h.arc, ends);
    overlay().xor_arc({h.arc.cx, h.arc.cy}, {ends[0], ends[1]}, {ends[2], ends[3]}, !arc_segment(h.arc).is_ccw());
  }
}

// Besides drawing, this sets construction_valid and overwrites the type and arc of element
// whenever an arc exists, so nothing else may be kept there during an arc construction.
void EDIT_TOOL::draw_arc_construction() {
  const lPOINT& p1 = chord_start;
  const lPOINT& p2 = chord_end;
  const lPOINT& c = current_point;
  std::optional<ARC_CONSTRUCTION> arc;
  switch (state) {
    case TOOL_ARC_3_POINT: arc = three_point_arc(p1, p2, c); break;
    case TOOL_ARC_CHORD_TANGENT:
      draw_line(p2, c);
      arc = chord_tangent_arc(p1, p2, c, clockwise);
      break;
    case TOOL_ARC_CHORD_POINT: arc = chord_point_arc(p1, p2, c); break;
    default:
      draw_line(p1, c);
      arc = centre_chord_arc(p1, p2, c, clockwise);
      break;
  }
  // The centre-chord kind shows the line from the chord's start to the cursor instead of the
  // chord.
  if (state != TOOL_ARC_CENTRE_CHORD) draw_line(p1, p2);
  construction_valid = arc ? 1 : 0;
  if (!arc) return;
  element.type = EL_ARC;
  element.arc = arc->words();
  overlay().xor_arc(arc->centre, arc->start, arc->end, arc->clockwise);
}

void EDIT_TOOL::draw_aperture_at_current_point() {
  // Built once and then reused, so a changed aperture shows only after the cached outline has been
  // dropped, as refresh() does. Trace edits take the aperture from element instead of the one for
  // insertion.
  if (!aperture_outline) {
    EL_HANDLE pad(EL_PAD);
    pad.aperture = is_trace_edit_state(state) ? element.aperture : insert_aperture_index();
    aperture_outline = pad.outline_list();
  }
  // Erased where it was drawn: a new operation moves the current point before the erase.
  if (shown) aperture_point = current_point;
  if (aperture_outline->first) overlay().xor_outline(aperture_outline->first, aperture_point, false);
}

// ---------------------------------------------------------------------------------------------
// Overlays and the coordinate display

void EDIT_TOOL::rubber_frame(int op, int32_t x, int32_t y) {
  // op -1 starts a frame at x,y, 0 moves its free corner, 1 removes it, and any other value
  // freezes it. xmin,ymin is the fixed corner and xmax,ymax the free one, so xmax can be less than
  // xmin. While the frame follows, draw() sets the free corner to the cursor.
  show(false);
  if (op == -1) {
    frame = {x, y, x, y};
    overlay_flags = static_cast<uint8_t>((overlay_flags | OVERLAY_FRAME_FOLLOWS) & ~OVERLAY_FRAME_FROZEN);
  } else if (op == 0) {
    if (overlay_flags & OVERLAY_FRAME_FOLLOWS) frame.xmax = x, frame.ymax = y;
  } else if (op == 1) overlay_flags &= static_cast<uint8_t>(~(OVERLAY_FRAME_FOLLOWS | OVERLAY_FRAME_FROZEN));
  else overlay_flags = static_cast<uint8_t>((overlay_flags & ~OVERLAY_FRAME_FOLLOWS) | OVERLAY_FRAME_FROZEN);
  overlay().prepare();
  show(true);
}

void EDIT_TOOL::set_relative_origin() {
  show(false);
  relative_origin = crosshair();
  // The polar line is moved to the new origin only if relative_origin_set is on; this method does
  // not turn it on itself.
  if (relative_origin_set) polar_anchor = relative_origin;
  show(true);
  std::string where;
  format_xy(where, relative_origin.x, relative_origin.y, " ", false);
  set_status_text(("Relative Origin set to " + where).c_str());
}

void EDIT_TOOL::set_polar_display(bool on) {
  show(false);
  if (on) {
    overlay_flags |= OVERLAY_POLAR;
    polar_anchor = relative_origin_set ? relative_origin : lPOINT{};
  } else overlay_flags &= static_cast<uint8_t>(~OVERLAY_POLAR);
  show(true);
  // Called after show(true), because drawing is what brings polar_end up to date for the
  // coordinate text.
  if (edit_tool_view.coordinates_changed) edit_tool_view.coordinates_changed();
}

// Takes over the shape; null switches the overlay off. The drawn copy is dropped after the erase,
// so the next drawing copies the new shape.
void EDIT_TOOL::set_reference_shape(std::unique_ptr<POLYGROUP_LIST> shape) {
  show(false);
  drawn_reference_shape.reset();
  reference_shape = std::move(shape);
  if (reference_shape) overlay_flags |= OVERLAY_REFERENCE_SHAPE;
  else overlay_flags &= static_cast<uint8_t>(~OVERLAY_REFERENCE_SHAPE);
  show(true);
}

// Uses the outline of a single selected element, or the bounding rectangle for several elements, a
// block or a group, or an empty outline. Returns false if the selection has no proper bounding
// box.
bool EDIT_TOOL::set_reference_from_selection(lRECT& box, bool at_cursor) {
  box = lRECT::empty();
  element_dbs[1].bbox(box, true, true, true, nullptr);
  if (!box.is_ordered()) return false;
  // With the anchor at the cursor the shape starts in place and moves with the cursor; otherwise
  // its xmin,ymin corner sits on the cursor.
  reference_anchor = at_cursor ? crosshair() : lPOINT{box.xmin, box.ymin};
  std::unique_ptr<POLYGROUP_LIST> shape;
  const SELECTION_PAIR selection;
  if (selection.count == 1 && selection.first.bucket->type != EL_SR_BLOCK && selection.first.bucket->type != EL_GROUP) {
    EL_HANDLE one;
    one.load(selection.first, true);
    shape = one.outline_list();
    // Holes would only clutter the dragged shape.
    if (shape->first && one.type == EL_POLYGON && shape->first->polygons) {
      free_lpoly_chain(shape->first->polygons->next);
      // The chain behind the first polygon has just been freed, so the link must be cut or the
      // outline would lead into freed memory.
      shape->first->polygons->next = nullptr;
    }
  }
  if (!shape || !shape->first) shape = rectangle_list(box);
  set_reference_shape(std::move(shape));
  return true;
}

bool EDIT_TOOL::set_distance_reference(bool on, const POLYGROUP_LIST* outline) {
  show(false);
  // The old reference goes first and the flag is set again only on success, so a failed pick
  // leaves the gauge off. A given outline is copied; without one the reference is the cursor point
  // or, with from_edge, the outline of the element under the cursor.
  distance_reference_.reset();
  overlay_flags &= static_cast<uint8_t>(~OVERLAY_DISTANCE);
  bool ok = true;
  if (on) {
    if (outline) distance_reference_ = std::make_unique<POLYGROUP_LIST>(*outline);
    else if (!from_edge) distance_point_ = crosshair();
    else {
      EL_HANDLE at;
      if (pick_element_at(at, PICK_BOTH, false, false, NO_DISTANCE_LIMIT)) distance_reference_ = at.outline_list();
      if (!distance_reference_ || !distance_reference_->first) {
        distance_reference_.reset();
        show_error_number(36);
        ok = false;
      }
    }
    if (ok) overlay_flags |= OVERLAY_DISTANCE;
  }
  show(true);
  if (edit_tool_view.coordinates_changed) edit_tool_view.coordinates_changed();
  return ok;
}

// The distance gauge comes before the polar line, then the relative origin, and last the absolute
// cursor position. The first two use the points as last drawn, the others read the cursor now.
lPOINT EDIT_TOOL::relative_vector() const {
  if (overlay_flags & OVERLAY_DISTANCE)
    return {gauge_cursor.x - gauge_near_point.x, gauge_cursor.y - gauge_near_point.y};
  if (overlay_flags & OVERLAY_POLAR) return {polar_end.x - polar_anchor.x, polar_end.y - polar_anchor.y};
  const lPOINT c = crosshair();
  if (relative_origin_set) return {c.x - relative_origin.x, c.y - relative_origin.y};
  return c;
}

std::string EDIT_TOOL::coordinate_text(bool first_field) const {
  const lPOINT v = relative_vector();
  // With the polar display on, the fields are length and angle: (300,400) gives 500 and 53.13
  // degrees. Angles run from -180 to 180, and a zero vector gives 0. If the distance gauge is on
  // too, its vector is the one shown this way.
  if (overlay_flags & OVERLAY_POLAR) {
    if (first_field) return length_string(std::llround(std::hypot(static_cast<double>(v.x), static_cast<double>(v.y))));
    return trimmed_degrees(std::atan2(static_cast<double>(v.y), static_cast<double>(v.x)) * 180.0 / M_PI);
  }
  return length_string(first_field ? v.x : v.y);
}
