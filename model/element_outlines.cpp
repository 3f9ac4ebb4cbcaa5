/*
 * Builds the area an element covers as a list of polygon groups and uses it to fill layer sets,
 * test for touching and place polygons. A stored record or a detached handle is reduced to
 * ELEMENT_PARTS, and outline_of_parts picks the builder by type. Flashes can share one global,
 * flash_outline_result: it is built once for a bucket, and the bucket's records then take it moved
 * to their own points. It must therefore be prepared before a bucket's records are visited and
 * emptied afterwards, which OUTLINE_SCOPE and the prepare functions see to. Layer fills run as
 * walks whose callbacks get their input from the globals current_element, repeat_offset and
 * outline_current_set.
 */
#include "model/element_outlines.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "geometry/boolean_engine.h"
#include "geometry/distance.h"
#include "geometry/intersection_tests.h"
#include "geometry/outline_distance.h"
#include "model/aperture_outlines.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/walks.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

namespace {

// The pointer must be null after the free, because flash_at takes a non-null list as the prepared
// outline of the bucket in hand. A leftover would put the former aperture's shape at the next
// flash.
void clear_outline_result() {
  free_polygroup_list(flash_outline_result.first);
  flash_outline_result.first = nullptr;
}

// Stroked outlines leave here oriented and cleaned; sweeps that can overlap themselves (arcs whose
// end caps meet, paths) are repaired into well-formed groups. A result of degenerate groups only is
// dropped.
lPOLYGROUP* finished_stroke(lPOLYGROUP* chain, bool may_cross) {
  POLYGROUP_LIST list;
  list.first = chain;
  if (!list.first) return nullptr;
  list.set_orientation(true);
  if (may_cross) list.make_well_formed(true, false, false);
  else list.clean();
  if (!list.first || list.all_degenerate()) return nullptr;
  lPOLYGROUP* out = list.first;
  // Detached from the local list, so the caller alone owns the chain that is returned.
  list.first = nullptr;
  return out;
}

// With use_prepared a filled global result wins and shape is not looked at, so that result must
// have been built for the same aperture. Otherwise a new outline is built and moved from the
// origin to the flash point.
lPOLYGROUP* flash_at(const APERTURE_SHAPE& shape, const lPOINT& at, bool use_prepared) {
  if (use_prepared && flash_outline_result.first) return flash_outline_moved(at);
  if (aperture_is_zero(shape)) return nullptr;
  POLYGROUP_LIST local;
  if (!flash_outline_into(local, shape)) return nullptr;
  local.translate(at);
  lPOLYGROUP* out = local.first;
  local.first = nullptr;
  return out;
}

// The repair runs on a copy, so the stored polygon keeps its points as they were.
lPOLYGROUP* well_formed_copy(const lPOLYGROUP& group) {
  POLYGROUP_LIST list;
  list.init_from_group_copy(group);
  list.make_well_formed(true, false, false);
  lPOLYGROUP* out = list.first;
  list.first = nullptr;
  return out;
}

// The outline of an element given by its parts; offset moves it (the instance of a repeat).
struct ELEMENT_PARTS {
  uint8_t type = EL_NONE;
  // Set for types up to EL_ARC; outline_of_parts dereferences it for these without a null check.
  const APERTURE_SHAPE* shape = nullptr;
  lSEG segment;  // flash point in (x1, y1); trace ends
  const ARC_WORDS* arc = nullptr;
  const lPOLYGROUP* polygon = nullptr;
  pkPOLY_D* path = nullptr;
};

// Reads only the parts that belong to the type, so a caller may fill in more than needed but must
// supply shape for a pad or trace, and shape and arc for an arc. A null polygon or path simply
// gives no outline. use_prepared matters to pads alone.
lPOLYGROUP* outline_of_parts(const ELEMENT_PARTS& e, bool use_prepared) {
  switch (e.type) {
    case EL_PAD: return flash_at(*e.shape, {e.segment.x1, e.segment.y1}, use_prepared);
    case EL_TRACE:
      if (aperture_is_zero(*e.shape)) return nullptr;
      return finished_stroke(trace_outline(e.segment, *e.shape), false);
    case EL_ARC:
      if (aperture_is_zero(*e.shape)) return nullptr;
      // An arc is swept with a single width taken from the aperture, while a trace is swept with
      // the whole shape.
      return finished_stroke(stroke_arc_outline(*e.arc, flash_width(*e.shape)), true);
    case EL_POLYGON: return e.polygon ? well_formed_copy(*e.polygon) : nullptr;
    case EL_PATH: return e.path ? finished_stroke(stroked_path_outline(*e.path), true) : nullptr;
    default: return nullptr;
  }
}

}  // namespace

