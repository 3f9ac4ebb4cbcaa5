#include "edit/optimize.h"

#include <memory>
#include <new>
#include <vector>

#include "edit/edit_engine.h"
#include "edit/layer_polarity.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_outlines.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/str_printf.h"

namespace {

// The outline sets of one layer's compacted levels, bottom first: sets[i] is level lowest + i.
struct OPTIMIZE_STATE {
  lRECT bounds = lRECT::empty();
  int32_t element_count = 0;
  int layer = 0;
  int32_t level = 0;
  int32_t lowest = 0;
  int32_t last_ordinal = 0;
  std::vector<std::unique_ptr<LAYER_POLY_SET>> sets;
  std::unique_ptr<LAYER_POLY_SET> darks;  // pass 2: the dark outlines met so far in the layer
  uint32_t changed = 0;                   // elements moved to another level or deleted
};

bool is_odd(int32_t v) { return (v & 1) != 0; }

std::unique_ptr<LAYER_POLY_SET> new_set(const OPTIMIZE_STATE& state) {
  auto set = std::make_unique<LAYER_POLY_SET>(state.layer, true);
  set->init_from_box(state.bounds, state.element_count);
  return set;
}

bool outline_meets_set(LAYER_POLY_SET& set, lPOLYGROUP* outline) {
  for (lPOLYGROUP* g = outline; g; g = g->next)
    if (group_meets_set(set, g)) return true;
  return false;
}

// The groups of the chain go into the set's tree; degenerate ones are freed.
void insert_outline(LAYER_POLY_SET& set, lPOLYGROUP* outline) {
  while (outline) {
    lPOLYGROUP* next = outline->next;
    outline->next = nullptr;
    if (lPOLYGROUP::is_degenerate(outline)) {
      POLYGROUP_PTR gone(outline);
    } else {
      set.insert_group(outline);
    }
    outline = next;
  }
}

bool has_area(const lPOLYGROUP* outline) {
  for (const lPOLYGROUP* g = outline; g; g = g->next)
    if (!lPOLYGROUP::is_degenerate(g)) return true;
  return false;
}

// A layer whose unselected levels lie among the selected ones cannot have its selected levels
// renumbered without changing what scratches what: such layers are left as they are.
bool layer_is_wholly_selected(int layer) { return element_dbs[0].layers[layer].count_elements(1) == 0; }

bool passes_over(const EL_BUCKET* b) {
  return b->type == EL_SR_BLOCK || b->type == EL_GROUP || !layer_is_wholly_selected(b->layer());
}

void start_layer(OPTIMIZE_STATE& s, int layer, int32_t ordinal) {
  s.layer = layer;
  s.sets.clear();
  s.level = is_odd(ordinal) ? 1 : 2;
  s.sets.push_back(new_set(s));
  s.lowest = s.level;
}

// ---- Pass 1: each element sinks to the lowest level of its polarity it can reach ----

int sink_bucket(void* arg) {
  auto& s = *static_cast<OPTIMIZE_STATE*>(arg);
  EL_BUCKET* b = engine_state.cursor_bucket;
  if (passes_over(b)) return BUCKET_SKIP;
  const int32_t ordinal = b->sublayer_ordinal();
  if (b->layer() != s.layer || s.sets.empty()) {
    start_layer(s, b->layer(), ordinal);
    show_progress("Optimizing in layer %d: ", s.layer);
  } else if (is_odd(ordinal) != is_odd(s.level)) {
    if (s.sets.size() > 1 && s.sets.back()->tree_is_empty()) {
      s.sets.pop_back();
      --s.level;
    } else {
      s.sets.push_back(new_set(s));
      ++s.level;
    }
  }
  return bucket_outline_prepare(b) ? BUCKET_WALK_RECORDS : BUCKET_SKIP;
}

int sink_record(void* arg) {
  auto& s = *static_cast<OPTIMIZE_STATE*>(arg);
  const int32_t ordinal = current_el_handle.ordinal;
  POLYGROUP_PTR outline(dbp_outline(current_element));
  int32_t target = s.level;
  if (!has_area(outline.get())) {
    target = s.lowest + (is_odd(s.lowest) != is_odd(ordinal) ? 1 : 0);
  } else {
    while (target > s.lowest + 1 && !outline_meets_set(*s.sets[target - 1 - s.lowest], outline.get())) target -= 2;
    insert_outline(*s.sets[target - s.lowest], outline.release());
  }
  if (target != ordinal) ++s.changed;
  current_el_handle.ordinal = target;
  return EDIT_REFILE;
}

// ---- Pass 2: clear elements that scratch nothing go ----

int finalize_bucket(void* arg) {
  auto& s = *static_cast<OPTIMIZE_STATE*>(arg);
  EL_BUCKET* b = engine_state.cursor_bucket;
  if (passes_over(b)) return BUCKET_SKIP;
  if (b->layer() != s.layer) {
    s.layer = b->layer();
    s.darks = new_set(s);
    show_progress("Finalizing layer %d", s.layer);
  }
  s.last_ordinal = b->sublayer_ordinal();
  return bucket_outline_prepare(b) ? BUCKET_WALK_RECORDS : BUCKET_SKIP;
}

int finalize_record(void* arg) {
  auto& s = *static_cast<OPTIMIZE_STATE*>(arg);
  POLYGROUP_PTR outline(dbp_outline(current_element));
  if (!has_area(outline.get())) return EDIT_KEEP;
  if (!engine_state.cursor_bucket->is_clear()) {
    insert_outline(*s.darks, outline.release());
    return EDIT_KEEP;
  }
  if (outline_meets_set(*s.darks, outline.get())) return EDIT_KEEP;
  ++s.changed;
  return EDIT_DELETE_WITH_UNDO;
}

int total_switches() {
  int total = 0;
  for (int layer = 1; layer <= element_dbs[1].highest; ++layer)
    if (element_dbs[1].layers[layer].has_sublayers() && layer_is_visible(layer) && layer_is_wholly_selected(layer))
      total += count_polarity_switches(layer);
  return total;
}

}  // namespace

