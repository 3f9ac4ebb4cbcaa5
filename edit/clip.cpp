#include "edit/clip.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "edit/edit_engine.h"
#include "edit/edit_tool.h"
#include "edit/inspect_database.h"
#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"
#include "geometry/line.h"
#include "geometry/offset.h"
#include "geometry/polygon_group.h"
#include "geometry/predicates.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/element_outlines.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "model/step_repeat.h"
#include "model/undo.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/str_printf.h"

namespace {

struct WINDOW_CLIP {
  lRECT window;
  bool replace = false;
  bool inside = true;
  const EL_BUCKET* bucket = nullptr;  // the bucket the clip rectangle was made for
  lRECT rect;
  bool vanished = false;
  int layers_with_pieces[MAX_LAYER + 1] = {};
};
WINDOW_CLIP* clip = nullptr;

// The window grown by half the aperture's extent (shrunk when the outside is kept or the pieces are
// replaced), so that a piece's outline ends at the border.
void prepare_rect() {
  const EL_BUCKET* b = current_element.bucket;
  if (clip->bucket == b) return;
  clip->bucket = b;
  int32_t hx = 0, hy = 0;
  if (b->type <= EL_ARC) {
    const EXTENT e = aperture_at(b->aperture).shape.extent(true);
    hx = (e.w + 1) / 2, hy = (e.h + 1) / 2;
  }
  if (!clip->inside || clip->replace) hx = -hx, hy = -hy;
  const lRECT& w = clip->window;
  clip->rect = {static_cast<int32_t>(std::clamp<int64_t>(int64_t{w.xmin} - hx, -COORD_LIMIT, COORD_LIMIT)),
                static_cast<int32_t>(std::clamp<int64_t>(int64_t{w.ymin} - hy, -COORD_LIMIT, COORD_LIMIT)),
                static_cast<int32_t>(std::clamp<int64_t>(int64_t{w.xmax} + hx, -COORD_LIMIT, COORD_LIMIT)),
                static_cast<int32_t>(std::clamp<int64_t>(int64_t{w.ymax} + hy, -COORD_LIMIT, COORD_LIMIT))};
  clip->vanished = clip->rect.xmin > clip->rect.xmax || clip->rect.ymin > clip->rect.ymax;
}

bool point_inside(int32_t x, int32_t y) {
  return !clip->vanished && x >= clip->rect.xmin && x <= clip->rect.xmax && y >= clip->rect.ymin &&
         y <= clip->rect.ymax;
}

// Staging databases: pieces on the window's side become selected.
int8_t piece_target(bool in_window) { return in_window == clip->inside ? 3 : 2; }

// A whole element on the window's side: moved into the selection, or deleted with replace.
int judge_whole(bool in_window) {
  if (in_window != clip->inside) return EDIT_KEEP;
  if (clip->replace) {
    ++clip->layers_with_pieces[current_el_handle.layer];
    return EDIT_DELETE_WITH_UNDO;
  }
  undo_record_current(1);
  target_database = 3;
  return EDIT_REFILE;
}

// The current element's layer, aperture and words without its property list, polygon or path. The
// handle's copy owns copies of those, so they are freed here rather than dropped.
EL_HANDLE bare_copy_of_current() {
  EL_HANDLE piece = current_el_handle;
  const int32_t offset_x = piece.offset_x, offset_y = piece.offset_y;
  const uint8_t type = piece.type;
  piece.reset();
  piece.offset_x = offset_x, piece.offset_y = offset_y;
  piece.type = type;
  return piece;
}

void insert_piece(const lPOINT& a, const lPOINT& b, bool in_window) {
  if (a == b || (in_window && clip->replace)) return;
  EL_HANDLE piece = bare_copy_of_current();
  piece.type = EL_TRACE;
  piece.x1 = a.x, piece.y1 = a.y, piece.x2 = b.x, piece.y2 = b.y;
  const int8_t saved = target_database;
  target_database = piece_target(in_window);
  insert_element(piece, true);
  target_database = saved;
}

int clip_pad() {
  prepare_rect();
  const auto* p = static_cast<const PAD_REC*>(current_element.record);
  return judge_whole(point_inside(p->x, p->y));
}

int clip_trace() {
  prepare_rect();
  const auto* t = static_cast<const TRACE_REC*>(current_element.record);
  const POINT_PAIR whole{t->x1, t->y1, t->x2, t->y2};
  POINT_PAIR inner = whole;
  const CLIP_RESULT r = clip->vanished ? CLIP_OUTSIDE : clip_segment_to_rect(inner, whole, clip->rect);
  if (r != CLIP_PARTIAL) return judge_whole(r == CLIP_INSIDE);
  // The cut points in the trace's direction.
  const lPOINT start{whole.x1, whole.y1}, end{whole.x2, whole.y2};
  lPOINT first{inner.x1, inner.y1}, second{inner.x2, inner.y2};
  const auto along = [&](const lPOINT& p) {
    return (int64_t{p.x} - start.x) * (int64_t{end.x} - start.x) +
           (int64_t{p.y} - start.y) * (int64_t{end.y} - start.y);
  };
  if (along(first) > along(second)) std::swap(first, second);
  if (clip->replace) ++clip->layers_with_pieces[current_el_handle.layer];
  // The pieces first, the trace's removal recorded only then: a failure while staging leaves the
  // trace in place with no record of its removal, and the staged pieces go in as additions.
  const DBP trace = current_element;
  insert_piece(start, first, false);
  insert_piece(first, second, true);
  insert_piece(second, end, false);
  current_element = trace;
  undo_record_current(1);
  return EDIT_DELETE;
}

void insert_arc_piece(const ARC_WORDS& words, bool in_window) {
  if (in_window && clip->replace) return;
  EL_HANDLE piece = bare_copy_of_current();
  piece.type = EL_ARC;
  piece.arc = words;
  const int8_t saved = target_database;
  target_database = piece_target(in_window);
  insert_element(piece, true);
  target_database = saved;
}

// A cut point of the arc: where it lies and how far it is from the stored start, clockwise, in
// pseudo-angle units (a whole turn is 2^32).
struct ARC_CUT {
  lPOINT at;
  uint64_t from_start;
};

// The points where the arc's circle meets the rectangle's four sides and that lie on the arc,
// strictly between its ends, in the arc's clockwise order; coinciding points once.
std::vector<ARC_CUT> arc_cuts(const ARC_WORDS& a, const lRECT& r, uint64_t sweep) {
  const uint32_t start_angle = pseudo_angle(a.x1, a.y1);
  const lPOINT centre{a.cx, a.cy};
  const double radius = std::hypot(double(a.x1), double(a.y1));
  std::vector<ARC_CUT> cuts;
  const auto add = [&](double x, double y) {
    lPOINT p;
    p.set_rounded(x, y);
    const uint64_t d = uint32_t(start_angle - pseudo_angle(int64_t{p.x} - centre.x, int64_t{p.y} - centre.y));
    if (d > 0 && d < sweep) cuts.push_back({p, d});
  };
  // The side at `along` (x for a vertical side, y for a horizontal one) from `low` to `high`.
  const auto side = [&](bool vertical, int32_t along, int32_t low, int32_t high) {
    const double offset = double(along) - (vertical ? centre.x : centre.y);
    if (std::fabs(offset) > radius) return;
    const double half_chord = std::sqrt(radius * radius - offset * offset);
    const double middle = vertical ? centre.y : centre.x;
    for (const double other : {middle - half_chord, middle + half_chord}) {
      if (other < low || other > high) continue;
      if (vertical) add(along, other);
      else add(other, along);
    }
  };
  side(true, r.xmin, r.ymin, r.ymax);
  side(true, r.xmax, r.ymin, r.ymax);
  side(false, r.ymin, r.xmin, r.xmax);
  side(false, r.ymax, r.xmin, r.xmax);
  std::sort(cuts.begin(), cuts.end(), [](const ARC_CUT& x, const ARC_CUT& y) { return x.from_start < y.from_start; });
  cuts.erase(std::unique(cuts.begin(), cuts.end(), [](const ARC_CUT& x, const ARC_CUT& y) { return x.at == y.at; }),
             cuts.end());
  return cuts;
}

// The piece's middle point decides its side: a piece between two cuts lies wholly on one side.
bool arc_piece_inside(const lPOINT& centre, const lPOINT& from, const lPOINT& to, double radius, bool whole_turn) {
  const double a0 = std::atan2(double(int64_t{from.y} - centre.y), double(int64_t{from.x} - centre.x));
  const double a1 = std::atan2(double(int64_t{to.y} - centre.y), double(int64_t{to.x} - centre.x));
  double clockwise = std::fmod(a0 - a1 + 4 * M_PI, 2 * M_PI);
  if (whole_turn && clockwise == 0) clockwise = 2 * M_PI;
  const double middle = a0 - clockwise / 2;
  lPOINT m;
  m.set_rounded(centre.x + radius * std::cos(middle), centre.y + radius * std::sin(middle));
  return point_inside(m.x, m.y);
}

int clip_arc() {
  prepare_rect();
  const auto* a = static_cast<const ARC_REC*>(current_element.record);
  const lRECT box = record_box(EL_ARC, a);
  if (!clip->vanished && box.xmin >= clip->rect.xmin && box.xmax <= clip->rect.xmax && box.ymin >= clip->rect.ymin &&
      box.ymax <= clip->rect.ymax)
    return judge_whole(true);
  int32_t e[4];
  arc_abs_ends(a->arc, e);
  const lPOINT start{e[0], e[1]}, end{e[2], e[3]}, centre{a->arc.cx, a->arc.cy};
  const bool whole_turn = start == end;
  const uint64_t sweep = whole_turn ? uint64_t{1} << 32
                                    : uint32_t(pseudo_angle(a->arc.x1, a->arc.y1) - pseudo_angle(a->arc.x2, a->arc.y2));
  std::vector<ARC_CUT> cuts;
  if (!clip->vanished && !box.disjoint(clip->rect)) cuts = arc_cuts(a->arc, clip->rect, sweep);
  if (cuts.empty()) return judge_whole(point_inside(start.x, start.y));
  // The stored ends run clockwise; the pieces keep the arc's direction of travel.
  const bool counter_clockwise = (a->arc.quadrants & 0x20) != 0;
  const double radius = std::hypot(double(a->arc.x1), double(a->arc.y1));
  std::vector<lPOINT> points{start};
  for (const ARC_CUT& c : cuts) points.push_back(c.at);
  points.push_back(end);
  if (clip->replace) ++clip->layers_with_pieces[current_el_handle.layer];
  // As for traces: the pieces are staged before the arc's removal is recorded.
  const DBP arc = current_element;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const lPOINT &from = points[i], &to = points[i + 1];
    if (from == to) continue;
    const ARC_WORDS piece =
        counter_clockwise ? arc_words_from(to, from, centre, true) : arc_words_from(from, to, centre, false);
    insert_arc_piece(piece, arc_piece_inside(centre, from, to, radius, false));
  }
  current_element = arc;
  undo_record_current(1);
  return EDIT_DELETE;
}

