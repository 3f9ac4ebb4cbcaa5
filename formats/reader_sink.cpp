#include "formats/reader_sink.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "formats/data_file.h"
#include "formats/import_options.h"
#include "geometry/intersection_tests.h"
#include "geometry/poly_builder.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/job_elements.h"
#include "model/layers.h"
#include "model/nets.h"
#include "model/poly_ops.h"
#include "model/transcode.h"
#include "model/units.h"
#include "utility/exceptions.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

ELEMENT_QUEUE pending_elements;
int32_t sink_dcode = 10;

namespace {

// Created for the first trace or arc of an outline aperture; lives until the flush that finishes it.
std::unique_ptr<ELEMENT_QUEUE> outline_queue;
int32_t pending_net = NO_NET;
bool net_seen = false;
std::unique_ptr<POLY_BUILDER> region_builder;
std::optional<ARC_WORDS> pending_circle;

bool sink_is_default() {
  return pending_elements.empty() && !outline_queue && !region_builder && !pending_circle && pending_net == NO_NET &&
         !net_seen;
}

void reset_sink() {
  discard_pending_elements();
  pending_elements.dcode = 0;
  pending_elements.polarity = 0;
  sink_dcode = 10;
  pending_net = NO_NET;
  net_seen = false;
}

const bool registered_sink = register_process_state("reader element sink", sink_is_default, reset_sink);

// Elements are stored with the record their D code stands for now (the last shape given to it).
uint32_t master_index(uint32_t index) {
  if (index >= NO_APERTURE) return index;
  return MasterDCode(&aperture_at(index))->index();
}

int32_t take_net() {
  const int32_t n = pending_net;
  pending_net = NO_NET;
  return n;
}

void flush_if_other_dcode() {
  if (sink_dcode != pending_elements.dcode) FlushPendingElements(sink_dcode);
}

void push(QUEUED_ELEMENT&& e) {
  pending_elements.type_mask |= 1u << e.type;
  if (e.type == EL_POLYGON) ++pending_elements.polygon_count;
  pending_elements.items.push_back(std::move(e));
}

std::string point_text(int32_t x, int32_t y) {
  std::string s;
  format_xy(s, x, y, ", ", false);
  return s;
}

// Every element the sink takes lies within the coordinate range whole, by the rule the job file
// keeps elements by: what a saved job would not give back is refused here, by number, and the read
// ends. The readers refuse what they can name better first (a Gerber arc by error 4 with its block).
[[noreturn]] void refuse_past_range() {
  show_error_number(60, max_extent_text());
  throw OPERATION_ABORT{-1};
}

}  // namespace

std::string past_range_text(std::initializer_list<double> values) {
  const double per = db_units_per(job_metric ? UNIT_MM : UNIT_INCH), limit = COORD_LIMIT / per;
  int decimals = static_cast<int>(std::lround(std::log10(per)));
  const auto rounded_back = [&](double v) {
    return std::fabs(v) > COORD_LIMIT && !(std::fabs(c_atof(ftoa_trim(v / per, decimals).c_str())) > limit);
  };
  while (decimals < 12 && std::any_of(values.begin(), values.end(), rounded_back)) ++decimals;
  std::string text;
  for (const double v : values) text += (text.empty() ? "" : ", ") + ftoa_trim(v / per, decimals);
  return text + (job_metric ? " mm" : " inch");
}

