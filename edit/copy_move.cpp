/*
 * Carries out the operations that displace selected elements, in two ways. Copy, move, replicate
 * and transfer go layer by layer through copy_selection_checked: moves happen in place, while the
 * others fill the unselected staging table, which is merged once at the end. Align, stretch and
 * snap instead hand the edit engine a table of visitors, one per element type, and each visitor
 * works on the current element. Visitors take no arguments, so the reference point, grid and move
 * delta reach them through shared variables that must be set before the walk starts. A visitor
 * records undo before it changes an element and returns EDIT_KEEP when it leaves the element
 * alone.
 */
#include "edit/copy_move.h"

#include <new>
#include <vector>

#include "edit/edit_engine.h"
#include "edit/window_tests.h"
#include "geometry/segment.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "model/walks.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

int8_t alignment_mode = 0;

namespace {

// The first function tells whether the mode still has its starting value, the second puts it back.
const bool alignment_registered = register_process_state(
    "alignment mode", [] { return alignment_mode == 0; }, [] { alignment_mode = 0; });

// Both tables are indexed by mode. Centre has become Move before they are read, so the last
// entries only repeat Move's.
const char* const copy_verbs[] = {"copied", "moved", "replicated", "transferred", "moved"};
const char* const copy_titles[] = {"Copy", "Move", "Replicate", "Transfer", "Move"};

// The layers from the highest selected one down to 1 whose selected entry holds elements and that are
// visible, in ascending order.
std::vector<int> selected_layers() {
  std::vector<int> out;
  for (int layer = 1; layer <= element_dbs[1].highest; ++layer)
    if (element_dbs[1].layers[layer].has_sublayers() && layer_is_visible(layer)) out.push_back(layer);
  return out;
}

// Summed in 64 bits, as two large coordinates of one sign could overflow 32. The halving rounds
// toward zero: edges -3 and 0 give -1.
lPOINT box_centre(const lRECT& r) {
  return {static_cast<int32_t>((static_cast<int64_t>(r.xmin) + r.xmax) / 2),
          static_cast<int32_t>((static_cast<int64_t>(r.ymin) + r.ymax) / 2)};
}

// The box moved by the delta stays within the coordinate range.
bool moved_box_in_range(const lRECT& box, const lPOINT& delta) {
  // Without an ordered box there is nothing to move, so any delta is accepted.
  if (!box.is_ordered()) return true;
  // Both limits are themselves allowed. The sums are widened first, so that an overflow cannot
  // wrap back into the range.
  const auto in_range = [](int64_t v) { return v >= -COORD_LIMIT && v <= COORD_LIMIT; };
  return in_range(int64_t{box.xmin} + delta.x) && in_range(int64_t{box.xmax} + delta.x) &&
         in_range(int64_t{box.ymin} + delta.y) && in_range(int64_t{box.ymax} + delta.y);
}

void report_out_of_range() { show_error_number(60, str_printf("%d", COORD_LIMIT).c_str()); }

// Text groups are not copied: their copies go again before they are counted.
void drop_groups(SUBLAYER* level) {
  // The link is the pointer that leads to the current bucket, so the first bucket is unlinked in
  // the same way as a later one, and the link stays put after a removal.
  for (EL_BUCKET** link = &level->first; *link;) {
    EL_BUCKET* b = *link;
    if (b->type != EL_GROUP) {
      link = &b->next;
      continue;
    }
    *link = b->next;
    b->free_contents();
    delete b;
  }
}

// A copy of every element of the selected entry of the layer but text groups, into the layer's entry
// of the unselected staging table at the same levels; the copies are counted as elements of the job.
uint32_t stage_copy(int source_layer, int target_layer) {
  // Table 1 holds the selected elements and table 2 the unselected staging.
  LAYER_DATA& target = element_dbs[2].layers[target_layer];
  for (const SUBLAYER* s = element_dbs[1].layers[source_layer].first; s; s = s->next) {
    // The copies staged so far are counted before a cancel leaves, as their drop uncounts them.
    try {
      check_user_cancel();
    } catch (const USER_CANCEL_EXCEPTION&) {
      target.update_usage(false);
      throw;
    }
    SUBLAYER* level = target.sublayer_for_ordinal(s->ordinal);
    copy_bucket_list(level, s);
    drop_groups(level);
  }
  // A level that held nothing but text groups is empty by now and must not reach the merge.
  target.remove_empty_sublayers();
  element_dbs[2].update_highest();
  target.update_usage(false);
  // This counts the whole target entry, not just what this call added. The caller's sum is right
  // because each source layer in a run gets a target of its own.
  return target.count_elements(UINT32_MAX);
}

// Every level of the layer's selected entry goes to the end of the target's unselected staging entry
// (the merge swaps it back into the selected table).
uint32_t stage_transfer(int source_layer, int target_layer) {
  LAYER_DATA& source = element_dbs[1].layers[source_layer];
  LAYER_DATA& target = element_dbs[2].layers[target_layer];
  // The record has to be taken while the elements are still in the source.
  undo_record_layer(source, 1);
  // The elements are uncounted at the source and counted again at the target below, so the job's
  // totals come out even.
  source.update_usage(true);
  move_layer_data(target, source, false, false);
  target.update_usage(false);
  update_highest_layers(0x6);
  return target.count_elements(UINT32_MAX);
}

// Expects modes 0 to 3 only. Gives the number of elements handled, 0 for an empty selection, or -1
// after a refusal, a cancel or a lack of memory.
int copy_selection_checked(int mode, int layer) {
  const std::vector<int> layers = selected_layers();
  if (mode == COPY_MODE_REPLICATE || mode == COPY_MODE_TRANSFER) {
    // The whole range of targets is checked first, so that a refusal changes nothing.
    int last = layer;
    // Runs through the targets just as the edit loop will, ending one past the last one used.
    // Transferring layers 2, 3 and 5 from target 3 on sends 2 to 3 and 3 to 4; layer 5 then meets
    // target 5 and stays, so last ends at 5.
    for (int source : layers)
      if (!(mode == COPY_MODE_TRANSFER && source == last)) ++last;
    // Replicating three layers from 254 on gives last = 257, so the final target would be 256 and
    // the request is refused. With no source layers only the first target has to be valid.
    if (layer < 1 || layer > MAX_LAYER || (!layers.empty() && last - 1 > MAX_LAYER)) {
      // Targets are consecutive: the first one past the last layer is named.
      show_error_number(98, layer < 1 || layer > MAX_LAYER ? layer : MAX_LAYER + 1);
      return -1;
    }
  } else {
    lRECT box = lRECT::empty();
    element_dbs[1].bbox(box, false, false, true, nullptr);
    if (!moved_box_in_range(box, move_delta)) {
      report_out_of_range();
      return -1;
    }
  }
  // Declared before the edit scope, so it is destroyed after it and outlasts the closing of the
  // edit.
  LONG_EDIT_PROGRESS progress(copy_titles[mode]);
  EDIT_SCOPE scope;
  uint32_t count = 0;
  int target = layer;
  try {
    for (int source : layers) {
      // Between layers: a layer's move and its undo records go together.
      check_user_cancel();
      switch (mode) {
        case COPY_MODE_COPY:
          count += stage_copy(source, source);
          // Only the staged copies are displaced; the originals in the selected table stay where
          // they are.
          element_dbs[2].layers[source].move_all();
          break;
        case COPY_MODE_MOVE: {
          LAYER_DATA& entry = element_dbs[1].layers[source];
          // The layer is recorded on both sides of the move, since the elements change in place
          // and never pass through staging.
          undo_record_layer(entry, 1);
          // Counted as the job counts its elements: a text is one, a group its members; the move's
          // own tally adds one for every group.
          count += entry.count_elements(UINT32_MAX);
          entry.move_all();
          undo_record_layer(entry, 0);
          break;
        }
        case COPY_MODE_REPLICATE: count += stage_copy(source, target++); break;
        case COPY_MODE_TRANSFER:
          // A layer that is its own target stays as it is, is not counted and does not use up the
          // target, in step with the range check above.
          if (source == target) break;
          if (!layer_is_visible(target)) full_redraw = true;
          // Moved elements wait in staging, so when a target layer is also a later source, what
          // has just arrived there is not picked up a second time.
          count += stage_transfer(source, target++);
          break;
      }
    }
    // The last point at which a cancel is noticed before the staged elements are merged.
    check_user_cancel();
    if (count > 0) {
      // A move has staged nothing, so there is nothing to merge.
      if (mode != COPY_MODE_MOVE) {
        update_highest_layers(0xF);
        show_and_commit_new_elements(mode == COPY_MODE_TRANSFER, true, mode != COPY_MODE_COPY);
      }
      update_highest_layers(0xF);
      model_hooks::job_changed(true, mode == COPY_MODE_MOVE);
    }
  } catch (const std::bad_alloc&) {
    // What was staged goes back rather than being lost with the report.
    if (mode == COPY_MODE_TRANSFER) show_and_commit_new_elements(true, true, false);
    report_database_exception();
    model_hooks::redraw_if_needed();
    return -1;
  } catch (const USER_CANCEL_EXCEPTION&) {
    // Staged copies are dropped with the staging; transferred layers are the job's own elements, so
    // they go back in with their undo records. The scope then takes the whole step back.
    update_highest_layers(0xF);
    if (mode == COPY_MODE_TRANSFER) show_and_commit_new_elements(true, true, false);
    // Set before the return, because the edit scope ends there.
    engine_state.cancelled = true;
    show_aborted();
    model_hooks::redraw_if_needed();
    return -1;
  }
  show_count_status(static_cast<int>(count), "element", copy_verbs[mode]);
  model_hooks::redraw_if_needed();
  return static_cast<int>(count);
}

// ---------------------------------------------------------------------------------------------
// Align

lPOINT alignment_reference;

// Gives the box of the outline's first polygon. Without an outline the box is left empty and the
// result is false.
bool handle_outline_box(lRECT& out) {
  POLYGROUP_PTR outline;
  outline_of_handle(outline, current_el_handle);
  out = lRECT::empty();
  if (!outline || !outline->polygons) return false;
  out = outline->polygons->box;
  return out.is_ordered();
}

// The delta that aligns the box, with the element recorded for undo when it moves.
bool align_delta(const lRECT& box, lPOINT& delta) {
  const lPOINT p = alignment_point(box);
  // alignment_point gives 0 on the unused axis for both points, so the element moves along one
  // axis only. In mode 3, a reference edge at 1000 and a box edge at 400 give the delta (600, 0).
  delta = {alignment_reference.x - p.x, alignment_reference.y - p.y};
  // An element already in line is left alone and gets no undo record.
  if (delta.x == 0 && delta.y == 0) return false;
  undo_record_current(1);
  return true;
}

int align_element() {
  const uint8_t type = current_el_handle.type;
  current_el_handle.load(current_element, false);
  lRECT box;
  // A polygon record carries its own box; for the other types it is taken from the element's
  // outline.
  if (type == EL_POLYGON) box = static_cast<POLY_REC*>(current_element.record)->group.polygons->box;
  else if (!handle_outline_box(box)) return EDIT_KEEP;
  lPOINT d;
  if (!align_delta(box, d)) return EDIT_KEEP;
  EL_REC* rec = static_cast<EL_REC*>(current_element.record);
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(rec);
      p->x += d.x, p->y += d.y;
      break;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(rec);
      t->x1 += d.x, t->y1 += d.y, t->x2 += d.x, t->y2 += d.y;
      break;
    }
    case EL_ARC: {
      auto* a = static_cast<ARC_REC*>(rec);
      // Arc ends are stored relative to the centre, so moving the centre moves the whole arc.
      a->arc.cx += d.x, a->arc.cy += d.y;
      break;
    }
    default: translate_poly_chain(static_cast<POLY_REC*>(rec)->group.polygons, d.x, d.y); break;
  }
  return EDIT_REFILE;
}

