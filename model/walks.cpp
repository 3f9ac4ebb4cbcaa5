/*
 * Visits stored elements through nested bucket lists and talks to its callbacks through globals:
 * current_element is the cursor, repeat_offset the displacement of the repeat being visited,
 * current_el_handle the loaded element. The plain walks move the cursor without clipping, while
 * the counting code enters a repeat block once and works with factors. An enumeration needs
 * enum_state.clip and flags set first, then for a bucket runs enum_bucket_setup,
 * enum_next_function and the returned function until that gives false. Guards restore
 * repeat_offset, so displacements of nested blocks add up. The rest turns polygons into path calls
 * and fills a box tree.
 */
#include "model/walks.h"

#include <algorithm>
#include <memory>

#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/text_block.h"
#include "utility/exceptions.h"
#include "utility/process_state.h"

// One state shared by all enumerations. The caller provides clip and flags; enum_bucket_setup
// rewrites the other fields for each bucket it examines. An element callback that starts another
// enumeration therefore overwrites the state the outer one is still reading.
ENUM_STATE enum_state;

namespace {

// Restores repeat_offset when a walk ends, also when an exception leaves it.
class REPEAT_OFFSET_GUARD {
 public:
  REPEAT_OFFSET_GUARD() : saved_(repeat_offset) {}
  ~REPEAT_OFFSET_GUARD() { repeat_offset = saved_; }
  REPEAT_OFFSET_GUARD(const REPEAT_OFFSET_GUARD&) = delete;
  REPEAT_OFFSET_GUARD& operator=(const REPEAT_OFFSET_GUARD&) = delete;

 private:
  REPEAT_OFFSET saved_;
};

// Keeps a block's repeat parameters on insert_sr_stack while its members are counted. Popping in
// the destructor keeps the stack balanced when a count callback throws.
class SR_LEVEL_GUARD {
 public:
  explicit SR_LEVEL_GUARD(const SR_PARAMS& p) { insert_sr_stack.push(p); }
  ~SR_LEVEL_GUARD() { insert_sr_stack.pop(); }
  SR_LEVEL_GUARD(const SR_LEVEL_GUARD&) = delete;
  SR_LEVEL_GUARD& operator=(const SR_LEVEL_GUARD&) = delete;
};

// Points override_sublayer at a group's own list while its members are visited. The earlier value
// is saved rather than cleared, so leaving an inner group brings back the outer one.
class OVERRIDE_SUBLAYER_GUARD {
 public:
  explicit OVERRIDE_SUBLAYER_GUARD(BUCKET_HEAD* h) : saved_(override_sublayer) { override_sublayer = h; }
  ~OVERRIDE_SUBLAYER_GUARD() { override_sublayer = saved_; }
  OVERRIDE_SUBLAYER_GUARD(const OVERRIDE_SUBLAYER_GUARD&) = delete;
  OVERRIDE_SUBLAYER_GUARD& operator=(const OVERRIDE_SUBLAYER_GUARD&) = delete;

 private:
  BUCKET_HEAD* saved_;
};

// What the last enumeration left (clip, flags, current bucket's shape) is renewed by the next one.
const bool enum_registered = register_reset_state("element enumeration", [] { enum_state = ENUM_STATE{}; });

}  // namespace

// ---------------------------------------------------------------------------------------------
// Step-and-repeat stacks and counters

uint32_t SR_STACK::instance_count() const {
  // Starting at 1 makes an empty stack count as one instance. Levels of 2 by 3 and 4 by 1 give 6 *
  // 4 = 24.
  uint32_t n = 1;
  for (const auto& l : levels) n *= static_cast<uint32_t>(l.nx) * static_cast<uint32_t>(l.ny);
  return n;
}

void SR_STACK::push(const SR_PARAMS& p) {
  SR_PTR level;
  // Assigning through the base reference copies just the SR_PARAMS part; whatever else SR_PTR
  // holds keeps its default value.
  static_cast<SR_PARAMS&>(level) = p;
  levels.push_back(level);
}

void SR_STACK::pop() {
  if (!levels.empty()) levels.pop_back();
}

void SR_STACK::remove_single_levels() {
  std::vector<SR_PTR> kept;
  // The product is taken in 64 bits so that large counts do not overflow the comparison. A 1 by 1
  // level repeats nothing and drops out, and so does one with a zero count.
  for (const auto& l : levels)
    if (static_cast<int64_t>(l.nx) * l.ny >= 2) kept.push_back(l);
  levels.swap(kept);
}