namespace {

bool polygon_chain_fits(const lPOLYGROUP* chain) {
  for (; chain; chain = chain->next)
    if (!group_fits_job(*chain)) return false;
  return true;
}

// The most edge pairs the self-intersection check of one region may test: a few seconds' work.
constexpr uint64_t REGION_SELF_TEST_PAIRS = 20'000'000;
// The most edges of a region the repair takes on: a few seconds' work (it grows with n log n).
constexpr uint64_t REGION_REPAIR_EDGES = 250'000;

uint64_t outline_edges(const lPOLYGROUP& group) {
  uint64_t n = 0;
  for (const lPOLY* p = group.polygons; p; p = p->next) n += static_cast<uint64_t>(std::max(p->edge_count(), 0));
  return n;
}

// A polygon that crosses itself is repaired when the user agrees; the result may be several groups.
// Takes the group; a cancel while asking frees it.
lPOLYGROUP* checked_for_self_intersection(lPOLYGROUP* group) {
  POLYGROUP_LIST owner;
  owner.first = group;
  lPOINT at;
  bool crossing;
  try {
    const SELF_TEST_LIMIT_SCOPE limit(REGION_SELF_TEST_PAIRS);
    crossing = sink_hooks::find_self_intersection(*group, at);
  } catch (const SELF_TEST_LIMIT& x) {
    // Tested pair by pair it would take minutes: refused, saying which bound it met.
    const std::string text = str_printf(
        "The outline of this region is too complex to check for self-intersection: more than %llu of its "
        "edge pairs lie in each other's boxes",
        static_cast<unsigned long long>(x.pairs));
    show_error_number(42, text.c_str());
    throw OPERATION_ABORT{-1};
  }
  if (!crossing) return std::exchange(owner.first, nullptr);
  int layer = import_hooks::next_import_layer();
  const std::string where = point_text(at.x, at.y);
  if (!warning_number(8, WARN_YES_NO, where.c_str(), layer)) return std::exchange(owner.first, nullptr);
  if (const uint64_t edges = outline_edges(*group); edges > REGION_REPAIR_EDGES) {
    const std::string text = str_printf(
        "The outline of this region crosses itself and is too large to repair: its %llu edges are more than %llu",
        static_cast<unsigned long long>(edges), static_cast<unsigned long long>(REGION_REPAIR_EDGES));
    show_error_number(42, text.c_str());
    throw OPERATION_ABORT{-1};
  }
  try {
    return sink_hooks::make_well_formed(std::exchange(owner.first, nullptr), import_options.nonzero_fill != 0);
  } catch (const WORK_BOUND_EXCEPTION& x) {
    // Refused for the size of the repair, not for the memory: said with the bound it met, here,
    // where the error can name the file and the line.
    show_error_number(42, x.text.c_str());
    throw OPERATION_ABORT{-1};
  }
}

// A region contour's outline: settle the pending circle, make the polygon, check it and queue it.
void close_region_builder() {
  POLY_BUILDER& b = *region_builder;
  if (pending_circle) {
    b.add_arc(arc_segment(*pending_circle), (pending_circle->quadrants & QUAD_REVERSED) ? 1 : 0, false);
    pending_circle.reset();
  }
  lPOLY* poly = b.make_polygon(0, 0);
  if (!poly) return;
  lPOLYGROUP* group = checked_for_self_intersection(new_polygroup(poly, NO_NET));
  if (!polygon_chain_fits(group)) {
    free_polygroup_list(group);
    refuse_past_range();
  }
  while (group) {
    lPOLYGROUP* next = group->next;
    group->next = nullptr;
    queue_polygon(group);
    group = next;
  }
}

// The polygon of a trace drawn with a rectangular aperture, or null when it stays a trace.
lPOLYGROUP* rectangular_draw(const QUEUED_ELEMENT& e, const APERTURE& ap, int32_t dcode) {
  const APERTURE_SHAPE& s = ap.shape;
  int32_t w = 0, h = 0;
  double rotation = 0;
  switch (s.type) {
    case SHAPE_ROUND:
    case SHAPE_POLYGON:
    case SHAPE_UNDEFINED:
    case SHAPE_NC_TOOL: return nullptr;
    case SHAPE_SQUARE:
    case SHAPE_RECT: {
      const POINT_PAIR& t = e.points;
      if (import_kind == IMPORT_GERBER || t.x1 == t.x2 || t.y1 == t.y2) return nullptr;
      const EXTENT x = s.extent(false);
      w = x.w, h = x.h;
      break;
    }
    case SHAPE_CUSTOM:
      if (single_rectangle(s.data, w, h, rotation)) break;
      [[fallthrough]];
    default:
      if (!warning_number(31, WARN_YES_NO, dcode)) {
        last_error_number = -1;
        drop_current_bucket_if_empty();
        throw QTR_EXCEPTION();
      }
      return nullptr;
  }
  if (std::max(w, h) < 2) return nullptr;
  // The rectangle turns with the trace, except in DPF data, whose apertures keep their own rotation.
  const double a = lSEG::line(e.points.x1, e.points.y1, e.points.x2, e.points.y2).angle();
  rotation += s.rotation * M_PI / 180;
  if (import_kind == IMPORT_DPF) rotation = normalize_half_turn(rotation - a);
  return trace_to_polygon(e.points, w, h, rotation);
}

void set_record_net(int32_t net) {
  if (int32_t* f = current_record_net()) *f = net;
}

// The table outline strokes are assembled in while finish_outline_queue runs; -1 otherwise.
int8_t outline_scratch = -1;

// Makes the insertion bucket for one element type of the queue current. Outline strokes go straight
// to the scratch table: the import loop's start would send them to its own target.
void start_bucket(uint8_t type, int32_t polarity) {
  if (outline_scratch >= 0) {
    current_el_handle.type = type;
    if (!check_layer_number(import_layer_current) ||
        !find_or_create_bucket({outline_scratch, import_layer_current, 1}, type, current_el_handle.aperture))
      throw QTR_EXCEPTION();
    return;
  }
  if (!ImportStart(type, polarity)) throw QTR_EXCEPTION();
}

void flush_queue_types(ELEMENT_QUEUE& q, uint32_t mask) {
  std::vector<lPOLYGROUP*> converted;
  struct FREE_CONVERTED {
    std::vector<lPOLYGROUP*>& list;
    ~FREE_CONVERTED() {
      for (lPOLYGROUP* g : list) free_polygroup_list(g);
    }
  } guard{converted};
  for (uint8_t type = EL_PAD; type <= EL_PATH; ++type) {
    if (!(mask & q.type_mask & (1u << type))) continue;
    uint32_t index = NO_APERTURE;
    if (type != EL_POLYGON) {
      if (!check_dcode(index, q.dcode)) {
        drop_current_bucket_if_empty();
        throw QTR_EXCEPTION();
      }
      index = master_index(index);
    }
    current_el_handle.aperture = index;
    start_bucket(type, q.polarity);
    for (QUEUED_ELEMENT& e : q.items) {
      if (e.type != type) continue;
      switch (type) {
        case EL_PAD:
          add_pad_record(e.points.x1, e.points.y1);
          set_record_net(e.net);
          break;
        case EL_TRACE:
          if (lPOLYGROUP* g = rectangular_draw(e, aperture_at(index), q.dcode)) {
            g->net = e.net;
            converted.push_back(g);
            if (!polygon_chain_fits(g)) refuse_past_range();
          } else if (add_trace_record(e.points.x1, e.points.y1, e.points.x2, e.points.y2)) {
            set_record_net(e.net);
          }
          break;
        case EL_ARC:
          add_arc_record(e.arc);
          set_record_net(e.net);
          break;
        case EL_POLYGON:
          // One group at a time leaves the chain, so what is not stored yet stays owned.
          while (lPOLYGROUP* g = e.polygon.release()) {
            e.polygon.reset(std::exchange(g->next, nullptr));
            g->net = e.net;
            if (polygroup_is_degenerate(g)) free_polygroup(g);
            else add_polygon_record(g);
          }
          break;
        default: break;
      }
    }
    drop_current_bucket_if_empty();
  }
  if (!converted.empty()) {
    current_el_handle.aperture = NO_APERTURE;
    start_bucket(EL_POLYGON, q.polarity);
    for (lPOLYGROUP*& g : converted) {
      lPOLYGROUP* one = g;
      g = nullptr;
      add_polygon_record(one);
    }
    drop_current_bucket_if_empty();
  }
}

// The traces and arcs of the outline queue (and, when asked, the main queue's) become contours. They
// are assembled in the staging table beside the reader's target, which is emptied again.
void finish_outline_queue(bool with_main) {
  if (!outline_queue) return;
  std::unique_ptr<ELEMENT_QUEUE> oq = std::move(outline_queue);
  const int layer = import_layer_current;
  const int8_t saved_target = target_database;
  const int8_t scratch = saved_target == 2 ? 3 : static_cast<int8_t>(std::min(saved_target + 2, 3));
  auto empty_scratch = [&] {
    outline_scratch = -1;
    current_element = {};
    if (layer >= 1 && layer <= MAX_LAYER) element_dbs[scratch].layers[layer].delete_all(false);
    element_dbs[scratch].update_highest();
    target_database = saved_target;
  };
  lPOLYGROUP* contours = nullptr;
  lPOINT open{NO_POINT, 0};
  target_database = scratch;
  outline_scratch = scratch;
  current_element = {};
  try {
    flush_queue_types(*oq, (1u << EL_TRACE) | (1u << EL_ARC));
    if (with_main) flush_queue_types(pending_elements, (1u << EL_TRACE) | (1u << EL_ARC));
    contours = sink_hooks::store_layer_contours(scratch, layer, round_i32(3 * units_per_mil), &open);
  } catch (...) {
    empty_scratch();
    throw;
  }
  empty_scratch();
  if (with_main) pending_elements.type_mask &= ~((1u << EL_TRACE) | (1u << EL_ARC));
  if (!open.is_none()) warning_number(2, WARN_INFO, point_text(open.x, open.y).c_str());
  if (contours) {
    if (!polygon_chain_fits(contours)) {
      free_polygroup_list(contours);
      refuse_past_range();
    }
    // Holes clockwise inside counter-clockwise outlines, as every region of the job is stored.
    for (lPOLYGROUP* g = contours; g; g = g->next) g->set_orientation(true);
    current_el_handle.aperture = NO_APERTURE;
    try {
      start_bucket(EL_POLYGON, oq->polarity);
    } catch (...) {
      free_polygroup_list(contours);
      throw;
    }
    add_polygon_records(contours);
    drop_current_bucket_if_empty();
  }
}

bool is_outline_aperture(const APERTURE& a) { return (a.flags & APF_OUTLINE) != 0; }
// Outline apertures are polygon pseudo-apertures of kind 1 (exterior) or 2 (interior).
bool is_interior_outline(const APERTURE& a) { return is_outline_aperture(a) && a.shape.second_size == 2; }

}  // namespace

