/*
 * Moves elements between four databases (0 unselected, 1 selected, 2 and 3 for staging) and
 * deletes, matches, measures and transforms what they hold. A commit runs from
 * commit_new_elements_raw through move_database and move_layer_set to move_layer_data, which hands
 * whole levels over or merges them bucket by bucket. Globals carry shared state: target_database
 * steers where merged buckets go, current_element names the record in hand, and move_delta and the
 * current transform drive the geometry walks. When a single bucket is removed, its usage is
 * counted off before it is unlinked or freed.
 */
#include "model/commit.h"

#include <algorithm>
#include <vector>

#include "geometry/transform.h"

#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/job_changes.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/step_repeat.h"
#include "model/text_block.h"
#include "model/walks.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

void trim_record_pools();

namespace {

// Merges go into the levels of the destination layer itself: a step-and-repeat stack or an override
// left set by the operation that staged the elements must not redirect them.
class INSERTION_STATE_CLEARED {
 public:
  INSERTION_STATE_CLEARED() : stack_(std::move(insert_sr_stack)), sublayer_(override_sublayer), layer_(override_layer) {
    // The constructor has moved the stack away, but a move need not leave its source empty; the
    // clear makes that certain.
    insert_sr_stack.clear();
    override_sublayer = nullptr;
    override_layer = nullptr;
  }
  ~INSERTION_STATE_CLEARED() {
    insert_sr_stack = std::move(stack_);
    override_sublayer = sublayer_;
    override_layer = layer_;
  }
  INSERTION_STATE_CLEARED(const INSERTION_STATE_CLEARED&) = delete;
  INSERTION_STATE_CLEARED& operator=(const INSERTION_STATE_CLEARED&) = delete;

 private:
  SR_STACK stack_;
  BUCKET_HEAD* sublayer_;
  LAYER_DATA* layer_;
};

// The node must already be out of its layer's list, and its elements off the counters: neither is
// touched here.
void free_sublayer_node(SUBLAYER* s) {
  EL_BUCKET* b = s->first;
  s->first = nullptr;
  while (b) {
    EL_BUCKET* next = b->next;
    b->free_contents();
    delete b;
    b = next;
  }
  delete s;
}

void shift_box(lRECT& r, int32_t dx, int32_t dy) {
  // An unordered box stands for no extent and has no corners to shift.
  if (!r.is_ordered()) return;
  r.xmin += dx, r.xmax += dx;
  r.ymin += dy, r.ymax += dy;
}

void inflate_box(lRECT& r, int32_t hx, int32_t hy) {
  // Without this test a margin could turn the box of an empty set into one that looks like a real
  // extent.
  if (!r.is_ordered()) return;
  r.xmin -= hx, r.xmax += hx;
  r.ymin -= hy, r.ymax += hy;
}

// Compares geometry alone; net numbers and properties play no part. Arcs are compared by centre
// and ends but not by their quadrant bits. A polygon or path handle that carries no geometry
// matches nothing.
bool record_matches(uint8_t type, const EL_REC* r, const EL_HANDLE& h) {
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<const PAD_REC*>(r);
      return p->x == h.x1 && p->y == h.y1;
    }
    case EL_TRACE: {
      auto* t = static_cast<const TRACE_REC*>(r);
      return t->x1 == h.x1 && t->y1 == h.y1 && t->x2 == h.x2 && t->y2 == h.y2;
    }
    case EL_ARC: {
      const ARC_WORDS& a = static_cast<const ARC_REC*>(r)->arc;
      return a.cx == h.arc.cx && a.cy == h.arc.cy && a.x1 == h.arc.x1 && a.y1 == h.arc.y1 && a.x2 == h.arc.x2 &&
             a.y2 == h.arc.y2;
    }
    case EL_POLYGON:
      return h.polygon && poly_chains_equal(static_cast<const POLY_REC*>(r)->group.polygons, h.polygon->polygons);
    case EL_PATH: return h.path && static_cast<const pkPOLY_D*>(r)->equals(*h.path);
    default: return false;
  }
}

void move_record(uint8_t type, EL_REC* r) {
  int32_t dx = move_delta.x, dy = move_delta.y;
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(r);
      p->x += dx, p->y += dy;
      break;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(r);
      t->x1 += dx, t->y1 += dy, t->x2 += dx, t->y2 += dy;
      break;
    }
    case EL_ARC: {
      auto* a = static_cast<ARC_REC*>(r);
      // Only the centre words change when an arc moves; the end words keep their values.
      a->arc.cx += dx, a->arc.cy += dy;
      break;
    }
    case EL_POLYGON: translate_poly_chain(static_cast<POLY_REC*>(r)->group.polygons, dx, dy); break;
    case EL_PATH: static_cast<pkPOLY_D*>(r)->translate(dx, dy); break;
    default: break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Levels

void LAYER_DATA::shift_ordinals(int32_t n) {
  if (n == 0) return;
  // The lowest bit of an ordinal is the level's polarity (odd positive, even clear), so an even n
  // keeps the polarities and an odd n turns them all over.
  for (SUBLAYER* s = first; s; s = s->next) s->ordinal += n;
}

// Closes the gaps between ordinals without changing a level's polarity: the number goes up only
// where the parity changes. From start 1, ordinals 3, 5, 8, 9 become 1, 1, 2, 3, so neighbours of
// one polarity end up with the same ordinal. If the first level has the other parity than `start`,
// it gets start + 1.
bool LAYER_DATA::renumber_ordinals(int32_t start) {
  bool changed = false;
  int32_t running = start;
  for (SUBLAYER* s = first; s; s = s->next) {
    if ((s->ordinal & 1) != (running & 1)) ++running;
    if (s->ordinal != running) changed = true;
    s->ordinal = running;
  }
  return changed;
}

// Ordinals 1, 3, 4, 6, 7 give 2: the changes from 3 to 4 and from 6 to 7. Counting stops at
// `limit`, so a limit of 1 is a cheap test for mixed polarity.
int LAYER_DATA::count_polarity_changes(int limit) const {
  if (!first) return 0;
  int n = 0;
  int parity = first->ordinal & 1;
  for (const SUBLAYER* s = first->next; s && n < limit; s = s->next) {
    if ((s->ordinal & 1) != parity) {
      ++n;
      parity = s->ordinal & 1;
    }
  }
  return n;
}

bool LAYER_DATA::has_even_sublayer() const {
  for (const SUBLAYER* s = first; s; s = s->next)
    if ((s->ordinal & 1) == 0) return true;
  return false;
}