namespace {
// Level 0 is the outermost loop. sr_for_each_position sets repeat_offset before each call, and the
// next level takes its origin from there, so fn sees the sum of all displacements. With no levels
// fn runs exactly once, at the current offset.
void for_each_instance_from(const SR_STACK& stack, size_t level, const std::function<void()>& fn) {
  if (level == stack.levels.size()) {
    fn();
    return;
  }
  sr_for_each_position(stack.levels[level], [&] { for_each_instance_from(stack, level + 1, fn); });
}
}  // namespace

void SR_STACK::for_each_instance(const std::function<void()>& fn) const { for_each_instance_from(*this, 0, fn); }

// Bit k of the mask selects element type k: mask 5 (binary 101) returns n[0] + n[2].
uint32_t EL_COUNTS::sum_by_mask(uint32_t mask) const {
  uint32_t s = 0;
  for (int k = 0; k < 5; ++k)
    if (mask & (1u << k)) s += n[k];
  return s;
}

void EL_COUNTS::add(const EL_COUNTS& o) {
  for (int k = 0; k < 5; ++k) n[k] += o.n[k];
}

// The origin comes in separately because callers pass repeat_offset itself as out; adding to out
// at each step would accumulate. With x0 = 100 and step_x = 50, i = 3 gives 250. The id in out is
// left alone.
void repeat_position(REPEAT_OFFSET& out, int32_t x0, int32_t y0, int32_t i, int32_t j, const SR_PARAMS& p) {
  out.x = x0 + i * p.step_x;
  out.y = y0 + j * p.step_y;
}

std::vector<lPOINT> sr_positions(const SR_PARAMS& p) {
  std::vector<lPOINT> out;
  int32_t x0 = repeat_offset.x, y0 = repeat_offset.y;
  for (int32_t i = 0; i < p.nx; ++i) {
    for (int32_t k = 0; k < p.ny; ++k) {
      // Odd columns run backwards, so the move to the next column is one step in x. For nx = 2 and
      // ny = 3 the order of (i, j) is (0,0) (0,1) (0,2) (1,2) (1,1) (1,0).
      int32_t j = (i & 1) == 0 ? k : p.ny - 1 - k;
      out.push_back({x0 + i * p.step_x, y0 + j * p.step_y});
    }
  }
  return out;
}

void sr_for_each_position(const SR_PARAMS& p, const std::function<void()>& fn) {
  REPEAT_OFFSET_GUARD guard;
  // The whole list is computed before the first iteration, from the origin still in repeat_offset.
  // The loop body then overwrites that global, which could not happen if positions were derived
  // from it one by one.
  for (const lPOINT& pt : sr_positions(p)) {
    repeat_offset.x = pt.x;
    repeat_offset.y = pt.y;
    fn();
  }
}

// ---------------------------------------------------------------------------------------------
// Walks

bool walk_elements(BUCKET_HEAD* head, BUCKET_FILTER filter, RECORD_VISITOR visitor, void* arg, bool expand) {
  // Returns false as soon as a visitor does, through every nesting level. A filter returning false
  // merely skips its bucket.
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      SR_BLOCK* blk = b->sr_block();
      // Without expand a block is passed over entirely, members included; groups below are treated
      // the same way.
      if (!expand || !blk) continue;
      REPEAT_OFFSET_GUARD guard;
      // The origin is read once per block because the loop overwrites repeat_offset. Inside an
      // outer block it already holds the outer displacement, so nested steps are added to it.
      int32_t x0 = repeat_offset.x, y0 = repeat_offset.y;
      for (int32_t i = blk->params.nx - 1; i >= 0; --i) {
        for (int32_t j = blk->params.ny - 1; j >= 0; --j) {
          repeat_position(repeat_offset, x0, y0, i, j, blk->params);
          if (!walk_elements(blk, filter, visitor, arg, true)) return false;
        }
      }
      continue;
    }
    if (b->type == EL_GROUP) {
      if (expand && b->block && !walk_elements(b->block, filter, visitor, arg, true)) return false;
      continue;
    }
    // The cursor is set before the filter runs, so the filter can read it. The filter is also
    // called for buckets without records, and with a null visitor the walk consists of filter
    // calls alone.
    current_element = {b, b->first};
    if (filter && !filter(b, arg)) continue;
    if (!visitor || !b->first) continue;
    while (current_element.record) {
      if (!visitor(arg)) return false;
      // The step starts from the global cursor, not from a local copy, so a visitor may move it or
      // set it to null to finish this bucket early. A record left in the cursor must still be
      // valid here, because its next link is read now.
      if (current_element.record) current_element.record = static_cast<EL_REC*>(current_element.record)->next;
    }
  }
  return true;
}

bool walk_sublayer_elements(SUBLAYER* s, BUCKET_FILTER filter, RECORD_VISITOR visitor, void* arg, bool expand) {
  // Displacements are relative to the sublayer, so a value left by an earlier walk must not leak
  // in. The caller's own repeat_offset is not restored afterwards.
  repeat_offset = {};
  return walk_elements(s, filter, visitor, arg, expand);
}