// ---- The queue ---------------------------------------------------------------------------------

void ELEMENT_QUEUE::clear() {
  items.clear();
  type_mask = 0;
  polygon_count = 0;
}

void ELEMENT_QUEUE::reset(int32_t next_dcode) {
  clear();
  dcode = next_dcode;
  polarity = import_polarity;
}

void QueuePad(int32_t x, int32_t y) {
  flush_if_other_dcode();
  QUEUED_ELEMENT e;
  e.type = EL_PAD;
  e.points = {x, y, x, y};
  e.net = take_net();
  push(std::move(e));
}

bool QueueTrace(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x1 == x2 && y1 == y2) return false;
  if (region_builder) {
    if (pending_circle) {
      // A full circle followed by more of the contour is a piece of it (a circular cut-in).
      region_builder->add_arc(arc_segment(*pending_circle), (pending_circle->quadrants & QUAD_REVERSED) ? 1 : 0, false);
      pending_circle.reset();
    }
    region_builder->add_point(x1, y1);
    return true;
  }
  flush_if_other_dcode();
  QUEUED_ELEMENT e;
  e.type = EL_TRACE;
  e.points = {x1, y1, x2, y2};
  e.net = take_net();
  push(std::move(e));
  return true;
}

void QueueArc(const ARC_WORDS& arc) {
  if (!arc_fits_job(arc)) refuse_past_range();
  if (region_builder) {
    // A full circle that opens a contour may be the whole contour; held back until that is known. A
    // full circle later in a contour may be a zero-length arc or a circular cut-in (a 360-degree arc
    // of RS-274X): the user decides, and unasked it stays, so that a cut-in keeps its hole.
    const bool full = (arc.quadrants & QUAD_FULL_CIRCLE) == QUAD_FULL_CIRCLE;
    if (full && region_builder->words.empty() && !pending_circle) {
      pending_circle = arc;
      return;
    }
    if (full) {
      const std::string where = point_text(arc.cx + arc.x1, arc.cy + arc.y1);
      if (warning_number(19, WARN_DEFAULT_NO, where.c_str(), block_scanner.context_text(true).c_str())) return;
    }
    region_builder->add_arc(arc_segment(arc), (arc.quadrants & QUAD_REVERSED) ? 1 : 0, false);
    return;
  }
  flush_if_other_dcode();
  QUEUED_ELEMENT e;
  e.type = EL_ARC;
  e.arc = arc;
  e.net = take_net();
  push(std::move(e));
}

