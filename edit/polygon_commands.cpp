#include "edit/polygon_commands.h"

#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "edit/arcs_to_chords.h"
#include "edit/contours_to_polygons.h"
#include "edit/edit_engine.h"
#include "geometry/arc.h"
#include "geometry/poly_rotate.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "utility/dialog_values.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/progress.h"
#include "utility/progress_dialog.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

// The settings block's polygon correction method: 0 even-odd, 1 non-zero fill.
constexpr uint16_t SB_POLYGON_CORRECTION = 1224;

// What one run of an operation keeps between its visitor calls.
struct POLYGON_OP_STATE {
  int32_t tolerance = 0;
  int32_t vertices_removed = 0;
  uint32_t exterior_f = NO_APERTURE;
  uint32_t interior_f = NO_APERTURE;
  int32_t progress_counter = 0;
  int32_t progress_total = 0;
  // Group Holes: the contours of each level, regrouped per level so no polygon changes polarity.
  std::map<std::pair<int32_t, int32_t>, POLYGROUP_LIST> contours;
};
POLYGON_OP_STATE op_state;

POLY_REC* current_polygon() { return static_cast<POLY_REC*>(current_element.record); }

void progress_step(bool well_formed) {
  ++op_state.progress_counter;
  if ((op_state.progress_counter & 7) == 0 && progress_interval_elapsed()) {
    check_user_cancel();
    if (well_formed) show_progress("Well formed: %d/%d", op_state.progress_counter, op_state.progress_total);
    else show_progress("To arcs: %d/%d", op_state.progress_counter, op_state.progress_total);
  }
}

// Adds the groups as polygon elements with the visited polygon's properties, into the table given.
void add_groups_like_current(lPOLYGROUP*& chain, int database, const CUST_PROP* props) {
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = static_cast<int8_t>(database);
  add_polygon_elements(chain, props);
  restore_database_bytes(saved);
}

// ---- Polygons To F ----

void insert_segment(const SEGMENT_ELEMENT& seg, uint32_t aperture) {
  EL_HANDLE h(seg.type == 2 ? EL_ARC : EL_TRACE);
  h.aperture = aperture;
  h.layer = current_el_handle.layer;
  h.ordinal = current_el_handle.ordinal;
  h.net = current_polygon()->group.net;
  if (seg.type == 2) {
    h.arc = {seg.x1, seg.y1, seg.x2, seg.y2, seg.cx, seg.cy, seg.r, seg.quadrants};
  } else {
    h.x1 = seg.x1, h.y1 = seg.y1, h.x2 = seg.x2, h.y2 = seg.y2;
  }
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = 3;
  EL_SNAPSHOT cursor;
  insert_element(h, false);
  restore_database_bytes(saved);
}

bool interior_aperture() {
  if (op_state.interior_f != NO_APERTURE) return true;
  const int32_t id = apertures[op_state.exterior_f].shape.first_size;
  if (!polygon_dcode(model_hooks::insert_dcode_hint ? model_hooks::insert_dcode_hint() : 10, 2, id)) return false;
  op_state.interior_f = polygon_aperture_cache[1];
  return true;
}

int polygons_to_f_visitor() {
  const lPOLYGROUP& g = current_polygon()->group;
  for (const lPOLY* p = g.polygons; p; p = p->next) {
    const bool hole = p != g.polygons;
    if (hole && !interior_aperture()) return EDIT_CANCEL;
    const uint32_t aperture = hole ? op_state.interior_f : op_state.exterior_f;
    int32_t index = 0;
    SEGMENT_ELEMENT seg;
    do {
      next_segment_as_element(seg, *p, index);
      insert_segment(seg, aperture);
    } while (index != 0);
  }
  return EDIT_DELETE_WITH_UNDO;
}

// ---- Make Well Formed, Chords To Arcs, Arcs To Chords, Strips ----

