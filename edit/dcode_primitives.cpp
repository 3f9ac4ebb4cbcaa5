#include "edit/dcode_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "edit/dcode_batch.h"
#include "edit/edit_engine.h"
#include "model/aperture_outlines.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "utility/messages.h"
#include "utility/text_units.h"

namespace {

bool is_odd(int32_t n) { return (n & 1) != 0; }

// The level for the next element: dark levels are odd, clear ones even; consecutive elements of one
// darkness share a level.
int32_t next_ordinal(PRIMITIVE_PLACER& placer, bool dark) {
  if (placer.top_ordinal > placer.base_ordinal && is_odd(placer.top_ordinal) == dark) return placer.top_ordinal;
  int32_t ordinal = placer.top_ordinal + 1;
  if (is_odd(ordinal) != dark) ++ordinal;
  placer.top_ordinal = ordinal;
  return ordinal;
}

// The aperture index for the shape: the last one while it repeats, else an equal aperture or a new D
// code.
uint32_t aperture_for(const APERTURE_SHAPE& shape, PRIMITIVE_PLACER& placer) {
  if (placer.last_index != NO_APERTURE && shapes_equal(placer.last_shape, shape, 0)) return placer.last_index;
  const int32_t before = dcode_count;
  if (!find_dcode_for_insert(3, shape)) return NO_APERTURE;
  if (dcode_count > before && placer.counts) ++placer.counts->new_dcodes;
  placer.last_shape = shape;
  placer.last_index = current_aperture.index;
  return placer.last_index;
}

void open_bucket(const PRIMITIVE& p, PRIMITIVE_PLACER& placer, uint8_t type, uint32_t aperture) {
  const bool dark = (p.polarity != 0) != placer.pad_in_clear;
  find_or_create_bucket({placer.database, placer.layer, next_ordinal(placer, dark)}, type, aperture);
  if (placer.counts) ++placer.counts->elements_created;
}

bool add_pad(const PRIMITIVE& p, PRIMITIVE_PLACER& placer, const APERTURE_SHAPE& shape, int32_t x, int32_t y) {
  const uint32_t index = aperture_for(shape, placer);
  if (index == NO_APERTURE) return false;
  open_bucket(p, placer, EL_PAD, index);
  add_pad_record(x + placer.offset.x, y + placer.offset.y);
  return true;
}

bool add_trace(const PRIMITIVE& p, PRIMITIVE_PLACER& placer, const APERTURE_SHAPE& shape, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2) {
  if (x1 == x2 && y1 == y2) return add_pad(p, placer, shape, x1, y1);
  const uint32_t index = aperture_for(shape, placer);
  if (index == NO_APERTURE) return false;
  open_bucket(p, placer, EL_TRACE, index);
  const lPOINT& o = placer.offset;
  add_trace_record(x1 + o.x, y1 + o.y, x2 + o.x, y2 + o.y);
  return true;
}

bool add_polygon(const PRIMITIVE& p, PRIMITIVE_PLACER& placer, lPOLYGROUP* group) {
  if (!group) return false;
  translate_poly_chain(group->polygons, placer.offset.x, placer.offset.y);
  open_bucket(p, placer, EL_POLYGON, NO_APERTURE);
  add_polygon_record(group);
  return true;
}

APERTURE_SHAPE round_shape(int32_t diameter, int32_t hole = 0) {
  APERTURE_SHAPE s(SHAPE_ROUND, diameter);
  s.second_size = hole;
  return s;
}

APERTURE_SHAPE square_shape(int32_t side) { return APERTURE_SHAPE(SHAPE_SQUARE, side); }

// A square-ended line: axis-parallel ones as a square-aperture pad or trace covering the same
// rectangle, oblique ones as a round-ended trace when allowed, else as the rectangle's polygon.
bool add_square_line(const PRIMITIVE& p, PRIMITIVE_PLACER& placer) {
  const int32_t w = p.width;
  if (w == 0) return add_trace(p, placer, round_shape(0), p.x1, p.y1, p.x2, p.y2);
  const bool horizontal = p.y1 == p.y2, vertical = p.x1 == p.x2;
  if (horizontal || vertical) {
    const int32_t length = horizontal ? std::abs(p.x2 - p.x1) : std::abs(p.y2 - p.y1);
    const int32_t lo = horizontal ? std::min(p.x1, p.x2) : std::min(p.y1, p.y2);
    const int32_t hi = lo + length;
    const int32_t across = horizontal ? p.y1 : p.x1;
    if (length == w) {
      const int32_t mid = lo + length / 2;
      return add_pad(p, placer, square_shape(w), horizontal ? mid : across, horizontal ? across : mid);
    }
    if (length > w) {
      // Along the line, the ends pulled in by half the square.
      const int32_t a = lo + w / 2, b = hi - w / 2;
      return horizontal ? add_trace(p, placer, square_shape(w), a, across, b, across)
                        : add_trace(p, placer, square_shape(w), across, a, across, b);
    }
    // Wider than long: a trace across the line with the square of the length.
    const int32_t mid2 = lo + length / 2;
    const int32_t a = across - w / 2 + length / 2, b = across + w / 2 - length / 2;
    return horizontal ? add_trace(p, placer, square_shape(length), mid2, a, mid2, b)
                      : add_trace(p, placer, square_shape(length), a, mid2, b, mid2);
  }
  if (placer.rounded_ends_ok) return add_trace(p, placer, round_shape(w), p.x1, p.y1, p.x2, p.y2);
  const double dx = p.x2 - p.x1, dy = p.y2 - p.y1, len = std::hypot(dx, dy);
  const int32_t nx = static_cast<int32_t>(std::lround(-dy / len * w / 2)),
                ny = static_cast<int32_t>(std::lround(dx / len * w / 2));
  return add_polygon(
      p, placer,
      new_polygroup(
          make_poly({{p.x1 + nx, p.y1 + ny}, {p.x2 + nx, p.y2 + ny}, {p.x2 - nx, p.y2 - ny}, {p.x1 - nx, p.y1 - ny}}),
          NO_NET));
}

bool add_arc(const PRIMITIVE& p, PRIMITIVE_PLACER& placer) {
  const APERTURE_SHAPE shape = p.type == PRIM_ARC_SQUARE ? square_shape(p.width) : round_shape(p.width);
  const uint32_t index = aperture_for(shape, placer);
  if (index == NO_APERTURE) return false;
  open_bucket(p, placer, EL_ARC, index);
  ARC_WORDS arc = p.arc;
  const lPOINT& o = placer.offset;
  // The ends are relative to the centre: only the centre moves.
  arc.cx += o.x, arc.cy += o.y;
  add_arc_record(arc);
  return true;
}

// ---- The pad walk ----

struct PAD_AT {
  int32_t database, layer, ordinal, x, y;
  uint32_t aperture;
};

uint32_t walked_aperture = NO_APERTURE;
std::vector<PAD_AT>* walked_pads = nullptr;

bool bucket_of_walked_aperture(const EL_BUCKET* bucket) { return bucket->aperture == walked_aperture; }

void note_pad() {
  // The walk loads only the location into the handle; the point is the record's.
  const auto* pad = static_cast<const PAD_REC*>(current_element.record);
  walked_pads->push_back({engine_state.source_db, current_el_handle.layer, current_el_handle.ordinal, pad->x, pad->y,
                          current_el_handle.aperture});
}

int list_pad() {
  note_pad();
  return EDIT_KEEP;
}

int delete_pad() { return EDIT_DELETE_WITH_UNDO; }

int32_t highest_ordinal(int32_t database, int32_t layer) {
  int32_t top = 0;
  for (const SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next) top = std::max(top, s->ordinal);
  return top;
}

// Every pad of the aperture through the visitor (listing them into pads, or deleting them with
// undo); false when the walk failed.
bool walk_pads(uint32_t aperture, EDIT_VISITOR visitor, std::vector<PAD_AT>* pads) {
  walked_aperture = aperture;
  walked_pads = pads;
  const EDIT_VISITOR table[5] = {visitor, nullptr, nullptr, nullptr, nullptr};
  const bool walked =
      run_on_all_layers_with_predicate(false, table, bucket_of_walked_aperture, apertures[aperture].dcode);
  walked_aperture = NO_APERTURE;
  walked_pads = nullptr;
  return walked;
}

void place_pad(const APERTURE_SHAPE& shape, const PAD_AT& pad, PRIMITIVE_PLACER& placer,
               const std::vector<PRIMITIVE>& primitives, int32_t database) {
  placer.database = database;
  placer.layer = pad.layer;
  placer.base_ordinal = placer.top_ordinal = highest_ordinal(pad.database, pad.layer);
  placer.pad_in_clear = pad.ordinal != 0 && !is_odd(pad.ordinal);
  placer.offset = {pad.x, pad.y};
  if (list_polarity(shape.data) == 1) {
    for (const PRIMITIVE& p : primitives) primitive_to_element(p, placer);
    return;
  }
  // Scratches inside the list: the pad's outline as one polygon, on the pad's own darkness.
  if (!flash_outline(shape)) return;
  PRIMITIVE dark;
  add_polygon(dark, placer, flash_outline_moved({0, 0}));
}

// Explodes every pad of one custom D code into the staging tables and commits the new elements, then
// deletes the pads. Running out of memory while a pad is exploded drops what was staged for the D
// code and leaves all its pads as they were; false then, and when a walk failed.
// Explodes every listed pad into the staging database of its own (unselected for both, when
// to_unselected); false, with the staged elements dropped and the error shown, when memory runs out.
bool place_listed_pads(const std::vector<PAD_AT>& pads, PRIMITIVE_COUNTS& counts, bool to_unselected) {
  const int elements_before = counts.elements_created;
  try {
    PRIMITIVE_PLACER placer;
    placer.rounded_ends_ok = dcode_batch_values.rounded_ends_ok;
    placer.counts = &counts;
    // The pads come aperture by aperture: each primitive list is read once per run of its pads.
    // A copy of the shape: placing makes D codes, which may move the aperture records.
    uint32_t listed_aperture = NO_APERTURE;
    APERTURE_SHAPE shape;
    std::vector<PRIMITIVE> primitives;
    for (const PAD_AT& pad : pads) {
      if (pad.aperture != listed_aperture) {
        shape = aperture_at(pad.aperture).shape;
        primitives = primitives_of(shape.data);
        listed_aperture = pad.aperture;
      }
      place_pad(shape, pad, placer, primitives, to_unselected ? 2 : pad.database + 2);
    }
  } catch (const std::bad_alloc&) {
    counts.elements_created = elements_before;
    report_database_exception();  // drops the staged elements
    return false;
  }
  return true;
}

bool replace_pads_of(const APERTURE& record, PRIMITIVE_COUNTS& counts) {
  const uint32_t aperture = record.index();
  std::vector<PAD_AT> pads;
  if (!walk_pads(aperture, list_pad, &pads)) return false;
  if (!place_listed_pads(pads, counts, false)) return false;
  commit_new_elements_raw(0, 1, true, false);
  if (!walk_pads(aperture, delete_pad, nullptr)) return false;
  counts.pads_replaced += static_cast<int>(pads.size());
  return true;
}

int take_selected_mtype_bucket(void*) {
  const EL_BUCKET* b = engine_state.cursor_bucket;
  if (b->type != EL_PAD) return BUCKET_SKIP;
  const APERTURE_SHAPE& shape = aperture_at(b->aperture).shape;
  return shape.type == SHAPE_CUSTOM && !is_subfigure_reference(shape) ? BUCKET_WALK_RECORDS : BUCKET_SKIP;
}

int list_selected_mtype_pad(void*) { return list_pad(); }

int delete_selected_mtype_pad(void*) { return delete_pad(); }

}  // namespace

