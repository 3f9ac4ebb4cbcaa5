#pragma once
// The edit engine: every edit of elements walks the element databases through it. A command opens an
// EDIT_SCOPE (busy state and one undo group), runs one editing walk whose visitors keep, re-file or
// delete the record under the cursor, and ends with finish_operation, which merges the staging
// tables back into the job and reports the count. The engine owns the walk order, the visitor
// protocol, the counts, and the guard that turns every failure into one report without losing a
// staged element.
//
// Visitors take no description of the element: before each call the engine loads the job-wide
// cursor (current_element: bucket and record) and the location fields of current_el_handle (type,
// aperture, database, layer, sublayer ordinal). A record visitor that changes the handle's aperture,
// layer or ordinal and answers EDIT_REFILE moves the record into the bucket matching the handle.
//
// The operation status: 0 while the operation runs, the first error number reported during it (from
// the job's error word, last_error_number), or -1 after a cancel or a silent stop. Every walk stops
// at its next check once it is non-zero.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/element_db.h"
#include "model/element_outlines.h"
#include "model/layers.h"
#include "utility/busy_scope.h"
#include "utility/hooks.h"
#include "utility/layer_set.h"
#include "utility/progress_dialog.h"

struct lRECT;

// Record visitor results (both editing walks).
enum : int {
  EDIT_KEEP = 0,              // unchanged, the walk goes on
  EDIT_STOP = 1,              // ends the bucket (the typed walk: the whole walk, as a failure)
  EDIT_REFILE = 2,            // counted and moved to the staging bucket matching the current handle
  EDIT_DELETE_WITH_UNDO = 3,  // recorded for undo, counted and freed
  EDIT_DELETE = 4,            // counted and freed; the visitor saved what undo needs
  EDIT_CANCEL = 6,            // the operation ends as a cancel
};

// Bucket visitor results (selection walk).
enum : int {
  BUCKET_WALK_RECORDS = 0,        // the records are given to the record visitor
  BUCKET_SKIP = 1,                // passed over
  BUCKET_ENTER_GROUP = 2,         // a group: recorded for undo, its members walked, then dissolved
  BUCKET_DISSOLVE_WITH_UNDO = 3,  // a group: recorded for undo and dissolved, members not walked
  BUCKET_DISSOLVE = 4,            // a group: dissolved without an undo record
  BUCKET_CANCEL = 6,              // the operation ends as a cancel
};

// Bits of ENGINE_STATE::walk_flags.
enum : uint32_t { WALK_COMPLETED = 1, WALK_MET_SR_BLOCK = 2, WALK_MET_GROUP = 4 };

using EDIT_BUCKET_VISITOR = int (*)(void* arg);
using EDIT_RECORD_VISITOR = int (*)(void* arg);
// One typed visitor per element type (0 pad, 1 trace, 2 arc, 3 polygon, 4 routing path); null skips.
using EDIT_VISITOR = hooks::EDIT_VISITOR;
using EDIT_BUCKET_PREDICATE = hooks::BUCKET_PREDICATE;
// Asked before a layer (phase 0; false passes the layer over) and after it (phase 1; false stops).
using EDIT_LAYER_PREDICATE = bool (*)(int layer, int phase);
// Read-only walks: false stops.
using BUCKET_CALLBACK = bool (*)(EL_BUCKET* bucket, void* arg);
// The per-record window test of a typed walk (reads the record under the cursor).
using WINDOW_TEST = bool (*)();