// ---------------------------------------------------------------------------------------------
// Stretch

void move_point(int32_t& x, int32_t& y, const lPOINT& d = move_delta) { x += d.x, y += d.y; }

// A pad counts as caught by its centre point, whatever its size.
int stretch_pad() {
  auto* p = static_cast<PAD_REC*>(current_element.record);
  if (!point_passes(p->x, p->y)) return EDIT_KEEP;
  undo_record_current(1);
  move_point(p->x, p->y);
  return EDIT_REFILE;
}

int stretch_trace() {
  auto* t = static_cast<TRACE_REC*>(current_element.record);
  // Both ends are tested at their old positions before either moves. With both caught the trace
  // shifts whole; with one caught its length and direction change.
  const bool start = point_passes(t->x1, t->y1), end = point_passes(t->x2, t->y2);
  if (!start && !end) return EDIT_KEEP;
  undo_record_current(1);
  if (start) move_point(t->x1, t->y1);
  if (end) move_point(t->x2, t->y2);
  return EDIT_REFILE;
}

int stretch_arc() {
  auto* a = static_cast<ARC_REC*>(current_element.record);
  // When the whole box passes the window test, the arc is shifted without changing shape.
  if (box_passes(record_box(EL_ARC, a))) {
    undo_record_current(1);
    move_point(a->arc.cx, a->arc.cy);
    return EDIT_REFILE;
  }
  // The ends are turned into absolute points for the test. If both are caught although the box did
  // not pass, the start is the one stretched.
  const bool start = point_passes(a->arc.cx + a->arc.x1, a->arc.cy + a->arc.y1);
  if (!start && !point_passes(a->arc.cx + a->arc.x2, a->arc.cy + a->arc.y2)) return EDIT_KEEP;
  undo_record_current(1);
  lSEG seg = arc_segment(a->arc);
  // stretch_arc takes its displacement from this shared variable, which is therefore set just for
  // the call and zeroed after it. Its argument chooses the end: false for the start, true for the
  // other.
  current_move_offset = move_delta;
  const bool formed = seg.stretch_arc(!start);
  current_move_offset = {};
  // No arc could be formed through the new end point, so the element is removed; the undo record
  // above still holds it.
  if (!formed) return EDIT_DELETE;
  set_arc_words(a->arc, seg);
  return EDIT_REFILE;
}