bool walk_layer_elements(LAYER_DATA& layer, BUCKET_FILTER filter, RECORD_VISITOR visitor, void* arg, bool expand) {
  for (SUBLAYER* s = layer.first; s; s = s->next)
    if (!walk_sublayer_elements(s, filter, visitor, arg, expand)) return false;
  return true;
}

bool walk_layer_set_elements(uint32_t databases_mask, const LAYER_SET& set, BUCKET_FILTER filter,
                             RECORD_VISITOR visitor, void* arg, bool expand) {
  int l = set.first;
  while (set.next(l)) {
    if (l < 1) continue;
    for (int k = 0; k < 2; ++k)
      if ((databases_mask & (1u << k)) && !walk_layer_elements(element_dbs[k].layers[l], filter, visitor, arg, expand))
        return false;
  }
  return true;
}

bool walk_bucket_tree(BUCKET_HEAD* head, BUCKET_FN fn, void* arg) {
  for (EL_BUCKET* b = head->first; b;) {
    // Both links are read before fn runs, so fn may unlink b from its list. The nested list is
    // walked after the call and therefore has to outlive it.
    EL_BUCKET* next = b->next;
    BLOCK_HEAD* nested = b->type >= EL_SR_BLOCK ? b->block : nullptr;
    if (!fn(b, arg)) return false;
    if (nested && !walk_bucket_tree(nested, fn, arg)) return false;
    b = next;
  }
  return true;
}