int optimize_selection() {
  const int before = total_switches();
  if (before == 0) {
    show_info_text("Already at optimum");
    return 0;
  }
  if (!confirm_ignore_step_repeat()) return -1;
  undo_clear();
  OPTIMIZE_STATE state;
  element_dbs[1].bbox(state.bounds, true, true, true, nullptr);
  state.element_count = static_cast<int32_t>(element_dbs[1].count_layer_set(LAYER_SET(true), INT32_MAX));
  bool ok = run_on_selection(sink_bucket, sink_record, &state);
  state.sets.clear();
  commit_pending_with_undo(false, false);
  if (ok) {
    state.layer = 0;
    ok = run_on_selection(finalize_bucket, finalize_record, &state);
    state.darks.reset();
    commit_pending_with_undo(false, false);
  }
  if (ok) clear_progress_text();  // a failure's report stays in the status line
  for (int layer = 1; layer <= element_dbs[1].highest; ++layer) element_dbs[1].layers[layer].remove_empty_sublayers();
  update_highest_layers(0xF);
  model_hooks::job_changed(true, true);
  // What the passes recorded is no undo step: Optimize cannot be undone.
  undo_clear();
  if (!ok) return -1;
  const int after = total_switches();
  if (after == before) {
    if (state.changed == 0) {
      show_info_text("Already at optimum");
      return 0;
    }
    show_count_status(static_cast<int>(state.changed), "element", "deleted/merged");
    return static_cast<int>(state.changed);
  }
  show_info_text(str_printf("%d polarity switch(es) eliminated", before - after).c_str());
  return before - after;
}

namespace {

// Runs the command's body; running out of memory outside the engine's walks (opening the scope,
// the merges between the passes) is reported like inside them.
template <class FN>
int run_command(FN&& body) {
  model_hooks::begin_wait_cursor();
  int result = -1;
  try {
    EDIT_SCOPE scope;
    result = body();
  } catch (const std::bad_alloc&) {
    report_database_exception();
  }
  model_hooks::end_wait_cursor();
  return result;
}

}  // namespace

int optimize_selection_command() { return run_command(optimize_selection); }

bool optimize_selection_enabled() { return total_switches() > 0; }

int optimize_layer_command(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return -1;
  // The whole layer, whatever the selection filter lets pass: a layer only partly selected is left
  // as it is by the optimize, so the row would otherwise do less than Edit's Optimize Selection.
  select_all_elements(false);
  move_layer_data(element_dbs[SELECTED_DATABASE].layers[layer], element_dbs[UNSELECTED_DATABASE].layers[layer], false,
                  false);
  update_highest_layers(0xF);
  const int result = optimize_selection_command();
  select_all_elements(false);
  return result;
}
