#include "edit/path_lead_in.h"

#include <cstdint>
#include <memory>

#include "edit/edit_engine.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/routing_path.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {
// The entry position decides both lead segments: the same one leaves the path as it was.
bool same_entry(const pkPOLY_D& a, const pkPOLY_D& b) {
  return a.entry == b.entry && a.lead.entry_position == b.lead.entry_position;
}
}  // namespace

bool set_lead_in_at_crosshair() {
  const lPOINT at = model_hooks::cursor_position();
  EL_HANDLE picked;
  const PICK_CANDIDATE* hit = nullptr;
  {
    // The mode acts on routing paths alone: the filter's element type does not hide them.
    ANY_ELEMENT_TYPE_SCOPE any_type;
    hit = nearest_routing_path(picked);
  }
  if (!hit || !picked.path) {
    show_error_number(31);
    return false;
  }
  if (picked.path->is_open()) {
    show_error_number(96);
    return false;
  }
  auto* stored = static_cast<pkPOLY_D*>(hit->record);
  const int database = picked.database;
  // A path of a step-and-repeat block is one copy of many: it is not stored on its own.
  if (!find_stored_element(database, picked) || current_element.record != stored) {
    warning_number(36, WARN_INFO);
    return false;
  }
  auto moved = std::make_unique<pkPOLY_D>(*stored);
  moved->next = nullptr;
  moved->set_start_point(at.x, at.y);
  const lPOINT entry = moved->entry;
  if (same_entry(*moved, *stored)) {
    show_count_status(0, "path", "changed");
    model_hooks::go_to_point(entry);
    return false;
  }
  {
    EDIT_SCOPE scope;
    keep_staged_on_failure();
    if (!find_stored_element(database, picked)) return false;
    undo_record_current(1);
    unlink_element(picked, 1u << database, false);
    free_record(EL_PATH, static_cast<EL_REC*>(current_element.record));
    current_element = {};
    // Staged beside its own table (2 unselected, 3 selected): the path keeps its selection state.
    find_or_create_bucket({2 + database, picked.layer, picked.ordinal}, EL_PATH, moved->tool);
    add_path_record(moved.release());
    commit_new_elements_quiet(true, false);
    update_highest_layers(0xF);
  }
  show_count_status(1, "path", "changed");
  model_hooks::go_to_point(entry);
  model_hooks::redraw_if_needed();
  return true;
}