void queue_polygon(lPOLYGROUP* group) {
  if (!group) return;
  if (!polygon_chain_fits(group)) {
    free_polygroup_list(group);
    refuse_past_range();
  }
  flush_if_other_dcode();
  QUEUED_ELEMENT e;
  e.type = EL_POLYGON;
  e.polygon.reset(group);
  e.net = take_net();
  push(std::move(e));
}

// A selection flushes even when it names the queue's own D code: a writer selects its outline D
// code again before every region, and each region's strokes must become contours of their own.
void select_sink_dcode(int32_t dcode) {
  if (dcode == 0) return;
  sink_dcode = dcode;
  FlushPendingElements(dcode);
}

void flush_current_dcode() { FlushPendingElements(sink_dcode); }

void FlushPendingElements(int32_t next_dcode) {
  current_element = {};
  if (last_error_number != 0) {
    outline_queue.reset();
    pending_elements.reset(0);
    pending_elements.polarity = 0;
    return;
  }
  if (pending_elements.empty() && !outline_queue) {
    pending_elements.reset(next_dcode);
    return;
  }
  ELEMENT_QUEUE& q = pending_elements;
  const uint32_t index = master_index(dcode_index(q.dcode));
  const APERTURE& ap = aperture_at(index);
  if (is_outline_aperture(ap) && sink_hooks::store_layer_contours) {
    if (!is_interior_outline(ap)) {
      finish_outline_queue(false);
      outline_queue = std::make_unique<ELEMENT_QUEUE>();
      outline_queue->dcode = q.dcode;
      outline_queue->polarity = q.polarity;
      for (QUEUED_ELEMENT& e : q.items) {
        if (e.type != EL_TRACE && e.type != EL_ARC) continue;
        outline_queue->type_mask |= 1u << e.type;
        outline_queue->items.push_back(std::move(e));
      }
      if (outline_queue->empty()) outline_queue.reset();
    } else if (outline_queue) {
      const APERTURE& next = aperture_at(master_index(dcode_index(next_dcode)));
      if (is_interior_outline(next)) return;  // the following interior strokes join the same contours
      finish_outline_queue(true);
    }
  } else {
    finish_outline_queue(false);
    lPOLYGROUP* companion = (ap.flags & APF_POLYGON_COMPANION) ? sink_hooks::aperture_outline(index) : nullptr;
    if (companion && (q.type_mask & 1u)) {
      flush_queue_types(q, (1u << EL_TRACE) | (1u << EL_ARC) | (1u << EL_POLYGON));
      const int32_t other = q.polarity == -2 ? -1 : -2;
      current_el_handle.aperture = NO_APERTURE;
      start_bucket(EL_POLYGON, other);
      for (const QUEUED_ELEMENT& e : q.items) {
        if (e.type != EL_PAD) continue;
        lPOLYGROUP* copy = copy_polygroup_list(companion);
        for (lPOLYGROUP* g = copy; g; g = g->next) g->translate({e.points.x1, e.points.y1});
        if (!polygon_chain_fits(copy)) {
          free_polygroup_list(copy);
          free_polygroup_list(companion);
          refuse_past_range();
        }
        add_polygon_records(copy);
      }
      drop_current_bucket_if_empty();
      q.polarity = q.polarity == -2 ? -2 : -1;
      flush_queue_types(q, 1u << EL_PAD);
    } else {
      flush_queue_types(q, 0x1F);
    }
    free_polygroup_list(companion);
  }
  pending_elements.reset(next_dcode);
}

