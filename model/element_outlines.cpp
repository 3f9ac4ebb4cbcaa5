#include "model/element_outlines.h"

#include <algorithm>
#include <memory>

#include "geometry/intersection_tests.h"
#include "model/aperture_outlines.h"
#include "model/dcode_table.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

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
  list.first = nullptr;
  return out;
}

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
  const APERTURE_SHAPE* shape = nullptr;
  lSEG segment;  // flash point in (x1, y1); trace ends
  const ARC_WORDS* arc = nullptr;
  const lPOLYGROUP* polygon = nullptr;
  pkPOLY_D* path = nullptr;
};

lPOLYGROUP* outline_of_parts(const ELEMENT_PARTS& e, bool use_prepared) {
  switch (e.type) {
    case EL_PAD: return flash_at(*e.shape, {e.segment.x1, e.segment.y1}, use_prepared);
    case EL_TRACE:
      if (aperture_is_zero(*e.shape)) return nullptr;
      return finished_stroke(trace_outline(e.segment, *e.shape), false);
    case EL_ARC:
      if (aperture_is_zero(*e.shape)) return nullptr;
      return finished_stroke(stroke_arc_outline(*e.arc, flash_width(*e.shape)), true);
    case EL_POLYGON: return e.polygon ? well_formed_copy(*e.polygon) : nullptr;
    case EL_PATH: return e.path ? finished_stroke(stroked_path_outline(*e.path), true) : nullptr;
    default: return nullptr;
  }
}

}  // namespace

OUTLINE_SCOPE::OUTLINE_SCOPE() { clear_outline_result(); }
OUTLINE_SCOPE::~OUTLINE_SCOPE() { clear_outline_result(); }

uint32_t outline_kind_of(uint8_t element_type) { return element_type <= EL_PATH ? 1u << element_type : 0; }

bool aperture_is_zero(const APERTURE_SHAPE& shape) {
  const EXTENT e = shape.extent(true);
  return e.w == 0 && e.h == 0;
}

lPOLYGROUP* dbp_outline(const DBP& dbp) {
  if (!dbp.bucket || !dbp.record) return nullptr;
  ELEMENT_PARTS parts;
  parts.type = dbp.bucket->type;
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

bool bucket_outline_prepare_for(EL_BUCKET* bucket, const APERTURE_SHAPE& shape) {
  clear_outline_result();
  if (bucket->type > EL_ARC) return true;
  if (aperture_is_zero(shape)) return false;
  if (bucket->type != EL_PAD) return true;
  return flash_outline(shape);
}

bool bucket_outline_prepare(EL_BUCKET* bucket) {
  if (bucket->type > EL_ARC) return bucket_outline_prepare_for(bucket, APERTURE_SHAPE());
  return bucket_outline_prepare_for(bucket, bucket_aperture_shape(bucket));
}

lPOLYGROUP* repaired_group_copy(bool orient_only, const lPOLYGROUP& group) {
  POLYGROUP_LIST list;
  list.init_from_group_copy(group);
  if (orient_only) list.set_orientation(true);
  else list.make_well_formed(true, false, false);
  lPOLYGROUP* out = list.first;
  list.first = nullptr;
  return out;
}

// ---- Touch test -------------------------------------------------------------------------------

namespace {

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
    default: return nullptr;
  }
  POLYGROUP_LIST strokes;
  for (const lSEG& s : segments) {
    if (s.is_arc()) {
      if (lPOLYGROUP* g = stroke_arc_outline(outline_arc_words(s), 2)) list_append(strokes.first, g);
    } else {
      add_segment_stroke(s, strokes, 2);
    }
  }
  lPOLYGROUP* out = strokes.first;
  strokes.first = nullptr;
  return out;
}

}  // namespace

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

bool DBP_SET::contains(const DBP& dbp) const {
  const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), dbp, comparator_);
  return it != sorted_.end() && !comparator_(dbp, *it);
}

// ---- Polygons into new layers -----------------------------------------------------------------

namespace {

int placement_base_layer = 0;  // 0: not worked out since the last clear

void forget_placement_base() { placement_base_layer = 0; }

int highest_layer_with_elements() {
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
  const int layer = std::min(placement_base_layer + 1 + offset, MAX_LAYER);
  if (first_call) {
    set_layer_state_bits(layer, false, 0x10);
    set_layer_state_bits(layer, scratch, LAYER_SCRATCH);
  }
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = 0;
  find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* copy = copy_polygon_group(group);
  copy->next = nullptr;
  bool placed = false;
  if (!lPOLYGROUP::is_degenerate(copy)) {
    add_polygon_record(copy);
    placed = true;
  } else {
    delete copy;
  }
  drop_current_bucket_if_empty();
  restore_database_bytes(saved);
  return placed;
}

void report_debug_exception(const DEBUG_EXCEPTION& exception, POLYGROUP_LIST* groups) {
  if (groups && (exception.code == 0 || exception.code == 1)) {
    int offset = 0;
    for (const lPOLYGROUP* g = groups->first; g; g = g->next) {
      place_polygon_in_new_layer(*g, offset, false);
      if (exception.code == 1) ++offset;
    }
    free_polygroup_list(groups->first);
    groups->first = nullptr;
  }
  if (!exception.text.empty()) show_error("%s", exception.text.c_str());
}