OUTLINE_SCOPE::OUTLINE_SCOPE() { clear_outline_result(); }
OUTLINE_SCOPE::~OUTLINE_SCOPE() { clear_outline_result(); }

// Turns a type number into its bit of a kinds mask: type 3 gives 1 << 3 = 8, the value of
// OUTLINE_POLYGONS. A type above EL_PATH gives 0, which matches no mask.
uint32_t outline_kind_of(uint8_t element_type) { return element_type <= EL_PATH ? 1u << element_type : 0; }

// Both extents have to be 0; an aperture of 0 by 5 still counts as having a size.
bool aperture_is_zero(const APERTURE_SHAPE& shape) {
  const EXTENT e = shape.extent(true);
  return e.w == 0 && e.h == 0;
}

// The bucket's type decides which struct the record is read as, so the two must belong together.
// The final true lets a flash take the global prepared outline: outside a walk that result has to
// be empty or built for this very bucket.
lPOLYGROUP* dbp_outline(const DBP& dbp) {
  if (!dbp.bucket || !dbp.record) return nullptr;
  ELEMENT_PARTS parts;
  parts.type = dbp.bucket->type;
  // The test leans on the order of the type numbers: the kinds drawn with an aperture come first,
  // polygon and path after them.
  if (parts.type <= EL_ARC) parts.shape = &bucket_aperture_shape(dbp.bucket);
  switch (parts.type) {
    case EL_PAD: {
      const auto* pad = static_cast<const PAD_REC*>(dbp.record);
      parts.segment = lSEG::line(pad->x, pad->y, pad->x, pad->y);
      break;
    }
    case EL_TRACE: {
      const auto* t = static_cast<const TRACE_REC*>(dbp.record);
      parts.segment = lSEG::line(t->x1, t->y1, t->x2, t->y2);
      break;
    }
    case EL_ARC: parts.arc = &static_cast<const ARC_REC*>(dbp.record)->arc; break;
    case EL_POLYGON: parts.polygon = &static_cast<const POLY_REC*>(dbp.record)->group; break;
    case EL_PATH: parts.path = static_cast<pkPOLY_D*>(dbp.record); break;
    default: return nullptr;
  }
  return outline_of_parts(parts, true);
}

// All parts are filled whatever the type, since outline_of_parts reads only those it needs. The
// prepared result is refused here because it belongs to some bucket of a walk and not to this
// handle's aperture.
lPOLYGROUP* handle_outline(const EL_HANDLE& handle) {
  ELEMENT_PARTS parts;
  parts.type = handle.type;
  if (parts.type <= EL_ARC) parts.shape = &aperture_at(handle.aperture).shape;
  parts.segment = lSEG::line(handle.x1, handle.y1, handle.type == EL_PAD ? handle.x1 : handle.x2,
                             handle.type == EL_PAD ? handle.y1 : handle.y2);
  parts.arc = &handle.arc;
  parts.polygon = handle.polygon;
  parts.path = handle.path;
  lPOLYGROUP* out = outline_of_parts(parts, false);
  if (out && (handle.offset_x || handle.offset_y))
    for (lPOLYGROUP* g = out; g; g = g->next) g->translate({handle.offset_x, handle.offset_y});
  return out;
}

// The answer tells only whether the element had an outline: it is also true when the callback
// stopped early or every group was skipped. The shape passed on is a local of the loop, so the
// callback must not keep a reference to it.
bool each_placed_outline(const std::function<bool(const pkPOLY&)>& each) {
  POLYGROUP_PTR outline(dbp_outline(current_element));
  if (!outline) return false;
  const lPOINT shift{repeat_offset.x, repeat_offset.y};
  for (const lPOLYGROUP* g = outline.get(); g; g = g->next) {
    if (!g->polygons) continue;
    pkPOLY shape(*g);
    // Moved before prepare(), so that the preparation works on the placed coordinates.
    if (shift.x || shift.y) shape.translate(shift);
    shape.prepare();
    if (shape.is_empty() || !shape.outer) continue;
    if (!each(shape)) break;
  }
  return true;
}