struct ENGINE_STATE {
  int32_t status = 0;            // 0 running, the first error number reported, or -1 (cancel, stop)
  uint32_t processed_count = 0;  // elements changed, re-filed or deleted by the operation
  uint32_t bucket_count = 0;     // taken out of the bucket being walked; folded in when it is left
  EL_BUCKET* cursor_bucket = nullptr;
  BUCKET_HEAD* group_list = nullptr;
  uint32_t walk_flags = 0;
  int8_t source_db = 0;
  int8_t target_db = 2;
  const lRECT* window = nullptr;  // null: the job frame
  uint8_t inside = 1;
  uint8_t crossing = 0;
  EDIT_LAYER_PREDICATE layer_predicate = nullptr;    // null accepts every layer
  EDIT_BUCKET_PREDICATE bucket_predicate = nullptr;  // null accepts every bucket
  int32_t output_layer = 0;
  int32_t output_offset = 0;
  uint32_t converted_arc_count = 0;
  // The typed visitors that run_edit_on_staged applies to the elements staged for an edit.
  const EDIT_VISITOR* staged_operation = nullptr;
  // The user cancelled the command (Escape): its scope then takes back what it had done.
  bool cancelled = false;
};
extern ENGINE_STATE engine_state;

int edit_status();
// Stops the running walk: -1 silently, or a positive error number (the first one stays).
void set_edit_status(int code);
void clear_edit_status();

// Installs the engine's functions in the hooks of the utility library and the job model.
void install_edit_engine();

// ---------------------------------------------------------------------------------------------
// Scopes

// One edit command: busy level 1, "Working", status and counts cleared, aperture marks cleared, the
// active layer range fixed, one undo group. Closing drops what the staging tables still hold, clears
// the progress text and closes the undo group (one undo step when anything was recorded).
class EDIT_SCOPE {
 public:
  EDIT_SCOPE();
  ~EDIT_SCOPE();
  EDIT_SCOPE(const EDIT_SCOPE&) = delete;
  EDIT_SCOPE& operator=(const EDIT_SCOPE&) = delete;
  static void bracket(bool begin);

 private:
  BUSY_SCOPE busy_;
  int uncaught_;
  LAYER_RANGE saved_range_;
};

// The active layer range as a command's scope sets it (the filter's "Only": the current layer alone;
// else the visible part of the used layers), for a walk that runs outside an EDIT_SCOPE; the range
// before it is back at its end.
class ACTIVE_LAYERS_SCOPE {
 public:
  ACTIVE_LAYERS_SCOPE() : saved_(shown_layer_range) { set_shown_layer_range(); }
  ~ACTIVE_LAYERS_SCOPE() { shown_layer_range = saved_; }
  ACTIVE_LAYERS_SCOPE(const ACTIVE_LAYERS_SCOPE&) = delete;
  ACTIVE_LAYERS_SCOPE& operator=(const ACTIVE_LAYERS_SCOPE&) = delete;

 private:
  LAYER_RANGE saved_;
};

// The progress dialog with its Cancel around an edit of a large selection (from LONG_EDIT_ELEMENTS
// selected elements); smaller edits show only "Working". Opened before the command's EDIT_SCOPE, so
// that a cancel has taken the edit back before the dialog closes.
constexpr uint32_t LONG_EDIT_ELEMENTS = 20000;
class LONG_EDIT_PROGRESS {
 public:
  explicit LONG_EDIT_PROGRESS(const char* title);
  // For an edit that makes many elements from few: the dialog from LONG_EDIT_ELEMENTS elements made.
  LONG_EDIT_PROGRESS(const char* title, uint64_t elements_made);
  ~LONG_EDIT_PROGRESS();
  LONG_EDIT_PROGRESS(const LONG_EDIT_PROGRESS&) = delete;
  LONG_EDIT_PROGRESS& operator=(const LONG_EDIT_PROGRESS&) = delete;

 private:
  std::unique_ptr<PROGRESS_DIALOG_SCOPE> dialog_;
};