int well_formed_visitor() {
  progress_step(true);
  POLYGROUP_LIST copy;
  copy.init_from_group_copy(current_polygon()->group);
  // Where the outline crosses itself, the user's fill rule decides which loops stay dark. Relaxed:
  // loops that only touch at a shared vertex are left as they are.
  const bool nonzero_fill = settings_block.word(SB_POLYGON_CORRECTION) != 0;
  if (!copy.make_well_formed(false, true, nonzero_fill)) return EDIT_KEEP;
  add_groups_like_current(copy.first, 3, current_polygon()->props);
  return EDIT_DELETE_WITH_UNDO;
}

int chords_to_arcs_visitor() {
  progress_step(false);
  auto copy = std::make_unique<lPOLYGROUP>(current_polygon()->group);
  POLYGROUP_LIST others;
  const int32_t removed = copy->fit_arcs(static_cast<uint32_t>(op_state.tolerance), others);
  if (removed == 0) return EDIT_KEEP;
  op_state.vertices_removed += removed;
  // The repair before the fitting may split the polygon; its other parts go in beside it.
  lPOLYGROUP* fitted = copy.release();
  fitted->next = others.first;
  others.first = nullptr;
  add_groups_like_current(fitted, 3, current_polygon()->props);
  return EDIT_DELETE_WITH_UNDO;
}

int arcs_to_chords_visitor() {
  CHORD_SETTINGS settings;
  settings.mode = chord_parameters.method;
  settings.max_chord = chord_parameters.length;
  settings.step_degrees = chord_parameters.angle;
  auto copy = std::make_unique<lPOLYGROUP>(current_polygon()->group);
  if (!copy->flatten_arcs(settings)) return EDIT_KEEP;
  lPOLYGROUP* flat = copy.release();
  add_groups_like_current(flat, 3, current_polygon()->props);
  return EDIT_DELETE_WITH_UNDO;
}

int strips_visitor() {
  const lPOLYGROUP& g = current_polygon()->group;
  if (!g.polygons || !g.polygons->next) return EDIT_KEEP;
  POLYGROUP_LIST copy;
  copy.init_from_group_copy(g);
  copy.cut_holes();
  add_groups_like_current(copy.first, 3, current_polygon()->props);
  return EDIT_DELETE_WITH_UNDO;
}

// ---- Separate Holes, Group Holes ----

int separate_holes_visitor() {
  const lPOLYGROUP& g = current_polygon()->group;
  if (!g.polygons || !g.polygons->next) return EDIT_KEEP;
  std::unique_ptr<lPOLYGROUP> copy = std::make_unique<lPOLYGROUP>(g);
  bool outline = true;
  while (copy->polygons) {
    // The group is made before the polygon leaves the copy, so a failure leaves nothing unowned.
    lPOLYGROUP* own = new lPOLYGROUP();
    lPOLY* p = copy->polygons;
    copy->polygons = p->next;
    p->next = nullptr;
    own->polygons = p;
    own->net = g.net;
    // The outline stays unselected; the former holes become the selection.
    add_groups_like_current(own, outline ? 2 : 3, current_polygon()->props);
    outline = false;
  }
  return EDIT_DELETE_WITH_UNDO;
}

int group_holes_visitor() {
  POLYGROUP_LIST& level = op_state.contours[{current_el_handle.layer, current_el_handle.ordinal}];
  std::unique_ptr<lPOLYGROUP> copy = std::make_unique<lPOLYGROUP>(current_polygon()->group);
  while (lPOLY* p = copy->polygons) {
    copy->polygons = p->next;
    p->next = nullptr;
    level.push_front(make_polygroup(p));
  }
  return EDIT_DELETE_WITH_UNDO;
}

void regroup_levels() {
  show_progress("Grouping polygons");
  for (auto& [key, list] : op_state.contours) {
    list.group_polygons(1, true);
    const DATABASE_BYTES saved = save_database_bytes();
    target_database = 3;
    current_el_handle.layer = key.first;
    current_el_handle.ordinal = key.second;
    add_polygon_elements(list.first, nullptr);
    restore_database_bytes(saved);
  }
  op_state.contours.clear();
}

// ---- The driver ----