// Takes the groups of the list as polygon elements of the piece's side.
void insert_polygon_pieces(POLYGROUP_LIST& list, bool in_window) {
  list.remove_degenerate();
  if (in_window && clip->replace) return;
  const int8_t saved = target_database;
  target_database = piece_target(in_window);
  const auto* polygon = static_cast<const POLY_REC*>(current_element.record);
  while (lPOLYGROUP* g = list.pop_front()) {
    g->net = polygon->group.net;
    add_polygon_element(g, polygon->props);
  }
  target_database = saved;
}

int clip_polygon() {
  clip->bucket = nullptr;
  const auto* polygon = static_cast<const POLY_REC*>(current_element.record);
  const lPOLYGROUP& group = polygon->group;
  if (!group.polygons) return EDIT_KEEP;
  const lRECT& box = group.polygons->box;
  const lRECT& w = clip->window;
  if (box.xmin >= w.xmin && box.xmax <= w.xmax && box.ymin >= w.ymin && box.ymax <= w.ymax) return judge_whole(true);
  if (box.disjoint(w)) return judge_whole(false);
  lPOLYGROUP window_group;
  polygon_group_from_shape(window_group, w);
  POLYGROUP_LIST inside;
  intersect_polygroup_pair(&inside.first, &group, &window_group);
  if (!inside.first) {
    const lPOINT v = group.polygons->vertex_point(0);
    clip->rect = w;
    clip->vanished = false;
    return judge_whole(point_inside(v.x, v.y));
  }
  POLYGROUP_LIST outside, cutter;
  outside.init_from_group_copy(group);
  cutter.init_from_group_copy(window_group);
  subtract_polygroup_lists(outside, cutter, true);
  // As for traces: the parts are staged before the polygon's removal is recorded.
  const DBP whole = current_element;
  insert_polygon_pieces(inside, true);
  insert_polygon_pieces(outside, false);
  current_element = whole;
  undo_record_current(1);
  if (clip->replace) ++clip->layers_with_pieces[current_el_handle.layer];
  return EDIT_DELETE;
}