// Relinks the nodes themselves, so no record is copied and the source ends without levels. The
// destination's own levels are freed first: a caller that wants to keep them must merge instead.
// The highest-layer numbers of the two databases are left to the caller.
void LAYER_DATA::append_from(LAYER_DATA& source) {
  free_sublayers();
  while (SUBLAYER* s = source.first) {
    source.unlink_sublayer(s);
    link_sublayer(s, nullptr);
  }
  ++structure_generation;
}

// Copies the list's records into the levels of the same ordinals; the list itself stays with the
// caller.
void LAYER_DATA::merge_sublayers(const SUBLAYER* list) {
  INSERTION_STATE_CLEARED cleared;
  for (const SUBLAYER* s = list; s; s = s->next) copy_bucket_list(sublayer_for_ordinal(s->ordinal), s);
  update_usage(false);
  if (owner) owner->update_highest();
}

// Bit k of the mask stands for database k: 3 means the unselected and selected ones, 0x9 databases
// 0 and 3, 0xF all four.
void update_highest_layers(uint32_t mask) {
  for (int k = 0; k < 4; ++k)
    if (mask & (1u << k)) element_dbs[k].update_highest();
}

// ---------------------------------------------------------------------------------------------
// Moving between databases

void merge_sublayer_buckets(SUBLAYER* source, bool by_polarity) {
  int layer = source->layer();
  int32_t ordinal = by_polarity ? ((source->ordinal & 1) == 0 ? -2 : -1) : source->ordinal;
  // The target is made before the bucket leaves the source: when making it runs out of memory, the
  // bucket is still in its list and the caller's recovery can merge it again.
  while (EL_BUCKET* b = source->first) {
    if (!b->has_contents()) {
      source->first = b->next;
      delete b;
      continue;
    }
    // Plain buckets pour their records into the target's bucket of the same type and aperture, and
    // the empty shell is deleted. Groups and step-and-repeat blocks own a nested block, so in the
    // other branch the bucket itself is hung into the target level unchanged.
    if (b->type <= EL_PATH) {
      EL_BUCKET* d = find_or_create_bucket({target_database, layer, ordinal}, b->type, b->aperture);
      source->first = b->next;
      b->next = nullptr;
      d->absorb(*b);
      delete b;
    } else {
      ELEMENT_DB& db = element_dbs[target_database];
      SUBLAYER* s = db.layers[layer].sublayer_for_ordinal(ordinal);
      source->first = b->next;
      b->owner = s;
      b->next = s->first;
      s->first = b;
      // This branch makes no bucket through find_or_create_bucket, so the highest layer is raised
      // by hand.
      if (layer > db.highest) db.highest = layer;
    }
  }
  ++structure_generation;
}

namespace {
// The cursor and target database bytes come back however the merge ends.
class DATABASE_BYTES_KEPT {
 public:
  DATABASE_BYTES_KEPT() : saved_(save_database_bytes()) {}
  ~DATABASE_BYTES_KEPT() { restore_database_bytes(saved_); }
  DATABASE_BYTES_KEPT(const DATABASE_BYTES_KEPT&) = delete;
  DATABASE_BYTES_KEPT& operator=(const DATABASE_BYTES_KEPT&) = delete;

 private:
  DATABASE_BYTES saved_;
};
}  // namespace

// `dst` must belong to a database and have the same layer number as `src`, because the merge finds
// its target from dst's database and the source level's own layer number. `src` ends without
// levels. The highest-layer numbers are for the caller to refresh, as move_layer_set does once
// after all its layers.
uint32_t move_layer_data(LAYER_DATA& dst, LAYER_DATA& src, bool record_undo, bool by_polarity) {
  note_job_change();
  if (!src.has_sublayers()) return 0;
  DATABASE_BYTES_KEPT kept;
  target_database = static_cast<int8_t>(dst.owner->kind);
  // Counted now, since the source holds nothing once the move is done.
  uint32_t n = src.count_elements(UINT32_MAX);
  // The undo hook must see the buckets before the merge, which may pour them into others and
  // delete them.
  if (record_undo)
    for (SUBLAYER* s = src.first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next) model_hooks::undo_bucket_added(b);
  if (dst.has_sublayers()) {
    INSERTION_STATE_CLEARED cleared;
    // After this loop the source levels have no buckets left, so freeing them destroys no
    // elements.
    for (SUBLAYER* s = src.first; s; s = s->next) merge_sublayer_buckets(s, by_polarity);
    src.free_sublayers();
  } else {
    // With no levels to merge into, the source levels go over whole with their ordinals as they
    // are; by_polarity has no effect on this path.
    dst.append_from(src);
  }
  return n;
}

uint32_t move_layer_set(const LAYER_SET& set, int dst, int src, bool record_undo, bool by_polarity) {
  uint32_t n = 0;
  int l = set.first;
  while (set.next(l))
    if (l >= 1) n += move_layer_data(element_dbs[dst].layers[l], element_dbs[src].layers[l], record_undo, by_polarity);
  element_dbs[dst].update_highest();
  element_dbs[src].update_highest();
  return n;
}

uint32_t move_database(int dst, int src, bool record_undo, bool by_polarity) {
  int hi = element_dbs[src].highest;
  if (hi == 0) return 0;
  LAYER_SET set(false);
  for (int l = 1; l <= hi; ++l) set.set(l, true);
  return move_layer_set(set, dst, src, record_undo, by_polarity);
}

// Moves staging database 2 into dst2 and 3 into dst3, and returns the number of elements moved.
uint32_t commit_new_elements_raw(int dst2, int dst3, bool record_undo, bool by_polarity) {
  note_job_change();
  if (by_polarity) {
    int hi = std::max(element_dbs[2].highest, element_dbs[3].highest);
    for (int l = 1; l <= hi; ++l) {
      // Staged levels are numbered on from the layer's top ordinal, read once so that both staging
      // databases start alike. With a top ordinal of 3, staged levels 1 and 2 become 3 and 4: the
      // first joins the present top level and the second lies above it.
      int32_t base = top_ordinal(l);
      if (base == 0) base = 1;
      element_dbs[2].layers[l].renumber_ordinals(base);
      element_dbs[3].layers[l].renumber_ordinals(base);
    }
  }
  // The polarity is already in the new ordinals, so both moves pass false. Merging by polarity
  // here would lose the order among the staged levels.
  uint32_t n = move_database(dst2, 2, record_undo, false);
  n += move_database(dst3, 3, record_undo, false);
  return n;
}

// Database 3 goes to the selected elements in either case; `select` only decides where database 2
// goes.
uint32_t commit_new_elements(bool select, bool record_undo, bool by_polarity) {
  return commit_new_elements_raw(select ? 1 : 0, 1, record_undo, by_polarity);
}