bool f_bucket(const EL_BUCKET* b) {
  return (b->type == EL_TRACE || b->type == EL_ARC) && b->aperture < APERTURE_COUNT &&
         apertures[b->aperture].shape.type == SHAPE_POLYGON;
}
bool polygon_bucket(const EL_BUCKET* b) { return b->type == EL_POLYGON; }

const char* const progress_titles[8] = {"F to Polygons",  "Polygons to F",         "Make well formed", "Chords to arcs",
                                        "Arcs to chords", "Decompose into strips", "Separate holes",   "Attach holes"};

EDIT_VISITOR polygon_visitor(int op) {
  switch (op) {
    case POLY_OP_POLYGONS_TO_F: return polygons_to_f_visitor;
    case POLY_OP_WELL_FORMED: return well_formed_visitor;
    case POLY_OP_CHORDS_TO_ARCS: return chords_to_arcs_visitor;
    case POLY_OP_ARCS_TO_CHORDS: return arcs_to_chords_visitor;
    case POLY_OP_STRIPS: return strips_visitor;
    case POLY_OP_SEPARATE_HOLES: return separate_holes_visitor;
    default: return group_holes_visitor;
  }
}

// The processed count of the op, or -1 when it failed or was cancelled.
int32_t run_op(int op) {
  if (op == POLY_OP_F_TO_POLYGONS) return f_traces_to_polygons(f_to_polygons_options);
  if (op == POLY_OP_POLYGONS_TO_F) {
    op_state.interior_f = NO_APERTURE;
    if (!polygon_dcode(model_hooks::insert_dcode_hint ? model_hooks::insert_dcode_hint() : 10, 1, 0)) return -1;
    op_state.exterior_f = polygon_aperture_cache[0];
  }
  const EDIT_VISITOR table[5] = {nullptr, nullptr, nullptr, polygon_visitor(op), nullptr};
  const bool ok = run_guarded([&] {
    if (!run_on_selected_layers(table)) return false;
    if (op == POLY_OP_GROUP_HOLES) regroup_levels();
    return true;
  });
  op_state.contours.clear();
  if (!ok || edit_status() != 0) return -1;
  return static_cast<int32_t>(engine_state.processed_count);
}

std::string report_text(int op, int32_t processed, int32_t committed) {
  const std::string polygons = count_noun_text(processed, "polygon", true);
  switch (op) {
    case POLY_OP_F_TO_POLYGONS: {
      // What was made, not what was committed: pieces of traces cut at their crossings go back as
      // traces and are no polygons.
      const F_TO_POLYGONS_OPTIONS& o = f_to_polygons_options;
      if (o.made <= 0) return "No polygons found";
      return str_printf("%d traces converted into %s", o.converted, count_noun_text(o.made, "polygon", false).c_str());
    }
    case POLY_OP_POLYGONS_TO_F:
      if (committed == 0) return {};
      return str_printf("%s converted into %d traces", polygons.c_str(), committed);
    case POLY_OP_WELL_FORMED: {
      if (processed == 0)
        return str_printf("%s already well-formed",
                          op_state.progress_total == 1 ? "Selected polygon was" : "All selected polygons were");
      std::string text = count_found_text(processed, "polygon", "corrected");
      if (committed != processed) text += str_printf(" (replaced with %d)", committed);
      return text;
    }
    case POLY_OP_CHORDS_TO_ARCS:
      return count_found_text(processed, "polygon", "changed") +
             str_printf(" (%d vertices removed)", op_state.vertices_removed);
    case POLY_OP_ARCS_TO_CHORDS: return count_found_text(processed, "polygon", "changed");
    case POLY_OP_STRIPS:
      if (processed == 0) return "No holes in selection";
      return str_printf("%s split into %d strips", polygons.c_str(), committed);
    case POLY_OP_SEPARATE_HOLES:
      if (processed == 0) return "No holes in selection";
      return str_printf("%s separated into %d", polygons.c_str(), committed);
    default:
      if (processed == 0) return {};
      return str_printf("%s grouped, %d resulting", polygons.c_str(), committed);
  }
}

}  // namespace