// The replacing pad at the window's centre on every layer that lost inside pieces: of the given
// aperture, or, with none given, a rectangle of the window's size.
void insert_replacing_pads(const WINDOW_CLIP& c, uint32_t aperture) {
  const lRECT& w = c.window;
  const int32_t width = w.xmax - w.xmin, height = w.ymax - w.ymin;
  if (width <= 0 || height <= 0) return;
  if (aperture == NO_APERTURE) {
    APERTURE_SHAPE shape(width == height ? SHAPE_SQUARE : SHAPE_RECT, width);
    shape.second_size = width == height ? 0 : height;
    if (!find_dcode_for_shape(&aperture, shape, 3, 10, false)) return;
  }
  EL_HANDLE pad(EL_PAD);
  pad.aperture = aperture;
  pad.x1 = static_cast<int32_t>((int64_t{w.xmin} + w.xmax) / 2);
  pad.y1 = static_cast<int32_t>((int64_t{w.ymin} + w.ymax) / 2);
  target_database = 2;
  int inserted = 0;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    if (c.layers_with_pieces[layer] == 0) continue;
    pad.layer = layer;
    pad.ordinal = -1;
    insert_element(pad, true);
    ++inserted;
  }
  if (inserted > 0) commit_new_elements(false, true, false);
}

}  // namespace