// Records undo but draws nothing itself: it only asks for a full redraw. Without `refresh`,
// marking the job as modified is left to the caller.
uint32_t commit_new_elements_quiet(bool refresh, bool by_polarity) {
  uint32_t n = commit_new_elements_raw(0, 1, true, by_polarity);
  if (n) {
    full_redraw = true;
    if (refresh) {
      model_hooks::set_job_modified();
      secondary_el_handle.reset();
    }
  }
  return n;
}

// Keeps the staged ordinals and records no undo: database 3 becomes selected, database 2
// unselected.
uint32_t commit_staging_plain() {
  uint32_t n = move_database(1, 3, false, false);
  return n + move_database(0, 2, false, false);
}

uint32_t show_and_commit_new_elements(bool swap, bool record_undo, bool by_polarity) {
  // Drawn before the commit because the staging databases are empty after it. `swap` exchanges the
  // destinations: database 2 becomes selected and 3 unselected.
  model_hooks::draw_staged_elements(swap);
  uint32_t n = commit_new_elements_raw(swap ? 1 : 0, swap ? 0 : 1, record_undo, by_polarity);
  model_hooks::redraw_if_needed();
  return n;
}

uint32_t show_and_commit_new_selected(bool select, bool record_undo, bool by_polarity) {
  // Both staging tables going into the selected one cannot be drawn by one incremental pass, which
  // shows one of them unselected: the view is drawn again instead.
  if (select && !element_dbs[3].is_empty() && !element_dbs[2].is_empty()) full_redraw = true;
  else model_hooks::draw_staged_elements(select);
  uint32_t n = commit_new_elements_raw(select ? 1 : 0, 1, record_undo, by_polarity);
  if (n) {
    model_hooks::set_job_modified();
    model_hooks::redraw_if_needed();
  }
  return n;
}

uint32_t select_all_elements(bool select) {
  secondary_el_handle.reset();
  int src = select ? 0 : 1;
  int dst = 1 - src;
  ELEMENT_DB& s = element_dbs[src];
  ELEMENT_DB& d = element_dbs[dst];
  if (s.highest == 0) return 0;
  uint32_t n = 0;
  // With nothing in the destination, whole levels are relinked layer by layer, which touches no
  // record. Otherwise the two sides must be merged.
  if (d.highest == 0) {
    int hi = std::max(s.highest, d.highest);
    for (int l = 1; l <= hi; ++l) {
      if (!s.layers[l].has_sublayers()) continue;
      d.layers[l].append_from(s.layers[l]);
      n += layer_counts[l].total();
    }
    // append_from does not maintain the highest layers, so they change hands here.
    d.highest = s.highest;
    s.highest = 0;
  } else {
    n = move_database(dst, src, false, false);
  }
  if (n) full_redraw = true;
  return n;
}

uint32_t deselect_layer(int layer) {
  if (!check_layer_number(layer)) return 0;
  uint32_t n = move_layer_data(element_dbs[0].layers[layer], element_dbs[1].layers[layer], false, false);
  if (n) {
    full_redraw = true;
    update_highest_layers(3);
  }
  return n;
}

// Deselects everything first, so that the elements of the wanted layers are all in database 0,
// then moves those layers to staging database 3 and runs the edit on them. An empty set gives -1
// and changes nothing, not even the selection.
int stage_layers_for_edit(const LAYER_SET& set) {
  if (!set.any()) return -1;
  select_all_elements(false);
  int l = set.first;
  while (set.next(l)) {
    if (l < 1) continue;
    LAYER_DATA& src = element_dbs[0].layers[l];
    LAYER_DATA& dst = element_dbs[3].layers[l];
    if (!src.has_sublayers()) continue;
    if (dst.has_sublayers()) move_layer_data(dst, src, false, false);
    else dst.append_from(src);
  }
  // The hook runs on the staged elements, so the highest layers of databases 0 and 3 must be right
  // before it is called.
  update_highest_layers(0x9);
  model_hooks::run_edit_on_staged(set);
  return 0;
}