// The old result goes first in every case, even for kinds that build nothing, so no later flash
// can pick it up. Polygons and paths need no aperture and always pass, a zero aperture makes the
// walk skip the bucket, and a flash bucket passes only if its outline could be built.
bool bucket_outline_prepare_for(EL_BUCKET* bucket, const APERTURE_SHAPE& shape) {
  clear_outline_result();
  if (bucket->type > EL_ARC) return true;
  if (aperture_is_zero(shape)) return false;
  if (bucket->type != EL_PAD) return true;
  return flash_outline(shape);
}

bool bucket_outline_prepare(EL_BUCKET* bucket) {
  // The empty shape is a mere filler: for these types the call returns before it looks at the
  // shape.
  if (bucket->type > EL_ARC) return bucket_outline_prepare_for(bucket, APERTURE_SHAPE());
  return bucket_outline_prepare_for(bucket, bucket_aperture_shape(bucket));
}

// A flash bucket is built at its first meeting, built again and kept at its second, and put back
// from the third on. In a walk A, B, A, B, A the outline of A is built twice and restored once.
// Buckets are known by address, so they must outlive the cache.
bool BUCKET_OUTLINE_CACHE::prepare(EL_BUCKET* bucket) {
  if (bucket->type != EL_PAD) {
    // The call below empties the global result, so the remembered bucket must be forgotten too.
    // Otherwise a return to it would be answered with its old success while no outline is there.
    current_ = nullptr;
    return bucket_outline_prepare(bucket);
  }
  if (bucket == current_) return current_ok_;
  current_ = bucket;
  if (const auto found = kept_.find(bucket); found != kept_.end()) {
    flash_outline_result.assign(found->second.outline);
    flash_inner_point = found->second.inner_point;
    // A failure is kept like a success, so a bucket whose outline cannot be built is not tried
    // again at each copy.
    return current_ok_ = found->second.ok;
  }
  current_ok_ = bucket_outline_prepare(bucket);
  // Kept from the second meeting on: most buckets stand in no block and are met once.
  if (!met_.insert(bucket).second) {
    KEPT& k = kept_[bucket];
    k.outline.assign(flash_outline_result);
    k.inner_point = flash_inner_point;
    k.ok = current_ok_;
  }
  return current_ok_;
}

// With orient_only the crossings are left as they are and just the orientation is set; the group
// passed in is not changed either way.
lPOLYGROUP* repaired_group_copy(bool orient_only, const lPOLYGROUP& group) {
  POLYGROUP_LIST list;
  list.init_from_group_copy(group);
  if (orient_only) list.set_orientation(true);
  else list.make_well_formed(true, false, false);
  lPOLYGROUP* out = list.first;
  list.first = nullptr;
  return out;
}

// ---- Outline callbacks and sets ----------------------------------------------------------------

LAYER_POLY_SET* outline_current_set = nullptr;

namespace {

// Polygon serial -> the record it was made from, filled while OUTLINE_MODE_TAG_SOURCE is set.
std::unordered_map<int64_t, DBP> outline_sources;

// The entries refer to stored records, so they have to go when the job is cleared as well as on a
// reset.
void forget_outline_sources() { outline_sources.clear(); }

const bool outline_state_registered = register_reset_state("element outline sets", [] {
  outline_current_set = nullptr;
  forget_outline_sources();
});

// The current element's outline at its repeat, handed to the current set.
uint32_t add_current_outline() {
  // The outline is in the element's own coordinates; the repeat offset below moves it to the copy
  // being visited. Without an outline the answer is 0 even while OUTLINE_MODE_ANSWER_3 is set.
  lPOLYGROUP* outline = dbp_outline(current_element);
  if (!outline || !outline_current_set) {
    // With no set to take the list over, it has to be freed here.
    free_polygroup_list(outline);
    return 0;
  }
  if (repeat_offset.x || repeat_offset.y)
    for (lPOLYGROUP* g = outline; g; g = g->next) g->translate({repeat_offset.x, repeat_offset.y});
  add_outlines_to_set(*outline_current_set, outline, false);
  return (element_outline_options & OUTLINE_MODE_ANSWER_3) ? 3 : 0;
}

// Polygons are made well formed by dbp_outline already and never stop a walk.
uint32_t add_current_polygon() {
  // The mode word is global, so it is put back after the call. The answer is 0 whatever
  // add_current_outline returned.
  const uint32_t saved = element_outline_options;
  element_outline_options &= ~OUTLINE_MODE_ANSWER_3;
  add_current_outline();
  element_outline_options = saved;
  return 0;
}

}  // namespace