int clip_to_window(bool deselect_first, const lRECT& window, bool replace, uint32_t pad_aperture) {
  if (deselect_first) select_all_elements(false);
  EDIT_SCOPE scope;
  WINDOW_CLIP state;
  state.window = window;
  state.window.normalize();
  state.replace = replace;
  // The side is the user's: the selection bar's Inside button (Clip And Replace always takes the inside).
  state.inside = replace || model_hooks::frame_selects_inside();
  clip = &state;
  keep_staged_on_failure();
  const EDIT_VISITOR table[5] = {clip_pad, clip_trace, clip_arc, clip_polygon, nullptr};
  // The guard turns a cancel or running out of memory anywhere in the walk into its report, with the
  // staged pieces merged back so that nothing is lost.
  bool walked = run_guarded([&] {
    GEOMETRY_SESSION session(nullptr, false);
    return run_on_all_layers(false, table, false, 3, false, -1);
  });
  clip = nullptr;
  int count = -1;
  try {
    count = finish_operation(walked, "element", "clipped", false);
    if (walked && replace && count > 0) insert_replacing_pads(state, pad_aperture);
  } catch (const std::bad_alloc&) {
    report_database_exception();
    walked = false;
  }
  model_hooks::redraw_if_needed();
  return walked ? count : -1;
}

