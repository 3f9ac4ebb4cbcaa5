/*
 * Walks the elements of the job bucket by bucket and lets visitors keep, re-file or delete records
 * and dissolve groups. A walk loads current_element and current_el_handle, calls the visitor and
 * acts on the code it returns; re-filed records normally move from database 0 or 1 to staging
 * database 2 or 3, until a finishing call commits them. Cursor, counts, status and predicates live
 * in the shared engine_state, so one walk at a time owns them. Failures travel as exceptions to
 * the entry functions, which settle the open bucket and bring re-filed records back before
 * reporting. EDIT_SCOPE brackets a command with an undo group and takes back a cancelled one. The
 * rest are read-only walks, point collection and selection changes built on the same lists.
 */
#include "edit/edit_engine.h"

#include <exception>
#include <new>
#include <utility>

#include "edit/window_tests.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_outlines.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/selection_filter.h"
#include "model/text_block.h"
#include "model/undo.h"
#include "model/walks.h"
#include "platform/cancel_port.h"
#include "utility/busy_scope.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"

ENGINE_STATE engine_state;

namespace {

// Set when a walk left an emptied bucket of the job in place.
bool emptied_buckets_kept = false;

// Names what a finished operation must have put back. Both staging databases have to be empty
// (highest 0) and no emptied bucket may still wait for its sweep. status and processed_count are
// left out on purpose, because callers read them after the walk.
bool engine_at_rest() {
  const ENGINE_STATE& e = engine_state;
  return e.cursor_bucket == nullptr && e.group_list == nullptr && e.bucket_count == 0 && e.window == nullptr &&
         e.inside == 1 && e.crossing == 0 && e.layer_predicate == nullptr && e.bucket_predicate == nullptr &&
         e.staged_operation == nullptr && element_dbs[2].highest == 0 && element_dbs[3].highest == 0 &&
         !emptied_buckets_kept;
}

// Only overwrites the fields and frees nothing. The status is carried over, since it has its own
// registered reset below.
void reset_engine() {
  const int32_t status = engine_state.status;
  engine_state = ENGINE_STATE{};
  engine_state.status = status;
  emptied_buckets_kept = false;
}

// These constants exist for their initialisers, which register the checks during static
// initialisation.
const bool engine_registered = register_process_state("edit engine", engine_at_rest, reset_engine);
// Like the job's error word, the status of the last operation stays until the next one starts.
const bool status_registered = register_reset_state("edit status", [] { engine_state.status = 0; });

constexpr const char* SYSTEM_ERROR_ADVICE = "Please save a .bin file with the data and send to Quenterra";

// ---------------------------------------------------------------------------------------------
// Leaving a bucket

void remove_bucket(EL_BUCKET* bucket) {
  // Both shared pointers are cleared first, because the call below may delete the bucket and would
  // leave them dangling.
  if (engine_state.cursor_bucket == bucket) engine_state.cursor_bucket = nullptr;
  if (current_element.bucket == bucket) current_element = {};
  remove_bucket_if_empty(bucket);
}

// An emptied bucket of the job stays in its place until the staged elements are merged: elements
// that come back (a cancel, a failure, an edit that keeps type and aperture) then go into the same
// bucket at the same position, and Undo finds the job as it was.
void keep_or_remove_emptied(EL_BUCKET* bucket) {
  // Databases 0 and 1 are the job; an emptied staging bucket goes at once. The box is emptied
  // along with the records, so that a record filed here later grows it from nothing instead of
  // from the old extent.
  if (bucket->database_index() <= 1) {
    bucket->box = lRECT::empty();
    emptied_buckets_kept = true;
    return;
  }
  remove_bucket(bucket);
}

// Removes the buckets (and then the levels) that walks emptied.
void sweep_emptied_buckets() {
  if (!emptied_buckets_kept) return;
  emptied_buckets_kept = false;
  for (int db = 0; db <= 1; ++db) {
    for (int layer = 1; layer <= element_dbs[db].highest; ++layer) {
      LAYER_DATA& entry = element_dbs[db].layers[layer];
      if (!entry.has_sublayers()) continue;
      // Buckets go before levels, and levels before the highest layer is worked out, since each
      // step can only see as empty what the step before has cleared.
      for (SUBLAYER* s = entry.first; s; s = s->next) remove_empty_buckets(s);
      entry.remove_empty_sublayers();
    }
    element_dbs[db].update_highest();
  }
  ++structure_generation;
}

// The mask 0xC has bits 2 and 3 set, for the two staging databases. Their highest layers are
// refreshed first because the test reads them. While anything is staged, the emptied buckets wait
// for the commit.
void sweep_unless_staged() {
  update_highest_layers(0xC);
  if (element_dbs[2].highest == 0 && element_dbs[3].highest == 0) sweep_emptied_buckets();
}

// Folds the bucket's count into the operation's total and settles its counters and box once; a
// dissolved group is removed from its list.
void leave_bucket() {
  // bucket_count holds the records that left the bucket. With 10 records, of which 3 were re-filed
  // and 1 deleted, the total grows by 4, the usage drops by 4 and the box is rebuilt from the 6
  // that remain. The 3 re-filed ones are counted on again at their target by REFILE_TARGET::flush.
  ENGINE_STATE& e = engine_state;
  e.processed_count += e.bucket_count;
  EL_BUCKET* b = e.cursor_bucket;
  if (b) {
    // No usage is taken off here, because dissolve_group has already counted the members off.
    if (b->type == EL_GROUP && !b->has_contents()) {
      remove_bucket(b);
    } else if (e.bucket_count > 0) {
      set_usage(b);
      count_usage(-static_cast<int64_t>(e.bucket_count));
      if (b->first) b->recompute_bbox();
      else if (!b->has_contents()) keep_or_remove_emptied(b);
    }
  }
  // Zeroed so that a second call for the same bucket adds nothing. That happens when the error
  // hook settles a bucket in the middle of a walk and the walk or the recovery leaves it again.
  e.bucket_count = 0;
}

void reset_walk_state() {
  engine_state.cursor_bucket = nullptr;
  engine_state.group_list = nullptr;
  engine_state.bucket_count = 0;
  current_element = {};
  current_el_handle.reset();
}

// Set when a walk re-files a record of the job into a staging table: from then on the staging tables
// hold elements that exist nowhere else.
bool staged_from_job = false;

// Whatever a failed walk had already re-filed goes back into the job, recorded for undo, so that the
// elements processed so far keep their change and nothing staged is lost. New elements alone (copies,
// results under construction) are dropped by the report instead, unless keep_new asks for them.
void merge_back_staged(bool keep_new) {
  if (!staged_from_job && !keep_new) return;
  // Cleared before the commit, so that a second recovery, such as the one in the destructor of
  // EDIT_SCOPE, does not merge again.
  staged_from_job = false;
  update_highest_layers(0xC);
  if (element_dbs[2].highest == 0 && element_dbs[3].highest == 0) return;
  commit_new_elements_quiet(true, false);
  update_highest_layers(0xF);
  sweep_emptied_buckets();
}

// The order matters: the open bucket is settled while cursor_bucket still names it, then the
// pointers into the lists are dropped, and only then does the merge change those lists. The final
// sweep does nothing if elements are still staged.
void recover_from_failure(bool keep_new = false) {
  if (engine_state.cursor_bucket) leave_bucket();
  reset_walk_state();
  merge_back_staged(keep_new);
  sweep_unless_staged();
}

// ---------------------------------------------------------------------------------------------
// Records

// The bucket that a re-filed record goes to, cached while the handle's location stays the same.
struct REFILE_TARGET {
  // Consecutive records mostly go to the same place, so the bucket found for one is reused until
  // type, aperture, layer, ordinal or target database differs.
  EL_BUCKET* bucket = nullptr;
  uint8_t type = EL_NONE;
  uint32_t aperture = 0;
  int32_t layer = 0, ordinal = 0;
  int8_t database = -1;
  uint32_t pending = 0;  // records pushed, not yet counted on the target's counters