int stretch_polygon() {
  auto* p = static_cast<POLY_REC*>(current_element.record);
  // Polygons are moved whole or not at all; single vertices are not stretched.
  if (!p->group.polygons || !box_passes(p->group.polygons->box)) return EDIT_KEEP;
  undo_record_current(1);
  translate_poly_chain(p->group.polygons, move_delta.x, move_delta.y);
  return EDIT_REFILE;
}

// ---------------------------------------------------------------------------------------------
// Snap to grid

lPOINT snap_origin, snap_step;

// Reads the origin and step that snap_selection_to_grid stores before its walk.
lPOINT grid_point(int32_t x, int32_t y) {
  lPOINT p{x, y};
  p.snap_to_grid(snap_origin, snap_step);
  return p;
}

// The displacement from a point to its grid point: x = 130 with grid value 100 gives -30. A grid
// point outside the range gives zero, which callers treat as nothing to move.
lPOINT offset_to_grid(int32_t x, int32_t y) {
  const lPOINT p = grid_point(x, y);
  if (!p.is_in_range()) return {};
  return {static_cast<int32_t>(int64_t{p.x} - x), static_cast<int32_t>(int64_t{p.y} - y)};
}

int snap_pad() {
  auto* p = static_cast<PAD_REC*>(current_element.record);
  const lPOINT d = offset_to_grid(p->x, p->y);
  if (d == lPOINT{}) return EDIT_KEEP;
  undo_record_current(1);
  move_point(p->x, p->y, d);
  return EDIT_REFILE;
}