// One walk inside a command: counts and status from 0; predicates and cursor back to rest at its end.
class OPERATION_SCOPE {
 public:
  OPERATION_SCOPE();
  ~OPERATION_SCOPE();
  OPERATION_SCOPE(const OPERATION_SCOPE&) = delete;
  OPERATION_SCOPE& operator=(const OPERATION_SCOPE&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Editing entries

// Walks the selected table (layers 1 .. its highest) with target the selected staging table, under
// the exception guard. True when the walk ended normally and status is 0.
bool run_on_selection(EDIT_BUCKET_VISITOR bucket_visitor, EDIT_RECORD_VISITOR record_visitor, void* arg);
// The unguarded walk behind run_on_selection, for any table: target = table + 2. Hidden layers are
// passed over unless hidden_too (a caller that was given its layers by number).
void edit_layers(int database, const LAYER_SET& layers, EDIT_BUCKET_VISITOR bucket_visitor,
                 EDIT_RECORD_VISITOR record_visitor, void* arg, bool hidden_too = false);
// database_mask bit 0 unselected, bit 1 selected. dcode 0: every D code; > 0: only that one; < 0:
// the filter's own. The walk covers the active layer range the command set (its scope takes it from the
// filter: "Only" pressed, the current layer alone); a command that must reach every layer sets that.
bool run_on_all_layers(bool use_window, const EDIT_VISITOR table[5], bool in_place, uint32_t database_mask,
                       bool enter_groups, int32_t dcode);
bool run_on_all_layers_with_predicate(bool use_window, const EDIT_VISITOR table[5], EDIT_BUCKET_PREDICATE predicate,
                                      int32_t dcode);
bool run_on_active_layers(bool use_window, const EDIT_VISITOR table[5], bool in_place, uint32_t database_mask,
                          bool enter_groups);
bool run_on_layer_set(bool use_window, const EDIT_VISITOR table[5], int source_db, int target_db,
                      const LAYER_SET& layers);
bool run_on_selected_layers(const EDIT_VISITOR table[5]);
// Walks one bucket list with the typed visitors; throws an empty QTR_EXCEPTION when a visitor stops.
void walk_element_list_or_throw(bool use_window, const EDIT_VISITOR table[5], BUCKET_HEAD* list, bool enter_groups);

// Merges (commit) or drops the staging tables. Commit: the status line gets the count with the noun
// and verb ("found" without a verb) and the merged count is returned; otherwise -1.
int finish_operation(bool commit, const char* noun, const char* verb, bool renumber);
// Merges the staging tables of a selection change without undo; -1 when status is non-zero.
int finish_selection_change(bool swap, bool show);
// Inside one undo group (the open one, or its own), the staged elements go into the job (2 into the
// unselected table, or the selected one with select; 3 into the selected table), levels renumbered
// when asked; the layer lists are refreshed when something was added.
uint32_t commit_pending_with_undo(bool renumber, bool select);
// For walks that delete elements and stage new ones in their place: after a failure in this scope the
// staged elements are merged back like re-filed ones, so no deleted element is left without its
// replacement.
void keep_staged_on_failure();

// Runs the per-layer operation with each layer of the predicate's set (every layer without one) made
// current; output_layer > 0 writes layers output_layer, output_layer + 1, ... (error 10 past 255).
bool for_each_layer_as_current(bool (*operation)(), int32_t output_layer, int32_t output_offset,
                               bool (*layer_predicate)(int layer));

// True when the visible selection holds no step-and-repeat block; otherwise warning 36 decides.
bool confirm_ignore_step_repeat();
bool selection_has_groups();
// Visits the buckets of the visible selected layers from the top down (filter null: every layer);
// returns walk_flags.
uint32_t for_each_selected_bucket(BUCKET_CALLBACK callback, void* arg, bool (*layer_filter)(int layer));
// The selected elements of the buckets the predicate accepts (elements inside groups not counted).
uint32_t count_selected_matching(EDIT_BUCKET_PREDICATE predicate);

// ---------------------------------------------------------------------------------------------
// Read-only walks (no staging, no counts; a callback's false stops the walk, which returns false)

// The buckets of a list; blocks walked per sr_mode (bit 0 enter, bit 1 once per repeat with
// repeat_offset set), groups only with enter_groups.
bool walk_bucket_list(BUCKET_HEAD* list, bool visible_only, bool enter_groups, int sr_mode, BUCKET_CALLBACK callback,
                      void* arg);
bool visit_layer_entry(LAYER_DATA& entry, bool visible_only, bool enter_groups, bool include_clear,
                       BUCKET_CALLBACK callback, void* arg);
// visit_layer_entry with groups entered and repeats expanded, under a guard: running out of memory is
// reported, a cancel stops with status -1; both give false.
bool walk_layer_entry_guarded(LAYER_DATA& entry, bool visible_only, bool include_clear, BUCKET_CALLBACK callback,
                              void* arg);
// Layers 1 .. highest of one table.
bool visit_database_layers(int database, bool visible_only, bool enter_groups, BUCKET_CALLBACK callback, void* arg);
bool visit_both_databases(bool visible_only, bool enter_groups, BUCKET_CALLBACK callback, void* arg);
// Each layer of the set: its unselected entry, then its selected one.
bool visit_layer_set(const LAYER_SET& layers, bool visible_only, bool enter_groups, bool include_clear,
                     BUCKET_CALLBACK callback, void* arg);

// The first sublayer of the table (layers 1 .. highest, sublayers in list order) that the predicate
// accepts, or null. Guarded: running out of memory is reported, a cancel sets status -1; both give null.
using SUBLAYER_PREDICATE = bool (*)(SUBLAYER* sublayer, void* arg);
SUBLAYER* find_first(int database, SUBLAYER_PREDICATE predicate, void* arg);
// Each layer of the set, its unselected entry then its selected one, every sublayer, every bucket of
// the sublayer's own list (blocks and groups as one bucket each); false when the callback stopped.
bool call_for_each_bucket(const LAYER_SET& layers, BUCKET_CALLBACK callback, void* arg);

// ---------------------------------------------------------------------------------------------
// Point collection: the first point of each record, moved by the current repeat displacement

void collect_record_points(std::vector<lPOINT>& points, const EL_BUCKET* bucket);
// Every bucket of every layer of the table, groups and repeats entered, hidden elements included.
void collect_database_points(std::vector<lPOINT>& points, int database);
// The pad buckets of the unselected table on the set's layers that the predicate (null: all) accepts.
void collect_pad_points(std::vector<lPOINT>& points, const LAYER_SET& layers, EDIT_BUCKET_PREDICATE predicate);

// ---------------------------------------------------------------------------------------------
// Selection operations over references

// Deletes (with undo) the selected elements of the set; 0 for an empty set, -1 when the walk failed.
int delete_referenced_selected(DBP_SET& set);
// The referenced unselected elements become selected; finish_selection_change's result.
int select_referenced(DBP_SET& set, bool show);
// A reference set made from a copy of a caller's list; sorted when first used.
class ELEMENT_REF_LIST : public DBP_SET {
 public:
  explicit ELEMENT_REF_LIST(const CListE<DBP>& list);
};
// select_referenced over a copy of the list.
int select_referenced_list(const CListE<DBP>& list, bool show);
// Every unselected element of the layer not in the set becomes selected.
int select_layer_except_referenced(DBP_SET& set, int layer);

// ---------------------------------------------------------------------------------------------
// Text groups

// Strokes a text group again from its text, recorded for undo as removed before and added after and
// counted as processed. swap_state exchanges the group's state (its aperture, place, angle) with the
// other one the caller keeps: called first, it puts the new state in. Running out of memory while
// stroking puts the old state and strokes back before the failure goes on.
void restroke_text_group(EL_BUCKET* group, const std::function<void()>& swap_state);

// ---------------------------------------------------------------------------------------------
// Failure handling

// Runs fn under the operation guard: a cancel ("Aborted"), a QTR_EXCEPTION (its message), a
// DEBUG_EXCEPTION, running out of memory and an abort on the recovery point are reported, and
// whatever the walk had re-filed into the staging tables goes back into the job with undo records,
// so no element is lost. False after any of them.
bool run_guarded(bool (*fn)(void* arg), void* arg);
template <class FN>
bool run_guarded(FN&& fn) {
  return run_guarded([](void* a) -> bool { return (*static_cast<FN*>(a))(); }, &fn);
}