bool primitive_to_element(const PRIMITIVE& p, PRIMITIVE_PLACER& placer) {
  switch (p.type) {
    case PRIM_CIRCLE: return add_pad(p, placer, round_shape(p.width), p.x1, p.y1);
    case PRIM_RECT: {
      APERTURE_SHAPE s(SHAPE_RECT, p.width);
      s.second_size = p.height;
      s.make_square_or_rect();
      return add_pad(p, placer, s, p.x1, p.y1);
    }
    case PRIM_RING: return add_pad(p, placer, round_shape(p.width, p.height), p.x1, p.y1);
    case PRIM_LINE_ROUND: return add_trace(p, placer, round_shape(p.width), p.x1, p.y1, p.x2, p.y2);
    case PRIM_LINE_SQUARE: return add_square_line(p, placer);
    case PRIM_POLYGON:
    case PRIM_POLYGON2:
    case PRIM_CONTOURS: return add_polygon(p, placer, polygon_group_of_primitive(p));
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: return add_arc(p, placer);
    default: return false;
  }
}

bool replace_pads_with_primitives(const std::vector<int32_t>& dcodes, PRIMITIVE_COUNTS& counts) {
  counts = {};
  const DCODE_PAIR saved_current = current_aperture;
  bool ok = true;
  {
    // The pads replaced and their replacements form one undo step, also after a failure.
    EDIT_SCOPE scope;
    for (int32_t dcode : dcodes) {
      const APERTURE* record = aperture_by_dcode(dcode);
      if (!record || record->shape.type != SHAPE_CUSTOM || is_subfigure_reference(record->shape)) continue;
      if (!replace_pads_of(*record, counts)) {
        ok = false;
        break;
      }
    }
  }
  current_aperture = saved_current;
  if (!ok) return false;
  show_message("%d pads replaced with %d elements\n%s", counts.pads_replaced, counts.elements_created,
               count_found_text(counts.new_dcodes, "new D Code", "created").c_str());
  full_redraw = true;
  if (dcode_table_refresh_hook) dcode_table_refresh_hook(true);
  return true;
}