// Deep copy that goes down into step-and-repeat blocks and text blocks. Plain records join a
// bucket of the same type and aperture if the target has one. Usage is not counted here: a caller
// such as merge_sublayers sees to that.
void copy_bucket_list(BUCKET_HEAD* dst, const BUCKET_HEAD* src) {
  for (const EL_BUCKET* b = src->first; b; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      if (const SR_BLOCK* blk = b->sr_block()) copy_bucket_list(new_sr_bucket(dst, blk->params), blk);
    } else if (b->type == EL_GROUP) {
      const TEXT_BLOCK* t = b->text_block();
      if (!t) continue;
      EL_BUCKET* g = push_new_bucket(dst, EL_GROUP, b->aperture);
      TEXT_BLOCK* c = copy_text_block_header(t);
      // The copied header must point back to the new bucket, and the bucket to it, before the
      // contents are copied in.
      c->owner = g;
      g->block = c;
      copy_bucket_list(c, t);
    } else {
      EL_BUCKET* d = find_bucket(dst, b->type, b->aperture);
      if (!d) d = push_new_bucket(dst, b->type, b->aperture);
      for (const EL_REC* r = b->first; r; r = r->next) d->add_copy(r);
      // The source box already covers the copied records, so a union replaces a recomputation.
      d->box.add(b->box);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Deleting and tidying

void LAYER_DATA::free_sublayers() {
  note_job_change();
  // Frees without counting off or recording undo, so uncount_all or update_usage must come first
  // where the elements still count.
  while (SUBLAYER* s = first) {
    unlink_sublayer(s);
    free_sublayer_node(s);
  }
}

void LAYER_DATA::remove_empty_sublayers() {
  for (SUBLAYER* s = first; s;) {
    SUBLAYER* next = s->next;
    if (!s->first) {
      unlink_sublayer(s);
      // A level with no buckets owns nothing more, so deleting the bare node is enough.
      delete s;
    }
    s = next;
  }
}

// Counting off comes first because both the undo hook and the count need the levels intact. The
// highest layer is refreshed last, when the layer is already empty.
uint32_t LAYER_DATA::delete_all(bool record_undo) {
  note_job_change();
  uint32_t n = uncount_all(record_undo);
  if (!has_sublayers()) return 0;
  free_sublayers();
  if (owner) owner->update_highest();
  return n;
}

// Takes the layer's elements off the counters but leaves them in place; the caller must then free
// or move them, or they would exist uncounted.
uint32_t LAYER_DATA::uncount_all(bool record_undo) {
  if (!has_sublayers()) return 0;
  if (record_undo) model_hooks::undo_layer_removed(this);
  uint32_t n = count_elements(UINT32_MAX);
  update_usage(true);
  return n;
}

// Only the first pass, down from the highest layer, records undo; levels found by the second sweep
// are freed without a trace in the history.
void ELEMENT_DB::clear(bool record_undo) {
  note_job_change();
  for (int l = highest; l >= 1; --l) {
    LAYER_DATA& L = layers[l];
    if (!L.has_sublayers()) continue;
    if (record_undo) model_hooks::undo_layer_removed(&L);
    L.update_usage(true);
    L.free_sublayers();
  }
  // Levels above a stale highest layer cannot exist; this also frees any a caller left behind.
  for (int l = MAX_LAYER; l >= 1; --l)
    if (layers[l].has_sublayers()) {
      layers[l].update_usage(true);
      layers[l].free_sublayers();
    }
  highest = 0;
}

// Drops staging, selected and unselected elements alike with no undo, so it suits only a job that
// is being given up as a whole.
void clear_all_databases() {
  note_job_change();
  for (int k = 3; k >= 0; --k) {
    ELEMENT_DB& db = element_dbs[k];
    for (int l = MAX_LAYER; l >= 1; --l) db.layers[l].free_sublayers();
    db.highest = 0;
  }
  // The cursor pointed into what was just freed.
  current_element = {};
  usage = {};
  trim_record_pools();
}

void drop_staging() {
  element_dbs[2].clear(false);
  element_dbs[3].clear(false);
}

void drop_staging_aborted() {
  drop_staging();
  last_error_number = -1;
  show_aborted();
}

void remove_all_empty_sublayers() {
  for (int l = MAX_LAYER; l >= 1; --l)
    for (auto& db : element_dbs) db.layers[l].remove_empty_sublayers();
  update_highest_layers(0xF);
}

// The owner is read before the node is freed, and may be null. The highest layer is recomputed
// only when the layer lost its last level. The buckets must have been counted off already.
void remove_sublayer(SUBLAYER* s) {
  LAYER_DATA* l = s->owner;
  if (l) l->unlink_sublayer(s);
  free_sublayer_node(s);
  if (l && !l->has_sublayers() && l->owner) l->owner->update_highest();
}

// If `head` is a level that belongs to a layer, it is deleted as well, and the caller must not use
// the pointer afterwards. The head of a nested block stays, empty. Usage is not changed.
void free_bucket_list(BUCKET_HEAD* head) {
  note_job_change();
  EL_BUCKET* b = head->first;
  head->first = nullptr;
  while (b) {
    EL_BUCKET* next = b->next;
    b->free_contents();
    delete b;
    b = next;
  }
  if (head->marker == HEAD_SUBLAYER && static_cast<SUBLAYER*>(head)->owner)
    remove_sublayer(static_cast<SUBLAYER*>(head));
}

// Walks by the address of the link rather than of the bucket, so removing the first bucket is no
// special case. Returns the number removed; a level left empty stays.
int remove_empty_buckets(BUCKET_HEAD* head) {
  int n = 0;
  for (EL_BUCKET** link = &head->first; *link;) {
    EL_BUCKET* b = *link;
    if (!b->has_contents()) {
      *link = b->next;
      delete b;
      ++n;
    } else {
      link = &b->next;
    }
  }
  return n;
}

// Does not unlink: the list still points to the freed bucket until the caller stores the returned
// successor in its place. unlink_and_delete_bucket does both.
EL_BUCKET* delete_bucket(EL_BUCKET* bucket) {
  update_bucket_usage(bucket, true);
  EL_BUCKET* next = bucket->next;
  bucket->free_contents();
  if (current_element.bucket == bucket) current_element = {};
  delete bucket;
  return next;
}

EL_BUCKET* unlink_and_delete_bucket(EL_BUCKET* bucket) {
  // Counted off while the bucket can still find its layer.
  update_bucket_usage(bucket, true);
  // Successor and owner are read while the bucket still exists. If the level is removed below,
  // this bucket was its last, so the returned pointer is null and does not lead into freed memory.
  EL_BUCKET* next = bucket->next;
  BUCKET_HEAD* head = bucket->owner;
  unlink_bucket(bucket);
  bucket->free_contents();
  if (current_element.bucket == bucket) current_element = {};
  delete bucket;
  if (head && head->marker == HEAD_SUBLAYER && !head->first && static_cast<SUBLAYER*>(head)->owner)
    remove_sublayer(static_cast<SUBLAYER*>(head));
  return next;
}

// Either way the result is the next bucket, so a loop over a level can go on from it even when
// this one was deleted.
EL_BUCKET* tidy_bucket(EL_BUCKET* bucket) {
  if (bucket->has_contents()) {
    bucket->recompute_bbox();
    return bucket->next;
  }
  return unlink_and_delete_bucket(bucket);
}

EL_BUCKET* uncount_and_tidy(EL_BUCKET* bucket, uint32_t n) {
  // The count must change before the tidying, which may delete the bucket that set_usage reads.
  set_usage(bucket);
  count_usage(-static_cast<int64_t>(n));
  return tidy_bucket(bucket);
}

// Returns the address of the link to the record, so that a caller can unlink it without a second
// search; null when nothing matches. A hit also sets current_element and cursor_database, on which
// unlink_element relies. Several buckets may share type and aperture, so the search goes on past
// the first; for polygons the aperture is not compared.
EL_REC** find_stored_element(int database, const EL_HANDLE& h) {
  SUBLAYER* s = find_sublayer_by_id({database, h.layer, h.ordinal});
  if (!s) return nullptr;
  for (EL_BUCKET* b = find_bucket(s, h.type, h.aperture); b; b = b->next) {
    if (b->type != h.type) continue;
    if ((h.type <= EL_ARC || h.type == EL_PATH) && b->aperture != h.aperture) continue;
    for (EL_REC** link = &b->first; *link; link = &(*link)->next) {
      if (record_matches(h.type, *link, h)) {
        current_element = {b, *link};
        cursor_database = static_cast<int8_t>(database);
        return link;
      }
    }
  }
  return nullptr;
}

// Bits 0 and 1 of the mask admit the unselected and the selected database, and the first match is
// taken. The record is unlinked, not freed: it is left in current_element.record for the caller.
// With keep_counts, counters, box and an emptied bucket are left for the caller to put right.
bool unlink_element(const EL_HANDLE& h, uint32_t mask, bool keep_counts) {
  if (h.type == EL_NONE) return false;
  for (int db = 0; db < 2; ++db) {
    if (!(mask & (1u << db))) continue;
    EL_REC** link = find_stored_element(db, h);
    if (!link) continue;
    EL_REC* rec = *link;
    *link = rec->next;
    if (!keep_counts) {
      EL_BUCKET* b = current_element.bucket;
      // Noted now, because uncount_and_tidy deletes a bucket that has become empty and it cannot
      // be asked afterwards.
      bool emptied = !b->has_contents();
      uncount_and_tidy(b, 1);
      if (emptied) current_element.bucket = nullptr;
      // Deleting the bucket clears current_element, so the record is put back for the caller.
      current_element.record = rec;
    }
    return true;
  }
  return false;
}

namespace {

// A full avalanche of each coordinate into the key: the coordinates of a regular array differ in
// few bits, and a weak mix gives many of them one key.
uint64_t mix_key(uint64_t key, int64_t value) {
  // The key so far goes into the next step, so the order of the coordinates matters and (1, 2)
  // does not simply share a key with (2, 1).
  uint64_t z = key + 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(value);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Equal records (as find_stored_element compares them) have equal keys.
uint64_t record_key(uint8_t type, const EL_REC* r) {
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<const PAD_REC*>(r);
      return mix_key(mix_key(0, p->x), p->y);
    }
    case EL_TRACE: {
      auto* t = static_cast<const TRACE_REC*>(r);
      return mix_key(mix_key(mix_key(mix_key(0, t->x1), t->y1), t->x2), t->y2);
    }
    case EL_ARC: {
      const ARC_WORDS& a = static_cast<const ARC_REC*>(r)->arc;
      uint64_t key = mix_key(mix_key(0, a.cx), a.cy);
      return mix_key(mix_key(mix_key(mix_key(key, a.x1), a.y1), a.x2), a.y2);
    }
    default: {
      // Polygons and paths are keyed by their box. Different shapes may share one, so a key only
      // narrows the search and records_equal decides.
      const lRECT box = record_box(type, r);
      return mix_key(mix_key(mix_key(mix_key(0, box.xmin), box.ymin), box.xmax), box.ymax);
    }
  }
}

// Must compare the same fields as record_matches, and no field may count here that record_key
// ignores less strictly: records equal here need equal keys, or the value table would miss them.
bool records_equal(uint8_t type, const EL_REC* a, const EL_REC* b) {
  switch (type) {
    case EL_PAD: {
      auto *p = static_cast<const PAD_REC*>(a), *q = static_cast<const PAD_REC*>(b);
      return p->x == q->x && p->y == q->y;
    }
    case EL_TRACE: {
      auto *t = static_cast<const TRACE_REC*>(a), *u = static_cast<const TRACE_REC*>(b);
      return t->x1 == u->x1 && t->y1 == u->y1 && t->x2 == u->x2 && t->y2 == u->y2;
    }
    case EL_ARC: {
      const ARC_WORDS &x = static_cast<const ARC_REC*>(a)->arc, &y = static_cast<const ARC_REC*>(b)->arc;
      return x.cx == y.cx && x.cy == y.cy && x.x1 == y.x1 && x.y1 == y.y1 && x.x2 == y.x2 && x.y2 == y.y2;
    }
    case EL_POLYGON:
      return poly_chains_equal(static_cast<const POLY_REC*>(a)->group.polygons,
                               static_cast<const POLY_REC*>(b)->group.polygons);
    case EL_PATH: return static_cast<const pkPOLY_D*>(a)->equals(*static_cast<const pkPOLY_D*>(b));
    default: return false;
  }
}

}  // namespace

// Takes up to one stored record out of databases 0 and 1 for each copy, first by address and then
// by value, and returns how many it found; that can be fewer than the copies. Each record reaches
// `taken` already unlinked, and from then on that callback is answerable for it, its counters and
// the bucket's box. `copies` itself is not changed.
uint32_t unlink_equal_records(int layer, int32_t ordinal, const EL_BUCKET& copies, const std::vector<uintptr_t>* made,
                              const std::function<void(EL_BUCKET*, EL_REC*)>& taken) {
  constexpr uint32_t NO_ENTRY = UINT32_MAX;
  const uint8_t type = copies.type;
  if (type > EL_PATH) return 0;
  size_t copy_count = 0;
  for (const EL_REC* r = copies.first; r; r = r->next) ++copy_count;
  // Addresses pair with copies by position, so a list of another length is of no use and the
  // search goes by value alone.
  if (made && made->size() != copy_count) made = nullptr;
  // The buckets of find_stored_element: the copies' type (and aperture, but for polygons) in level
  // order, database 0 first.
  const bool by_aperture = type <= EL_ARC || type == EL_PATH;
  size_t to_take = 0;
  uint32_t n = 0;
  // Both passes share this walk and differ only in `take`, which decides whether a stored record
  // is wanted. It ends as soon as to_take reaches zero.
  const auto walk = [&](auto&& take) {
    for (int db = 0; db < 2 && to_take; ++db) {
      SUBLAYER* s = find_sublayer_by_id({db, layer, ordinal});
      if (!s) continue;
      for (EL_BUCKET* b = s->first; b && to_take; b = b->next) {
        if (b->type != type || (by_aperture && b->aperture != copies.aperture)) continue;
        for (EL_REC** link = &b->first; *link && to_take;) {
          EL_REC* r = *link;
          if (!take(r)) {
            link = &r->next;
            continue;
          }
          *link = r->next;
          r->next = nullptr;
          --to_take;
          ++n;
          // The callback must leave the bucket in the level: `link` may point into it, and its
          // successor is read after the loop.
          taken(b, r);
        }
      }
    }
  };

  // First the very records the copies were made from, where they still are and still equal: an
  // element equal to one the step added (its twin where a move put it) is no part of the step.
  // Each copy by the address it was made from, in an open-addressing table; a copy whose record was
  // taken leaves its slot with no copy.
  std::vector<const EL_REC*> left;  // the copies whose record is still to take
  if (made) {
    struct SLOT {
      uintptr_t address = 0;  // 0: a free slot (no record lives there)
      const EL_REC* copy = nullptr;
    };
    // A power of two lets the mask stand in for a modulo, and a table at most half full is sure to
    // have the free slot that ends a probe. For 10 copies, 16 is less than 20, so it gets 32 slots
    // and a mask of 31.
    size_t slot_count = 16;
    while (slot_count < 2 * copy_count) slot_count *= 2;
    std::vector<SLOT> slots(slot_count);
    const auto slot_of = [&](uintptr_t address) -> SLOT& {
      size_t at = static_cast<size_t>(mix_key(0, static_cast<int64_t>(address))) & (slot_count - 1);
      while (slots[at].address != 0 && slots[at].address != address) at = (at + 1) & (slot_count - 1);
      return slots[at];
    };
    size_t i = 0;
    for (const EL_REC* r = copies.first; r; r = r->next, ++i) {
      SLOT& slot = slot_of((*made)[i]);
      // Two copies of one address: the later one is looked for by its value.
      if (slot.address != 0 || (*made)[i] == 0) left.push_back(r);
      else slot = {(*made)[i], r};
    }
    // Only copies that got a slot are looked for in this pass; those already in `left` wait for
    // the second.
    to_take = copy_count - left.size();
    walk([&](EL_REC* r) {
      SLOT& slot = slot_of(reinterpret_cast<uintptr_t>(r));
      // An equal address alone is not enough: the record there may have been changed, or the
      // memory may hold another one by now. The saved addresses are compared as numbers and not
      // followed.
      if (!slot.copy || !records_equal(type, slot.copy, r)) return false;
      // The address stays in the slot. Freeing the slot would cut the probe path to entries that
      // were placed beyond it.
      slot.copy = nullptr;
      return true;
    });
    // Copies not met at their old address go on to the search by value.
    if (to_take)
      for (const SLOT& slot : slots)
        if (slot.copy) left.push_back(slot.copy);
    if (left.empty()) return n;
  } else {
    left.reserve(copy_count);
    for (const EL_REC* r = copies.first; r; r = r->next) left.push_back(r);
  }

  // Copies whose record is gone from where it was made (changed again by a step the history no
  // longer holds, or made by copying) take the first stored records equal to them. Equal copies share
  // one entry with the number of stored records still to take; entries of one key are chained from a
  // slot of an open-addressing table (one array: no allocation per copy).
  struct WANTED {
    const EL_REC* copy;
    uint32_t left;
    uint32_t next_of_key;
  };
  // `key` has a meaning only while `first` is not NO_ENTRY. The links are indexes into `entries`,
  // so they do not depend on where that array lies in memory.
  struct SLOT {
    uint64_t key;
    uint32_t first = NO_ENTRY;
  };
  std::vector<WANTED> entries;
  uint32_t remaining = static_cast<uint32_t>(left.size());
  size_t slot_count = 16;
  while (slot_count < 2 * static_cast<size_t>(remaining)) slot_count *= 2;
  std::vector<SLOT> slots(slot_count);
  const auto slot_of = [&](uint64_t key) -> SLOT& {
    size_t at = key & (slot_count - 1);
    while (slots[at].first != NO_ENTRY && slots[at].key != key) at = (at + 1) & (slot_count - 1);
    return slots[at];
  };
  const auto equal_entry = [&](const SLOT& slot, const EL_REC* r) -> WANTED* {
    for (uint32_t at = slot.first; at != NO_ENTRY; at = entries[at].next_of_key)
      if (records_equal(type, entries[at].copy, r)) return &entries[at];
    return nullptr;
  };
  entries.reserve(remaining);
  for (const EL_REC* r : left) {
    SLOT& slot = slot_of(record_key(type, r));
    // Three equal pads among the copies make one entry with `left` at 3, so exactly three stored
    // pads of that position can be taken.
    if (WANTED* w = equal_entry(slot, r)) {
      ++w->left;
      continue;
    }
    slot.key = record_key(type, r);
    // A new entry goes to the front of its key's chain: it remembers the old first index, and the
    // slot then points to it.
    entries.push_back({r, 1, slot.first});
    slot.first = static_cast<uint32_t>(entries.size() - 1);
  }
  to_take = remaining;
  walk([&](EL_REC* r) {
    WANTED* w = equal_entry(slot_of(record_key(type, r)), r);
    // A used-up entry stays in the chain, so further stored records equal to it are recognised and
    // left where they are.
    if (!w || w->left == 0) return false;
    --w->left;
    return true;
  });
  return n;
}

// ---------------------------------------------------------------------------------------------
// Geometry

void for_each_record_by_type(EL_BUCKET* bucket, const RECORD_FN fns[5], void* arg) {
  if (bucket->type > EL_PATH || !fns[bucket->type]) return;
  for (EL_REC* r = bucket->first; r;) {
    // Read before the call, so the function may unlink or free the record it is given.
    EL_REC* next = r->next;
    fns[bucket->type](r, bucket, arg);
    r = next;
  }
}

// Leaves `out` unordered when there is nothing to measure. A plain bucket's stored box covers its
// geometry without the aperture; groups and step-and-repeat blocks are measured through their
// nested lists.
void bucket_bbox(const EL_BUCKET* b, lRECT& out, bool with_aperture, bool visible_only) {
  out = lRECT::empty();
  if (b->type == EL_GROUP) {
    if (b->block) bucket_list_bbox(b->block, out, with_aperture, visible_only);
    return;
  }
  if (b->type == EL_SR_BLOCK) {
    const SR_BLOCK* blk = b->sr_block();
    if (!blk) return;
    bucket_list_bbox(blk, out, with_aperture, visible_only);
    // The block holds one copy of the repeated contents, so its box is spread over the repeats; an
    // empty box is left alone.
    if (out.is_ordered()) spread_box(blk->params, out);
    return;
  }
  // Tested only after the two nested kinds, whose inner buckets are each tested on their own.
  if (visible_only && !b->is_visible()) return;
  out = b->box;
  if (!with_aperture) return;
  if (b->type <= EL_ARC) {
    EXTENT e = aperture_at(b->aperture).shape.extent(true);
    // Half the extent is rounded up so that the box cannot be too small: a width of 5 gives 3 on
    // either side, a width of 4 gives 2.
    inflate_box(out, (e.w + 1) >> 1, (e.h + 1) >> 1);
  } else if (b->type == EL_PATH) {
    // For a path the aperture field is an index into the tool table. An index above 255 counts as
    // size 0 and adds no margin.
    uint32_t size = b->aperture <= 255 ? nc_tool_table.size[b->aperture] : 0;
    int32_t half = static_cast<int32_t>((size + 1) >> 1);
    inflate_box(out, half, half);
  }
}

void bucket_list_bbox(const BUCKET_HEAD* head, lRECT& out, bool with_aperture, bool visible_only) {
  out = lRECT::empty();
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    lRECT r = lRECT::empty();
    bucket_bbox(b, r, with_aperture, visible_only);
    out.add(r);
  }
}