void discard_pending_elements() {
  pending_elements.clear();
  outline_queue.reset();
  region_builder.reset();
  pending_circle.reset();
}

namespace {

// Takes every queued polygon out of the queue and regroups their outlines into outer outlines with
// the outlines directly inside them as holes. A new group takes the net of the queued polygon its
// outer outline came from.
lPOLYGROUP* take_queued_polygons_regrouped(int32_t mode) {
  lPOLYGROUP* taken = nullptr;
  lPOLYGROUP** tail = &taken;
  auto& items = pending_elements.items;
  // The polygons of a contour follow the traces and flashes still queued before them: the scan
  // starts at the first polygon, found from the end, so a file of many contours stays linear.
  size_t first = items.size();
  for (uint32_t seen = 0; first > 0 && seen < pending_elements.polygon_count;)
    if (items[--first].type == EL_POLYGON) ++seen;
  const auto from = items.begin() + static_cast<std::ptrdiff_t>(first);
  for (auto it = from; it != items.end(); ++it) {
    QUEUED_ELEMENT& e = *it;
    if (e.type != EL_POLYGON) continue;
    for (lPOLYGROUP* g = e.polygon.get(); g; g = g->next) g->net = e.net;
    *tail = e.polygon.release();
    while (*tail) tail = &(*tail)->next;
  }
  items.erase(std::remove_if(from, items.end(), [](const QUEUED_ELEMENT& e) { return e.type == EL_POLYGON; }),
              items.end());
  pending_elements.type_mask &= ~(1u << EL_POLYGON);
  pending_elements.polygon_count = 0;
  if (!taken) return nullptr;
  std::unordered_map<int64_t, int32_t> net_of;
  std::vector<lPOLYGROUP*> single;
  while (lPOLYGROUP* g = taken) {
    taken = g->next;
    while (lPOLY* p = g->polygons) {
      g->polygons = p->next;
      p->next = nullptr;
      net_of[p->serial] = g->net;
      single.push_back(new lPOLYGROUP(p));
    }
    delete g;
  }
  // In arrival order.
  POLYGROUP_LIST outlines;
  for (auto it = single.rbegin(); it != single.rend(); ++it) outlines.push_front(*it);
  outlines.group_polygons(mode, true);
  // The converter writes every outline as a region of its own, which the region reader turns
  // counter-clockwise: a hole found by the grouping is turned back.
  outlines.set_orientation(true);
  for (lPOLYGROUP* g = outlines.first; g; g = g->next) {
    const auto found = g->polygons ? net_of.find(g->polygons->serial) : net_of.end();
    g->net = found == net_of.end() ? NO_NET : found->second;
  }
  lPOLYGROUP* out = outlines.first;
  outlines.first = nullptr;
  return out;
}

}  // namespace

