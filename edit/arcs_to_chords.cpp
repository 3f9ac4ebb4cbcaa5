/*
 * Replaces arcs by chords or by arcs of at most one quadrant, over the selection or over the
 * active arcs in the job frame. A walk puts each arc under the cursor and calls a visitor, which
 * stages the pieces as new elements and returns whether the arc is to be deleted. The command then
 * commits the staged pieces and reports the counts. The visitors share the current element, its
 * handle and arc_pieces_made with the walk, so the counter is zeroed before each walk and the
 * cursor is set back on the arc after each piece.
 */
#include "edit/arcs_to_chords.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "edit/edit_engine.h"
#include "geometry/arc.h"
#include "model/commit.h"
#include "model/custom_props.h"
#include "model/el_handle.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

uint32_t arc_pieces_made = 0;

namespace {

// The registration runs as a side effect of initializing this constant; the constant's own value
// is not used here.
const bool pieces_registered = register_reset_state("arc pieces made", [] { arc_pieces_made = 0; });

constexpr double FULL_TURN = 2 * M_PI;

// The clockwise turn from angle a to angle b, in [0, 2pi).
double clockwise_turn(double a, double b) {
  // fmod keeps the sign of a - b, so a negative result is moved up by one turn. From angle 0 to
  // pi/2 it gives -pi/2, which becomes 3pi/2, the long way round clockwise. Equal angles give 0,
  // never a full turn.
  double d = std::fmod(a - b, FULL_TURN);
  if (d < 0) d += FULL_TURN;
  return d;
}

// A piece of the arc between two of its points (relative to the centre, clockwise order).
ARC_WORDS arc_piece(const ARC_WORDS& arc, const lPOINT& from, const lPOINT& to, bool reversed) {
  lSEG seg;
  seg.x1 = from.x, seg.y1 = from.y, seg.x2 = to.x, seg.y2 = to.y;
  seg.cx = arc.cx, seg.cy = arc.cy, seg.r = arc.radius;
  seg.flags = SEG_ARC | SEG_NORMALIZED;
  // The mask is worked out from the piece's own end points, as the original's mask covers the
  // whole arc.
  seg.compute_quadrant_mask();
  ARC_WORDS words;
  set_arc_words(words, seg);
  // Added last, once set_arc_words() has filled the words; the segment was built in clockwise
  // order and does not carry the original direction.
  if (reversed) words.quadrants |= QUAD_REVERSED;
  return words;
}

// The arc's points in clockwise order: its stored start, every axis point it crosses, its stored end
// (the start again for a full circle).
std::vector<lPOINT> quadrant_points(const ARC_WORDS& arc) {
  // A full circle is known by its quadrant bits, not by its points. Its sweep must be given
  // outright, because equal start and end angles would make clockwise_turn() return 0.
  const bool full = (arc.quadrants & QUAD_FULL_CIRCLE) == QUAD_FULL_CIRCLE;
  const lPOINT start{arc.x1, arc.y1}, end = full ? start : lPOINT{arc.x2, arc.y2};
  const double a_start = std::atan2(static_cast<double>(start.y), static_cast<double>(start.x));
  const double sweep = full ? FULL_TURN : clockwise_turn(a_start, std::atan2(double(end.y), double(end.x)));
  const int32_t r = arc.radius;
  struct AXIS {
    double angle;
    lPOINT point;
  };
  // The axis points are exact integers made from the radius, so neighbouring pieces meet in the
  // same point without rounding.
  const AXIS axes[4] = {{0, {r, 0}}, {-M_PI / 2, {0, -r}}, {M_PI, {-r, 0}}, {M_PI / 2, {0, r}}};
  std::vector<std::pair<double, lPOINT>> crossed;
  for (const AXIS& axis : axes) {
    const double d = clockwise_turn(a_start, axis.angle);
    // Both tests are strict, so a start or end lying on an axis is not added twice. From (0, r)
    // clockwise to (0, -r) the sweep is pi and only (r, 0) at pi/2 lies between, which makes two
    // pieces. A full circle starting on an axis gives four pieces, one starting elsewhere gives
    // five.
    if (d > 0 && d < sweep) crossed.emplace_back(d, axis.point);
  }
  // The table is in a fixed order; sorting by the turn from the start puts the points in the order
  // the arc passes them.
  std::sort(crossed.begin(), crossed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<lPOINT> points{start};
  for (const auto& c : crossed) points.push_back(c.second);
  points.push_back(end);
  return points;
}

// The arc under the cursor as the current element, its type changed to the piece's and put as a new
// element into the staging table, with the arc's net and properties.
void stage_piece_like_arc(EL_HANDLE& h, const ARC_REC* arc) {
  insert_element(h, false);
  EL_REC* made = static_cast<EL_REC*>(current_element.record);
  if (made == arc) return;  // nothing was inserted (out of range or zero length)
  ++arc_pieces_made;
  if (h.type == EL_TRACE) {
    auto* t = static_cast<TRACE_REC*>(made);
    t->net = arc->net;
    // Each piece gets a property list of its own, since the arc that owns the original is about to
    // be deleted.
    t->props = copy_property_list(arc->props);
  } else {
    auto* a = static_cast<ARC_REC*>(made);
    a->net = arc->net;
    a->props = copy_property_list(arc->props);
  }
}

// Rejects a whole bucket at once, so the visitors behind it may cast the current record to an arc
// without a test.
int arc_bucket_only(void*) {
  const EL_BUCKET* b = engine_state.cursor_bucket;
  return b && b->type == EL_ARC ? BUCKET_WALK_RECORDS : BUCKET_SKIP;
}

// These wrappers only fit the visitors to the signature with a context pointer that
// run_on_selection() takes.
int selection_chords(void*) { return arc_to_chords_visitor(); }
int selection_quadrants(void*) { return arc_to_quadrants_visitor(); }

bool selected_arc_bucket(const EL_BUCKET* b) { return b->type == EL_ARC; }

}  // namespace

// A NaN fails both comparisons and is thus refused as well.
bool valid_chord_angle(double angle) { return angle > 0 && angle <= 90; }

std::string chord_angle_error(double angle) {
  return str_printf("%g is not a valid chord angle value", angle) + ".\nEnter a value " +
         "larger than 0 and smaller or equal to 90";
}

bool break_arc(const ARC_WORDS& arc, bool keep_direction, bool force, const ARC_PIECE_SINK& emit) {
  const std::vector<lPOINT> points = quadrant_points(arc);
  // Two points are just the start and the end: no axis lies between them and there is nothing to
  // break. Otherwise n points give n - 1 pieces.
  if (points.size() < 3) {
    if (force) emit(arc, arc);
    return false;
  }
  // Without keep_direction a reversed arc comes out as clockwise pieces.
  const bool reversed = keep_direction && (arc.quadrants & QUAD_REVERSED);
  for (size_t i = 0; i + 1 < points.size(); ++i) emit(arc_piece(arc, points[i], points[i + 1], reversed), arc);
  return true;
}

void arcs_message(std::string& out, int arcs, int pieces, bool chords) {
  out = count_noun_text(arcs, "arc", true) +
        str_printf(chords ? " converted to %d chords" : " broken into %d quadrant arcs", pieces);
}

// Expects an arc as the current element. Its pointer is taken first because staging a chord moves
// the cursor to the new record.
int arc_to_chords_visitor() {
  const auto* arc = static_cast<const ARC_REC*>(current_element.record);
  {
    EL_SNAPSHOT saved;
    EL_HANDLE& h = current_el_handle;
    // The arc's own handle describes the new elements: the type becomes a trace and the end points
    // are set for each chord, while the other fields remain. The snapshot is taken before these
    // changes.
    h.type = EL_TRACE;
    CHORD_SETTINGS settings;
    settings.mode = chord_parameters.method;
    settings.max_chord = chord_parameters.length;
    settings.step_degrees = chord_parameters.angle;
    const lSEG seg = arc_segment(arc->arc);
    // Chords follow the travel of the arc.
    settings.flatten_arc(
        seg, !(arc->arc.quadrants & QUAD_REVERSED),
        [&](const POINT_PAIR& chord, void*, bool) {
          h.x1 = chord.x1, h.y1 = chord.y1, h.x2 = chord.x2, h.y2 = chord.y2;
          stage_piece_like_arc(h, arc);
          // Puts the cursor back on the arc. stage_piece_like_arc() tells a failed insertion by
          // finding the arc still current, which would not work for the next chord otherwise.
          current_element.record = const_cast<ARC_REC*>(arc);
        },
        nullptr);
  }
  return EDIT_DELETE_WITH_UNDO;
}

int arc_to_quadrants_visitor() {
  const auto* arc = static_cast<const ARC_REC*>(current_element.record);
  EL_SNAPSHOT saved;
  EL_HANDLE& h = current_el_handle;
  // The direction is kept and nothing is forced, so an arc within one quadrant emits no piece and
  // stays as it is. Forcing would stage a duplicate of it.
  const bool broken = break_arc(arc->arc, true, false, [&](const ARC_WORDS& piece, const ARC_WORDS&) {
    h.arc = piece;
    stage_piece_like_arc(h, arc);
    current_element.record = const_cast<ARC_REC*>(arc);
  });
  return broken ? EDIT_DELETE_WITH_UNDO : EDIT_KEEP;
}

// Returns -1 when the user declines or the walk fails; both leave before the commit and the
// message.
int convert_selected_arcs(bool chords) {
  if (!confirm_ignore_step_repeat()) return -1;
  arc_pieces_made = 0;
  EDIT_SCOPE scope;
  keep_staged_on_failure();
  if (!run_on_selection(arc_bucket_only, chords ? selection_chords : selection_quadrants, nullptr)) return -1;
  const int converted = static_cast<int>(engine_state.processed_count);
  commit_new_elements_quiet(true, false);
  update_highest_layers(0xF);
  std::string text;
  arcs_message(text, converted, static_cast<int>(arc_pieces_made), chords);
  show_message("%s", text.c_str());
  model_hooks::redraw_if_needed();
  return converted;
}

int arcs_selection_command(int id, bool (*ask_chord_parameters)()) {
  // Tested before the parameters are asked for, so a selection without arcs never opens the
  // dialog.
  if (count_selected_matching(selected_arc_bucket) == 0) {
    show_message("Selection does not contain any arcs");
    return 0;
  }
  const bool chords = id == ID_ARCS_TO_CHORDS_SELECTION;
  // Only chords need parameters. Without a callback the conversion uses chord_parameters as they
  // stand.
  if (chords && ask_chord_parameters && !ask_chord_parameters()) return -1;
  return convert_selected_arcs(chords);
}

bool convert_active_arcs(int (*visitor)()) {
  arc_pieces_made = 0;
  engine_state.processed_count = 0;
  EDIT_SCOPE scope;
  keep_staged_on_failure();
  // The third slot is the one for arcs; the other element types have no visitor.
  const EDIT_VISITOR table[5] = {nullptr, nullptr, visitor, nullptr, nullptr};
  // The arcs on the job frame's side that the selection bar's Inside button chooses; the engine's side
  // is back at rest (inside) when the walk ends.
  struct SIDE_SCOPE {
    SIDE_SCOPE() { engine_state.inside = model_hooks::frame_selects_inside() ? 1 : 0; }
    ~SIDE_SCOPE() { engine_state.inside = 1; }
  } side;
  // The typed walk lets a cancel pass: it ends here, reported, with the arcs converted so far kept.
  const bool walked = run_guarded([&] { return run_on_all_layers(true, table, false, 3, false, -1); });
  if (walked) {
    commit_new_elements(true, true, false);
    // Copied only after a successful walk; convert_active_arcs_command() reads it only in that
    // case.
    engine_state.converted_arc_count = engine_state.processed_count;
  }
  // Also done after a failed or cancelled walk, because the arcs converted until then are kept.
  update_highest_layers(0xF);
  model_hooks::redraw_if_needed();
  return walked;
}

bool convert_active_arcs_command(int id) {
  const bool chords = id == ID_CONVERT_ACTIVE_ARCS_CHORDS;
  if (!convert_active_arcs(chords ? arc_to_chords_visitor : arc_to_quadrants_visitor)) return false;
  const int converted = static_cast<int>(engine_state.converted_arc_count);
  // No converted arc still counts as success: the walk ran through and found nothing to change, so
  // the command returns true.
  if (converted == 0) {
    set_status_text(chords ? "No arcs converted" : "All active arcs are quandrant arcs. No arcs converted");
    return true;
  }
  std::string text;
  arcs_message(text, converted, static_cast<int>(arc_pieces_made), chords);
  set_status_text(text.c_str());
  return true;
}