void LAYER_DATA::bbox(lRECT& out, bool with_aperture, bool visible_only, bool include_clear) const {
  out = lRECT::empty();
  if (visible_only && (!has_sublayers() || !is_visible())) return;
  for (const SUBLAYER* s = first; s; s = s->next) {
    // Even ordinals are clear levels, which remove material; they count only on request.
    if (!include_clear && (s->ordinal & 1) == 0) continue;
    lRECT r = lRECT::empty();
    bucket_list_bbox(s, r, with_aperture, visible_only);
    out.add(r);
  }
}

void ELEMENT_DB::bbox(lRECT& out, bool with_aperture, bool visible_only, bool include_clear,
                      const LAYER_SET* set) const {
  out = lRECT::empty();
  if (visible_only && !is_shown()) return;
  for (int l = 1; l <= highest; ++l) {
    if (set && !set->contains(l)) continue;
    lRECT r = lRECT::empty();
    layers[l].bbox(r, with_aperture, visible_only, include_clear);
    out.add(r);
  }
}

// Covers the unselected and selected databases but not the staging ones. A layer number outside 1
// to MAX_LAYER means all layers.
void all_elements_bbox(lRECT& out, bool with_aperture, bool visible_only, bool include_clear, int layer) {
  out = lRECT::empty();
  for (int k = 0; k < 2; ++k) {
    lRECT r = lRECT::empty();
    if (layer >= 1 && layer <= MAX_LAYER)
      element_dbs[k].layers[layer].bbox(r, with_aperture, visible_only, include_clear);
    else element_dbs[k].bbox(r, with_aperture, visible_only, include_clear, nullptr);
    out.add(r);
  }
}

