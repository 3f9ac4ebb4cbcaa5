#include "model/el_handle.h"

#include <algorithm>
#include <cmath>

#include "geometry/transform.h"
#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/element_outlines.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/walks.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"

EL_HANDLE current_el_handle;
EL_HANDLE secondary_el_handle;
lPOINT current_flash_position;

namespace {

bool handle_is_empty(const EL_HANDLE& h) {
  return h.type == EL_NONE && !h.props && !h.polygon && !h.path && h.offset_x == 0 && h.offset_y == 0;
}

bool handles_are_default() {
  return (current_el_handle.type == EL_NONE || current_el_handle.type == 0) && !current_el_handle.props &&
         !current_el_handle.polygon && !current_el_handle.path && handle_is_empty(secondary_el_handle);
}

void reset_handles() {
  reset_global_handles();
  current_el_handle = EL_HANDLE();
  current_flash_position = {};
}

const bool handles_registered = register_process_state("global element handles", handles_are_default, reset_handles);

// Copies every field, the object pointers included (no ownership moves).
void raw_copy(EL_HANDLE& dst, const EL_HANDLE& src) {
  dst.type = src.type;
  dst.aperture = src.aperture;
  dst.database = src.database;
  dst.layer = src.layer;
  dst.ordinal = src.ordinal;
  dst.net = src.net;
  dst.props = src.props;
  dst.offset_x = src.offset_x;
  dst.offset_y = src.offset_y;
  dst.x1 = src.x1, dst.y1 = src.y1, dst.x2 = src.x2, dst.y2 = src.y2;
  dst.arc = src.arc;
  dst.polygon = src.polygon;
  dst.path = src.path;
  dst.picked_poly = src.picked_poly;
  dst.picked_index = src.picked_index;
  dst.picked_end = src.picked_end;
  dst.borrowed = src.borrowed;
  dst.props_borrowed = src.props_borrowed;
}

int compare_points(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  if (ax != bx) return ax < bx ? -1 : 1;
  if (ay != by) return ay < by ? -1 : 1;
  return 0;
}

double arc_sweep(const ARC_WORDS& a) {
  if ((a.quadrants & 31) == 31) return 2 * M_PI;
  double a1 = std::atan2(a.y1, a.x1), a2 = std::atan2(a.y2, a.x2);
  double s = std::fmod(a1 - a2 + 4 * M_PI, 2 * M_PI);
  if (s == 0 && (a.quadrants & 15) == 15) s = 2 * M_PI;
  return s;
}

int64_t rounded_distance(int64_t dx, int64_t dy) {
  return static_cast<int64_t>(std::rint(std::sqrt(static_cast<double>(dx * dx + dy * dy))));
}

lPOINT polygon_start(const lPOLYGROUP* g) {
  lPOINT p = current_flash_position;
  if (g) poly_first_vertex(g->polygons, p);
  return p;
}

}  // namespace

void arc_abs_ends(const ARC_WORDS& a, int32_t out[4]) {
  out[0] = a.cx + a.x1;
  out[1] = a.cy + a.y1;
  out[2] = a.cx + a.x2;
  out[3] = a.cy + a.y2;
}

void reset_global_handles() {
  secondary_el_handle.reset();
  current_el_handle.reset();
}

CListE<GROUP_POLYGON>& collect_group_polygons(CListE<GROUP_POLYGON>& list, lPOLYGROUP* group) {
  for (lPOLY* p = group ? group->polygons : nullptr; p; p = p->next) list.AddTail({group, p});
  return list;
}