OUTLINE_CALLBACK_TABLE outline_callbacks(uint32_t kinds) {
  // Entries start as null and stay so for kinds left out: a mask of 9 = 1 + 8 fills only the flash
  // and polygon entries.
  OUTLINE_CALLBACK_TABLE table{};
  for (uint8_t type = EL_PAD; type <= EL_PATH; ++type)
    if (kinds & outline_kind_of(type)) table[type] = type == EL_POLYGON ? add_current_polygon : add_current_outline;
  return table;
}

void add_groups_to_set(LAYER_POLY_SET& set, POLYGROUP_LIST& list, bool all) {
  do {
    lPOLYGROUP* g = list.pop_front();
    // The only way out when all is set: the loop runs until the list is empty.
    if (!g) return;
    for (lPOLY* p = g->polygons; p; p = p->next) {
      // An old mark is cleared before the hook runs, so a polygon ends up marked only if the
      // hook's bits say so.
      p->flags &= ~POLY_MARK;
      if (element_outline_hook) p->flags |= element_outline_hook(p);
      if (element_outline_options & OUTLINE_MODE_TAG_SOURCE) outline_sources[p->serial] = current_element;
    }
    set.add_group(g);
  } while (all);
}

// The list is consumed in each case, so the caller must not touch or free it afterwards. True
// means that a list was given, not that the set grew.
bool add_outlines_to_set(LAYER_POLY_SET& set, lPOLYGROUP* list, bool keep_orientation) {
  if (!list) return false;
  POLYGROUP_LIST groups;
  groups.first = list;
  if (!keep_orientation) {
    groups.first->set_orientation(true);
    groups.first->clean();
  }
  if (lPOLYGROUP::is_degenerate(groups.first)) {
    free_polygroup_list(groups.first);
    groups.first = nullptr;
    return true;
  }
  add_groups_to_set(set, groups, true);
  if (current_progress_reporter) {
    const uint32_t added = ++current_progress_reporter->counters[0];
    // The low eight bits are 0 at 256, 512, 768 and so on, so progress is shown once per 256 lists
    // added.
    if ((added & 255) == 0) progress_count_throttled(static_cast<int>(added));
  }
  return true;
}

// Answers from the tags of all adds since the last clear or reset, not just of the latest fill.
DBP outline_source(const lPOLY& polygon) {
  const auto it = outline_sources.find(polygon.serial);
  return it == outline_sources.end() ? DBP{} : it->second;
}

namespace {

// Passed as the argument to both visitors below. The cache lives for one walk only, so its bucket
// addresses cannot go stale between fills.
struct OUTLINE_WALK {
  OUTLINE_CALLBACK_TABLE table;
  BUCKET_OUTLINE_CACHE prepared;
};

bool visible_outline_bucket(EL_BUCKET* bucket, void* arg) {
  // The visibility test comes first, so no outline is built for a hidden bucket; a false answer
  // skips the bucket's records.
  return bucket->is_visible() && static_cast<OUTLINE_WALK*>(arg)->prepared.prepare(bucket);
}

// The callback's own answer is dropped, so OUTLINE_MODE_ANSWER_3 has no effect on this walk.
bool run_outline_callback(void* arg) {
  if (OUTLINE_CALLBACK fn = static_cast<OUTLINE_WALK*>(arg)->table[current_element.bucket->type]) fn();
  return true;
}

}  // namespace

int32_t fill_set_from_layer(LAYER_POLY_SET& set, uint32_t kinds) {
  // A static local, so the clear callback is registered once, at the first fill.
  static const bool registered = (register_clear_callback(forget_outline_sources), true);
  (void)registered;
  OUTLINE_WALK walk{outline_callbacks(kinds), {}};
  LAYER_POLY_SET* saved_set = outline_current_set;
  // The callbacks find their set through this global. RESTORE puts the former one back on every
  // way out, an exception included, so a fill may run inside another.
  outline_current_set = &set;
  struct RESTORE {
    LAYER_POLY_SET* saved;
    ~RESTORE() { outline_current_set = saved; }
  } restore{saved_set};
  OUTLINE_SCOPE outlines;
  EL_SNAPSHOT snapshot;
  // For a layer out of range nothing is added, but the set's box and count are still worked out
  // below.
  if (set.layer >= 1 && set.layer <= MAX_LAYER)
    for (int database = 0; database < 2; ++database) {
      if (!element_dbs[database].is_shown()) continue;
      for (SUBLAYER* s = element_dbs[database].layers[set.layer].first; s; s = s->next)
        walk_sublayer_elements(s, visible_outline_bucket, run_outline_callback, &walk, true);
    }
  set.tree_to_list();
  set.count = bbox_of_polygroups(set.bounds, set.groups.first);
  return set.count;
}