namespace {
// Measures visible elements of databases that are shown. positive_only leaves out scratch layers
// and also the clear levels of the remaining layers.
void extents_of(const LAYER_SET& set, lRECT& out, bool with_aperture, bool positive_only) {
  out = lRECT::empty();
  for (int k = 0; k < 2; ++k) {
    const ELEMENT_DB& db = element_dbs[k];
    if (!db.is_shown()) continue;
    for (int l = 1; l <= db.highest; ++l) {
      if (!set.contains(l)) continue;
      if (positive_only && (layer_attrs[l].cfg.state & LAYER_SCRATCH)) continue;
      lRECT r = lRECT::empty();
      db.layers[l].bbox(r, with_aperture, true, !positive_only);
      out.add(r);
    }
  }
}
}  // namespace

bool frame_to_extents(const LAYER_SET& set, int32_t margin_x, int32_t margin_y, bool with_aperture,
                      bool positive_only) {
  lRECT box = lRECT::empty();
  extents_of(set, box, with_aperture, positive_only);
  // With nothing visible there is no frame to set, and the present one stays.
  if (!box.is_ordered()) return false;
  inflate_box(box, margin_x, margin_y);
  model_hooks::set_job_frame(box);
  return true;
}

void visible_extents(lRECT& out) { extents_of(LAYER_SET(true), out, true, true); }