lPOLYGROUP* copy_polygon_group(const lPOLYGROUP& group) {
  return new_polygroup(copy_poly_chain(group.polygons), group.net);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void EL_HANDLE::reset() {
  if (!borrowed) {
    if (!props_borrowed) free_property_list(props);
    free_polygroup(polygon);
    delete path;
  }
  detach();
  type = EL_NONE;
  offset_x = offset_y = 0;
}

void EL_HANDLE::detach() {
  props = nullptr;
  polygon = nullptr;
  path = nullptr;
  picked_poly = nullptr;
  borrowed = false;
  props_borrowed = false;
}

namespace {
// A handle that borrowed a whole element lets go of it without freeing anything: from here on what
// it holds is its own, apart from a list it borrows again.
void stop_borrowing(EL_HANDLE& h) {
  if (h.borrowed) h.detach();
}
}  // namespace

void EL_HANDLE::replace_polygon(lPOLYGROUP* group) {
  stop_borrowing(*this);
  picked_poly = nullptr;  // it pointed into the outlines that go
  free_polygroup(polygon);
  polygon = group;
}

void EL_HANDLE::replace_path(pkPOLY_D* copy) {
  stop_borrowing(*this);
  picked_poly = nullptr;
  delete path;
  path = copy;
}

void EL_HANDLE::borrow_props(CUST_PROP* list) {
  stop_borrowing(*this);
  if (!props_borrowed) free_property_list(props);
  props = list;
  props_borrowed = true;
}

EL_HANDLE& EL_HANDLE::operator=(const EL_HANDLE& o) {
  if (this == &o) return *this;
  reset();
  copy_from(o);
  return *this;
}

void EL_HANDLE::copy_from(const EL_HANDLE& o) {
  raw_copy(*this, o);
  borrowed = false;
  props_borrowed = false;
  props = copy_property_list(o.props);
  polygon = o.polygon ? copy_polygon_group(*o.polygon) : nullptr;
  path = o.path ? new pkPOLY_D(*o.path) : nullptr;
  picked_poly = nullptr;
  if (polygon || path) {
    lPOINT last = model_hooks::last_pick_point();
    pick_segment_near(last.x, last.y, true, true);
  }
}

void EL_HANDLE::set_element(const DBP& dbp, bool copy) {
  auto* rec = static_cast<EL_REC*>(dbp.record);
  type = dbp.bucket->type;
  if (type > EL_PATH) return;
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(rec);
      x1 = p->x, y1 = p->y;
      break;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(rec);
      x1 = t->x1, y1 = t->y1, x2 = t->x2, y2 = t->y2;
      break;
    }
    case EL_ARC:
      arc = static_cast<ARC_REC*>(rec)->arc;
      refresh_ends();
      break;
    case EL_POLYGON: {
      auto* p = static_cast<POLY_REC*>(rec);
      polygon = copy ? copy_polygon_group(p->group) : &p->group;
      break;
    }
    case EL_PATH: {
      auto* p = static_cast<pkPOLY_D*>(rec);
      path = copy ? new pkPOLY_D(*p) : p;
      break;
    }
    default: break;
  }
  net = *element_net_field(type, rec);
  CUST_PROP** pf = element_properties_field(type, rec);
  props = copy ? copy_property_list(pf ? *pf : nullptr) : (pf ? *pf : nullptr);
  borrowed = !copy;
  props_borrowed = false;
}

void EL_HANDLE::load(const DBP& dbp, bool copy) {
  reset();
  if (!dbp.bucket || !dbp.record) return;
  SUBLAYER_ID id = SUBLAYER_ID::from_bucket(dbp.bucket);
  database = id.database;
  layer = id.layer;
  ordinal = id.ordinal;
  aperture = dbp.bucket->type == EL_PATH ? static_cast<pkPOLY_D*>(dbp.record)->tool : dbp.bucket->aperture;
  type = dbp.bucket->type;
  if (type > EL_PATH) return;
  set_element(dbp, copy);
}

// ---------------------------------------------------------------------------------------------
// Geometry

int32_t EL_HANDLE::dcode() const { return aperture_at(aperture).dcode; }

lPOLY* EL_HANDLE::segment_chain() const {
  if (type == EL_POLYGON && polygon) return polygon->polygons;
  if (type == EL_PATH && path) return path->line;
  return nullptr;
}

namespace {
// The segment of the picked outline that starts at the picked index (the first outline and index 0
// when the pick does not fit it); false when there is none.
bool picked_segment(const EL_HANDLE& h, lSEG& out) {
  lPOLY* p = h.picked_poly ? h.picked_poly : h.segment_chain();
  if (!p || p->used <= 0) return false;
  int32_t i = h.picked_index >= 0 && h.picked_index < p->used ? h.picked_index : 0;
  p->get_segment(out, i);
  return true;
}
}  // namespace

