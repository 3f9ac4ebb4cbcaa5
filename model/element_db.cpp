/*
 * Stores the job's elements in four databases, each a chain from layer to sublayer to bucket to
 * record, and does the adding, copying, counting, measuring and freeing at each step of it.
 * Insertion runs through shared cursor state: find_or_create_bucket picks the place, sets
 * current_element.bucket and aims the usage counters, and the add functions then push a record at
 * the front of that bucket, widen its box and count it. So the bucket has to be chosen before a
 * record is added, and a change of bucket redirects both records and counts. Freed blocks and
 * unlinked sublayers raise structure_generation, which tells target_sublayer that its remembered
 * block heads are stale. Records and buckets belong to the chain they hang in, while handles
 * passed in may give up their polygon or path.
 */
#include "model/element_db.h"

#include <exception>
#include <new>

#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/job_changes.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/record_pool.h"
#include "model/routing_path.h"
#include "model/step_repeat.h"
#include "model/text_block.h"
#include "model/walks.h"
#include "utility/exceptions.h"
#include "utility/hooks.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/text_units.h"

// Databases 0 and 1 share one numbering of levels, since top_ordinal looks at both; 2 and 3 are
// resolved by their own levels alone.
ELEMENT_DB element_dbs[4];
uint64_t job_change_count = 0;

DBP current_element;
int8_t cursor_database = 0;
int8_t target_database = 2;
lPOINT move_delta;
REPEAT_OFFSET repeat_offset;
SR_STACK insert_sr_stack;
// While set, this head receives new buckets whatever database, layer or level is asked for. It
// takes precedence over override_layer, which still tells odd levels from even ones.
BUCKET_HEAD* override_sublayer = nullptr;
LAYER_DATA* override_layer = nullptr;
// Holds the counters that count_usage writes to. set_usage aims them at a bucket, so they have to
// be set again whenever insertion moves to another bucket.
COUNT_CONTEXT usage;
EL_COUNTS layer_counts[256];
uint32_t polygon_count = 0;
uint32_t path_counts[256];
bool full_redraw = false;
// Raised when a sublayer is unlinked or block contents are freed. A remembered head is good only
// while the number stored beside it still equals this one.
uint64_t structure_generation = 0;
uint64_t bucket_free_count = 0;

namespace {

RECORD_POOL<PAD_REC> pad_pool;
RECORD_POOL<TRACE_REC> trace_pool;
RECORD_POOL<ARC_REC> arc_pool;
RECORD_POOL<POLY_REC> poly_pool;

// Where the counters of a bucket without a counter of its own go.
uint32_t discarded_count = 0;

// The list is a static inside the function so that it exists at the first call, even when another
// file registers its callback during static initialisation, where the order between files is not
// fixed.
std::vector<void (*)()>& clear_callbacks() {
  static std::vector<void (*)()> callbacks;
  return callbacks;
}

// Gives each layer its number and its way back to the database, which layer(), database_index()
// and the visibility tests climb. Entry 0 is left out because layer numbers start at 1.
bool init_databases() {
  for (uint32_t k = 0; k < 4; ++k) {
    element_dbs[k].kind = k;
    for (int l = 1; l <= MAX_LAYER; ++l) {
      element_dbs[k].layers[l].layer = l;
      element_dbs[k].layers[l].owner = &element_dbs[k];
    }
  }
  return true;
}
// The variable exists only to run the setup during static initialisation. It has to stay below
// element_dbs, because objects within one file are constructed in the order of their definition.
const bool databases_ready = init_databases();

// The add functions rely on this check: a record carries no type of its own, so one filed in a
// bucket of another type would later be cast to the wrong structure.
EL_BUCKET* cursor_bucket_of(uint8_t type) {
  note_job_change();
  EL_BUCKET* b = current_element.bucket;
  if (!b || b->type != type)
    throw_system_error("element added without a %s bucket", type == EL_PAD ? "pad" : "matching");
  return b;
}

bool cursor_state_is_default() {
  return current_element.bucket == nullptr && current_element.record == nullptr && cursor_database == 0 &&
         target_database == 2 && move_delta.x == 0 && move_delta.y == 0 && repeat_offset.id == 0 &&
         repeat_offset.x == 0 && repeat_offset.y == 0 && insert_sr_stack.empty() && override_sublayer == nullptr &&
         override_layer == nullptr;
}

void reset_cursor_state() {
  current_element = {};
  cursor_database = 0;
  target_database = 2;
  move_delta = {};
  repeat_offset = {};
  insert_sr_stack.clear();
  override_sublayer = nullptr;
  override_layer = nullptr;
  usage = {};
}

// The layer count tested here is the number of sublayers, so a level left behind without any
// elements also makes the databases differ from their starting state.
bool databases_are_default() {
  for (const auto& db : element_dbs)
    if (db.highest != 0) return false;
  for (int l = 1; l <= MAX_LAYER; ++l)
    for (const auto& db : element_dbs)
      if (db.layers[l].count != 0) return false;
  for (const auto& c : layer_counts)
    if (c.total() != 0) return false;
  for (uint32_t c : path_counts)
    if (c != 0) return false;
  return polygon_count == 0;
}

void reset_databases() {
  clear_all_databases();
  for (auto& c : layer_counts) c = {};
  for (auto& c : path_counts) c = 0;
  polygon_count = 0;
}

const bool cursor_registered = register_process_state("element cursor", cursor_state_is_default, reset_cursor_state);
const bool databases_registered = register_process_state("element databases", databases_are_default, reset_databases);
// Set by changes, read and cleared by the view: left behind by design.
const bool redraw_registered = register_reset_state("full redraw flag", [] { full_redraw = false; });

}  // namespace

PAD_REC* new_pad_rec() { return pad_pool.make(); }
TRACE_REC* new_trace_rec() { return trace_pool.make(); }
ARC_REC* new_arc_rec() { return arc_pool.make(); }
POLY_REC* new_poly_rec() { return poly_pool.make(); }

void trim_record_pools() {
  pad_pool.trim();
  trace_pool.trim();
  arc_pool.trim();
  poly_pool.trim();
}

// ---------------------------------------------------------------------------------------------
// Sublayers, layers, databases

int SUBLAYER::layer() const { return owner ? owner->layer : 0; }

int SUBLAYER::database_index() const { return owner && owner->owner ? static_cast<int>(owner->owner->kind) : -1; }