// Moves by move_delta, which the caller must have set. In a step-and-repeat block only the
// contents move, not the repeat parameters. A text block counts as one element on top of its
// contents, and its origin moves along so that text and contents stay together.
uint32_t move_bucket_list(BUCKET_HEAD* head) {
  uint32_t n = 0;
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      if (b->block) n += move_bucket_list(b->block);
    } else if (b->type == EL_GROUP) {
      if (TEXT_BLOCK* t = b->text_block()) {
        t->spec.origin_x += move_delta.x;
        t->spec.origin_y += move_delta.y;
        n += move_bucket_list(t) + 1;
      }
    } else {
      for (EL_REC* r = b->first; r; r = r->next, ++n) move_record(b->type, r);
      // A move keeps the box's size, so shifting it gives the same result as measuring the records
      // again.
      shift_box(b->box, move_delta.x, move_delta.y);
    }
  }
  return n;
}

namespace {
// A mirror may be set directly as the point transform or come from the rotation state. The class
// ROT_HALF_OR_MIRROR covers half turns too, so the function it holds must be looked at as well.
bool transform_is_mirror() {
  const ROTATION_STATE& r = rotation_state();
  return current_point_transform() == xform::mirror_x || current_point_transform() == xform::mirror_y ||
         (r.cls == ROT_HALF_OR_MIRROR && (r.forward == xform::mirror_x || r.forward == xform::mirror_y));
}
}  // namespace

// False means that a polygon became degenerate and has been freed: the caller must unlink it
// without reading it again, and take it off the counters.
bool transform_record(uint8_t type, EL_REC* rec) {
  bool mirrored = transform_is_mirror();
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(rec);
      lPOINT q{p->x, p->y};
      q.transform();
      p->x = q.x, p->y = q.y;
      return true;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(rec);
      lPOINT a{t->x1, t->y1}, b{t->x2, t->y2};
      a.transform();
      b.transform();
      t->x1 = a.x, t->y1 = a.y, t->x2 = b.x, t->y2 = b.y;
      return true;
    }
    case EL_ARC: {
      ARC_WORDS& w = static_cast<ARC_REC*>(rec)->arc;
      lSEG s = arc_segment(w);
      s.transform();
      // A full circle has no separate ends to swap and keeps its direction bits as the transform
      // left them.
      if (!s.is_full_circle()) {
        // A mirror turns the clockwise storage order around: the ends swap and so does the travel.
        s.normalize_arc(mirrored);
        // The flag is rebuilt from the old words, which `w` still holds: a forward arc becomes
        // reversed under a mirror, a reversed one becomes forward, and without a mirror both stay
        // as they were.
        s.quadrants = static_cast<uint8_t>((s.quadrants & ~QUAD_REVERSED) |
                                           (((w.quadrants & QUAD_REVERSED) != 0) != mirrored ? QUAD_REVERSED : 0));
      }
      set_arc_words(w, s);
      return true;
    }
    case EL_POLYGON: {
      auto* p = static_cast<POLY_REC*>(rec);
      p->group.apply_transform(!mirrored);
      if (!p->group.is_degenerate()) return true;
      free_record(type, rec);
      return false;
    }
    case EL_PATH: {
      auto* p = static_cast<pkPOLY_D*>(rec);
      if (p->line) p->line->apply_transform(!mirrored);
      return true;
    }
    default: return true;
  }
}