bool EL_HANDLE::current_segment(lSEG& out) {
  out = lSEG{};
  // Routing paths here carry no lead segments: a lead pick falls back to the first segment.
  if (type == EL_PATH && picked_index < 0) picked_index = 0;
  return picked_segment(*this, out);
}

void EL_HANDLE::end_points(int32_t out[4]) const {
  switch (type) {
    case EL_ARC: arc_abs_ends(arc, out); break;
    case EL_POLYGON:
    case EL_PATH: {
      lSEG s;
      POINT_PAIR e;
      if (picked_segment(*this, s)) s.abs_ends(e);
      out[0] = e.x1, out[1] = e.y1, out[2] = e.x2, out[3] = e.y2;
      break;
    }
    default: out[0] = x1, out[1] = y1, out[2] = x2, out[3] = y2; break;
  }
  out[0] += offset_x, out[1] += offset_y, out[2] += offset_x, out[3] += offset_y;
}

void EL_HANDLE::refresh_ends() {
  // Pads and traces hold their geometry in these words; only the caches are refreshed.
  if (type != EL_ARC && type != EL_POLYGON && type != EL_PATH) return;
  int32_t e[4];
  end_points(e);
  x1 = e[0], y1 = e[1], x2 = e[2], y2 = e[3];
}

void EL_HANDLE::pick_point(lPOINT& out) const {
  if (type == EL_PAD) {
    out = {x1 + offset_x, y1 + offset_y};
    return;
  }
  if (type == EL_ARC && picked_end == -1) {
    out = {arc.cx + offset_x, arc.cy + offset_y};
    return;
  }
  int32_t e[4];
  end_points(e);
  out = picked_end == 1 ? lPOINT{e[2], e[3]} : lPOINT{e[0], e[1]};
}

int32_t* EL_HANDLE::picked_point_ref() {
  refresh_ends();
  if (type == EL_ARC && picked_end == -1) return &arc.cx;
  return picked_end == 1 ? &x2 : &x1;
}

void EL_HANDLE::pick_segment_near(int32_t x, int32_t y, bool, bool advance) {
  if (type != EL_POLYGON && type != EL_PATH) return;
  int64_t best = INT64_MAX;
  for (lPOLY* p = segment_chain(); p; p = p->next) {
    if (p->used <= 0 || p->box.distance_to_point(x, y) >= best) continue;
    int32_t i = 0;
    for (int32_t k = 0, n = p->edge_count(); k < n; ++k) {
      int32_t at = i;
      lSEG s;
      p->next_segment(s, i);
      lRECT box = lRECT::empty();
      s.bounding_rect(box);
      if (box.distance_to_point(x, y) >= best) continue;
      int64_t d = s.distance_to({x, y});
      if (d < best) {
        best = d;
        picked_poly = p;
        picked_index = at;
      }
    }
  }
  pick_end_near(x, y, advance);
}

void EL_HANDLE::pick_end_near(int32_t x, int32_t y, bool advance) {
  refresh_ends();
  int32_t e[4];
  end_points(e);
  int64_t ds = lPOINT{e[0], e[1]}.distance_to(x, y), de = lPOINT{e[2], e[3]}.distance_to(x, y);
  picked_end = de < ds ? 1 : 0;
  if (advance && picked_end == 1 && picked_index >= 0 && (type == EL_POLYGON || type == EL_PATH)) {
    lPOLY* p = picked_poly ? picked_poly : segment_chain();
    if (p && p->used > 0) {
      picked_end = 0;
      picked_index = p->next_index(picked_index);
      refresh_ends();
    }
  }
}

void EL_HANDLE::step_segment(bool forward) {
  lPOINT last = model_hooks::last_pick_point();
  lPOLY* p = picked_poly ? picked_poly : segment_chain();
  if (!p || p->used <= 0) return;
  if (picked_index >= 0 && picked_index < p->used && p->vertex_point(picked_index) == last) {
    picked_index = forward ? p->next_index(picked_index) : p->prev_index(picked_index);
  } else {
    pick_segment_near(last.x, last.y, false, true);
    p = picked_poly ? picked_poly : segment_chain();
  }
  refresh_ends();
  if (type == EL_PATH && (p->flags & POLY_OPEN) && p->next_index(picked_index) == 0) {
    beep_warning();
    show_info_text("End of path\n");
    return;
  }
  std::string text;
  model_hooks::describe_element(*this, text);
  if (!text.empty()) show_info_text(text.c_str());
}