bool walk_layer_set_buckets(int database, const LAYER_SET& set, BUCKET_FN fn, void* arg) {
  // A database index outside 0 to 3 visits nothing and still counts as a completed walk.
  if (database < 0 || database > 3) return true;
  int l = set.first;
  while (set.next(l)) {
    if (l < 1) continue;
    for (SUBLAYER* s = element_dbs[database].layers[l].first; s;) {
      // Read ahead for the same reason as in walk_bucket_tree: the callbacks may cause this level
      // to be removed.
      SUBLAYER* next = s->next;
      if (!walk_bucket_tree(s, fn, arg)) return false;
      s = next;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Counts

std::vector<SUBLAYER*> layer_levels(int layer) {
  std::vector<SUBLAYER*> levels;
  if (layer < 1 || layer > MAX_LAYER) return levels;
  for (int database : {UNSELECTED_DATABASE, SELECTED_DATABASE})
    for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next) levels.push_back(s);
  // The sort has to be stable: levels were gathered with the unselected table first, and only a
  // stable sort keeps that order among equal ordinals.
  std::stable_sort(levels.begin(), levels.end(),
                   [](const SUBLAYER* a, const SUBLAYER* b) { return a->ordinal < b->ordinal; });
  return levels;
}

int layer_polarity_changes(int layer, int limit) {
  const std::vector<SUBLAYER*> levels = layer_levels(layer);
  int n = 0;
  // Polarity is the lowest bit of the ordinal. Ordinals 0, 1, 1, 2, 4 give two changes, 0 to 1 and
  // 1 to 2; the same level present in both tables adds none. Starting at 1 covers an empty or
  // single-level layer.
  for (size_t i = 1; i < levels.size() && n < limit; ++i)
    if ((levels[i]->ordinal & 1) != (levels[i - 1]->ordinal & 1)) ++n;
  return n;
}

// The limit is a point to stop at, not a cap on the result: a bucket's records are counted in full
// and a block multiplies its members. With limit 10, a 3 by 4 block of 2 records returns 24.
// Callers should test for n >= limit. A group that is text counts as one element.
uint32_t count_bucket_list(const BUCKET_HEAD* head, uint32_t limit) {
  uint32_t n = 0;
  for (const EL_BUCKET* b = head->first; b && n < limit; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      if (const SR_BLOCK* blk = b->sr_block())
        n += static_cast<uint32_t>(blk->params.nx) * static_cast<uint32_t>(blk->params.ny) *
             count_bucket_list(blk, limit - n);
    } else if (b->type == EL_GROUP) {
      if (const TEXT_BLOCK* t = b->text_block()) n += text_block_is_text(t) ? 1 : count_bucket_list(t, limit - n);
    } else {
      for (const EL_REC* r = b->first; r; r = r->next) ++n;
    }
  }
  return n;
}

uint32_t LAYER_DATA::count_elements(uint32_t limit) const {
  uint32_t n = 0;
  for (const SUBLAYER* s = first; s && n < limit; s = s->next) n += count_bucket_list(s, limit - n);
  return n;
}

uint32_t ELEMENT_DB::count_layer_set(const LAYER_SET& set, uint32_t limit) const {
  uint32_t n = 0;
  int l = set.first;
  // Stopping at the first layer above highest relies on the set giving its layers in ascending
  // order.
  while (n < limit && set.next(l) && l <= highest)
    if (l >= 1) n += layers[l].count_elements(limit - n);
  return n;
}

// Database 0 is looked at only when database 1 has not already reached the limit, and then only
// for the remainder.
uint32_t count_selected_then_unselected(const LAYER_SET& set, uint32_t limit) {
  uint32_t n = element_dbs[1].count_layer_set(set, limit);
  if (n < limit) n += element_dbs[0].count_layer_set(set, limit - n);
  return n;
}

// Reports record counts per plain bucket, without multiplying by repeats. The callbacks take the
// bucket and the repeat factor from the global usage, so set_usage must come directly before cb.
// Members of a group are reported under their own types, not as one group.
void count_bucket(EL_BUCKET* b, bool visible_only, COUNT_CALLBACK cb, void* arg) {
  if (!b->has_contents()) return;
  if (b->type == EL_SR_BLOCK) {
    SR_BLOCK* blk = b->sr_block();
    SR_LEVEL_GUARD level(blk->params);
    for (EL_BUCKET* m = blk->first; m; m = m->next) count_bucket(m, visible_only, cb, arg);
    return;
  }
  if (b->type == EL_GROUP) {
    OVERRIDE_SUBLAYER_GUARD over(b->block);
    for (EL_BUCKET* m = b->block->first; m; m = m->next) count_bucket(m, visible_only, cb, arg);
    return;
  }
  if (visible_only && !b->is_visible()) return;
  set_usage(b);
  uint32_t n = 0;
  for (const EL_REC* r = b->first; r; r = r->next) ++n;
  cb(n, arg);
}

void count_bucket_list_by(BUCKET_HEAD* head, bool visible_only, COUNT_CALLBACK cb, void* arg) {
  for (EL_BUCKET* b = head->first; b; b = b->next) count_bucket(b, visible_only, cb, arg);
}

namespace {
void add_usage(uint32_t n, void*) { count_usage(n); }
// Widening before the negation matters: negating the unsigned 3 directly would give 4294967293
// instead of -3.
void subtract_usage(uint32_t n, void*) { count_usage(-static_cast<int64_t>(n)); }
}  // namespace

void update_bucket_usage(EL_BUCKET* bucket, bool remove) {
  count_bucket(bucket, false, remove ? subtract_usage : add_usage, nullptr);
}

void update_list_usage(BUCKET_HEAD* head, bool remove) {
  count_bucket_list_by(head, false, remove ? subtract_usage : add_usage, nullptr);
}

void LAYER_DATA::update_usage(bool remove) {
  for (SUBLAYER* s = first; s; s = s->next) update_list_usage(s, remove);
}

void ELEMENT_DB::update_usage(bool remove) {
  // Goes over the full layer range instead of trusting highest, which is brought up to date only
  // afterwards.
  for (int l = MAX_LAYER; l >= 1; --l) layers[l].update_usage(remove);
  update_highest();
}

// The out array travels through the void pointer because a plain function pointer cannot capture.
// Each callback adds n times the repeat factor, so 5 pads under a factor of 6 add 30 to the pad
// entry.
void LAYER_DATA::count_by_type(EL_COUNTS& out, bool visible_only) const {
  out = {};
  for (SUBLAYER* s = first; s; s = s->next)
    count_bucket_list_by(
        s, visible_only,
        [](uint32_t n, void* a) { static_cast<EL_COUNTS*>(a)->n[usage.bucket->type] += usage.repeat * n; }, &out);
}

void count_visible_selected(EL_COUNTS& out) {
  out = {};
  const ELEMENT_DB& db = element_dbs[1];
  if (!db.is_shown()) return;
  for (int l = db.highest; l >= 1; --l) {
    const LAYER_DATA& layer = db.layers[l];
    if (!layer.is_visible()) continue;
    for (SUBLAYER* s = layer.first; s; s = s->next)
      count_bucket_list_by(
          s, true, [](uint32_t n, void* a) { static_cast<EL_COUNTS*>(a)->n[usage.bucket->type] += usage.repeat * n; },
          &out);
  }
}

// ---------------------------------------------------------------------------------------------
// Clipped enumeration

namespace {

// Selects how copy_enum_polygon copies. It is true only while enum_walk_with_chooser runs through
// the records of one bucket.
bool enum_chooser_family = false;

void shift_rect(lRECT& r, int32_t dx, int32_t dy) {
  if (!r.is_ordered()) return;
  r.xmin += dx, r.xmax += dx;
  r.ymin += dy, r.ymax += dy;
}

// A null record means "before the first", which is how enum_bucket_setup leaves the cursor.
// Reaching the end stores null too, so another call would start the bucket again; loops must stop
// at the first false.
EL_REC* advance_cursor() {
  EL_BUCKET* b = current_element.bucket;
  EL_REC* r = current_element.record ? static_cast<EL_REC*>(current_element.record)->next : b->first;
  current_element.record = r;
  return r;
}

void fill_props_and_net(uint8_t type, EL_REC* r) {
  EL_HANDLE& h = current_el_handle;
  if (int32_t* net = element_net_field(type, r)) h.net = *net;
  // The stored list, borrowed: the handle may be reset or loaded again at any time, and must then
  // free nothing of the stored element.
  CUST_PROP** props = element_properties_field(type, r);
  h.borrow_props(props ? *props : nullptr);
}

// The polygon copy of an enumeration: the whole group (table family) or, for the chooser family,
// the outline with the holes large enough to show.
void copy_enum_polygon(const POLY_REC* rec, bool clipped, bool offset) {
  EL_HANDLE& h = current_el_handle;
  const lPOLY* outline = rec->group.polygons;
  lPOLY* chain;
  if (!enum_chooser_family) {
    chain = copy_poly_chain(outline);
  } else {
    lRECT box = transformed_box(poly_box(outline));
    if (box.xmin < box.xmax && box.ymin < box.ymax) {
      chain = copy_poly_chain_head(outline);
      lPOLY* after = chain;
      for (const lPOLY* p = outline ? outline->next : nullptr; p; p = p->next) {
        lRECT pb = transformed_box(poly_box(p));
        // A hole must be at least 2 units wide and high after the transformation. One spanning 10
        // to 11 in x fails (10 < 10) and is dropped, unless ENUM_KEEP_SMALL_POLYGONS is set.
        if (!(enum_state.flags & ENUM_KEEP_SMALL_POLYGONS) && !(pb.xmin < pb.xmax - 1 && pb.ymin < pb.ymax - 1))
          continue;
        // Compared in stored coordinates, since shifted already has the repeat displacement taken
        // out.
        if (clipped && poly_box(p).disjoint(enum_state.shifted)) continue;
        lPOLY* c = copy_poly_chain_head(p);
        // Holes go right after the outline, so they come out in reverse order.
        c->next = after->next;
        after->next = c;
      }
    } else {
      chain = make_box_only_poly(box);
    }
  }
  // The handle's previous polygon goes only when it is its own (a loaded handle borrows the stored
  // element's).
  h.replace_polygon(new_polygroup(chain, rec->group.net));
  if (offset) translate_poly_chain(chain, repeat_offset.x, repeat_offset.y);
}

// In these loaders INSIDE drops the clip test for each record and OFFSET adds the repeat
// displacement to the loaded geometry. The stored record is never changed, and records outside the
// clip are skipped without returning.
template <bool INSIDE, bool OFFSET>
bool next_pad() {
  while (EL_REC* r = advance_cursor()) {
    auto* p = static_cast<PAD_REC*>(r);
    // Testing the center is enough because the rectangle was grown by half the aperture. With the
    // clip starting at x = 100 and a pad 20 wide it starts at 90, so a pad centered at 95 is still
    // found.
    if (!INSIDE && !enum_state.shifted.contains(p->x, p->y)) continue;
    EL_HANDLE& h = current_el_handle;
    h.x1 = p->x + (OFFSET ? repeat_offset.x : 0);
    h.y1 = p->y + (OFFSET ? repeat_offset.y : 0);
    fill_props_and_net(EL_PAD, r);
    return true;
  }
  return false;
}

template <bool INSIDE, bool OFFSET>
bool next_trace() {
  while (EL_REC* r = advance_cursor()) {
    auto* t = static_cast<TRACE_REC*>(r);
    if (!INSIDE && record_box(EL_TRACE, r).disjoint(enum_state.shifted)) continue;
    EL_HANDLE& h = current_el_handle;
    int32_t dx = OFFSET ? repeat_offset.x : 0, dy = OFFSET ? repeat_offset.y : 0;
    h.x1 = t->x1 + dx, h.y1 = t->y1 + dy, h.x2 = t->x2 + dx, h.y2 = t->y2 + dy;
    fill_props_and_net(EL_TRACE, r);
    return true;
  }
  return false;
}

template <bool INSIDE, bool OFFSET>
bool next_arc() {
  while (EL_REC* r = advance_cursor()) {
    auto* a = static_cast<ARC_REC*>(r);
    if (!INSIDE && arc_words_box(a->arc).disjoint(enum_state.shifted)) continue;
    EL_HANDLE& h = current_el_handle;
    h.arc = a->arc;
    if (OFFSET) h.arc.cx += repeat_offset.x, h.arc.cy += repeat_offset.y;
    fill_props_and_net(EL_ARC, r);
    return true;
  }
  return false;
}

template <bool INSIDE, bool OFFSET>
bool next_polygon() {
  while (EL_REC* r = advance_cursor()) {
    auto* p = static_cast<POLY_REC*>(r);
    if (!INSIDE && poly_box(p->group.polygons).disjoint(enum_state.shifted)) continue;
    copy_enum_polygon(p, !INSIDE, OFFSET);
    fill_props_and_net(EL_POLYGON, r);
    return true;
  }
  return false;
}

template <bool INSIDE, bool OFFSET>
bool next_path() {
  while (EL_REC* r = advance_cursor()) {
    auto* p = static_cast<pkPOLY_D*>(r);
    if (!INSIDE && p->bbox().disjoint(enum_state.shifted)) continue;
    EL_HANDLE& h = current_el_handle;
    auto copy = std::make_unique<pkPOLY_D>(*p);
    // The copy's own property list goes; the handle borrows the stored one like the other types.
    free_property_list(copy->props);
    copy->props = nullptr;
    // Ownership of the copy passes to the handle here. The move below then works on that copy, not
    // on the stored path.
    h.replace_path(copy.release());
    if (OFFSET) h.path->translate(repeat_offset.x, repeat_offset.y);
    fill_props_and_net(EL_PATH, r);
    return true;
  }
  return false;
}

template <bool INSIDE, bool OFFSET>
NEXT_FN next_for(uint8_t type) {
  switch (type) {
    case EL_PAD: return next_pad<INSIDE, OFFSET>;
    case EL_TRACE: return next_trace<INSIDE, OFFSET>;
    case EL_ARC: return next_arc<INSIDE, OFFSET>;
    case EL_POLYGON: return next_polygon<INSIDE, OFFSET>;
    case EL_PATH: return next_path<INSIDE, OFFSET>;
    default: return nullptr;
  }
}

// Resets the current handle when a layer's walk ends.
class ENUM_LAYER_SCOPE {
 public:
  ENUM_LAYER_SCOPE() {
    // Starts the layer with an empty handle and no displacement, which the clip shift in
    // enum_bucket_setup depends on. The destructor also runs on an early stop, so callbacks must
    // not expect the handle to survive the walk.
    current_el_handle.reset();
    repeat_offset = {};
  }
  ~ENUM_LAYER_SCOPE() { current_el_handle.reset(); }
  ENUM_LAYER_SCOPE(const ENUM_LAYER_SCOPE&) = delete;
  ENUM_LAYER_SCOPE& operator=(const ENUM_LAYER_SCOPE&) = delete;
};

}  // namespace

// Prepares enum_state, the handle's type and aperture, and the cursor for one bucket; false means
// nothing in it needs visiting. After false the shape, extent and shifted rectangle may already
// belong to the rejected bucket, while handle and cursor are untouched.
bool enum_bucket_setup(EL_BUCKET* b) {
  if (!b->first || !b->is_visible()) return false;
  if (b->type == EL_POLYGON) {
    enum_state.shape = APERTURE_SHAPE(SHAPE_POLYGON, 0);
  } else if (b->type == EL_PATH) {
    // For paths the aperture number indexes the tool table; numbers above 255 get size 0 instead
    // of reading past the entries.
    enum_state.shape =
        APERTURE_SHAPE(SHAPE_ROUND, b->aperture <= 255 ? static_cast<int32_t>(nc_tool_table.size[b->aperture]) : 0);
  } else {
    enum_state.shape = aperture_at(b->aperture).shape;
  }
  EXTENT e = enum_state.shape.extent(true);
  // Arcs, and traces drawn with anything but a rectangle, use the width in both directions.
  if (b->type == EL_ARC || (b->type == EL_TRACE && enum_state.shape.type != SHAPE_RECT)) e.h = e.w;
  enum_state.extent = e;
  lRECT f = enum_state.clip;
  if (f.is_ordered()) {
    // Half the extent is rounded up so that odd sizes are not cut short: an extent of 5 grows the
    // clip by 3 on each side.
    int32_t hx = (e.w + 1) >> 1, hy = (e.h + 1) >> 1;
    f.xmin -= hx, f.xmax += hx, f.ymin -= hy, f.ymax += hy;
  }
  // Moves the clip back instead of moving every record forward. With an offset of 600 in x, a clip
  // from 1000 to 2000 becomes 400 to 1400 and compares directly with stored coordinates.
  shift_rect(f, -repeat_offset.x, -repeat_offset.y);
  enum_state.shifted = f;
  if (b->box.disjoint(f)) return false;
  EL_HANDLE& h = current_el_handle;
  h.type = b->type;
  h.aperture = b->aperture;
  current_element = {b, nullptr};
  enum_state.inside = b->box.is_inside(f);
  return true;
}

// Must follow enum_bucket_setup with repeat_offset unchanged, because the choice depends on the
// inside flag and on that offset.
NEXT_FN enum_next_function(uint8_t type) {
  bool offset = repeat_offset.x != 0 || repeat_offset.y != 0;
  if (enum_state.inside) return offset ? next_for<true, true>(type) : next_for<true, false>(type);
  return offset ? next_for<false, true>(type) : next_for<false, false>(type);
}

void fill_current_from_cursor(uint8_t type) {
  EL_BUCKET* b = current_element.bucket;
  EL_REC* r = static_cast<EL_REC*>(current_element.record);
  if (!b || !r) return;
  // Step back one record so that the inside, offset variant reads exactly the cursor record.
  DBP saved = current_element;
  // Stays null when the cursor is on the first record, and advance_cursor then starts from
  // b->first. The inside variant is used so that an old clip cannot skip the record. Type and
  // aperture of the handle are not set here.
  EL_REC* before = nullptr;
  for (EL_REC* p = b->first; p && p != r; p = p->next) before = p;
  current_element.record = before;
  bool offset = repeat_offset.x != 0 || repeat_offset.y != 0;
  NEXT_FN fn = offset ? next_for<true, true>(type) : next_for<true, false>(type);
  if (fn) fn();
  current_element = saved;
}

// Keeps going whatever the element functions return; the result is the last one reported, or true
// when nothing was visited.
bool enum_walk_with_chooser(BUCKET_HEAD* head, ELEMENT_CHOOSER chooser) {
  bool result = true;
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->type <= EL_PATH) {
      if (!enum_bucket_setup(b)) continue;
      // Asked after the setup, so the chooser can already use the bucket's shape and handle
      // fields. A null answer skips the bucket.
      ELEMENT_FN fn = chooser(b->type);
      if (!fn) continue;
      enum_chooser_family = true;
      NEXT_FN next = enum_next_function(b->type);
      while (next()) result = fn();
      enum_chooser_family = false;
    } else if (b->type == EL_SR_BLOCK) {
      SR_BLOCK* blk = b->sr_block();
      if (!blk || (enum_state.flags & ENUM_NO_SR_EXPAND)) continue;
      lRECT members = lRECT::empty();
      // The members' box is computed once and shifted for each position, so repeats outside the
      // clip cost one rectangle test. A box from 0 to 10 with step 100 lies at 300 to 310 for i =
      // 3, and a clip ending at 200 skips it.
      bucket_list_bbox(blk, members, true, true);
      REPEAT_OFFSET_GUARD guard;
      int32_t x0 = repeat_offset.x, y0 = repeat_offset.y;
      for (int32_t i = blk->params.nx - 1; i >= 0; --i) {
        for (int32_t j = blk->params.ny - 1; j >= 0; --j) {
          repeat_position(repeat_offset, x0, y0, i, j, blk->params);
          lRECT moved = members;
          shift_rect(moved, repeat_offset.x, repeat_offset.y);
          if (!moved.disjoint(enum_state.clip)) result = enum_walk_with_chooser(blk, chooser);
        }
      }
    } else if (b->type == EL_GROUP && b->block) {
      result = enum_walk_with_chooser(b->block, chooser);
    }
  }
  return result;
}