// ---- The bound of the outline builds ------------------------------------------------------------

namespace {

// Dividing first avoids the overflow it tests for: with a = 2^40 and b = 2^30, UINT64_MAX / b is
// 2^34 - 1, a is larger, and the result sticks at UINT64_MAX. The test of b guards the division.
uint64_t saturated_product(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// The outlines one flash of the aperture makes: its primitives for a custom shape, else one.
uint64_t pad_weight(uint32_t aperture) {
  if (aperture >= APERTURE_COUNT) return 1;
  const APERTURE_SHAPE& shape = aperture_at(aperture).shape;
  if (shape.data.empty()) return 1;
  const std::vector<uint8_t> list = aperture_primitive_list(shape);
  // At least 1, so a custom aperture with an empty primitive list still counts as one outline.
  return std::max<uint64_t>(1, list.empty() ? 0 : list_record_count(list));
}

}  // namespace

// Recurses into blocks with the product of all copies around them. In a 10 by 20 block within a
// list made 3 times, copies is 600, and a bucket of 4 flashes with 5 primitives each adds 4 * 5 *
// 600 = 12000. The loop ends once the limit is passed, so the total is then only known to be too
// large.
void ELEMENT_OUTLINE_COUNT::count_list(const BUCKET_HEAD* head, uint64_t copies) {
  for (const EL_BUCKET* b = head ? head->first : nullptr; b && !over(); b = b->next) {
    if (const SR_BLOCK* block = b->sr_block()) {
      // Negative repeat counts are taken as 0, and each factor is widened before the
      // multiplication so that it cannot overflow an int.
      const uint64_t n = uint64_t(std::max(block->params.nx, 0)) * uint64_t(std::max(block->params.ny, 0));
      count_list(block, saturated_product(copies, n));
    } else if (b->type == EL_GROUP) {
      count_list(b->block, copies);
    } else if ((outline_kind_of(b->type) & kinds) && (!visible_only || b->is_visible())) {
      uint64_t records = 0;
      for (const EL_REC* r = b->first; r; r = r->next) ++records;
      const uint64_t weight = b->type == EL_PAD ? pad_weight(b->aperture) : 1;
      const uint64_t n = saturated_product(saturated_product(records, weight), copies);
      // Tests the room left before adding, so the total sticks at the maximum and cannot wrap
      // round to a small value that would pass the limit.
      total = n > UINT64_MAX - total ? UINT64_MAX : total + n;
    }
  }
}

// The text names ELEMENT_OUTLINE_BOUND, so it fits a count made with the default limit.
void show_outline_bound_error(int layer) {
  const std::string text = str_printf(
      "Layer %d holds more than %llu element outlines (every copy of a step-and-repeat block and every primitive of "
      "a custom aperture counted): its outlines were not built",
      layer, static_cast<unsigned long long>(ELEMENT_OUTLINE_BOUND));
  show_error_number(42, text.c_str());
}

// ---- Reference operations ---------------------------------------------------------------------

void dbp_list_bbox(const CListE<DBP>& list, lRECT& out, bool with_aperture) {
  out = lRECT::empty();
  for (const auto* n = list.head; n; n = n->next) {
    lRECT box;
    dbp_bbox(n->item, box, with_aperture);
    // A box that is not ordered is left out so that it cannot distort the union.
    if (box.is_ordered()) out.add(box);
  }
}

void dbp_inner_point(const DBP& dbp, lPOINT& out) {
  // This stays the answer on each path that finds nothing better: an empty reference, a flash
  // whose outline cannot be built, a path without vertices.
  out = current_flash_position;
  if (!dbp.bucket || !dbp.record) return;
  switch (dbp.bucket->type) {
    case EL_PAD: {
      const auto* pad = static_cast<const PAD_REC*>(dbp.record);
      // Built into a local list, so the outline prepared for a walk is neither used nor disturbed.
      POLYGROUP_LIST outline;
      if (!flash_outline_into(outline, bucket_aperture_shape(dbp.bucket))) return;
      lRECT box;
      outline.get_bbox(box);
      box.center(out);
      // The centre is that of the outline's box, which need not be the flash point when the
      // aperture is lopsided.
      out = {out.x + pad->x, out.y + pad->y};
      return;
    }
    case EL_TRACE: {
      const auto* t = static_cast<const TRACE_REC*>(dbp.record);
      lRECT box{std::min(t->x1, t->x2), std::min(t->y1, t->y2), std::max(t->x1, t->x2), std::max(t->y1, t->y2)};
      box.center(out);
      return;
    }
    case EL_ARC: arc_segment(static_cast<const ARC_REC*>(dbp.record)->arc).arc_midpoint(out); return;
    case EL_POLYGON: static_cast<const POLY_REC*>(dbp.record)->group.inner_point(out); return;
    case EL_PATH:
      if (const lPOLY* line = static_cast<pkPOLY_D*>(dbp.record)->outline(); line && line->used > 0)
        out = line->vertex_point(0);
      return;
    default: return;
  }
}

// Traces and arcs are measured to their centre line, without the aperture's width. centre_only
// changes the result for flashes alone.
uint32_t dbp_distance(const DBP& dbp, int32_t x, int32_t y, bool centre_only) {
  if (!dbp.bucket || !dbp.record) return NO_DISTANCE;
  const lPOINT p{x, y};
  switch (dbp.bucket->type) {
    case EL_PAD: {
      const auto* pad = static_cast<const PAD_REC*>(dbp.record);
      if (!centre_only) {
        POLYGROUP_LIST outline;
        if (flash_outline_into(outline, bucket_aperture_shape(dbp.bucket))) {
          outline.translate({pad->x, pad->y});
          return distance_to_point_all(outline, x, y);
        }
      }
      // Also reached when the flash outline cannot be built. The 64-bit difference matters:
      // 2000000000 less -2000000000 does not fit in 32 bits.
      return static_cast<uint32_t>(rounded_hypot(static_cast<int64_t>(x) - pad->x, static_cast<int64_t>(y) - pad->y));
    }
    case EL_TRACE: {
      const auto* t = static_cast<const TRACE_REC*>(dbp.record);
      return static_cast<uint32_t>(point_edge_distance(lSEG::line(t->x1, t->y1, t->x2, t->y2), p));
    }
    case EL_ARC:
      return static_cast<uint32_t>(point_edge_distance(arc_segment(static_cast<const ARC_REC*>(dbp.record)->arc), p));
    case EL_POLYGON: return distance_to_point_all(static_cast<const POLY_REC*>(dbp.record)->group, x, y);
    case EL_PATH: {
      auto& path = *static_cast<pkPOLY_D*>(dbp.record);
      // NO_DISTANCE has all bits set, so any real distance wins the comparisons below, and a path
      // with neither outline nor leads returns it unchanged.
      uint32_t best = NO_DISTANCE;
      if (const lPOLY* line = path.outline()) best = distance_to_point_all(*line, x, y);
      if (path.has_lead())
        for (const lSEG* lead : {&path.lead_in, &path.lead_out})
          if (lead->has_length()) best = std::min(best, static_cast<uint32_t>(point_edge_distance(*lead, p)));
      return best;
    }
    default: return NO_DISTANCE;
  }
}

int32_t dbp_aperture_min_size(const DBP& dbp) {
  if (!dbp.bucket || !dbp.record || dbp.bucket->type > EL_ARC) return 0;
  const EXTENT e = bucket_aperture_shape(dbp.bucket).extent(true);
  return std::min(e.w, e.h);
}

void dbp_aperture_frame(const DBP& dbp, APERTURE_FRAME& out, int32_t dx, int32_t dy) {
  out = APERTURE_FRAME{};
  if (!dbp.bucket || dbp.bucket->type > EL_ARC) return;
  const APERTURE_SHAPE& shape = bucket_aperture_shape(dbp.bucket);
  const EXTENT e = shape.extent(true);
  const bool obround = shape.type == SHAPE_OBROUND || shape.type == SHAPE_OBROUND2;
  if (shape.type == SHAPE_ROUND || shape.type == SHAPE_NC_TOOL || (obround && e.w == e.h)) {
    out.circle = true;
    // Rounded up so that the circle covers an odd width: 25 gives a radius of 13, 24 gives 12.
    out.radius = (e.w + 1) / 2;
    out.box = {dx - out.radius, dy - out.radius, dx + out.radius, dy + out.radius};
    return;
  }
  if (obround) {
    // The straight middle part: the longer side less the shorter one, centred.
    const int32_t straight = std::abs(e.w - e.h);
    // For 101 by 40 the straight part is 61 and half is 30, so the box runs from dx - 30 to dx +
    // 31. Starting from the low end keeps the full 61 that two halves of 30 would lose. The box
    // has no height, or no width when the aperture stands upright.
    const int32_t half = straight / 2;
    out.box =
        e.w > e.h ? lRECT{dx - half, dy, dx - half + straight, dy} : lRECT{dx, dy - half, dx, dy - half + straight};
    return;
  }
  const lRECT box = shape.box();
  out.box = {box.xmin + dx, box.ymin + dy, box.xmax + dx, box.ymax + dy};
}

void dbp_aperture_frame_here(const DBP& dbp, APERTURE_FRAME& out) {
  lPOINT at;
  dbp_anchor_point(dbp, at);
  dbp_aperture_frame(dbp, out, at.x, at.y);
}

bool dbp_restore_into_target(const DBP& dbp) {
  if (!dbp.bucket || !dbp.record || dbp.bucket->type > EL_POLYGON) return false;
  EL_BUCKET* target = dbp.bucket->target_like();
  target->add_copy(static_cast<const EL_REC*>(dbp.record));
  // The box grows by the record at the head of the bucket, so this relies on add_copy putting the
  // new copy in front.
  target->box.add(record_box(target->type, target->first));
  return true;
}

namespace {
bool note_trace_bucket(EL_BUCKET* bucket, void* arg) {
  // True here means carry on: a bucket of another kind is passed over without ending the walk.
  if ((bucket->type != EL_TRACE && bucket->type != EL_ARC) || !bucket->is_visible() || bucket->is_clear()) return true;
  auto& list = *static_cast<CListE<DBP>*>(arg);
  for (EL_REC* r = bucket->first; r; r = r->next) list.AddTail({bucket, r});
  return true;
}
}  // namespace

void collect_visible_trace_refs(CListE<DBP>& list, int database) {
  walk_layer_set_buckets(database, LAYER_SET(true), note_trace_bucket, &list);
}

bool clip_primitives_begin_bucket(EL_BUCKET* bucket) {
  // Emptied for every bucket, so one that holds no flashes does not inherit the outline of the
  // bucket before it.
  clear_outline_result();
  if (bucket->type == EL_PAD) flash_outline(bucket_aperture_shape(bucket));
  return true;
}

// ---- Touch test -------------------------------------------------------------------------------

namespace {

// A degenerate group on either side never meets anything, and this is settled before the costlier
// preparation.
bool groups_meet(const lPOLYGROUP& a, const lPOLYGROUP& b) {
  if (lPOLYGROUP::is_degenerate(&a) || lPOLYGROUP::is_degenerate(&b)) return false;
  pkPOLY pa(a), pb(b);
  pa.prepare(true);
  pb.prepare(true);
  return !pa.is_empty() && !pb.is_empty() && relation(pa, pb) != 0;
}

// The element's centre line drawn 2 units wide: the thinnest stroke that still has an area, so a
// line through the area meets it as its outline would.
lPOLYGROUP* centre_line_of(const DBP& dbp) {
  std::vector<lSEG> segments;
  switch (dbp.bucket->type) {
    case EL_TRACE: {
      const auto* t = static_cast<const TRACE_REC*>(dbp.record);
      segments.push_back(lSEG::line(t->x1, t->y1, t->x2, t->y2));
      break;
    }
    case EL_ARC: return stroke_arc_outline(static_cast<const ARC_REC*>(dbp.record)->arc, 2);
    case EL_PATH: segments = path_segments(*static_cast<pkPOLY_D*>(dbp.record), false); break;
    // Flashes and polygons have no centre line, so dbp_touches answers false for one that has no
    // outline.
    default: return nullptr;
  }
  POLYGROUP_LIST strokes;
  LIST_TAIL<lPOLYGROUP> arcs(strokes.first);  // straight strokes go in front, arcs at the end
  for (const lSEG& s : segments) {
    if (s.is_arc()) {
      if (lPOLYGROUP* g = stroke_arc_outline(outline_arc_words(s), 2)) arcs.append(g);
    } else {
      add_segment_stroke(s, strokes, 2);
    }
  }
  lPOLYGROUP* out = strokes.first;
  strokes.first = nullptr;
  return out;
}

}  // namespace

// The boxes are compared first, which saves building outlines for elements far from the area. If
// there is an outline it decides alone; the centre line serves cases such as a trace with a zero
// aperture. Through dbp_outline a flash uses the prepared result here too, so that must match its
// bucket.
bool dbp_touches(const DBP& dbp, const lPOLYGROUP& area) {
  if (!dbp.bucket || !dbp.record || !area.polygons) return false;
  lRECT box;
  dbp_bbox(dbp, box, true);
  if (!box.is_ordered() || box.disjoint(area.polygons->box)) return false;
  POLYGROUP_PTR outline(dbp_outline(dbp));
  if (outline) {
    for (const lPOLYGROUP* g = outline.get(); g; g = g->next)
      if (groups_meet(*g, area)) return true;
    return false;
  }
  POLYGROUP_PTR lines(centre_line_of(dbp));
  for (const lPOLYGROUP* g = lines.get(); g; g = g->next)
    if (groups_meet(*g, area)) return true;
  return false;
}

// ---- Reference sets ---------------------------------------------------------------------------

bool DBP_SET::by_record(const DBP& a, const DBP& b) {
  // Compared as integers because C++ leaves < unspecified for pointers to unrelated objects. Two
  // references are equal when they name the same record, whatever their buckets.
  return reinterpret_cast<uintptr_t>(a.record) < reinterpret_cast<uintptr_t>(b.record);
}

size_t DBP_SET::sort() { return sort_with(by_record); }

size_t DBP_SET::sort_with(COMPARATOR comparator) {
  comparator_ = comparator;
  if (sorted_.empty()) {
    sorted_.swap(gathered_);
    gathered_.clear();
    std::sort(sorted_.begin(), sorted_.end(), comparator_);
  }
  return sorted_.size();
}

// Searches the sorted array only, so references still waiting to be sorted are not found.
// lower_bound gives the first item not below dbp; if dbp is not below that item either, the two
// are equal.
bool DBP_SET::contains(const DBP& dbp) const {
  const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), dbp, comparator_);
  return it != sorted_.end() && !comparator_(dbp, *it);
}