int replace_selected_mtype_pads() {
  if (!confirm_ignore_step_repeat()) return 0;
  const DCODE_PAIR saved_current = current_aperture;
  PRIMITIVE_COUNTS counts;
  std::vector<PAD_AT> pads;
  bool placed = false;
  {
    // The pads are listed and exploded first and deleted only once their replacements are in, so
    // that running out of memory leaves them as they were.
    EDIT_SCOPE scope;
    walked_pads = &pads;
    const bool walked = run_on_selection(take_selected_mtype_bucket, list_selected_mtype_pad, nullptr);
    walked_pads = nullptr;
    if (!walked) pads.clear();
    // The replacements are left unselected.
    placed = !pads.empty() && place_listed_pads(pads, counts, true);
    if (placed) {
      commit_new_elements_raw(0, 1, true, false);
      run_on_selection(take_selected_mtype_bucket, delete_selected_mtype_pad, nullptr);
    }
  }
  current_aperture = saved_current;
  if (pads.empty()) {
    show_message("%s", "There are NO visible M-type pads in selection");
    return 0;
  }
  if (!placed) return 0;
  show_count_status(static_cast<int>(pads.size()), "pad", "replaced with primitives");
  model_hooks::job_changed(false, true);
  return static_cast<int>(pads.size());
}