bool enum_walk_with_table(BUCKET_HEAD* head, const ELEMENT_FN table[5], bool expand) {
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    try {
      if (b->type == EL_SR_BLOCK) {
        SR_BLOCK* blk = b->sr_block();
        if (!expand || !blk) continue;
        REPEAT_OFFSET_GUARD guard;
        int32_t x0 = repeat_offset.x, y0 = repeat_offset.y;
        // Gives callbacks the id of the innermost block. repeat_position does not touch it, and
        // the guard puts the outer block's id back on leaving.
        repeat_offset.id = blk->params.id;
        for (int32_t i = blk->params.nx - 1; i >= 0; --i) {
          for (int32_t j = blk->params.ny - 1; j >= 0; --j) {
            repeat_position(repeat_offset, x0, y0, i, j, blk->params);
            if (!enum_walk_with_table(blk, table, true)) return false;
          }
        }
      } else if (b->type == EL_GROUP) {
        if (!expand || !b->block) continue;
        OVERRIDE_SUBLAYER_GUARD over(b->block);
        if (!enum_walk_with_table(b->block, table, true)) return false;
      } else if (b->type <= EL_PATH && table[b->type] && enum_bucket_setup(b)) {
        NEXT_FN next = enum_next_function(b->type);
        while (next())
          if (!table[b->type]()) return false;
      }
    } catch (const OPERATION_ABORT&) {
      return false;
    }
  }
  return true;
}