namespace {

int32_t run_polygon_operation(int op, int32_t argument) {
  open_gap_location = lPOINT::none();
  const uint32_t count = count_selected_matching(op == POLY_OP_F_TO_POLYGONS ? f_bucket : polygon_bucket);
  if (edit_status() == -1) return -1;  // Escape while counting: reported by the walk
  if (count == 0) {
    show_info_text(op == POLY_OP_F_TO_POLYGONS ? "There are no F-type traces in the selection"
                                               : "There are no polygons in the selection");
    return 0;
  }
  op_state.progress_total = static_cast<int32_t>(count);
  op_state.progress_counter = 0;
  op_state.tolerance = argument;
  op_state.vertices_removed = 0;
  int32_t processed = -1;
  int32_t committed = 0;
  std::string report;
  {
    PROGRESS_DIALOG_SCOPE progress(progress_titles[op], count >= 120000);
    EDIT_SCOPE scope;
    MESSAGE_SCOPE messages;
    // After a failure or cancel the converted polygons go in with undo records, like what they
    // replace, so one Undo restores the selection whole.
    keep_staged_on_failure();
    processed = run_op(op);
    if (processed > 0) {
      // Only the results end up selected; Undo selects again what was deselected here.
      if (op == POLY_OP_WELL_FORMED || op == POLY_OP_CHORDS_TO_ARCS || op == POLY_OP_SEPARATE_HOLES)
        deselect_all_recorded();
      committed = static_cast<int32_t>(commit_new_elements(false, true, false));
    } else if (processed < 0 && edit_status() == -1) {
      show_aborted_if_working();
      commit_new_elements(false, true, false);
    }
    update_highest_layers(0xF);
    if (processed >= 0) {
      report = report_text(op, processed, committed);
      if (op == POLY_OP_F_TO_POLYGONS && !open_gap_location.is_none()) {
        std::string where, gap;
        format_point(open_gap_location, where, " ");
        format_length(gap, f_to_polygons_options.smallest_open_gap);
        report += str_printf(". Open found at %s (gap=%s)", where.c_str(), gap.c_str());
      }
      if (!report.empty()) {
        std::string elapsed;
        progress_elapsed_text(elapsed);
        report += elapsed;
      }
    }
    if (processed > 0 || committed > 0) model_hooks::job_changed(false, true);
  }
  // The report goes up once the scopes closed, so closing them does not wipe it.
  if (!report.empty()) show_info_text(report.c_str());
  if (processed >= 0 && op == POLY_OP_F_TO_POLYGONS && !open_gap_location.is_none()) {
    if (model_hooks::go_to_point) model_hooks::go_to_point(open_gap_location);
    beep_warning();
  }
  return processed < 0 ? -1 : committed;
}

}  // namespace

bool check_polygon_tolerance(int op, int32_t tolerance) {
  if (op != POLY_OP_F_TO_POLYGONS && op != POLY_OP_CHORDS_TO_ARCS) return true;
  if (is_valid_dimension(tolerance)) return true;
  std::string text = "Enter a length from 0 to 1,000,000,000 database units";
  if (op == POLY_OP_F_TO_POLYGONS) {
    std::string format;
    dimension_message(format);
    text = value_error_text(tolerance / display_factor, format.c_str(), nullptr);
  }
  show_error_number(42, text.c_str());
  return false;
}

int32_t polygon_operation(int op, int32_t argument) {
  if (op < 0 || op > 7) return 0;
  // A tolerance its question would refuse, typed or held, runs nothing.
  if (!check_polygon_tolerance(op, op == POLY_OP_F_TO_POLYGONS ? f_to_polygons_options.tolerance : argument)) return -1;
  // Escape or running out of memory before the walk (counting, opening the progress display) or
  // after it changes nothing that is not already recorded: the command ends as failed.
  try {
    return run_polygon_operation(op, argument);
  } catch (const USER_CANCEL_EXCEPTION&) {
    show_aborted();
  } catch (const std::bad_alloc&) {
    report_database_exception();
  }
  return -1;
}