bool EL_HANDLE::cycle_pick(bool alternate) {
  bool stepping = type == EL_POLYGON || (type == EL_PATH && picked_index >= 0);
  if (!alternate) {
    if (stepping) step_segment(true);
    else picked_end = picked_end == 0 ? 1 : 0;
    return true;
  }
  if (type == EL_ARC) {
    picked_end = -1;
    return true;
  }
  if (type == EL_PAD || type == EL_TRACE) return false;
  if (type == EL_PATH && picked_index < 0) {
    lPOINT last = model_hooks::last_pick_point();
    pick_segment_near(last.x, last.y, false, true);
    return true;
  }
  step_segment(false);
  return true;
}

void EL_HANDLE::nearest_end(lPOINT& out, int32_t x, int32_t y) const {
  int32_t e[4];
  end_points(e);
  int64_t ds = rounded_distance(static_cast<int64_t>(e[0]) - x, static_cast<int64_t>(e[1]) - y);
  int64_t de = rounded_distance(static_cast<int64_t>(e[2]) - x, static_cast<int64_t>(e[3]) - y);
  out = de < ds ? lPOINT{e[2], e[3]} : lPOINT{e[0], e[1]};
}

void EL_HANDLE::move() {
  int32_t dx = move_delta.x, dy = move_delta.y;
  switch (type) {
    case EL_PAD: x1 += dx, y1 += dy; break;
    case EL_TRACE: x1 += dx, y1 += dy, x2 += dx, y2 += dy; break;
    case EL_ARC: arc.cx += dx, arc.cy += dy; break;
    case EL_POLYGON:
      if (polygon) translate_poly_chain(polygon->polygons, dx, dy);
      break;
    case EL_PATH:
      if (path) path->translate(dx, dy);
      break;
    default: break;
  }
}

void EL_HANDLE::move_picked_point() {
  if (type == EL_TRACE) {
    if (picked_end == 1) x2 += move_delta.x, y2 += move_delta.y;
    else x1 += move_delta.x, y1 += move_delta.y;
  } else if (type == EL_ARC && picked_end >= 0) {
    lSEG s = arc_segment(arc);
    lPOINT saved = current_move_offset;
    current_move_offset = move_delta;
    bool ok = s.stretch_arc(picked_end == 1);
    current_move_offset = saved;
    if (ok) set_arc_words(arc, s);
  }
}

int32_t EL_HANDLE::length() const {
  if (type == EL_TRACE)
    return static_cast<int32_t>(rounded_distance(static_cast<int64_t>(x2) - x1, static_cast<int64_t>(y2) - y1));
  if (type == EL_ARC) return static_cast<int32_t>(std::rint(arc_sweep(arc) * arc.radius));
  return 0;
}

void EL_HANDLE::bbox(lRECT& out) const {
  out = lRECT{0, 0, 0, 0};
  lRECT r = lRECT::empty();
  switch (type) {
    case EL_PAD: r.extend(x1, y1); break;
    case EL_TRACE:
      r.extend(x1, y1);
      r.extend(x2, y2);
      break;
    case EL_ARC: r = arc_words_box(arc); break;
    case EL_POLYGON:
      if (polygon) out = poly_box(polygon->polygons);
      return;
    case EL_PATH:
      if (path) out = path->bbox();
      return;
    default: return;
  }
  EXTENT e = aperture_at(aperture).shape.extent(true);
  out = lRECT{r.xmin - e.w + offset_x, r.ymin - e.h + offset_y, r.xmax + e.w + offset_x, r.ymax + e.h + offset_y};
}

lPOLYGROUP* EL_HANDLE::outline() const { return handle_outline(*this); }