// Even levels are clear and odd ones dark, and a scratch layer swaps the two. Level 2 on an
// ordinary layer is clear; on a scratch layer level 1 is clear and level 2 is not.
bool SUBLAYER::is_clear() const {
  int l = layer();
  bool scratch = l > 0 && (layer_attrs[l].cfg.state & LAYER_SCRATCH);
  return ((ordinal & 1) == 0) != scratch;
}

// Block heads never go this way: the marker test lets only real sublayers through, and one without
// a layer has no list to be taken from.
void SUBLAYER::remove_if_empty() {
  if (first || marker != HEAD_SUBLAYER || !owner) return;
  remove_sublayer(this);
}

// Moves the buckets over whole, without merging those of equal type and aperture. Each is pushed
// at the front, so the moved ones end up in reverse order. An emptied source sublayer is removed,
// so the caller must not use the pointer afterwards.
void SUBLAYER::take_buckets(SUBLAYER* source, bool recount) {
  while (EL_BUCKET* b = source->first) {
    source->first = b->next;
    // The two usage calls bracket the move: the first runs while the bucket still belongs to
    // source, the second once it belongs here, so each sees the layer of its own side.
    if (recount) update_bucket_usage(b, true);
    b->owner = this;
    b->next = first;
    first = b;
    if (recount) update_bucket_usage(b, false);
  }
  ++structure_generation;
  if (source->marker == HEAD_SUBLAYER && source->owner) remove_sublayer(source);
}

// For a positive ordinal the result is the exact level or else the first higher one, which serves
// as the insertion place; null means that the new level goes at the end. With levels 1, 2 and 5,
// asking for 3 gives 5 and asking for 6 gives null. Callers who need the exact level must check
// with sublayer_matches.
SUBLAYER* LAYER_DATA::find_sublayer(int32_t ordinal) const {
  if (!first) return nullptr;
  if (ordinal == 0) return first;
  // A negative request means the top level of one parity, and only the very last level qualifies.
  // With levels 1 and 2, -2 gives level 2 but -1 gives null, because level 1 lies below another
  // level.
  if (ordinal < 0) {
    int want_odd = (-ordinal) & 1;
    return (last->ordinal & 1) == want_odd ? last : nullptr;
  }
  if (last->ordinal == ordinal) return last;
  if (last->ordinal < ordinal) return nullptr;
  // The levels run up in order: from the nearer end, so that filing near the top of a layer of many
  // levels (an element left on its level) does not walk them all.
  if (int64_t{ordinal} - first->ordinal > int64_t{last->ordinal} - ordinal) {
    // The last level is known to be higher than the ordinal here, so the walk starts from a valid
    // answer and moves down as long as the level before it still qualifies.
    SUBLAYER* s = last;
    while (s->prev && s->prev->ordinal >= ordinal) s = s->prev;
    return s;
  }
  for (SUBLAYER* s = first; s; s = s->next)
    if (s->ordinal >= ordinal) return s;
  return nullptr;
}

// Tells a real hit from the insertion place that find_sublayer may return. For a negative ordinal
// only the parity is compared, which suffices because find_sublayer offers nothing but the last
// level in that case.
bool sublayer_matches(const SUBLAYER* s, int32_t ordinal) {
  if (!s) return false;
  if (ordinal == 0) return true;
  if (ordinal > 0) return s->ordinal == ordinal;
  return (s->ordinal & 1) == ((-ordinal) & 1);
}

// Links s in front of before, or at the end when before is null. The ordinal is not checked, so
// the caller has to pick a place that keeps the levels ascending, as find_sublayer depends on that
// order.
void LAYER_DATA::link_sublayer(SUBLAYER* s, SUBLAYER* before) {
  s->owner = this;
  s->marker = HEAD_SUBLAYER;
  if (before) {
    s->next = before;
    s->prev = before->prev;
    if (before->prev) before->prev->next = s;
    else first = s;
    before->prev = s;
  } else {
    s->next = nullptr;
    s->prev = last;
    if (last) last->next = s;
    else first = s;
    last = s;
  }
  ++count;
}

// Takes the level out of the list without freeing it. The generation is raised because a level of
// insert_sr_stack may still remember a block head inside this sublayer.
void LAYER_DATA::unlink_sublayer(SUBLAYER* s) {
  if (s->prev) s->prev->next = s->next;
  else first = s->next;
  if (s->next) s->next->prev = s->prev;
  else last = s->prev;
  s->next = s->prev = nullptr;
  --count;
  ++structure_generation;
}

// Returns the level asked for and creates it when it is missing, so the result is never null. Zero
// takes the first level, or makes level 1 on an empty layer.
SUBLAYER* LAYER_DATA::sublayer_for_ordinal(int32_t ordinal) {
  SUBLAYER* s = find_sublayer(ordinal);
  if (sublayer_matches(s, ordinal)) return s;
  int32_t ord;
  if (ordinal > 0) ord = ordinal;
  else if (ordinal == 0) ord = 1;
  else if (last) {
    // The last level has the wrong parity here, otherwise it would have been found above. With a
    // top level of 4, a request for -1 therefore makes level 5.
    ord = last->ordinal;
    if ((ord & 1) != ((-ordinal) & 1)) ++ord;
  } else {
    ord = -ordinal;
  }
  // A negative or zero request always lands at the end (ordinals above every existing one, or an
  // empty layer); a positive one before the first higher level.
  auto* n = new SUBLAYER;
  n->ordinal = ord;
  link_sublayer(n, ordinal > 0 ? s : nullptr);
  return n;
}

bool LAYER_DATA::layer_negative() const { return layer > 0 && (layer_attrs[layer].cfg.state & LAYER_NEGATIVE); }

bool LAYER_DATA::is_visible() const {
  return owner && owner->is_shown() && layer > 0 && (layer_attrs[layer].cfg.state & LAYER_VISIBLE);
}

bool ELEMENT_DB::is_shown() const { return is_database_visible(static_cast<int>(kind)); }

uint32_t delete_selected_on_visible_layers() {
  ELEMENT_DB& selected = element_dbs[SELECTED_DATABASE];
  uint32_t count = 0;
  // The highest layer is corrected once after the loop, so the loop bound does not depend on what
  // the deletions leave behind.
  for (int layer = selected.highest; layer >= 1; --layer) {
    LAYER_DATA& data = selected.layers[layer];
    if (data.has_sublayers() && (layer_attrs[layer].cfg.state & LAYER_VISIBLE)) count += data.delete_all(true);
  }
  selected.update_highest();
  return count;
}