  // Counting is batched: 500 records pushed to one target cost a single count_usage(500). Without
  // this call the target would hold records that its counters do not know.
  void flush() {
    if (bucket && pending) {
      set_usage(bucket);
      count_usage(pending);
    }
    pending = 0;
  }
  EL_BUCKET* find() {
    const EL_HANDLE& h = current_el_handle;
    if (bucket && h.type == type && h.aperture == aperture && h.layer == layer && h.ordinal == ordinal &&
        target_database == database)
      return bucket;
    // The pending records belong to the old bucket, so they are counted before the pointer moves
    // on.
    flush();
    bucket = h.target_bucket();
    type = h.type, aperture = h.aperture, layer = h.layer, ordinal = h.ordinal, database = target_database;
    return bucket;
  }
};

// The walk over one bucket's records: the link that leads to the record under the cursor is kept, so
// that unlinking is constant time.
class RECORD_WALK {
 public:
  // link_ is the address of the pointer that leads to the current record. In a list A, B, C,
  // keeping A moves it to A's next; removing B writes C into that same next, and the link is
  // already right for C.
  explicit RECORD_WALK(EL_BUCKET* bucket) : bucket_(bucket), link_(&bucket->first) {
    id_ = SUBLAYER_ID::from_bucket(bucket);
  }
  // Runs when the record loop ends and also while an exception unwinds. Either way the target's
  // count is settled before leave_bucket takes the same records off the source, and an in-place
  // walk ends with a net change of zero.
  ~RECORD_WALK() { target_.flush(); }
  RECORD_WALK(const RECORD_WALK&) = delete;
  RECORD_WALK& operator=(const RECORD_WALK&) = delete;

  EL_REC* first() const { return bucket_->first; }

  // The location is written anew for each record, because a visitor re-files by changing the
  // handle, and its changes for one record must not carry over to the next. The visitor gets no
  // arguments for the record; it reads the handle and current_element.
  void load(EL_REC* rec) {
    EL_HANDLE& h = current_el_handle;
    h.type = bucket_->type;
    h.aperture = bucket_->aperture;
    h.database = id_.database;
    h.layer = id_.layer;
    h.ordinal = id_.ordinal;
    current_element = {bucket_, rec};
  }

  void keep(EL_REC* rec) { link_ = &rec->next; }

  void refile(EL_REC* rec, EL_REC* successor) {
    ++engine_state.bucket_count;
    // An in-place walk, with equal source and target, leaves the flag alone: its records never
    // leave their database, so there is nothing to bring back after a failure.
    if (engine_state.source_db != engine_state.target_db) staged_from_job = true;
    // The target first: making it may run out of memory, and the record must still be in its list.
    EL_BUCKET* target = target_.find();
    unlink(rec);
    // Pushed at the head, so A, B, C re-filed in walk order stand as C, B, A in the target. In an
    // in-place walk the record lands ahead of the ones still to come, and the loop does not meet
    // it again because it goes on from the saved successor.
    rec->next = target->first;
    target->first = rec;
    target->box.add(record_box(target->type, rec));
    ++target_.pending;
    current_element = {target, rec};
    // Back into this very list (in-place walks): the walk goes on after it.
    if (rec->next == successor && target == bucket_) link_ = &rec->next;
  }

  void remove(EL_REC* rec, bool with_undo, bool redraw) {
    // Undo must see the record while current_element names it and before it is unlinked and freed.
    if (with_undo) undo_record_current(1);
    ++engine_state.bucket_count;
    if (redraw) full_redraw = true;
    unlink(rec);
    current_element = {bucket_, nullptr};
    free_record(bucket_->type, rec);
  }

 private:
  // The record must be in this bucket's list. The search from the head is the slow path; normally
  // link_ already points at it.
  void unlink(EL_REC* rec) {
    if (*link_ != rec) {
      // The visitor rearranged the list: find the link again from the head.
      link_ = &bucket_->first;
      while (*link_ && *link_ != rec) link_ = &(*link_)->next;
    }
    *link_ = rec->next;
    rec->next = nullptr;
  }