void flush_grouped_polygons() {
  if (last_error_number != 0 || !(pending_elements.type_mask & (1u << EL_POLYGON))) return;
  // Owned here until stored, so a cancel while checking frees them.
  POLYGROUP_LIST grouped, list;
  grouped.first = take_queued_polygons_regrouped(3);
  lPOLYGROUP** tail = &list.first;
  while (lPOLYGROUP* g = grouped.first) {
    grouped.first = g->next;
    g->next = nullptr;
    const int32_t net = g->net;
    lPOLYGROUP* checked = checked_for_self_intersection(g);
    for (lPOLYGROUP* c = checked; c; c = c->next) c->net = net;
    *tail = checked;
    while (*tail) tail = &(*tail)->next;
  }
  if (!list.first) return;
  current_el_handle.aperture = NO_APERTURE;
  start_bucket(EL_POLYGON, pending_elements.polarity);
  add_polygon_records(std::exchange(list.first, nullptr));
  drop_current_bucket_if_empty();
}

void take_grouped_polygons(lPOLYGROUP*& out) { list_append(out, take_queued_polygons_regrouped(1)); }

// ---- Net words ---------------------------------------------------------------------------------

void take_pending_net(int32_t& out) { out = take_net(); }

void set_pending_net(int32_t net_word) {
  pending_net = net_word;
  net_seen = true;
}

void set_pending_net_by_name(const std::string& name) {
  const int32_t number = net_names.add(name);
  int32_t flags = pending_net & 0x3F;
  if (is_nc_net_name(name)) flags |= NET_FLAG_NO_CONNECTION;
  pending_net = net_word_of(number, flags);
  net_seen = true;
}