// Counts sublayers, not elements: the highest layer is the topmost one with at least one level. An
// empty database gives 0, which the loops over layers take as nothing to visit.
void ELEMENT_DB::update_highest() {
  highest = 0;
  for (int l = MAX_LAYER; l >= 1; --l) {
    if (layers[l].count != 0) {
      highest = l;
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Sublayer ids

SUBLAYER_ID SUBLAYER_ID::from_sublayer(const SUBLAYER* s) {
  if (!s) return {};
  return {s->database_index(), s->layer(), s->ordinal};
}

SUBLAYER_ID SUBLAYER_ID::from_bucket(const EL_BUCKET* b) { return from_sublayer(b ? b->top_sublayer() : nullptr); }

int SUBLAYER_ID::board_layer() const { return layer >= 1 && layer <= MAX_LAYER ? layer_attrs[layer].cfg.bnum : 0; }

bool SUBLAYER_ID::layer_negative() const {
  return layer >= 1 && layer <= MAX_LAYER && (layer_attrs[layer].cfg.state & LAYER_NEGATIVE);
}

// Unlike SUBLAYER::is_clear, ordinal 0 does not count as even here: in an id it stands for no
// particular level, so it is dark on an ordinary layer.
bool SUBLAYER_ID::is_clear() const {
  bool scratch = layer >= 1 && layer <= MAX_LAYER && (layer_attrs[layer].cfg.state & LAYER_SCRATCH);
  bool even = ordinal != 0 && (ordinal & 1) == 0;
  return even != scratch;
}

SUBLAYER* SUBLAYER_ID::sublayer() const { return find_sublayer_by_id(*this); }

// Steps to the next existing level: first up within the layer, then through the higher layers of
// the database, then on to the other of databases 0 and 1, wrapping round endlessly. The id stays
// as it is when both databases are empty.
void SUBLAYER_ID::advance() {
  if (element_dbs[0].highest == 0 && element_dbs[1].highest == 0) return;
  if (database != 0 && database != 1) database = 0;
  if (SUBLAYER* s = sublayer(); s && s->next) {
    ordinal = s->next->ordinal;
    return;
  }
  if (layer < 0 || layer > MAX_LAYER) layer = 0;
  // The bound lets the search pass through both databases once, including the rest of the one it
  // started in. If database 0 ends at layer 2 and database 1 is empty, leaving layer 2 tries layer
  // 1 of database 1, finds nothing and returns to layer 1 of database 0.
  for (int step = 0; step < 2 * (MAX_LAYER + 1); ++step) {
    if (layer >= element_dbs[database].highest) {
      database = database == 0 ? 1 : 0;
      layer = 1;
    } else {
      ++layer;
    }
    const LAYER_DATA& l = element_dbs[database].layers[layer];
    if (l.first) {
      ordinal = l.first->ordinal;
      return;
    }
  }
}

// Resolves an id without creating anything. The match test turns the insertion place that
// find_sublayer gives for a missing level into null.
SUBLAYER* find_sublayer_by_id(const SUBLAYER_ID& id) {
  if (id.database < 0 || id.database > 3 || id.layer < 1 || id.layer > MAX_LAYER) return nullptr;
  SUBLAYER* s = element_dbs[id.database].layers[id.layer].find_sublayer(id.ordinal);
  return sublayer_matches(s, id.ordinal) ? s : nullptr;
}

int32_t top_ordinal(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return 0;
  const SUBLAYER* a = element_dbs[0].layers[layer].last;
  const SUBLAYER* b = element_dbs[1].layers[layer].last;
  int32_t t = a ? a->ordinal : 0;
  if (b && b->ordinal > t) t = b->ordinal;
  return t;
}

// Turns a relative request into a fixed level above the contents of both databases 0 and 1. With a
// top level of 4, -2 gives 4 and -1 gives 5; on an empty layer they give 2 and 1. Nothing is
// created here.
int32_t resolve_ordinal(int layer, int32_t ordinal) {
  if (ordinal > 0) return ordinal;
  if (ordinal == 0) return 1;
  int32_t t = top_ordinal(layer);
  int want_odd = (-ordinal) & 1;
  if (t == 0) return want_odd ? 1 : 2;
  if ((t & 1) == want_odd) return t;
  return t + 1;
}

// ---------------------------------------------------------------------------------------------
// Buckets

EL_BUCKET::EL_BUCKET(uint8_t t, uint32_t ap) : aperture(ap), type(t) {
  if (t == EL_POLYGON || t == EL_SR_BLOCK || t == EL_NONE) aperture = NO_APERTURE;
}

EL_BUCKET::~EL_BUCKET() {
  ++bucket_free_count;
  // The current element is read long after the walk that set it (a dialog's "current" path): it
  // must not point into a bucket that is gone.
  if (current_element.bucket == this) current_element = {};
}

TEXT_BLOCK* EL_BUCKET::text_block() const { return type == EL_GROUP ? static_cast<TEXT_BLOCK*>(block) : nullptr; }

// Blocks nest, so the climb goes from the head to the bucket that holds the block and on to that
// bucket's head, until a sublayer is reached. A detached bucket gives null, which layer() and the
// other queries turn into 0, -1 or false.
SUBLAYER* EL_BUCKET::top_sublayer() const {
  const BUCKET_HEAD* h = owner;
  while (h && h->marker != HEAD_SUBLAYER) {
    const EL_BUCKET* b = static_cast<const BLOCK_HEAD*>(h)->owner;
    h = b ? b->owner : nullptr;
  }
  return const_cast<SUBLAYER*>(static_cast<const SUBLAYER*>(h));
}

int EL_BUCKET::layer() const {
  const SUBLAYER* s = top_sublayer();
  return s ? s->layer() : 0;
}

int EL_BUCKET::database_index() const {
  const SUBLAYER* s = top_sublayer();
  return s ? s->database_index() : -1;
}

BLOCK_HEAD* EL_BUCKET::enclosing_block() const {
  return owner && owner->marker != HEAD_SUBLAYER ? static_cast<BLOCK_HEAD*>(owner) : nullptr;
}

// Returns the bucket of the block nearest the sublayer, or null for a bucket that lies directly in
// a sublayer. enclosing_block gives the nearest block instead.
EL_BUCKET* EL_BUCKET::outermost_block() const {
  EL_BUCKET* result = nullptr;
  const EL_BUCKET* b = this;
  while (b && b->owner && b->owner->marker != HEAD_SUBLAYER) {
    result = static_cast<BLOCK_HEAD*>(b->owner)->owner;
    b = result;
  }
  return result;
}

int32_t EL_BUCKET::sublayer_ordinal() const {
  const SUBLAYER* s = top_sublayer();
  return s ? s->ordinal : 0;
}

// A bucket without a sublayer has ordinal 0 and so counts as even here, whereas is_clear is false
// for it.
bool EL_BUCKET::in_even_sublayer() const { return (sublayer_ordinal() & 1) == 0; }

bool EL_BUCKET::is_clear() const {
  const SUBLAYER* s = top_sublayer();
  return s && s->is_clear();
}

bool EL_BUCKET::layer_negative() const {
  int l = layer();
  return l > 0 && (layer_attrs[l].cfg.state & LAYER_NEGATIVE);
}

int EL_BUCKET::board_layer() const {
  int l = layer();
  return l > 0 ? layer_attrs[l].cfg.bnum : 0;
}

bool element_type_shown(uint8_t type) {
  uint8_t v = view_visibility_flags;
  switch (type) {
    case EL_PAD: return v & 0x01;
    case EL_TRACE:
    case EL_ARC: return v & 0x02;
    case EL_POLYGON: return v & 0x10;
    case EL_PATH:
    // The mask 0x13 joins the bits for pads (0x01), traces and arcs (0x02) and polygons (0x10), so
    // paths and groups show as long as one of those is on.
    case EL_GROUP: return v & 0x13;
    default: return false;
  }
}

// The database and layer are tested first, then the kind. A group is visible as soon as one member
// is, so the call recurses into its buckets, while a step-and-repeat block depends on its layer
// alone.
bool EL_BUCKET::is_visible() const {
  const SUBLAYER* s = top_sublayer();
  if (!s || !s->owner || !s->owner->is_visible()) return false;
  switch (type) {
    case EL_POLYGON:
    case EL_PATH: return element_type_shown(type);
    case EL_SR_BLOCK: return true;
    case EL_GROUP:
      for (const EL_BUCKET* m = first_in_block(); m; m = m->next)
        if (m->is_visible()) return true;
      return false;
    case EL_PAD:
    case EL_TRACE:
    case EL_ARC:
      if (aperture_at(aperture).shape.type == SHAPE_BLANKED) return false;
      return element_type_shown(type);
    default: return false;
  }
}

bool EL_BUCKET::passes_filter() const {
  if (type == EL_SR_BLOCK) return false;
  return model_hooks::bucket_passes_filter(type, aperture) && is_visible();
}

bool EL_BUCKET::is_block_with_id(int32_t id) const {
  const SR_BLOCK* b = sr_block();
  return b && (id == 0 || b->params.id == id);
}

namespace {
// Makes a record that shares nothing with the source. The caller has to set next, since a copied
// structure may still hold the source's link.
EL_REC* copy_record(uint8_t type, const EL_REC* r) {
  switch (type) {
    case EL_PAD: {
      auto* s = static_cast<const PAD_REC*>(r);
      PAD_REC* c = pad_pool.make(*s);
      // The structure copy brought over the source's property pointer. It is replaced by a list of
      // its own, otherwise free_record would free one list twice.
      c->props = copy_property_list(s->props);
      return c;
    }
    case EL_TRACE: {
      auto* s = static_cast<const TRACE_REC*>(r);
      TRACE_REC* c = trace_pool.make(*s);
      c->props = copy_property_list(s->props);
      return c;
    }
    case EL_ARC: {
      auto* s = static_cast<const ARC_REC*>(r);
      ARC_REC* c = arc_pool.make(*s);
      c->props = copy_property_list(s->props);
      return c;
    }
    case EL_POLYGON: {
      auto* s = static_cast<const POLY_REC*>(r);
      POLY_REC* c = poly_pool.make();
      try {
        c->group.polygons = copy_poly_chain(s->group.polygons);
        c->group.net = s->group.net;
        c->props = copy_property_list(s->props);
      } catch (...) {
        poly_pool.destroy(c);  // frees the outlines copied so far
        throw;
      }
      return c;
    }
    case EL_PATH: return new pkPOLY_D(*static_cast<const pkPOLY_D*>(r));
    default: return nullptr;
  }
}
}  // namespace

// Only links the copy in: the box and the usage counters are left to the caller. Kinds that have
// no copy, such as blocks, add nothing.
void EL_BUCKET::add_copy(const EL_REC* rec) {
  EL_REC* c = copy_record(type, rec);
  if (!c) return;
  c->next = first;
  first = c;
}

// Puts the other bucket's whole chain in front of this one without copying. Both must be of the
// same type, as the records carry none. The other bucket stays, now empty, for the caller to
// remove, and the usage counters are not touched.
void EL_BUCKET::absorb(EL_BUCKET& other) {
  if (!other.first) return;
  EL_REC* tail = other.first;
  while (tail->next) tail = tail->next;
  // A bucket whose records all went keeps the box they had: the records it takes now are all it holds.
  if (!first) box = other.box;
  else box.add(other.box);
  tail->next = first;
  first = other.first;
  other.first = nullptr;
}

uint32_t EL_BUCKET::size() const {
  uint32_t n = BUCKET_BYTES;
  for (const EL_REC* r = first; r; r = r->next) n += record_size(type, r);
  if (block) {
    n += type == EL_GROUP ? text_block_bytes(static_cast<const TEXT_BLOCK*>(block)) : 32;
    for (const EL_BUCKET* b = block->first; b; b = b->next) n += b->size();
  }
  return n;
}

// Covers the bucket's own records only. Buckets inside a block are not visited, so a bucket that
// holds just a block gets an empty box.
void EL_BUCKET::recompute_bbox() {
  box = lRECT::empty();
  for (const EL_REC* r = first; r; r = r->next) box.add(record_box(type, r));
}

// Buckets inside may hold blocks themselves; free_contents leads back here for those, so the whole
// nest goes. The next link is read before the delete, as the bucket takes it along.
void free_sr_block(SR_BLOCK* block) {
  if (!block) return;
  EL_BUCKET* b = block->first;
  block->first = nullptr;
  while (b) {
    EL_BUCKET* next = b->next;
    b->free_contents();
    delete b;
    b = next;
  }
  delete block;
  ++structure_generation;
}

// Frees what the bucket holds but leaves the bucket linked, with its box and the usage counters
// unchanged. Callers that keep the job's counts have to take them off first.
void EL_BUCKET::free_contents() {
  if (type == EL_SR_BLOCK) {
    free_sr_block(static_cast<SR_BLOCK*>(block));
  } else if (type == EL_GROUP) {
    free_text_block(static_cast<TEXT_BLOCK*>(block));
    ++structure_generation;
  } else {
    EL_REC* r = first;
    while (r) r = free_record(type, r);
  }
  first = nullptr;
  block = nullptr;
}

// Finds the counterpart of this bucket on the same layer and level of the target database. It also
// moves the cursor's bucket and the usage counters there, so a caller in the middle of a walk has
// to expect both to change.
EL_BUCKET* EL_BUCKET::target_like() const {
  return find_or_create_bucket({target_database, layer(), sublayer_ordinal()}, type, aperture);
}

// Descends through the first bucket of each nested block and counts the records of the one it ends
// at; the other buckets of the block do not add to the number.
uint32_t EL_BUCKET::record_count() const {
  const EL_BUCKET* b = this;
  while (b && b->block) b = b->block->first;
  if (!b) return 0;
  uint32_t n = 0;
  for (const EL_REC* r = b->first; r; r = r->next) ++n;
  return n;
}

// Groups are never shared, so each one gets a bucket of its own. Aperture decides for pads,
// traces, arcs and paths, while for polygons the type is enough.
EL_BUCKET* find_bucket(const BUCKET_HEAD* head, uint8_t type, uint32_t aperture) {
  if (!head || type == EL_GROUP) return nullptr;
  bool by_aperture = type <= EL_ARC || type == EL_PATH;
  for (EL_BUCKET* b = head->first; b; b = b->next)
    if (b->type == type && (!by_aperture || b->aperture == aperture)) return b;
  return nullptr;
}

EL_BUCKET* push_new_bucket(BUCKET_HEAD* head, uint8_t type, uint32_t aperture) {
  note_job_change();
  auto* b = new EL_BUCKET(type, aperture);
  b->owner = head;
  b->next = head->first;
  head->first = b;
  return b;
}

// Walks the list because buckets are linked one way. The owner field is left set, so the bucket
// still names its former head until it is deleted or linked elsewhere.
void unlink_bucket(EL_BUCKET* bucket) {
  note_job_change();
  if (!bucket || !bucket->owner) return;
  for (EL_BUCKET** link = &bucket->owner->first; *link; link = &(*link)->next) {
    if (*link == bucket) {
      *link = bucket->next;
      break;
    }
  }
  bucket->next = nullptr;
}

// Finds the head that new buckets go under, creating the sublayer and the step-and-repeat blocks
// on the way as needed. A bad database or layer number throws, but only when no override is set,
// since an override is returned before the check.
BUCKET_HEAD* target_sublayer(int database, int layer, int32_t ordinal) {
  if (override_sublayer) return override_sublayer;
  // Only the parity of the request survives: an even level such as 4 becomes -2, the top even
  // level, while 0 and odd ones become -1, the top odd level.
  if (override_layer) return override_layer->sublayer_for_ordinal(ordinal != 0 && (ordinal & 1) == 0 ? -2 : -1);
  if (database < 0 || database > 3 || !check_layer_number(layer)) throw QTR_EXCEPTION();
  // Resolved against both job databases, so that an element put on top in one of them also lies
  // above the contents of the other.
  if (database < 2) ordinal = resolve_ordinal(layer, ordinal);
  SUBLAYER* s = element_dbs[database].layers[layer].sublayer_for_ordinal(ordinal);
  if (insert_sr_stack.empty()) return s;
  SR_PTR& innermost = insert_sr_stack.levels.back();
  // The innermost head can be used again only for the same sublayer and as long as nothing was
  // freed or unlinked since; otherwise it may point into a block that is gone.
  if (innermost.head && innermost.head_sublayer == s && innermost.head_generation == structure_generation)
    return innermost.head;
  BUCKET_HEAD* head = s;
  // Goes from the outer block to the inner one, each search running inside the block found before.
  // A level with id 0 accepts the first block it meets, and a missing block is created in place.
  for (SR_PTR& level : insert_sr_stack.levels) {
    SR_BLOCK* found = nullptr;
    for (EL_BUCKET* b = head->first; b; b = b->next) {
      if (b->type == EL_SR_BLOCK && (level.id == 0 || (b->sr_block() && b->sr_block()->params.id == level.id))) {
        found = b->sr_block();
        break;
      }
    }
    head = found ? static_cast<BUCKET_HEAD*>(found) : new_sr_bucket(head, level);
    level.head = head;
    level.head_sublayer = s;
    level.head_generation = structure_generation;
  }
  return head;
}

// Aims the counters for the adds that follow. The running total is not reset, so it adds up over
// several buckets; a null bucket or a block leaves both counters unset, and only the total then
// grows.
void set_usage(EL_BUCKET* bucket) {
  usage.bucket = bucket;
  usage.aperture_counter = nullptr;
  usage.layer_counter = nullptr;
  // A record inside step-and-repeat blocks is stored once but counts once for each of its
  // instances.
  usage.repeat = insert_sr_stack.instance_count();
  if (!bucket) return;
  // Elements without an aperture record count nowhere: the guard record's counts stay zero.
  APERTURE* a = bucket->aperture < APERTURE_COUNT ? &apertures[bucket->aperture] : nullptr;
  switch (bucket->type) {
    case EL_PAD: usage.aperture_counter = a ? &a->pad_count : &discarded_count; break;
    case EL_TRACE: usage.aperture_counter = a ? &a->trace_count : &discarded_count; break;
    case EL_ARC: usage.aperture_counter = a ? &a->arc_count : &discarded_count; break;
    case EL_POLYGON: usage.aperture_counter = &polygon_count; break;
    case EL_PATH:
      usage.aperture_counter = bucket->aperture <= 255 ? &path_counts[bucket->aperture] : &discarded_count;
      break;
    default: return;
  }
  usage.layer_counter = &layer_counts[bucket->layer()].n[bucket->type];
}

// A negative n takes elements off: the product wraps as an unsigned number, and adding it
// subtracts. With n = -1 and a repeat of 3, a counter at 10 goes to 7. It has to run under the
// same repeat as the matching add, or the counts drift apart.
void count_usage(int64_t n) {
  note_job_change();
  uint32_t delta = static_cast<uint32_t>(n * static_cast<int64_t>(usage.repeat));
  if (usage.aperture_counter) *usage.aperture_counter += delta;
  if (usage.layer_counter) *usage.layer_counter += delta;
  usage.total += delta;
}

// Besides returning the bucket it makes it the cursor's and aims the usage counters at it, which
// the add functions rely on. The cursor's record stays as it was, so it may belong to another
// bucket until a record is added.
EL_BUCKET* find_or_create_bucket(const SUBLAYER_ID& id, uint8_t type, uint32_t aperture) {
  BUCKET_HEAD* head = target_sublayer(id.database, id.layer, id.ordinal);
  EL_BUCKET* b = find_bucket(head, type, aperture);
  if (!b) {
    b = push_new_bucket(head, type, aperture);
    ELEMENT_DB& db = element_dbs[id.database];
    if (id.layer > db.highest) db.highest = id.layer;
  }
  current_element.bucket = b;
  set_usage(b);
  return b;
}

// ---------------------------------------------------------------------------------------------
// Records

int32_t* element_net_field(uint8_t type, EL_REC* rec) {
  if (!rec) return nullptr;
  switch (type) {
    case EL_PAD: return &static_cast<PAD_REC*>(rec)->net;
    case EL_TRACE: return &static_cast<TRACE_REC*>(rec)->net;
    case EL_ARC: return &static_cast<ARC_REC*>(rec)->net;
    case EL_POLYGON: return &static_cast<POLY_REC*>(rec)->group.net;
    case EL_PATH: return &static_cast<pkPOLY_D*>(rec)->net;
    default: return nullptr;
  }
}

CUST_PROP** element_properties_field(uint8_t type, EL_REC* rec) {
  if (!rec) return nullptr;
  switch (type) {
    case EL_TRACE: return &static_cast<TRACE_REC*>(rec)->props;
    case EL_ARC: return &static_cast<ARC_REC*>(rec)->props;
    case EL_POLYGON: return &static_cast<POLY_REC*>(rec)->props;
    case EL_PATH: return &static_cast<pkPOLY_D*>(rec)->props;
    case EL_PAD: return &static_cast<PAD_REC*>(rec)->props;
    default: return nullptr;  // blocks and groups carry no record property list here
  }
}

// Takes the type from the current handle and the record from the cursor, so both have to describe
// the same element, or the record is read as the wrong kind.
int32_t* current_record_net() {
  return element_net_field(current_el_handle.type, static_cast<EL_REC*>(current_element.record));
}

// The end points are stored relative to the centre, and the low four quadrant bits say which
// extreme points the arc passes: right, lower, left, upper. Centre (100,100), radius 50, ends
// (30,40) and (-30,40) with bit 8 give x 70 to 130 and y 140 to 150; the ends alone would stop at
// y 140.
lRECT arc_words_box(const ARC_WORDS& a) {
  lRECT r = lRECT::empty();
  int64_t cx = a.cx, cy = a.cy, rad = a.radius;
  auto clamp = [](int64_t v) { return static_cast<int32_t>(v); };
  // With all five bits set it is a full circle, whose box follows from the centre and radius
  // alone.
  if ((a.quadrants & 31) == 31) {
    return lRECT{clamp(cx - rad), clamp(cy - rad), clamp(cx + rad), clamp(cy + rad)};
  }
  r.extend(clamp(cx + a.x1), clamp(cy + a.y1));
  r.extend(clamp(cx + a.x2), clamp(cy + a.y2));
  if (a.quadrants & 1) r.extend(clamp(cx + rad), clamp(cy));
  if (a.quadrants & 2) r.extend(clamp(cx), clamp(cy - rad));
  if (a.quadrants & 4) r.extend(clamp(cx - rad), clamp(cy));
  if (a.quadrants & 8) r.extend(clamp(cx), clamp(cy + rad));
  return r;
}

// For pads, traces and arcs this is the box of the bare coordinates, not widened by the aperture.
// An unknown kind gives an empty box, which leaves a union unchanged.
lRECT record_box(uint8_t type, const EL_REC* rec) {
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<const PAD_REC*>(rec);
      return lRECT{p->x, p->y, p->x, p->y};
    }
    case EL_TRACE: {
      auto* t = static_cast<const TRACE_REC*>(rec);
      lRECT r = lRECT::empty();
      r.extend(t->x1, t->y1);
      r.extend(t->x2, t->y2);
      return r;
    }
    case EL_ARC: return arc_words_box(static_cast<const ARC_REC*>(rec)->arc);
    case EL_POLYGON: return poly_box(static_cast<const POLY_REC*>(rec)->group.polygons);
    case EL_PATH: return static_cast<const pkPOLY_D*>(rec)->bbox();
    default: return lRECT::empty();
  }
}

// Needs a pad bucket at the cursor, with the usage counters aimed at it. The new record becomes
// current_element.record, through which callers then attach its properties.
void add_pad_record(int32_t x, int32_t y) {
  EL_BUCKET* b = cursor_bucket_of(EL_PAD);
  PAD_REC* r = pad_pool.make();
  r->x = x;
  r->y = y;
  r->next = b->first;
  b->first = r;
  current_element.record = r;
  b->box.extend(x, y);
  count_usage(1);
}

bool add_trace_record(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // A trace without length is refused before the cursor is looked at, so nothing is marked as
  // changed. On false, current_element.record is still the earlier one and must not be taken for
  // the new trace.
  if (x1 == x2 && y1 == y2) return false;
  EL_BUCKET* b = cursor_bucket_of(EL_TRACE);
  TRACE_REC* r = trace_pool.make();
  r->x1 = x1, r->y1 = y1, r->x2 = x2, r->y2 = y2;
  r->next = b->first;
  b->first = r;
  current_element.record = r;
  b->box.extend(x1, y1);
  b->box.extend(x2, y2);
  count_usage(1);
  return true;
}

void add_arc_record(const ARC_WORDS& arc) {
  EL_BUCKET* b = cursor_bucket_of(EL_ARC);
  ARC_REC* r = arc_pool.make();
  r->arc = arc;
  r->next = b->first;
  b->first = r;
  current_element.record = r;
  b->box.add(arc_words_box(arc));
  count_usage(1);
}

// Takes over the group: its outlines go to the record, the emptied node is freed and the caller's
// pointer becomes null. Until the record exists the group remains the caller's, so an owning list
// passed in still frees it if the allocation throws.
void add_polygon_record(lPOLYGROUP*& group) {
  EL_BUCKET* b = cursor_bucket_of(EL_POLYGON);
  POLY_REC* r = poly_pool.make();
  r->group.polygons = group->polygons;
  r->group.net = group->net;
  // Cleared before the node is freed, because the outlines now belong to the record and would
  // otherwise be freed with the node.
  group->polygons = nullptr;
  free_polygroup(group);
  group = nullptr;
  r->next = b->first;
  b->first = r;
  current_element.record = r;
  b->box.add(poly_box(r->group.polygons));
  count_usage(1);
}

void add_polygon_records(lPOLYGROUP* chain) {
  // The groups not yet stored stay in the list, which frees them when a record cannot be made.
  POLYGROUP_LIST rest;
  rest.first = chain;
  while (rest.first) {
    POLYGROUP_LIST one;
    one.first = rest.pop_front();
    add_polygon_record(one.first);
  }
}

// The path object itself becomes the record, so it has to be allocated with new and belongs to the
// bucket from here on; free_record deletes it.
void add_path_record(pkPOLY_D* path) {
  EL_BUCKET* b = cursor_bucket_of(EL_PATH);
  path->next = b->first;
  b->first = path;
  current_element.record = path;
  b->box.add(path->bbox());
  count_usage(1);
}

// Files a finished record of the bucket's own kind. Unlike the other adds it leaves
// current_element.record alone, and it cannot check the kind, because the record does not carry
// one.
void add_record(EL_REC* rec) {
  note_job_change();
  EL_BUCKET* b = current_element.bucket;
  if (!b || b->type > EL_PATH) throw_system_error("record added without a bucket");
  rec->next = b->first;
  b->first = rec;
  b->box.add(record_box(b->type, rec));
  count_usage(1);
}

// Adds a pad on the current handle's layer, level and aperture in the target database, with its
// own copy of the properties. The cursor's record is put back for a walk in progress, but its
// bucket and the usage counters stay at the target.
void add_pad_like_current(int32_t x, int32_t y, const CUST_PROP* props) {
  void* saved = current_element.record;
  const EL_HANDLE& h = current_el_handle;
  find_or_create_bucket({target_database, h.layer, h.ordinal}, EL_PAD, h.aperture);
  add_pad_record(x, y);
  static_cast<PAD_REC*>(current_element.record)->props = copy_property_list(props);
  current_element.record = saved;
}

// Uses up the group in every case: a degenerate one is freed and not stored. As with pads, the
// cursor's record is restored while its bucket stays at the target.
void add_polygon_element(lPOLYGROUP* group, const CUST_PROP* props) {
  if (polygroup_is_degenerate(group)) {
    free_polygroup(group);
    return;
  }
  void* saved = current_element.record;
  const EL_HANDLE& h = current_el_handle;
  // The group is the record's once it is stored; a bucket or record that cannot be made frees it.
  POLYGROUP_LIST owned;
  owned.first = group;
  find_or_create_bucket({target_database, h.layer, h.ordinal}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(owned.first);
  static_cast<POLY_REC*>(current_element.record)->props = copy_property_list(props);
  current_element.record = saved;
}

void add_polygon_element_chain(lPOLYGROUP* chain, const CUST_PROP* props) {
  POLYGROUP_LIST rest;
  rest.first = chain;
  while (rest.first) add_polygon_element(rest.pop_front(), props);
}

void add_polygon_elements(lPOLYGROUP*& list_head, const CUST_PROP* props) {
  lPOLYGROUP* chain = list_head;
  list_head = nullptr;
  add_polygon_element_chain(chain, props);
}

// Stores the handle's geometry as a new record. Elements outside the coordinate range and traces
// without length are dropped silently, and the test comes before target_bucket(), so the cursor is
// not moved for them. With copy false the handle gives up its polygon or path whether it was
// stored or dropped, so its pointer is null afterwards.
void insert_element(EL_HANDLE& h, bool copy) {
  // A borrowed handle's objects belong to a stored element: insert copies of them.
  if (h.borrowed) copy = true;
  switch (h.type) {
    case EL_PAD:
      if (!lPOINT{h.x1, h.y1}.is_in_range()) return;
      h.target_bucket();
      add_pad_record(h.x1, h.y1);
      return;
    case EL_TRACE: {
      lRECT r = lRECT::empty();
      r.extend(h.x1, h.y1);
      r.extend(h.x2, h.y2);
      if (!r.is_in_range() || (h.x1 == h.x2 && h.y1 == h.y2)) return;
      h.target_bucket();
      add_trace_record(h.x1, h.y1, h.x2, h.y2);
      return;
    }
    case EL_ARC: {
      // The stored ends are relative to the centre, so they are made absolute before the range
      // test; centre and both ends have to lie in range.
      int32_t e[4];
      arc_abs_ends(h.arc, e);
      lRECT r = lRECT::empty();
      r.extend(e[0], e[1]);
      r.extend(e[2], e[3]);
      if (!lPOINT{h.arc.cx, h.arc.cy}.is_in_range() || !r.is_in_range()) return;
      h.target_bucket();
      add_arc_record(h.arc);
      return;
    }
    case EL_POLYGON: {
      if (!h.polygon) return;
      lRECT r = poly_box(h.polygon->polygons);
      // A polygon without outlines has a box that is not ordered and is dropped here along with
      // those out of range.
      if (!r.is_ordered() || !r.is_in_range()) {
        if (!copy) {
          free_polygroup(h.polygon);
          h.polygon = nullptr;
        }
        return;
      }
      h.target_bucket();
      lPOLYGROUP* g = copy ? copy_polygon_group(*h.polygon) : h.polygon;
      if (!copy) h.polygon = nullptr;
      add_polygon_record(g);
      return;
    }
    case EL_PATH: {
      if (!h.path) return;
      lRECT r = h.path->bbox();
      if (!r.is_ordered() || !r.is_in_range()) {
        if (!copy) {
          delete h.path;
          h.path = nullptr;
        }
        return;
      }
      h.target_bucket();
      pkPOLY_D* p = copy ? new pkPOLY_D(*h.path) : h.path;
      if (!copy) h.path = nullptr;
      add_path_record(p);
      return;
    }
    default: return;
  }
}

// Returns the next record so that a loop can go on after the free. It does not unlink the record,
// shrink the bucket's box or change the counters; the caller has to mend the link that led here.
EL_REC* free_record(uint8_t type, EL_REC* rec) {
  note_job_change();
  if (!rec) return nullptr;
  EL_REC* next = rec->next;
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(rec);
      free_property_list(p->props);
      pad_pool.destroy(p);
      break;
    }
    case EL_TRACE: {
      auto* p = static_cast<TRACE_REC*>(rec);
      free_property_list(p->props);
      trace_pool.destroy(p);
      break;
    }
    case EL_ARC: {
      auto* p = static_cast<ARC_REC*>(rec);
      free_property_list(p->props);
      arc_pool.destroy(p);
      break;
    }
    case EL_POLYGON: {
      auto* p = static_cast<POLY_REC*>(rec);
      free_property_list(p->props);
      poly_pool.destroy(p);  // the group frees its outlines
      break;
    }
    case EL_PATH: delete static_cast<pkPOLY_D*>(rec); break;
    default: break;
  }
  return next;
}

