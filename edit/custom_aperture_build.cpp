#include "edit/custom_aperture_build.h"

#include <vector>

#include "edit/dcode_batch.h"
#include "edit/dcode_lists.h"
#include "edit/dcode_primitives.h"
#include "edit/edit_engine.h"
#include "geometry/traced_contours.h"
#include "model/commit.h"
#include "model/contour_fill.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "utility/busy_scope.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/progress_dialog.h"
#include "utility/text_units.h"

namespace {

constexpr int ERROR_NOTHING_IN_FRAME = 21;
constexpr int ERROR_SHAPE_UNDEFINED = 50;
constexpr int ERROR_USED_IN_WINDOW = 82;
constexpr uint8_t PAINT = 1, SCRATCH = 0;

// What the element walk collects for one layer: dark levels first, then clear ones.
struct COLLECTED {
  std::vector<PRIMITIVE> dark, clear;
  uint32_t building = NO_APERTURE;  // the aperture whose shape is being built
};
COLLECTED* collected = nullptr;

void add_collected(PRIMITIVE p, bool clear_level) {
  // A clear level draws the element's paint as scratch and the other way round.
  if (clear_level) p.polarity = p.polarity ? SCRATCH : PAINT;
  (clear_level ? collected->clear : collected->dark).push_back(std::move(p));
}

// Arcs keep their ends relative to the centre: only the centre moves.
void move_primitive(PRIMITIVE& p, const lPOINT& d) {
  switch (p.type) {
    case PRIM_LINE_SQUARE:
    case PRIM_LINE_ROUND: p.x2 += d.x, p.y2 += d.y; [[fallthrough]];
    case PRIM_CIRCLE:
    case PRIM_RECT:
    case PRIM_RING: p.x1 += d.x, p.y1 += d.y; break;
    case PRIM_POLYGON:
    case PRIM_POLYGON2:
      for (lPOINT& q : p.points) q.x += d.x, q.y += d.y;
      break;
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: p.arc.cx += d.x, p.arc.cy += d.y; break;
    case PRIM_CONTOURS:
      for (lPOLYGROUP* g = p.contours; g; g = g->next) g->translate(d);
      break;
    default: break;
  }
}

bool in_clear_level() { return engine_state.cursor_bucket && engine_state.cursor_bucket->is_clear(); }

// The aperture of the element under the cursor, or null after error 82 or 50 (the walk then stops).
const APERTURE_SHAPE* usable_aperture_shape() {
  const uint32_t index = current_el_handle.aperture;
  if (index == collected->building) {
    show_error_number(ERROR_USED_IN_WINDOW, aperture_at(index).dcode);
    return nullptr;
  }
  const APERTURE_SHAPE& shape = aperture_at(index).shape;
  if (shape.type == SHAPE_UNDEFINED) {
    show_error_number(ERROR_SHAPE_UNDEFINED, aperture_at(index).dcode);
    return nullptr;
  }
  return &shape;
}

// Polygon pseudo-apertures draw outlines that the contour tracing has already taken.
bool draws_outline(const APERTURE_SHAPE& shape) { return shape.type == SHAPE_POLYGON; }

int collect_pad() {
  const APERTURE_SHAPE* shape = usable_aperture_shape();
  if (!shape) return EDIT_STOP;
  if (draws_outline(*shape)) return EDIT_KEEP;
  APERTURE_SHAPE drawn = *shape;
  // A thermal's list exists only once its ring and cuts have been built.
  if (drawn.type == SHAPE_THERMAL && !build_thermal_shape(drawn)) return EDIT_KEEP;
  const auto* pad = static_cast<const PAD_REC*>(current_element.record);
  // The aperture's primitives are about its centre: moved to the pad.
  for (PRIMITIVE p : primitives_of(aperture_primitive_list(drawn))) {
    move_primitive(p, {pad->x, pad->y});
    add_collected(std::move(p), in_clear_level());
  }
  return EDIT_KEEP;
}

int collect_trace() {
  const APERTURE_SHAPE* shape = usable_aperture_shape();
  if (!shape) return EDIT_STOP;
  if (draws_outline(*shape)) return EDIT_KEEP;
  const auto* t = static_cast<const TRACE_REC*>(current_element.record);
  PRIMITIVE p;
  p.width = shape->first_size;
  p.x1 = t->x1, p.y1 = t->y1, p.x2 = t->x2, p.y2 = t->y2;
  if (shape->type == SHAPE_ROUND) {
    p.type = PRIM_LINE_ROUND;
  } else {
    p.type = PRIM_LINE_SQUARE;
    // A square-ended line ends where the drawn rectangle ends, half the width beyond the centre line.
    const int32_t half = p.width / 2;
    if (p.y1 == p.y2) {
      (p.x1 <= p.x2 ? p.x1 : p.x2) -= half;
      (p.x1 <= p.x2 ? p.x2 : p.x1) += half;
    } else if (p.x1 == p.x2) {
      (p.y1 <= p.y2 ? p.y1 : p.y2) -= half;
      (p.y1 <= p.y2 ? p.y2 : p.y1) += half;
    }
  }
  add_collected(std::move(p), in_clear_level());
  return EDIT_KEEP;
}

int collect_arc() {
  const APERTURE_SHAPE* shape = usable_aperture_shape();
  if (!shape) return EDIT_STOP;
  if (draws_outline(*shape)) return EDIT_KEEP;
  PRIMITIVE p;
  p.type = PRIM_ARC_ROUND;
  p.width = shape->first_size;
  p.arc = static_cast<const ARC_REC*>(current_element.record)->arc;
  add_collected(std::move(p), in_clear_level());
  return EDIT_KEEP;
}

// The primitive owns the group.
PRIMITIVE contour_primitive(lPOLYGROUP* group, uint8_t polarity) {
  PRIMITIVE p;
  p.type = PRIM_CONTOURS;
  p.polarity = polarity;
  p.contours = group;
  return p;
}

int collect_polygon() {
  const auto* rec = static_cast<const POLY_REC*>(current_element.record);
  if (!rec->group.polygons) return EDIT_KEEP;
  add_collected(contour_primitive(copy_polygon_group(rec->group), PAINT), in_clear_level());
  return EDIT_KEEP;
}

// Outlines before the holes inside them, so that each hole scratches what its outline painted.
void collect_traced_contours(TRACED_CONTOUR* list, std::vector<PRIMITIVE>& out) {
  for (TRACED_CONTOUR* c = list; c; c = c->next) {
    if (c->count >= 3) {
      const std::vector<lPOINT> ring(c->points, c->points + c->count);
      out.push_back(contour_primitive(new_polygroup(make_poly(ring), NO_NET), c->outline ? PAINT : SCRATCH));
    }
    collect_traced_contours(c->first_child, out);
  }
}

// The F outlines of one layer: the tracing walks the active layer range, made that layer alone while
// it runs. The range is put back and the traced-contour tree emptied however the tracing ends.
class TRACING_SCOPE {
 public:
  explicit TRACING_SCOPE(int layer) : range_(layer) { run_polygon_tracing(2, 0, 0, 0); }
  TRACING_SCOPE(const TRACING_SCOPE&) = delete;
  TRACING_SCOPE& operator=(const TRACING_SCOPE&) = delete;