// Applies the current point transform at every depth. The repeat parameters of step-and-repeat
// blocks are not changed here, and a bucket that loses its last record stays in the list for the
// caller to tidy.
void transform_bucket_list(BUCKET_HEAD* head) {
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      if (b->block) transform_bucket_list(b->block);
    } else if (b->type == EL_GROUP) {
      if (TEXT_BLOCK* t = b->text_block()) {
        lPOINT o{t->spec.origin_x, t->spec.origin_y};
        o.transform();
        t->spec.origin_x = o.x, t->spec.origin_y = o.y;
        transform_bucket_list(t);
      }
    } else {
      for (EL_REC** link = &b->first; *link;) {
        EL_REC* r = *link;
        // Saved first because transform_record may free the record.
        EL_REC* next = r->next;
        if (transform_record(b->type, r)) {
          link = &r->next;
        } else {
          // The record is gone: unlinked, and off the counters it was on.
          *link = next;
          set_usage(b);
          count_usage(-1);
        }
      }
      // Unlike a move, a rotation can change the box's shape, so it is measured anew; this also
      // covers records that were dropped.
      b->recompute_bbox();
    }
  }
}

void LAYER_DATA::transform_all() {
  note_job_change();
  for (SUBLAYER* s = first; s; s = s->next) transform_bucket_list(s);
}

uint32_t LAYER_DATA::move_all() {
  note_job_change();
  uint32_t n = 0;
  for (SUBLAYER* s = first; s; s = s->next) n += move_bucket_list(s);
  return n;
}

// A layer number out of range moves nothing and gives 0. The result counts selected and unselected
// elements together.
uint32_t move_layer(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return 0;
  return element_dbs[1].layers[layer].move_all() + element_dbs[0].layers[layer].move_all();
}

// ---------------------------------------------------------------------------------------------
// Whole-database walks

bool walk_bucket_records(BUCKET_HEAD* head, RECORD_VISITOR visitor, void* arg) {
  // The walk uses current_element as its cursor, and the visitor reads its record from there. The
  // next record is read after the visit, so a visitor that frees the record must first set the
  // cursor itself; setting its record to null ends the bucket. When the visitor returns false, the
  // cursor stays on the record where it stopped.
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->block) {
      if (!walk_bucket_records(b->block, visitor, arg)) return false;
      continue;
    }
    current_element = {b, b->first};
    while (current_element.record) {
      if (!visitor(arg)) return false;
      if (current_element.record) current_element.record = static_cast<EL_REC*>(current_element.record)->next;
    }
  }
  return true;
}

// Goes through all wanted layers of the unselected database before the selected one, and not layer
// by layer across both. A false from the visitor ends the whole walk.
bool walk_layer_set_records(const LAYER_SET& set, RECORD_VISITOR visitor, void* arg) {
  for (int k = 0; k < 2; ++k) {
    int l = set.first;
    while (set.next(l)) {
      if (l < 1) continue;
      for (SUBLAYER* s = element_dbs[k].layers[l].first; s; s = s->next)
        if (!walk_bucket_records(s, visitor, arg)) return false;
    }
  }
  return true;
}

bool for_each_element(RECORD_VISITOR visitor, void* arg) {
  // The layers are collected before the walk starts, with no test of visibility, so hidden layers
  // are visited too.
  LAYER_SET set(false);
  for (int l = 1; l <= MAX_LAYER; ++l)
    if (layer_has_elements(l)) set.set(l, true);
  return walk_layer_set_records(set, visitor, arg);
}

void clear_net_numbers(const LAYER_SET& set) {
  walk_layer_set_records(
      set,
      [](void*) {
        // Null for an element without a net field; such elements are passed over.
        if (int32_t* net =
                element_net_field(current_element.bucket->type, static_cast<EL_REC*>(current_element.record)))
          *net = NO_NET;
        return true;
      },
      nullptr);
}

// ---------------------------------------------------------------------------------------------
// Properties set by the imports

namespace {

CUST_PROP* find_property(CUST_PROP* list, const NAME* name) {
  // Names are compared by address, so the caller must pass the table's own entry and not a second
  // NAME with the same text.
  for (CUST_PROP* p = list; p; p = p->next)
    if (p->name == name) return p;
  return nullptr;
}

// The node of that name takes the value, else a new node goes to the front.
void store_property(CUST_PROP*& list, const CUST_PROP& value) {
  if (CUST_PROP* p = find_property(list, value.name)) {
    // The node keeps its place in the list; only its value changes.
    p->value = value.value;
    return;
  }
  auto* node = new CUST_PROP(value.name, value.value);
  node->next = list;
  list = node;
}

std::string trim_blanks(const std::string& s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  // A string of blanks alone has no first character to keep. Otherwise the cut runs from the first
  // to the last non-blank, so blanks inside the text stay.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

void set_component_properties(const DBP& dbp, const std::string& name, const std::string& pin) {
  const NAME* name_value = name.empty() ? nullptr : name_table.add_entry(name, PROP_TEXT_VALUE);
  const NAME* pin_value = pin.empty() ? nullptr : name_table.add_entry(pin, PROP_TEXT_VALUE);
  // Without a component name nothing is stored, not even a given pin.
  if (!name_value) return;
  CUST_PROP** field = dbp_properties_field(dbp);
  if (!field) return;
  // Null when a name of another kind took the reserved name: then the property cannot be stored.
  if (const NAME* pin_id = name_table.component_pin_id(); pin_id && pin_value) {
    CUST_PROP p(pin_id, 0);
    p.set_value_name(pin_value);
    store_property(*field, p);
  }
  if (const NAME* name_id = name_table.component_name_id()) {
    CUST_PROP p(name_id, 0);
    p.set_value_name(name_value);
    store_property(*field, p);
  }
}

void set_text_property(const DBP& dbp, const NAME* name, const std::string& value) {
  CUST_PROP** field = dbp_properties_field(dbp);
  // An empty value leaves a property already stored under this name as it was; it does not delete
  // it.
  if (!field || !name || value.empty()) return;
  store_property(*field, CUST_PROP(name, value));
}

bool set_property_from_token(CUST_PROP*& list, const std::string& token, bool create) {
  // Splits at the first equals sign only: "A=b=c" gives key A and value "b=c". Without one, the
  // whole token is the key and the value is empty. Only the key is trimmed; blanks in the value
  // are kept.
  const size_t eq = token.find('=');
  const std::string key = trim_blanks(token.substr(0, eq));
  const std::string value = eq == std::string::npos ? std::string() : token.substr(eq + 1);
  if (key.empty()) return false;
  const NAME* known = name_table.find(key);
  // Without `create` the key must already be known, and a name that exists merely as the text
  // value of some property does not qualify.
  if (!create && (!known || known->kind == PROP_TEXT_VALUE)) return false;
  // Set on a scratch node first: a value that does not fit leaves the stored node as it was.
  CUST_PROP p;
  if (!p.set_from_text(key, value)) return false;
  store_property(list, p);
  return true;
}