uint32_t record_size(uint8_t type, const EL_REC* rec) {
  switch (type) {
    case EL_PAD: return PAD_REC_BYTES + property_list_size(static_cast<const PAD_REC*>(rec)->props);
    case EL_TRACE: return TRACE_REC_BYTES + property_list_size(static_cast<const TRACE_REC*>(rec)->props);
    case EL_ARC: return ARC_REC_BYTES + property_list_size(static_cast<const ARC_REC*>(rec)->props);
    case EL_POLYGON: {
      auto* p = static_cast<const POLY_REC*>(rec);
      // 4 for the property word plus the group: its 12-byte node and its outlines.
      return 4 + 12 + poly_chain_bytes(p->group.polygons) + property_list_size(p->props);
    }
    case EL_PATH: return static_cast<const pkPOLY_D*>(rec)->bytes();
    default: return 0;
  }
}

void restore_database_bytes(const DATABASE_BYTES& saved) {
  cursor_database = saved.cursor;
  target_database = saved.target;
}

// Goes up one step: when the bucket was the last one in its sublayer, the sublayer is removed too,
// so pointers to it may not be used after a true result. A block left empty stays. A null bucket
// or one with contents gives false.
bool remove_bucket_if_empty(EL_BUCKET* bucket) {
  if (!bucket || bucket->has_contents()) return false;
  // Read before the delete, since the owner is known only through the bucket.
  BUCKET_HEAD* head = bucket->owner;
  unlink_bucket(bucket);
  delete bucket;
  if (head && head->marker == HEAD_SUBLAYER && !head->first) {
    auto* s = static_cast<SUBLAYER*>(head);
    if (s->owner) remove_sublayer(s);
  }
  return true;
}