bool break_trace_at_point(bool deselect_first) {
  // Deselected before the pick, so that the picked trace is found where it then lies.
  if (deselect_first) select_all_elements(false);
  lPOINT at;
  int32_t e[4] = {};
  bool inside_trace = edit_tool.pick_straight_trace(at);
  if (inside_trace) {
    // The crosshair's foot on the trace is where it breaks; at an end there is nothing to break.
    edit_tool.picked.end_points(e);
    const lPOINT cursor = model_hooks::cursor_position();
    const double dx = static_cast<double>(int64_t{e[2]} - e[0]), dy = static_cast<double>(int64_t{e[3]} - e[1]);
    const double t =
        std::clamp(((static_cast<double>(cursor.x) - e[0]) * dx + (static_cast<double>(cursor.y) - e[1]) * dy) /
                       (dx * dx + dy * dy),
                   0.0, 1.0);
    at.set_rounded(e[0] + t * dx, e[1] + t * dy);
    inside_trace = !(at == lPOINT{e[0], e[1]}) && !(at == lPOINT{e[2], e[3]});
  }
  if (!inside_trace) {
    edit_tool.picked.reset();
    beep_warning();
    set_status_text("Could not pick a straight trace. Drag a frame for other kinds of elements");
    return false;
  }
  UNDO_GROUP_SCOPE undo;
  // The broken trace's layer becomes current; its first half is selected, the second is not.
  selection_filter.set_layer(edit_tool.picked.layer, false);
  const lPOINT points[3] = {{e[0], e[1]}, at, {e[2], e[3]}};
  const bool replaced = edit_tool.replace_picked_trace(points, 3, true);
  edit_tool.picked.reset();
  if (replaced) model_hooks::go_to_point(at);
  return replaced;
}

namespace {

// Takes the first polygon element met, if any.
class FIRST_POLYGON : public INSPECT_DATABASE {
 public:
  POLYGROUP_PTR found;
  bool begin_bucket(EL_BUCKET* bucket) override { return !found && bucket->type == EL_POLYGON; }
  void inspect(const DBP& element) override {
    if (!found) found.reset(copy_polygroup_list(&static_cast<const POLY_REC*>(element.record)->group));
  }
};

// The walk of clipping to a polygon: each element of the source layer copied whole or cut into
// polygon pieces, into the output layer's staging database of its side.
class CLIP_PRIMITIVES : public INSPECT_DATABASE {
 public:
  CLIP_PRIMITIVES(int mode, int output_layer, const lPOLYGROUP& inside)
      : mode_(mode), output_layer_(output_layer), inside_(inside) {}

  bool begin_bucket(EL_BUCKET* bucket) override {
    clip_primitives_begin_bucket(bucket);
    return true;
  }

  void inspect(const DBP& element) override {
    const uint8_t type = element.bucket->type;
    if (type > EL_POLYGON) return;
    if (!dbp_touches(element, inside_)) {
      lPOINT inner;
      dbp_inner_point(element, inner);
      copy_whole(element, inside_.contains_point(inner.x, inner.y));
      return;
    }
    // A trace or arc lying along the border belongs to the inside only on a negative layer.
    if ((type == EL_TRACE || type == EL_ARC) && element.bucket->enclosing_block() == nullptr &&
        lies_on_border(element)) {
      copy_whole(element, element.bucket->layer_negative());
      return;
    }
    POLYGROUP_LIST outline;
    outline.first = dbp_outline(element);
    if (!outline.first) return;
    POLYGROUP_LIST inside, outside(outline), cutter;
    for (const lPOLYGROUP* g = outline.first; g; g = g->next) {
      lPOLYGROUP* part = nullptr;
      intersect_polygroup_pair(&part, g, &inside_);
      inside.prepend_list(part);
    }
    cutter.init_from_group_copy(inside_);
    subtract_polygroup_lists(outside, cutter, true);
    outside.remove_degenerate();
    inside.remove_degenerate();
    // Wholly on one side: copied as it is, so that flashes and traces keep their D codes.
    if (!outside.first || !inside.first) {
      copy_whole(element, !outside.first);
      return;
    }
    add_pieces(element, inside, true);
    add_pieces(element, outside, false);
  }

 private:
  int8_t target_of(bool inside) const { return (inside ? 1 : 0) == mode_ ? 2 : 3; }

  bool on_border(const lPOINT& p) const {
    const lPOLY* outer = inside_.polygons;
    return outer->contains_point(p.x, p.y) && !outer->strictly_contains_point(p.x, p.y);
  }

  bool lies_on_border(const DBP& element) const {
    int32_t e[4];
    dbp_end_points(element, e);
    lPOINT middle;
    dbp_inner_point(element, middle);
    return on_border({e[0], e[1]}) && on_border({e[2], e[3]}) && on_border(middle);
  }

  void copy_whole(const DBP& element, bool inside) {
    EL_HANDLE copy;
    copy.load(element, true);
    copy.layer = output_layer_;
    copy.ordinal = element.bucket->sublayer_ordinal();
    target_database = target_of(inside);
    insert_element(copy, true);
  }