bool enum_walk_sublayer(SUBLAYER* s, const ELEMENT_FN table[5], uint8_t flags) {
  // A skipped level returns true, because false would end the whole walk.
  if (!(flags & 2) && s->is_clear()) return true;
  EL_HANDLE& h = current_el_handle;
  // Set once per level; the bucket setup and the record loaders fill in the other fields, so the
  // handle must not be reset between elements.
  h.database = s->database_index();
  h.layer = s->layer();
  h.ordinal = s->ordinal;
  return enum_walk_with_table(s, table, flags & 1);
}

bool enum_walk_layer(LAYER_DATA& layer, const ELEMENT_FN table[5], uint8_t flags) {
  if (!layer.has_sublayers() || !layer.is_visible()) return true;
  if (!(flags & 4) && layer.layer_negative()) return true;
  ENUM_LAYER_SCOPE scope;
  for (SUBLAYER* s = layer.first; s; s = s->next)
    if (!enum_walk_sublayer(s, table, flags)) return false;
  return true;
}

bool enum_walk_layer_set(const ELEMENT_FN table[5], const LAYER_SET& set) {
  int l = set.first;
  while (set.next(l)) {
    if (l < 1 || !(layer_attrs[l].cfg.state & LAYER_VISIBLE)) continue;
    for (int k = 0; k < 2; ++k)
      if (element_dbs[k].is_shown() && !enum_walk_layer(element_dbs[k].layers[l], table, 7)) return false;
  }
  return true;
}