bool drop_current_bucket_if_empty() {
  if (!remove_bucket_if_empty(current_element.bucket)) return false;
  current_element.bucket = nullptr;
  return true;
}

void install_job_model_hooks() {
  hooks::clear_all_aperture_flags = clear_all_aperture_flags;
  hooks::set_shown_layer_range = set_shown_layer_range;
  // False means that fn stopped the walk. A database or layer number out of range counts as a
  // completed walk over nothing and gives true.
  hooks::walk_layer_elements = [](int database, int layer, bool (*fn)(void*), void* arg) {
    if (database < 0 || database > 3 || layer < 1 || layer > MAX_LAYER) return true;
    for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next)
      if (!walk_bucket_records(s, fn, arg)) return false;
    return true;
  };
}

// ---------------------------------------------------------------------------------------------
// Job reset

void register_clear_callback(void (*fn)()) { clear_callbacks().push_back(fn); }

// Empties the job in dependent steps: first the elements, then the cursor and handles that pointed
// at them, then the tables and counters. With keep_setup the layer setup, filter code, colours and
// path counters are kept.
void clear_database(bool quiet, bool keep_setup) {
  note_job_change();
  model_hooks::begin_busy(1);
  model_hooks::begin_wait_cursor();
  // Ends the busy state and the wait cursor through a destructor, so that an exception in one of
  // the steps below does not leave them on. They are undone in the reverse order of their start.
  struct LEAVE {
    bool quiet;
    ~LEAVE() {
      if (!quiet) clear_progress_text();
      model_hooks::end_wait_cursor();
      model_hooks::end_busy();
    }
  } leave{quiet};

  model_hooks::cancel_pick_mode(quiet);
  if (!quiet) show_progress("Clearing database");
  clear_all_databases();
  // The cursor and the insertion state pointed into the freed job.
  reset_cursor_state();
  reset_global_handles();
  model_hooks::reset_selection_filter();
  model_hooks::clear_property_names();
  model_hooks::reset_navigation_points();
  // The polygon serial counter keeps counting: polygon serials must stay unique for the whole
  // process, because sorting on them decides results.
  clear_apertures();
  nc_tool_table.reset();
  clear_tool_aperture_lists();
  if (!keep_setup) {
    model_hooks::set_filter_dcode(10);
    for (auto& c : path_counts) c = 0;
  }
  model_hooks::reset_plotter_resolution();
  reset_sr_block_ids();
  // Zeroed after the elements are freed, so whatever the freeing did to the counters does not
  // carry over into the next job.
  for (auto& c : layer_counts) c = {};
  // What the counters had besides (polygons in blocks freed without counting) goes with the job.
  polygon_count = 0;
  model_hooks::undo_clear();
  // Callbacks run in the order they were registered, when the databases and the cursor are already
  // empty, so they may drop their own state but find no elements.
  for (auto fn : clear_callbacks()) fn();
  if (!keep_setup) {
    reset_all_layers();
    model_hooks::reset_display_colours();
    full_redraw = true;
    model_hooks::hide_point_marker();
  }
}