int snap_trace() {
  auto* t = static_cast<TRACE_REC*>(current_element.record);
  // Each end has its own offset, so the trace may change length and direction. An end whose grid
  // point is out of range stays while the other may still move.
  const lPOINT d1 = offset_to_grid(t->x1, t->y1), d2 = offset_to_grid(t->x2, t->y2);
  if (d1 == lPOINT{} && d2 == lPOINT{}) return EDIT_KEEP;
  undo_record_current(1);
  move_point(t->x1, t->y1, d1);
  move_point(t->x2, t->y2, d2);
  return EDIT_REFILE;
}

int snap_arc() {
  auto* a = static_cast<ARC_REC*>(current_element.record);
  ARC_WORDS& w = a->arc;
  // The ends of a full circle say nothing about its place, so its centre is snapped instead.
  if (arc_segment(w).is_full_circle()) {
    const lPOINT d = offset_to_grid(w.cx, w.cy);
    if (d == lPOINT{}) return EDIT_KEEP;
    undo_record_current(1);
    move_point(w.cx, w.cy, d);
    return EDIT_REFILE;
  }
  const int64_t sx = int64_t{w.cx} + w.x1, sy = int64_t{w.cy} + w.y1;
  const lPOINT start_grid = grid_point(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
  const lPOINT d = {static_cast<int32_t>(start_grid.x - sx), static_cast<int32_t>(start_grid.y - sy)};
  // Where the second end lands once the arc has followed its start. If x = 110 snaps to 100, an
  // end at 320 arrives at 310, and only the rest of the way to its own grid point is left to the
  // stretch.
  const lPOINT end{static_cast<int32_t>(int64_t{w.cx} + w.x2 + d.x), static_cast<int32_t>(int64_t{w.cy} + w.y2 + d.y)};
  const lPOINT end_grid = grid_point(end.x, end.y);
  if (!start_grid.is_in_range() || !end.is_in_range()) return EDIT_KEEP;
  if (d == lPOINT{} && end_grid == end) return EDIT_KEEP;
  undo_record_current(1);
  move_point(w.cx, w.cy, d);
  // Both ends on one grid point would collapse the arc: it then only moves with its start.
  if (end_grid == end || end_grid == start_grid || !end_grid.is_in_range()) return EDIT_REFILE;
  // Built after the centre has moved, as the stretch offset is measured from the shifted end.
  lSEG seg = arc_segment(w);
  current_move_offset = {end_grid.x - end.x, end_grid.y - end.y};
  const bool formed = seg.stretch_arc(true);
  current_move_offset = {};
  // If the stretch fails, the arc keeps its shape and the shift already made, so it is still
  // refiled.
  if (formed) set_arc_words(w, seg);
  return EDIT_REFILE;
}

int snap_polygon() {
  auto* p = static_cast<POLY_REC*>(current_element.record);
  lPOLY* chain = p->group.polygons;
  if (!chain || chain->count == 0) return EDIT_KEEP;
  const lPOINT first = chain->vertex_point(0);
  const lPOINT d = offset_to_grid(first.x, first.y);
  // The first vertex sets the offset, but the whole box must stay in range, since the other
  // vertices move by the same amount.
  if (d == lPOINT{} || !moved_box_in_range(chain->box, d)) return EDIT_KEEP;
  undo_record_current(1);
  translate_poly_chain(chain, d.x, d.y);
  return EDIT_REFILE;
}

}  // namespace