 private:
  struct ONE_LAYER {
    const LAYER_RANGE kept = shown_layer_range;
    explicit ONE_LAYER(int layer) { shown_layer_range = {layer, layer}; }
    ~ONE_LAYER() { shown_layer_range = kept; }
  } range_;
  struct TREE {
    ~TREE() { run_polygon_tracing(100, 0, 0, 0); }
  } tree_;
};

// The primitives of one layer (made current): its drawn outlines, then its elements inside the
// frame. False when the walk stopped on an error.
bool collect_layer(int layer, std::vector<PRIMITIVE>& out, uint32_t building) {
  selection_filter.layer = layer;
  {
    TRACING_SCOPE tracing(layer);
    collect_traced_contours(traced_contour_roots, out);
  }
  COLLECTED found;
  found.building = building;
  collected = &found;
  const EDIT_VISITOR table[5] = {collect_pad, collect_trace, collect_arc, collect_polygon, nullptr};
  bool walked = true;
  for (int database = UNSELECTED_DATABASE; walked && database <= SELECTED_DATABASE; ++database)
    walked = run_on_layer_set(true, table, database, database + 2, LAYER_SET::single(layer));
  collected = nullptr;
  if (!walked) return false;
  for (std::vector<PRIMITIVE>* level : {&found.dark, &found.clear})
    for (PRIMITIVE& p : *level) out.push_back(std::move(p));
  return true;
}

std::vector<int> layers_to_build() {
  std::vector<int> layers;
  if (!selection_filter.all_layers) {
    layers.push_back(selection_filter.layer);
    return layers;
  }
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (layer_visible_with_elements(layer)) layers.push_back(layer);
  return layers;
}

lPOINT centre_of_layers(const std::vector<int>& layers) {
  lRECT box = lRECT::empty();
  for (int layer : layers) {
    lRECT one;
    all_elements_bbox(one, true, true, true, layer);
    box.add(one);
  }
  if (!box.is_ordered()) return model_hooks::cursor_position();
  return {static_cast<int32_t>((static_cast<int64_t>(box.xmin) + box.xmax) / 2),
          static_cast<int32_t>((static_cast<int64_t>(box.ymin) + box.ymax) / 2)};
}

}  // namespace