// Meant to be called inside a catch block, where the current exception can be looked up; elsewhere
// there is none, and the general message 43 appears unless a size is given.
void report_database_exception(uint64_t requested_size) {
  std::string message, bound;
  if (std::exception_ptr e = std::current_exception()) {
    try {
      // Rethrown only to sort it by type. bad_alloc has to come before std::exception, its base
      // class, so that its text is not taken: the message stays empty and running out of memory is
      // reported by number.
      std::rethrow_exception(e);
    } catch (const WORK_BOUND_EXCEPTION& x) {
      bound = x.text;
    } catch (const std::bad_alloc&) {
    } catch (const QTR_EXC_BASE& x) {
      message = x.message();
    } catch (const std::exception& x) {
      message = x.what();
    } catch (...) {}
  }
  full_redraw = true;
  drop_staging();
  // A work bound comes first, then a failed request of known size, and only then the exception's
  // own text; with a size given that text is not shown. The size is capped at the largest 32-bit
  // value because the formatter takes no more.
  if (!bound.empty()) {
    show_error_number(42, bound.c_str());
  } else if (requested_size) {
    std::string size_text =
        file_size_text(requested_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(requested_size));
    show_error_number(101, size_text.c_str());
  } else if (message.empty()) {
    show_error_number(43);
  } else {
    show_error_number(142, message.c_str());
  }
}