bool enum_walk_all(const ELEMENT_FN table[5]) { return enum_walk_layer_set(table, LAYER_SET(true)); }

// ---------------------------------------------------------------------------------------------
// Device paths

void draw_segment_path(const lSEG& s, PATH_DEVICE& device, bool reversed) {
  POINT_PAIR e;
  s.abs_ends(e);
  if (!s.is_arc()) {
    device.line_to(e.x2, e.y2);
    return;
  }
  bool clockwise = !s.is_ccw();
  // With reversed set the device gets the segment's own sense, otherwise the opposite: a clockwise
  // arc with reversed false passes false. The direction has to be set before arc_to.
  device.set_arc_direction(clockwise == reversed);
  device.arc_to({s.cx - s.r, s.cy - s.r, s.cx + s.r, s.cy + s.r}, e.x2, e.y2);
}

void draw_polygon_path(const lPOLY& p, PATH_DEVICE& device, bool reversed) {
  // Vertex 0 is read next, so a polygon without vertices has to leave here.
  if (p.used <= 0) return;
  lPOINT first = p.vertex_point(0);
  device.move_to(first.x, first.y);
  // This is next_segment's own read position, carried from call to call; k merely counts the
  // edges.
  int32_t i = 0;
  for (int32_t k = 0, n = p.edge_count(); k < n; ++k) {
    lSEG s;
    p.next_segment(s, i);
    draw_segment_path(s, device, reversed);
  }
}