  void add_pieces(const DBP& element, POLYGROUP_LIST& pieces, bool inside) {
    pieces.remove_degenerate();
    target_database = target_of(inside);
    current_el_handle.layer = output_layer_;
    current_el_handle.ordinal = element.bucket->sublayer_ordinal();
    const CUST_PROP* props = *element_properties_field(element.bucket->type, static_cast<EL_REC*>(element.record));
    while (lPOLYGROUP* g = pieces.pop_front()) add_polygon_element(g, props);
  }

  int mode_;
  int output_layer_;
  const lPOLYGROUP& inside_;
};

// A level of the source layer's images of one block: linked to nothing, read as the level it copies.
struct IMAGE_LEVEL : SUBLAYER {
  explicit IMAGE_LEVEL(const SUBLAYER& like) {
    owner = like.owner;
    ordinal = like.ordinal;
  }
  ~IMAGE_LEVEL() {
    while (EL_BUCKET* b = first) {
      first = b->next;
      b->free_contents();
      delete b;
    }
  }
  IMAGE_LEVEL(const IMAGE_LEVEL&) = delete;
  IMAGE_LEVEL& operator=(const IMAGE_LEVEL&) = delete;
};

// The walk over a list of the source layer: a step-and-repeat block is cut through copies of its
// images (nested blocks too), so that every repeat is cut and the source keeps its blocks.
void inspect_with_repeats(INSPECT_DATABASE& walk, const SUBLAYER& level, BUCKET_HEAD* list) {
  for (EL_BUCKET* b = list ? list->first : nullptr; b; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      IMAGE_LEVEL images(level);
      explode_block(b, &images, false, true);
      inspect_with_repeats(walk, level, &images);
    } else if (b->type == EL_GROUP) {
      inspect_with_repeats(walk, level, b->block);
    } else if (walk.begin_bucket(b)) {
      for (EL_REC* r = b->first; r; r = r->next) walk.inspect({b, r});
    }
  }
}

int records_in_staged_layer(int database, int layer) {
  int count = 0;
  for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next) ++count;
  return count;
}

}  // namespace

void find_layer_polygon(POLYGROUP_PTR& out, int layer) {
  FIRST_POLYGON first;
  inspect_layer(first, 0, layer);
  inspect_layer(first, 1, layer);
  if (!first.found) throw QTR_EXCEPTION(str_printf("No polygons in layer %d", layer));
  out = std::move(first.found);
}

int clip_to_polygon(int mode, int32_t margin, int polygon_layer, int source_layer, int output_layer) {
  for (const int layer : {polygon_layer, source_layer, output_layer})
    if (layer < 1 || layer > MAX_LAYER) throw QTR_EXCEPTION(str_printf("No polygons in layer %d", layer));
  POLYGROUP_PTR polygon;
  find_layer_polygon(polygon, polygon_layer);
  if (polygon->polygons && polygon->polygons->next) throw QTR_EXCEPTION("No holes allowed in polygon");
  POLYGROUP_PTR shrunk(margin > 0 ? offset_polygroup(-2 * margin, *polygon, false, nullptr, false)
                                  : copy_polygroup_list(polygon.get()));
  if (!shrunk || shrunk->next || !shrunk->polygons) throw QTR_EXCEPTION("Margin too large - breaks polygon");

  select_all_elements(false);
  OUTLINE_SCOPE outlines;
  BOOLEAN_ENGINE_GUARD engine(0);
  const EL_SNAPSHOT saved_handle;
  CLIP_PRIMITIVES walk(mode, output_layer, *shrunk);
  try {
    for (SUBLAYER* s = element_dbs[UNSELECTED_DATABASE].layers[source_layer].first; s; s = s->next)
      inspect_with_repeats(walk, *s, s);
  } catch (...) {
    // Nothing of the job was changed: the copies made so far go.
    element_dbs[2].clear(false);
    element_dbs[3].clear(false);
    throw;
  }
  const int selected = records_in_staged_layer(3, output_layer);
  commit_new_elements(false, false, false);
  show_count_status(selected, "element", "selected");
  model_hooks::redraw_if_needed();
  return selected;
}