lPOLYGROUP* EL_HANDLE::centre_line_polygon() const {
  if (type == EL_TRACE) return new_polygroup(make_poly({{x1, y1}, {x2, y2}}, true), NO_NET);
  if (type == EL_ARC) return new_polygroup(new lPOLY(arc_segment(arc)), NO_NET);
  return nullptr;
}

EL_BUCKET* EL_HANDLE::target_bucket() const {
  return find_or_create_bucket({target_database, layer, ordinal}, type, aperture);
}

// ---------------------------------------------------------------------------------------------
// Storing a handle

bool insert_handle_as_new(EL_HANDLE& handle) {
  target_database = 2;
  insert_element(handle, false);
  return true;
}

namespace {

struct OVERLAP_SEARCH {
  lPOLYGROUP* outline = nullptr;
  lRECT outline_box = lRECT::empty();
  bool overlap = false;
};

bool bucket_may_overlap(EL_BUCKET* b, void* arg) {
  auto* s = static_cast<OVERLAP_SEARCH*>(arg);
  lRECT box = lRECT::empty();
  bucket_bbox(b, box, true, false);
  if (box.is_ordered()) {
    box.xmin += repeat_offset.x, box.xmax += repeat_offset.x;
    box.ymin += repeat_offset.y, box.ymax += repeat_offset.y;
  }
  return !box.disjoint(s->outline_box) && bucket_aperture_can_stroke(b);
}

bool element_overlaps(void* arg) {
  auto* s = static_cast<OVERLAP_SEARCH*>(arg);
  EL_SNAPSHOT keep;
  EL_HANDLE other;
  other.load(current_element, true);
  other.offset_x = repeat_offset.x;
  other.offset_y = repeat_offset.y;
  lPOLYGROUP* o = handle_outline(other);
  for (lPOLYGROUP* g = o; g; g = g->next) translate_poly_chain(g->polygons, repeat_offset.x, repeat_offset.y);
  for (lPOLYGROUP* g = o; g && !s->overlap; g = g->next)
    for (lPOLYGROUP* h = s->outline; h && !s->overlap; h = h->next)
      if (polygroup_relation(g, h) != 0) s->overlap = true;
  while (o) {
    lPOLYGROUP* next = o->next;
    free_polygroup(o);
    o = next;
  }
  return !s->overlap;
}

int32_t highest_of_parity(const LAYER_DATA& l, bool even) {
  for (const SUBLAYER* s = l.last; s; s = s->prev)
    if (((s->ordinal & 1) == 0) == even) return s->ordinal;
  return even ? -2 : -1;
}

}  // namespace

int32_t EL_HANDLE::choose_sublayer(int polarity) {
  if (layer < 1 || layer > MAX_LAYER) return ordinal;
  if (layer_attrs[layer].cfg.state & LAYER_NEGATIVE) polarity ^= 1;
  bool even = polarity == 1;
  int32_t v = std::max(highest_of_parity(element_dbs[1].layers[layer], even),
                       highest_of_parity(element_dbs[0].layers[layer], even));
  int32_t t = top_ordinal(layer);
  int32_t result;
  if (v < 1) {
    result = t == 0 ? v : (((t & 1) == 0) == even ? t : t + 1);
  } else if (v == t) {
    result = v;
  } else {
    result = v;
    OVERLAP_SEARCH search;
    search.outline = handle_outline(*this);
    for (lPOLYGROUP* g = search.outline; g; g = g->next) search.outline_box.add(poly_box(g->polygons));
    bool degenerate = true;
    for (lPOLYGROUP* g = search.outline; g; g = g->next) degenerate = degenerate && polygroup_is_degenerate(g);
    if (search.outline && !degenerate) {
      for (int k = 1; k >= 0 && !search.overlap; --k) {
        // The levels above level v (every level of a table without a level v).
        LAYER_DATA& L = element_dbs[k].layers[layer];
        for (SUBLAYER* s = L.last; s && s->ordinal != v && !search.overlap; s = s->prev)
          walk_sublayer_elements(s, bucket_may_overlap, element_overlaps, &search, true);
      }
      repeat_offset = {};
    }
    while (search.outline) {
      lPOLYGROUP* next = search.outline->next;
      free_polygroup(search.outline);
      search.outline = next;
    }
    if (search.overlap) result = t + 1;
  }
  ordinal = result;
  return result;
}