void draw_group_path(const lPOLYGROUP& g, PATH_DEVICE& device, bool reversed, bool fill) {
  // All contours go into one path, so that a fill treats outline and holes together instead of
  // painting each hole as a separate area.
  device.begin_path();
  for (const lPOLY* p = g.polygons; p; p = p->next) {
    draw_polygon_path(*p, device, reversed);
    device.close_figure();
  }
  device.end_path();
  if (fill) device.fill_path();
  else device.stroke_path();
}

void draw_group_list_path(const lPOLYGROUP* list, PATH_DEVICE& device, bool reversed, bool fill) {
  for (; list; list = list->next) draw_group_path(*list, device, reversed, fill);
}

// ---------------------------------------------------------------------------------------------
// Element indexes

ELEMENT_BOX_TREE::ENTRY* ELEMENT_BOX_TREE::insert(const DBP& element) {
  lRECT box;
  dbp_bbox(element, box, true);
  return insert_entry(BBNODE<DBP>{element, box});
}

void ELEMENT_BOX_TREE::insert_list(const CListE<DBP>& elements) {
  for (auto* n = elements.head; n; n = n->next) insert(n->item);
}

void ELEMENT_BOX_TREE::build_element_boxes(const CListE<DBP>& elements) {
  lRECT box;
  dbp_list_bbox(elements, box, true);
  // The bounds and the count must be set before the first insert. They are measured with
  // apertures, as insert does for each element, so the entries fit the bounds.
  init(box, elements.count);
  insert_list(elements);
}