  EL_BUCKET* bucket_;
  EL_REC** link_;
  SUBLAYER_ID id_;
  REFILE_TARGET target_;
};

enum class RECORD_STEP { next, stop };

// Acts on a record visitor's code; 6 raises the cancel, any unknown code ends the bucket.
RECORD_STEP act_on_record_code(RECORD_WALK& walk, EL_REC* rec, EL_REC* successor, int code, bool redraw_on_delete) {
  switch (code) {
    case EDIT_KEEP: walk.keep(rec); return RECORD_STEP::next;
    case EDIT_REFILE: walk.refile(rec, successor); return RECORD_STEP::next;
    case EDIT_DELETE_WITH_UNDO: walk.remove(rec, true, redraw_on_delete); return RECORD_STEP::next;
    case EDIT_DELETE: walk.remove(rec, false, redraw_on_delete); return RECORD_STEP::next;
    // Leaves by exception, straight to the guard of the entry function. edit_bucket_records_tested
    // takes this code itself and never gets here with it.
    case EDIT_CANCEL: throw USER_CANCEL_EXCEPTION();
    default: return RECORD_STEP::stop;
  }
}

void edit_bucket_records(EL_BUCKET* bucket, EDIT_RECORD_VISITOR visitor, void* arg) {
  if (!visitor) return;
  engine_state.cursor_bucket = bucket;
  RECORD_WALK walk(bucket);
  for (EL_REC* rec = walk.first(); rec && edit_status() == 0;) {
    // Read before the visitor runs, because re-filing rewrites the record's next pointer and
    // deleting frees the record. A visitor must therefore not free the following record on its
    // own.
    EL_REC* successor = rec->next;
    walk.load(rec);
    const int code = visitor(arg);
    if (act_on_record_code(walk, rec, successor, code, true) == RECORD_STEP::stop) return;
    rec = successor;
  }
}

// A group's members are counted off, its text object and members freed; the emptied bucket goes
// when the walk leaves it. A text in a stroke font counts as one processed element.
void dissolve_group(EL_BUCKET* group) {
  // A null block means that the group has been dissolved already. The text test and the usage
  // count below both need the contents, so they come before free_contents. The count raised for a
  // text reaches processed_count through leave_bucket.
  if (!group->block) return;
  const TEXT_BLOCK* text = group->text_block();
  if (text && text_block_is_text(text)) ++engine_state.bucket_count;
  for (EL_BUCKET* m = group->first_in_block(); m; m = m->next) update_bucket_usage(m, true);
  group->free_contents();
  group->block = nullptr;
  full_redraw = true;
}

void edit_bucket_list(BUCKET_HEAD* list, EDIT_BUCKET_VISITOR bucket_visitor, EDIT_RECORD_VISITOR record_visitor,
                      void* arg);

// Lets the visitors take what they want from a group and then dissolves it. A member that the
// visitor keeps is freed with the group, so whatever should survive has to be re-filed.
void enter_group(EL_BUCKET* group, EDIT_BUCKET_VISITOR bucket_visitor, EDIT_RECORD_VISITOR record_visitor, void* arg) {
  // The whole group is recorded once, before any member changes. Recording is suspended for the
  // members because this record already covers them.
  undo_record_bucket(group, 1);
  {
    UNDO_SUSPEND members_not_recorded;
    BUCKET_HEAD* saved_list = engine_state.group_list;
    // The nested list walk starts by zeroing bucket_count and ends with a null cursor, so the
    // count is saved here and the cursor is set back to the group afterwards. Member counts have
    // reached processed_count by then. If an exception skips the restoring lines, reset_walk_state
    // clears the fields.
    const uint32_t saved_count = engine_state.bucket_count;
    engine_state.group_list = group->block;
    edit_bucket_list(group->block, bucket_visitor, record_visitor, arg);
    engine_state.group_list = saved_list;
    engine_state.bucket_count = saved_count;
  }
  engine_state.cursor_bucket = group;
  dissolve_group(group);
}

// Set by edit_layers for a caller that named its layers: hidden ones are walked too.
bool walking_hidden_layers = false;

void edit_bucket_list(BUCKET_HEAD* list, EDIT_BUCKET_VISITOR bucket_visitor, EDIT_RECORD_VISITOR record_visitor,
                      void* arg) {
  engine_state.bucket_count = 0;
  for (EL_BUCKET* b = list->first; b && edit_status() == 0;) {
    engine_state.cursor_bucket = b;
    // Once per bucket: only Escape and Ctrl+Break are taken; other input waits for the end.
    check_user_cancel();
    // Taken before the visitor runs, because leaving the bucket may delete it.
    EL_BUCKET* next = b->next;
    // Step-and-repeat blocks are passed over whole, so neither their images nor their parameters
    // are touched by an editing walk.
    if (b->type == EL_SR_BLOCK || (!walking_hidden_layers && !b->is_visible())) {
      b = next;
      continue;
    }
    if (!bucket_visitor) {
      edit_bucket_records(b, record_visitor, arg);
    } else {
      switch (bucket_visitor(arg)) {
        case BUCKET_WALK_RECORDS: edit_bucket_records(b, record_visitor, arg); break;
        case BUCKET_ENTER_GROUP:
          if (b->type == EL_GROUP) enter_group(b, bucket_visitor, record_visitor, arg);
          break;
        case BUCKET_DISSOLVE_WITH_UNDO:
          if (b->type == EL_GROUP) {
            undo_record_bucket(b, 1);
            dissolve_group(b);
          }
          break;
        case BUCKET_DISSOLVE:
          if (b->type == EL_GROUP) dissolve_group(b);
          break;
        case BUCKET_CANCEL: throw USER_CANCEL_EXCEPTION();
        default: break;
      }
    }
    // Set again because leave_bucket settles whatever bucket the cursor names, and a nested walk
    // may have moved it.
    engine_state.cursor_bucket = b;
    leave_bucket();
    b = next;
  }
  engine_state.cursor_bucket = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Typed walks

// False when a visitor stopped the walk (code 6 also sets status -1).
bool edit_bucket_records_tested(EL_BUCKET* bucket, EDIT_VISITOR visitor, WINDOW_TEST test) {
  engine_state.cursor_bucket = bucket;
  // Deleting from a staging database asks for no redraw; deleting from the job does.
  const bool redraw_on_delete = engine_state.source_db <= 1;
  RECORD_WALK walk(bucket);
  for (EL_REC* rec = walk.first(); rec && edit_status() == 0;) {
    EL_REC* successor = rec->next;
    walk.load(rec);
    if (!test()) {
      // A record outside the window still has to be passed with keep, or link_ would stay behind
      // and the next unlink would search from the head.
      walk.keep(rec);
      rec = successor;
      continue;
    }
    const int code = visitor();
    // Cancel is reported here by status and return value. The false climbs through the bucket list
    // to walk_element_list_or_throw, which turns it into an exception.
    if (code == EDIT_CANCEL) {
      set_edit_status(-1);
      return false;
    }
    if (act_on_record_code(walk, rec, successor, code, redraw_on_delete) == RECORD_STEP::stop) return false;
    rec = successor;
  }
  return true;
}

bool bucket_accepted(const EL_BUCKET* bucket) {
  return !engine_state.bucket_predicate || engine_state.bucket_predicate(bucket);
}

// The table is indexed by element type, and a null entry leaves that type alone; the comparison
// with EL_PATH keeps the index inside it. Returns false once a visitor has stopped the walk, while
// an error status just ends the loops and is read by the caller.
bool edit_bucket_list_by_type(bool use_window, const EDIT_VISITOR table[5], BUCKET_HEAD* list, bool enter_groups) {
  engine_state.bucket_count = 0;
  for (EL_BUCKET* b = list->first; b && edit_status() == 0;) {
    engine_state.cursor_bucket = b;
    check_user_cancel();
    EL_BUCKET* next = b->next;
    current_el_handle.type = b->type;
    bool ok = true;
    if (b->type == EL_GROUP) {
      // Groups open one level deep, since the nested call passes false for enter_groups. Unlike
      // enter_group, this leaves the group standing, so members that are kept stay in it.
      if (enter_groups && !(use_window && group_can_be_passed(b)) && bucket_accepted(b)) {
        engine_state.walk_flags |= WALK_MET_GROUP;
        BUCKET_HEAD* saved_list = engine_state.group_list;
        engine_state.group_list = b->block;
        ok = edit_bucket_list_by_type(use_window, table, b->block, false);
        engine_state.group_list = saved_list;
      }
    } else if (b->type <= EL_PATH && table[b->type] && b->passes_filter()) {
      WINDOW_TEST test = window_test_for_bucket(use_window, b);
      if (test && bucket_accepted(b)) {
        ok = edit_bucket_records_tested(b, table[b->type], test);
        // The bucket is left even when ok is false, so counts and box are right before the stop is
        // passed up.
        engine_state.cursor_bucket = b;
        leave_bucket();
      }
    }
    if (!ok) return false;
    b = next;
  }
  engine_state.cursor_bucket = nullptr;
  return true;
}

// Staging databases count as well as the job.
bool layer_holds_elements(int layer) {
  for (const ELEMENT_DB& db : element_dbs)
    if (db.layers[layer].has_sublayers()) return true;
  return false;
}

// Asked twice per layer. False in phase 0 skips the layer and the walk goes on; false in phase 1,
// after the layer, ends the loop over layers.
bool ask_layer_predicate(int layer, int phase) {
  return !engine_state.layer_predicate || engine_state.layer_predicate(layer, phase);
}

// The engine's pair and the global pair must agree: refile compares the first to see whether a
// record leaves the job's database, while REFILE_TARGET looks up its bucket with the second.
void set_walk_databases(int source, int target) {
  engine_state.source_db = static_cast<int8_t>(source);
  engine_state.target_db = static_cast<int8_t>(target);
  cursor_database = static_cast<int8_t>(source);
  target_database = static_cast<int8_t>(target);
}

void walk_layer_entry(const LAYER_DATA& entry, bool use_window, const EDIT_VISITOR table[5], bool enter_groups) {
  for (SUBLAYER* s = entry.first; s && edit_status() == 0;) {
    SUBLAYER* next = s->next;
    walk_element_list_or_throw(use_window, table, s, enter_groups);
    s = next;
  }
}

bool edit_layer_in_databases(int layer, bool use_window, const EDIT_VISITOR table[5], bool in_place,
                             uint32_t database_mask, bool enter_groups) {
  if (!layer_is_visible(layer) || !layer_holds_elements(layer)) return true;
  if (!ask_layer_predicate(layer, 0)) return true;
  for (int index = 0; index <= 1; ++index) {
    if (!element_dbs[index].is_shown() || !(database_mask & (1u << index))) continue;
    // Without in_place, database 0 stages into 2 and database 1 into 3. The mask has one bit per
    // database, so 3 walks both.
    set_walk_databases(index, in_place ? index : index + 2);
    walk_layer_entry(element_dbs[index].layers[layer], use_window, table, enter_groups);
  }
  return ask_layer_predicate(layer, 1);
}

bool edit_layer_entry(int layer, bool use_window, const EDIT_VISITOR table[5]) {
  const LAYER_DATA& entry = element_dbs[engine_state.source_db].layers[layer];
  if (!entry.has_sublayers() || !entry.is_visible()) return true;
  if (!ask_layer_predicate(layer, 0)) return true;
  walk_layer_entry(entry, use_window, table, false);
  return ask_layer_predicate(layer, 1);
}

// Forces the selection filter's all-layers and D-code switches for one walk and puts them back.
class FILTER_FLAGS_SCOPE {
 public:
  // The D code is saved too, although the constructor does not change it, because
  // run_on_all_layers sets one after building the scope.
  FILTER_FLAGS_SCOPE(bool all_layers, bool all_dcodes)
      : all_layers_(selection_filter.all_layers),
        all_dcodes_(selection_filter.all_dcodes),
        dcode_(selection_filter.dcode) {
    selection_filter.all_layers = all_layers ? 1 : 0;
    selection_filter.all_dcodes = all_dcodes ? 1 : 0;
  }
  ~FILTER_FLAGS_SCOPE() {
    selection_filter.all_layers = all_layers_;
    selection_filter.all_dcodes = all_dcodes_;
    selection_filter.set_dcode(dcode_);
  }
  FILTER_FLAGS_SCOPE(const FILTER_FLAGS_SCOPE&) = delete;
  FILTER_FLAGS_SCOPE& operator=(const FILTER_FLAGS_SCOPE&) = delete;

 private:
  uint8_t all_layers_, all_dcodes_;
  int32_t dcode_;
};

class DATABASE_BYTES_SCOPE {
 public:
  DATABASE_BYTES_SCOPE() : saved_(save_database_bytes()) {}
  ~DATABASE_BYTES_SCOPE() { restore_database_bytes(saved_); }
  DATABASE_BYTES_SCOPE(const DATABASE_BYTES_SCOPE&) = delete;
  DATABASE_BYTES_SCOPE& operator=(const DATABASE_BYTES_SCOPE&) = delete;

 private:
  DATABASE_BYTES saved_;
};

// The limit is captured by value, so layers that gain elements during the walk do not extend it.
LAYER_SET layers_up_to(int highest) {
  return LAYER_SET([highest](int layer) { return layer <= highest; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int edit_status() {
  // An error reported since the last look stops the walk; the first one stays the operation's.
  if (engine_state.status == 0) engine_state.status = last_error_number;
  return engine_state.status;
}

// The first error wins. With error 10 already reported, edit_status() latches 10 and a later -1
// changes nothing; with none pending, -1 becomes both the status and the last error.
void set_edit_status(int code) {
  if (code == 0) return;
  if (edit_status() == 0) engine_state.status = code;
  if (last_error_number <= 0) last_error_number = code;
}

// Both have to be cleared together: a last_error_number left behind would be latched again by the
// next edit_status().
void clear_edit_status() {
  engine_state.status = 0;
  last_error_number = 0;
}

// ---------------------------------------------------------------------------------------------
// Scopes

EDIT_SCOPE::EDIT_SCOPE() : busy_(1), uncaught_(std::uncaught_exceptions()), saved_range_(shown_layer_range) {
  bracket(true);
  set_shown_layer_range();
}

// Comparing counts instead of asking whether any exception is in flight keeps the scope correct
// when it is itself opened during unwinding. Recovery comes before bracket(false), which drops the
// staging databases.
EDIT_SCOPE::~EDIT_SCOPE() {
  // An exception passing through the command: what was re-filed must not be dropped with staging.
  if (std::uncaught_exceptions() > uncaught_) {
    // An exception that left a destructor during unwinding would end the program, so a failure of
    // the recovery stops here.
    try {
      recover_from_failure();
    } catch (...) {}
  }
  bracket(false);
  shown_layer_range = saved_range_;
}

void EDIT_SCOPE::bracket(bool begin) {
  if (begin) {
    begin_operation_state();
    clear_edit_status();
    engine_state.processed_count = 0;
    engine_state.cancelled = false;
    staged_from_job = false;
    undo_group(true);
    return;
  }
  drop_staging();
  staged_from_job = false;
  sweep_emptied_buckets();
  // "Working" goes; the command's result text stays.
  if (progress_text_shown) clear_progress_text();
  // A cancelled command leaves the job as it was: its own step is taken back at once (only a step
  // this group recorded whole; without one the command's partial result stays, as reported).
  const bool roll_back =
      engine_state.cancelled && undo_history.group_open && undo_memory.recording && undo_history.current != nullptr;
  // The decision above is made while the group is open, because it reads group_open. The group is
  // then closed before undo_last, so that the command's step is complete when it is taken back.
  engine_state.cancelled = false;
  undo_group(false);
  if (roll_back) {
    undo_last();
    show_aborted();
  }
}

LONG_EDIT_PROGRESS::LONG_EDIT_PROGRESS(const char* title)
    : LONG_EDIT_PROGRESS(title, element_dbs[SELECTED_DATABASE].count_layer_set(LAYER_SET(true), LONG_EDIT_ELEMENTS)) {}

// Below the threshold dialog_ stays null and the edit runs without a progress dialog. The other
// constructor passes the threshold to the count as well, since it only matters whether the number
// is reached.
LONG_EDIT_PROGRESS::LONG_EDIT_PROGRESS(const char* title, uint64_t elements_made) {
  if (elements_made < LONG_EDIT_ELEMENTS) return;
  try {
    dialog_ = std::make_unique<PROGRESS_DIALOG_SCOPE>(title, true);
  } catch (const USER_CANCEL_EXCEPTION&) {
    // Asked for before the edit began: the edit's first poll takes it, inside its own recovery.
    platform::cancel_port().request_cancel();
  }
}

LONG_EDIT_PROGRESS::~LONG_EDIT_PROGRESS() = default;

OPERATION_SCOPE::OPERATION_SCOPE() {
  engine_state.processed_count = 0;
  clear_edit_status();
  current_el_handle.reset();
}

// The predicates are cleared on exit and not on entry. A caller sets them just before an
// operation, and they hold for that one operation only.
OPERATION_SCOPE::~OPERATION_SCOPE() {
  engine_state.layer_predicate = nullptr;
  engine_state.bucket_predicate = nullptr;
  current_el_handle.reset();
  engine_state.cursor_bucket = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Editing entries

void edit_layers(int database, const LAYER_SET& layers, EDIT_BUCKET_VISITOR bucket_visitor,
                 EDIT_RECORD_VISITOR record_visitor, void* arg, bool hidden_too) {
  ELEMENT_DB& db = element_dbs[database];
  if (!db.is_shown()) return;
  set_walk_databases(database, database + 2);
  struct HIDDEN_SCOPE {
    // The member initialiser runs before the constructor body, so saved holds the old value, and
    // nested calls put back what they found.
    const bool saved = walking_hidden_layers;
    explicit HIDDEN_SCOPE(bool on) { walking_hidden_layers = on; }
    ~HIDDEN_SCOPE() { walking_hidden_layers = saved; }
  } hidden(hidden_too);
  for (int layer = layers.first; layers.next(layer) && edit_status() == 0;) {
    // A layer set may yield 0, and numbering of walked layers starts at 1.
    if (layer < 1) continue;
    LAYER_DATA& entry = db.layers[layer];
    if (!entry.has_sublayers() || (!hidden_too && !entry.is_visible())) continue;
    for (SUBLAYER* s = entry.first; s && edit_status() == 0;) {
      SUBLAYER* next = s->next;
      edit_bucket_list(s, bucket_visitor, record_visitor, arg);
      s = next;
    }
  }
}

bool run_on_selection(EDIT_BUCKET_VISITOR bucket_visitor, EDIT_RECORD_VISITOR record_visitor, void* arg) {
  clear_edit_status();
  engine_state.processed_count = 0;
  MESSAGE_SCOPE one_question_each;
  DATABASE_BYTES_SCOPE databases;
  // Stays false after any caught exception, so the result is false even where a handler sets no
  // status itself.
  bool walked = false;
  try {
    edit_layers(1, layers_up_to(element_dbs[1].highest), bucket_visitor, record_visitor, arg);
    walked = true;
  } catch (const std::bad_alloc&) {
    // Each handler recovers before it reports, so that the databases are consistent by the time a
    // message is composed or shown.
    recover_from_failure();
    report_database_exception();
  } catch (const USER_CANCEL_EXCEPTION&) {
    // What was processed before the cancel is committed, then the command's scope undoes it all.
    recover_from_failure(true);
    set_edit_status(-1);
    engine_state.cancelled = true;
    show_aborted();
  } catch (const QTR_EXCEPTION& e) {
    recover_from_failure();
    report_exception(e);
    set_edit_status(-1);
  } catch (const OPERATION_ABORT& a) {
    recover_from_failure();
    set_edit_status(a.code);
  } catch (...) {
    recover_from_failure();
    show_error_number(15, SYSTEM_ERROR_ADVICE);
  }
  reset_walk_state();
  sweep_unless_staged();
  return walked && edit_status() == 0;
}

// Exceptions not named here pass on to the caller, and EDIT_SCOPE recovers when they cross it.
// Unlike run_on_selection, a cancel does not ask for new elements to be kept: if nothing was
// re-filed from the job, they stay staged until the scope drops them.
bool run_guarded(bool (*fn)(void* arg), void* arg) {
  try {
    return fn(arg);
  } catch (const USER_CANCEL_EXCEPTION&) {
    recover_from_failure();
    set_edit_status(-1);
    engine_state.cancelled = true;
    show_aborted();
  } catch (const QTR_EXCEPTION& e) {
    recover_from_failure();
    report_exception(e);
    set_edit_status(-1);
  } catch (const DEBUG_EXCEPTION& e) {
    recover_from_failure();
    report_debug_exception(e, nullptr);
    set_edit_status(-1);
  } catch (const std::bad_alloc&) {
    recover_from_failure();
    report_database_exception();
  } catch (const OPERATION_ABORT& a) {
    recover_from_failure();
    set_edit_status(a.code);
  }
  return false;
}

// Turns a stopped walk into an exception, so that the loops over levels and layers above need no
// return value. run_guarded catches it; run_on_active_layers lets it pass to its caller.
void walk_element_list_or_throw(bool use_window, const EDIT_VISITOR table[5], BUCKET_HEAD* list, bool enter_groups) {
  if (!edit_bucket_list_by_type(use_window, table, list, enter_groups)) throw QTR_EXCEPTION();
}

bool run_on_active_layers(bool use_window, const EDIT_VISITOR table[5], bool in_place, uint32_t database_mask,
                          bool enter_groups) {
  // Walks the layers of shown_layer_range, which EDIT_SCOPE or for_each_layer_as_current has set.
  // On success the re-filed records are still staged, and the caller has to commit them.
  OPERATION_SCOPE operation;
  DATABASE_BYTES_SCOPE databases;
  try {
    for (int layer = shown_layer_range.first; layer >= 1 && layer <= shown_layer_range.last; ++layer)
      if (!edit_layer_in_databases(layer, use_window, table, in_place, database_mask, enter_groups)) break;
  } catch (const std::bad_alloc&) {
    recover_from_failure();
    report_database_exception();
    return false;
  } catch (const OPERATION_ABORT& a) {
    // The recovery point of the walk: the error was shown where it was raised.
    recover_from_failure();
    set_edit_status(a.code);
    return false;
  }
  // Clears up after walks that only deleted. If records were staged, their emptied buckets stay
  // for the commit to fill again.
  sweep_unless_staged();
  return edit_status() == 0;
}

bool run_on_all_layers(bool use_window, const EDIT_VISITOR table[5], bool in_place, uint32_t database_mask,
                       bool enter_groups, int32_t dcode) {
  // A dcode of 0 walks all D codes, a positive one only that code, and a negative one keeps the
  // filter's current choice. The argument reads all_dcodes before the scope overwrites it.
  FILTER_FLAGS_SCOPE forced(true, dcode == 0 || (dcode < 0 && selection_filter.all_dcodes));
  if (dcode > 0) selection_filter.set_dcode(dcode);
  return run_on_active_layers(use_window, table, in_place, database_mask, enter_groups);
}

bool run_on_all_layers_with_predicate(bool use_window, const EDIT_VISITOR table[5], EDIT_BUCKET_PREDICATE predicate,
                                      int32_t dcode) {
  struct PREDICATE_SCOPE {
    ~PREDICATE_SCOPE() { engine_state.bucket_predicate = nullptr; }
  } restore;
  engine_state.bucket_predicate = predicate;
  // Re-files into staging instead of in place, walks both databases (mask 3) and leaves groups
  // closed.
  return run_on_all_layers(use_window, table, false, 3, false, dcode);
}

// The caller names source and target: 1 to 3 edits the selection, 0 to 2 stages unselected
// elements and 3 to 3 works on staged elements in place. Groups are never entered, and all layers
// and D codes are let through for this one walk.
bool run_on_layer_set(bool use_window, const EDIT_VISITOR table[5], int source_db, int target_db,
                      const LAYER_SET& layers) {
  OPERATION_SCOPE operation;
  FILTER_FLAGS_SCOPE forced(true, true);
  DATABASE_BYTES_SCOPE databases;
  set_walk_databases(source_db, target_db);
  const bool walked = run_guarded([&] {
    for (int layer = layers.first; layers.next(layer) && edit_status() == 0;)
      if (layer >= 1 && !edit_layer_entry(layer, use_window, table)) break;
    return true;
  });
  reset_walk_state();
  sweep_unless_staged();
  return walked && edit_status() == 0;
}

bool run_on_selected_layers(const EDIT_VISITOR table[5]) {
  return run_on_layer_set(false, table, 1, 3, layers_up_to(element_dbs[1].highest));
}

// For callers that move elements of the job into staging without a re-filing walk. A later failure
// then merges them back instead of dropping them.
void keep_staged_on_failure() { staged_from_job = true; }

// Settles the staging databases after a walk. Returns the number from the commit, or -1 when
// commit is false and the staged elements are dropped. The status line shows processed_count,
// which can differ from that number.
int finish_operation(bool commit, const char* noun, const char* verb, bool renumber) {
  staged_from_job = false;
  int result = -1;
  if (commit) {
    result = static_cast<int>(commit_new_elements_quiet(true, renumber));
    update_highest_layers(0xF);
    show_count_status(static_cast<int>(engine_state.processed_count), noun ? noun : "element", verb ? verb : "found");
  } else {
    drop_staging();
  }
  // After the commit, so that returning elements could still use the buckets kept for them.
  sweep_emptied_buckets();
  model_hooks::redraw_if_needed();
  return result;
}

// A failed or cancelled walk gives -1 and commits nothing; otherwise the result is the number of
// elements committed. Counts and staged elements must come from the walk just before.
int finish_selection_change(bool swap, bool show) {
  if (edit_status() != 0) return -1;
  const uint32_t n = show_and_commit_new_elements(swap, false, false);
  update_highest_layers(0xF);
  sweep_emptied_buckets();
  if (show) {
    std::string text;
    format_selection_message(text, 0, n, false, true);
    show_info_text(text.c_str());
  }
  return static_cast<int>(n);
}

uint32_t commit_pending_with_undo(bool renumber, bool select) {
  // Inside a command the commit joins the undo step that is already open. Only a group opened here
  // is closed here, so the caller's step is not cut short.
  const bool own_group = !undo_history.group_open;
  if (own_group) undo_group(true);
  const uint32_t n = show_and_commit_new_selected(select, true, renumber);
  update_highest_layers(0xF);
  sweep_emptied_buckets();
  if (n) model_hooks::job_changed(true, false);
  if (own_group) undo_group(false);
  return n;
}

bool for_each_layer_as_current(bool (*operation)(), int32_t output_layer, int32_t output_offset,
                               bool (*layer_predicate)(int layer)) {
  struct FILTER_LAYER_SCOPE {
    int32_t layer = selection_filter.layer;
    uint8_t all_layers = selection_filter.all_layers;
    ~FILTER_LAYER_SCOPE() {
      selection_filter.layer = layer;
      selection_filter.all_layers = all_layers;
    }
  } restore;
  selection_filter.layer = 0;
  selection_filter.all_layers = 0;
  // Without a predicate all layers of the set are offered, and the operation itself decides by its
  // result whether it made output.
  const LAYER_SET layers = layer_predicate ? LAYER_SET(layer_predicate) : LAYER_SET(true);
  engine_state.output_layer = output_layer;
  engine_state.output_offset = output_offset;
  bool first = true;
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1) continue;
    AbortIfCancelled();
    // Done once, for the first layer, which makes the offset relative. With an offset of 10 and a
    // first layer of 3 it becomes 7, so that 3 + 7 gives 10 and layer 5 gives 12.
    if (first) engine_state.output_offset -= layer;
    first = false;
    selection_filter.layer = layer;
    // The local scope restores the filter only; the shown range is put back by the destructor of
    // EDIT_SCOPE.
    shown_layer_range.first = shown_layer_range.last = layer;
    // An output layer of 0 sends each layer to itself. Otherwise outputs are numbered upward:
    // starting at 20, two successful layers 3 and 5 go to 20 and 21, and a layer whose operation
    // returns false uses up no number.
    if (output_layer == 0) engine_state.output_layer = layer;
    const bool done = operation();
    if (done && output_layer != 0 && ++engine_state.output_layer > MAX_LAYER) {
      show_error_number(10);
      abort_operation(10);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Read-only walks

bool walk_bucket_list(BUCKET_HEAD* list, bool visible_only, bool enter_groups, int sr_mode, BUCKET_CALLBACK callback,
                      void* arg) {
  // Bit 1 of sr_mode enters step-and-repeat blocks. Bit 2 also visits the contents once per image,
  // with repeat_offset moved; without it they are visited once, with the parameters on
  // insert_sr_stack. A false from the callback ends the whole walk.
  for (EL_BUCKET* b = list->first; b; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      if (!(sr_mode & 1)) continue;
      engine_state.walk_flags |= WALK_MET_SR_BLOCK;
      const SR_BLOCK* block = b->sr_block();
      if (sr_mode & 2) {
        // Offsets add up, so a block inside a block is placed relative to its outer image. With nx
        // 2, ny 3, step_x 100 and step_y 50 there are six visits, from offset (100, 100) down to
        // (0, 0), so the unshifted image comes last.
        const REPEAT_OFFSET saved = repeat_offset;
        for (int32_t i = block->params.nx - 1; i >= 0; --i) {
          for (int32_t j = block->params.ny - 1; j >= 0; --j) {
            repeat_offset.x = saved.x + i * block->params.step_x;
            repeat_offset.y = saved.y + j * block->params.step_y;
            if (!walk_bucket_list(b->block, visible_only, enter_groups, 3, callback, arg)) {
              repeat_offset = saved;
              return false;
            }
          }
        }
        repeat_offset = saved;
      } else {
        insert_sr_stack.push(block->params);
        const bool ok = walk_bucket_list(b->block, visible_only, enter_groups, 1, callback, arg);
        // Popped before the result is tested, so that a stopped walk leaves the stack as it was.
        insert_sr_stack.pop();
        if (!ok) return false;
      }
    } else if (b->type == EL_GROUP) {
      if (!enter_groups) continue;
      engine_state.walk_flags |= WALK_MET_GROUP;
      BUCKET_HEAD* saved = engine_state.group_list;
      engine_state.group_list = b->block;
      const bool ok = walk_bucket_list(b->block, visible_only, enter_groups, sr_mode, callback, arg);
      engine_state.group_list = saved;
      if (!ok) return false;
    } else {
      // Visibility is tested on plain buckets only. Groups and blocks are entered regardless, and
      // their members are tested one by one.
      if (visible_only && !b->is_visible()) continue;
      set_usage(b);
      if (!callback(b, arg)) return false;
    }
  }
  return true;
}

bool visit_layer_entry(LAYER_DATA& entry, bool visible_only, bool enter_groups, bool include_clear,
                       BUCKET_CALLBACK callback, void* arg) {
  // A hidden layer counts as visited, because false would end the caller's loop over layers.
  if (visible_only && !entry.is_visible()) return true;
  if (entry.owner) engine_state.source_db = static_cast<int8_t>(entry.owner->kind);
  for (SUBLAYER* s = entry.first; s; s = s->next) {
    if (!include_clear && s->is_clear()) continue;
    if (!walk_bucket_list(s, visible_only, enter_groups, enter_groups ? 1 : 0, callback, arg)) return false;
  }
  return true;
}

bool walk_layer_entry_guarded(LAYER_DATA& entry, bool visible_only, bool include_clear, BUCKET_CALLBACK callback,
                              void* arg) {
  try {
    // Differs from visit_layer_entry in that groups are always entered and repeated blocks are
    // visited image by image (mode 3). False can mean a stop by the callback, a cancel or lack of
    // memory; a cancel can be told by the edit status.
    if (visible_only && !entry.is_visible()) return true;
    if (entry.owner) engine_state.source_db = static_cast<int8_t>(entry.owner->kind);
    for (SUBLAYER* s = entry.first; s; s = s->next) {
      if (!include_clear && s->is_clear()) continue;
      if (!walk_bucket_list(s, visible_only, true, 3, callback, arg)) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    report_database_exception();
  } catch (const USER_CANCEL_EXCEPTION&) {
    set_edit_status(-1);
    engine_state.cancelled = true;
    show_aborted_if_working();
  }
  return false;
}

bool visit_database_layers(int database, bool visible_only, bool enter_groups, BUCKET_CALLBACK callback, void* arg) {
  ELEMENT_DB& db = element_dbs[database];
  for (int layer = 1; layer <= db.highest; ++layer)
    if (!visit_layer_entry(db.layers[layer], visible_only, enter_groups, true, callback, arg)) return false;
  return true;
}

bool visit_both_databases(bool visible_only, bool enter_groups, BUCKET_CALLBACK callback, void* arg) {
  return visit_database_layers(0, visible_only, enter_groups, callback, arg) &&
         visit_database_layers(1, visible_only, enter_groups, callback, arg);
}

bool visit_layer_set(const LAYER_SET& layers, bool visible_only, bool enter_groups, bool include_clear,
                     BUCKET_CALLBACK callback, void* arg) {
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1) continue;
    for (int db = 0; db <= 1; ++db)
      if (!visit_layer_entry(element_dbs[db].layers[layer], visible_only, enter_groups, include_clear, callback, arg))
        return false;
  }
  return true;
}

// Searches from layer 1 upward and each layer from its first level. Null means no match, but also
// a cancel or lack of memory, so a caller that must tell them apart looks at the edit status.
SUBLAYER* find_first(int database, SUBLAYER_PREDICATE predicate, void* arg) {
  try {
    ELEMENT_DB& db = element_dbs[database];
    for (int layer = 1; layer <= db.highest; ++layer)
      for (SUBLAYER* s = db.layers[layer].first; s; s = s->next)
        if (predicate(s, arg)) return s;
  } catch (const std::bad_alloc&) {
    report_database_exception();
  } catch (const USER_CANCEL_EXCEPTION&) {
    set_edit_status(-1);
    engine_state.cancelled = true;
    show_aborted_if_working();
  }
  return nullptr;
}

// The plainest walk: hidden layers are included, and groups and step-and-repeat blocks are handed
// to the callback as buckets without being entered. No usage counters are selected, unlike in
// walk_bucket_list.
bool call_for_each_bucket(const LAYER_SET& layers, BUCKET_CALLBACK callback, void* arg) {
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1) continue;
    for (int db = 0; db <= 1; ++db)
      for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next)
          if (!callback(b, arg)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Point collection

namespace {

// One point stands for each element: the centre of a pad, the start of a trace or arc, the first
// vertex of a polygon or path. False means that there is none, as for a polygon without points.
bool first_point_of(uint8_t type, const EL_REC* rec, lPOINT& out) {
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<const PAD_REC*>(rec);
      out = {p->x, p->y};
      return true;
    }
    case EL_TRACE: {
      auto* t = static_cast<const TRACE_REC*>(rec);
      out = {t->x1, t->y1};
      return true;
    }
    case EL_ARC: {
      const lSEG s = arc_segment(static_cast<const ARC_REC*>(rec)->arc);
      out = {s.x1, s.y1};
      return true;
    }
    case EL_POLYGON: {
      const lPOLY* poly = static_cast<const POLY_REC*>(rec)->group.polygons;
      if (!poly || poly->count < 1) return false;
      // points holds x and y alternately, so the first vertex is in entries 0 and 1.
      out = {poly->points[0], poly->points[1]};
      return true;
    }
    case EL_PATH: {
      const lPOLY* line = static_cast<const pkPOLY_D*>(rec)->line;
      if (!line || line->count < 1) return false;
      out = {line->points[0], line->points[1]};
      return true;
    }
    default: return false;
  }
}

bool collect_points_of_bucket(EL_BUCKET* bucket, void* arg) {
  collect_record_points(*static_cast<std::vector<lPOINT>*>(arg), bucket);
  return true;
}

}  // namespace

void collect_record_points(std::vector<lPOINT>& points, const EL_BUCKET* bucket) {
  for (const EL_REC* r = bucket->first; r; r = r->next) {
    lPOINT p;
    // The NO_POINT marker is tested before the offset is added, because the sum would no longer
    // match it. A point (10, 20) seen with offset (100, 50) is stored as (110, 70).
    if (!first_point_of(bucket->type, r, p) || p.x == NO_POINT) continue;
    points.push_back({p.x + repeat_offset.x, p.y + repeat_offset.y});
  }
}

// Mode 3 makes each image of a repeated block give its own points, through repeat_offset. Hidden
// layers and group members are included.
void collect_database_points(std::vector<lPOINT>& points, int database) {
  ELEMENT_DB& db = element_dbs[database];
  for (int layer = 1; layer <= db.highest; ++layer)
    for (SUBLAYER* s = db.layers[layer].first; s; s = s->next)
      walk_bucket_list(s, false, true, 3, collect_points_of_bucket, &points);
}

// Looks at database 0 only, and only at pads that stand directly on a level; pads in groups or
// repeated blocks are not reached.
void collect_pad_points(std::vector<lPOINT>& points, const LAYER_SET& layers, EDIT_BUCKET_PREDICATE predicate) {
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1) continue;
    for (SUBLAYER* s = element_dbs[0].layers[layer].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_PAD && (!predicate || predicate(b))) collect_record_points(points, b);
  }
}

// ---------------------------------------------------------------------------------------------
// Selection operations over references

namespace {

// Table visitors take no argument, so the set reaches them through this pointer. It is null
// outside a REFERENCED_SCOPE, and is_referenced() must not be called then.
const DBP_SET* referenced = nullptr;

bool is_referenced() { return referenced->contains(current_element); }

// Points the visitors at the set for one walk.
class REFERENCED_SCOPE {
 public:
  // The set is sorted before the first lookup, which reorders the caller's set. Scopes must not
  // nest, because the destructor writes null instead of the previous set.
  explicit REFERENCED_SCOPE(DBP_SET& set) {
    set.sort();
    referenced = &set;
  }
  ~REFERENCED_SCOPE() { referenced = nullptr; }
  REFERENCED_SCOPE(const REFERENCED_SCOPE&) = delete;
  REFERENCED_SCOPE& operator=(const REFERENCED_SCOPE&) = delete;
};

int refile_if_referenced() { return is_referenced() ? EDIT_REFILE : EDIT_KEEP; }
int refile_unless_referenced() { return is_referenced() ? EDIT_KEEP : EDIT_REFILE; }

}  // namespace

// Returns 0 for an empty set without walking, -1 when the walk failed and otherwise the number of
// elements processed. Each deletion is recorded for undo.
int delete_referenced_selected(DBP_SET& set) {
  REFERENCED_SCOPE scope(set);
  if (set.size() == 0) return 0;
  // Groups and repeated blocks are skipped, so a reference to one of their members deletes
  // nothing.
  const auto plain_buckets_only = [](void*) {
    const uint8_t type = engine_state.cursor_bucket->type;
    return static_cast<int>(type == EL_SR_BLOCK || type == EL_GROUP ? BUCKET_SKIP : BUCKET_WALK_RECORDS);
  };
  const auto delete_referenced = [](void*) {
    return static_cast<int>(is_referenced() ? EDIT_DELETE_WITH_UNDO : EDIT_KEEP);
  };
  if (!run_on_selection(plain_buckets_only, delete_referenced, nullptr)) return -1;
  return static_cast<int>(engine_state.processed_count);
}

// Stages the referenced elements of database 0 in database 2 and lets the commit swap them into
// the selection. Members of groups stay where they are, since the walk does not enter groups.
int select_referenced(DBP_SET& set, bool show) {
  REFERENCED_SCOPE scope(set);
  const EDIT_VISITOR table[5] = {refile_if_referenced, refile_if_referenced, refile_if_referenced, refile_if_referenced,
                                 refile_if_referenced};
  run_on_layer_set(false, table, 0, 2, LAYER_SET([](int layer) { return layer_holds_elements(layer); }));
  return finish_selection_change(true, show);
}

ELEMENT_REF_LIST::ELEMENT_REF_LIST(const CListE<DBP>& list) {
  for (const auto* n = list.head; n; n = n->next) add(n->item);
}

int select_referenced_list(const CListE<DBP>& list, bool show) {
  ELEMENT_REF_LIST set(list);
  return select_referenced(set, show);
}

// The reverse of select_referenced, limited to one layer: elements found in the set stay and the
// others are selected.
int select_layer_except_referenced(DBP_SET& set, int layer) {
  REFERENCED_SCOPE scope(set);
  const EDIT_VISITOR table[5] = {refile_unless_referenced, refile_unless_referenced, refile_unless_referenced,
                                 refile_unless_referenced, refile_unless_referenced};
  LAYER_SET one(false);
  one.set(layer, true);
  run_on_layer_set(false, table, 0, 2, one);
  return finish_selection_change(true, false);
}

uint32_t for_each_selected_bucket(BUCKET_CALLBACK callback, void* arg, bool (*layer_filter)(int layer)) {
  // Starts as completed; the walk adds the flags for what it meets, and a stop by the callback
  // takes the completed bit away. A selection that is not shown therefore counts as completed with
  // nothing met.
  engine_state.walk_flags = WALK_COMPLETED;
  ELEMENT_DB& db = element_dbs[1];
  if (!db.is_shown()) return engine_state.walk_flags;
  for (int layer = db.highest; layer >= 1; --layer) {
    if (!layer_is_visible(layer) || (layer_filter && !layer_filter(layer))) continue;
    for (SUBLAYER* s = db.layers[layer].first; s; s = s->next) {
      if (!walk_bucket_list(s, true, true, 1, callback, arg)) {
        engine_state.walk_flags &= ~WALK_COMPLETED;
        return engine_state.walk_flags;
      }
    }
  }
  return engine_state.walk_flags;
}

bool confirm_ignore_step_repeat() {
  const uint32_t flags = for_each_selected_bucket(
      [](EL_BUCKET*, void*) { return (engine_state.walk_flags & WALK_MET_SR_BLOCK) == 0; }, nullptr, nullptr);
  // The callback stops at the first visible bucket once a block has been entered, so a large
  // selection is not walked to its end. A block without visible buckets raises its flag but never
  // stops the walk, which is why both flags are tested.
  if ((flags & WALK_COMPLETED) && !(flags & WALK_MET_SR_BLOCK)) return true;
  if (warning_number(36, WARN_DEFAULT_NO)) return true;
  if (progress_text_shown) show_aborted();
  return false;
}

// Looks at the buckets directly on visible layers, so a group inside a repeated block is not
// noticed.
bool selection_has_groups() {
  const ELEMENT_DB& db = element_dbs[1];
  for (int layer = 1; layer <= db.highest; ++layer) {
    if (!layer_is_visible(layer)) continue;
    for (const SUBLAYER* s = db.layers[layer].first; s; s = s->next)
      for (const EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_GROUP) return true;
  }
  return false;
}

uint32_t count_selected_matching(EDIT_BUCKET_PREDICATE predicate) {
  // Static because the visitor is a plain function pointer and cannot capture a local. It is
  // zeroed for each call. The walk moves nothing, but it does reset processed_count and the edit
  // status, so results of an earlier operation must be read first.
  static uint32_t counted;
  counted = 0;
  const EDIT_VISITOR count_one = [] {
    ++counted;
    return static_cast<int>(EDIT_KEEP);
  };
  const EDIT_VISITOR table[5] = {count_one, count_one, count_one, count_one, count_one};
  struct PREDICATE_SCOPE {
    ~PREDICATE_SCOPE() { engine_state.bucket_predicate = nullptr; }
  } restore;
  engine_state.bucket_predicate = predicate;
  run_on_selected_layers(table);
  return counted;
}

// ---------------------------------------------------------------------------------------------
// Hooks

namespace {

// Frees a chain of stroke buckets, their usage counted off.
void free_strokes(EL_BUCKET* strokes) {
  // The next bucket is read before the current one is deleted, and the usage is taken off while
  // its records still exist.
  while (EL_BUCKET* b = strokes) {
    strokes = b->next;
    update_bucket_usage(b, true);
    b->free_contents();
    delete b;
  }
}

}  // namespace

// Rebuilds a text's strokes for a changed state and records both versions for undo. swap_state
// must be its own inverse: it runs three times on success, ending on the new state, and twice when
// stroking fails, ending on the old one.
void restroke_text_group(EL_BUCKET* group, const std::function<void()>& swap_state) {
  TEXT_BLOCK* text = group->text_block();
  EL_BUCKET* old_strokes = std::exchange(text->first, nullptr);
  try {
    swap_state();
    if (!text->stroke()) throw std::bad_alloc();  // the caller loaded the font: only memory can fail
  } catch (...) {
    // Nothing of the group was recorded yet: it goes back as it was, outside the step.
    free_strokes(std::exchange(text->first, old_strokes));
    swap_state();
    group->recompute_bbox();
    throw;
  }
  // Recorded once the new strokes exist (recording does not throw).
  EL_BUCKET* new_strokes = std::exchange(text->first, old_strokes);
  swap_state();
  group->recompute_bbox();
  undo_record_bucket(group, 1);
  text->first = new_strokes;
  swap_state();
  group->recompute_bbox();
  undo_record_bucket(group, 0);
  // Freed last, when the text holds the new strokes and nothing here needs the old ones.
  free_strokes(old_strokes);
  ++engine_state.processed_count;
}

// Connects the hooks through which the model and message code call back into the engine. It has to
// run before the first edit or error report that relies on them.
void install_edit_engine() {
  // Called before an error text is composed: the error reported before it (if any) is latched as
  // the operation's, and the bucket under the cursor is left so that the databases are consistent.
  hooks::flush_edit_counts = [] {
    edit_status();
    // Either condition is enough, since leave_bucket folds a remaining count into the total even
    // without a bucket under the cursor.
    if (engine_state.cursor_bucket || engine_state.bucket_count) leave_bucket();
  };
  hooks::reset_edit_counters = [] {
    engine_state.processed_count = 0;
    engine_state.bucket_count = 0;
    engine_state.converted_arc_count = 0;
  };
  hooks::run_on_all_layers_with_predicate = [](uint8_t flags, const EDIT_VISITOR table[5],
                                               EDIT_BUCKET_PREDICATE predicate, int dcode) -> uint8_t {
    const bool use_window = flags & 1;
    // A null predicate keeps the one in force.
    const bool ok = predicate ? run_on_all_layers_with_predicate(use_window, table, predicate, dcode)
                              : run_on_all_layers(use_window, table, false, 3, false, dcode);
    return ok ? 1 : 0;
  };
  model_hooks::count_edited_element = [] { ++engine_state.processed_count; };
  model_hooks::commit_pending_with_undo = [](bool renumber, bool select) {
    commit_pending_with_undo(renumber, select);
  };
  model_hooks::run_edit_on_staged = [](const LAYER_SET& layers) {
    // Source and target are both 3, so the staged elements of the selection are edited in place.
    // Without a staged operation the hook does nothing.
    if (engine_state.staged_operation) run_on_layer_set(false, engine_state.staged_operation, 3, 3, layers);
  };
}