int EL_HANDLE::insert_into_layers(const LAYER_SET& layers, bool choose) {
  target_database = 2;
  int n = 0;
  int l = layers.first;
  while (layers.next(l)) {
    if (l < 1) continue;
    layer = l;
    if (choose) choose_sublayer(model_hooks::insert_polarity());
    insert_element(*this, true);
    ++n;
  }
  if (n == 0) show_error_number(53);
  return n;
}

void insert_element_command(EL_HANDLE& handle, bool by_polarity) {
  if (handle.type == EL_NONE) return;
  model_hooks::set_insertion_aperture(handle.aperture);
  handle.ordinal = -1;
  LAYER_SET layers;
  model_hooks::insertion_layers(layers);
  int n = handle.insert_into_layers(layers, by_polarity);
  if (n >= 1) {
    model_hooks::commit_pending_with_undo(!by_polarity, false);
    show_count_status(n, "element", "inserted");
  }
}

void put_back_into_record(EL_REC* record, uint8_t type, const EL_HANDLE& h) {
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(record);
      p->x = h.x1, p->y = h.y1;
      break;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(record);
      t->x1 = h.x1, t->y1 = h.y1, t->x2 = h.x2, t->y2 = h.y2;
      break;
    }
    case EL_ARC: static_cast<ARC_REC*>(record)->arc = h.arc; break;
    case EL_POLYGON: {
      if (!h.polygon) break;
      auto* p = static_cast<POLY_REC*>(record);
      lPOLY* copy = copy_poly_chain(h.polygon->polygons);
      free_lpoly_chain(p->group.polygons);
      p->group.polygons = copy;
      p->group.net = h.polygon->net;
      break;
    }
    case EL_PATH: {
      if (!h.path) break;
      auto* p = static_cast<pkPOLY_D*>(record);
      lPOLY* copy = copy_poly_chain(h.path->line);
      free_lpoly_chain(p->line);
      p->line = copy;
      p->tool = h.path->tool;
      p->extra = h.path->extra;
      p->flags = h.path->flags;
      break;
    }
    default: break;
  }
}

void update_element_from_handle(EL_HANDLE& handle, bool explicit_key, uint32_t mask) {
  const EL_HANDLE& key = explicit_key ? handle : current_el_handle;
  EL_REC** link = nullptr;
  for (int db = 0; db < 2 && !link; ++db)
    if (mask & (1u << db)) link = find_stored_element(db, key);
  if (!link) {
    current_element.record = nullptr;
    return;
  }
  EL_REC* rec = *link;
  EL_BUCKET* original = current_element.bucket;
  uint8_t type = original->type;
  *link = rec->next;
  // Until the record sits in its new bucket, an exception puts it back where it was; the counters
  // are only moved once it is there.
  EL_BUCKET* target = nullptr;
  try {
    if (!explicit_key) model_hooks::undo_record_changed(type, rec);
    target = handle.target_bucket();
    if (!explicit_key) put_back_into_record(rec, type, handle);
  } catch (...) {
    rec->next = *link;
    *link = rec;
    // A bucket made for the record alone goes again.
    if (target && target != original) remove_bucket_if_empty(target);
    current_element = {original, nullptr};
    try {
      throw;
    } catch (const std::exception&) {
      return;
    }
  }
  // Off the original bucket's counters, onto the target's.
  set_usage(original);
  count_usage(-1);
  if (original != target) tidy_bucket(original);
  else original->recompute_bbox();
  current_element.bucket = target;
  set_usage(target);
  add_record(rec);
  current_element.record = rec;
  model_hooks::count_edited_element();
  if (!explicit_key) commit_new_elements_quiet(true, false);
}

// ---------------------------------------------------------------------------------------------
// References

CUST_PROP** dbp_properties_field(const DBP& dbp) {
  if (!dbp.bucket) return nullptr;
  return element_properties_field(dbp.bucket->type, static_cast<EL_REC*>(dbp.record));
}