int copy_selection(int mode, int layer) {
  // The mode later indexes the verb and title tables, so other values are turned away here.
  if (mode < COPY_MODE_COPY || mode > COPY_MODE_CENTRE) return -1;
  if (mode == COPY_MODE_CENTRE) {
    lRECT box = lRECT::empty();
    element_dbs[1].bbox(box, true, true, true, nullptr);
    if (!box.is_ordered()) return 0;
    const lPOINT frame = box_centre(job_display.frame), centre = box_centre(box);
    // Replaces the shared move delta, after which centring is an ordinary move with the same range
    // check and undo.
    move_delta = {static_cast<int32_t>(int64_t{frame.x} - centre.x), static_cast<int32_t>(int64_t{frame.y} - centre.y)};
    mode = COPY_MODE_MOVE;
  }
  return copy_selection_checked(mode, layer);
}

lPOINT alignment_point(const lRECT& box) {
  // Widened for the sum, as in box_centre; edges 100 and 300 give 200.
  const auto mid = [](int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b) / 2); };
  switch (alignment_mode) {
    case 0: return {0, box.ymax};
    case 1: return {0, mid(box.ymin, box.ymax)};
    case 2: return {0, box.ymin};
    case 3: return {box.xmin, 0};
    case 4: return {mid(box.xmin, box.xmax), 0};
    default: return {box.xmax, 0};
  }
}