bool build_custom_from_elements(APERTURE_SHAPE& shape, bool autocenter) {
  const std::vector<int> layers = layers_to_build();
  if (autocenter) model_hooks::go_to_point(centre_of_layers(layers));
  const lPOINT origin = model_hooks::cursor_position();
  WAIT_CURSOR wait;
  BUSY_SCOPE busy(1);
  std::vector<PRIMITIVE> primitives;
  {
    // Each layer is made current in turn while it is read; the current one is put back after.
    struct CURRENT_LAYER_SCOPE {
      int32_t layer = selection_filter.layer;
      ~CURRENT_LAYER_SCOPE() { selection_filter.layer = layer; }
    } restore;
    const uint32_t building = walk_aperture ? walk_aperture->index() : NO_APERTURE;
    // A cancel or a failure of the tracing is reported by the guard.
    const bool collected_all = run_guarded([&] {
      for (int layer : layers)
        if (!collect_layer(layer, primitives, building)) return false;
      return true;
    });
    if (!collected_all) return false;
  }

  PRIM_LIST_BUILDER builder("<Screen>", 2);
  int paint = 0, scratch = 0;
  for (PRIMITIVE& p : primitives) {
    // Taken relative to the crosshair.
    move_primitive(p, {-origin.x, -origin.y});
    builder.append(p);
    ++(p.polarity ? paint : scratch);
  }
  APERTURE_SHAPE built = shape;
  if (builder.count() == 0 || !set_custom_from_builder(builder, built)) {
    show_error_number(ERROR_NOTHING_IN_FRAME);
    return false;
  }
  shape = built;
  model_hooks::job_changed(false, false);
  show_message("Shape primitives: Paint=%d Scratch=%d", paint, scratch);
  return true;
}

int make_primitives_in_layer(const APERTURE_SHAPE& shape, int layer) {
  if (shape.type != SHAPE_CUSTOM || layer < 1 || layer > MAX_LAYER) return 0;
  const lPOINT at = model_hooks::cursor_position();
  const DCODE_PAIR saved_current = current_aperture;
  PRIMITIVE_COUNTS counts;
  {
    WAIT_CURSOR wait;
    EDIT_SCOPE scope;
    selection_filter.set_layer(layer, false);
    set_layer_visible(layer);
    PRIMITIVE_PLACER placer;
    placer.database = UNSELECTED_DATABASE + 2;
    placer.layer = layer;
    const SUBLAYER* top = element_dbs[UNSELECTED_DATABASE].layers[layer].last;
    placer.base_ordinal = placer.top_ordinal = top ? top->ordinal : 0;
    placer.offset = at;
    placer.rounded_ends_ok = dcode_batch_values.rounded_ends_ok;
    placer.counts = &counts;
    for (const PRIMITIVE& p : primitives_of(shape.data)) primitive_to_element(p, placer);
    commit_new_elements_raw(0, 1, true, false);
  }
  current_aperture = saved_current;
  std::string position;
  format_xy(position, at.x, at.y, ", ", false);
  show_message("%s generated in layer %d at (%s)\n%s",
               count_noun_text(counts.elements_created, "element", true).c_str(), layer, position.c_str(),
               count_found_text(counts.new_dcodes, "new D Code", "created").c_str());
  full_redraw = true;
  model_hooks::job_changed(true, true);
  if (dcode_table_refresh_hook) dcode_table_refresh_hook(true);
  return counts.elements_created;
}