void dbp_set_number_property(const DBP& dbp, const NAME* name, double value) {
  CUST_PROP** list = dbp_properties_field(dbp);
  if (!list) return;
  for (CUST_PROP* p = *list; p; p = p->next) {
    if (p->name == name) {
      p->set_number(value);
      return;
    }
  }
  auto* n = new CUST_PROP(name, 0);
  n->next = *list;
  n->set_number(value);
  *list = n;
}

bool dbp_in_even_sublayer(const DBP& dbp) { return dbp.bucket && dbp.bucket->in_even_sublayer(); }

int32_t dbp_sublayer_ordinal(const DBP& dbp) { return dbp.bucket ? dbp.bucket->sublayer_ordinal() : 0; }

void dbp_anchor_point(const DBP& dbp, lPOINT& out) {
  out = current_flash_position;
  if (!dbp.bucket || !dbp.record) return;
  switch (dbp.bucket->type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(dbp.record);
      out = {p->x, p->y};
      return;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(dbp.record);
      out = compare_points(t->x1, t->y1, t->x2, t->y2) > 0 ? lPOINT{t->x1, t->y1} : lPOINT{t->x2, t->y2};
      return;
    }
    case EL_ARC: {
      int32_t e[4];
      arc_abs_ends(static_cast<ARC_REC*>(dbp.record)->arc, e);
      out = compare_points(e[0], e[1], e[2], e[3]) > 0 ? lPOINT{e[0], e[1]} : lPOINT{e[2], e[3]};
      return;
    }
    case EL_POLYGON: out = polygon_start(&static_cast<POLY_REC*>(dbp.record)->group); return;
    case EL_PATH: static_cast<pkPOLY_D*>(dbp.record)->start_point(out); return;
    default: return;
  }
}

void dbp_anchor_point_repeated(const DBP& dbp, lPOINT& out) {
  dbp_anchor_point(dbp, out);
  out.x += repeat_offset.x;
  out.y += repeat_offset.y;
}

void dbp_start_point(const DBP& dbp, lPOINT& out) {
  out = current_flash_position;
  if (!dbp.bucket || !dbp.record) return;
  switch (dbp.bucket->type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(dbp.record);
      out = {p->x, p->y};
      return;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(dbp.record);
      out = {t->x1, t->y1};
      return;
    }
    case EL_ARC: {
      const ARC_WORDS& a = static_cast<ARC_REC*>(dbp.record)->arc;
      out = (a.quadrants & 0x20) ? lPOINT{a.cx + a.x2, a.cy + a.y2} : lPOINT{a.cx + a.x1, a.cy + a.y1};
      return;
    }
    case EL_POLYGON: out = polygon_start(&static_cast<POLY_REC*>(dbp.record)->group); return;
    case EL_PATH: static_cast<pkPOLY_D*>(dbp.record)->start_point(out); return;
    default: return;
  }
}

void dbp_centre_point(const DBP& dbp, lPOINT& out) {
  out = current_flash_position;
  if (!dbp.bucket || !dbp.record) return;
  switch (dbp.bucket->type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(dbp.record);
      out = {p->x, p->y};
      return;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(dbp.record);
      out = {static_cast<int32_t>((static_cast<int64_t>(t->x1) + t->x2) / 2),
             static_cast<int32_t>((static_cast<int64_t>(t->y1) + t->y2) / 2)};
      return;
    }
    case EL_ARC: {
      const ARC_WORDS& a = static_cast<ARC_REC*>(dbp.record)->arc;
      double a1 = std::atan2(a.y1, a.x1) - arc_sweep(a) / 2;
      out = {a.cx + static_cast<int32_t>(std::rint(a.radius * std::cos(a1))),
             a.cy + static_cast<int32_t>(std::rint(a.radius * std::sin(a1)))};
      return;
    }
    default: return;
  }
}

void dbp_end_points(const DBP& dbp, int32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!dbp.bucket || !dbp.record) return;
  switch (dbp.bucket->type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(dbp.record);
      out[0] = out[2] = p->x;
      out[1] = out[3] = p->y;
      return;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(dbp.record);
      out[0] = t->x1, out[1] = t->y1, out[2] = t->x2, out[3] = t->y2;
      return;
    }
    case EL_ARC: arc_abs_ends(static_cast<ARC_REC*>(dbp.record)->arc, out); return;
    default: return;
  }
}