bool align_selection_to_pick() {
  EL_HANDLE model;
  if (!pick_element_at(model, PICK_BOTH, model_hooks::align_to_endpoints_only(), false, NO_DISTANCE_LIMIT)) {
    show_error_number(31);
    return false;
  }
  POLYGROUP_PTR outline;
  outline_of_handle(outline, model);
  if (!outline || !outline->polygons) {
    show_error_number(31);
    return false;
  }
  // Stored before the walk, as each align_element call measures against it.
  alignment_reference = alignment_point(outline->polygons->box);
  // Opened only after the pick has succeeded, so a failed pick starts no undo group.
  UNDO_GROUP_SCOPE undo;
  // Entries go by element type: pad, trace, arc, polygon. The fifth type has no visitor.
  const EDIT_VISITOR table[5] = {align_element, align_element, align_element, align_element, nullptr};
  const bool walked = run_on_selected_layers(table);
  finish_operation(walked, nullptr, "aligned", false);
  return walked;
}

bool stretch_in_window(const lRECT& window) {
  lRECT box = lRECT::empty();
  // The box covers the whole selection, not just what the window catches, so an element outside
  // the window can also cause the refusal.
  element_dbs[1].bbox(box, false, false, true, nullptr);
  if (!moved_box_in_range(box, move_delta)) {
    report_out_of_range();
    return false;
  }
  WINDOW_SCOPE scope(&window, false);
  EDIT_SCOPE edit;
  const EDIT_VISITOR table[5] = {stretch_pad, stretch_trace, stretch_arc, stretch_polygon, nullptr};
  const bool walked = run_on_selected_layers(table);
  return finish_operation(walked, nullptr, "moved", false) >= 0;
}

int snap_selection_to_grid(const lPOINT& origin, const lPOINT& step) {
  snap_origin = origin;
  snap_step = step;
  LAYER_SET layers(false);
  // Limits the walk to visible layers that hold selected elements.
  for (int layer : selected_layers()) layers.set(layer, true);
  EDIT_SCOPE edit;
  const EDIT_VISITOR table[5] = {snap_pad, snap_trace, snap_arc, snap_polygon, nullptr};
  const bool walked = run_on_layer_set(false, table, 1, 3, layers);
  if (finish_operation(walked, nullptr, "snapped to grid", false) < 0) return -1;
  const int moved = static_cast<int>(engine_state.processed_count);
  // Zero moved elements is a valid result, but the job is then not marked as changed.
  if (moved > 0) model_hooks::job_changed(true, true);
  return moved;
}