// ---- Polygons into new layers -----------------------------------------------------------------

namespace {

int placement_base_layer = 0;  // 0: not worked out since the last clear

void forget_placement_base() { placement_base_layer = 0; }

int highest_layer_with_elements() {
  // Carried over between the databases: if the first one has elements up to layer 12, the second
  // is searched only down to layer 13.
  int highest = 0;
  for (const ELEMENT_DB& db : element_dbs)
    for (int l = MAX_LAYER; l > highest; --l)
      if (db.layers[l].has_sublayers()) {
        highest = l;
        break;
      }
  return highest;
}

}  // namespace

bool place_polygon_in_new_layer(const lPOLYGROUP& group, int offset, bool scratch) {
  static const bool registered = (register_clear_callback(forget_placement_base), true);
  (void)registered;
  EL_SNAPSHOT snapshot;
  const bool first_call = placement_base_layer == 0;
  if (first_call) placement_base_layer = highest_layer_with_elements() + 1;
  // With layer 5 the highest in use the base is 6, and offsets 0 and 1 go to layers 7 and 8.
  // Offsets past MAX_LAYER all share that last layer.
  const int layer = std::min(placement_base_layer + 1 + offset, MAX_LAYER);
  if (first_call) {
    set_layer_state_bits(layer, false, 0x10);
    set_layer_state_bits(layer, scratch, LAYER_SCRATCH);
  }
  // The target database is global state, so it is saved before being switched to 0 and restored at
  // the end.
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = 0;
  find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* copy = copy_polygon_group(group);
  // The element stands for this one group, so the copy must not carry a link to the group's
  // neighbours.
  copy->next = nullptr;
  bool placed = false;
  if (!lPOLYGROUP::is_degenerate(copy)) {
    add_polygon_record(copy);
    placed = true;
  } else {
    delete copy;
  }
  // The bucket was made before it was known whether the group could be placed, so an empty one is
  // removed again.
  drop_current_bucket_if_empty();
  restore_database_bytes(saved);
  return placed;
}

void report_debug_exception(const DEBUG_EXCEPTION& exception, POLYGROUP_LIST* groups) {
  // For these two codes the groups are used up and the caller's list is left empty; for other
  // codes the list is not touched.
  if (groups && (exception.code == 0 || exception.code == 1)) {
    int offset = 0;
    for (const lPOLYGROUP* g = groups->first; g; g = g->next) {
      place_polygon_in_new_layer(*g, offset, false);
      // Counts every group, including one that could not be placed, so the layer offset matches
      // the group's position in the list.
      if (exception.code == 1) ++offset;
    }
    free_polygroup_list(groups->first);
    groups->first = nullptr;
  }
  // The text goes through "%s", so a percent sign in it is not read as a format.
  if (!exception.text.empty()) show_error("%s", exception.text.c_str());
}