void dbp_bbox(const DBP& dbp, lRECT& out, bool with_aperture) {
  out = lRECT::empty();
  if (!dbp.bucket || !dbp.record || dbp.bucket->type > EL_PATH) return;
  const EL_BUCKET& b = *dbp.bucket;
  out = record_box(b.type, static_cast<const EL_REC*>(dbp.record));
  if (!with_aperture || !out.is_ordered()) return;
  int64_t hx = 0, hy = 0;
  if (b.type <= EL_ARC) {
    const EXTENT e = aperture_at(b.aperture).shape.extent(true);
    hx = (int64_t(e.w) + 1) >> 1;
    hy = (int64_t(e.h) + 1) >> 1;
  } else if (b.type == EL_PATH) {
    const uint32_t size = b.aperture <= 255 ? nc_tool_table.size[b.aperture] : 0;
    hx = hy = (int64_t(size) + 1) >> 1;
  }
  // Widened so that an element at the edge of the coordinate range keeps an ordered box.
  auto grow = [](int32_t v, int64_t d) {
    const int64_t r = v + d;
    return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
  };
  out = {grow(out.xmin, -hx), grow(out.ymin, -hy), grow(out.xmax, hx), grow(out.ymax, hy)};
}

int dbp_segment(const DBP& dbp, lSEG& out) {
  out = lSEG{};
  if (!dbp.bucket || !dbp.record) return EL_NONE;
  switch (dbp.bucket->type) {
    case EL_TRACE: {
      auto* t = static_cast<const TRACE_REC*>(dbp.record);
      out = lSEG::line(t->x1, t->y1, t->x2, t->y2);
      break;
    }
    case EL_ARC: {
      const ARC_WORDS& a = static_cast<const ARC_REC*>(dbp.record)->arc;
      out.x1 = a.x1, out.y1 = a.y1, out.x2 = a.x2, out.y2 = a.y2;
      out.cx = a.cx, out.cy = a.cy, out.r = a.radius;
      out.quadrants = static_cast<uint8_t>(a.quadrants);
      break;
    }
    default: break;
  }
  return dbp.bucket->type;
}

void outline_of_handle(POLYGROUP_PTR& out, const EL_HANDLE& handle) { out.reset(handle.outline()); }

std::unique_ptr<POLYGROUP_LIST> EL_HANDLE::outline_list() const {
  auto list = std::make_unique<POLYGROUP_LIST>();
  list->first = outline();
  return list;
}

// ---------------------------------------------------------------------------------------------
// Selection

SELECTION_PAIR::SELECTION_PAIR() {
  const ELEMENT_DB& db = element_dbs[1];
  if (!db.is_shown()) return;
  auto take = [&](EL_BUCKET* b, void* rec) {
    DBP d{b, rec};
    current_element = d;
    if (count == 0) first = d;
    else if (count == 1) second = d;
    if (++count > 2) count = -1;
    return count != -1;
  };
  for (int l = db.highest; l >= 1; --l) {
    const LAYER_DATA& layer = db.layers[l];
    if (!layer.is_visible()) continue;
    for (SUBLAYER* s = layer.first; s; s = s->next) {
      for (EL_BUCKET* b = s->first; b; b = b->next) {
        if (!b->is_visible()) continue;
        if (b->type >= EL_SR_BLOCK) {
          if (!take(b, b->block)) return;
          continue;
        }
        for (EL_REC* r = b->first; r; r = r->next)
          if (!take(b, r)) return;
      }
    }
  }
}

// The snapshot owns the handle's parts while it lives: the handle only borrows them, so that a load
// inside the scope cannot free what is put back at its end.
EL_SNAPSHOT::EL_SNAPSHOT() : saved_cursor_(current_element) {
  raw_copy(saved_, current_el_handle);
  current_el_handle.borrowed = true;
}

EL_SNAPSHOT::~EL_SNAPSHOT() {
  current_element = saved_cursor_;
  current_el_handle.reset();
  raw_copy(current_el_handle, saved_);
  saved_.detach();
}