void set_pending_net_flags(int32_t flags) {
  pending_net = net_word_of(net_of_word(pending_net), flags);
  net_seen = true;
}

void reset_pending_net() {
  pending_net = NO_NET;
  net_seen = false;
}

bool net_info_seen() { return net_seen; }

// ---- Region contours -----------------------------------------------------------------------------

void begin_region_contour(bool start_new) {
  if (region_builder) {
    // The builder is freed even when the check or the queueing throws.
    struct RELEASE {
      ~RELEASE() {
        region_builder.reset();
        pending_circle.reset();
      }
    } release;
    close_region_builder();
  }
  if (start_new) region_builder = std::make_unique<POLY_BUILDER>();
}

bool region_contour_open() { return region_builder != nullptr; }

// ---- Helpers -------------------------------------------------------------------------------------

bool same_flash(const lPOINT& last_position, int32_t last_dcode, const lPOINT& position, int32_t dcode) {
  return !(last_dcode == dcode && last_position == position);
}

double normalize_half_turn(double angle) {
  while (angle > M_PI / 2) angle -= M_PI;
  while (angle < -M_PI / 2) angle += M_PI;
  return angle;
}

lPOLYGROUP* trace_to_polygon(const POINT_PAIR& t, int32_t w, int32_t h, double rotation) {
  const double c[4][2] = {{static_cast<double>(w - w / 2), static_cast<double>(h - h / 2)},
                          {static_cast<double>(-(w / 2)), static_cast<double>(h - h / 2)},
                          {static_cast<double>(-(w / 2)), static_cast<double>(-(h / 2))},
                          {static_cast<double>(w - w / 2), static_cast<double>(-(h / 2))}};
  const double cr = std::cos(rotation), sr = std::sin(rotation);
  double turned[4][2];
  for (int k = 0; k < 4; ++k) {
    turned[k][0] = c[k][0] * cr - c[k][1] * sr;
    turned[k][1] = c[k][0] * sr + c[k][1] * cr;
  }
  int top = 0;
  for (int k = 1; k < 4; ++k)
    if (turned[k][1] >= turned[top][1]) top = k;
  const double dx = static_cast<double>(t.x2) - t.x1, dy = static_cast<double>(t.y2) - t.y1;
  const double length = std::sqrt(dx * dx + dy * dy);
  const double a = std::atan2(dy, dx), ca = std::cos(a), sa = std::sin(a);
  const int order[6] = {top, top + 1, top + 2, top + 2, top + 3, top};
  lPOINT pts[6];
  for (int k = 0; k < 6; ++k) {
    const double* p = turned[order[k] & 3];
    const double x = p[0] + (k >= 3 ? length : 0), y = p[1];
    pts[k] = lPOINT(t.x1 + x * ca - y * sa, t.y1 + x * sa + y * ca);
  }
  lPOLY* poly = lPOLY::from_points(pts, 6);
  if (!poly || poly->is_degenerate()) {
    delete poly;
    return nullptr;
  }
  return new_polygroup(poly, NO_NET);
}

// ---- Hooks -----------------------------------------------------------------------------------------

namespace sink_hooks {

namespace {
lPOLYGROUP* no_outline(uint32_t) { return nullptr; }
bool no_crossing(const lPOLYGROUP&, lPOINT&) { return false; }
lPOLYGROUP* unchanged(lPOLYGROUP* g, bool) { return g; }
}  // namespace

lPOLYGROUP* (*store_layer_contours)(int, int, int32_t, lPOINT*) = nullptr;
lPOLYGROUP* (*aperture_outline)(uint32_t) = no_outline;
bool (*find_self_intersection)(const lPOLYGROUP&, lPOINT&) = no_crossing;
lPOLYGROUP* (*make_well_formed)(lPOLYGROUP*, bool) = unchanged;

void reset_all() {
  store_layer_contours = nullptr;
  aperture_outline = no_outline;
  find_self_intersection = no_crossing;
  make_well_formed = unchanged;
}

namespace {
const bool registered = register_reset_state("reader sink hooks", reset_all);
}

}  // namespace sink_hooks
